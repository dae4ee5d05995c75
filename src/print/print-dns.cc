/*
 * DNS (RFC 1035), with multicast DNS (RFC 6762: the unicast-response and
 * cache-flush bits of the class), the EDNS0 OPT pseudo-record (RFC 6891) and
 * bit-string labels (RFC 2673).  One message prints on the transport's line.
 *
 *  0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15
 * +--+--+--+--+--+--+--+--+--+--+--+--+--+--+--+--+
 * |                      ID                       |
 * |QR|   Opcode  |AA|TC|RD|RA| Z|AD|CD|   RCODE   |
 * |                    QDCOUNT                    |
 * |                    ANCOUNT                    |
 * |                    NSCOUNT                    |
 * |                    ARCOUNT                    |
 * +--+--+--+--+--+--+--+--+--+--+--+--+--+--+--+--+
 */
#include <arpa/inet.h>
#include <string.h>

#include "netdissect.h"
#include "tok-check.h"

#define NS_HFIXEDSZ 12 /* the message header */
#define NS_QFIXEDSZ 4  /* type and class after a question's name */
#define NS_RRFIXEDSZ 10 /* type, class, TTL and data length after an owner name */

/* Header flags: byte 2, then byte 3. */
#define NS_QR 0x80
#define NS_AA 0x04
#define NS_TC 0x02
#define NS_RD 0x01
#define NS_RA 0x80
#define NS_AD 0x20
#define NS_CD 0x10
/* Flags that have no business in a query (AA, TC, RA, Z and the rcode). */
#define NS_QUERY_BADFLAGS 0x6cf

#define NS_OP_IQUERY 1

/* The kinds of label, by the top two bits of the length byte. */
#define NS_LABEL_MASK 0xc0
#define NS_LABEL_PTR 0xc0
#define NS_LABEL_EXT 0x40
#define NS_ELT_BITLABEL 1

/* Multicast DNS: unicast response wanted (question), cache flush (record). */
#define NS_C_QU 0x8000
#define NS_C_CACHE_FLUSH 0x8000
#define NS_C_IN 1

#define NS_EDNS0_DO 0x8000 /* DNSSEC OK */

enum {
	T_A = 1,
	T_NS = 2,
	T_CNAME = 5,
	T_SOA = 6,
	T_PTR = 12,
	T_MX = 15,
	T_TXT = 16,
	T_AAAA = 28,
	T_SRV = 33,
	T_A6 = 38,
	T_DNAME = 39,
	T_OPT = 41,
	T_UNSPECA = 104,
	T_TSIG = 250,
};

static constexpr struct tok ns_type2str[] = {
	{ 1, "A" },
	{ 2, "NS" },
	{ 3, "MD" },
	{ 4, "MF" },
	{ 5, "CNAME" },
	{ 6, "SOA" },
	{ 7, "MB" },
	{ 8, "MG" },
	{ 9, "MR" },
	{ 10, "NULL" },
	{ 11, "WKS" },
	{ 12, "PTR" },
	{ 13, "HINFO" },
	{ 14, "MINFO" },
	{ 15, "MX" },
	{ 16, "TXT" },
	{ 17, "RP" },
	{ 18, "AFSDB" },
	{ 19, "X25" },
	{ 20, "ISDN" },
	{ 21, "RT" },
	{ 22, "NSAP" },
	{ 23, "NSAP_PTR" },
	{ 24, "SIG" },
	{ 25, "KEY" },
	{ 26, "PX" },
	{ 27, "GPOS" },
	{ 28, "AAAA" },
	{ 29, "LOC" },
	{ 30, "NXT" },
	{ 31, "EID" },
	{ 32, "NIMLOC" },
	{ 33, "SRV" },
	{ 34, "ATMA" },
	{ 35, "NAPTR" },
	{ 36, "KX" },
	{ 37, "CERT" },
	{ 38, "A6" },
	{ 39, "DNAME" },
	{ 40, "SINK" },
	{ 41, "OPT" },
	{ 42, "APL" },
	{ 43, "DS" },
	{ 44, "SSHFP" },
	{ 45, "IPSECKEY" },
	{ 46, "RRSIG" },
	{ 47, "NSEC" },
	{ 48, "DNSKEY" },
	{ 99, "SPF" },
	{ 100, "UINFO" },
	{ 101, "UID" },
	{ 102, "GID" },
	{ 103, "UNSPEC" },
	{ 104, "UNSPECA" },
	{ 249, "TKEY" },
	{ 250, "TSIG" },
	{ 251, "IXFR" },
	{ 252, "AXFR" },
	{ 253, "MAILB" },
	{ 254, "MAILA" },
	{ 255, "ANY" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(ns_type2str));
static_assert(tok_rows(ns_type2str) == 61);

static constexpr struct tok ns_class2str[] = {
	{ 1, "IN" },
	{ 3, "CHAOS" },
	{ 4, "HS" },
	{ 255, "ANY" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(ns_class2str));

/* By opcode, each with its leading blank. */
static const char *const ns_ops[16] = {
	"", " inv_q", " stat", " op3", " notify", " update", " op6", " op7",
	" op8", " updataA", " updateD", " updateDA", " updateM", " updateMA", " zoneInit", " zoneRef",
};

/* By response code, each with its leading blank. */
static const char *const ns_resp[16] = {
	"", " FormErr", " ServFail", " NXDomain", " NotImp", " Refused", " YXDomain", " YXRRSet",
	" NXRRSet", " NotAuth", " NotZone", " Resp11", " Resp12", " Resp13", " Resp14", " NoChange",
};

static const char tstr[] = "[|domain]";

/* ---- Names --------------------------------------------------------------- */

/*
 * The bytes the body of the label at cp occupies after its length byte, or
 * -1 when that cannot be known.  A pointer's first byte comes back as it is;
 * callers tell it by its top bits.
 */
static int labellen(const u_char *cp)
{
	if (!have_bytes(cp, 1))
		return -1;
	const u_int i = get_u8(cp);
	if ((i & NS_LABEL_MASK) != NS_LABEL_EXT)
		return (int)i;
	const u_int elt = i & ~NS_LABEL_MASK;
	if (elt != NS_ELT_BITLABEL) {
		nd_printf("<ELT %d>", (int)elt);
		return -1;
	}
	if (!have_bytes(cp + 1, 1))
		return -1;
	u_int bitlen = get_u8(cp + 1);
	if (bitlen == 0)
		bitlen = 256;
	return (int)((bitlen + 7) / 8 + 1);
}

/*
 * A bit-string label: cp is at its count byte.  Prints the bits in hex,
 * most significant first, and the count; null when the bits were not all
 * captured.
 */
static const u_char *blabel_print(const u_char *cp)
{
	if (!have_bytes(cp, 1))
		return NULL;
	u_int bitlen = get_u8(cp);
	if (bitlen == 0)
		bitlen = 256;
	const u_char *bitp = cp + 1;

	/* The bits print as far as they were captured. */
	nd_printf("\\[x");
	u_int b = bitlen;
	for (; b > 7; b -= 8, bitp++) {
		if (!have_bytes(bitp, 1))
			goto trunc;
		nd_printf("%02x", get_u8(bitp));
	}
	if (b > 0 && !have_bytes(bitp, 1))
		goto trunc;
	if (b > 4) {
		const u_int tc = get_u8(bitp) & (0xff00 >> b) & 0xff;
		nd_printf("%02x", tc);
	} else if (b > 0) {
		const u_int tc = (get_u8(bitp) >> 4) & (0xf0 >> b) & 0xf;
		nd_printf("%1x", tc);
	}
	nd_printf("/%d]", (int)bitlen);
	return cp + 1 + (bitlen + 7) / 8;
trunc:
	nd_printf(".../%d]", (int)bitlen);
	return NULL;
}

/* Steps over the name at cp without printing it; null when it cannot. */
static const u_char *ns_nskip(const u_char *cp)
{
	if (!have_bytes(cp, 1))
		return NULL;
	u_int i = get_u8(cp++);
	while (i != 0) {
		if ((i & NS_LABEL_MASK) == NS_LABEL_PTR)
			return cp + 1; /* the pointer's second byte ends the name here */
		u_int skip = i;
		if ((i & NS_LABEL_MASK) == NS_LABEL_EXT) {
			if ((i & ~NS_LABEL_MASK) != NS_ELT_BITLABEL)
				return NULL;
			if (!have_bytes(cp, 1))
				return NULL;
			u_int bitlen = get_u8(cp);
			if (bitlen == 0)
				bitlen = 256;
			skip = (bitlen + 7) / 8 + 1;
		}
		/* The label's body and the next length byte. */
		if (!have_bytes(cp, (size_t)skip + 1))
			return NULL;
		cp += skip;
		i = get_u8(cp++);
	}
	return cp;
}

/*
 * Prints the name at cp, following compression pointers from bp, the start
 * of the message.  Returns the position just past the name's own bytes at
 * cp, or null when the name cannot be printed (cut short, a bad label, a
 * pointer loop).
 *
 * A name can visit no more bytes than were captured from bp: every label
 * and every pointer followed counts, and the walk gives up with "<LOOP>"
 * once the count reaches the captured length.
 */
const u_char *ns_nprint(const u_char *cp, const u_char *bp)
{
	const u_char *ep = gndo->ndo_snapend;
	const u_char *rp = NULL;
	int compress = 0;
	const size_t max_offset = ep > bp ? (size_t)(ep - bp) : 0;
	size_t chars_processed = 1;

	int l = labellen(cp);
	if (l == -1)
		return NULL;
	if (!have_bytes(cp, 1))
		return NULL;
	u_int i = get_u8(cp++);
	if ((i & NS_LABEL_MASK) != NS_LABEL_PTR)
		rp = cp + l;

	if (i == 0) {
		nd_printf(".");
		return rp;
	}
	while (i != 0 && cp < ep) {
		if ((i & NS_LABEL_MASK) == NS_LABEL_PTR) {
			if (!compress) {
				rp = cp + 1;
				compress = 1;
			}
			if (!have_bytes(cp, 1))
				return NULL;
			const size_t offset = ((i << 8) | get_u8(cp)) & 0x3fff;
			if (offset >= max_offset)
				return NULL; /* the target was not captured */
			cp = bp + offset;
			l = labellen(cp);
			if (l == -1)
				return NULL;
			i = get_u8(cp++);
			chars_processed++;
			if (chars_processed >= max_offset) {
				nd_printf("<LOOP>");
				return NULL;
			}
			continue;
		}
		if ((i & NS_LABEL_MASK) == NS_LABEL_EXT) {
			const u_int elt = i & ~NS_LABEL_MASK;
			if (elt != NS_ELT_BITLABEL) {
				nd_printf("<ELT %d>", (int)elt);
				return NULL;
			}
			if (blabel_print(cp) == NULL)
				return NULL;
		} else if (fn_printn(cp, (u_int)l, ep)) {
			return NULL;
		}

		cp += l;
		chars_processed += (size_t)l + 1;
		nd_printf(".");
		l = labellen(cp);
		if (l == -1)
			return NULL;
		i = get_u8(cp++);
		if (!compress)
			rp += l + 1;
	}
	return rp;
}

/* A character string: a length byte and that many bytes of text. */
static const u_char *ns_cprint(const u_char *cp)
{
	if (!have_bytes(cp, 1))
		return NULL;
	const u_int i = get_u8(cp++);
	if (fn_printn(cp, i, gndo->ndo_snapend))
		return NULL;
	return cp + i;
}

/* ---- Questions and records ------------------------------------------------ */

/* One question: " TYPE[ CLASS][ (QU|QM)]? name". */
static const u_char *ns_qprint(const u_char *cp, const u_char *bp, int is_mdns)
{
	const u_char *np = cp;

	cp = ns_nskip(cp);
	if (cp == NULL || !have_bytes(cp, NS_QFIXEDSZ))
		return NULL;

	const u_int type = get_be16(cp);
	nd_printf(" %s", tok2str(ns_type2str, "Type%d", (int)type));
	const u_int qclass = get_be16(cp + 2);
	const u_int cls = is_mdns ? qclass & ~NS_C_QU : qclass;
	if (cls != NS_C_IN)
		nd_printf(" %s", tok2str(ns_class2str, "(Class %d)", (int)cls));
	if (is_mdns)
		nd_printf((qclass & NS_C_QU) ? " (QU)" : " (QM)");

	nd_printf("? ");
	cp = ns_nprint(np, bp);
	return cp != NULL ? cp + NS_QFIXEDSZ : NULL;
}

/* TSIG data after the algorithm name: time signed, fudge, MAC, ... */
static const u_char *ns_tsig_print(const u_char *cp)
{
	/* The 48-bit time signed is not printed. */
	if (!have_bytes(cp, 8))
		return NULL;
	nd_printf(" fudge=%u", get_be16(cp + 6));
	cp += 8;
	if (!have_bytes(cp, 2))
		return NULL;
	const u_int maclen = get_be16(cp);
	nd_printf(" maclen=%u", maclen);
	cp += 2;
	if (!have_bytes(cp, (size_t)maclen + 2))
		return NULL;
	cp += maclen;
	nd_printf(" origid=%u", get_be16(cp));
	cp += 2;
	if (!have_bytes(cp, 2))
		return NULL;
	nd_printf(" error=%u", get_be16(cp));
	cp += 2;
	if (!have_bytes(cp, 2))
		return NULL;
	nd_printf(" otherlen=%u", get_be16(cp));
	return cp + 2;
}

/* A6 (RFC 2874): prefix length, the address bits after it, the prefix name. */
static const u_char *ns_a6_print(const u_char *cp, const u_char *bp)
{
	if (!have_bytes(cp, 1))
		return NULL;
	const u_int pbit = get_u8(cp);
	if (pbit > 128) {
		nd_printf(" %u(bad plen)", pbit);
		return cp;
	}
	const u_int pbyte = pbit / 8;
	const u_int abytes = 16 - pbyte;
	if (pbit < 128) {
		if (!have_bytes(cp + 1, abytes))
			return NULL;
		u_char a[16];
		char ntop_buf[INET6_ADDRSTRLEN];
		memset(a, 0, sizeof(a));
		memcpy(a + pbyte, cp + 1, abytes);
		nd_printf(" %u %s", pbit, inet_ntop(AF_INET6, a, ntop_buf, sizeof(ntop_buf)));
	}
	if (pbit > 0) {
		nd_printf(" ");
		return ns_nprint(cp + 1 + abytes, bp);
	}
	return cp;
}

/*
 * One resource record.  Returns the end of the record (whatever its data
 * printer consumed), or null when printing must stop as truncated.
 */
static const u_char *ns_rprint(const u_char *cp, const u_char *bp, int is_mdns)
{
	const netdissect_options *ndo = gndo;
	const u_char *ep = ndo->ndo_snapend;

	if (ndo->ndo_vflag) {
		nd_printf(" ");
		cp = ns_nprint(cp, bp);
		if (cp == NULL)
			return NULL;
	} else {
		cp = ns_nskip(cp);
	}
	/*
	 * A record whose fixed part was not captured ends past the capture
	 * like any other cut record: the line ends with the marker, even when
	 * no record is owed after it.
	 */
	if (cp == NULL || !have_bytes(cp, NS_RRFIXEDSZ))
		return NULL;

	const u_int type = get_be16(cp);
	const u_int rclass = get_be16(cp + 2);
	const u_int cls = is_mdns ? rclass & ~NS_C_CACHE_FLUSH : rclass;
	if (cls != NS_C_IN && type != T_OPT)
		nd_printf(" %s", tok2str(ns_class2str, "(Class %d)", (int)cls));
	if (is_mdns && (rclass & NS_C_CACHE_FLUSH))
		nd_printf(" (Cache flush)");

	u_int opt_flags = 0;
	if (type == T_OPT) {
		opt_flags = get_be16(cp + 6);
	} else if (ndo->ndo_vflag > 2) {
		nd_printf(" [");
		relts_print((int)get_be32(cp + 4));
		nd_printf("]");
	}
	const u_int len = get_be16(cp + 8);
	cp += NS_RRFIXEDSZ;

	nd_printf(" %s", tok2str(ns_type2str, "Type%d", (int)type));
	if ((size_t)(ep - cp) < len)
		return NULL;
	const u_char *rp = cp + len;

	switch (type) {
	case T_A:
		if (!have_bytes(cp, 4))
			return NULL;
		nd_printf(" %s", intoa(get_be32(cp)));
		break;

	case T_NS:
	case T_CNAME:
	case T_PTR:
	case T_DNAME:
		nd_printf(" ");
		if (ns_nprint(cp, bp) == NULL)
			return NULL;
		break;

	case T_SOA:
		if (!ndo->ndo_vflag)
			break;
		nd_printf(" ");
		cp = ns_nprint(cp, bp);
		if (cp == NULL)
			return NULL;
		nd_printf(" ");
		cp = ns_nprint(cp, bp);
		if (cp == NULL)
			return NULL;
		if (!have_bytes(cp, 5 * 4))
			return NULL;
		for (int f = 0; f < 5; f++)
			nd_printf(" %u", get_be32(cp + 4 * f));
		break;

	case T_MX:
		nd_printf(" ");
		if (!have_bytes(cp, 2))
			return NULL;
		if (ns_nprint(cp + 2, bp) == NULL)
			return NULL;
		nd_printf(" %d", get_be16(cp));
		break;

	case T_TXT:
		while (cp < rp) {
			nd_printf(" \"");
			cp = ns_cprint(cp);
			if (cp == NULL)
				return NULL;
			nd_printf("\"");
		}
		break;

	case T_SRV:
		nd_printf(" ");
		if (!have_bytes(cp, 6))
			return NULL;
		if (ns_nprint(cp + 6, bp) == NULL)
			return NULL;
		nd_printf(":%d %d %d", get_be16(cp + 4), get_be16(cp), get_be16(cp + 2));
		break;

	case T_AAAA: {
		if (!have_bytes(cp, 16))
			return NULL;
		u_char a[16];
		char ntop_buf[INET6_ADDRSTRLEN];
		memcpy(a, cp, sizeof(a));
		nd_printf(" %s", inet_ntop(AF_INET6, a, ntop_buf, sizeof(ntop_buf)));
		break;
	}

	case T_A6:
		if (ns_a6_print(cp, bp) == NULL)
			return NULL;
		break;

	case T_OPT:
		nd_printf(" UDPsize=%u", cls);
		if (opt_flags & NS_EDNS0_DO)
			nd_printf(" OK");
		break;

	case T_UNSPECA:
		if (!have_bytes(cp, len))
			return NULL;
		if (fn_printn(cp, len, ep))
			return NULL;
		break;

	case T_TSIG:
		if (!ndo->ndo_vflag)
			break;
		nd_printf(" ");
		cp = ns_nprint(cp, bp);
		if (cp == NULL)
			return NULL;
		if (ns_tsig_print(cp) == NULL)
			return NULL;
		break;

	default:
		break;
	}
	return rp;
}

/*
 * A section of records after its introducer (" ns:", " ar:", or none for
 * the answers of a query at -vv).  `count` is what the header claims; the
 * section is printed only while the capture lasts.  Returns the position
 * after the section, or null when it ends as truncated.
 */
static const u_char *ns_section_print(const u_char *cp, const u_char *bp, int count,
    const char *intro, int require_data, int is_mdns)
{
	const u_char *ep = gndo->ndo_snapend;

	if ((!require_data || cp < ep) && count > 0) {
		count--;
		nd_printf("%s", intro);
		cp = ns_rprint(cp, bp, is_mdns);
		if (cp == NULL)
			return NULL;
		while (cp < ep && count > 0) {
			count--;
			nd_printf(",");
			cp = ns_rprint(cp, bp, is_mdns);
			if (cp == NULL)
				return NULL;
		}
	}
	if (count > 0)
		return NULL;
	return cp;
}

/* ---- The message ------------------------------------------------------------ */

void ns_print(const u_char *bp, u_int length, int is_mdns)
{
	const netdissect_options *ndo = gndo;
	const u_char *ep = ndo->ndo_snapend;

	if (!have_bytes(bp, NS_HFIXEDSZ)) {
		nd_printf("%s", tstr);
		return;
	}
	const int id = get_be16(bp);
	const u_int b2 = get_u8(bp + 2);
	const u_int b3 = get_u8(bp + 3);
	const u_int opcode = (b2 >> 3) & 0xf;
	const u_int rcode = b3 & 0xf;
	int qdcount = get_be16(bp + 4);
	const int ancount = get_be16(bp + 6);
	const int nscount = get_be16(bp + 8);
	const int arcount = get_be16(bp + 10);
	const u_char *cp = bp + NS_HFIXEDSZ;

	if (b2 & NS_QR) {
		nd_printf("%d%s%s%s%s%s%s", id, ns_ops[opcode], ns_resp[rcode], (b2 & NS_AA) ? "*" : "",
		    (b3 & NS_RA) ? "" : "-", (b2 & NS_TC) ? "|" : "", (b3 & NS_AD) ? "$" : "");
		if (qdcount != 1)
			nd_printf(" [%dq]", qdcount);
		/*
		 * Below -vv the questions are only stepped over; one whose type
		 * and class were not captured still lets the counts print, and
		 * then ends the line as truncated.
		 */
		int qcut = 0;
		for (int q = 0; q < qdcount && !qcut; q++) {
			if (q > 0)
				nd_printf(",");
			if (ndo->ndo_vflag > 1) {
				nd_printf(" q:");
				cp = ns_qprint(cp, bp, is_mdns);
				if (cp == NULL)
					goto trunc;
				continue;
			}
			cp = ns_nskip(cp);
			if (cp == NULL)
				goto trunc;
			if (!have_bytes(cp, NS_QFIXEDSZ))
				qcut = 1;
			else
				cp += NS_QFIXEDSZ;
		}
		nd_printf(" %d/%d/%d", ancount, nscount, arcount);
		if (qcut)
			goto trunc;
		cp = ns_section_print(cp, bp, ancount, "", 0, is_mdns);
		if (cp == NULL)
			goto trunc;
		if (ndo->ndo_vflag > 1) {
			cp = ns_section_print(cp, bp, nscount, " ns:", 1, is_mdns);
			if (cp == NULL)
				goto trunc;
			cp = ns_section_print(cp, bp, arcount, " ar:", 1, is_mdns);
			if (cp == NULL)
				goto trunc;
		}
	} else {
		const u_int flags = get_be16(bp + 2);
		nd_printf("%d%s%s%s", id, ns_ops[opcode], (b2 & NS_RD) ? "+" : "",
		    (b3 & NS_CD) ? "%" : "");
		if (flags & NS_QUERY_BADFLAGS)
			nd_printf(" [b2&3=0x%x]", flags);
		if (opcode == NS_OP_IQUERY) {
			if (qdcount)
				nd_printf(" [%dq]", qdcount);
			if (ancount != 1)
				nd_printf(" [%da]", ancount);
		} else {
			if (ancount)
				nd_printf(" [%da]", ancount);
			if (qdcount != 1)
				nd_printf(" [%dq]", qdcount);
		}
		if (nscount)
			nd_printf(" [%dn]", nscount);
		if (arcount)
			nd_printf(" [%dau]", arcount);

		if (qdcount > 0) {
			qdcount--;
			cp = ns_qprint(cp, bp, is_mdns);
			if (cp == NULL)
				goto trunc;
			while (cp < ep && qdcount > 0) {
				qdcount--;
				cp = ns_qprint(cp, bp, is_mdns);
				if (cp == NULL)
					goto trunc;
			}
		}
		if (qdcount > 0)
			goto trunc;

		if (ndo->ndo_vflag > 1) {
			cp = ns_section_print(cp, bp, ancount, "", 0, is_mdns);
			if (cp == NULL)
				goto trunc;
			cp = ns_section_print(cp, bp, nscount, " ns:", 1, is_mdns);
			if (cp == NULL)
				goto trunc;
			cp = ns_section_print(cp, bp, arcount, " ar:", 1, is_mdns);
			if (cp == NULL)
				goto trunc;
		}
	}
	nd_printf(" (%d)", (int)length);
	return;
trunc:
	nd_printf("%s", tstr);
}

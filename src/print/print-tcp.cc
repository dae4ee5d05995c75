/*
 * TCP (RFC 793): the segment header, relative sequence numbers, the options
 * (RFCs 1323, 2018, 2385, 5482 and the older ones), the checksum over the IP
 * pseudo-header, and the hand-off of the payload by port.
 */
#include <stdlib.h>
#include <string.h>

#include "netdissect.h"
#include "ipproto.h"
#include "ports.h"
#include "tcp-seq.h"
#include "tok-check.h"

/*
 *  0                   1                   2                   3
 *  0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
 * +-------------------------------+-------------------------------+
 * |          Source Port          |       Destination Port        |
 * +-------------------------------+-------------------------------+
 * |                        Sequence Number                        |
 * +---------------------------------------------------------------+
 * |                     Acknowledgment Number                     |
 * +-------+-------+---------------+-------------------------------+
 * | Offset| rsvd  |     Flags     |            Window             |
 * +-------+-------+---------------+-------------------------------+
 * |           Checksum            |        Urgent Pointer         |
 * +-------------------------------+-------------------------------+
 */
#define TCP_HDRLEN 20
#define TCP_SPORT 0
#define TCP_DPORT 2
#define TCP_SEQ 4
#define TCP_ACK 8
#define TCP_OFFX2 12
#define TCP_FLAGS 13
#define TCP_WIN 14
#define TCP_SUM 16
#define TCP_URP 18

#define TH_FIN 0x01
#define TH_SYN 0x02
#define TH_RST 0x04
#define TH_PUSH 0x08
#define TH_ACK 0x10
#define TH_URG 0x20
#define TH_ECNECHO 0x40
#define TH_CWR 0x80

#define TCPOPT_EOL 0
#define TCPOPT_NOP 1
#define TCPOPT_MAXSEG 2
#define TCPOPT_WSCALE 3
#define TCPOPT_SACKOK 4
#define TCPOPT_SACK 5
#define TCPOPT_ECHO 6
#define TCPOPT_ECHOREPLY 7
#define TCPOPT_TIMESTAMP 8
#define TCPOPT_CC 11
#define TCPOPT_CCNEW 12
#define TCPOPT_CCECHO 13
#define TCPOPT_SIGNATURE 19
#define TCPOPT_AUTH 20
#define TCPOPT_UTO 28

#define TCP_SIGLEN 16

static constexpr struct tok tcp_flag_values[] = {
	{ TH_FIN, "F" },
	{ TH_SYN, "S" },
	{ TH_RST, "R" },
	{ TH_PUSH, "P" },
	{ TH_ACK, "." },
	{ TH_URG, "U" },
	{ TH_ECNECHO, "E" },
	{ TH_CWR, "W" },
	{ 0, NULL },
};
static_assert(tok_bits_disjoint(tcp_flag_values));

static constexpr struct tok tcp_option_values[] = {
	{ TCPOPT_EOL, "eol" },
	{ TCPOPT_NOP, "nop" },
	{ TCPOPT_MAXSEG, "mss" },
	{ TCPOPT_WSCALE, "wscale" },
	{ TCPOPT_SACKOK, "sackOK" },
	{ TCPOPT_SACK, "sack" },
	{ TCPOPT_ECHO, "echo" },
	{ TCPOPT_ECHOREPLY, "echoreply" },
	{ TCPOPT_TIMESTAMP, "TS" },
	{ TCPOPT_CC, "cc" },
	{ TCPOPT_CCNEW, "ccnew" },
	{ TCPOPT_CCECHO, "" },
	{ TCPOPT_SIGNATURE, "md5" },
	{ TCPOPT_AUTH, "enhanced auth" },
	{ TCPOPT_UTO, "uto" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(tcp_option_values));

/* The option names by kind, with their lengths, made from the table when compiled. */
struct tcp_option_name {
	const char *s;
	size_t len;
};
struct tcp_option_names {
	struct tcp_option_name by_kind[256];
};
static constexpr struct tcp_option_names make_tcp_option_names(void)
{
	struct tcp_option_names t{};
	for (const struct tok *o = tcp_option_values; o->s != NULL; o++) {
		if (o->v < 0 || o->v > 255 || t.by_kind[o->v].s != NULL)
			continue; /* the first row of a kind holds */
		size_t n = 0;
		while (o->s[n] != '\0')
			n++;
		t.by_kind[o->v] = { o->s, n };
	}
	return t;
}
static constexpr struct tcp_option_names tcp_option_name_of = make_tcp_option_names();

/* ---- Helpers --------------------------------------------------------------- */

int tcp_cksum(const struct ip *ip, const u_char *tp, u_int len)
{
	return nextproto4_cksum(ip, tp, len, IPPROTO_V_TCP);
}

/* The data of a reset segment (RFC 1122 4.2.2.12): often a text saying why. */
void print_tcp_rst_data(const u_char *sp, u_int length)
{
	nd_printf("%s", have_bytes(sp, length) ? " [RST" : " [!RST");
	if (length > 30) {
		nd_printf("+");
		length = 30;
	}
	nd_printf(" ");
	for (u_int i = 0; i < length && have_bytes(sp + i, 1); i++)
		safeputchar(get_u8(sp + i));
	nd_printf("]");
}

/* Prints `n` option bytes as hex; 0 when they are not all within `remaining` and captured. */
static int tcp_opt_hex_print(netdissect_options *ndo, const u_char *cp, int n, int remaining, int *bad)
{
	for (int i = 0; i < n; i++) {
		if (i + 1 > remaining) {
			*bad = 1;
			return 0;
		}
		if (!have_bytes(ndo, cp + i, 1))
			return 0;
		ND_PRINT("%02x", get_u8(cp + i));
	}
	return 1;
}

enum tcp_opt_end { TCPOPT_DONE, TCPOPT_BAD, TCPOPT_TRUNC };

/*
 * The option list: `remaining` bytes from `cp`.  The payload (`data`,
 * `datalen`) and the sequence bases are there for the MD5 signature and the
 * SACK edges.
 */
static enum tcp_opt_end tcp_options_print(netdissect_options *ndo, const u_char *cp, int remaining, const u_char *ip, int ipver,
    const u_char *tp, const u_char *data, u_int datalen_payload, uint32_t thseq,
    uint32_t thack, int threv, int *printed)
{
	/* The datum of `l` bytes must lie within the options and be captured. */
#define TCP_OPT_NEED(l)                          \
	do {                                     \
		if ((l) > remaining)             \
			return TCPOPT_BAD;       \
		if (!have_bytes(ndo, cp, (l)))        \
			return TCPOPT_TRUNC;     \
	} while (0)

	*printed = 0;
	while (remaining > 0) {
		int opt, len, datalen = 0, bad = 0;

		if (*printed)
			nd_out_lit(",");
		if (!have_bytes(ndo, cp, 1))
			return TCPOPT_TRUNC;
		opt = get_u8(cp);
		cp++;
		if (opt == TCPOPT_EOL || opt == TCPOPT_NOP) {
			len = 1;
		} else {
			if (!have_bytes(ndo, cp, 1))
				return TCPOPT_TRUNC;
			len = get_u8(cp);
			cp++;
			if (len < 2 || len > remaining)
				return TCPOPT_BAD;
			remaining--;
		}
		remaining--;

		const struct tcp_option_name &name = tcp_option_name_of.by_kind[opt & 0xff];
		if (name.s != NULL)
			nd_out_bytes(name.s, name.len);
		else
			nd_out_str(tok2str(tcp_option_values, "Unknown Option %u", opt));

		switch (opt) {
		case TCPOPT_EOL:
		case TCPOPT_NOP:
		case TCPOPT_SACKOK:
			break;

		case TCPOPT_MAXSEG:
			datalen = 2;
			TCP_OPT_NEED(datalen);
			nd_out_lit(" ");
			nd_out_u32(get_be16(cp));
			break;

		case TCPOPT_WSCALE:
			datalen = 1;
			TCP_OPT_NEED(datalen);
			nd_out_lit(" ");
			nd_out_u32(get_u8(cp));
			break;

		case TCPOPT_SACK:
			datalen = len - 2;
			if (datalen % 8 != 0) {
				ND_PRINT("malformed sack");
				break;
			}
			ND_PRINT(" %d ", datalen / 8);
			for (int i = 0; i < datalen; i += 8) {
				uint32_t base = threv ? thseq : thack;
				uint32_t s, e;

				if (i + 4 > remaining)
					return TCPOPT_BAD;
				if (!have_bytes(ndo, cp + i, 4))
					return TCPOPT_TRUNC;
				s = get_be32(cp + i) - base;
				if (i + 8 > remaining)
					return TCPOPT_BAD;
				if (!have_bytes(ndo, cp + i + 4, 4))
					return TCPOPT_TRUNC;
				e = get_be32(cp + i + 4) - base;
				ND_PRINT("{%u:%u}", s, e);
			}
			break;

		case TCPOPT_ECHO:
		case TCPOPT_ECHOREPLY:
		case TCPOPT_CC:
		case TCPOPT_CCNEW:
		case TCPOPT_CCECHO:
			datalen = 4;
			TCP_OPT_NEED(datalen);
			ND_PRINT(" %u", get_be32(cp));
			break;

		case TCPOPT_TIMESTAMP:
			datalen = 8;
			TCP_OPT_NEED(datalen);
			nd_out_field<30>([val = get_be32(cp), ecr = get_be32(cp + 4)](char *p) {
				p = nd_fmt_lit(p, " val ");
				p = nd_fmt_u32(p, val);
				p = nd_fmt_lit(p, " ecr ");
				return nd_fmt_u32(p, ecr);
			});
			break;

		case TCPOPT_SIGNATURE:
			datalen = TCP_SIGLEN;
			TCP_OPT_NEED(datalen);
			switch (tcp_verify_signature(ip, ipver, tp, data, datalen_payload, cp)) {
			case SIGNATURE_VALID:
				ND_PRINT("valid");
				break;
			case SIGNATURE_INVALID:
				ND_PRINT("invalid");
				break;
			default:
				ND_PRINT("can't check - ");
				for (int i = 0; i < TCP_SIGLEN; i++)
					ND_PRINT("%02x", get_u8(cp + i));
				break;
			}
			break;

		case TCPOPT_AUTH:
			TCP_OPT_NEED(1);
			ND_PRINT("keyid %d", get_u8(cp));
			datalen = len - 2;
			if (!tcp_opt_hex_print(ndo, cp + 1, len - 3, remaining - 1, &bad))
				return bad ? TCPOPT_BAD : TCPOPT_TRUNC;
			break;

		case TCPOPT_UTO: {
			datalen = 2;
			TCP_OPT_NEED(datalen);
			u_int utoval = get_be16(cp);
			ND_PRINT("0x%x", utoval);
			if (utoval & 1)
				utoval = (utoval >> 1) * 60;
			else
				utoval >>= 1;
			ND_PRINT(" %u", utoval);
			break;
		}

		default:
			datalen = len - 2;
			if (!tcp_opt_hex_print(ndo, cp, datalen, remaining, &bad))
				return bad ? TCPOPT_BAD : TCPOPT_TRUNC;
			break;
		}

		/*
		 * Move past the data.  An option whose length field claims more
		 * than its kind carries is noted and the rest walked as options.
		 */
		cp += datalen;
		remaining -= datalen;
		datalen++;
		if (opt != TCPOPT_EOL && opt != TCPOPT_NOP)
			datalen++;
		if (datalen != len)
			ND_PRINT("[len %d]", len);
		*printed = 1;
		if (opt == TCPOPT_EOL)
			break;
	}
	return TCPOPT_DONE;
#undef TCP_OPT_NEED
}

/*
 * The application printers, chosen by either port, searched in this order;
 * the first row whose port is either port of the segment (and whose payload
 * is longer than `minlen`) wins, and no match prints nothing more.  The
 * printers that only name their protocol get the ": " that a decoding
 * printer's text begins with (as in ": BGP, length: ...").  A row whose
 * printer has not landed has a null `print` and names the call it will
 * make: it keeps its place in the order and prints nothing meanwhile.
 *
 * To land a printer: replace the null of its row by
 *     [](netdissect_options *ndo, const u_char *bp, u_int length) {
 *             ND_PRINT(": "); bgp_print(bp, length); }
 * and declare it in printers.h.  Port numbers come from ports.def.
 */
typedef void (*tcp_payload_printer)(netdissect_options *, const u_char *bp, u_int length);

struct tcp_port_row {
	u_short port;
	u_int minlen;     /* the payload must be longer than this */
	bool colon;       /* ": " goes before the printer's text */
	tcp_payload_printer print;
};

static constexpr struct tcp_port_row tcp_port_rows[] = {
	{ TELNET_PORT, 0, false,
	    [](netdissect_options *ndo, const u_char *bp, u_int length) {
		    if (!ndo->ndo_qflag && ndo->ndo_vflag) {
			    ND_PRINT(": ");
			    telnet_print(bp, length);
		    }
	    } },
	{ BGP_PORT, 0, false,
	    [](netdissect_options *, const u_char *bp, u_int length) { bgp_print(bp, length); } },
	{ PPTP_PORT, 0, true,
	    [](netdissect_options *, const u_char *bp, u_int) { pptp_print(bp); } },
	{ NETBIOS_SSN_PORT, 0, false,
	    [](netdissect_options *, const u_char *bp, u_int length) {
		    nbt_tcp_print(bp, (int)length);
	    } },
	{ SMB_PORT, 0, false,
	    [](netdissect_options *, const u_char *bp, u_int length) {
		    smb_tcp_print(bp, (int)length);
	    } },
	{ BEEP_PORT, 0, true,
	    [](netdissect_options *, const u_char *bp, u_int length) { beep_print(bp, length); } },
	/*
	 * DNS over TCP, only with more than 2 bytes: the message follows its
	 * two-byte length; a blank keeps its identifier apart from the
	 * segment's length.  Port 5353 is plain DNS here.
	 */
	{ NAMESERVER_PORT, 2, false,
	    [](netdissect_options *ndo, const u_char *bp, u_int length) {
		    ND_PRINT(" ");
		    ns_print(bp + 2, length - 2, 0);
	    } },
	{ MULTICASTDNS_PORT, 2, false,
	    [](netdissect_options *ndo, const u_char *bp, u_int length) {
		    ND_PRINT(" ");
		    ns_print(bp + 2, length - 2, 0);
	    } },
	{ MSDP_PORT, 0, true,
	    [](netdissect_options *, const u_char *bp, u_int length) { msdp_print(bp, length); } },
	{ RPKI_RTR_PORT, 0, true,
	    [](netdissect_options *, const u_char *bp, u_int length) { rpki_rtr_print(bp, length); } },
	{ LDP_PORT, 0, true,
	    [](netdissect_options *, const u_char *bp, u_int length) { ldp_print(bp, length); } },
};

static void tcp_port_dispatch(netdissect_options *ndo, const u_char *bp, u_int length, u_int sport,
    u_int dport)
{
	for (const struct tcp_port_row &row : tcp_port_rows) {
		if ((sport == row.port || dport == row.port) && length > row.minlen) {
			if (row.print == nullptr)
				return;
			if (row.colon)
				ND_PRINT(": ");
			row.print(ndo, bp, length);
			return;
		}
	}
}

/* "Flags [...]": the letters of the set bits in table order, "none" for none. */
static void tcp_flags_print(u_int flags)
{
	nd_out_field<sizeof("Flags [none]") + 8>([flags](char *p) {
		p = nd_fmt_lit(p, "Flags [");
		if (flags == 0)
			p = nd_fmt_lit(p, "none");
		for (const struct tok *t = tcp_flag_values; t->s != NULL; t++)
			if (flags & (u_int)t->v)
				*p++ = t->s[0];
		*p++ = ']';
		return p;
	});
}
/* Each flag's text is one letter (the buffer above counts on it). */
static constexpr bool tcp_flag_letters(void)
{
	for (const struct tok *t = tcp_flag_values; t->s != NULL; t++)
		if (t->s[0] == '\0' || t->s[1] != '\0' || t->v == 0)
			return false;
	return sizeof(tcp_flag_values) / sizeof(tcp_flag_values[0]) <= 9;
}
static_assert(tcp_flag_letters());

/* ---- The segment ------------------------------------------------------------ */

void tcp_print(const u_char *bp, u_int length, const u_char *bp2, int fragmented, int ipver)
{
	netdissect_options *ndo = gndo;
	const u_char *tp = bp;
	u_int sport, dport, hlen = 0, flags;
	uint32_t seq, ack, thseq = 0, thack = 0;
	int threv = 0, have_hlen;

	const struct ip_endpoints ep = ip_endpoints_of(bp2, ipver);
	if (!have_bytes(tp, 4)) {
		nd_printf("%s > ", ep.name(ep.src));
		nd_printf("%s: [|tcp]", ep.name(ep.dst));
		return;
	}
	sport = get_be16(tp + TCP_SPORT);
	dport = get_be16(tp + TCP_DPORT);
	have_hlen = have_bytes(tp + TCP_OFFX2, 1);
	if (have_hlen)
		hlen = (get_u8(tp + TCP_OFFX2) >> 4) * 4;

	/*
	 * Sun RPC over TCP to or from NFS: a record mark after the header, then
	 * the message; the RPC printers give their own endpoints.
	 */
	if (!ndo->ndo_qflag && have_hlen && hlen >= TCP_HDRLEN && hlen <= length &&
	    length - hlen >= 4 && have_bytes(tp + hlen, 4) && have_bytes(tp + hlen + 8, 4)) {
		const u_char *rm = tp + hlen;
		uint32_t fraglen = get_be32(rm) & 0x7fffffff;
		if (fraglen > length - hlen - 4)
			fraglen = length - hlen - 4;
		const uint32_t direction = get_be32(rm + 8);
		if (dport == NFS_PORT && direction == 0) {
			nfsreq_print(rm + 4, fraglen, bp2, ipver);
			return;
		}
		if (sport == NFS_PORT && direction == 1) {
			nfsreply_print(rm + 4, fraglen, bp2, ipver);
			return;
		}
	}

	/* The connection's entry is fetched while the ports and flags are printed. */
	struct tcp_seq_key seq_key;
	const int relative = !ndo->ndo_Sflag && !ndo->ndo_qflag && have_hlen && hlen >= TCP_HDRLEN &&
	    have_bytes(tp, TCP_HDRLEN) && (get_u8(tp + TCP_FLAGS) & TH_ACK);
	if (relative)
		tcp_seq_key_init(&seq_key, ep.src, ep.dst, ep.alen, (uint16_t)sport, (uint16_t)dport);

	if (ep.nh == IPPROTO_V_TCP) {
		ep.print(ep.src);
		nd_out_lit(".");
		tcpport_print((u_short)sport);
		nd_out_lit(" > ");
		ep.print(ep.dst);
		nd_out_lit(".");
		tcpport_print((u_short)dport);
		nd_out_lit(": ");
	} else {
		nd_printf("%s > ", tcpport_string(sport));
		nd_printf("%s: ", tcpport_string(dport));
	}

	if (!have_hlen) {
		nd_printf("[|tcp]");
		return;
	}
	if (hlen < TCP_HDRLEN) {
		nd_printf(" tcp %d [bad hdr length %u - too short, < %lu]", (int)(length - hlen), hlen,
		    (unsigned long)TCP_HDRLEN);
		return;
	}
	if (!have_bytes(tp, TCP_HDRLEN)) {
		nd_printf("[|tcp]");
		return;
	}

	if (ndo->ndo_qflag) {
		nd_printf("tcp %d", (int)(length - hlen));
		if (hlen > length)
			nd_printf(" [bad hdr length %u - too long, > %u]", hlen, length);
		return;
	}

	seq = get_be32(tp + TCP_SEQ);
	ack = get_be32(tp + TCP_ACK);
	flags = get_u8(tp + TCP_FLAGS);
	const u_int win = get_be16(tp + TCP_WIN);
	const u_int urp = get_be16(tp + TCP_URP);

	tcp_flags_print(flags);

	if (relative) {
		struct tcp_seq_result r;
		tcp_seq_lookup_key(&seq_key, seq, ack, flags & TH_SYN, &r);
		seq = r.seq;
		ack = r.ack;
		thseq = r.thseq;
		thack = r.thack;
		threv = r.threv;
	}

	if (hlen > length) {
		nd_printf(" [bad hdr length %u - too long, > %u]", hlen, length);
		return;
	}

	if (ndo->ndo_vflag && !ndo->ndo_Kflag && !fragmented && have_bytes(tp, length)) {
		const u_int sum = get_be16(tp + TCP_SUM);
		const int res = ip_transport_cksum(bp2, ipver, tp, length, IPPROTO_V_TCP);
		if (res >= 0) {
			nd_out_lit(", cksum 0x");
			nd_out_field<8>([sum](char *p) { return nd_fmt_x32(p, sum, 4); });
			if (res != 0)
				nd_printf(" (incorrect -> 0x%04x)",
				    in_cksum_shouldbe((uint16_t)sum, (uint16_t)res));
			else
				nd_out_lit(" (correct)");
		}
	}

	length -= hlen;
	const int show_seq = ndo->ndo_vflag > 1 || length > 0 || (flags & (TH_SYN | TH_FIN | TH_RST));
	/* ", seq N:N, ack N, win N, urg N": at most 68 bytes. */
	nd_out_field<72>([&](char *p) {
		if (show_seq) {
			p = nd_fmt_lit(p, ", seq ");
			p = nd_fmt_u32(p, seq);
			if (length > 0) {
				*p++ = ':';
				p = nd_fmt_u32(p, seq + length);
			}
		}
		if (flags & TH_ACK) {
			p = nd_fmt_lit(p, ", ack ");
			p = nd_fmt_u32(p, ack);
		}
		p = nd_fmt_lit(p, ", win ");
		p = nd_fmt_u32(p, win);
		if (flags & TH_URG) {
			p = nd_fmt_lit(p, ", urg ");
			p = nd_fmt_u32(p, urp);
		}
		return p;
	});

	if (hlen > TCP_HDRLEN) {
		int printed = 0;
		nd_out_lit(", options [");
		switch (tcp_options_print(ndo, tp + TCP_HDRLEN, (int)(hlen - TCP_HDRLEN), bp2, ipver, tp,
		    bp + hlen, length, thseq, thack, threv, &printed)) {
		case TCPOPT_DONE:
			nd_out_lit("]");
			break;
		case TCPOPT_BAD:
			nd_printf("[bad opt]");
			if (printed)
				nd_printf("]");
			return;
		case TCPOPT_TRUNC:
			nd_printf("[|tcp]");
			if (printed)
				nd_printf("]");
			return;
		}
	}

	nd_out_lit(", length ");
	nd_out_u32(length);
	if (length == 0)
		return;

	if (ndo->ndo_vflag && (flags & TH_RST)) {
		print_tcp_rst_data(bp + hlen, length);
		return;
	}

	if (ndo->ndo_packettype) {
		if (ndo->ndo_packettype == PT_ZMTP1) {
			nd_printf(": ");
			zmtp1_print(bp + hlen, length);
		}
		return;
	}

	tcp_port_dispatch(ndo, bp + hlen, length, sport, dport);
}

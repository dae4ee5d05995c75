/*
 * ICMP (RFC 792), with router discovery (RFC 1256), the address mask reply
 * (RFC 950) and the MPLS extension objects of error messages (RFC 4884,
 * RFC 4950).
 *
 *   +--------+--------+-----------------+
 *   |  type  |  code  |    checksum     |
 *   +--------+--------+-----------------+
 *   | id, seq / gateway / pointer / MTU |
 *   +-----------------------------------+
 *   | quoted IP header + 8 bytes, timestamps, mask, router entries
 */
#include <stdarg.h>

#include "netdissect.h"
#include "ipproto.h"

enum {
	ICMP_ECHOREPLY = 0,
	ICMP_UNREACH = 3,
	ICMP_SOURCEQUENCH = 4,
	ICMP_REDIRECT = 5,
	ICMP_ECHO = 8,
	ICMP_ROUTERADVERT = 9,
	ICMP_ROUTERSOLICIT = 10,
	ICMP_TIMXCEED = 11,
	ICMP_PARAMPROB = 12,
	ICMP_TSTAMP = 13,
	ICMP_TSTAMPREPLY = 14,
	ICMP_IREQ = 15,
	ICMP_IREQREPLY = 16,
	ICMP_MASKREQ = 17,
	ICMP_MASKREPLY = 18,
};

enum {
	ICMP_UNREACH_PROTOCOL = 2,
	ICMP_UNREACH_PORT = 3,
	ICMP_UNREACH_NEEDFRAG = 4,
};

/* Queries and informational messages: everything else quotes a datagram. */
static int icmp_infotype(u_int type)
{
	switch (type) {
	case ICMP_ECHOREPLY:
	case ICMP_ECHO:
	case ICMP_ROUTERADVERT:
	case ICMP_ROUTERSOLICIT:
	case ICMP_TSTAMP:
	case ICMP_TSTAMPREPLY:
	case ICMP_IREQ:
	case ICMP_IREQREPLY:
	case ICMP_MASKREQ:
	case ICMP_MASKREPLY:
		return 1;
	default:
		return 0;
	}
}

static constexpr struct tok icmp2str[] = {
	{ ICMP_ECHOREPLY, "echo reply" },
	{ ICMP_SOURCEQUENCH, "source quench" },
	{ ICMP_ECHO, "echo request" },
	{ ICMP_ROUTERSOLICIT, "router solicitation" },
	{ ICMP_TSTAMP, "time stamp request" },
	{ ICMP_TSTAMPREPLY, "time stamp reply" },
	{ ICMP_IREQ, "information request" },
	{ ICMP_IREQREPLY, "information reply" },
	{ ICMP_MASKREQ, "address mask request" },
	{ 0, NULL }
};

/* Each name is a format with one %s, the unreachable address. */
static constexpr struct tok unreach2str[] = {
	{ 0, "net %s unreachable" },
	{ 1, "host %s unreachable" },
	{ 5, "%s unreachable - source route failed" },
	{ 6, "net %s unreachable - unknown" },
	{ 7, "host %s unreachable - unknown" },
	{ 8, "%s unreachable - source host isolated" },
	{ 9, "net %s unreachable - admin prohibited" },
	{ 10, "host %s unreachable - admin prohibited" },
	{ 11, "net %s unreachable - tos prohibited" },
	{ 12, "host %s unreachable - tos prohibited" },
	{ 13, "host %s unreachable - admin prohibited filter" },
	{ 14, "host %s unreachable - host precedence violation" },
	{ 15, "host %s unreachable - precedence cutoff" },
	{ 0, NULL }
};

/* Each name is a format with two %s: the destination and the gateway. */
static constexpr struct tok type2str[] = {
	{ 0, "redirect %s to net %s" },
	{ 1, "redirect %s to host %s" },
	{ 2, "redirect-tos %s to net %s" },
	{ 3, "redirect-tos %s to host %s" },
	{ 0, NULL }
};

static constexpr struct tok icmp_mpls_ext_obj_values[] = {
	{ 1, "MPLS Stack Entry" },
	{ 2, "Extended Payload" },
	{ 0, NULL }
};

/*
 * Every case checks the bytes its phrase needs before it prints anything,
 * so that a message cut short prints only the marker, without "ICMP ".
 */
static void phrase(netdissect_options *ndo, const char *fmt, ...) ND_PRINTFLIKE(2, 3);
static void phrase(netdissect_options *ndo, const char *fmt, ...)
{
	va_list ap;
	/* ndo_printf takes no va_list; it writes to standard output as vprintf does */
	ND_PRINT("ICMP ");
	va_start(ap, fmt);
	vprintf(fmt, ap);
	va_end(ap);
}

/* A table row used as a format of its own. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
static void phrase_fmt1(netdissect_options *ndo, const char *fmt, const char *a)
{
	ND_PRINT("ICMP ");
	ND_PRINT(fmt, a);
}
static void phrase_fmt2(netdissect_options *ndo, const char *fmt, const char *a, const char *b)
{
	ND_PRINT("ICMP ");
	ND_PRINT(fmt, a, b);
}
static void make_fmt(char *out, size_t size, const char *fmt, u_int code)
{
	nd_snprintf(out, size, fmt, code);
}
#pragma GCC diagnostic pop

/* The row for v, or null: the fallback formats differ per table. */
static const char *tok_find(const struct tok *t, u_int v)
{
	for (; t->s != NULL; t++)
		if ((u_int)t->v == v)
			return t->s;
	return NULL;
}

static const char *icmp_tstamp_print(u_int tstamp)
{
	static char buf[64];
	u_int msec = tstamp % 1000;
	u_int sec = tstamp / 1000;
	u_int min = sec / 60;
	u_int hrs = min / 60;
	nd_snprintf(buf, sizeof(buf), "%02u:%02u:%02u.%03u", hrs, min % 60, sec % 60, msec);
	return buf;
}

static void rdisc_lifetime_print(netdissect_options *ndo, u_int lt)
{
	if (lt < 60)
		ND_PRINT("%u", lt);
	else if (lt < 3600)
		ND_PRINT("%u:%02u", lt / 60, lt % 60);
	else
		ND_PRINT("%u:%02u:%02u", lt / 3600, (lt % 3600) / 60, lt % 60);
}

/* A router advertisement; 0 when a needed byte was not captured. */
static int rdisc_print(netdissect_options *ndo, const u_char *bp)
{
	if (!have_bytes(ndo, bp + 4, 4))
		return 0;
	u_int num = get_u8(bp + 4);
	u_int size = get_u8(bp + 5);
	if (size == 2 && !have_bytes(ndo, bp + 8, (size_t)num * 8))
		return 0;
	ND_PRINT("ICMP router advertisement lifetime ");
	rdisc_lifetime_print(ndo, get_be16(bp + 6));
	ND_PRINT(" %d:", num);
	if (size == 2) {
		for (u_int i = 0; i < num; i++) {
			const u_char *e = bp + 8 + 8 * i;
			ND_PRINT(" {%s %u}", ipaddr_string(e), get_be32(e + 4));
		}
	} else {
		ND_PRINT(" [size %d]", size);
	}
	return 1;
}

/* The RFC 4950 objects of an RFC 4884 extension structure at bp + 136. */
static void icmp_mpls_ext_print(netdissect_options *ndo, const u_char *bp, u_int plen)
{
	if (!have_bytes(ndo, bp, 140))
		return nd_trunc(ndo, "[|icmp]");
	{
		const u_char *ext = bp + 136;
		u_int ext_len = plen - 136;
		/* The checksum covers the whole structure: it must all be there. */
		if (!have_bytes(ndo, ext, ext_len))
			return nd_trunc(ndo, "[|icmp]");
		struct cksum_vec vec[1] = { { ext, (int)ext_len } };
		uint16_t sum = in_cksum(vec, 1);
		if (get_u8(bp + 5) == 0 && sum != 0)
			return; /* no length field and no valid checksum: no extension */

		u_int version = get_u8(ext) >> 4;
		ND_PRINT("\n\tMPLS extension v%u", version);
		if (version != 2) {
			ND_PRINT(" packet not supported");
			return;
		}
		ND_PRINT(", checksum 0x%04x (%scorrect), length %u", get_be16(ext + 2), sum ? "in" : "",
		    ext_len);

		/* A length of 137 to 139 leaves no room for an object header. */
		u_int left = plen > 140 ? plen - 140 : 0;
		const u_char *obj = ext + 4;
		while (left > 4) {
			if (!have_bytes(ndo, obj, 4))
				return nd_trunc(ndo, "[|icmp]");
			u_int olen = get_be16(obj);
			u_int cls = get_u8(obj + 2);
			u_int ctype = get_u8(obj + 3);
			ND_PRINT("\n\t  %s Object (%u), Class-Type: %u, length %u",
			    tok2str(icmp_mpls_ext_obj_values, "unknown", cls), cls, ctype, olen);
			left -= 4;
			obj += 4;
			if (cls == 0 || olen < 4)
				return;
			u_int body = olen - 4;
			if (cls == 1 && ctype == 1) {
				if (!have_bytes(ndo, obj, 4))
					return nd_trunc(ndo, "[|icmp]");
				uint32_t entry = get_be32(obj);
				ND_PRINT("\n\t    label %u, exp %u", entry >> 12, (entry >> 9) & 7);
				if (entry & 0x100)
					ND_PRINT(", [S]");
				ND_PRINT(", ttl %u", entry & 0xff);
			} else {
				print_unknown_data(obj, "\n\t    ", (int)body);
			}
			if (left < body)
				return;
			left -= body;
			obj += body;
		}
	}
}

void icmp_print(const u_char *bp, u_int plen, const u_char *bp2, int fragmented)
{
	netdissect_options *ndo = gndo;
	char fmtbuf[64];

	if (!have_bytes(bp, 2))
		return nd_trunc(ndo, "[|icmp]");
	{
		u_int type = get_u8(bp);
		u_int code = get_u8(bp + 1);
		const u_char *oip = bp + 8; /* the quoted datagram of error messages */
		const u_char *odst = oip + 16;

		switch (type) {
		case ICMP_ECHO:
		case ICMP_ECHOREPLY:
			if (!have_bytes(bp, 8))
				return nd_trunc(ndo, "[|icmp]");
			phrase(ndo, "echo %s, id %u, seq %u", type == ICMP_ECHO ? "request" : "reply",
			    get_be16(bp + 4), get_be16(bp + 6));
			break;
		case ICMP_UNREACH:
			if (!have_bytes(odst, 4))
				return nd_trunc(ndo, "[|icmp]");
			switch (code) {
			case ICMP_UNREACH_NEEDFRAG: {
				u_int mtu = get_be16(bp + 6);
				if (mtu)
					phrase(ndo, "%s unreachable - need to frag (mtu %d)",
					    ipaddr_string(odst), mtu);
				else
					phrase(ndo, "%s unreachable - need to frag", ipaddr_string(odst));
				break;
			}
			case ICMP_UNREACH_PROTOCOL:
				phrase(ndo, "%s protocol %d unreachable", ipaddr_string(odst),
				    get_u8(oip + 9));
				break;
			case ICMP_UNREACH_PORT: {
				u_int proto = get_u8(oip + 9);
				const u_char *ouh = oip + (get_u8(oip) & 0x0f) * 4;
				if (!have_bytes(ouh + 2, 2))
					return nd_trunc(ndo, "[|icmp]");
				u_int dport = get_be16(ouh + 2);
				if (proto == IPPROTO_V_TCP)
					phrase(ndo, "%s tcp port %s unreachable", ipaddr_string(odst),
					    tcpport_string(dport));
				else if (proto == IPPROTO_V_UDP)
					phrase(ndo, "%s udp port %s unreachable", ipaddr_string(odst),
					    udpport_string(dport));
				else
					phrase(ndo, "%s protocol %d port %d unreachable",
					    ipaddr_string(odst), proto, dport);
				break;
			}
			default: {
				const char *fmt = tok_find(unreach2str, code);
				if (fmt == NULL) {
					make_fmt(fmtbuf, sizeof(fmtbuf), "#%d %%s unreachable", code);
					fmt = fmtbuf;
				}
				phrase_fmt1(ndo, fmt, ipaddr_string(odst));
				break;
			}
			}
			break;
		case ICMP_REDIRECT: {
			if (!have_bytes(odst, 4))
				return nd_trunc(ndo, "[|icmp]");
			const char *fmt = tok_find(type2str, code);
			if (fmt == NULL) {
				make_fmt(fmtbuf, sizeof(fmtbuf), "redirect-#%d %%s to net %%s", code);
				fmt = fmtbuf;
			}
			/* Name-cache strings live for the whole run. */
			phrase_fmt2(ndo, fmt, ipaddr_string(odst), ipaddr_string(bp + 4));
			break;
		}
		case ICMP_ROUTERADVERT:
			if (!rdisc_print(ndo, bp))
				return nd_trunc(ndo, "[|icmp]");
			break;
		case ICMP_TIMXCEED:
			if (!have_bytes(odst, 4))
				return nd_trunc(ndo, "[|icmp]");
			if (code == 0)
				phrase(ndo, "time exceeded in-transit");
			else if (code == 1)
				phrase(ndo, "ip reassembly time exceeded");
			else
				phrase(ndo, "time exceeded-#%d", code);
			break;
		case ICMP_PARAMPROB:
			if (code) {
				phrase(ndo, "parameter problem - code %d", code);
				break;
			}
			if (!have_bytes(bp + 4, 1))
				return nd_trunc(ndo, "[|icmp]");
			phrase(ndo, "parameter problem - octet %d", get_u8(bp + 4));
			break;
		case ICMP_TSTAMP:
			if (!have_bytes(bp, 8))
				return nd_trunc(ndo, "[|icmp]");
			phrase(ndo, "time stamp query id %u seq %u", get_be16(bp + 4), get_be16(bp + 6));
			break;
		case ICMP_TSTAMPREPLY: {
			if (!have_bytes(bp, 20))
				return nd_trunc(ndo, "[|icmp]");
			/* One time per output call: they share a static buffer. */
			phrase(ndo, "time stamp reply id %u seq %u: org %s", get_be16(bp + 4), get_be16(bp + 6),
			    icmp_tstamp_print(get_be32(bp + 8)));
			nd_printf(", recv %s", icmp_tstamp_print(get_be32(bp + 12)));
			nd_printf(", xmit %s", icmp_tstamp_print(get_be32(bp + 16)));
			break;
		}
		case ICMP_MASKREPLY:
			if (!have_bytes(bp + 8, 4))
				return nd_trunc(ndo, "[|icmp]");
			phrase(ndo, "address mask is 0x%08x", get_be32(bp + 8));
			break;
		default:
			phrase(ndo, "%s", tok2str(icmp2str, "type-#%d", (int)type));
			break;
		}
		nd_printf(", length %u", plen);

		/* A message shorter than its header has no checksum to verify. */
		if (ndo->ndo_vflag && !ndo->ndo_Kflag && !fragmented && plen >= 4 &&
		    have_bytes(bp, plen)) {
			struct cksum_vec vec[1] = { { bp, (int)plen } };
			uint16_t sum = in_cksum(vec, 1);
			if (sum != 0) {
				uint16_t field = get_be16(bp + 2);
				nd_printf(" (wrong icmp cksum %x (->%x)!)", field, in_cksum_shouldbe(field, sum));
			}
		}

		if (ndo->ndo_vflag && !icmp_infotype(type)) {
			nd_printf("\n\t");
			/* The quoted datagram's printer may lower snapend. */
			nd_snapend_restorer keep(ndo);
			ndo->ndo_snaplen = (int)nd_captured_len(ndo, oip, INT32_MAX);
			u_int olen = have_bytes(oip + 2, 2) ? get_be16(oip + 2) : 0;
			ip_print(ndo, oip, olen);
		}

		if (ndo->ndo_vflag && plen > 136 &&
		    (type == ICMP_UNREACH || type == ICMP_TIMXCEED || type == ICMP_PARAMPROB))
			icmp_mpls_ext_print(ndo, bp, plen);
		return;
	}
	nd_trunc(ndo, "[|icmp]");
}

/*
 * IPv4 (RFC 791): the header, its options (RFC 791 record route, source
 * routes and timestamps, RFC 2113 router alert), fragments, the header
 * checksum, and the one dispatch on the protocol number.  Also the IPv4
 * pseudo-header checksum of the transport protocols (RFC 768, RFC 793).
 *
 *    0                   1                   2                   3
 *    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
 *   +-------+-------+---------------+-------------------------------+
 *   |version|  IHL  |      TOS      |         total length          |
 *   +-------+-------+---------------+-----+-------------------------+
 *   |        identification         |flags|    fragment offset      |
 *   +---------------+---------------+-----+-------------------------+
 *   |      TTL      |   protocol    |        header checksum        |
 *   +---------------+---------------+-------------------------------+
 *   |                        source address                         |
 *   |                      destination address                      |
 *   |                    options (IHL > 5) ...                      |
 *   +---------------------------------------------------------------+
 */
#include <netdb.h>
#include <string.h>

#include "netdissect.h"
#include "ipproto.h"
#include "tok-check.h"

enum {
	IPOPT_EOL = 0,
	IPOPT_NOP = 1,
	IPOPT_RR = 7,
	IPOPT_TS = 68,
	IPOPT_SECURITY = 130,
	IPOPT_LSRR = 131,
	IPOPT_SSRR = 137,
	IPOPT_RA = 148,
	IPOPT_TRACEROUTE = 82,
};

/* Timestamp option flags (low nibble of its fourth byte). */
enum {
	IPOPT_TS_TSONLY = 0,
	IPOPT_TS_TSANDADDR = 1,
	IPOPT_TS_PRESPEC_2 = 2,
	IPOPT_TS_PRESPEC = 3,
};

static constexpr struct tok ip_option_values[] = {
	{IPOPT_EOL, "EOL"},
	{IPOPT_NOP, "NOP"},
	{IPOPT_TS, "timestamp"},
	{IPOPT_SECURITY, "security"},
	{IPOPT_RR, "RR"},
	{IPOPT_SSRR, "SSRR"},
	{IPOPT_LSRR, "LSRR"},
	{IPOPT_RA, "RA"},
	{IPOPT_TRACEROUTE, "traceroute"},
	{0, NULL},
};
static_assert(tok_keys_unique(ip_option_values));

static constexpr struct tok ip_frag_values[] = {
	{IP_MF, "+"},
	{IP_DF, "DF"},
	{IP_RF, "rsvd"},
	{0, NULL},
};
static_assert(tok_bits_disjoint(ip_frag_values));

/* " %s" with the protocols-database name of proto, or " ip-proto-%d". */
static void ip_print_protoname(netdissect_options *ndo, u_int proto)
{
	const struct protoent *pe = ndo->ndo_nflag ? NULL : getprotobynumber((int)proto);
	if (pe != NULL)
		ND_PRINT(" %s", pe->p_name);
	else
		ND_PRINT(" ip-proto-%d", (int)proto);
}

/*
 * Record route, loose and strict source route: a pointer byte, then
 * 4-byte address slots from offset 3.  Only whole slots inside the option
 * are printed, so an option whose length is not 3 + 4n never has its last,
 * partial slot read.
 */
static void ip_printroute(netdissect_options *ndo, const u_char *cp, u_int length)
{
	if (length < 3) {
		ND_PRINT(" [bad length %u]", length);
		return;
	}
	if ((length + 1) & 3)
		ND_PRINT(" [bad length %u]", length);
	if (!have_bytes(ndo, cp, 3)) {
		ND_PRINT("[|ip]");
		return;
	}
	u_int ptr_byte = get_u8(cp + 2);
	int ptr = (int)ptr_byte - 1;
	if (ptr < 3 || ((ptr + 1) & 3) || ptr > (int)length + 1)
		ND_PRINT(" [bad ptr %u]", ptr_byte);

	for (u_int len = 3; len + 4 <= length; len += 4) {
		if (!have_bytes(ndo, cp + len, 4)) {
			ND_PRINT("[|ip]");
			return;
		}
		ND_PRINT(" %s", ipaddr_string(cp + len));
		if (ptr > (int)len)
			ND_PRINT(",");
	}
}

/*
 * Timestamp option: pointer, overflow/flag byte, then slots of a 4-byte
 * timestamp, preceded by an address when the flag asks for one.  As for
 * routes, only whole slots inside the option are read.
 */
static void ip_printts(netdissect_options *ndo, const u_char *cp, u_int length)
{
	if (length < 4) {
		ND_PRINT("[bad length %u]", length);
		return;
	}
	if (!have_bytes(ndo, cp, 4)) {
		ND_PRINT("[|ip]");
		return;
	}
	ND_PRINT(" TS{");
	u_int oflw_flag = get_u8(cp + 3);
	u_int flag = oflw_flag & 0x0f;
	u_int hoplen = flag != IPOPT_TS_TSONLY ? 8 : 4;
	if ((length - 4) & (hoplen - 1))
		ND_PRINT("[bad length %u]", length);
	u_int ptr_byte = get_u8(cp + 2);
	int ptr = (int)ptr_byte - 1;
	if (ptr < 4 || ((ptr - 4) & (int)(hoplen - 1)) || ptr > (int)length + 1)
		ND_PRINT("[bad ptr %u]", ptr_byte);

	u_int len = 0;
	switch (flag) {
	case IPOPT_TS_TSONLY:
		ND_PRINT("TSONLY");
		break;
	case IPOPT_TS_TSANDADDR:
		ND_PRINT("TS+ADDR");
		break;
	case IPOPT_TS_PRESPEC_2:
		ND_PRINT("PRESPEC2.0");
		break;
	case IPOPT_TS_PRESPEC:
		ND_PRINT("PRESPEC");
		break;
	default:
		ND_PRINT("[bad ts type %d]", (int)flag);
		goto done;
	}

	for (len = 4; len + hoplen <= length; len += hoplen) {
		if (!have_bytes(ndo, cp + len, hoplen)) {
			ND_PRINT("[|ip]");
			return;
		}
		ND_PRINT("%s%d@%s", ptr == (int)len ? " ^ " : " ",
		    (int32_t)get_be32(cp + len + hoplen - 4),
		    hoplen != 8 ? "" : ipaddr_string(cp + len));
	}
done:
	ND_PRINT("%s", ptr == (int)len ? " ^ " : "");
	if (oflw_flag >> 4)
		ND_PRINT(" [%d hops not recorded]} ", (int)(oflw_flag >> 4));
	else
		ND_PRINT("}");
}

/* The options of a header, length bytes from cp. */
static void ip_optprint(netdissect_options *ndo, const u_char *cp, u_int length)
{
	const char *sep = "";

	while (length > 0) {
		ND_PRINT("%s", sep);
		sep = ",";

		if (!have_bytes(ndo, cp, 1)) {
			ND_PRINT("[|ip]");
			return;
		}
		u_int option_code = get_u8(cp);
		ND_PRINT("%s", tok2str(ip_option_values, "unknown %u", (int)option_code));

		u_int option_len;
		if (option_code == IPOPT_EOL || option_code == IPOPT_NOP) {
			option_len = 1;
		} else {
			if (!have_bytes(ndo, cp + 1, 1)) {
				ND_PRINT("[|ip]");
				return;
			}
			option_len = get_u8(cp + 1);
			if (option_len < 2) {
				ND_PRINT(" [bad length %u]", option_len);
				return;
			}
		}
		if (option_len > length) {
			ND_PRINT(" [bad length %u]", option_len);
			return;
		}
		if (!have_bytes(ndo, cp, option_len)) {
			ND_PRINT("[|ip]");
			return;
		}

		switch (option_code) {
		case IPOPT_EOL:
			return;
		case IPOPT_RR:
		case IPOPT_LSRR:
		case IPOPT_SSRR:
			ip_printroute(ndo, cp, option_len);
			break;
		case IPOPT_TS:
			ip_printts(ndo, cp, option_len);
			break;
		case IPOPT_RA:
			if (option_len < 4) {
				ND_PRINT(" [bad length %u]", option_len);
				break;
			}
			if (!have_bytes(ndo, cp + 2, 2)) {
				ND_PRINT("[|ip]");
				return;
			}
			if (get_be16(cp + 2) != 0)
				ND_PRINT(" value %u", get_be16(cp + 2));
			break;
		default:
			break;
		}
		cp += option_len;
		length -= option_len;
	}
}

const uint8_t *ip_finddst(const struct ip *ip)
{
	u_int hlen = IP_HL(ip) * 4;
	const u_char *cp = (const u_char *)ip + IP_HDRLEN;
	u_int length = hlen > IP_HDRLEN ? hlen - IP_HDRLEN : 0;

	while (length > 0) {
		if (!have_bytes(cp, 1))
			break;
		u_int tt = get_u8(cp);
		if (tt == IPOPT_EOL)
			break;
		u_int len = 1;
		if (tt != IPOPT_NOP) {
			if (!have_bytes(cp + 1, 1))
				break;
			len = get_u8(cp + 1);
			if (len < 2 || len > length || !have_bytes(cp, len))
				break;
			/* the last hop of a source route is the final destination */
			if ((tt == IPOPT_LSRR || tt == IPOPT_SSRR) && len >= 7)
				return cp + len - 4;
		}
		cp += len;
		length -= len;
	}
	return ip->ip_dst;
}

int nextproto4_cksum(const struct ip *ip, const uint8_t *data, u_int len, u_int next_proto)
{
	uint8_t ph[12];
	const uint8_t *dst = IP_HL(ip) == 5 ? ip->ip_dst : ip_finddst(ip);

	memcpy(ph, ip->ip_src, 4);
	memcpy(ph + 4, dst, 4);
	ph[8] = 0;
	ph[9] = (uint8_t)next_proto;
	ph[10] = (uint8_t)(len >> 8);
	ph[11] = (uint8_t)len;

	struct cksum_vec vec[2] = {{ph, (int)sizeof(ph)}, {data, (int)len}};
	return in_cksum(vec, 2);
}

/* ---- The protocol dispatch ------------------------------------------------- */

/*
 * Rows of the dispatch.  A row serves the families in `ipver` (IP_DEMUX_V4,
 * IP_DEMUX_V6 or both); the first row of the number for the family wins.
 * Flags:
 *   IP_DEMUX_ENDPOINTS  the printer shows the addresses with its ports, so
 *                       the network printer leaves them out;
 *   IP_DEMUX_PEEL       a security header: the row sets ipds->advance (<= 0
 *                       stops) and ipds->nh, takes any trailer (ESP padding)
 *                       off ipds->len, and the dispatch goes on behind it.
 * A row whose printer has not landed has a null `print` and names the call
 * it will make; until then its protocol prints as an unknown one (and with
 * the addresses from the network printer).
 */
enum { IP_DEMUX_V4 = 1, IP_DEMUX_V6 = 2, IP_DEMUX_BOTH = 3 };
enum { IP_DEMUX_ENDPOINTS = 1, IP_DEMUX_PEEL = 2 };

typedef void (*ip_demux_printer)(netdissect_options *, struct ip_print_demux_state *);

struct ip_demux_row {
	u_char nh;
	u_char ipver;
	u_char flags;
	ip_demux_printer print;
};

static const u_char *demux_ip(const struct ip_print_demux_state *s)
{
	return (const u_char *)s->ip;
}

/*
 * To add a protocol: fill in its row below (or add one at its number),
 *     { IPPROTO_V_SCTP, IP_DEMUX_BOTH, IP_DEMUX_ENDPOINTS,
 *       [](netdissect_options *ndo, struct ip_print_demux_state *s) {
 *               sctp_print(s->cp, demux_ip(s), s->len); } },
 * and declare the printer in printers.h.  The number comes from ipproto.def.
 */
static constexpr struct ip_demux_row ip_demux_rows[] = {
	{ IPPROTO_V_ICMP, IP_DEMUX_V4, 0,
	    [](netdissect_options *, struct ip_print_demux_state *s) {
		    icmp_print(s->cp, s->len, demux_ip(s), s->fragmented);
	    } },
	{ IPPROTO_V_IGMP, IP_DEMUX_V4, 0,
	    [](netdissect_options *, struct ip_print_demux_state *s) { igmp_print(s->cp, s->len); } },
	{ IPPROTO_V_IPIP, IP_DEMUX_V4, 0,
	    [](netdissect_options *ndo, struct ip_print_demux_state *s) {
		    ip_print(ndo, s->cp, s->len);
		    if (!ndo->ndo_vflag)
			    ND_PRINT(" (ipip-proto-4)");
	    } },
	{ IPPROTO_V_IPIP, IP_DEMUX_V6, 0,
	    [](netdissect_options *ndo, struct ip_print_demux_state *s) { ip_print(ndo, s->cp, s->len); } },
	{ IPPROTO_V_TCP, IP_DEMUX_BOTH, IP_DEMUX_ENDPOINTS,
	    [](netdissect_options *, struct ip_print_demux_state *s) {
		    tcp_print(s->cp, s->len, demux_ip(s), s->fragmented, s->ipver);
	    } },
	{ IPPROTO_V_EGP, IP_DEMUX_V4, 0,
	    [](netdissect_options *, struct ip_print_demux_state *s) { egp_print(s->cp, s->len); } },
	{ IPPROTO_V_IGRP, IP_DEMUX_V4, 0,
	    [](netdissect_options *, struct ip_print_demux_state *s) {
		    igrp_print(s->cp, s->len, demux_ip(s));
	    } },
	{ IPPROTO_V_UDP, IP_DEMUX_BOTH, IP_DEMUX_ENDPOINTS,
	    [](netdissect_options *, struct ip_print_demux_state *s) {
		    udp_print(s->cp, s->len, demux_ip(s), s->fragmented, s->ipver);
	    } },
	{ IPPROTO_V_DCCP, IP_DEMUX_BOTH, IP_DEMUX_ENDPOINTS,
	    [](netdissect_options *, struct ip_print_demux_state *s) {
		    dccp_print(s->cp, demux_ip(s), s->len, s->ipver);
	    } },
	{ IPPROTO_V_IPV6, IP_DEMUX_BOTH, 0,
	    [](netdissect_options *ndo, struct ip_print_demux_state *s) { ip6_print(ndo, s->cp, s->len); } },
	{ IPPROTO_V_RSVP, IP_DEMUX_BOTH, 0,
	    [](netdissect_options *, struct ip_print_demux_state *s) { rsvp_print(s->cp, s->len); } },
	{ IPPROTO_V_GRE, IP_DEMUX_BOTH, 0,
	    [](netdissect_options *, struct ip_print_demux_state *s) { gre_print(s->cp, s->len); } },
	/*
	 * ESP: decrypted in place when an association matches; the trailer and
	 * authenticator come off the length, the decrypted next header follows.
	 */
	{ IPPROTO_V_ESP, IP_DEMUX_BOTH, IP_DEMUX_PEEL,
	    [](netdissect_options *ndo, struct ip_print_demux_state *s) {
		    int enh = 0, padlen = 0;
		    s->advance = esp_print(ndo, s->cp, s->len, demux_ip(s), s->ipver, &enh,
			&padlen);
		    if (s->advance <= 0)
			    return;
		    if ((u_int)padlen > s->len) {
			    s->advance = -1;
			    return;
		    }
		    s->len -= padlen;
		    s->nh = (u_char)(enh & 0xff);
	    } },
	{ IPPROTO_V_AH, IP_DEMUX_BOTH, IP_DEMUX_PEEL,
	    [](netdissect_options *, struct ip_print_demux_state *s) {
		    s->advance = ah_print(s->cp);
		    if (s->advance > 0)
			    s->nh = get_u8(s->cp);
	    } },
	{ IPPROTO_V_MOBILE, IP_DEMUX_V4, 0,
	    [](netdissect_options *, struct ip_print_demux_state *s) { mobile_print(s->cp, s->len); } },
	{ IPPROTO_V_ICMPV6, IP_DEMUX_V6, 0,
	    [](netdissect_options *ndo, struct ip_print_demux_state *s) {
		    icmp6_print(ndo, s->cp, s->len, demux_ip(s), s->fragmented);
	    } },
	{ IPPROTO_V_NONE, IP_DEMUX_V6, 0,
	    [](netdissect_options *ndo, struct ip_print_demux_state *) { ND_PRINT("no next header"); } },
	{ IPPROTO_V_MOBILITY_OLD, IP_DEMUX_V6, 0,
	    [](netdissect_options *, struct ip_print_demux_state *s) { mobility_print(s->cp, demux_ip(s)); } },
	{ IPPROTO_V_ND, IP_DEMUX_V4, 0,
	    [](netdissect_options *ndo, struct ip_print_demux_state *s) { ND_PRINT(" nd %d", (int)s->len); } },
	{ IPPROTO_V_EIGRP, IP_DEMUX_V4, 0,
	    [](netdissect_options *, struct ip_print_demux_state *s) { eigrp_print(s->cp, s->len); } },
	{ IPPROTO_V_OSPF, IP_DEMUX_V4, 0,
	    [](netdissect_options *, struct ip_print_demux_state *s) {
		    ospf_print(s->cp, s->len, demux_ip(s));
	    } },
	{ IPPROTO_V_OSPF, IP_DEMUX_V6, 0,
	    [](netdissect_options *, struct ip_print_demux_state *s) { ospf6_print(s->cp, s->len); } },
	/*
	 * The checksum PIM reports: over the message for IPv4, over the IPv6
	 * pseudo-header and the message for IPv6; 0 when the message was cut
	 * by the capture and cannot be summed.
	 */
	{ IPPROTO_V_PIM, IP_DEMUX_V4, 0,
	    [](netdissect_options *ndo, struct ip_print_demux_state *s) {
		    u_int sum = 0;
		    if (have_bytes(ndo, s->cp, s->len)) {
			    struct cksum_vec vec[1] = {{s->cp, (int)s->len}};
			    sum = in_cksum(vec, 1);
		    }
		    pim_print(s->cp, s->len, sum);
	    } },
	{ IPPROTO_V_PIM, IP_DEMUX_V6, 0,
	    [](netdissect_options *ndo, struct ip_print_demux_state *s) {
		    u_int sum = 0;
		    if (have_bytes(ndo, s->cp, s->len))
			    sum = (u_int)nextproto6_cksum((const struct ip6_hdr *)s->ip, s->cp, s->len,
			        IPPROTO_V_PIM);
		    pim_print(s->cp, s->len, sum);
	    } },
	/* IPComp: the compressed payload is not decoded, so the walk ends here. */
	{ IPPROTO_V_IPCOMP, IP_DEMUX_BOTH, IP_DEMUX_PEEL,
	    [](netdissect_options *, struct ip_print_demux_state *s) {
		    int enh = 0;
		    s->advance = ipcomp_print(s->cp, &enh);
		    if (s->advance > 0)
			    s->nh = (u_char)(enh & 0xff);
	    } },
	/* VRRP, or CARP with -T carp: both learn the TTL the advertisement came with. */
	{ IPPROTO_V_VRRP, IP_DEMUX_V4, 0,
	    [](netdissect_options *ndo, struct ip_print_demux_state *s) {
		    const struct ip *ip = s->ip;
		    const int ttl = get_u8(&ip->ip_ttl);
		    if (ndo->ndo_packettype == PT_CARP) {
			    if (ndo->ndo_vflag)
				    ND_PRINT("carp %s > %s: ", ipaddr_string(ip->ip_src),
				        ipaddr_string(ip->ip_dst));
			    carp_print(s->cp, s->len, ttl);
			    return;
		    }
		    if (ndo->ndo_vflag)
			    ND_PRINT("vrrp %s > %s: ", ipaddr_string(ip->ip_src), ipaddr_string(ip->ip_dst));
		    vrrp_print(s->cp, s->len, ttl);
	    } },
	{ IPPROTO_V_PGM, IP_DEMUX_BOTH, 0,
	    [](netdissect_options *, struct ip_print_demux_state *s) {
		    pgm_print(s->cp, s->len, demux_ip(s));
	    } },
	{ IPPROTO_V_SCTP, IP_DEMUX_BOTH, IP_DEMUX_ENDPOINTS,
	    [](netdissect_options *, struct ip_print_demux_state *s) {
		    sctp_print(s->cp, demux_ip(s), s->len, s->ipver);
	    } },
	{ IPPROTO_V_MOBILITY, IP_DEMUX_V6, 0,
	    [](netdissect_options *, struct ip_print_demux_state *s) { mobility_print(s->cp, demux_ip(s)); } },
};

static const struct ip_demux_row *ip_demux_find(u_int nh, int ipver)
{
	const u_char family = ipver == ND_IPV6 ? IP_DEMUX_V6 : IP_DEMUX_V4;
	for (const struct ip_demux_row &row : ip_demux_rows)
		if (row.nh == nh && (row.ipver & family))
			return &row;
	return NULL;
}

int ip_demux_prints_endpoints(u_int nh, int ipver)
{
	const struct ip_demux_row *row = ip_demux_find(nh, ipver);
	return row != NULL && row->print != NULL && (row->flags & IP_DEMUX_ENDPOINTS);
}

void ip_print_demux(netdissect_options *ndo, struct ip_print_demux_state *ipds)
{
	ipds->peeled = 0;
	for (;;) {
		const struct ip_demux_row *row = ip_demux_find(ipds->nh, ipds->ipver);
		if (row == NULL || row->print == NULL) {
			if (ipds->ipver == ND_IPV6) {
				ND_PRINT("ip-proto-%d %d", ipds->nh, (int)ipds->len);
				return;
			}
			ip_print_protoname(ndo, ipds->nh);
			ND_PRINT(" %d", (int)ipds->len);
			return;
		}
		row->print(ndo, ipds);
		if (!(row->flags & IP_DEMUX_PEEL))
			return;
		if (ipds->ipver == ND_IPV6) {
			/* the extension-header walk steps over it and goes on */
			ipds->peeled = 1;
			return;
		}
		if (ipds->advance <= 0 || (u_int)ipds->advance > ipds->len)
			return;
		ipds->cp += ipds->advance;
		ipds->len -= ipds->advance;
	}
}

void ip_print_inner(netdissect_options *ndo, const u_char *bp, u_int length, u_int nh,
    const u_char *bp2, int ipver)
{
	struct ip_print_demux_state ipds = {};

	ipds.ip = (const struct ip *)bp2;
	ipds.cp = bp;
	ipds.len = length;
	ipds.off = 0;
	ipds.nh = (u_char)nh;
	ipds.advance = 0;
	ipds.ipver = ipver;
	ip_print_demux(ndo, &ipds);
}

void ip_print(netdissect_options *ndo, const u_char *bp, u_int length)
{
	const struct ip *ip = (const struct ip *)bp;

	if (!have_bytes(ndo, bp, 1)) {
		ND_PRINT("[|ip]");
		return;
	}
	u_int version = IP_V(ip);
	if (version != 4) {
		ND_PRINT("IP%u ", version);
		if (version == 6)
			ND_PRINT(", wrong link-layer encapsulation");
	} else if (!ndo->ndo_eflag) {
		nd_out_lit("IP ");
	}

	if (!have_bytes(ndo, bp, IP_HDRLEN)) {
		ND_PRINT("[|ip]");
		return;
	}
	/* Both addresses will be named below, here or by the transport. */
	getname_prefetch(ip->ip_src);
	getname_prefetch(ip->ip_dst);
	if (length < IP_HDRLEN) {
		ND_PRINT("truncated-ip %u", length);
		return;
	}
	u_int hlen = IP_HL(ip) * 4;
	if (hlen < IP_HDRLEN) {
		ND_PRINT("bad-hlen %u", hlen);
		return;
	}
	u_int len = get_be16(ip->ip_len);
	if (length < len)
		ND_PRINT("truncated-ip - %u bytes missing! ", len - length);
	if (len < hlen) {
		ND_PRINT("bad-len %u", len);
		return;
	}

	/* Link-layer padding after the datagram is not part of it. */
	if ((size_t)(ndo->ndo_snapend - bp) > len)
		ndo->ndo_snapend = bp + len;

	struct ip_print_demux_state ipds = {};
	ipds.ip = ip;
	ipds.len = len - hlen;
	ipds.off = get_be16(ip->ip_off);
	ipds.advance = 0;
	ipds.ipver = ND_IPV4; /* whatever the version nibble said */
	ipds.fragmented = (ipds.off & (IP_MF | IP_OFFMASK)) != 0;

	if (ndo->ndo_vflag) {
		const u_int tos = get_u8(&ip->ip_tos);
		const u_int ttl = get_u8(&ip->ip_ttl);
		/* "(tos 0xNN,ECT(1), ttl N, id N, offset N, flags [": at most 59 bytes. */
		nd_out_field<64>([&](char *p) {
			p = nd_fmt_lit(p, "(tos 0x");
			p = nd_fmt_x32(p, tos);
			switch (tos & 0x03) {
			case 1:
				p = nd_fmt_lit(p, ",ECT(1)");
				break;
			case 2:
				p = nd_fmt_lit(p, ",ECT(0)");
				break;
			case 3:
				p = nd_fmt_lit(p, ",CE");
				break;
			default:
				break;
			}
			if (ttl >= 1) {
				p = nd_fmt_lit(p, ", ttl ");
				p = nd_fmt_u32(p, ttl);
			}
			p = nd_fmt_lit(p, ", id ");
			p = nd_fmt_u32(p, get_be16(ip->ip_id));
			p = nd_fmt_lit(p, ", offset ");
			p = nd_fmt_u32(p, (ipds.off & IP_OFFMASK) * 8);
			return nd_fmt_lit(p, ", flags [");
		});
		nd_out_str(bittok2str(ip_frag_values, "none", (int)(ipds.off & (IP_RF | IP_DF | IP_MF))));
		nd_out_lit("], proto ");
		nd_out_str(tok2str(ipproto_values, "unknown", get_u8(&ip->ip_p)));
		nd_out_field<24>([&](char *p) {
			p = nd_fmt_lit(p, " (");
			p = nd_fmt_u32(p, get_u8(&ip->ip_p));
			p = nd_fmt_lit(p, "), length ");
			return nd_fmt_u32(p, get_be16(ip->ip_len));
		});

		if (hlen > IP_HDRLEN) {
			ND_PRINT(", options (");
			ip_optprint(ndo, bp + IP_HDRLEN, hlen - IP_HDRLEN);
			ND_PRINT(")");
		}

		/* Only a header that was captured whole can be checked. */
		if (!ndo->ndo_Kflag && have_bytes(ndo, bp, hlen)) {
			struct cksum_vec vec[1] = {{bp, (int)hlen}};
			uint16_t sum = in_cksum(vec, 1);
			if (sum != 0) {
				uint16_t ip_sum = get_be16(ip->ip_sum);
				ND_PRINT(", bad cksum %x (->%x)!", ip_sum, in_cksum_shouldbe(ip_sum, sum));
			}
		}
		nd_out_lit(")\n    ");
	}

	if ((ipds.off & IP_OFFMASK) == 0) {
		ipds.cp = bp + hlen;
		ipds.nh = get_u8(&ip->ip_p);
		/* Printers that show the addresses with their ports print them themselves. */
		if (!ip_demux_prints_endpoints(ipds.nh, ND_IPV4)) {
			ipaddr_print(ip->ip_src);
			nd_out_lit(" > ");
			ipaddr_print(ip->ip_dst);
			nd_out_lit(": ");
		}
		ip_print_demux(ndo, &ipds);
		return;
	}

	/* A later fragment: addresses and protocol only. */
	if (ndo->ndo_qflag > 1)
		return;
	ND_PRINT("%s > ", ipaddr_string(ip->ip_src));
	ND_PRINT("%s:", ipaddr_string(ip->ip_dst));
	ip_print_protoname(ndo, get_u8(&ip->ip_p));
}

/* Raw IP: the version nibble picks the printer. */
void ipN_print(const u_char *bp, u_int length)
{
	if (length < 4) {
		nd_printf("truncated-ip %d", (int)length);
		return;
	}
	if (!have_bytes(bp, 1)) {
		nd_printf("[|ip]");
		return;
	}
	u_int version = get_u8(bp) >> 4;
	switch (version) {
	case 4:
		ip_print(gndo, bp, length);
		return;
	case 6:
		ip6_print(gndo, bp, length);
		return;
	default:
		nd_printf("unknown ip %d", (int)version);
		return;
	}
}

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

enum {
	IPPROTO_V_ICMP = 1,
	IPPROTO_V_IGMP = 2,
	IPPROTO_V_IPIP = 4,
	IPPROTO_V_TCP = 6,
	IPPROTO_V_EGP = 8,
	IPPROTO_V_IGRP = 9,
	IPPROTO_V_UDP = 17,
	IPPROTO_V_DCCP = 33,
	IPPROTO_V_IPV6 = 41,
	IPPROTO_V_RSVP = 46,
	IPPROTO_V_GRE = 47,
	IPPROTO_V_ESP = 50,
	IPPROTO_V_AH = 51,
	IPPROTO_V_MOBILE = 55,
	IPPROTO_V_ND = 77,
	IPPROTO_V_EIGRP = 88,
	IPPROTO_V_OSPF = 89,
	IPPROTO_V_PIM = 103,
	IPPROTO_V_IPCOMP = 108,
	IPPROTO_V_VRRP = 112,
	IPPROTO_V_PGM = 113,
	IPPROTO_V_SCTP = 132,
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

/*
 * The one dispatch on the protocol number.  Rows for printers that other
 * modules own land with them:
 *  89 OSPF   ospf_print(cp, len, (const u_char *)ip)              -- OSPF printer
 * The security headers peel off in a loop: each updates the state and
 * dispatches again from the top of the switch      -- ESP/AH/IPComp printers:
 *  51 AH     nh = first byte; advance = ah_print(cp); stop if <= 0;
 *            cp += advance, len -= advance
 *  50 ESP    advance = esp_print(ndo, cp, len, ip, &enh, &padlen); stop if <= 0;
 *            cp += advance, len -= advance + padlen, nh = enh & 0xff
 * 108 IPComp advance = ipcomp_print(cp, &enh); stop if <= 0;
 *            cp += advance, len -= advance, nh = enh
 * "fragmented" is (ipds->off & 0x3fff) != 0: more fragments or an offset.
 */
void ip_print_demux(netdissect_options *ndo, struct ip_print_demux_state *ipds)
{
	const u_char *ip = (const u_char *)ipds->ip;
	[[maybe_unused]] int fragmented = (ipds->off & (IP_MF | IP_OFFMASK)) != 0;

	switch (ipds->nh) {
	case IPPROTO_V_ICMP:
		icmp_print(ipds->cp, ipds->len, ip, fragmented);
		break;
	case IPPROTO_V_IGMP:
		igmp_print(ipds->cp, ipds->len);
		break;
	case IPPROTO_V_IPV6:
		ip6_print(ndo, ipds->cp, ipds->len);
		break;
	case IPPROTO_V_IPIP:
		ip_print(ndo, ipds->cp, ipds->len);
		if (!ndo->ndo_vflag)
			ND_PRINT(" (ipip-proto-4)");
		break;
	case IPPROTO_V_TCP:
		tcp_print(ipds->cp, ipds->len, ip, fragmented);
		break;
	case IPPROTO_V_EGP:
		egp_print(ipds->cp, ipds->len);
		break;
	case IPPROTO_V_UDP:
		udp_print(ipds->cp, ipds->len, ip, fragmented);
		break;
	case IPPROTO_V_DCCP:
		dccp_print(ipds->cp, ip, ipds->len);
		break;
	case IPPROTO_V_IGRP:
		igrp_print(ipds->cp, ipds->len, ip);
		break;
	case IPPROTO_V_RSVP:
		rsvp_print(ipds->cp, ipds->len);
		break;
	case IPPROTO_V_GRE:
		gre_print(ipds->cp, ipds->len);
		break;
	case IPPROTO_V_MOBILE:
		mobile_print(ipds->cp, ipds->len);
		break;
	case IPPROTO_V_ND:
		ND_PRINT(" nd %d", (int)ipds->len);
		break;
	case IPPROTO_V_EIGRP:
		eigrp_print(ipds->cp, ipds->len);
		break;
	case IPPROTO_V_PIM: {
		/* the checksum of a message cut by the capture cannot be computed */
		u_int sum = 0;
		if (have_bytes(ndo, ipds->cp, ipds->len)) {
			struct cksum_vec vec[1] = {{ipds->cp, (int)ipds->len}};
			sum = in_cksum(vec, 1);
		}
		pim_print(ipds->cp, ipds->len, sum);
		break;
	}
	case IPPROTO_V_VRRP:
		if (ndo->ndo_packettype == PT_CARP) {
			if (ndo->ndo_vflag)
				ND_PRINT("carp %s > %s: ", ipaddr_string(ipds->ip->ip_src),
				    ipaddr_string(ipds->ip->ip_dst));
			carp_print(ipds->cp, ipds->len, get_u8(&ipds->ip->ip_ttl));
			break;
		}
		if (ndo->ndo_vflag)
			ND_PRINT("vrrp %s > %s: ", ipaddr_string(ipds->ip->ip_src),
			    ipaddr_string(ipds->ip->ip_dst));
		vrrp_print(ipds->cp, ipds->len, get_u8(&ipds->ip->ip_ttl));
		break;
	case IPPROTO_V_PGM:
		pgm_print(ipds->cp, ipds->len, ip);
		break;
	case IPPROTO_V_SCTP:
		sctp_print(ipds->cp, ip, ipds->len);
		break;
	default:
		ip_print_protoname(ndo, ipds->nh);
		ND_PRINT(" %d", (int)ipds->len);
		break;
	}
}

void ip_print_inner(netdissect_options *ndo, const u_char *bp, u_int length, u_int nh,
    const u_char *bp2)
{
	struct ip_print_demux_state ipds;

	ipds.ip = (const struct ip *)bp2;
	ipds.cp = bp;
	ipds.len = length;
	ipds.off = 0;
	ipds.nh = (u_char)nh;
	ipds.advance = 0;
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
		ND_PRINT("IP ");
	}

	if (!have_bytes(ndo, bp, IP_HDRLEN)) {
		ND_PRINT("[|ip]");
		return;
	}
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

	struct ip_print_demux_state ipds;
	ipds.ip = ip;
	ipds.len = len - hlen;
	ipds.off = get_be16(ip->ip_off);
	ipds.advance = 0;

	if (ndo->ndo_vflag) {
		u_int tos = get_u8(&ip->ip_tos);
		ND_PRINT("(tos 0x%x", tos);
		switch (tos & 0x03) {
		case 1:
			ND_PRINT(",ECT(1)");
			break;
		case 2:
			ND_PRINT(",ECT(0)");
			break;
		case 3:
			ND_PRINT(",CE");
			break;
		default:
			break;
		}
		u_int ttl = get_u8(&ip->ip_ttl);
		if (ttl >= 1)
			ND_PRINT(", ttl %u", ttl);
		ND_PRINT(", id %u, offset %u, flags [%s], proto %s (%u)", get_be16(ip->ip_id),
		    (ipds.off & IP_OFFMASK) * 8,
		    bittok2str(ip_frag_values, "none", (int)(ipds.off & (IP_RF | IP_DF | IP_MF))),
		    tok2str(ipproto_values, "unknown", get_u8(&ip->ip_p)), get_u8(&ip->ip_p));
		ND_PRINT(", length %u", get_be16(ip->ip_len));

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
		ND_PRINT(")\n    ");
	}

	if ((ipds.off & IP_OFFMASK) == 0) {
		ipds.cp = bp + hlen;
		ipds.nh = get_u8(&ip->ip_p);
		/* Printers that show the addresses with their ports print them themselves. */
		if (ipds.nh != IPPROTO_V_TCP && ipds.nh != IPPROTO_V_UDP &&
		    ipds.nh != IPPROTO_V_SCTP && ipds.nh != IPPROTO_V_DCCP) {
			ND_PRINT("%s > ", ipaddr_string(ip->ip_src));
			ND_PRINT("%s: ", ipaddr_string(ip->ip_dst));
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
		printf("truncated-ip %d", (int)length);
		return;
	}
	if (!have_bytes(bp, 1)) {
		printf("[|ip]");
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
		printf("unknown ip %d", (int)version);
		return;
	}
}

/*
 * IPv6 (RFC 8200): the fixed header, the walk along the extension-header
 * chain, the next-header dispatch, and the pseudo-header checksum of the
 * upper-layer protocols (RFC 8200 section 8.1).  Jumbograms follow RFC 2675.
 *
 *   +-------+---------------+---------------------------------------+
 *   |version| traffic class |              flow label               |
 *   +-------+---------------+-------------------+-------------------+
 *   |        payload length         |  next hdr  |    hop limit     |
 *   +-------------------------------+------------+------------------+
 *   |                    source address (16 bytes)                  |
 *   |                 destination address (16 bytes)                |
 *   +---------------------------------------------------------------+
 */
#include <string.h>

#include "netdissect.h"

enum {
	IP6PROTO_HOPOPTS = 0,
	IP6PROTO_IPV4 = 4,
	IP6PROTO_TCP = 6,
	IP6PROTO_UDP = 17,
	IP6PROTO_DCCP = 33,
	IP6PROTO_IPV6 = 41,
	IP6PROTO_ROUTING = 43,
	IP6PROTO_FRAGMENT = 44,
	IP6PROTO_RSVP = 46,
	IP6PROTO_GRE = 47,
	IP6PROTO_ESP = 50,
	IP6PROTO_AH = 51,
	IP6PROTO_ICMPV6 = 58,
	IP6PROTO_NONE = 59,
	IP6PROTO_DSTOPTS = 60,
	IP6PROTO_MOBILITY_OLD = 62,
	IP6PROTO_OSPF = 89,
	IP6PROTO_PIM = 103,
	IP6PROTO_IPCOMP = 108,
	IP6PROTO_PGM = 113,
	IP6PROTO_SCTP = 132,
	IP6PROTO_MOBILITY = 135,
};

enum { IP6OPT_JUMBO = 0xc2, IP6OPT_JUMBO_LEN = 4 };

/*
 * The final destination of a packet for the pseudo-header: while a type 0
 * or type 2 routing header still has segments left, the packet is on its
 * way to the last address of that header; otherwise ip6_dst is final.  Only
 * the headers that may precede a routing header are walked, and only over
 * captured bytes.
 */
static const uint8_t *ip6_finaldst(const struct ip6_hdr *ip6)
{
	const u_char *cp = (const u_char *)ip6 + IP6_HDRLEN;
	int nh = ip6->ip6_nxt;

	for (;;) {
		switch (nh) {
		case IP6PROTO_HOPOPTS:
		case IP6PROTO_DSTOPTS:
			if (!have_bytes(cp, 2))
				return ip6->ip6_dst;
			nh = get_u8(cp);
			cp += (get_u8(cp + 1) + 1) << 3;
			break;
		case IP6PROTO_ROUTING: {
			if (!have_bytes(cp, 4))
				return ip6->ip6_dst;
			int len = get_u8(cp + 1);
			int type = get_u8(cp + 2);
			int segleft = get_u8(cp + 3);
			int naddr = len / 2;
			if ((type != 0 && type != 2) || segleft == 0 || naddr == 0)
				return ip6->ip6_dst;
			const u_char *last = cp + 8 + 16 * (naddr - 1);
			if (!have_bytes(last, 16))
				return ip6->ip6_dst;
			return last;
		}
		default:
			return ip6->ip6_dst;
		}
	}
}

int nextproto6_cksum(const struct ip6_hdr *ip6, const uint8_t *data, u_int len, u_int next_proto)
{
	uint8_t ph[40];

	memcpy(ph, ip6->ip6_src, 16);
	memcpy(ph + 16, ip6_finaldst(ip6), 16);
	ph[32] = (uint8_t)(len >> 24);
	ph[33] = (uint8_t)(len >> 16);
	ph[34] = (uint8_t)(len >> 8);
	ph[35] = (uint8_t)len;
	ph[36] = ph[37] = ph[38] = 0;
	ph[39] = (uint8_t)next_proto;

	struct cksum_vec vec[2] = { { ph, (int)sizeof(ph) }, { data, (int)len } };
	return in_cksum(vec, 2);
}

/*
 * A payload length of 0 followed by a hop-by-hop header marks a jumbogram
 * (RFC 2675): the length is the jumbo payload option's.  Returns 1 and the
 * length when the captured header holds the option.
 */
static int ip6_jumbo_length(const u_char *hbh, uint32_t *jumbo)
{
	if (!have_bytes(hbh, 2))
		return 0;
	int hlen = (get_u8(hbh + 1) + 1) << 3;
	if (!have_bytes(hbh, hlen))
		return 0;
	for (int i = 2, optlen; i < hlen; i += optlen) {
		int type = get_u8(hbh + i);
		if (type == 0) {
			optlen = 1;
			continue;
		}
		if (i + 1 >= hlen)
			return 0;
		optlen = get_u8(hbh + i + 1) + 2;
		if (i + optlen > hlen)
			return 0;
		if (type == IP6OPT_JUMBO && optlen == IP6OPT_JUMBO_LEN + 2) {
			*jumbo = get_be32(hbh + i + 2);
			return 1;
		}
	}
	return 0;
}

void ip6_print(netdissect_options *ndo, const u_char *bp, u_int length)
{
	const struct ip6_hdr *ip6 = (const struct ip6_hdr *)bp;

	if (!have_bytes(ndo, bp, IP6_HDRLEN)) {
		ND_PRINT("[|ip6]");
		return;
	}
	if (length < IP6_HDRLEN) {
		ND_PRINT("truncated-ip6 %u", length);
		return;
	}
	if (!ndo->ndo_eflag)
		ND_PRINT("IP6 ");

	u_int payload_len = get_be16(ip6->ip6_plen);
	u_int len = payload_len + IP6_HDRLEN;
	uint32_t jumbo;
	if (payload_len == 0 && ip6->ip6_nxt == IP6PROTO_HOPOPTS &&
	    ip6_jumbo_length(bp + IP6_HDRLEN, &jumbo))
		len = jumbo > UINT32_MAX - IP6_HDRLEN ? UINT32_MAX : jumbo + IP6_HDRLEN;
	if (length < len)
		ND_PRINT("truncated-ip6 - %u bytes missing!", len - length);

	if (ndo->ndo_vflag) {
		uint32_t flow = get_be32(ip6->ip6_flow);
		ND_PRINT("(");
		if ((flow & 0x0ff00000) != 0)
			ND_PRINT("class 0x%02x, ", (flow & 0x0ff00000) >> 20);
		if ((flow & 0x000fffff) != 0)
			ND_PRINT("flowlabel 0x%05x, ", flow & 0x000fffff);
		ND_PRINT("hlim %u, next-header %s (%u) payload length: %u) ", ip6->ip6_hlim,
		    tok2str(ipproto_values, "unknown", ip6->ip6_nxt), ip6->ip6_nxt, payload_len);
	}

	/* Link-layer padding after the packet is not payload. */
	if ((size_t)(ndo->ndo_snapend - bp) > len)
		ndo->ndo_snapend = bp + len;

	/*
	 * Walk the chain.  Every step moves cp forward by a positive advance
	 * and the walk ends once cp reaches the captured end, so a chain that
	 * loops or runs past the packet ends there.
	 */
	const u_char *cp = bp;
	int advance = IP6_HDRLEN;
	int nh = ip6->ip6_nxt;
	int fragmented = 0;
	while (cp < ndo->ndo_snapend && advance > 0) {
		if ((u_int)advance > len)
			return; /* a security header claims more than the payload */
		cp += advance;
		len -= advance;

		/* Printers that show the addresses with their ports print them themselves. */
		if (cp == bp + IP6_HDRLEN && nh != IP6PROTO_TCP && nh != IP6PROTO_UDP &&
		    nh != IP6PROTO_DCCP && nh != IP6PROTO_SCTP)
			ND_PRINT("%s > %s: ", ip6addr_string(ip6->ip6_src),
			    ip6addr_string(ip6->ip6_dst));

		/*
		 * Rows that land with their printers (until then these print
		 * as unknown protocols):
		 *  51 AH     advance = ah_print(cp); nh = first byte of cp
		 *  50 ESP    advance = esp_print(ndo, cp, len, bp, &enh, &padlen);
		 *            nh = enh & 0xff; len -= padlen (stop if padlen > len)
		 * 108 IPComp advance = ipcomp_print(cp, &enh); nh = enh & 0xff
		 *  89 OSPF   ospf6_print(cp, len); return
		 */
		switch (nh) {
		case IP6PROTO_HOPOPTS:
			advance = hbhopt_print(cp);
			if (advance < 0)
				return;
			nh = get_u8(cp);
			break;
		case IP6PROTO_DSTOPTS:
			advance = dstopt_print(cp);
			if (advance < 0)
				return;
			nh = get_u8(cp);
			break;
		case IP6PROTO_ROUTING:
			advance = rt6_print(cp, bp);
			if (advance < 0)
				return;
			nh = get_u8(cp);
			break;
		case IP6PROTO_FRAGMENT:
			advance = frag6_print(cp, bp);
			if (advance < 0 || ndo->ndo_snapend <= cp + advance)
				return;
			nh = get_u8(cp);
			fragmented = 1;
			break;
		case IP6PROTO_MOBILITY_OLD:
		case IP6PROTO_MOBILITY:
			mobility_print(cp, bp);
			return;
		case IP6PROTO_SCTP:
			sctp_print(cp, bp, len);
			return;
		case IP6PROTO_DCCP:
			dccp_print(cp, bp, len);
			return;
		case IP6PROTO_TCP:
			tcp_print(cp, len, bp, fragmented);
			return;
		case IP6PROTO_UDP:
			udp_print(cp, len, bp, fragmented);
			return;
		case IP6PROTO_ICMPV6:
			icmp6_print(ndo, cp, len, bp, fragmented);
			return;
		case IP6PROTO_IPV6:
			ip6_print(ndo, cp, len);
			return;
		case IP6PROTO_IPV4:
			ip_print(ndo, cp, len);
			return;
		case IP6PROTO_PGM:
			pgm_print(cp, len, bp);
			return;
		case IP6PROTO_PIM:
			/* the checksum of a message cut by the capture cannot be computed */
			pim_print(cp, len,
			    have_bytes(ndo, cp, len) ? (u_int)nextproto6_cksum(ip6, cp, len, IP6PROTO_PIM)
			                             : 0);
			return;
		case IP6PROTO_GRE:
			gre_print(cp, len);
			return;
		case IP6PROTO_RSVP:
			rsvp_print(cp, len);
			return;
		case IP6PROTO_NONE:
			ND_PRINT("no next header");
			return;
		default:
			ND_PRINT("ip-proto-%d %d", nh, (int)len);
			return;
		}
	}
}

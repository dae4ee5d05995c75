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
#include "ipproto.h"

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
	const netdissect_options *ndo = gndo;
	const u_char *cp = (const u_char *)ip6 + IP6_HDRLEN;
	u_int nh = get_u8(&ip6->ip6_nxt);

	/* Only hop-by-hop and destination options may come before the routing header. */
	while (nh == IPPROTO_V_HOPOPTS || nh == IPPROTO_V_DSTOPTS)
		if (!ip6_ext_step(ndo, &nh, &cp))
			return ip6->ip6_dst;
	if (nh != IPPROTO_V_ROUTING || !have_bytes(ndo, cp, 4))
		return ip6->ip6_dst;
	const u_int naddr = get_u8(cp + 1) / 2;
	const u_int type = get_u8(cp + 2);
	const u_int segleft = get_u8(cp + 3);
	if ((type != 0 && type != 2) || segleft == 0 || naddr == 0)
		return ip6->ip6_dst;
	/* the addresses follow the 8 fixed bytes; the last must be captured */
	if (!have_bytes(ndo, cp, 8 + 16 * (size_t)naddr))
		return ip6->ip6_dst;
	return cp + 8 + 16 * (naddr - 1);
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
	const int hlen = (int)ip6_ext_hdrlen(gndo, IPPROTO_V_HOPOPTS, hbh);
	if (hlen == 0 || !have_bytes(hbh, hlen))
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
		nd_out_lit("IP6 ");

	u_int payload_len = get_be16(ip6->ip6_plen);
	u_int len = payload_len + IP6_HDRLEN;
	uint32_t jumbo;
	if (payload_len == 0 && get_u8(&ip6->ip6_nxt) == IPPROTO_V_HOPOPTS &&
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
		ND_PRINT("hlim %u, next-header %s (%u) payload length: %u) ", get_u8(&ip6->ip6_hlim),
		    tok2str(ipproto_values, "unknown", get_u8(&ip6->ip6_nxt)), get_u8(&ip6->ip6_nxt), payload_len);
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
	int nh = get_u8(&ip6->ip6_nxt);
	int fragmented = 0;
	while (cp < ndo->ndo_snapend && advance > 0) {
		if ((u_int)advance > len)
			return; /* a security header claims more than the payload */
		cp += advance;
		len -= advance;

		/* Printers that show the addresses with their ports print them themselves. */
		if (cp == bp + IP6_HDRLEN && !ip_demux_prints_endpoints(nh, ND_IPV6))
		{
			ip6addr_print(ip6->ip6_src);
			nd_out_lit(" > ");
			ip6addr_print(ip6->ip6_dst);
			nd_out_lit(": ");
		}

		switch (nh) {
		case IPPROTO_V_HOPOPTS:
			advance = hbhopt_print(cp);
			if (advance < 0)
				return;
			nh = get_u8(cp);
			continue;
		case IPPROTO_V_DSTOPTS:
			advance = dstopt_print(cp);
			if (advance < 0)
				return;
			nh = get_u8(cp);
			continue;
		case IPPROTO_V_ROUTING:
			advance = rt6_print(cp, bp);
			if (advance < 0)
				return;
			nh = get_u8(cp);
			continue;
		case IPPROTO_V_FRAGMENT:
			advance = frag6_print(cp, bp);
			if (advance < 0 || ndo->ndo_snapend <= cp + advance)
				return;
			nh = get_u8(cp);
			fragmented = 1;
			continue;
		default:
			break;
		}

		/* The payload, or a security header the dispatch peels for the walk. */
		struct ip_print_demux_state ipds = {};
		ipds.ip = (const struct ip *)bp;
		ipds.cp = cp;
		ipds.len = len;
		ipds.nh = (u_char)nh;
		ipds.ipver = ND_IPV6;
		ipds.fragmented = fragmented;
		ip_print_demux(ndo, &ipds);
		if (!ipds.peeled)
			return;
		advance = ipds.advance;
		nh = ipds.nh;
		len = ipds.len;
	}
}

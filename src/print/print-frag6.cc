/*
 * IPv6 fragment header (RFC 8200 section 4.5).
 *
 *   +--------+--------+-----------------+
 *   |  next  |  rsvd  | offset  |res|M  |
 *   +--------+--------+-----------------+
 *   |          identification           |
 *   +-----------------------------------+
 */
#include "netdissect.h"

#define IP6F_OFF_MASK 0xfff8 /* the offset, already in bytes */

int frag6_print(const u_char *bp, const u_char *bp2)
{
	netdissect_options *ndo = gndo;

	const struct ip6_hdr *ip6 = (const struct ip6_hdr *)bp2;

	if (!have_bytes(ndo, bp, 4))
		return nd_trunc_ret(ndo, "[|frag]", -1);
	{
		int off = get_be16(bp + 2) & IP6F_OFF_MASK;
		/* What the payload length leaves for this fragment's data. */
		long rest = (long)IP6_HDRLEN + get_be16(ip6->ip6_plen) - (long)(bp - bp2) - 8;
		if (ndo->ndo_vflag) {
			if (!have_bytes(ndo, bp + 4, 4))
				return nd_trunc_ret(ndo, "[|frag]", -1);
			ND_PRINT("frag (0x%08x:%d|%ld)", get_be32(bp + 4), off, rest);
		} else {
			ND_PRINT("frag (%d|%ld)", off, rest);
		}
		if (off != 0)
			return -1;
		ND_PRINT(" ");
		return 8;
	}
}

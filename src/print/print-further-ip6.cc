/*
 * Further protocols the IPv6 dispatch reaches without decoding them: a
 * label and the length, through the shared routine of print-further.cc.
 */
#include "netdissect.h"

/* IPv6 mobility header (RFC 6275 section 6.1): proto, len, type, ... */
int mobility_print(const u_char *bp, const u_char *bp2)
{
	if (!have_bytes(bp, 2)) {
		nd_printf("[|mobility]");
		return -1;
	}
	u_int hlen = ip6_ext_hdrlen(gndo, IPPROTO_V_MOBILITY, bp);
	further_print("mobility", bp, hlen);
	return (int)hlen;
}

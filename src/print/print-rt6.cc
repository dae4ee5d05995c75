/*
 * IPv6 routing header (RFC 8200 section 4.4): type 0 source routes
 * (RFC 2460, deprecated by RFC 5095) and type 2 for Mobile IPv6 (RFC 6275).
 *
 *   +--------+--------+--------+--------+
 *   |  next  |  len   |  type  | segleft|
 *   +--------+--------+--------+--------+
 *   |        reserved (types 0, 2)      |
 *   +-----------------------------------+
 *   |  len / 2 addresses of 16 bytes    |
 *   +-----------------------------------+
 */
#include "netdissect.h"

int rt6_print(const u_char *bp, const u_char *bp2)
{
	netdissect_options *ndo = gndo;

	if (!have_bytes(ndo, bp, 4))
		return nd_trunc_ret(ndo, "[|srcrt]", -1);
	{
		int len = get_u8(bp + 1);
		int type = get_u8(bp + 2);
		ND_PRINT("srcrt (len=%d", len);
		ND_PRINT(", type=%d", type);
		ND_PRINT(", segleft=%d", get_u8(bp + 3));
		if (type != 0 && type != 2)
			return nd_trunc_ret(ndo, "[|srcrt]", -1);
		if (!have_bytes(ndo, bp + 4, 4))
			return nd_trunc_ret(ndo, "[|srcrt]", -1);
		if (get_u8(bp + 4) != 0 || ndo->ndo_vflag)
			ND_PRINT(", rsv=0x%0x", get_be32(bp + 4));
		if (len % 2 == 1)
			return nd_trunc_ret(ndo, "[|srcrt]", -1);
		const u_char *addr = bp + 8;
		for (int i = 0; i < len / 2; i++, addr += 16) {
			if (!have_bytes(ndo, addr, 16))
				return nd_trunc_ret(ndo, "[|srcrt]", -1);
			ND_PRINT(", [%d]%s", i, ip6addr_string(addr));
		}
		ND_PRINT(") ");
		return (len + 1) << 3;
	}
}

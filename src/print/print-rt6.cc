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
	if (!have_bytes(bp, 4))
		goto trunc;
	{
		int len = get_u8(bp + 1);
		int type = get_u8(bp + 2);
		printf("srcrt (len=%d", len);
		printf(", type=%d", type);
		printf(", segleft=%d", get_u8(bp + 3));
		if (type != 0 && type != 2)
			goto trunc;
		if (!have_bytes(bp + 4, 4))
			goto trunc;
		if (get_u8(bp + 4) != 0 || gndo->ndo_vflag)
			printf(", rsv=0x%0x", get_be32(bp + 4));
		if (len % 2 == 1)
			goto trunc;
		const u_char *addr = bp + 8;
		for (int i = 0; i < len / 2; i++, addr += 16) {
			if (!have_bytes(addr, 16))
				goto trunc;
			printf(", [%d]%s", i, ip6addr_string(addr));
		}
		printf(") ");
		return (len + 1) << 3;
	}
trunc:
	printf("[|srcrt]");
	return -1;
}

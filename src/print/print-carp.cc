/*
 * CARP, the Common Address Redundancy Protocol: the advertisement, which
 * shares the IP protocol number and the first byte's layout with VRRP.
 *
 *    0                   1                   2                   3
 *    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
 *   +-------+-------+---------------+---------------+---------------+
 *   |version| type  |  virtual host |   adv skew    |  auth length  |
 *   +-------+-------+---------------+---------------+---------------+
 *   |   reserved    |   adv base    |          checksum             |
 *   +---------------+---------------+-------------------------------+
 *   |                      counter (64 bits)                        |
 *   +---------------------------------------------------------------+
 */
#include <inttypes.h>

#include "netdissect.h"

#define CARP_TYPE_ADVERTISEMENT 1

void carp_print(const u_char *bp, u_int len, int ttl)
{
	netdissect_options *ndo = gndo;

	if (!have_bytes(ndo, bp, 1))
		return nd_trunc(ndo, "[|carp]");
	u_int version = get_u8(bp) >> 4;
	u_int type = get_u8(bp) & 0x0f;
	ND_PRINT("CARPv%d-%s %d: ", (int)version,
	    type == CARP_TYPE_ADVERTISEMENT ? "advertise" : "unknown", (int)len);
	if (ttl != 255)
		ND_PRINT("[ttl=%d!] ", ttl);
	if (version != 2 || type != CARP_TYPE_ADVERTISEMENT)
		return;

	if (!have_bytes(ndo, bp, 6))
		return nd_trunc(ndo, "[|carp]");
	ND_PRINT("vhid=%d advbase=%d advskew=%d authlen=%d ", get_u8(bp + 1), get_u8(bp + 5),
	    get_u8(bp + 2), get_u8(bp + 3));

	if (ndo->ndo_vflag && len >= 8 && have_bytes(ndo, bp, len)) {
		struct cksum_vec vec[1] = {{bp, (int)len}};
		if (in_cksum(vec, 1) != 0)
			ND_PRINT(" (bad carp cksum %x!)", get_be16(bp + 6));
	}

	if (!have_bytes(ndo, bp + 8, 8))
		return nd_trunc(ndo, "[|carp]");
	ND_PRINT("counter=%" PRIu64, get_be64(bp + 8));
}

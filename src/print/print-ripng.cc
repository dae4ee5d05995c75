/*
 * RIPng for IPv6 (RFC 2080): requests, including the request for the whole
 * table, and responses with their route entries.
 *
 *    0                   1                   2                   3
 *    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
 *   +---------------+---------------+-------------------------------+
 *   |    command    |    version    |           reserved            |
 *   +---------------+---------------+-------------------------------+
 *   |                  IPv6 prefix (16 bytes)                       |  20-byte
 *   +-------------------------------+---------------+---------------+  entries
 *   |           route tag           |  prefix len   |    metric     |
 *   +-------------------------------+---------------+---------------+
 */
#include <string.h>

#include "netdissect.h"

#define RIP6_HDRLEN 4
#define RIP6_ENTRYLEN 20
#define RIP6_REQUEST 1
#define RIP6_RESPONSE 2
#define HOPCNT_INFINITY6 16

/* Entry offsets. */
#define RIP6_NI_PREFIX 0
#define RIP6_NI_TAG 16
#define RIP6_NI_PLEN 18
#define RIP6_NI_METRIC 19

/* One entry, all 20 bytes captured; the number of characters printed. */
static int rip6_entry_print(netdissect_options *ndo, const u_char *ni, u_int metric)
{
	int l = ND_PRINT("%s/%d", ip6addr_string(ni + RIP6_NI_PREFIX), get_u8(ni + RIP6_NI_PLEN));
	if (get_be16(ni + RIP6_NI_TAG) != 0)
		l += ND_PRINT(" [%d]", get_be16(ni + RIP6_NI_TAG));
	if (metric != 0)
		l += ND_PRINT(" (%d)", get_u8(ni + RIP6_NI_METRIC));
	return l;
}

static bool rip6_prefix_is_zero(netdissect_options *ndo, const u_char *ni)
{
	for (u_int k = 0; k < 16; k++)
		if (get_u8(ni + RIP6_NI_PREFIX + k) != 0)
			return false;
	return true;
}

void ripng_print(const u_char *dat, u_int length)
{
	netdissect_options *ndo = gndo;

	if (ndo->ndo_snapend < dat)
		return;
	u_int i = (u_int)(ndo->ndo_snapend - dat);
	if (i > length)
		i = length;
	if (i < RIP6_HDRLEN)
		return;
	i -= RIP6_HDRLEN;
	u_int j = length / RIP6_ENTRYLEN;

	u_int cmd = get_u8(dat);
	u_int vers = get_u8(dat + 1);
	const u_char *ni = dat + RIP6_HDRLEN;

	switch (cmd) {
	case RIP6_REQUEST:
	case RIP6_RESPONSE: {
		const bool req = cmd == RIP6_REQUEST;
		if (req && j == 1 && have_bytes(ndo, ni, RIP6_ENTRYLEN) &&
		    get_u8(ni + RIP6_NI_METRIC) == HOPCNT_INFINITY6 &&
		    rip6_prefix_is_zero(ndo, ni)) {
			ND_PRINT(" ripng-req dump");
			break;
		}
		const char *what = req ? "req" : "resp";
		if (j * RIP6_ENTRYLEN != length - RIP6_HDRLEN)
			ND_PRINT(" ripng-%s %d[%u]:", what, (int)j, length);
		else
			ND_PRINT(" ripng-%s %d:", what, (int)j);
		u_int left = i;
		for (; left >= RIP6_ENTRYLEN; left -= RIP6_ENTRYLEN, ni += RIP6_ENTRYLEN) {
			ND_PRINT("%s", ndo->ndo_vflag > 1 ? "\n\t" : " ");
			rip6_entry_print(ndo, ni, req ? 0 : get_u8(ni + RIP6_NI_METRIC));
		}
		if (!req && left != 0)
			ND_PRINT("[|ripng]");
		break;
	}
	default:
		ND_PRINT(" ripng-%d ?? %u", (int)cmd, length);
		break;
	}
	if (vers != 1)
		ND_PRINT(" [vers %d]", (int)vers);
}

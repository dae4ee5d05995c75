/*
 * VRRP version 2 (RFC 3768): the advertisement with its virtual router,
 * priority, addresses and, for simple authentication, the password field.
 *
 *    0                   1                   2                   3
 *    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
 *   +-------+-------+---------------+---------------+---------------+
 *   |version| type  | virtual rtr id|   priority    | count IP addrs|
 *   +-------+-------+---------------+---------------+---------------+
 *   |   auth type   |   adver int   |          checksum             |
 *   +---------------+---------------+-------------------------------+
 *   |                 IP addresses ..., 4 bytes each                |
 *   |                 authentication data (8 bytes)                 |
 *   +---------------------------------------------------------------+
 */
#include "netdissect.h"
#include "tok-check.h"

#define VRRP_TYPE_ADVERTISEMENT 1
#define VRRP_AUTH_SIMPLE 1

static constexpr struct tok type2str[] = {
	{VRRP_TYPE_ADVERTISEMENT, "Advertisement"},
	{0, NULL},
};
static_assert(tok_keys_unique(type2str));

static constexpr struct tok auth2str[] = {
	{0, "none"},
	{VRRP_AUTH_SIMPLE, "simple"},
	{2, "ah"},
	{0, NULL},
};
static_assert(tok_keys_unique(auth2str));

void vrrp_print(const u_char *bp, u_int len, int ttl)
{
	netdissect_options *ndo = gndo;

	if (!have_bytes(ndo, bp, 1))
		return nd_trunc(ndo, "[|vrrp]");
	u_int version = get_u8(bp) >> 4;
	u_int type = get_u8(bp) & 0x0f;
	ND_PRINT("VRRPv%u, %s", version, tok2str(type2str, "unknown type (%u)", (int)type));
	if (ttl != 255)
		ND_PRINT(", (ttl %u)", (u_int)ttl);
	if (version != 2 || type != VRRP_TYPE_ADVERTISEMENT)
		return;

	if (!have_bytes(ndo, bp, 3))
		return nd_trunc(ndo, "[|vrrp]");
	ND_PRINT(", vrid %u, prio %u", get_u8(bp + 1), get_u8(bp + 2));
	if (!have_bytes(ndo, bp, 6))
		return nd_trunc(ndo, "[|vrrp]");
	u_int auth_type = get_u8(bp + 4);
	ND_PRINT(", authtype %s", tok2str(auth2str, NULL, (int)auth_type));
	ND_PRINT(", intvl %us, length %u", get_u8(bp + 5), len);
	if (!ndo->ndo_vflag)
		return;

	if (len >= 8 && have_bytes(ndo, bp, len)) {
		struct cksum_vec vec[1] = {{bp, (int)len}};
		if (in_cksum(vec, 1) != 0)
			ND_PRINT(", (bad vrrp cksum %x)", get_be16(bp + 6));
	}

	u_int addrc = get_u8(bp + 3);
	ND_PRINT(", addrs");
	if (addrc > 1)
		ND_PRINT("(%d)", (int)addrc);
	ND_PRINT(":");
	const u_char *p = bp + 8;
	for (u_int i = 0; i < addrc; i++, p += 4) {
		if (!have_bytes(ndo, p, 4))
			return nd_trunc(ndo, "[|vrrp]");
		ND_PRINT("%c%s", i == 0 ? ' ' : ',', ipaddr_string(p));
	}
	if (auth_type == VRRP_AUTH_SIMPLE) {
		if (!have_bytes(ndo, p, 8))
			return nd_trunc(ndo, "[|vrrp]");
		ND_PRINT(" auth \"");
		if (fn_printn(p, 8, ndo->ndo_snapend)) {
			ND_PRINT("\"[|vrrp]");
			return;
		}
		ND_PRINT("\"");
	}
}

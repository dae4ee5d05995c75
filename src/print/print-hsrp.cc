/*
 * HSRP, Cisco's Hot Standby Router Protocol (RFC 2281), version 0 (on
 * the wire, the first version of the protocol).
 *
 *    0                   1                   2                   3
 *    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
 *   +---------------+---------------+---------------+---------------+
 *   |    version    |    op code    |     state     |   hellotime   |
 *   +---------------+---------------+---------------+---------------+
 *   |   holdtime    |   priority    |     group     |   reserved    |
 *   +---------------+---------------+---------------+---------------+
 *   |                authentication data (8 bytes)                  |
 *   |                      virtual IP address                       |
 *   +---------------------------------------------------------------+
 */
#include "netdissect.h"
#include "tok-check.h"

#define HSRP_AUTH_SIZE 8

static const char *op_code_str[] = {
	"hello",
	"coup",
	"resign",
};

static constexpr struct tok states[] = {
	{0, "initial"},
	{1, "learn"},
	{2, "listen"},
	{4, "speak"},
	{8, "standby"},
	{16, "active"},
	{0, NULL},
};
static_assert(tok_keys_unique(states));

void hsrp_print(const u_char *bp, u_int len)
{
	netdissect_options *ndo = gndo;

	if (!have_bytes(ndo, bp, 1))
		return nd_trunc(ndo, "[|hsrp]");
	u_int version = get_u8(bp);
	ND_PRINT("HSRPv%d", (int)version);
	if (version != 0)
		return;

	if (!have_bytes(ndo, bp + 1, 1))
		return nd_trunc(ndo, "[|hsrp]");
	ND_PRINT("-");
	ND_PRINT("%s ", tok2strary(op_code_str, "unknown (%d)", get_u8(bp + 1)));
	ND_PRINT("%d: ", (int)len);

	if (!have_bytes(ndo, bp + 2, 1))
		return nd_trunc(ndo, "[|hsrp]");
	ND_PRINT("state=%s ", tok2str(states, "Unknown (%d)", get_u8(bp + 2)));
	if (!have_bytes(ndo, bp + 6, 1))
		return nd_trunc(ndo, "[|hsrp]");
	ND_PRINT("group=%d ", get_u8(bp + 6));
	if (!have_bytes(ndo, bp + 7, 1))
		return nd_trunc(ndo, "[|hsrp]");
	if (get_u8(bp + 7) != 0)
		ND_PRINT("[reserved=%d!] ", get_u8(bp + 7));
	if (!have_bytes(ndo, bp + 16, 4))
		return nd_trunc(ndo, "[|hsrp]");
	ND_PRINT("addr=%s", ipaddr_string(bp + 16));

	if (!ndo->ndo_vflag)
		return;
	ND_PRINT(" hellotime=");
	relts_print(get_u8(bp + 3));
	ND_PRINT(" holdtime=");
	relts_print(get_u8(bp + 4));
	ND_PRINT(" priority=%d", get_u8(bp + 5));
	ND_PRINT(" auth=\"");
	if (fn_printn(bp + 8, HSRP_AUTH_SIZE, ndo->ndo_snapend)) {
		ND_PRINT("\"[|hsrp]");
		return;
	}
	ND_PRINT("\"");
}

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
	const netdissect_options *ndo = gndo;

	if (!have_bytes(bp, 1)) {
		printf("[|hsrp]");
		return;
	}
	u_int version = get_u8(bp);
	printf("HSRPv%d", (int)version);
	if (version != 0)
		return;

	if (!have_bytes(bp + 1, 1)) {
		printf("[|hsrp]");
		return;
	}
	printf("-");
	printf("%s ", tok2strary(op_code_str, "unknown (%d)", get_u8(bp + 1)));
	printf("%d: ", (int)len);

	if (!have_bytes(bp + 2, 1)) {
		printf("[|hsrp]");
		return;
	}
	printf("state=%s ", tok2str(states, "Unknown (%d)", get_u8(bp + 2)));
	if (!have_bytes(bp + 6, 1)) {
		printf("[|hsrp]");
		return;
	}
	printf("group=%d ", get_u8(bp + 6));
	if (!have_bytes(bp + 7, 1)) {
		printf("[|hsrp]");
		return;
	}
	if (get_u8(bp + 7) != 0)
		printf("[reserved=%d!] ", get_u8(bp + 7));
	if (!have_bytes(bp + 16, 4)) {
		printf("[|hsrp]");
		return;
	}
	printf("addr=%s", ipaddr_string(bp + 16));

	if (!ndo->ndo_vflag)
		return;
	printf(" hellotime=");
	relts_print(get_u8(bp + 3));
	printf(" holdtime=");
	relts_print(get_u8(bp + 4));
	printf(" priority=%d", get_u8(bp + 5));
	printf(" auth=\"");
	if (fn_printn(bp + 8, HSRP_AUTH_SIZE, ndo->ndo_snapend)) {
		printf("\"[|hsrp]");
		return;
	}
	printf("\"");
}

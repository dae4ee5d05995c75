/*
 * RIP versions 1 and 2 (RFC 1058, RFC 2453) with the RIPv2 authentication
 * entries: simple passwords (RFC 2453), the cryptographic header and its
 * trailer (RFC 4822).
 *
 *    0                   1                   2                   3
 *    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
 *   +---------------+---------------+-------------------------------+
 *   |    command    |    version    |           reserved            |
 *   +---------------+---------------+-------------------------------+
 *   |        address family         |    route tag (auth type)      |  20-byte
 *   |                      destination address                      |  entries
 *   |                          subnet mask                          |
 *   |                           next hop                            |
 *   |                            metric                             |
 *   +---------------------------------------------------------------+
 */
#include <ctype.h>

#include "netdissect.h"
#include "tok-check.h"

#define RIP_HDRLEN 4
#define RIP_ROUTELEN 20

enum {
	RIPCMD_REQUEST = 1,
	RIPCMD_RESPONSE = 2,
	RIPCMD_TRACEON = 3,
	RIPCMD_TRACEOFF = 4,
	RIPCMD_POLL = 5,
	RIPCMD_POLLENTRY = 6,
};

static constexpr struct tok rip_cmd_values[] = {
	{RIPCMD_REQUEST, "Request"},
	{RIPCMD_RESPONSE, "Response"},
	{RIPCMD_TRACEON, "Trace on"},
	{RIPCMD_TRACEOFF, "Trace off"},
	{RIPCMD_POLL, "Poll"},
	{RIPCMD_POLLENTRY, "Poll Entry"},
	{0, NULL},
};
static_assert(tok_keys_unique(rip_cmd_values));

#define RIP_AF_INET 2
#define RIP_AF_AUTH 0xffff

enum {
	RIP_AUTH_TRAILER = 1,
	RIP_AUTH_SIMPLE = 2,
	RIP_AUTH_CRYPTO = 3,
};

/* Entry offsets. */
#define RIP_NI_FAMILY 0
#define RIP_NI_TAG 2
#define RIP_NI_DEST 4
#define RIP_NI_MASK 8
#define RIP_NI_NHOP 12
#define RIP_NI_METRIC 16

/* The entry (all 20 bytes captured) of a version 1 message. */
static void rip_entry_print_v1(netdissect_options *ndo, const u_char *ni)
{
	u_int family = get_be16(ni + RIP_NI_FAMILY);
	if (family != 0 && family != RIP_AF_INET) {
		ND_PRINT("\n\t AFI %s, ", tok2str(bsd_af_values, "Unknown (%u)", (int)family));
		print_unknown_data(ni, "\n\t  ", RIP_ROUTELEN);
		return;
	}
	/* fields that version 1 leaves zero */
	if (get_be16(ni + RIP_NI_TAG) != 0 || get_be32(ni + RIP_NI_MASK) != 0 ||
	    get_be32(ni + RIP_NI_NHOP) != 0) {
		print_unknown_data(ni, "\n\t  ", RIP_ROUTELEN);
		return;
	}
	if (family == 0)
		ND_PRINT("\n\t  AFI 0, %s, metric: %u", ipaddr_string(ni + RIP_NI_DEST),
		    get_be32(ni + RIP_NI_METRIC));
	else
		ND_PRINT("\n\t  %s, metric: %u", ipaddr_string(ni + RIP_NI_DEST),
		    get_be32(ni + RIP_NI_METRIC));
}

/*
 * A version 2 entry (all 20 bytes captured, remaining bytes from it on
 * within the message); the bytes it takes.
 */
static u_int rip_entry_print_v2(netdissect_options *ndo, const u_char *ni, u_int remaining)
{
	u_int family = get_be16(ni + RIP_NI_FAMILY);

	if (family == RIP_AF_AUTH) {
		u_int auth_type = get_be16(ni + RIP_NI_TAG);
		switch (auth_type) {
		case RIP_AUTH_SIMPLE:
			ND_PRINT("\n\t  Simple Text Authentication data: ");
			for (u_int i = 4; i < RIP_ROUTELEN; i++) {
				u_int c = get_u8(ni + i);
				ND_PRINT("%c", isprint((int)c) ? (int)c : '.');
			}
			break;
		case RIP_AUTH_CRYPTO:
			ND_PRINT("\n\t  Auth header:");
			ND_PRINT(" Packet Len %u,", get_be16(ni + 4));
			ND_PRINT(" Key-ID %u,", get_u8(ni + 6));
			ND_PRINT(" Auth Data Len %u,", get_u8(ni + 7));
			ND_PRINT(" SeqNo %u,", get_be32(ni + 8));
			ND_PRINT(" MBZ %u,", get_be32(ni + 12));
			ND_PRINT(" MBZ %u", get_be32(ni + 16));
			break;
		case RIP_AUTH_TRAILER:
			/* the rest of the message, after the entry's 4-byte head */
			ND_PRINT("\n\t  Auth trailer:");
			print_unknown_data(ni + 4, "\n\t  ", (int)(remaining - 4));
			return remaining;
		default:
			ND_PRINT("\n\t  Unknown (%u) Authentication data:", auth_type);
			print_unknown_data(ni + 4, "\n\t  ", (int)(remaining - 4));
			break;
		}
		return RIP_ROUTELEN;
	}
	if (family != 0 && family != RIP_AF_INET) {
		ND_PRINT("\n\t  AFI %s", tok2str(bsd_af_values, "Unknown (%u)", (int)family));
		print_unknown_data(ni + 2, "\n\t  ", RIP_ROUTELEN - 2);
		return RIP_ROUTELEN;
	}
	ND_PRINT("\n\t  AFI %s, %15s/%-2d, tag 0x%04x, metric: %u, next-hop: ",
	    tok2str(bsd_af_values, "%u", (int)family), ipaddr_string(ni + RIP_NI_DEST),
	    mask2plen(get_be32(ni + RIP_NI_MASK)), get_be16(ni + RIP_NI_TAG),
	    get_be32(ni + RIP_NI_METRIC));
	if (get_be32(ni + RIP_NI_NHOP) != 0)
		ND_PRINT("%s", ipaddr_string(ni + RIP_NI_NHOP));
	else
		ND_PRINT("self");
	return RIP_ROUTELEN;
}

void rip_print(const u_char *dat, u_int length)
{
	netdissect_options *ndo = gndo;

	if (ndo->ndo_snapend < dat) {
		ND_PRINT(" [|rip]");
		return;
	}
	u_int i = (u_int)(ndo->ndo_snapend - dat);
	if (i > length)
		i = length;
	if (i < RIP_HDRLEN) {
		ND_PRINT(" [|rip]");
		return;
	}
	i -= RIP_HDRLEN;

	u_int cmd = get_u8(dat);
	u_int version = get_u8(dat + 1);
	ND_PRINT("%sRIPv%u", ndo->ndo_vflag ? "\n\t" : "", version);

	if (version == 0) {
		print_unknown_data(dat, "\n\t", (int)length);
		return;
	}
	ND_PRINT(", %s, length: %u", tok2str(rip_cmd_values, "unknown command (%u)", (int)cmd),
	    length);
	if (!ndo->ndo_vflag)
		return;

	switch (cmd) {
	case RIPCMD_REQUEST:
	case RIPCMD_RESPONSE: {
		ND_PRINT(", routes: %u%s", length / RIP_ROUTELEN, version == 2 ? " or less" : "");
		const u_char *ni = dat + RIP_HDRLEN;
		while (i >= RIP_ROUTELEN) {
			u_int n = RIP_ROUTELEN;
			if (version == 1)
				rip_entry_print_v1(ndo, ni);
			else if (version == 2)
				n = rip_entry_print_v2(ndo, ni, i);
			else
				break;
			ni += n;
			i -= n;
		}
		if (i != 0)
			ND_PRINT("[|rip]");
		break;
	}
	case RIPCMD_TRACEOFF:
	case RIPCMD_POLL:
	case RIPCMD_POLLENTRY:
		break;
	case RIPCMD_TRACEON:
	default:
		if (ndo->ndo_vflag == 1 && !print_unknown_data(dat, "\n\t", (int)length))
			return;
		break;
	}
	if (ndo->ndo_vflag > 1)
		print_unknown_data(dat, "\n\t", (int)length);
}

/*
 * IPv6 hop-by-hop and destination options headers (RFC 8200 section 4.3,
 * 4.6), with the options of RFC 2711 (router alert), RFC 2675 (jumbo
 * payload) and the Mobile IPv6 drafts (home address, binding update,
 * acknowledgement and request with their sub-options).
 *
 *   +--------+--------+----------------------------------+
 *   |  next  |  len   |  options ... ((len + 1) * 8 - 2)  |
 *   +--------+--------+----------------------------------+
 *
 * Each option is a type byte and, unless the type is Pad1 (0), a length
 * byte counting the data after it.
 */
#include "netdissect.h"
#include "ipproto.h"

enum {
	IP6OPT_PAD1 = 0x00,
	IP6OPT_PADN = 0x01,
	IP6OPT_ROUTER_ALERT = 0x05,
	IP6OPT_BINDING_ACK = 0x07,
	IP6OPT_BINDING_REQ = 0x08,
	IP6OPT_JUMBO = 0xc2,
	IP6OPT_BINDING_UPDATE = 0xc6,
	IP6OPT_HOME_ADDRESS = 0xc9,
};

enum {
	IP6SOPT_PAD1 = 0x0,
	IP6SOPT_PADN = 0x1,
	IP6SOPT_UI = 0x2,
	IP6SOPT_ALTCOA = 0x3,
	IP6SOPT_AUTH = 0x4,
};

/*
 * The length of the option at bp[i] within an area of len bytes, or 0 when
 * its length byte or its data would run past the area.  The caller has the
 * whole area captured.
 */
static int opt_length(const u_char *bp, int i, int len)
{
	if (get_u8(bp + i) == IP6OPT_PAD1)
		return 1;
	if (i + 1 >= len)
		return 0;
	int optlen = get_u8(bp + i + 1) + 2;
	if (i + optlen > len)
		return 0;
	return optlen;
}

void ip6_sopt_print(const u_char *bp, int len)
{
	for (int i = 0, optlen; i < len; i += optlen) {
		optlen = opt_length(bp, i, len);
		if (optlen == 0)
			goto trunc;
		int left = len - i;
		switch (get_u8(bp + i)) {
		case IP6SOPT_PAD1:
			printf(", pad1");
			break;
		case IP6SOPT_PADN:
			if (left < 2) {
				printf(", padn: trunc");
				goto trunc;
			}
			printf(", padn");
			break;
		case IP6SOPT_UI:
			if (left < 4) {
				printf(", ui: trunc");
				goto trunc;
			}
			printf(", ui: 0x%04x ", get_be16(bp + i + 2));
			break;
		case IP6SOPT_ALTCOA:
			if (left < 18) {
				printf(", altcoa: trunc");
				goto trunc;
			}
			printf(", alt-CoA: %s", ip6addr_string(bp + i + 2));
			break;
		case IP6SOPT_AUTH:
			if (left < 6) {
				printf(", auth: trunc");
				goto trunc;
			}
			printf(", auth spi: 0x%08x", get_be32(bp + i + 2));
			break;
		default:
			if (left < 2) {
				printf(", sopt_type %d: trunc)", get_u8(bp + i));
				goto trunc;
			}
			printf(", sopt_type 0x%02x: len=%d", get_u8(bp + i), get_u8(bp + i + 1));
			break;
		}
	}
	return;
trunc:
	printf("[trunc] ");
}

void ip6_opt_print(const u_char *bp, int len)
{
	if (len == 0)
		return;
	for (int i = 0, optlen; i < len; i += optlen) {
		optlen = opt_length(bp, i, len);
		if (optlen == 0)
			goto trunc;
		int left = len - i;
		int type = get_u8(bp + i);
		int olen = type == IP6OPT_PAD1 ? 0 : get_u8(bp + i + 1);
		switch (type) {
		case IP6OPT_PAD1:
			printf("(pad1)");
			break;
		case IP6OPT_PADN:
			if (left < 2) {
				printf("(padn: trunc)");
				goto trunc;
			}
			printf("(padn)");
			break;
		case IP6OPT_ROUTER_ALERT:
			if (left < 4) {
				printf("(rtalert: trunc)");
				goto trunc;
			}
			if (olen != 2) {
				printf("(rtalert: invalid len %d)", olen);
				goto trunc;
			}
			printf("(rtalert: 0x%04x) ", get_be16(bp + i + 2));
			break;
		case IP6OPT_JUMBO:
			if (left < 6) {
				printf("(jumbo: trunc)");
				goto trunc;
			}
			if (olen != 4) {
				printf("(jumbo: invalid len %d)", olen);
				goto trunc;
			}
			printf("(jumbo: %u) ", get_be32(bp + i + 2));
			break;
		case IP6OPT_HOME_ADDRESS:
			if (left < 18) {
				printf("(homeaddr: trunc)");
				goto trunc;
			}
			if (olen < 16) {
				printf("(homeaddr: invalid len %d)", olen);
				goto trunc;
			}
			printf("(homeaddr: %s", ip6addr_string(bp + i + 2));
			if (olen > 16)
				ip6_sopt_print(bp + i + 18, olen - 16);
			printf(")");
			break;
		case IP6OPT_BINDING_UPDATE: {
			if (left < 10) {
				printf("(bu: trunc)");
				goto trunc;
			}
			if (olen < 8) {
				printf("(bu: invalid len %d)", olen);
				goto trunc;
			}
			int flags = get_u8(bp + i + 2);
			printf("(bu: ");
			if (flags & 0x80)
				printf("A");
			if (flags & 0x40)
				printf("H");
			if (flags & 0x20)
				printf("S");
			if (flags & 0x10)
				printf("D");
			if ((flags & 0x0f) || get_u8(bp + i + 3) || get_u8(bp + i + 4))
				printf("res");
			printf(", sequence: %u", get_u8(bp + i + 5));
			printf(", lifetime: %u", get_be32(bp + i + 6));
			if (olen > 8)
				ip6_sopt_print(bp + i + 10, olen - 8);
			printf(")");
			break;
		}
		case IP6OPT_BINDING_ACK:
			if (left < 13) {
				printf("(ba: trunc)");
				goto trunc;
			}
			if (olen < 11) {
				printf("(ba: invalid len %d)", olen);
				goto trunc;
			}
			printf("(ba: ");
			printf("status: %u", get_u8(bp + i + 2));
			if (get_u8(bp + i + 3))
				printf("res");
			printf(", sequence: %u", get_u8(bp + i + 4));
			printf(", lifetime: %u", get_be32(bp + i + 5));
			printf(", refresh: %u", get_be32(bp + i + 9));
			if (olen > 11)
				ip6_sopt_print(bp + i + 13, olen - 11);
			printf(")");
			break;
		case IP6OPT_BINDING_REQ:
			if (left < 2) {
				printf("(br: trunc)");
				goto trunc;
			}
			printf("(br");
			if (olen != 0)
				ip6_sopt_print(bp + i + 2, olen);
			printf(")");
			break;
		default:
			if (left < 2) {
				printf("(type %d: trunc)", type);
				goto trunc;
			}
			printf("(opt_type 0x%02x: len=%d)", type, olen);
			break;
		}
	}
	printf(" ");
	return;
trunc:
	printf("[trunc] ");
}

/* Both headers share one layout; only the name and the marker differ. */
static int opthdr_print(const u_char *bp, const char *name, const char *marker)
{
	netdissect_options *ndo = gndo;
	/* hop-by-hop and destination options share their length rule */
	const int hlen = (int)ip6_ext_hdrlen(ndo, IPPROTO_V_HOPOPTS, bp);
	if (hlen == 0 || !have_bytes(ndo, bp, hlen)) {
		ND_PRINT("[|%s]", marker);
		return -1;
	}
	ND_PRINT("%s ", name);
	if (ndo->ndo_vflag)
		ip6_opt_print(bp + 2, hlen - 2);
	return hlen;
}

int hbhopt_print(const u_char *bp)
{
	return opthdr_print(bp, "HBH", "HBH");
}

int dstopt_print(const u_char *bp)
{
	return opthdr_print(bp, "DSTOPT", "DSTOPT");
}

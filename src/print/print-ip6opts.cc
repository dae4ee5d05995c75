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

// Prints the options inside IPv6 hop-by-hop and destination options headers. Both entry points
// share one header printer, which measures the header, requires it to be captured and returns its
// length so that the caller can step past it, or -1 to stop. With -v it passes the area after the
// two fixed bytes to the option walk, which hands whatever trails a mobility option's fixed fields
// to the sub-option walk. Both walks size an entry through one length check before reading its
// data, and stop at the first entry that does not fit.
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
static int opt_length(netdissect_options *ndo, const u_char *bp, int i, int len)
{
	// Pad1 has no length byte, so it is tested before the next byte is touched. IP6SOPT_PAD1 is
	// also 0, which lets the sub-option walk share this function.
	if (get_u8(bp + i) == IP6OPT_PAD1)
		return 1;
	if (i + 1 >= len)
		return 0;
	// The length byte leaves out the type and length bytes: a router alert with length 2 takes 4.
	// The sum is at least 2, so 0 stays free to mean failure and a successful step moves the walk
	// forward.
	int optlen = get_u8(bp + i + 1) + 2;
	if (i + optlen > len)
		return 0;
	return optlen;
}

// Walks the sub-options behind the fixed fields of a mobility option; len counts those trailing
// bytes alone. The texts start with a comma because they continue the parenthesis that
// ip6_opt_print opened.
void ip6_sopt_print(const u_char *bp, int len)
{
	netdissect_options *ndo = gndo;

	for (int i = 0, optlen; i < len; i += optlen) {
		optlen = opt_length(ndo, bp, i, len);
		if (optlen == 0)
			return nd_trunc(ndo, "[trunc] ");
		int left = len - i;
		switch (get_u8(bp + i)) {
		case IP6SOPT_PAD1:
			ND_PRINT(", pad1");
			break;
		case IP6SOPT_PADN:
			if (left < 2) {
				ND_PRINT(", padn: trunc");
				return nd_trunc(ndo, "[trunc] ");
			}
			ND_PRINT(", padn");
			break;
		case IP6SOPT_UI:
			if (left < 4) {
				ND_PRINT(", ui: trunc");
				return nd_trunc(ndo, "[trunc] ");
			}
			ND_PRINT(", ui: 0x%04x ", get_be16(bp + i + 2));
			break;
		case IP6SOPT_ALTCOA:
			if (left < 18) {
				ND_PRINT(", altcoa: trunc");
				return nd_trunc(ndo, "[trunc] ");
			}
			ND_PRINT(", alt-CoA: %s", ip6addr_string(bp + i + 2));
			break;
		case IP6SOPT_AUTH:
			if (left < 6) {
				ND_PRINT(", auth: trunc");
				return nd_trunc(ndo, "[trunc] ");
			}
			ND_PRINT(", auth spi: 0x%08x", get_be32(bp + i + 2));
			break;
		default:
			if (left < 2) {
				ND_PRINT(", sopt_type %d: trunc)", get_u8(bp + i));
				return nd_trunc(ndo, "[trunc] ");
			}
			ND_PRINT(", sopt_type 0x%02x: len=%d", get_u8(bp + i), get_u8(bp + i + 1));
			break;
		}
	}
}

void ip6_opt_print(const u_char *bp, int len)
{
	netdissect_options *ndo = gndo;

	if (len == 0)
		return;
	for (int i = 0, optlen; i < len; i += optlen) {
		optlen = opt_length(ndo, bp, i, len);
		if (optlen == 0)
			return nd_trunc(ndo, "[trunc] ");
		int left = len - i;
		int type = get_u8(bp + i);
		// The byte after a Pad1 belongs to the next option, or lies outside the area when the Pad1
		// is last, so it is not read as a length.
		int olen = type == IP6OPT_PAD1 ? 0 : get_u8(bp + i + 1);
		switch (type) {
		case IP6OPT_PAD1:
			ND_PRINT("(pad1)");
			break;
		case IP6OPT_PADN:
			if (left < 2) {
				ND_PRINT("(padn: trunc)");
				return nd_trunc(ndo, "[trunc] ");
			}
			ND_PRINT("(padn)");
			break;
		case IP6OPT_ROUTER_ALERT:
			if (left < 4) {
				ND_PRINT("(rtalert: trunc)");
				return nd_trunc(ndo, "[trunc] ");
			}
			if (olen != 2) {
				ND_PRINT("(rtalert: invalid len %d)", olen);
				return nd_trunc(ndo, "[trunc] ");
			}
			ND_PRINT("(rtalert: 0x%04x) ", get_be16(bp + i + 2));
			break;
		case IP6OPT_JUMBO:
			if (left < 6) {
				ND_PRINT("(jumbo: trunc)");
				return nd_trunc(ndo, "[trunc] ");
			}
			// The check on left keeps the read inside the area; this one rejects an option whose
			// own length disagrees with its fixed format.
			if (olen != 4) {
				ND_PRINT("(jumbo: invalid len %d)", olen);
				return nd_trunc(ndo, "[trunc] ");
			}
			ND_PRINT("(jumbo: %u) ", get_be32(bp + i + 2));
			break;
		case IP6OPT_HOME_ADDRESS:
			if (left < 18) {
				ND_PRINT("(homeaddr: trunc)");
				return nd_trunc(ndo, "[trunc] ");
			}
			// More than 16 is accepted, since sub-options may follow the address: with olen 20 the
			// last 4 bytes, from offset 18 of the option, go to ip6_sopt_print.
			if (olen < 16) {
				ND_PRINT("(homeaddr: invalid len %d)", olen);
				return nd_trunc(ndo, "[trunc] ");
			}
			ND_PRINT("(homeaddr: %s", ip6addr_string(bp + i + 2));
			if (olen > 16)
				ip6_sopt_print(bp + i + 18, olen - 16);
			ND_PRINT(")");
			break;
		case IP6OPT_BINDING_UPDATE: {
			if (left < 10) {
				ND_PRINT("(bu: trunc)");
				return nd_trunc(ndo, "[trunc] ");
			}
			// The fixed part is flags (1), reserved (2), sequence (1) and lifetime (4), 8 bytes in
			// all, so sub-options start at offset 2 + 8 = 10.
			if (olen < 8) {
				ND_PRINT("(bu: invalid len %d)", olen);
				return nd_trunc(ndo, "[trunc] ");
			}
			int flags = get_u8(bp + i + 2);
			ND_PRINT("(bu: ");
			if (flags & 0x80)
				ND_PRINT("A");
			if (flags & 0x40)
				ND_PRINT("H");
			if (flags & 0x20)
				ND_PRINT("S");
			if (flags & 0x10)
				ND_PRINT("D");
			if ((flags & 0x0f) || get_u8(bp + i + 3) || get_u8(bp + i + 4))
				ND_PRINT("res");
			ND_PRINT(", sequence: %u", get_u8(bp + i + 5));
			ND_PRINT(", lifetime: %u", get_be32(bp + i + 6));
			if (olen > 8)
				ip6_sopt_print(bp + i + 10, olen - 8);
			ND_PRINT(")");
			break;
		}
		case IP6OPT_BINDING_ACK:
			if (left < 13) {
				ND_PRINT("(ba: trunc)");
				return nd_trunc(ndo, "[trunc] ");
			}
			// Status, reserved and sequence take a byte each, lifetime and refresh 4 each: 11
			// bytes, so sub-options start at offset 13.
			if (olen < 11) {
				ND_PRINT("(ba: invalid len %d)", olen);
				return nd_trunc(ndo, "[trunc] ");
			}
			ND_PRINT("(ba: ");
			ND_PRINT("status: %u", get_u8(bp + i + 2));
			if (get_u8(bp + i + 3))
				ND_PRINT("res");
			ND_PRINT(", sequence: %u", get_u8(bp + i + 4));
			ND_PRINT(", lifetime: %u", get_be32(bp + i + 5));
			ND_PRINT(", refresh: %u", get_be32(bp + i + 9));
			if (olen > 11)
				ip6_sopt_print(bp + i + 13, olen - 11);
			ND_PRINT(")");
			break;
		case IP6OPT_BINDING_REQ:
			if (left < 2) {
				ND_PRINT("(br: trunc)");
				return nd_trunc(ndo, "[trunc] ");
			}
			ND_PRINT("(br");
			if (olen != 0)
				ip6_sopt_print(bp + i + 2, olen);
			ND_PRINT(")");
			break;
		default:
			if (left < 2) {
				ND_PRINT("(type %d: trunc)", type);
				return nd_trunc(ndo, "[trunc] ");
			}
			ND_PRINT("(opt_type 0x%02x: len=%d)", type, olen);
			break;
		}
	}
	ND_PRINT(" ");
}

/* Both headers share one layout; only the name and the marker differ. */
static int opthdr_print(const u_char *bp, const char *name, const char *marker)
{
	netdissect_options *ndo = gndo;
	/* hop-by-hop and destination options share their length rule */
	const int hlen = (int)ip6_ext_hdrlen(ndo, IPPROTO_V_HOPOPTS, bp);
	// The whole header must be captured here, because the option walks read it without further
	// capture checks.
	if (hlen == 0 || !have_bytes(ndo, bp, hlen)) {
		ND_PRINT("[|%s]", marker);
		return -1;
	}
	ND_PRINT("%s ", name);
	// Without -v the options are skipped, but the full length is still returned so that the
	// caller's chain walk continues.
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

/*
 * ARP (RFC 826), Reverse ARP (RFC 903), Inverse ARP (RFC 2390) and ATM ARP
 * (RFC 2225).
 *
 *   +-----------------+-----------------+--------+--------+-----------------+
 *   | hardware type   | protocol type   |  hln   |  pln   |   operation     |
 *   +-----------------+-----------------+--------+--------+-----------------+
 *   | sender hw (hln) | sender proto (pln) | target hw (hln) | target proto |
 *
 * ATM ARP carries type-and-length bytes for the ATM numbers and subaddresses
 * of both ends; the lengths are their low six bits.
 */
#include "netdissect.h"
#include "ethertype.h"

// Decodes an ARP packet into text: a hardware and protocol summary when needed, the operation with
// its addresses, then the length. arp_print is the general entry and hands ATM packets to
// atmarp_print, whose header is longer and which also carries subaddresses. Both work in the same
// order: check the fixed header, read the lengths, place the variable fields one after another,
// check that the last was captured, and only then print addresses. Packets cut short in their
// addresses and unknown operations end in a raw dump through arp_default.
enum {
	ARPHRD_ETHER = 1,
	ARPHRD_IEEE802 = 6,
	ARPHRD_ARCNET = 7,
	ARPHRD_FRELAY = 15,
	ARPHRD_ATM2225 = 19,
	ARPHRD_STRIP = 23,
	ARPHRD_IEEE1394 = 24,
};

enum {
	ARPOP_REQUEST = 1,
	ARPOP_REPLY = 2,
	ARPOP_REVREQUEST = 3,
	ARPOP_REVREPLY = 4,
	ARPOP_INVREQUEST = 8,
	ARPOP_INVREPLY = 9,
	ARPOP_NAK = 10,
};


// Bytes before the first address: 2+2+1+1+2 = 8 for ARP; ATM ARP adds four one-byte lengths after
// the operation, giving 12.
enum { ARP_HDRLEN = 8, ATMARP_HDRLEN = 12 };

static constexpr struct tok arpop_values[] = {
	{ ARPOP_REQUEST, "Request" },
	{ ARPOP_REPLY, "Reply" },
	{ ARPOP_REVREQUEST, "Reverse Request" },
	{ ARPOP_REVREPLY, "Reverse Reply" },
	{ ARPOP_INVREQUEST, "Inverse Request" },
	{ ARPOP_INVREPLY, "Inverse Reply" },
	{ ARPOP_NAK, "NACK Reply" },
	{ 0, NULL }
};

static constexpr struct tok arphrd_values[] = {
	{ ARPHRD_ETHER, "Ethernet" },
	{ ARPHRD_IEEE802, "TokenRing" },
	{ ARPHRD_ARCNET, "ArcNet" },
	{ ARPHRD_FRELAY, "FrameRelay" },
	{ ARPHRD_STRIP, "Strip" },
	{ ARPHRD_IEEE1394, "IEEE 1394" },
	{ ARPHRD_ATM2225, "ATM" },
	{ 0, NULL }
};

static int is_ipv4_proto(u_int pro)
{
	return pro == ETHERTYPE_IP || pro == ETHERTYPE_TRAIL;
}

/*
 * A protocol address: four bytes print as an IPv4 address through the name
 * cache, whatever protocol the header names; any other length as the
 * colon-separated bytes it has, so that nothing is read beyond them.
 */
static const char *arp_paddr(const u_char *p, u_int pro, u_int pln)
{
	(void)pro;
	if (pln == 4)
		return ipaddr_string(p);
	return linkaddr_string(p, LINKADDR_ETHER, pln);
}

// A length of 0 counts as all zero, so a request without hardware addresses prints no parentheses.
static int all_zero(const u_char *p, u_int len)
{
	for (u_int i = 0; i < len; i++)
		if (get_u8(p + i) != 0)
			return 0;
	return 1;
}

/* The captured bytes from bp, at most n, to the default printer. */
static void arp_default(netdissect_options *ndo, const u_char *bp, u_int n)
{
	ndo->ndo_default_print(ndo, bp, nd_captured_len(ndo, bp, n));
}

static void atmarp_addr_print(netdissect_options *ndo, const u_char *ha, u_int ha_len,
    const u_char *srca, u_int srca_len)
{
	if (ha_len == 0) {
		ND_PRINT("<No address>");
		return;
	}
	ND_PRINT("%s", linkaddr_string(ha, LINKADDR_ATM, ha_len));
	if (srca_len != 0)
		ND_PRINT(",%s", linkaddr_string(srca, LINKADDR_ATM, srca_len));
}

void atmarp_print(netdissect_options *ndo, const u_char *bp, u_int length, u_int caplen)
{
	if (!have_bytes(ndo, bp, ATMARP_HDRLEN)) {
		ND_PRINT("[|ARP]");
		return;
	}
	u_int hrd = get_be16(bp);
	u_int pro = get_be16(bp + 2);
	u_int shln = get_u8(bp + 4) & 0x3f;
	u_int sslen = get_u8(bp + 5) & 0x3f;
	u_int op = get_be16(bp + 6);
	u_int spln = get_u8(bp + 8);
	u_int thln = get_u8(bp + 9) & 0x3f;
	u_int tslen = get_u8(bp + 10) & 0x3f;
	u_int tpln = get_u8(bp + 11);

	/* The addresses are formed only once all of them were captured. */
	if (!have_bytes(ndo, bp, ATMARP_HDRLEN + shln + sslen + spln + thln + tslen + tpln)) {
		ND_PRINT("[|ARP]");
		arp_default(ndo, bp, length);
		return;
	}
	const u_char *sha = bp + ATMARP_HDRLEN;
	const u_char *ssa = sha + shln;
	const u_char *spa = ssa + sslen;
	const u_char *tha = spa + spln;
	const u_char *tsa = tha + thln;
	const u_char *tpa = tsa + tslen;
	if (!ndo->ndo_eflag)
		ND_PRINT("ARP, ");

	if (!is_ipv4_proto(pro) || spln != 4 || tpln != 4 || ndo->ndo_vflag) {
		ND_PRINT("%s, %s (len %u/%u)", tok2str(arphrd_values, "Unknown Hardware (%u)", hrd),
		    tok2str(ethertype_values, "Unknown Protocol (0x%04x)", pro), spln, tpln);
		if (!ndo->ndo_vflag)
			goto out;
	}

	ND_PRINT("%s%s ", ndo->ndo_vflag ? ", " : "", tok2str(arpop_values, "Unknown (%u)", op));
	switch (op) {
	case ARPOP_REQUEST:
		ND_PRINT("who-has %s", arp_paddr(tpa, pro, tpln));
		if (thln != 0) {
			ND_PRINT(" (");
			atmarp_addr_print(ndo, tha, thln, tsa, tslen);
			ND_PRINT(")");
		}
		ND_PRINT("tell %s", arp_paddr(spa, pro, spln));
		break;
	case ARPOP_REPLY:
		ND_PRINT("%s is-at ", arp_paddr(spa, pro, spln));
		atmarp_addr_print(ndo, sha, shln, ssa, sslen);
		break;
	case ARPOP_INVREQUEST:
		ND_PRINT("who-is ");
		atmarp_addr_print(ndo, tha, thln, tsa, tslen);
		ND_PRINT(" tell ");
		atmarp_addr_print(ndo, sha, shln, ssa, sslen);
		break;
	case ARPOP_INVREPLY:
		atmarp_addr_print(ndo, sha, shln, ssa, sslen);
		ND_PRINT("at %s", arp_paddr(spa, pro, spln));
		break;
	case ARPOP_NAK:
		ND_PRINT("for %s", arp_paddr(spa, pro, spln));
		break;
	default:
		arp_default(ndo, bp, caplen);
		return;
	}
out:
	ND_PRINT(", length %u", length);
}

void arp_print(netdissect_options *ndo, const u_char *bp, u_int length, u_int caplen)
{
	if (!have_bytes(ndo, bp, ARP_HDRLEN)) {
		ND_PRINT("[|ARP]");
		return;
	}
	u_int hrd = get_be16(bp);
	if (hrd == ARPHRD_ATM2225) {
		atmarp_print(ndo, bp, length, caplen);
		return;
	}
	u_int pro = get_be16(bp + 2);
	u_int hln = get_u8(bp + 4);
	u_int pln = get_u8(bp + 5);
	u_int op = get_be16(bp + 6);

	/* The addresses are formed only once all of them were captured. */
	if (!have_bytes(ndo, bp, ARP_HDRLEN + 2 * hln + 2 * pln)) {
		ND_PRINT("[|ARP]");
		arp_default(ndo, bp, length);
		return;
	}
	const u_char *sha = bp + ARP_HDRLEN;
	const u_char *spa = sha + hln;
	const u_char *tha = spa + pln;
	const u_char *tpa = tha + hln;
	if (!ndo->ndo_eflag)
		ND_PRINT("ARP, ");

	if (!is_ipv4_proto(pro) || pln != 4 || hln == 0 || ndo->ndo_vflag) {
		ND_PRINT("%s (len %u), %s (len %u)", tok2str(arphrd_values, "Unknown Hardware (%u)", hrd),
		    hln, tok2str(ethertype_values, "Unknown Protocol (0x%04x)", pro), pln);
		if (!ndo->ndo_vflag)
			goto out;
	}

	{
		u_int kind = hrd == ARPHRD_FRELAY ? LINKADDR_FRELAY : LINKADDR_ETHER;
		ND_PRINT("%s%s ", ndo->ndo_vflag ? ", " : "", tok2str(arpop_values, "Unknown (%u)", op));
		switch (op) {
		case ARPOP_REQUEST:
			ND_PRINT("who-has %s", arp_paddr(tpa, pro, pln));
			if (!all_zero(tha, hln))
				ND_PRINT(" (%s)", linkaddr_string(tha, kind, hln));
			ND_PRINT(" tell %s", arp_paddr(spa, pro, pln));
			break;
		case ARPOP_REPLY:
			/* One name per output call: some kinds share a static buffer. */
			ND_PRINT("%s is-at ", arp_paddr(spa, pro, pln));
			ND_PRINT("%s", linkaddr_string(sha, kind, hln));
			break;
		case ARPOP_REVREQUEST:
		case ARPOP_INVREQUEST:
			ND_PRINT("who-is %s", linkaddr_string(tha, kind, hln));
			ND_PRINT(" tell %s", linkaddr_string(sha, kind, hln));
			break;
		case ARPOP_REVREPLY:
		case ARPOP_INVREPLY:
			ND_PRINT("%s", linkaddr_string(tha, kind, hln));
			ND_PRINT(" at %s", arp_paddr(tpa, pro, pln));
			break;
		default:
			arp_default(ndo, bp, caplen);
			return;
		}
	}
out:
	ND_PRINT(", length %u", length);
}

/*
 * Cisco HDLC framing, and SLARP, the serial line address resolution and
 * keepalive protocol that runs over it.
 *
 *   +---------+---------+-------------------+---------
 *   | address | control | protocol (ether-  | payload
 *   | 0x0f/8f |         | type)             |
 *   +---------+---------+-------------------+---------
 *
 * A SLARP packet is a 32-bit code, then for a reply an address and mask,
 * for a keepalive two sequence numbers and a reliability word; a 4-byte
 * link uptime in milliseconds may follow.
 */
#include "netdissect.h"
#include "tok-check.h"

#define CHDLC_HDRLEN 4
#define CHDLC_UNICAST 0x0f
#define CHDLC_BCAST 0x8f

#define CHDLC_TYPE_IP 0x0800
#define CHDLC_TYPE_SLARP 0x8035
#define CHDLC_TYPE_IPV6 0x86dd
#define CHDLC_TYPE_MPLS 0x8847
#define CHDLC_TYPE_MPLS_MULTI 0x8848
#define CHDLC_TYPE_ISO 0xfefe

static constexpr struct tok chdlc_cast_values[] = {
	{CHDLC_UNICAST, "unicast"},
	{CHDLC_BCAST, "bcast"},
	{0, NULL},
};
static_assert(tok_keys_unique(chdlc_cast_values));

enum : uint32_t {
	SLARP_REQUEST = 0,
	SLARP_REPLY = 1,
	SLARP_KEEPALIVE = 2,
};

#define SLARP_MIN_LEN 14
#define SLARP_MAX_LEN 18 /* with the link uptime */
#define SLARP_CODE 0
#define SLARP_ADDR 4
#define SLARP_MASK 8
#define SLARP_MYSEQ 4
#define SLARP_YOURSEQ 8
#define SLARP_RELIABILITY 12
#define SLARP_UPTIME 14

void chdlc_slarp_print(const u_char *p, u_int length)
{
	netdissect_options *ndo = gndo;

	ND_PRINT("SLARP (length: %u), ", length);
	if (length < SLARP_MIN_LEN || !have_bytes(ndo, p, SLARP_MIN_LEN))
		return nd_trunc(ndo, "[|slarp]");

	uint32_t code = get_be32(p + SLARP_CODE);
	switch (code) {
	case SLARP_REQUEST:
		ND_PRINT("request");
		break;
	case SLARP_REPLY:
		ND_PRINT("reply %s/", ipaddr_string(p + SLARP_ADDR));
		ND_PRINT("%s", ipaddr_string(p + SLARP_MASK));
		break;
	case SLARP_KEEPALIVE:
		ND_PRINT("keepalive: mineseen=0x%08x, yourseen=0x%08x, reliability=0x%04x",
		    get_be32(p + SLARP_MYSEQ), get_be32(p + SLARP_YOURSEQ),
		    get_be16(p + SLARP_RELIABILITY));
		if (length >= SLARP_MAX_LEN) {
			if (!have_bytes(ndo, p + SLARP_UPTIME, 4))
				return nd_trunc(ndo, "[|slarp]");
			u_int sec = get_be32(p + SLARP_UPTIME) / 1000;
			ND_PRINT(", link uptime=%ud%uh%um%us", sec / 86400, (sec / 3600) % 24,
			    (sec / 60) % 60, sec % 60);
		}
		break;
	default:
		ND_PRINT("0x%02x unknown", code);
		if (ndo->ndo_vflag <= 1)
			print_unknown_data(p + 4, "\n\t", (int)length - 4);
		break;
	}

	if (ndo->ndo_vflag && length > SLARP_MAX_LEN)
		ND_PRINT(", (trailing junk: %d bytes)", (int)(length - SLARP_MAX_LEN));
	if (ndo->ndo_vflag > 1)
		print_unknown_data(p + 4, "\n\t", (int)length - 4);
}

u_int chdlc_print(const u_char *p, u_int length)
{
	netdissect_options *ndo = gndo;

	if (!have_bytes(ndo, p, CHDLC_HDRLEN))
		return nd_trunc_ret(ndo, "[|chdlc]", CHDLC_HDRLEN);
	u_int proto = get_be16(p + 2);
	if (ndo->ndo_eflag)
		ND_PRINT("%s, ethertype %s (0x%04x), length %u: ",
		    tok2str(chdlc_cast_values, "0x%02x", get_u8(p)),
		    tok2str(ethertype_values, "Unknown", (int)proto), proto, length);

	const u_char *payload = p + CHDLC_HDRLEN;
	length = length < CHDLC_HDRLEN ? 0 : length - CHDLC_HDRLEN;
	switch (proto) {
	case CHDLC_TYPE_IP:
		ip_print(ndo, payload, length);
		break;
	case CHDLC_TYPE_SLARP:
		chdlc_slarp_print(payload, length);
		break;
	case CHDLC_TYPE_IPV6:
		ip6_print(ndo, payload, length);
		break;
	case CHDLC_TYPE_ISO: {
		/* a byte of padding when the next one is a CLNP, ES-IS or IS-IS NLPID */
		const int padded = have_bytes(ndo, payload + 1, 1) && get_u8(payload + 1) >= 0x81 &&
		    get_u8(payload + 1) <= 0x83;
		if (padded) {
			payload++;
			length = length > 0 ? length - 1 : 0;
		}
		isoclns_print(payload, length, length);
		break;
	}
	case CHDLC_TYPE_MPLS:
	case CHDLC_TYPE_MPLS_MULTI:
		mpls_print(payload, length);
		break;
	default:
		if (!ndo->ndo_eflag)
			ND_PRINT("unknown CHDLC protocol (0x%04x)", proto);
		break;
	}
	return CHDLC_HDRLEN;
}

u_int chdlc_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	if (h->caplen < CHDLC_HDRLEN) {
		nd_printf("[|chdlc]");
		return h->caplen;
	}
	return chdlc_print(p, h->len);
}

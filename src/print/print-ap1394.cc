/*
 * IP over IEEE 1394 (RFC 2734) as captured on Apple systems
 * (DLT_APPLE_IP_OVER_IEEE1394): two EUI-64 node addresses and an ethertype.
 *
 *    0                       8                      16      18
 *   +-----------------------+-----------------------+-------+--------
 *   | destination EUI-64    | source EUI-64         | type  | payload
 *   +-----------------------+-----------------------+-------+--------
 */
#include "netdissect.h"

#define FIREWIRE_EUI64_LEN 8
#define FIREWIRE_HDRLEN 18
#define FIREWIRE_DHOST 0
#define FIREWIRE_SHOST 8
#define FIREWIRE_TYPE 16

static void ap1394_hdr_print(netdissect_options *ndo, const u_char *bp, u_int length)
{
	u_short type = get_be16(bp + FIREWIRE_TYPE);

	ND_PRINT("%s > ", linkaddr_string(bp + FIREWIRE_DHOST, LINKADDR_IEEE1394,
	    FIREWIRE_EUI64_LEN));
	ND_PRINT("%s", linkaddr_string(bp + FIREWIRE_SHOST, LINKADDR_IEEE1394,
	    FIREWIRE_EUI64_LEN));
	if (ndo->ndo_qflag)
		ND_PRINT(", %s", tok2str(ethertype_values, "Unknown Ethertype (0x%04x)", type));
	else
		ND_PRINT(", ethertype %s (0x%04x)", tok2str(ethertype_values, "Unknown", type), type);
	ND_PRINT(", length %u: ", length);
}

u_int ap1394_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	netdissect_options *ndo = gndo;
	u_int length = h->len;
	u_int caplen = h->caplen;

	if (caplen < FIREWIRE_HDRLEN || !have_bytes(ndo, p, FIREWIRE_HDRLEN))
		return nd_trunc_ret(ndo, "[|ap1394]", FIREWIRE_HDRLEN);
	if (ndo->ndo_eflag)
		ap1394_hdr_print(ndo, p, length);

	u_short type = get_be16(p + FIREWIRE_TYPE);
	const u_char *payload = p + FIREWIRE_HDRLEN;
	u_int plen = length < FIREWIRE_HDRLEN ? 0 : length - FIREWIRE_HDRLEN;
	if (ethertype_print(ndo, type, payload, plen, caplen - FIREWIRE_HDRLEN) == 0) {
		if (!ndo->ndo_eflag)
			ap1394_hdr_print(ndo, p, length);
		if (!ndo->ndo_suppress_default_print)
			ndo->ndo_default_print(ndo, payload, caplen - FIREWIRE_HDRLEN);
	}
	return FIREWIRE_HDRLEN;
}

/*
 * The Symantec Enterprise Firewall's capture format
 * (DLT_SYMANTEC_FIREWALL): a 44-byte header of which only the ethertype at
 * offset 6 is understood.
 *
 *    0               6       8                                      44
 *   +---------------+-------+---------------------------------------+------
 *   | (unexamined)  | type  | (unexamined)                          | data
 *   +---------------+-------+---------------------------------------+------
 */
#include "netdissect.h"

#define SYMANTEC_HDRLEN 44
#define SYMANTEC_ETHER_TYPE 6

static void symantec_hdr_print(netdissect_options *ndo, const u_char *bp, u_int length)
{
	u_short ether_type = get_be16(bp + SYMANTEC_ETHER_TYPE);

	if (ether_type <= ETHERMTU)
		ND_PRINT("invalid ethertype %u", ether_type);
	else if (ndo->ndo_qflag)
		ND_PRINT("%s", tok2str(ethertype_values, "Unknown Ethertype (0x%04x)", ether_type));
	else
		ND_PRINT("ethertype %s (0x%04x)", tok2str(ethertype_values, "Unknown", ether_type),
		    ether_type);
	ND_PRINT(", length %u: ", length);
}

u_int symantec_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	netdissect_options *ndo = gndo;
	u_int length = h->len;
	u_int caplen = h->caplen;

	if (caplen < SYMANTEC_HDRLEN || !have_bytes(ndo, p, SYMANTEC_HDRLEN))
		return nd_trunc_ret(ndo, "[|symantec]", caplen);
	if (ndo->ndo_eflag)
		symantec_hdr_print(ndo, p, length);

	u_short ether_type = get_be16(p + SYMANTEC_ETHER_TYPE);
	const u_char *payload = p + SYMANTEC_HDRLEN;
	u_int plen = length < SYMANTEC_HDRLEN ? 0 : length - SYMANTEC_HDRLEN;
	caplen -= SYMANTEC_HDRLEN;

	if (ether_type <= ETHERMTU || ethertype_print(ndo, ether_type, payload, plen, caplen) == 0) {
		/* the header describes the whole record: its length is the record's */
		if (!ndo->ndo_eflag)
			symantec_hdr_print(ndo, p, length);
		if (!ndo->ndo_suppress_default_print)
			ndo->ndo_default_print(ndo, payload, caplen);
	}
	return SYMANTEC_HDRLEN;
}

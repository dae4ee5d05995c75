/*
 * IP over Fibre Channel (RFC 2625, DLT_IP_OVER_FC): a network header of two
 * 8-byte Network_Port names, whose last 6 bytes are IEEE MAC addresses,
 * followed by an 802.2 LLC/SNAP header.
 *
 *    0                       8                      16
 *   +-----------------------+-----------------------+----------------
 *   | destination N_Port    | source N_Port         | LLC/SNAP ...
 *   +-----------------------+-----------------------+----------------
 */
#include "netdissect.h"

#define IPFC_HDRLEN 16
#define IPFC_DHOST 0
#define IPFC_SHOST 8
#define IPFC_MAC_OFFSET 2 /* the MAC address is the tail of the 8-byte name */

static void ipfc_hdr_print(netdissect_options *ndo, const u_char *src, const u_char *dst,
    u_int length)
{
	ND_PRINT("%s %s %d: ", etheraddr_string(src), etheraddr_string(dst), (int)length);
}

u_int ipfc_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	netdissect_options *ndo = gndo;
	u_int length = h->len;
	u_int caplen = h->caplen;

	if (caplen < IPFC_HDRLEN || !have_bytes(ndo, p, IPFC_HDRLEN))
		return nd_trunc_ret(ndo, "[|ipfc]", IPFC_HDRLEN);
	const u_char *dst = p + IPFC_DHOST + IPFC_MAC_OFFSET;
	const u_char *src = p + IPFC_SHOST + IPFC_MAC_OFFSET;
	if (ndo->ndo_eflag)
		ipfc_hdr_print(ndo, src, dst, length);

	const u_char *payload = p + IPFC_HDRLEN;
	u_int plen = length < IPFC_HDRLEN ? 0 : length - IPFC_HDRLEN;
	caplen -= IPFC_HDRLEN;
	u_short extracted_ethertype = 0;
	if (llc_print(payload, plen, caplen, src, dst, &extracted_ethertype) == 0) {
		if (!ndo->ndo_eflag)
			ipfc_hdr_print(ndo, src, dst, length);
		if (extracted_ethertype != 0)
			ND_PRINT("(LLC %s) ", etherproto_string(extracted_ethertype));
		if (!ndo->ndo_suppress_default_print)
			ndo->ndo_default_print(ndo, payload, caplen);
	}
	return IPFC_HDRLEN;
}

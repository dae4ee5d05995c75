/*
 * Link-layer entry printers of the link types wiretale does not decode:
 * token ring (IEEE 802.5), FDDI, ARCnet, ATM (RFC 1483 LLC, Classical IP,
 * SunATM), LocalTalk (LLAP), the Juniper pseudo-headers, IEEE 802.15.4 and
 * PPI.  Each prints a short label and the wire length, reads no byte beyond
 * the capture, and returns the size of its fixed header so that -x and -X
 * dump from the byte after it.
 */
#include "netdissect.h"

/* Fixed link-header sizes. */
enum {
	TOKEN_HDRLEN = 14,	  /* access control, frame control, two MAC addresses */
	FDDI_HDRLEN = 13,	  /* frame control, two MAC addresses */
	ARC_HDRLEN = 3,		  /* source, destination, protocol */
	ARC_LINUX_HDRLEN = 4,	  /* source, destination, offset (2) */
	ATM_LLC_HDRLEN = 0,	  /* the frame starts with its LLC header */
	CIP_HDRLEN = 0,		  /* LLC/SNAP or bare IP */
	SUNATM_HDRLEN = 4,	  /* flags, VPI, VCI (2) */
	LLAP_HDRLEN = 3,	  /* destination, source, type */
	JUNIPER_HDRLEN = 4,	  /* magic (3), flags */
	IEEE802_15_4_HDRLEN = 3,  /* frame control (2), sequence number */
	PPI_HDRLEN = 8,		  /* version, flags, length (2), link type (4) */
};

u_int token_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	return further_if_print("token-ring", TOKEN_HDRLEN, h, p);
}

u_int fddi_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	return further_if_print("fddi", FDDI_HDRLEN, h, p);
}

u_int arcnet_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	return further_if_print("arcnet", ARC_HDRLEN, h, p);
}

u_int arcnet_linux_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	return further_if_print("arcnet", ARC_LINUX_HDRLEN, h, p);
}

u_int atm_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	return further_if_print("atm", ATM_LLC_HDRLEN, h, p);
}

u_int cip_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	return further_if_print("cip", CIP_HDRLEN, h, p);
}

u_int sunatm_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	return further_if_print("sunatm", SUNATM_HDRLEN, h, p);
}

u_int ltalk_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	return further_if_print("llap", LLAP_HDRLEN, h, p);
}

#define JUNIPER_PRINTER(name, label)                                      \
	u_int juniper_##name##_print(const struct trawl_pkthdr *h, const u_char *p) \
	{                                                                  \
		return further_if_print(label, JUNIPER_HDRLEN, h, p);      \
	}

JUNIPER_PRINTER(atm1, "juniper-atm1")
JUNIPER_PRINTER(atm2, "juniper-atm2")
JUNIPER_PRINTER(mfr, "juniper-mfr")
JUNIPER_PRINTER(mlfr, "juniper-mlfr")
JUNIPER_PRINTER(mlppp, "juniper-mlppp")
JUNIPER_PRINTER(pppoe, "juniper-pppoe")
JUNIPER_PRINTER(pppoe_atm, "juniper-pppoe-atm")
JUNIPER_PRINTER(ggsn, "juniper-ggsn")
JUNIPER_PRINTER(es, "juniper-es")
JUNIPER_PRINTER(monitor, "juniper-monitor")
JUNIPER_PRINTER(services, "juniper-services")
JUNIPER_PRINTER(ether, "juniper-ether")
JUNIPER_PRINTER(ppp, "juniper-ppp")
JUNIPER_PRINTER(frelay, "juniper-frelay")
JUNIPER_PRINTER(chdlc, "juniper-chdlc")

#undef JUNIPER_PRINTER

u_int ieee802_15_4_if_print(netdissect_options *ndo, const struct trawl_pkthdr *h,
    const u_char *p)
{
	return further_if_print("802.15.4", IEEE802_15_4_HDRLEN, h, p);
}

u_int ppi_if_print(netdissect_options *ndo, const struct trawl_pkthdr *h, const u_char *p)
{
	return further_if_print("ppi", PPI_HDRLEN, h, p);
}

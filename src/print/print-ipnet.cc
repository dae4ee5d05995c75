/*
 * The Solaris IP-layer tap (DLT_IPNET): a 24-byte header in front of an
 * IPv4 or IPv6 packet, naming the zones the packet went between.
 *
 *    0   1   2       4               8              12              16
 *   +---+---+-------+---------------+---------------+---------------+
 *   |ver|fam| htype | packet length | ifindex       | group ifindex |
 *   +---+---+-------+---------------+---------------+---------------+
 *   | source zone   | dest. zone    |  payload
 *   +---------------+---------------+----------
 *  16              20              24
 */
#include "netdissect.h"
#include "tok-check.h"

#define IPNET_HDRLEN 24
#define IPH_FAMILY 1
#define IPH_ZSRC 16
#define IPH_ZDST 20

/* Families as the tap numbers them (the system's own AF_ values). */
#define IPH_AF_INET 2
#define IPH_AF_INET6 26

static constexpr struct tok ipnet_values[] = {
	{IPH_AF_INET, "IPv4"},
	{IPH_AF_INET6, "IPv6"},
	{0, NULL},
};
static_assert(tok_keys_unique(ipnet_values));

static void ipnet_hdr_print(netdissect_options *ndo, const u_char *bp, u_int length)
{
	u_int family = get_u8(bp + IPH_FAMILY);

	ND_PRINT("%d > %d", (int)get_be32(bp + IPH_ZSRC), (int)get_be32(bp + IPH_ZDST));
	if (ndo->ndo_qflag)
		ND_PRINT(", %s", tok2str(ipnet_values, "Unknown Ethertype (0x%04x)", (int)family));
	else
		ND_PRINT(", family %s (%d)", tok2str(ipnet_values, "Unknown", (int)family),
		    (int)family);
	ND_PRINT(", length %u: ", length);
}

u_int ipnet_if_print(netdissect_options *ndo, const struct trawl_pkthdr *h, const u_char *p)
{
	u_int length = h->len;
	u_int caplen = h->caplen;

	if (caplen < IPNET_HDRLEN || !have_bytes(ndo, p, IPNET_HDRLEN))
		return nd_trunc_ret(ndo, "[|ipnet]", IPNET_HDRLEN);
	if (ndo->ndo_eflag)
		ipnet_hdr_print(ndo, p, length);

	const u_char *payload = p + IPNET_HDRLEN;
	u_int plen = length < IPNET_HDRLEN ? 0 : length - IPNET_HDRLEN;
	switch (get_u8(p + IPH_FAMILY)) {
	case IPH_AF_INET:
		ip_print(ndo, payload, plen);
		break;
	case IPH_AF_INET6:
		ip6_print(ndo, payload, plen);
		break;
	default:
		if (!ndo->ndo_eflag)
			ipnet_hdr_print(ndo, p, length);
		if (!ndo->ndo_suppress_default_print)
			ndo->ndo_default_print(ndo, payload, caplen - IPNET_HDRLEN);
		break;
	}
	return IPNET_HDRLEN;
}

/*
 * Linux cooked captures (DLT_LINUX_SLL): what a packet socket records when
 * it captures on "any" interface or on a device whose link header it cannot
 * keep.  A 16-byte pseudo-header replaces the link header:
 *
 *    0       2       4       6                               14      16
 *   +-------+-------+-------+-------------------------------+-------+------
 *   | type  | hatype| halen | link-layer address (8 bytes)  | proto | data
 *   +-------+-------+-------+-------------------------------+-------+------
 *
 * type says whether the packet came in for us, as broadcast or multicast,
 * for someone else, or went out; only halen bytes of the address are used.
 * The protocol is an ethertype, or one of the small values of the kernel's
 * own for frames that have none (802.3 without LLC, 802.2 LLC).
 */
#include "netdissect.h"
#include "tok-check.h"

#define SLL_HDRLEN 16
#define SLL_ADDRLEN 8
#define SLL_PKTTYPE 0
#define SLL_HATYPE 2
#define SLL_HALEN 4
#define SLL_ADDR 6
#define SLL_PROTOCOL 14

#define LINUX_SLL_P_802_3 0x0001 /* Novell 802.3 frames without LLC */
#define LINUX_SLL_P_802_2 0x0004 /* 802.2 frames (LLC, maybe SNAP) */

#define SLL_ETHERTYPE_8021Q 0x8100
#define SLL_VLAN_TAGLEN 4

static constexpr struct tok sll_pkttype_values[] = {
	{0, "In"},  /* LINUX_SLL_HOST: to us */
	{1, "B"},   /* LINUX_SLL_BROADCAST */
	{2, "M"},   /* LINUX_SLL_MULTICAST */
	{3, "P"},   /* LINUX_SLL_OTHERHOST: promiscuously seen */
	{4, "Out"}, /* LINUX_SLL_OUTGOING: sent by us */
	{0, NULL},
};
static_assert(tok_keys_unique(sll_pkttype_values));

/* The pseudo-header line; length is the whole record's. */
static void sll_print(netdissect_options *ndo, const u_char *sllp, u_int length)
{
	ND_PRINT("%3s ", tok2str(sll_pkttype_values, "?", get_be16(sllp + SLL_PKTTYPE)));
	if (get_be16(sllp + SLL_HALEN) == 6)
		ND_PRINT("%s ", etheraddr_string(sllp + SLL_ADDR));
	if (!ndo->ndo_qflag) {
		u_short proto = get_be16(sllp + SLL_PROTOCOL);
		if (proto > ETHERMTU)
			ND_PRINT("ethertype %s (0x%04x)", tok2str(ethertype_values, "Unknown", proto),
			    proto);
		else if (proto == LINUX_SLL_P_802_3)
			ND_PRINT("802.3");
		else if (proto == LINUX_SLL_P_802_2)
			ND_PRINT("802.2");
		else
			ND_PRINT("ethertype Unknown (0x%04x)", proto);
	}
	ND_PRINT(", length %u: ", length);
}

/* Nothing decodes the payload: the pseudo-header (unless -e showed it), then the bytes. */
static void sll_undecoded(netdissect_options *ndo, const u_char *sllp, u_int reclen,
    const u_char *p, u_int caplen, u_short extracted_ethertype)
{
	if (!ndo->ndo_eflag)
		sll_print(ndo, sllp, reclen);
	if (extracted_ethertype != 0)
		ND_PRINT("(LLC %s) ", etherproto_string(extracted_ethertype));
	if (!ndo->ndo_suppress_default_print)
		ndo->ndo_default_print(ndo, p, caplen);
}

u_int sll_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	netdissect_options *ndo = gndo;
	const u_char *sllp = p;
	u_int reclen = h->len;
	u_int caplen = h->caplen;
	u_int length = h->len;

	if (caplen < SLL_HDRLEN || !have_bytes(ndo, p, SLL_HDRLEN))
		return nd_trunc_ret(ndo, "[|sll]", caplen);
	if (ndo->ndo_eflag)
		sll_print(ndo, sllp, reclen);

	u_short ether_type = get_be16(sllp + SLL_PROTOCOL);
	p += SLL_HDRLEN;
	caplen -= SLL_HDRLEN;
	length = length < SLL_HDRLEN ? 0 : length - SLL_HDRLEN;

	for (;;) {
		if (ether_type <= ETHERMTU) {
			u_short extracted_ethertype = 0;
			switch (ether_type) {
			case LINUX_SLL_P_802_3:
				ipx_print(p, length);
				break;
			case LINUX_SLL_P_802_2:
				if (llc_print(p, length, caplen, NULL, NULL, &extracted_ethertype) == 0)
					sll_undecoded(ndo, sllp, reclen, p, caplen, extracted_ethertype);
				break;
			default:
				sll_undecoded(ndo, sllp, reclen, p, caplen, 0);
				break;
			}
			return SLL_HDRLEN;
		}
		if (ether_type != SLL_ETHERTYPE_8021Q)
			break;

		/* an 802.1Q tag between the pseudo-header and the payload; tags stack */
		if (caplen < SLL_VLAN_TAGLEN || length < SLL_VLAN_TAGLEN ||
		    !have_bytes(ndo, p, SLL_VLAN_TAGLEN))
			return nd_trunc_ret(ndo, "[|vlan]", SLL_HDRLEN);
		if (ndo->ndo_eflag) {
			u_short tag = get_be16(p);
			ND_PRINT("vlan %u, p %u%s, ", tag & 0xfff, tag >> 13,
			    (tag & 0x1000) ? ", CFI" : "");
		}
		ether_type = get_be16(p + 2);
		if (ether_type <= ETHERMTU)
			ether_type = LINUX_SLL_P_802_2;
		if (!ndo->ndo_qflag)
			ND_PRINT("ethertype %s, ", tok2str(ethertype_values, "Unknown", ether_type));
		p += SLL_VLAN_TAGLEN;
		caplen -= SLL_VLAN_TAGLEN;
		length -= SLL_VLAN_TAGLEN;
	}

	if (ethertype_print(ndo, ether_type, p, length, caplen) == 0)
		sll_undecoded(ndo, sllp, reclen, p, caplen, 0);
	return SLL_HDRLEN;
}

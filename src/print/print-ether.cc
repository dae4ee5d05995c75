/*
 * Ethernet II and IEEE 802.3 frames (IEEE 802.3, RFC 894), IEEE 802.1Q and
 * 802.1ad VLAN tags, the netANALYZER pseudo-headers, and the one dispatch
 * from an ethertype to the printer of the next layer.
 *
 *   0                   6                  12      14
 *   +-------------------+-------------------+-------+---------
 *   | destination MAC   | source MAC        | type  | payload
 *   +-------------------+-------------------+-------+---------
 *
 * A type field up to 1500 is the length of an 802.3 frame whose payload
 * starts with an 802.2 LLC header; anything above is an ethertype.  A VLAN
 * tag (4 bytes: priority/CFI/VLAN id, then the inner type) may follow the
 * type field, and tags stack.
 */
#include "netdissect.h"

enum : u_short {
	ETHERTYPE_IP = 0x0800,
	ETHERTYPE_ARP = 0x0806,
	ETHERTYPE_DN = 0x6003,
	ETHERTYPE_REVARP = 0x8035,
	ETHERTYPE_ATALK = 0x809b,
	ETHERTYPE_AARP = 0x80f3,
	ETHERTYPE_8021Q = 0x8100,
	ETHERTYPE_IPX = 0x8137,
	ETHERTYPE_IPV6 = 0x86dd,
	ETHERTYPE_MPCP = 0x8808,
	ETHERTYPE_SLOW = 0x8809,
	ETHERTYPE_PPP = 0x880b,
	ETHERTYPE_MPLS = 0x8847,
	ETHERTYPE_MPLS_MULTI = 0x8848,
	ETHERTYPE_PPPOED = 0x8863,
	ETHERTYPE_PPPOES = 0x8864,
	ETHERTYPE_PPPOED2 = 0x3c12,
	ETHERTYPE_PPPOES2 = 0x3c13,
	ETHERTYPE_JUMBO = 0x8870,
	ETHERTYPE_MS_NLB_HB = 0x886f,
	ETHERTYPE_EAPOL = 0x888e,
	ETHERTYPE_RRCP = 0x8899,
	ETHERTYPE_8021QINQ = 0x88a8,
	ETHERTYPE_TIPC = 0x88ca,
	ETHERTYPE_LLDP = 0x88cc,
	ETHERTYPE_CFM = 0x8902,
	ETHERTYPE_LOOPBACK = 0x9000,
	ETHERTYPE_8021Q9100 = 0x9100,
	ETHERTYPE_8021Q9200 = 0x9200,
	ETHERTYPE_CFM_OLD = 0xabcd,
	ETHERTYPE_ISO = 0xfefe,
};

#define VLAN_TAGLEN 4
#define NETANALYZER_HDRLEN 4
#define NETANALYZER_TRANSPARENT_HDRLEN 12

/* The captured length, never more than the bytes before snapend. */
static u_int captured_len(const netdissect_options *ndo, const u_char *p, u_int caplen)
{
	if (ndo->ndo_snapend == NULL || p >= ndo->ndo_snapend)
		return 0;
	size_t have = (size_t)(ndo->ndo_snapend - p);
	return have < caplen ? (u_int)have : caplen;
}

static int is_vlan_tag(u_short type)
{
	return type == ETHERTYPE_8021Q || type == ETHERTYPE_8021Q9100 ||
	    type == ETHERTYPE_8021Q9200 || type == ETHERTYPE_8021QINQ;
}

void ether_hdr_print(netdissect_options *ndo, const u_char *bp, u_int length)
{
	if (!have_bytes(ndo, bp, ETHER_HDRLEN)) {
		ND_PRINT("[|ether]");
		return;
	}
	ND_PRINT("%s > ", etheraddr_string(bp + ETHER_ADDR_LEN));
	ND_PRINT("%s", etheraddr_string(bp));

	u_short ether_type = get_be16(bp + 2 * ETHER_ADDR_LEN);
	if (ether_type <= ETHERMTU)
		ND_PRINT(", 802.3");
	else if (!ndo->ndo_qflag)
		ND_PRINT(", ethertype %s (0x%04x)", tok2str(ethertype_values, "Unknown", ether_type),
		    ether_type);
	else
		ND_PRINT(", %s", tok2str(ethertype_values, "Unknown Ethertype (0x%04x)", ether_type));
	ND_PRINT(", length %u: ", length);
}

/*
 * The one dispatch on an ethertype.  Rows for printers that other modules
 * own are added here as those printers land:
 *   0xfefe isoclns_print(p + 1, length - 1, length - 1) -- OSI dispatcher
 *          (a zero length must not wrap to 0xffffffff there)
 *   0x8863, 0x8864, 0x3c12, 0x3c13 pppoe_print(p, length) -- PPPoE
 *   0x880b: nothing when length is 0, else ": " and ppp_print(p, length) -- PPP
 */
int ethertype_print(netdissect_options *ndo, u_short ether_type, const u_char *p, u_int length,
    u_int caplen)
{
	switch (ether_type) {
	case ETHERTYPE_IP:
		ip_print(ndo, p, length);
		return 1;
	case ETHERTYPE_IPV6:
		ip6_print(ndo, p, length);
		return 1;
	case ETHERTYPE_ARP:
	case ETHERTYPE_REVARP:
		arp_print(ndo, p, length, caplen);
		return 1;
	case ETHERTYPE_DN:
		decnet_print(p, length, caplen);
		return 1;
	case ETHERTYPE_ATALK:
		if (ndo->ndo_vflag)
			printf("et1 ");
		atalk_print(p, length);
		return 1;
	case ETHERTYPE_AARP:
		aarp_print(p, length);
		return 1;
	case ETHERTYPE_IPX:
		ND_PRINT("(NOV-ETHII) ");
		ipx_print(p, length);
		return 1;
	/* (ETHERTYPE_ISO, the PPPoE types and ETHERTYPE_PPP rows go here) */
	case ETHERTYPE_EAPOL:
		eap_print(ndo, p, length);
		return 1;
	case ETHERTYPE_RRCP:
		/* the RRCP printer wants the Ethernet header in front as well */
		rrcp_print(ndo, p - ETHER_HDRLEN, length + ETHER_HDRLEN);
		return 1;
	case ETHERTYPE_MPCP:
		mpcp_print(p, length);
		return 1;
	case ETHERTYPE_SLOW:
		slow_print(p, length);
		return 1;
	case ETHERTYPE_CFM:
	case ETHERTYPE_CFM_OLD:
		cfm_print(p, length);
		return 1;
	case ETHERTYPE_LLDP:
		lldp_print(p, length);
		return 1;
	case ETHERTYPE_MPLS:
	case ETHERTYPE_MPLS_MULTI:
		mpls_print(p, length);
		return 1;
	case ETHERTYPE_TIPC:
		tipc_print(ndo, p, length, caplen);
		return 1;
	case ETHERTYPE_MS_NLB_HB:
		msnlb_print(ndo, p, length);
		return 1;
	case ETHERTYPE_LOOPBACK:
		return 1;
	default:
		return 0;
	}
}

void ether_print(netdissect_options *ndo, const u_char *p, u_int length, u_int caplen,
    ether_encap_printer print_encap_header, const u_char *encap_header_arg)
{
	caplen = captured_len(ndo, p, caplen);
	if (caplen < ETHER_HDRLEN || length < ETHER_HDRLEN) {
		ND_PRINT("[|ether]");
		return;
	}
	if (ndo->ndo_eflag) {
		if (print_encap_header != NULL)
			print_encap_header(ndo, encap_header_arg);
		ether_hdr_print(ndo, p, length);
	}

	const u_char *ep = p;
	u_int orig_length = length;
	u_short ether_type = get_be16(p + 2 * ETHER_ADDR_LEN);
	p += ETHER_HDRLEN;
	length -= ETHER_HDRLEN;
	caplen -= ETHER_HDRLEN;

	int printed;
	for (;;) {
		if (ether_type <= ETHERMTU || ether_type == ETHERTYPE_JUMBO) {
			/* 802.3 with its LLC header, or a jumbo frame: LLC follows the type */
			u_short extracted_ether_type;
			printed = llc_print(p, length, caplen, ep + ETHER_ADDR_LEN, ep,
			    &extracted_ether_type);
			break;
		}
		if (!is_vlan_tag(ether_type)) {
			printed = ethertype_print(ndo, ether_type, p, length, caplen);
			break;
		}
		if (caplen < VLAN_TAGLEN || length < VLAN_TAGLEN) {
			ND_PRINT("[|vlan]");
			return;
		}
		if (ndo->ndo_eflag) {
			u_int tag = get_be16(p);
			ND_PRINT("vlan %u, p %u%s, ", tag & 0xfff, tag >> 13,
			    (tag & 0x1000) ? ", CFI" : "");
		}
		ether_type = get_be16(p + 2);
		if (ndo->ndo_eflag && ether_type > ETHERMTU)
			ND_PRINT("ethertype %s, ", tok2str(ethertype_values, "0x%04x", ether_type));
		p += VLAN_TAGLEN;
		length -= VLAN_TAGLEN;
		caplen -= VLAN_TAGLEN;
	}
	if (printed)
		return;

	/* Nothing could decode the payload: show at least whose frame it was. */
	if (!ndo->ndo_eflag) {
		if (print_encap_header != NULL)
			print_encap_header(ndo, encap_header_arg);
		ether_hdr_print(ndo, ep, orig_length);
	}
	if (!ndo->ndo_suppress_default_print)
		ndo->ndo_default_print(ndo, p, caplen);
}

u_int ether_if_print(netdissect_options *ndo, const struct trawl_pkthdr *h, const u_char *p)
{
	ether_print(ndo, p, h->len, h->caplen, NULL, NULL);
	return ETHER_HDRLEN;
}

/* netANALYZER: a 4-byte pseudo-header, not decoded, in front of the frame. */
u_int netanalyzer_if_print(netdissect_options *ndo, const struct trawl_pkthdr *h, const u_char *p)
{
	if (h->len < NETANALYZER_HDRLEN || h->caplen < NETANALYZER_HDRLEN) {
		printf("[|netanalyzer]");
		return h->caplen;
	}
	ether_print(ndo, p + NETANALYZER_HDRLEN, h->len - NETANALYZER_HDRLEN,
	    h->caplen - NETANALYZER_HDRLEN, NULL, NULL);
	return NETANALYZER_HDRLEN + ETHER_HDRLEN;
}

/* netANALYZER transparent mode: 12 bytes, preamble and SFD included. */
u_int netanalyzer_transparent_if_print(netdissect_options *ndo, const struct trawl_pkthdr *h,
    const u_char *p)
{
	if (h->len < NETANALYZER_TRANSPARENT_HDRLEN || h->caplen < NETANALYZER_TRANSPARENT_HDRLEN) {
		printf("[|netanalyzer-transparent]");
		return h->caplen;
	}
	ether_print(ndo, p + NETANALYZER_TRANSPARENT_HDRLEN, h->len - NETANALYZER_TRANSPARENT_HDRLEN,
	    h->caplen - NETANALYZER_TRANSPARENT_HDRLEN, NULL, NULL);
	return NETANALYZER_TRANSPARENT_HDRLEN + ETHER_HDRLEN;
}

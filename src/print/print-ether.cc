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
#include "ethertype.h"

#define VLAN_TAGLEN 4
#define NETANALYZER_HDRLEN 4
#define NETANALYZER_TRANSPARENT_HDRLEN 12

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
	etheraddr_print(bp + ETHER_ADDR_LEN);
	nd_out_lit(" > ");
	etheraddr_print(bp);

	u_short ether_type = get_be16(bp + 2 * ETHER_ADDR_LEN);
	if (ether_type <= ETHERMTU) {
		nd_out_lit(", 802.3");
	} else if (!ndo->ndo_qflag) {
		nd_out_lit(", ethertype ");
		nd_out_str(tok2str(ethertype_values, "Unknown", ether_type));
		nd_out_field<10>([ether_type](char *p) {
			p = nd_fmt_lit(p, " (0x");
			p = nd_fmt_x32(p, ether_type, 4);
			*p++ = ')';
			return p;
		});
	} else {
		ND_PRINT(", %s", tok2str(ethertype_values, "Unknown Ethertype (0x%04x)", ether_type));
	}
	nd_out_lit(", length ");
	nd_out_u32(length);
	nd_out_lit(": ");
}

/*
 * The one dispatch on an ethertype: the first row of the type wins and its
 * printer is handed the payload after the type field.  A row whose printer
 * has not landed has a null `print` and names the call it will make; until
 * then the type prints as one without a printer (ethertype_print returns 0).
 *
 * To land a printer: replace the null of its row by
 *     [](netdissect_options *ndo, const u_char *p, u_int length, u_int caplen) {
 *             pppoe_print(p, length); }
 * and declare it in printers.h.  Ethertypes come from ethertype.def.
 */
typedef void (*ethertype_printer)(netdissect_options *, const u_char *p, u_int length,
    u_int caplen);

struct ethertype_row {
	u_short type;
	ethertype_printer print;
};

static constexpr struct ethertype_row ethertype_rows[] = {
	{ ETHERTYPE_IP,
	    [](netdissect_options *ndo, const u_char *p, u_int length, u_int) { ip_print(ndo, p, length); } },
	{ ETHERTYPE_IPV6,
	    [](netdissect_options *ndo, const u_char *p, u_int length, u_int) { ip6_print(ndo, p, length); } },
	{ ETHERTYPE_ARP,
	    [](netdissect_options *ndo, const u_char *p, u_int length, u_int caplen) {
		    arp_print(ndo, p, length, caplen);
	    } },
	{ ETHERTYPE_REVARP,
	    [](netdissect_options *ndo, const u_char *p, u_int length, u_int caplen) {
		    arp_print(ndo, p, length, caplen);
	    } },
	{ ETHERTYPE_DN,
	    [](netdissect_options *, const u_char *p, u_int length, u_int caplen) {
		    decnet_print(p, length, caplen);
	    } },
	{ ETHERTYPE_ATALK,
	    [](netdissect_options *ndo, const u_char *p, u_int length, u_int) {
		    if (ndo->ndo_vflag)
			    nd_printf("et1 ");
		    atalk_print(p, length);
	    } },
	{ ETHERTYPE_AARP,
	    [](netdissect_options *, const u_char *p, u_int length, u_int) { aarp_print(p, length); } },
	{ ETHERTYPE_IPX,
	    [](netdissect_options *ndo, const u_char *p, u_int length, u_int) {
		    ND_PRINT("(NOV-ETHII) ");
		    ipx_print(p, length);
	    } },
	/* One byte after the type is skipped; a zero length stays zero. */
	{ ETHERTYPE_ISO,
	    [](netdissect_options *, const u_char *p, u_int length, u_int) {
		    length = length > 0 ? length - 1 : 0;
		    isoclns_print(p + 1, length, length);
	    } },
	{ ETHERTYPE_PPPOED,
	    [](netdissect_options *, const u_char *p, u_int length, u_int) { pppoe_print(p, length); } },
	{ ETHERTYPE_PPPOES,
	    [](netdissect_options *, const u_char *p, u_int length, u_int) { pppoe_print(p, length); } },
	{ ETHERTYPE_PPPOED2,
	    [](netdissect_options *, const u_char *p, u_int length, u_int) { pppoe_print(p, length); } },
	{ ETHERTYPE_PPPOES2,
	    [](netdissect_options *, const u_char *p, u_int length, u_int) { pppoe_print(p, length); } },
	{ ETHERTYPE_EAPOL,
	    [](netdissect_options *ndo, const u_char *p, u_int length, u_int) { eap_print(ndo, p, length); } },
	{ ETHERTYPE_RRCP,
	    [](netdissect_options *ndo, const u_char *p, u_int length, u_int) {
		    /* the RRCP printer wants the Ethernet header in front as well */
		    rrcp_print(ndo, p - ETHER_HDRLEN, length + ETHER_HDRLEN);
	    } },
	/* PPP straight over Ethernet: nothing more for an empty payload. */
	{ ETHERTYPE_PPP,
	    [](netdissect_options *, const u_char *p, u_int length, u_int) {
		    if (length == 0)
			    return;
		    nd_printf(": ");
		    ppp_print(p, length);
	    } },
	{ ETHERTYPE_MPCP,
	    [](netdissect_options *, const u_char *p, u_int length, u_int) { mpcp_print(p, length); } },
	{ ETHERTYPE_SLOW,
	    [](netdissect_options *, const u_char *p, u_int length, u_int) { slow_print(p, length); } },
	{ ETHERTYPE_CFM,
	    [](netdissect_options *, const u_char *p, u_int length, u_int) { cfm_print(p, length); } },
	{ ETHERTYPE_CFM_OLD,
	    [](netdissect_options *, const u_char *p, u_int length, u_int) { cfm_print(p, length); } },
	{ ETHERTYPE_LLDP,
	    [](netdissect_options *, const u_char *p, u_int length, u_int) { lldp_print(p, length); } },
	{ ETHERTYPE_MPLS,
	    [](netdissect_options *, const u_char *p, u_int length, u_int) { mpls_print(p, length); } },
	{ ETHERTYPE_MPLS_MULTI,
	    [](netdissect_options *, const u_char *p, u_int length, u_int) { mpls_print(p, length); } },
	{ ETHERTYPE_TIPC,
	    [](netdissect_options *ndo, const u_char *p, u_int length, u_int caplen) {
		    tipc_print(ndo, p, length, caplen);
	    } },
	{ ETHERTYPE_MS_NLB_HB,
	    [](netdissect_options *ndo, const u_char *p, u_int length, u_int) { msnlb_print(ndo, p, length); } },
	/* Loopback frames are named by the Ethernet line and print nothing more. */
	{ ETHERTYPE_LOOPBACK, [](netdissect_options *, const u_char *, u_int, u_int) {} },
};

int ethertype_print(netdissect_options *ndo, u_short ether_type, const u_char *p, u_int length,
    u_int caplen)
{
	for (const struct ethertype_row &row : ethertype_rows) {
		if (row.type != ether_type)
			continue;
		if (row.print == nullptr)
			return 0;
		row.print(ndo, p, length, caplen);
		return 1;
	}
	return 0;
}

void ether_print(netdissect_options *ndo, const u_char *p, u_int length, u_int caplen,
    ether_encap_printer print_encap_header, const u_char *encap_header_arg)
{
	caplen = nd_captured_len(ndo, p, caplen);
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
		nd_printf("[|netanalyzer]");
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
		nd_printf("[|netanalyzer-transparent]");
		return h->caplen;
	}
	ether_print(ndo, p + NETANALYZER_TRANSPARENT_HDRLEN, h->len - NETANALYZER_TRANSPARENT_HDRLEN,
	    h->caplen - NETANALYZER_TRANSPARENT_HDRLEN, NULL, NULL);
	return NETANALYZER_TRANSPARENT_HDRLEN + ETHER_HDRLEN;
}

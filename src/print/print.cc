/*
 * The link-type tables that choose the entry printer of a capture, and the
 * printing callback: timestamp, the printers' text, the dumps, newline.
 */
#include "netdissect.h"

u_int packets_captured;
volatile int infodelay;
volatile int infoprint;

/*
 * Old-style printers by DLT.  Lookups are linear and the first row wins.
 * A commented row lands with its printer.
 */
const struct printer printers[] = {
	{arcnet_if_print, DLT_ARCNET},
	{arcnet_linux_if_print, DLT_ARCNET_LINUX},
	{token_if_print, DLT_IEEE802},
	{cip_if_print, DLT_ATM_CLIP},
	{sl_if_print, DLT_SLIP},
	{sl_bsdos_if_print, DLT_SLIP_BSDOS},
	{ppp_if_print, DLT_PPP},
	{ppp_bsdos_if_print, DLT_PPP_BSDOS},
	{fddi_if_print, DLT_FDDI},
	{null_if_print, DLT_NULL},
	{null_if_print, DLT_LOOP},
	{raw_if_print, DLT_RAW},
	{atm_if_print, DLT_ATM_RFC1483},
	{chdlc_if_print, DLT_C_HDLC},
	{ppp_hdlc_if_print, DLT_PPP_SERIAL},
	{pppoe_if_print, DLT_PPP_ETHER},
	{sll_if_print, DLT_LINUX_SLL},
	{ieee802_11_if_print, DLT_IEEE802_11},
	{ltalk_if_print, DLT_LTALK},
	{fr_if_print, DLT_FRELAY},
	{sunatm_if_print, DLT_SUNATM},
	{ipfc_if_print, DLT_IP_OVER_FC},
	{prism_if_print, DLT_PRISM_HEADER},
	{ieee802_11_radio_if_print, DLT_IEEE802_11_RADIO},
	{enc_if_print, DLT_ENC},
	{symantec_if_print, DLT_SYMANTEC_FIREWALL},
	{ap1394_if_print, DLT_APPLE_IP_OVER_IEEE1394},
	{ieee802_11_radio_avs_if_print, DLT_IEEE802_11_RADIO_AVS},
	{juniper_atm1_print, DLT_JUNIPER_ATM1},
	{juniper_atm2_print, DLT_JUNIPER_ATM2},
	{juniper_mfr_print, DLT_JUNIPER_MFR},
	{juniper_mlfr_print, DLT_JUNIPER_MLFR},
	{juniper_mlppp_print, DLT_JUNIPER_MLPPP},
	{juniper_pppoe_print, DLT_JUNIPER_PPPOE},
	{juniper_pppoe_atm_print, DLT_JUNIPER_PPPOE_ATM},
	{juniper_ggsn_print, DLT_JUNIPER_GGSN},
	{juniper_es_print, DLT_JUNIPER_ES},
	{juniper_monitor_print, DLT_JUNIPER_MONITOR},
	{juniper_services_print, DLT_JUNIPER_SERVICES},
	{juniper_ether_print, DLT_JUNIPER_ETHER},
	{juniper_ppp_print, DLT_JUNIPER_PPP},
	{juniper_frelay_print, DLT_JUNIPER_FRELAY},
	{juniper_chdlc_print, DLT_JUNIPER_CHDLC},
	{mfr_if_print, DLT_MFR},
	{raw_if_print, DLT_IPV4},
	{raw_if_print, DLT_IPV6},
	{NULL, 0},
};

/* Context-taking printers by DLT, searched before the old-style table. */
const struct ndo_printer ndo_printers[] = {
	{ether_if_print, DLT_EN10MB},
	{ipnet_if_print, DLT_IPNET},
	{ieee802_15_4_if_print, DLT_IEEE802_15_4},
	{ieee802_15_4_if_print, DLT_IEEE802_15_4_NOFCS},
	{ppi_if_print, DLT_PPI},
	{netanalyzer_if_print, DLT_NETANALYZER},
	{netanalyzer_transparent_if_print, DLT_NETANALYZER_TRANSPARENT},
	{NULL, 0},
};

if_printer lookup_printer(int type)
{
	for (const struct printer *p = printers; p->f != NULL; p++)
		if (p->type == type)
			return p->f;
	return NULL;
}

if_ndo_printer lookup_ndo_printer(int type)
{
	for (const struct ndo_printer *p = ndo_printers; p->f != NULL; p++)
		if (p->type == type)
			return p->f;
	return NULL;
}

struct print_info get_print_info(int type)
{
	struct print_info info = {};

	info.ndo = gndo;
	if_ndo_printer nf = lookup_ndo_printer(type);
	if (nf != NULL) {
		info.p.ndo_printer = nf;
		info.ndo_type = 1;
		return info;
	}
	if_printer f = lookup_printer(type);
	if (f != NULL) {
		info.p.printer = f;
		info.ndo_type = 0;
		return info;
	}
	const char *name = trawl_datalink_val_to_name(type);
	if (name != NULL) {
		gndo->ndo_dltname = name;
		error("packet printing is not supported for link type %s: use -w", name);
	}
	error("packet printing is not supported for link type %d: use -w", type);
}

void print_packet(u_char *user, const struct trawl_pkthdr *h, const u_char *sp)
{
	struct print_info *info = (struct print_info *)user;
	netdissect_options *ndo = info->ndo;
	u_int caplen = h->caplen;
	u_int hdrlen;

	packets_captured++;
	infodelay = infodelay + 1;
	ts_print(&h->ts);

	ndo->ndo_snapend = sp + caplen;
	if (info->ndo_type)
		hdrlen = (*info->p.ndo_printer)(ndo, h, sp);
	else
		hdrlen = (*info->p.printer)(h, sp);

	/* A printer that claims more header than was captured dumps nothing. */
	if (ndo->ndo_Xflag) {
		if (ndo->ndo_Xflag > 1)
			hex_and_ascii_print("\n\t", sp, caplen);
		else if (caplen > hdrlen)
			hex_and_ascii_print("\n\t", sp + hdrlen, caplen - hdrlen);
	} else if (ndo->ndo_xflag) {
		if (ndo->ndo_xflag > 1)
			hex_print("\n\t", sp, caplen);
		else if (caplen > hdrlen)
			hex_print("\n\t", sp + hdrlen, caplen - hdrlen);
	} else if (ndo->ndo_Aflag) {
		if (ndo->ndo_Aflag > 1)
			ascii_print(sp, caplen);
		else if (caplen > hdrlen)
			ascii_print(sp + hdrlen, caplen - hdrlen);
	}

	putchar('\n');

	infodelay = infodelay - 1;
	if (infoprint && ndo->ndo_info != NULL)
		(*ndo->ndo_info)(ndo, 0);
}

/*
 * Undecoded bytes.  A caller may pass the length its header claims; only
 * what was captured is dumped.
 */
void ndo_default_print(netdissect_options *ndo, const u_char *bp, u_int length)
{
	const u_char *ep = ndo->ndo_snapend;
	if (ep != NULL) {
		if (bp == NULL || bp >= ep)
			return;
		if ((size_t)(ep - bp) < length)
			length = (u_int)(ep - bp);
	}
	hex_and_ascii_print("\n\t", bp, length);
}

void default_print(const u_char *bp, u_int length)
{
	ndo_default_print(gndo, bp, length);
}

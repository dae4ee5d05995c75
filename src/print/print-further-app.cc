/*
 * Application protocols that the TCP and UDP port dispatch (and -T) reach
 * without wiretale decoding them: AODV, Babel, BEEP, BFD, Cisco NetFlow,
 * Kerberos, LDP, AppleTalk in UDP (LLAP), LMP, LSP ping, LWAPP, the
 * lightweight resolver, MSDP, OLSR, OTV, PPTP, RPKI-RTR, Rx, SIP, telnet,
 * timed, VQP, VXLAN, the whiteboard, Zephyr and ZeroMQ.  Each prints a label
 * (and the length when its caller passes one) through the shared routine of
 * print-further.cc, reads only captured bytes, and returns.
 */
#include "netdissect.h"

void aodv_print(const u_char *dat, u_int length, int is_ip6)
{
	further_print("aodv", dat, length);
}

void babel_print(const u_char *cp, u_int length)
{
	further_print("babel", cp, length);
}

void beep_print(const u_char *bp, u_int length)
{
	further_print("beep", bp, length);
}

void bfd_print(const u_char *bp, u_int length, u_int port)
{
	further_print("bfd", bp, length);
}

void cnfp_print(const u_char *cp, const u_char *bp2)
{
	further_print("cnfp", cp, 0);
}

void krb_print(const u_char *cp)
{
	further_print("krb", cp, 0);
}

void ldp_print(const u_char *bp, u_int length)
{
	further_print("ldp", bp, length);
}

void llap_print(const u_char *bp, u_int length)
{
	further_print("llap", bp, length);
}

void lmp_print(const u_char *bp, u_int length)
{
	further_print("lmp", bp, length);
}

void lspping_print(const u_char *bp, u_int length)
{
	further_print("lsp-ping", bp, length);
}

void lwapp_control_print(const u_char *bp, u_int length, int has_ap_ident)
{
	further_print("lwapp-control", bp, length);
}

void lwapp_data_print(const u_char *bp, u_int length)
{
	further_print("lwapp-data", bp, length);
}

void lwres_print(const u_char *bp, u_int length)
{
	further_print("lwres", bp, length);
}

void msdp_print(const u_char *bp, u_int length)
{
	further_print("msdp", bp, length);
}

void olsr_print(const u_char *bp, u_int length, int is_ipv6)
{
	further_print("olsr", bp, length);
}

void otv_print(const u_char *bp, u_int length)
{
	further_print("otv", bp, length);
}

void pptp_print(const u_char *dat)
{
	further_print("pptp", dat, 0);
}

void rpki_rtr_print(const u_char *bp, u_int length)
{
	further_print("rpki-rtr", bp, length);
}

void rx_print(const u_char *bp, int length, int sport, int dport, const u_char *bp2)
{
	further_print("rx", bp, length < 0 ? 0 : (u_int)length);
}

void sip_print(const u_char *bp, u_int length)
{
	further_print("sip", bp, length);
}

void telnet_print(const u_char *bp, u_int length)
{
	further_print("telnet", bp, length);
}

void timed_print(const u_char *bp)
{
	further_print("timed", bp, 0);
}

void vqp_print(const u_char *bp, u_int length)
{
	further_print("vqp", bp, length);
}

void vxlan_print(const u_char *bp, u_int length)
{
	further_print("vxlan", bp, length);
}

void wb_print(const u_char *hdr, u_int length)
{
	further_print("wb", hdr, length);
}

void zephyr_print(const u_char *cp, int length)
{
	further_print("zephyr", cp, length < 0 ? 0 : (u_int)length);
}

void zmtp1_print(const u_char *cp, u_int length)
{
	further_print("zmtp1", cp, length);
}

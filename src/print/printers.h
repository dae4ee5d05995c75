/*
 * Every printer, grouped by the dispatch that reaches it.  A printer that
 * lands declares its entry in the group of the table that calls it (and
 * nowhere else): the link-type tables (print.cc), ethertype_rows
 * (print-ether.cc), the LLC/SNAP switch (print-llc.cc), ip_demux_rows
 * (print-ip.cc), udp_port_rows and the -T switch (print-udp.cc),
 * tcp_port_rows (print-tcp.cc).  Entries keep the signatures of their
 * protocols; everything below an entry takes `ndo`.
 *
 * Included at the end of netdissect.h; modules include netdissect.h.
 */
#ifndef WIRETALE_PRINTERS_H
#define WIRETALE_PRINTERS_H

#include "nd-link.h"
#include "nd-ip.h"
#include "nd-transport.h"
#include "nd-app.h"

/*
 * The least a dispatched-to printer of a protocol we do not decode owes its
 * caller: a short label, the length when the caller passes one, only
 * captured bytes read, the marker when even those are missing.
 * print-further.cc.
 */
void further_print(const char *label, const u_char *bp, u_int length);
u_int further_if_print(const char *label, u_int hdrlen, const struct trawl_pkthdr *h,
    const u_char *p);

/* == From the link-type tables (print.cc) == */

u_int ether_if_print(netdissect_options *ndo, const struct trawl_pkthdr *h, const u_char *p);
u_int netanalyzer_if_print(netdissect_options *ndo, const struct trawl_pkthdr *h,
    const u_char *p);
u_int netanalyzer_transparent_if_print(netdissect_options *ndo, const struct trawl_pkthdr *h,
    const u_char *p);
u_int ieee802_15_4_if_print(netdissect_options *ndo, const struct trawl_pkthdr *h,
    const u_char *p);
u_int ppi_if_print(netdissect_options *ndo, const struct trawl_pkthdr *h, const u_char *p);
/* Further link types (print-further-link.cc). */
u_int token_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int fddi_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int arcnet_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int arcnet_linux_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int atm_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int cip_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int sunatm_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int ltalk_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_atm1_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_atm2_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_mfr_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_mlfr_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_mlppp_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_pppoe_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_pppoe_atm_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_ggsn_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_es_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_monitor_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_services_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_ether_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_ppp_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_frelay_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_chdlc_print(const struct trawl_pkthdr *h, const u_char *p);
/* IEEE 802.11 frames (print-802_11.cc) and the radio headers before them (print-radio.cc). */
u_int ieee802_11_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int ieee802_11_print(const u_char *p, u_int length, u_int caplen, int pad, u_int fcslen);
u_int ieee802_11_radio_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int ieee802_11_radio_avs_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int ieee802_11_radio_print(const u_char *p, u_int length, u_int caplen);
u_int ieee802_11_avs_radio_print(const u_char *p, u_int length, u_int caplen);
u_int prism_if_print(const struct trawl_pkthdr *h, const u_char *p);
/* Raw IP: the version nibble picks the network printer (print-ip.cc). */
void ipN_print(const u_char *bp, u_int length);
/*
 * The simple encapsulations (print-null.cc, print-raw.cc, print-sll.cc,
 * print-ipnet.cc, print-enc.cc, print-symantec.cc, print-ap1394.cc,
 * print-ipfc.cc), PPP in its framings (print-ppp.cc), PPPoE
 * (print-pppoe.cc), Cisco HDLC (print-chdlc.cc) and SLIP (print-sl.cc).
 */
u_int null_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int raw_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int sll_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int ipnet_if_print(netdissect_options *ndo, const struct trawl_pkthdr *h, const u_char *p);
u_int enc_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int symantec_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int ap1394_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int ipfc_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int ppp_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int ppp_hdlc_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int ppp_bsdos_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int pppoe_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int chdlc_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int sl_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int sl_bsdos_if_print(const struct trawl_pkthdr *h, const u_char *p);
/* Frame Relay and FRF.16 multilink Frame Relay (print-fr.cc). */
u_int fr_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int mfr_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int fr_print(const u_char *p, u_int length);
u_int mfr_print(const u_char *p, u_int length);

/* == Ethernet and the ethertype dispatch (print-ether.cc) == */

void ether_print(netdissect_options *ndo, const u_char *p, u_int length, u_int caplen,
    ether_encap_printer print_encap_header, const u_char *encap_header_arg);
void ether_hdr_print(netdissect_options *ndo, const u_char *bp, u_int length);
/* The table ethertype_rows; 1 when a row printed the payload. */
int ethertype_print(netdissect_options *ndo, u_short ether_type, const u_char *p, u_int length,
    u_int caplen);

/* -- From ethertype_rows -- */
void ip_print(netdissect_options *ndo, const u_char *bp, u_int length);
void ip6_print(netdissect_options *ndo, const u_char *bp, u_int length);
void arp_print(netdissect_options *ndo, const u_char *bp, u_int length, u_int caplen);
void atmarp_print(netdissect_options *ndo, const u_char *bp, u_int length, u_int caplen);
/* MPLS label stacks (print-mpls.cc); also reached from GRE, PPP and Cisco HDLC. */
void mpls_print(const u_char *bp, u_int length);
/*
 * PPPoE (print-pppoe.cc): the link-header bytes it took.  PPP
 * (print-ppp.cc), also reached from PPPoE, L2TP and GRE: ppp_print takes a
 * frame whose address and control may be left out and returns the header
 * bytes it took (0 when cut); handle_ppp prints the information field p of
 * length bytes carried under PPP protocol proto.  chdlc_print: a Cisco HDLC
 * frame (print-chdlc.cc).
 */
u_int pppoe_print(const u_char *p, u_int length);
u_int ppp_print(const u_char *p, u_int length);
void handle_ppp(u_int proto, const u_char *p, u_int length);
u_int chdlc_print(const u_char *p, u_int length);
/* Further protocols (print-further-net.cc). */
void aarp_print(const u_char *p, u_int length);
void atalk_print(const u_char *p, u_int length);
void decnet_print(const u_char *p, u_int length, u_int caplen);
void eap_print(netdissect_options *ndo, const u_char *p, u_int length);
void ipx_print(const u_char *p, u_int length);
void lldp_print(const u_char *p, u_int length);
void cfm_print(const u_char *p, u_int length);
void mpcp_print(const u_char *p, u_int length);
void msnlb_print(netdissect_options *ndo, const u_char *p, u_int length);
void rrcp_print(netdissect_options *ndo, const u_char *p, u_int length);
void slow_print(const u_char *p, u_int length);
void tipc_print(netdissect_options *ndo, const u_char *p, u_int length, u_int caplen);

/* == LLC, SNAP and the 802.3 payloads (print-llc.cc, print-stp.cc) == */

int llc_print(const u_char *p, u_int length, u_int caplen, const u_char *esrc,
    const u_char *edst, u_short *extracted_ethertype);
int snap_print(const u_char *p, u_int length, u_int caplen, u_int bridge_pad);
/* -- From the LLC/SNAP switch -- */
void stp_print(const u_char *p, u_int length);
/* NetBEUI frames (print-nbt.cc). */
void netbeui_print(u_short control, const u_char *data, int length);
/*
 * The OSI network layer by its NLPID (print-isoclns.cc), also reached from
 * the ethertype 0xfefe and from Frame Relay: p at the NLPID byte, length on
 * the wire and caplen captured from there.
 */
void isoclns_print(const u_char *p, u_int length, u_int caplen);
/* Q.933 signalling after its NLPID 0x08 (print-fr.cc), from Frame Relay and the OSI dispatch. */
void q933_print(const u_char *p, u_int length);
/* Further protocols (print-further-net.cc). */
void cdp_print(const u_char *p, u_int length, u_int caplen);
void dtp_print(const u_char *p, u_int length);
void udld_print(const u_char *p, u_int length);
void vtp_print(const u_char *p, u_int length);
void fddi_print(const u_char *p, u_int length, u_int caplen);
void token_print(const u_char *p, u_int length, u_int caplen);

/* == The IP protocol dispatch, ip_demux_rows (print-ip.cc) == */

void ip_print_inner(netdissect_options *ndo, const u_char *bp, u_int length, u_int nh,
    const u_char *bp2, int ipver);
/*
 * -- From ip_demux_rows --
 * Printers that read the enclosing header take the family the network
 * printer decided on (ipver, ND_IPV4 or ND_IPV6) after `bp2`.
 */
void icmp_print(const u_char *bp, u_int plen, const u_char *bp2, int fragmented);
void icmp6_print(netdissect_options *ndo, const u_char *bp, u_int length, const u_char *bp2,
    int fragmented);
void tcp_print(const u_char *bp, u_int length, const u_char *bp2, int fragmented, int ipver);
void udp_print(const u_char *bp, u_int length, const u_char *bp2, int fragmented, int ipver);
/* SCTP (print-sctp.cc) and DCCP (print-dccp.cc): length is the transport length. */
void sctp_print(const u_char *bp, const u_char *bp2, u_int length, int ipver);
void dccp_print(const u_char *bp, const u_char *bp2, u_int length, int ipver);
/* GRE versions 0 and 1 (print-gre.cc). */
void gre_print(const u_char *bp, u_int length);
/* IGMP (print-igmp.cc), with PIM version 1 inside it (print-pim.cc). */
void igmp_print(const u_char *bp, u_int length);
void pimv1_print(const u_char *bp, u_int len);
/* PIM version 2 (print-pim.cc): cksum is the sum over the message, 0 when not computed. */
void pim_print(const u_char *bp, u_int len, u_int cksum);
/* VRRP and CARP, with the TTL of the enclosing header (print-vrrp.cc, print-carp.cc). */
void vrrp_print(const u_char *bp, u_int len, int ttl);
void carp_print(const u_char *bp, u_int len, int ttl);
/* OSPFv2 in IPv4 (print-ospf.cc) and OSPFv3 in IPv6 (print-ospf6.cc). */
void ospf_print(const u_char *bp, u_int length, const u_char *bp2);
void ospf6_print(const u_char *bp, u_int length);
/*
 * The traffic engineering and grace LSA bodies both versions share: 0, or
 * -1 when a TLV was not captured.
 */
int ospf_print_te_lsa(const u_char *tptr, u_int ls_length);
int ospf_print_grace_lsa(const u_char *tptr, u_int ls_length);
/* Further protocols (print-further-net.cc). */
void egp_print(const u_char *p, u_int length);
void eigrp_print(const u_char *p, u_int length);
/* DVMRP in IGMP type 0x13, ForCES in the DATA chunks of SCTP. */
void dvmrp_print(const u_char *p, u_int length);
void forces_print(const u_char *pptr, u_int length);
void igrp_print(const u_char *p, u_int length, const u_char *bp2);
void mobile_print(const u_char *p, u_int length);
void pgm_print(const u_char *p, u_int length, const u_char *bp2);
void rsvp_print(const u_char *p, u_int length);

/*
 * ESP, AH, IPComp and the security associations of -E (print-esp.cc),
 * peeled by ip_demux_rows.  esp_print takes the enclosing header's family
 * (ipver) after it, and returns the bytes to skip to the
 * decrypted next header (with *nhdr, and *padlen: the trailer and
 * authenticator bytes after the payload), or -1; ah_print the AH header's
 * length, or -1; ipcomp_print always -1.
 */
int esp_print(netdissect_options *ndo, const u_char *bp, u_int length, const u_char *bp2,
    int ipver, int *nhdr, int *padlen);
int ah_print(const u_char *bp);
int ipcomp_print(const u_char *bp, int *nhdr);
void esp_print_decodesecret(netdissect_options *ndo);
/* Frees the associations, wiping their keys first (done at exit). */
void esp_print_free_secrets(netdissect_options *ndo);
int esp_print_decrypt_buffer_by_ikev2(netdissect_options *ndo, int initiator, const u_char spii[8],
    const u_char spir[8], const u_char *buf, const u_char *end);

/* == The IPv6 extension-header walk (print-ip6.cc) == */

/* Extension headers: the bytes the header occupies, or -1 to stop. */
int hbhopt_print(const u_char *bp);
int dstopt_print(const u_char *bp);
int rt6_print(const u_char *bp, const u_char *bp2);
int frag6_print(const u_char *bp, const u_char *bp2);
void ip6_opt_print(const u_char *bp, int len);
void ip6_sopt_print(const u_char *bp, int len);
/* IPv6 mobility header (next header 135, and 62 of old drafts; print-further-ip6.cc). */
int mobility_print(const u_char *bp, const u_char *bp2);

/* == The TCP port dispatch, tcp_port_rows (print-tcp.cc) == */

void print_tcp_rst_data(const u_char *sp, u_int length);
/* -- From tcp_port_rows -- */
/* BGP-4 (print-bgp.cc): the messages of one segment to or from port 179. */
void bgp_print(const u_char *dat, u_int length);
/*
 * -- From tcp_port_rows and udp_port_rows --
 * DNS and multicast DNS (print-dns.cc); ns_nprint also prints the names of
 * ICMPv6's DNS search-list option.
 */
void ns_print(const u_char *bp, u_int length, int is_mdns);
const u_char *ns_nprint(const u_char *cp, const u_char *bp);
/* -- From tcp_port_rows: further protocols (print-further-app.cc) -- */
void beep_print(const u_char *bp, u_int length);
void msdp_print(const u_char *bp, u_int length);
void pptp_print(const u_char *dat);
void rpki_rtr_print(const u_char *bp, u_int length);
void telnet_print(const u_char *bp, u_int length);
void zmtp1_print(const u_char *cp, u_int length);
/* NetBIOS sessions and SMB over TCP (print-nbt.cc). */
void nbt_tcp_print(const u_char *data, int length);
void smb_tcp_print(const u_char *data, int length);
/* ldp_print, nfsreq_print, nfsreply_print: below, reached from both transports. */

/* == The UDP port dispatch, udp_port_rows, and -T (print-udp.cc) == */

void udpipaddr_print(const u_char *ip, int sport, int dport, int ipver);
/*
 * -- From udp_port_rows, -T and the Sun RPC test before them (and from TCP) --
 * Sun RPC and NFS (print-sunrpc.cc, print-nfs.cc): they print the
 * endpoints of the enclosing header, whose family ipver gives.
 */
void sunrpcrequest_print(const u_char *bp, u_int length, const u_char *bp2, int ipver);
void nfsreq_print(const u_char *bp, u_int length, const u_char *bp2, int ipver);
void nfsreply_print(const u_char *bp, u_int length, const u_char *bp2, int ipver);
void nfs_xid_map_reset(void); /* tests only */
/* SNMP (print-snmp.cc). */
void snmp_print(const u_char *np, u_int length);
/* BOOTP and DHCP (print-bootp.cc). */
void bootp_print(const u_char *cp, u_int length);
/* DHCPv6 (print-dhcp6.cc); dhcp6opt_print prints the options from cp to ep. */
void dhcp6_print(const u_char *cp, u_int length);
void dhcp6opt_print(const u_char *cp, const u_char *ep);
/* RADIUS (print-radius.cc, and -T radius), L2TP (print-l2tp.cc), sFlow (print-sflow.cc). */
void radius_print(const u_char *dat, u_int length);
void l2tp_print(const u_char *dat, u_int length);
void sflow_print(const u_char *pptr, u_int len);
/* NTP (print-ntp.cc), syslog (print-syslog.cc), TFTP (print-tftp.cc, and -T tftp). */
void ntp_print(const u_char *cp, u_int length);
void syslog_print(const u_char *pptr, u_int len);
void tftp_print(const u_char *bp, u_int length);
/*
 * ISAKMP and IKE (print-isakmp.cc): ports 500, 7500 and 8500; 4500 with
 * NAT traversal.  bp2 is the enclosing header, of the family ipver (null
 * for a message inside a notification).
 */
void isakmp_print(netdissect_options *ndo, const u_char *bp, u_int length, const u_char *bp2,
    int ipver);
void isakmp_rfc3948_print(netdissect_options *ndo, const u_char *bp, u_int length,
    const u_char *bp2, int ipver);
/* The NetBIOS name and datagram services (print-nbt.cc). */
void nbt_udp137_print(const u_char *data, int length);
void nbt_udp138_print(const u_char *data, int length);
/* NetBIOS over IPX, for the IPX printer's NetBIOS sockets (print-nbt.cc). */
void ipx_netbios_print(const u_char *data, u_int length);
/* RIP versions 1 and 2, RIPng (print-rip.cc, print-ripng.cc), HSRP (print-hsrp.cc). */
void rip_print(const u_char *dat, u_int length);
void ripng_print(const u_char *dat, u_int length);
void hsrp_print(const u_char *bp, u_int len);
/* Cisco Auto-RP (print-pim.cc). */
void cisco_autorp_print(const u_char *bp, u_int len);
/* The headers print-udp.cc decodes itself. */
void vat_print(const u_char *hdr, const u_char *up);
void rtp_print(const u_char *hdr, u_int len, const u_char *up);
const u_char *rtcp_print(const u_char *hdr, const u_char *ep);
/* Further protocols (print-further-app.cc). */
void aodv_print(const u_char *dat, u_int length, int is_ip6);
void babel_print(const u_char *cp, u_int length);
void bfd_print(const u_char *bp, u_int length, u_int port);
void cnfp_print(const u_char *cp, const u_char *bp2);
void krb_print(const u_char *cp);
void ldp_print(const u_char *bp, u_int length);
void llap_print(const u_char *bp, u_int length);
void lmp_print(const u_char *bp, u_int length);
void lspping_print(const u_char *bp, u_int length);
void lwapp_control_print(const u_char *bp, u_int length, int has_ap_ident);
void lwapp_data_print(const u_char *bp, u_int length);
void lwres_print(const u_char *bp, u_int length);
void olsr_print(const u_char *bp, u_int length, int is_ipv6);
void otv_print(const u_char *bp, u_int length);
void rx_print(const u_char *bp, int length, int sport, int dport, const u_char *bp2);
void sip_print(const u_char *bp, u_int length);
void timed_print(const u_char *bp);
void vqp_print(const u_char *bp, u_int length);
void vxlan_print(const u_char *bp, u_int length);
void wb_print(const u_char *hdr, u_int length);
void zephyr_print(const u_char *cp, int length);

#endif

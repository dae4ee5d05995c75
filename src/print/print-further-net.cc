/*
 * Further protocols that the ethertype dispatch, LLC/SNAP and the IPv4
 * protocol dispatch reach without decoding them: IPX, DECnet, AppleTalk and
 * AARP, the Cisco link protocols (CDP, DTP, UDLD, VTP), LLDP, EAPOL, the
 * slow protocols, CFM, MPCP, RRCP, TIPC, network load balancing, bridged
 * Token Ring and FDDI frames, DVMRP in IGMP, ForCES in SCTP, and the IP
 * protocols EGP, IGRP, RSVP, mobile IP, EIGRP and PGM.  Each prints a label and the length through the shared
 * routine of print-further.cc, reads only captured bytes, and returns.
 */
#include "netdissect.h"

/* -- carried by Ethernet, LLC and SNAP -- */

void aarp_print(const u_char *p, u_int length)
{
	further_print("aarp", p, length);
}

void atalk_print(const u_char *p, u_int length)
{
	further_print("atalk", p, length);
}

void cdp_print(const u_char *p, u_int length, u_int caplen)
{
	further_print("cdp", p, length);
}

void cfm_print(const u_char *p, u_int length)
{
	further_print("cfm", p, length);
}

void decnet_print(const u_char *p, u_int length, u_int caplen)
{
	further_print("decnet", p, length);
}

void dtp_print(const u_char *p, u_int length)
{
	further_print("dtp", p, length);
}

void eap_print(netdissect_options *ndo, const u_char *p, u_int length)
{
	further_print("eapol", p, length);
}

void fddi_print(const u_char *p, u_int length, u_int caplen)
{
	further_print("fddi", p, length);
}

void ipx_print(const u_char *p, u_int length)
{
	further_print("ipx", p, length);
}

void lldp_print(const u_char *p, u_int length)
{
	further_print("lldp", p, length);
}

void mpcp_print(const u_char *p, u_int length)
{
	further_print("mpcp", p, length);
}

void msnlb_print(netdissect_options *ndo, const u_char *p, u_int length)
{
	further_print("msnlb", p, length);
}

/*
 * p is 14 bytes in front of the RRCP payload (the Ethernet header when the
 * frame came through ether_print); length covers both.  Those bytes are not
 * read here: a decoding printer must check them against the packet start.
 */
void rrcp_print(netdissect_options *ndo, const u_char *p, u_int length)
{
	further_print("rrcp", p, length);
}

void slow_print(const u_char *p, u_int length)
{
	further_print("slow", p, length);
}

void tipc_print(netdissect_options *ndo, const u_char *p, u_int length, u_int caplen)
{
	further_print("tipc", p, length);
}

void token_print(const u_char *p, u_int length, u_int caplen)
{
	further_print("token-ring", p, length);
}

void udld_print(const u_char *p, u_int length)
{
	further_print("udld", p, length);
}

void vtp_print(const u_char *p, u_int length)
{
	further_print("vtp", p, length);
}

/* -- carried by IPv4 -- */

/* DVMRP in IGMP messages of type 0x13 (p is the IGMP message, already named). */
void dvmrp_print(const u_char *p, u_int length)
{
	further_print("", p, length);
}

/* ForCES messages in the DATA chunks of SCTP on the ForCES ports. */
void forces_print(const u_char *pptr, u_int length)
{
	further_print("forces", pptr, length);
}

void egp_print(const u_char *p, u_int length)
{
	further_print("egp", p, length);
}

void eigrp_print(const u_char *p, u_int length)
{
	further_print("eigrp", p, length);
}

void igrp_print(const u_char *p, u_int length, const u_char *bp2)
{
	further_print("igrp", p, length);
}

void mobile_print(const u_char *p, u_int length)
{
	further_print("mobile", p, length);
}

void pgm_print(const u_char *p, u_int length, const u_char *bp2)
{
	further_print("pgm", p, length);
}

void rsvp_print(const u_char *p, u_int length)
{
	further_print("rsvp", p, length);
}

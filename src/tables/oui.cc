/* Organizationally unique identifiers (IEEE) and SMI enterprise numbers (IANA). */

#include "netdissect.h"
#include "tok-check.h"

extern constexpr struct tok oui_values[] = {
	{ 0x000000, "Ethernet" },
	{ 0x00000c, "Cisco" },
	{ 0x000081, "Nortel Networks SONMP" },
	{ 0x0000f8, "Cisco bridged" },
	{ 0x0080c2, "Ethernet bridged" },
	{ 0x00a03e, "ATM Forum" },
	{ 0x00e02f, "DOCSIS Spanning Tree" },
	{ 0x080007, "Appletalk" },
	{ 0x009069, "Juniper" },
	{ 0x080009, "Hewlett-Packard" },
	{ 0x0080c2, "IEEE 802.1 Private" },
	{ 0x00120f, "IEEE 802.3 Private" },
	{ 0x0012bb, "ANSI/TIA" },
	{ 0x001b21, "DCBX" },
	{ 0, NULL }
};

extern constexpr struct tok smi_values[] = {
	{ 0, "IETF (reserved)" },
	{ 5, "ACC" },
	{ 9, "Cisco" },
	{ 11, "Hewlett Packard" },
	{ 42, "Sun Microsystems" },
	{ 61, "Merit" },
	{ 166, "Shiva" },
	{ 193, "Ericsson AB" },
	{ 255, "Cisco VPN 5000" },
	{ 307, "Livingston" },
	{ 311, "Microsoft" },
	{ 429, "3Com" },
	{ 529, "Ascend" },
	{ 1584, "Bay Networks" },
	{ 1991, "Foundry" },
	{ 2180, "Versanet" },
	{ 2352, "Redback" },
	{ 2636, "Juniper Networks" },
	{ 2637, "Aptis" },
	{ 3076, "Cisco VPN 3000" },
	{ 3085, "CoSine Communications" },
	{ 3224, "Netscreen" },
	{ 3199, "Shasta" },
	{ 3309, "Nomadix" },
	{ 4329, "Siemens" },
	{ 4491, "CableLabs" },
	{ 4874, "Unisphere Networks" },
	{ 5263, "Cisco BBSM" },
	{ 5535, "3rd Generation Partnership Project 2 (3GPP2)" },
	{ 5925, "ipUnplugged" },
	{ 5948, "Issanni Communications" },
	{ 6618, "Quintum" },
	{ 6728, "Interlink" },
	{ 8744, "Colubris" },
	{ 11862, "Columbia University" },
	{ 10415, "3GPP" },
	{ 10529, "Gemtek-Systems" },
	{ 14122, "Wi-Fi Alliance" },
	{ 0, NULL }
};

/* 0x0080c2 appears twice: the first row ("Ethernet bridged") is the one found. */
static_assert(tok_terminated(oui_values) && tok_repeated_keys(oui_values) == 1);
static_assert(tok_keys_unique(smi_values));

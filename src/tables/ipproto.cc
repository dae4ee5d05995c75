/* IP protocol numbers (IANA "Assigned Internet Protocol Numbers"). */

#include "netdissect.h"
#include "tok-check.h"

extern constexpr struct tok ipproto_values[] = {
	{ 0, "Options" },
	{ 1, "ICMP" },
	{ 2, "IGMP" },
	{ 4, "IPIP" },
	{ 6, "TCP" },
	{ 8, "EGP" },
	{ 9, "IGRP" },
	{ 17, "UDP" },
	{ 33, "DCCP" },
	{ 41, "IPv6" },
	{ 43, "Routing" },
	{ 44, "Fragment" },
	{ 46, "RSVP" },
	{ 47, "GRE" },
	{ 50, "ESP" },
	{ 51, "AH" },
	{ 55, "Mobile IP" },
	{ 58, "ICMPv6" },
	{ 62, "Mobile IP (old)" },
	{ 88, "EIGRP" },
	{ 89, "OSPF" },
	{ 103, "PIM" },
	{ 108, "Compressed IP" },
	{ 112, "VRRP" },
	{ 113, "PGM" },
	{ 132, "SCTP" },
	{ 135, "Mobility" },
	{ 112, "CARP" },
	{ 0, NULL }
};

/* 112 is both VRRP and CARP: the first row ("VRRP") is the one found. */
static_assert(tok_terminated(ipproto_values) && tok_repeated_keys(ipproto_values) == 1);

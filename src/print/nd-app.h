/* The application layer: what the port dispatches and -T share. */
#ifndef WIRETALE_ND_APP_H
#define WIRETALE_ND_APP_H

/* Packet-type codes of -T (forced interpretation of UDP payloads). */
enum {
	PT_VAT = 1,
	PT_WB = 2,
	PT_RPC = 3,
	PT_RTP = 4,
	PT_RTCP = 5,
	PT_SNMP = 6,
	PT_CNFP = 7,
	PT_TFTP = 8,
	PT_AODV = 9,
	PT_CARP = 10,
	PT_RADIUS = 11,
	PT_ZMTP1 = 12,
	PT_VXLAN = 13,
};

#endif

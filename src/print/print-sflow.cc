/*
 * sFlow version 5 (sflow.org, "sFlow Version 5"; RFC 3176 describes version
 * 4): the datagram header, the flow and counter samples in their compact and
 * expanded forms, and the standard records they carry.
 *
 *   datagram: version, agent address type, agent address, agent id,
 *             sequence number, uptime, number of samples, samples ...
 *   sample:   format (enterprise << 12 | type), length, body
 *   record:   format (enterprise << 12 | type), length, body
 *
 * Every field is a big-endian 32-bit word unless said otherwise.
 */
#include "netdissect.h"
#include "tok-check.h"

// Ends the output whenever data runs short, whether the capture was cut or a length or record
// count inside the datagram promises more than is there. What was printed before that point stays
// in front of it.
static const char tstr[] = "[|SFLOW]";

// Seven words: version, address type and a 4-byte address take 12 bytes, and agent id, sequence
// number, uptime and sample count take the other 16.
#define SFLOW_HDRLEN 28	     /* with a 4-byte agent address */
#define SFLOW_AGENT_ADDR 8
#define SFLOW_AGENT_IPV4 1
#define SFLOW_AGENT_IPV6 2
// The difference between the two address sizes, 16 - 4, so the header grows from 28 to 40 bytes.
#define SFLOW_AGENT_IPV6_EXTRA 12 /* a 16-byte agent address moves what follows */

#define SFLOW_SAMPLE_HDRLEN 8
#define SFLOW_RECORD_HDRLEN 8

enum {
	SFLOW_FLOW_SAMPLE = 1,
	SFLOW_COUNTER_SAMPLE = 2,
	SFLOW_EXPANDED_FLOW_SAMPLE = 3,
	SFLOW_EXPANDED_COUNTER_SAMPLE = 4,
};

static constexpr struct tok sflow_format_values[] = {
	{SFLOW_FLOW_SAMPLE, "flow sample"},
	{SFLOW_COUNTER_SAMPLE, "counter sample"},
	{SFLOW_EXPANDED_FLOW_SAMPLE, "expanded flow sample"},
	{SFLOW_EXPANDED_COUNTER_SAMPLE, "expanded counter sample"},
	{0, NULL},
};
static_assert(tok_keys_unique(sflow_format_values));

// The fixed part of each sample body, up to and including its record count; the first record
// starts right behind it. The compact flow sample has 8 words and the compact counter sample 3.
// The expanded forms have 11 and 4, since they give the source type and the source index a word
// each and the flow form also spends two words on each interface.
#define SFLOW_FLOW_SAMPLE_LEN 32
#define SFLOW_COUNTER_SAMPLE_LEN 12
#define SFLOW_EXPANDED_FLOW_SAMPLE_LEN 44
#define SFLOW_EXPANDED_COUNTER_SAMPLE_LEN 16

// Record types that can follow a flow sample under enterprise 0. They have to fit the low 12 bits
// of the format word, so 4095 is the highest value that can match.
enum {
	SFLOW_FLOW_RAW_PACKET = 1,
	SFLOW_FLOW_ETHERNET_FRAME = 2,
	SFLOW_FLOW_IPV4_DATA = 3,
	SFLOW_FLOW_IPV6_DATA = 4,
	SFLOW_FLOW_EXTENDED_SWITCH_DATA = 1001,
	SFLOW_FLOW_EXTENDED_ROUTER_DATA = 1002,
	SFLOW_FLOW_EXTENDED_GATEWAY_DATA = 1003,
	SFLOW_FLOW_EXTENDED_USER_DATA = 1004,
	SFLOW_FLOW_EXTENDED_URL_DATA = 1005,
	SFLOW_FLOW_EXTENDED_MPLS_DATA = 1006,
	SFLOW_FLOW_EXTENDED_NAT_DATA = 1007,
	SFLOW_FLOW_EXTENDED_MPLS_TUNNEL = 1008,
	SFLOW_FLOW_EXTENDED_MPLS_VC = 1009,
	SFLOW_FLOW_EXTENDED_MPLS_FEC = 1010,
	SFLOW_FLOW_EXTENDED_MPLS_LVP_FEC = 1011,
	SFLOW_FLOW_EXTENDED_VLAN_TUNNEL = 1012,
};

static constexpr struct tok sflow_flow_type_values[] = {
	{SFLOW_FLOW_RAW_PACKET, "Raw packet"},
	{SFLOW_FLOW_ETHERNET_FRAME, "Ethernet frame"},
	{SFLOW_FLOW_IPV4_DATA, "IPv4 Data"},
	{SFLOW_FLOW_IPV6_DATA, "IPv6 Data"},
	{SFLOW_FLOW_EXTENDED_SWITCH_DATA, "Extended Switch data"},
	{SFLOW_FLOW_EXTENDED_ROUTER_DATA, "Extended Router data"},
	{SFLOW_FLOW_EXTENDED_GATEWAY_DATA, "Extended Gateway data"},
	{SFLOW_FLOW_EXTENDED_USER_DATA, "Extended User data"},
	{SFLOW_FLOW_EXTENDED_URL_DATA, "Extended URL data"},
	{SFLOW_FLOW_EXTENDED_MPLS_DATA, "Extended MPLS data"},
	{SFLOW_FLOW_EXTENDED_NAT_DATA, "Extended NAT data"},
	{SFLOW_FLOW_EXTENDED_MPLS_TUNNEL, "Extended MPLS tunnel"},
	{SFLOW_FLOW_EXTENDED_MPLS_VC, "Extended MPLS VC"},
	{SFLOW_FLOW_EXTENDED_MPLS_FEC, "Extended MPLS FEC"},
	{SFLOW_FLOW_EXTENDED_MPLS_LVP_FEC, "Extended MPLS LVP FEC"},
	{SFLOW_FLOW_EXTENDED_VLAN_TUNNEL, "Extended VLAN Tunnel"},
	{0, NULL},
};
static_assert(tok_keys_unique(sflow_flow_type_values));

static constexpr struct tok sflow_flow_raw_protocol_values[] = {
	{1, "Ethernet"},
	{11, "IPv4"},
	{12, "IPv6"},
	{0, NULL},
};
static_assert(tok_keys_unique(sflow_flow_raw_protocol_values));

// Bytes each decoder reads at fixed offsets, and so the least it must be given. The raw packet
// figure covers only the four words in front of the sampled header, not the header itself.
#define SFLOW_FLOW_RAW_PACKET_LEN 16
#define SFLOW_ETHERNET_FRAME_LEN 24
#define SFLOW_EXTENDED_SWITCH_DATA_LEN 16

// Counter records have a numbering of their own: type 1 is a generic counter here but a raw packet
// in a flow sample. That is why the two record walks keep separate name tables and switches.
enum {
	SFLOW_COUNTER_GENERIC = 1,
	SFLOW_COUNTER_ETHERNET = 2,
	SFLOW_COUNTER_TOKEN_RING = 3,
	SFLOW_COUNTER_BASEVG = 4,
	SFLOW_COUNTER_VLAN = 5,
	SFLOW_COUNTER_PROCESSOR = 1001,
};

static constexpr struct tok sflow_counter_type_values[] = {
	{SFLOW_COUNTER_GENERIC, "Generic counter"},
	{SFLOW_COUNTER_ETHERNET, "Ethernet counter"},
	{SFLOW_COUNTER_TOKEN_RING, "Token ring counter"},
	{SFLOW_COUNTER_BASEVG, "100 BaseVG counter"},
	{SFLOW_COUNTER_VLAN, "Vlan counter"},
	{SFLOW_COUNTER_PROCESSOR, "Processor counter"},
	{0, NULL},
};
static_assert(tok_keys_unique(sflow_counter_type_values));

// Sizes follow from mixing 4-byte and 8-byte fields without padding. The generic record, for
// instance, has 16 words and three 64-bit values: 64 + 24 = 88.
#define SFLOW_GENERIC_COUNTER_LEN 88
#define SFLOW_ETHERNET_COUNTER_LEN 52
#define SFLOW_100BASEVG_COUNTER_LEN 80
#define SFLOW_VLAN_COUNTER_LEN 28
#define SFLOW_PROCESSOR_COUNTER_LEN 28

// Key 0 is a real value here as well as the key of the closing row, so only the NULL string marks
// the end of the table.
static constexpr struct tok sflow_iface_direction_values[] = {
	{0, "unknown"},
	{1, "full-duplex"},
	{2, "half-duplex"},
	{3, "in"},
	{4, "out"},
	{0, NULL},
};
static_assert(tok_keys_unique(sflow_iface_direction_values));

/*
 * Below, every printer gets a pointer into a sample whose bytes were all
 * captured and the number of bytes left in it; each returns 0, or 1 when
 * those are too few.
 */

static unsigned long long be64(const u_char *p)
{
	// The cast gives the %llu conversions exactly the type they require, whichever 64-bit type
	// get_be64 returns; on some platforms that is unsigned long, which would not match.
	return (unsigned long long)get_be64(p);
}

/* ---- Flow records -------------------------------------------------------- */

static int print_sflow_raw_packet(netdissect_options *ndo, const u_char *p, u_int len)
{
	// The caller's capture check covers the whole sample, so comparing with len is enough before
	// reading at fixed offsets; the other record printers rely on the same rule.
	if (len < SFLOW_FLOW_RAW_PACKET_LEN)
		return 1;
	u_int protocol = get_be32(p);
	ND_PRINT("\n\t      protocol %s (%u), length %u, stripped bytes %u, header_size %u",
	    tok2str(sflow_flow_raw_protocol_values, "Unknown", (int)protocol), protocol,
	    get_be32(p + 4), get_be32(p + 8), get_be32(p + 12));
	/* the sampled header itself follows; it is not decoded */
	return 0;
}

static int print_sflow_ethernet_frame(netdissect_options *ndo, const u_char *p, u_int len)
{
	if (len < SFLOW_ETHERNET_FRAME_LEN)
		return 1;
	// The frame length is at offset 0 and the type at offset 20; the 16 bytes between them, which
	// hold the two MAC addresses, are not printed.
	ND_PRINT("\n\t      frame len %u, type %u", get_be32(p), get_be32(p + 20));
	return 0;
}

static int print_sflow_extended_switch_data(netdissect_options *ndo, const u_char *p, u_int len)
{
	if (len < SFLOW_EXTENDED_SWITCH_DATA_LEN)
		return 1;
	ND_PRINT("\n\t      src vlan %u, src pri %u, dst vlan %u, dst pri %u", get_be32(p),
	    get_be32(p + 4), get_be32(p + 8), get_be32(p + 12));
	return 0;
}

// Walks the records of both flow sample forms. Returns 1 as soon as a header or body does not fit
// in what is left of the sample, and sflow_print then stops the whole datagram; bytes left over
// after the last record are ignored.
static int sflow_print_flow_records(netdissect_options *ndo, const u_char *p, u_int len,
    u_int records)
{
	/* each record takes at least its header, so the walk ends */
	for (; records > 0; records--) {
		if (len < SFLOW_RECORD_HDRLEN)
			return 1;
		uint32_t format = get_be32(p);
		// The upper 20 bits name the enterprise and the lower 12 the type: 0x000003e9 gives
		// enterprise 0, type 1001 (Extended Switch data), while 0x00009001 gives enterprise 9,
		// type 1.
		u_int enterprise = format >> 12;
		u_int type = format & 0x0fff;
		u_int rlen = get_be32(p + 4);
		ND_PRINT("\n\t    enterprise %u %s (%u) length %u", enterprise,
		    enterprise == 0 ? tok2str(sflow_flow_type_values, "Unknown", (int)type) : "Unknown",
		    type, rlen);
		p += SFLOW_RECORD_HDRLEN;
		len -= SFLOW_RECORD_HDRLEN;
		// Has to come before the body is used: rlen is a full 32-bit value from the packet, and a
		// larger one would make the subtraction at the end of the loop wrap around and send p past
		// the sample.
		if (rlen > len)
			return 1;

		// Type numbers have meaning only within their enterprise, so a record of another
		// enterprise gets its header line and is then stepped over.
		if (enterprise == 0) {
			int ret = 0;
			switch (type) {
			case SFLOW_FLOW_RAW_PACKET:
				ret = print_sflow_raw_packet(ndo, p, len);
				break;
			case SFLOW_FLOW_ETHERNET_FRAME:
				ret = print_sflow_ethernet_frame(ndo, p, len);
				break;
			case SFLOW_FLOW_EXTENDED_SWITCH_DATA:
				ret = print_sflow_extended_switch_data(ndo, p, len);
				break;
			// Known types without a decoder. They are listed so that they do not fall into the
			// default case, which may dump the body as unknown data.
			case SFLOW_FLOW_IPV4_DATA:
			case SFLOW_FLOW_IPV6_DATA:
			case SFLOW_FLOW_EXTENDED_ROUTER_DATA:
			case SFLOW_FLOW_EXTENDED_GATEWAY_DATA:
			case SFLOW_FLOW_EXTENDED_USER_DATA:
			case SFLOW_FLOW_EXTENDED_URL_DATA:
			case SFLOW_FLOW_EXTENDED_MPLS_DATA:
			case SFLOW_FLOW_EXTENDED_NAT_DATA:
			case SFLOW_FLOW_EXTENDED_MPLS_TUNNEL:
			case SFLOW_FLOW_EXTENDED_MPLS_VC:
			case SFLOW_FLOW_EXTENDED_MPLS_FEC:
			case SFLOW_FLOW_EXTENDED_MPLS_LVP_FEC:
			case SFLOW_FLOW_EXTENDED_VLAN_TUNNEL:
				break;
			default:
				if (ndo->ndo_vflag <= 1)
					print_unknown_data(p, "\n\t\t", (int)rlen);
				break;
			}
			if (ret)
				return 1;
		}
		// Moves by the announced length, not by what a decoder read, so partly decoded and
		// undecoded records still leave p on the next header. With 100 bytes left and rlen 16, the
		// header leaves 92 and the body 76.
		p += rlen;
		len -= rlen;
	}
	return 0;
}

/* ---- Counter records ----------------------------------------------------- */

static int print_sflow_counter_generic(netdissect_options *ndo, const u_char *p, u_int len)
{
	if (len < SFLOW_GENERIC_COUNTER_LEN)
		return 1;
	// Direction and status are fetched first because each is printed twice, as a number and as
	// text.
	u_int direction = get_be32(p + 16);
	u_int status = get_be32(p + 20);
	ND_PRINT("\n\t      ifindex %u, iftype %u, ifspeed %llu, ifdirection %u (%s)", get_be32(p),
	    get_be32(p + 4), be64(p + 8), direction,
	    tok2str(sflow_iface_direction_values, "Unknown", (int)direction));
	// Two independent bits: bit 0 is the administrative state and bit 1 the operational one. A
	// status of 1 therefore prints adminstatus up and operstatus down.
	ND_PRINT("\n\t      ifstatus %u, adminstatus: %s, operstatus: %s", status,
	    (status & 0x1) ? "up" : "down", (status & 0x2) ? "up" : "down");
	ND_PRINT("\n\t      In octets %llu, unicast pkts %u, multicast pkts %u, broadcast pkts %u, "
		 "discards %u",
	    be64(p + 24), get_be32(p + 32), get_be32(p + 36), get_be32(p + 40), get_be32(p + 44));
	ND_PRINT("\n\t      In errors %u, unknown protos %u", get_be32(p + 48), get_be32(p + 52));
	ND_PRINT("\n\t      Out octets %llu, unicast pkts %u, multicast pkts %u, broadcast pkts %u, "
		 "discards %u",
	    be64(p + 56), get_be32(p + 64), get_be32(p + 68), get_be32(p + 72), get_be32(p + 76));
	ND_PRINT("\n\t      Out errors %u, promisc mode %u", get_be32(p + 80), get_be32(p + 84));
	return 0;
}

static int print_sflow_counter_ethernet(netdissect_options *ndo, const u_char *p, u_int len)
{
	// All 13 fields are single words, so the offsets run evenly from 0 to 48.
	if (len < SFLOW_ETHERNET_COUNTER_LEN)
		return 1;
	ND_PRINT("\n\t      align errors %u, fcs errors %u, single collision %u, multiple collision "
		 "%u, test error %u",
	    get_be32(p), get_be32(p + 4), get_be32(p + 8), get_be32(p + 12), get_be32(p + 16));
	ND_PRINT("\n\t      deferred %u, late collision %u, excessive collision %u, mac trans error "
		 "%u",
	    get_be32(p + 20), get_be32(p + 24), get_be32(p + 28), get_be32(p + 32));
	ND_PRINT("\n\t      carrier error %u, frames too long %u, mac receive errors %u, symbol "
		 "errors %u",
	    get_be32(p + 36), get_be32(p + 40), get_be32(p + 44), get_be32(p + 48));
	return 0;
}

// Reads nothing and cannot fail: the record shows only the header line printed by the caller,
// which then skips the body by its length.
static int print_sflow_counter_token_ring(netdissect_options *, const u_char *, u_int)
{
	return 0;
}

// Eight words and six 64-bit counters, 32 + 48 = 80 bytes. The counters are packed right behind
// the words, so some start at offsets such as 4 and 44 that are not multiples of 8; changing one
// field's width shifts every later offset.
static int print_sflow_counter_basevg(netdissect_options *ndo, const u_char *p, u_int len)
{
	if (len < SFLOW_100BASEVG_COUNTER_LEN)
		return 1;
	ND_PRINT("\n\t      in high prio frames %u, in high prio octets %llu", get_be32(p),
	    be64(p + 4));
	ND_PRINT("\n\t      in norm prio frames %u, in norm prio octets %llu", get_be32(p + 12),
	    be64(p + 16));
	ND_PRINT("\n\t      in ipm errors %u, oversized %u, in data errors %u, null addressed "
		 "frames %u",
	    get_be32(p + 24), get_be32(p + 28), get_be32(p + 32), get_be32(p + 36));
	ND_PRINT("\n\t      out high prio frames %u, out high prio octets %llu, trans into frames %u",
	    get_be32(p + 40), be64(p + 44), get_be32(p + 52));
	ND_PRINT("\n\t      in hc high prio octets %llu, in hc norm prio octets %llu, out hc high "
		 "prio octets %llu",
	    be64(p + 56), be64(p + 64), be64(p + 72));
	return 0;
}

// Only the octet count is 64 bits wide, which is why the offsets jump from 4 to 12.
static int print_sflow_counter_vlan(netdissect_options *ndo, const u_char *p, u_int len)
{
	if (len < SFLOW_VLAN_COUNTER_LEN)
		return 1;
	ND_PRINT("\n\t      vlan_id %u, octets %llu, unicast_pkt %u, multicast_pkt %u, "
		 "broadcast_pkt %u, discards %u",
	    get_be32(p), be64(p + 4), get_be32(p + 12), get_be32(p + 16), get_be32(p + 20),
	    get_be32(p + 24));
	return 0;
}

// Three load words come first, then two 64-bit memory figures at 12 and 20, which end exactly at
// 28.
static int print_sflow_counter_processor(netdissect_options *ndo, const u_char *p, u_int len)
{
	if (len < SFLOW_PROCESSOR_COUNTER_LEN)
		return 1;
	ND_PRINT("\n\t      5sec %u, 1min %u, 5min %u, total_mem %llu, free_mem %llu", get_be32(p),
	    get_be32(p + 4), get_be32(p + 8), be64(p + 12), be64(p + 20));
	return 0;
}

// The counterpart of sflow_print_flow_records for both counter sample forms, with the same header
// layout, bounds and return value. A huge record count cannot keep it running, as each pass uses
// up at least 8 bytes of len.
static int sflow_print_counter_records(netdissect_options *ndo, const u_char *p, u_int len,
    u_int records)
{
	for (; records > 0; records--) {
		if (len < SFLOW_RECORD_HDRLEN)
			return 1;
		uint32_t format = get_be32(p);
		u_int enterprise = format >> 12;
		u_int type = format & 0x0fff;
		u_int rlen = get_be32(p + 4);
		ND_PRINT("\n\t    enterprise %u, %s (%u) length %u", enterprise,
		    enterprise == 0 ? tok2str(sflow_counter_type_values, "Unknown", (int)type)
				    : "Unknown",
		    type, rlen);
		p += SFLOW_RECORD_HDRLEN;
		len -= SFLOW_RECORD_HDRLEN;
		// Keeps rlen within the sample, so that neither p nor the unsigned len can run past the
		// end below.
		if (rlen > len)
			return 1;

		if (enterprise == 0) {
			int ret = 0;
			switch (type) {
			case SFLOW_COUNTER_GENERIC:
				ret = print_sflow_counter_generic(ndo, p, len);
				break;
			case SFLOW_COUNTER_ETHERNET:
				ret = print_sflow_counter_ethernet(ndo, p, len);
				break;
			case SFLOW_COUNTER_TOKEN_RING:
				ret = print_sflow_counter_token_ring(ndo, p, len);
				break;
			case SFLOW_COUNTER_BASEVG:
				ret = print_sflow_counter_basevg(ndo, p, len);
				break;
			case SFLOW_COUNTER_VLAN:
				ret = print_sflow_counter_vlan(ndo, p, len);
				break;
			case SFLOW_COUNTER_PROCESSOR:
				ret = print_sflow_counter_processor(ndo, p, len);
				break;
			default:
				if (ndo->ndo_vflag <= 1)
					print_unknown_data(p, "\n\t\t", (int)rlen);
				break;
			}
			if (ret)
				return 1;
		}
		p += rlen;
		len -= rlen;
	}
	return 0;
}

/* ---- Samples ------------------------------------------------------------- */

/* The source word: the type in the top 8 bits, the index below. */
#define SOURCE_TYPE(w) ((w) >> 24)
#define SOURCE_INDEX(w) ((w) & 0x0fff)

// Prints the fixed part, then hands the rest of the sample to the record walk. The length test
// must come first, because len - SFLOW_FLOW_SAMPLE_LEN is unsigned and would wrap for a shorter
// sample.
static int sflow_print_flow_sample(netdissect_options *ndo, const u_char *p, u_int len)
{
	if (len < SFLOW_FLOW_SAMPLE_LEN)
		return 1;
	uint32_t source = get_be32(p + 4);
	u_int records = get_be32(p + 28);
	ND_PRINT(" seqnum %u, type %u, idx %u, rate %u, pool %u, drops %u, input %u output %u "
		 "records %u",
	    get_be32(p), SOURCE_TYPE(source), SOURCE_INDEX(source), get_be32(p + 8),
	    get_be32(p + 12), get_be32(p + 16), get_be32(p + 20), get_be32(p + 24), records);
	return sflow_print_flow_records(ndo, p + SFLOW_FLOW_SAMPLE_LEN, len - SFLOW_FLOW_SAMPLE_LEN,
	    records);
}

// Three words in front of the records: sequence number, source and record count. There are no
// sampling rate or interface fields as in a flow sample.
static int sflow_print_counter_sample(netdissect_options *ndo, const u_char *p, u_int len)
{
	if (len < SFLOW_COUNTER_SAMPLE_LEN)
		return 1;
	uint32_t source = get_be32(p + 4);
	u_int records = get_be32(p + 8);
	ND_PRINT(" seqnum %u, type %u, idx %u, records %u", get_be32(p), SOURCE_TYPE(source),
	    SOURCE_INDEX(source), records);
	return sflow_print_counter_records(ndo, p + SFLOW_COUNTER_SAMPLE_LEN,
	    len - SFLOW_COUNTER_SAMPLE_LEN, records);
}

// Source type and index are separate words here, so they are printed as they are, without the
// SOURCE macros. The four interface words at offsets 24 to 39 are not printed, and the record
// count follows them at 40.
static int sflow_print_expanded_flow_sample(netdissect_options *ndo, const u_char *p, u_int len)
{
	if (len < SFLOW_EXPANDED_FLOW_SAMPLE_LEN)
		return 1;
	u_int records = get_be32(p + 40);
	ND_PRINT(" seqnum %u, type %u, idx %u, rate %u, pool %u, drops %u, records %u", get_be32(p),
	    get_be32(p + 4), get_be32(p + 8), get_be32(p + 12), get_be32(p + 16), get_be32(p + 20),
	    records);
	return sflow_print_flow_records(ndo, p + SFLOW_EXPANDED_FLOW_SAMPLE_LEN,
	    len - SFLOW_EXPANDED_FLOW_SAMPLE_LEN, records);
}

// Differs from the compact form only in the split source word, which moves the record count from
// offset 8 to 12; the records themselves are the same and share one walk.
static int sflow_print_expanded_counter_sample(netdissect_options *ndo, const u_char *p,
    u_int len)
{
	if (len < SFLOW_EXPANDED_COUNTER_SAMPLE_LEN)
		return 1;
	u_int records = get_be32(p + 12);
	ND_PRINT(" seqnum %u, type %u, idx %u, records %u", get_be32(p), get_be32(p + 4),
	    get_be32(p + 8), records);
	return sflow_print_counter_records(ndo, p + SFLOW_EXPANDED_COUNTER_SAMPLE_LEN,
	    len - SFLOW_EXPANDED_COUNTER_SAMPLE_LEN, records);
}

/* ---- The datagram -------------------------------------------------------- */

void sflow_print(const u_char *pptr, u_int len)
{
	netdissect_options *ndo = gndo;

	if (!have_bytes(ndo, pptr, SFLOW_HDRLEN))
		return nd_trunc(ndo, tstr);
	u_int version = get_be32(pptr);
	// Must precede every other field, since the layout read below is that of version 5.
	if (version != 5) {
		ND_PRINT("sFlow version %u packet not supported", version);
		return;
	}

	/* an IPv6 agent address takes 16 bytes, and the rest of the header moves */
	u_int addr_type = get_be32(pptr + 4);
	u_int hdrlen = SFLOW_HDRLEN;
	const char *agent;
	if (addr_type == SFLOW_AGENT_IPV6) {
		hdrlen += SFLOW_AGENT_IPV6_EXTRA;
		// The first check covered only 28 bytes; the longer header needs all 40 before the address
		// and the words behind it are read.
		if (!have_bytes(ndo, pptr, hdrlen))
			return nd_trunc(ndo, tstr);
		agent = ip6addr_string(pptr + SFLOW_AGENT_ADDR);
	} else {
		agent = ipaddr_string(pptr + SFLOW_AGENT_ADDR);
	}
	// Counting back from the end of the header serves both address sizes: h is at offset 12 in a
	// 28-byte header and at 24 in a 40-byte one.
	const u_char *h = pptr + hdrlen - 16; /* agent id, sequence number, uptime, samples */
	u_int nsamples = get_be32(h + 12);

	ND_PRINT("sFlowv%u, %s agent %s, agent-id %u", version,
	    addr_type == SFLOW_AGENT_IPV4 ? "IPv4" : "IPv6", agent, get_be32(h));
	// Without -v the header summary is the whole output, and no sample is touched.
	if (ndo->ndo_vflag < 1) {
		ND_PRINT(", length %u", len);
		return;
	}
	ND_PRINT(", seqnum %u, uptime %u, samples %u, length %u", get_be32(h + 4), get_be32(h + 8),
	    nsamples, len);
	// A datagram without samples ends here without a truncation mark. The length test also keeps
	// len - hdrlen below from wrapping when len is shorter than the header.
	if (nsamples == 0 || len <= hdrlen)
		return;

	const u_char *tptr = pptr + hdrlen;
	u_int tlen = len - hdrlen;
	// Stops at whichever runs out first, the announced samples or the bytes. Running out exactly
	// at a sample boundary ends quietly even if more samples were announced, but 1 to 7 leftover
	// bytes count as truncated.
	while (nsamples > 0 && tlen > 0) {
		if (tlen < SFLOW_SAMPLE_HDRLEN || !have_bytes(ndo, tptr, SFLOW_SAMPLE_HDRLEN))
			return nd_trunc(ndo, tstr);
		u_int type = get_be32(tptr) & 0x0fff;
		u_int slen = get_be32(tptr + 4);
		ND_PRINT("\n\t%s (%u), length %u,", tok2str(sflow_format_values, "Unknown", (int)type),
		    type, slen);
		// Either value ends the walk after its line is printed, with no truncation mark and
		// without looking at later samples.
		if (type == 0 || slen == 0)
			return;
		tptr += SFLOW_SAMPLE_HDRLEN;
		tlen -= SFLOW_SAMPLE_HDRLEN;
		// Both tests are needed: slen must fit in the datagram, or tlen would wrap below, and its
		// bytes must have been captured, because the sample and record printers do no capture
		// checks of their own.
		if (slen > tlen || !have_bytes(ndo, tptr, slen))
			return nd_trunc(ndo, tstr);

		int ret = 0;
		switch (type) {
		case SFLOW_FLOW_SAMPLE:
			ret = sflow_print_flow_sample(ndo, tptr, slen);
			break;
		case SFLOW_COUNTER_SAMPLE:
			ret = sflow_print_counter_sample(ndo, tptr, slen);
			break;
		case SFLOW_EXPANDED_FLOW_SAMPLE:
			ret = sflow_print_expanded_flow_sample(ndo, tptr, slen);
			break;
		case SFLOW_EXPANDED_COUNTER_SAMPLE:
			ret = sflow_print_expanded_counter_sample(ndo, tptr, slen);
			break;
		default:
			if (ndo->ndo_vflag <= 1)
				print_unknown_data(tptr, "\n\t    ", (int)slen);
			break;
		}
		// A sample whose own length or record count does not add up ends the datagram, even though
		// slen would still lead to the next sample.
		if (ret)
			return nd_trunc(ndo, tstr);
		tptr += slen;
		tlen -= slen;
		nsamples--;
	}
}

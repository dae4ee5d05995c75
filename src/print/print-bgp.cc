/*
 * BGP-4 (RFC 4271) over TCP port 179, with the multiprotocol extensions
 * (RFC 4760), 4-byte AS numbers (RFC 6793), communities (RFC 1997),
 * extended communities (RFC 4360), route refresh (RFC 2918), graceful
 * restart (RFC 4724), labelled routes (RFC 3107), layer-3 VPNs (RFC 4364),
 * layer-2 VPNs (RFC 4761), multicast VPNs (RFC 6514), route-target
 * membership (RFC 4684) and the attribute set (RFC 6368).
 *
 * Message header:
 *
 *   +---------------------------------------------------------+
 *   |                  marker (16 bytes of 0xff)              |
 *   +-----------------------------+---------------------------+
 *   |           length            |   type   |  body ...
 *   +-----------------------------+----------+
 *
 * The segment, each optional parameter, each path attribute and each route
 * bound what their contents may read: the captured end is lowered to the
 * end of the item while it is decoded, so a field that claims more than its
 * container holds ends in the truncation marker instead of decoding the
 * bytes of its neighbours.
 */
#include <stdarg.h>
#include <string.h>

#include "netdissect.h"
#include "tok-check.h"

// Prints the BGP messages found in one TCP segment as indented text, reading straight from the
// capture. bgp_print finds each marker, checks the length behind it and hands the whole message to
// bgp_header_print, which picks a printer by type. Updates go on through bgp_attrs_print and
// bgp_attr_print to the attribute printers, and multiprotocol routes go to a decoder chosen by
// address family pair. Decoders fill a text buffer and return a byte count or a negative code;
// printers return 0 on truncation, which travels back up and ends the walk. They share gndo and a
// few static string buffers.
#define BGP_MARKER_LEN 16
// The marker takes offsets 0 to 15, the length 16 and 17, and the type 18, so 19 is both the
// smallest legal message length and the offset of the body. The Open, Notification and Route
// Refresh printers index from the start of the message with such absolute offsets.
#define BGP_HDRLEN 19
#define BGP_OPEN_FIXED 29	  /* header + version, AS, hold time, ID, parameters length */
#define BGP_NOTIFICATION_FIXED 21 /* header + code, subcode */
#define BGP_ROUTE_REFRESH_LEN 23  /* header + AFI, reserved, SAFI */

enum {
	BGP_OPEN = 1,
	BGP_UPDATE = 2,
	BGP_NOTIFICATION = 3,
	BGP_KEEPALIVE = 4,
	BGP_ROUTE_REFRESH = 5,
};

enum {
	BGPTYPE_ORIGIN = 1,
	BGPTYPE_AS_PATH = 2,
	BGPTYPE_NEXT_HOP = 3,
	BGPTYPE_MULTI_EXIT_DISC = 4,
	BGPTYPE_LOCAL_PREF = 5,
	BGPTYPE_ATOMIC_AGGREGATE = 6,
	BGPTYPE_AGGREGATOR = 7,
	BGPTYPE_COMMUNITIES = 8,
	BGPTYPE_ORIGINATOR_ID = 9,
	BGPTYPE_CLUSTER_LIST = 10,
	BGPTYPE_DPA = 11,
	BGPTYPE_ADVERTISERS = 12,
	BGPTYPE_RCID_PATH = 13,
	BGPTYPE_MP_REACH_NLRI = 14,
	BGPTYPE_MP_UNREACH_NLRI = 15,
	BGPTYPE_EXTD_COMMUNITIES = 16,
	BGPTYPE_AS4_PATH = 17,
	BGPTYPE_AGGREGATOR4 = 18,
	BGPTYPE_PMSI_TUNNEL = 22,
	BGPTYPE_ATTR_SET = 128,
	BGPTYPE_RESERVED = 255,
};

/* Path attribute flags. */
#define BGP_ATTR_OPTIONAL 0x80
#define BGP_ATTR_TRANSITIVE 0x40
#define BGP_ATTR_PARTIAL 0x20
#define BGP_ATTR_EXTENDED_LEN 0x10
// These four bits have no letter in the printout; bgp_attr_flags_print shows them as a hex digit
// after a plus sign when one of them is set.
#define BGP_ATTR_UNASSIGNED 0x0f

/* How deep attribute sets inside attribute sets are followed. */
#define BGP_ATTR_SET_MAX_DEPTH 4

enum {
	BGP_OPT_AUTH = 1,
	BGP_OPT_CAP = 2,
};

enum {
	BGP_CAPCODE_MP = 1,
	BGP_CAPCODE_RR = 2,
	BGP_CAPCODE_ORF = 3,
	BGP_CAPCODE_RESTART = 64,
	BGP_CAPCODE_AS_NEW = 65,
	BGP_CAPCODE_DYN_CAP = 67,
	BGP_CAPCODE_RR_CISCO = 128,
};

enum {
	BGP_NOTIFY_MAJOR_MSG = 1,
	BGP_NOTIFY_MAJOR_OPEN = 2,
	BGP_NOTIFY_MAJOR_UPDATE = 3,
	BGP_NOTIFY_MAJOR_HOLDTIME = 4,
	BGP_NOTIFY_MAJOR_FSM = 5,
	BGP_NOTIFY_MAJOR_CEASE = 6,
	BGP_NOTIFY_MAJOR_CAP = 7,
};
#define BGP_NOTIFY_MINOR_CEASE_MAXPRFX 1

// The values must stay contiguous from BGP_AS_SET to BGP_CONFED_AS_SET, because
// bgp_attr_get_as_size tests for a known segment type with a range check on those two ends.
enum {
	BGP_AS_SET = 1,
	BGP_AS_SEQUENCE = 2,
	BGP_CONFED_AS_SEQUENCE = 3,
	BGP_CONFED_AS_SET = 4,
};

/* Address families and subsequent address families. */
#define AFNUM_INET 1
#define AFNUM_INET6 2
#define AFNUM_NSAP 3
#define AFNUM_VPLS 25
#define AFNUM_L2VPN 196

#define SAFNUM_UNICAST 1
#define SAFNUM_MULTICAST 2
#define SAFNUM_UNIMULTICAST 3
#define SAFNUM_LABUNICAST 4
#define SAFNUM_MULTICAST_VPN 5
#define SAFNUM_TUNNEL 64
#define SAFNUM_VPLS 65
#define SAFNUM_MDT 66
#define SAFNUM_VPNUNICAST 128
#define SAFNUM_VPNMULTICAST 129
#define SAFNUM_VPNUNIMULTICAST 130
#define SAFNUM_RT_ROUTING_INFO 132

/* An (AFI, SAFI) pair as one key. */
#define AFI_SAFI(afi, safi) ((afi) * 256 + (safi))

/* Well-known communities (RFC 1997). */
#define COMMUNITY_NO_EXPORT 0xffffff01
#define COMMUNITY_NO_ADVERT 0xffffff02
#define COMMUNITY_NO_EXPORT_SUBCONFED 0xffffff03

/* Extended community types (the whole 16-bit type field). */
#define BGP_EXT_COM_RT_0 0x0002
// For targets and origins the high byte of the type selects the layout of the six value bytes:
// 0x00 is a 2-byte AS and a 4-byte number, 0x01 an IPv4 address and a 2-byte number, 0x02 a 4-byte
// AS and a 2-byte number. bgp_extd_comm_print groups its cases that way.
#define BGP_EXT_COM_RT_1 0x0102
#define BGP_EXT_COM_RT_2 0x0202
#define BGP_EXT_COM_RO_0 0x0003
#define BGP_EXT_COM_RO_1 0x0103
#define BGP_EXT_COM_RO_2 0x0203
#define BGP_EXT_COM_LINKBAND 0x4004
#define BGP_EXT_COM_VPN_ORIGIN 0x0005
#define BGP_EXT_COM_VPN_ORIGIN2 0x0105
#define BGP_EXT_COM_VPN_ORIGIN3 0x0205
#define BGP_EXT_COM_VPN_ORIGIN4 0x8005
#define BGP_EXT_COM_OSPF_RTYPE 0x0306
#define BGP_EXT_COM_OSPF_RTYPE2 0x8000
#define BGP_EXT_COM_OSPF_RID 0x0107
#define BGP_EXT_COM_OSPF_RID2 0x8001
#define BGP_EXT_COM_L2INFO 0x800a
#define BGP_EXT_COM_EIGRP_GEN 0x8800
#define BGP_EXT_COM_EIGRP_METRIC_AS_DELAY 0x8801
#define BGP_EXT_COM_EIGRP_METRIC_REL_NH_BW 0x8802
#define BGP_EXT_COM_EIGRP_METRIC_LOAD_MTU 0x8803
#define BGP_EXT_COM_EIGRP_EXT_REMAS_REMID 0x8804
#define BGP_EXT_COM_EIGRP_EXT_REMPROTO_REMMETRIC 0x8805
#define BGP_EXT_COM_SOURCE_AS 0x0009
#define BGP_EXT_COM_VRF_RT_IMP 0x010b
#define BGP_EXT_COM_L2VPN_RT_0 0x000a
#define BGP_EXT_COM_L2VPN_RT_1 0xf10a

#define BGP_OSPF_RTYPE_EXT 5
#define BGP_OSPF_RTYPE_NSSA 7
#define BGP_OSPF_RTYPE_METRIC_TYPE 0x1

/* PMSI tunnel types (RFC 6514). */
enum {
	BGP_PMSI_TUNNEL_RSVP_P2MP = 1,
	BGP_PMSI_TUNNEL_LDP_P2MP = 2,
	BGP_PMSI_TUNNEL_PIM_SSM = 3,
	BGP_PMSI_TUNNEL_PIM_SM = 4,
	BGP_PMSI_TUNNEL_PIM_BIDIR = 5,
	BGP_PMSI_TUNNEL_INGRESS = 6,
	BGP_PMSI_TUNNEL_LDP_MP2MP = 7,
};

/* Multicast VPN route types (RFC 6514). */
enum {
	BGP_MVPN_INTRA_AS_I_PMSI = 1,
	BGP_MVPN_INTER_AS_I_PMSI = 2,
	BGP_MVPN_S_PMSI = 3,
	BGP_MVPN_INTRA_AS_SEG_LEAF = 4,
	BGP_MVPN_SOURCE_ACTIVE = 5,
	BGP_MVPN_SHARED_TREE_JOIN = 6,
	BGP_MVPN_SOURCE_TREE_JOIN = 7,
};

/* Layer-2 VPN NLRI TLVs. */
#define BGP_L2VPN_TLV_CIRCUIT_STATUS 1

/* Prefix decoder results besides the bytes consumed. */
#define DECODE_ILLEGAL (-1)
// The codes are negative so that they cannot be mistaken for a byte count. Keep this one apart
// from DECODE_NOFIT: bgp_mp_nlri_print reports truncation for the first and quietly ends the route
// list for the second.
#define DECODE_TRUNC (-2)
#define DECODE_NOFIT (-3)

#define BGP_RD_LEN 8
#define BGP_LABEL_LEN 3

/* ---- Tables ----------------------------------------------------------------- */

static constexpr struct tok bgp_msg_values[] = {
	{ BGP_OPEN, "Open" },
	{ BGP_UPDATE, "Update" },
	{ BGP_NOTIFICATION, "Notification" },
	{ BGP_KEEPALIVE, "Keepalive" },
	{ BGP_ROUTE_REFRESH, "Route Refresh" },
	{ 0, NULL }
};

static constexpr struct tok bgp_attr_values[] = {
	{ BGPTYPE_ORIGIN, "Origin" },
	{ BGPTYPE_AS_PATH, "AS Path" },
	{ BGPTYPE_NEXT_HOP, "Next Hop" },
	{ BGPTYPE_MULTI_EXIT_DISC, "Multi Exit Discriminator" },
	{ BGPTYPE_LOCAL_PREF, "Local Preference" },
	{ BGPTYPE_ATOMIC_AGGREGATE, "Atomic Aggregate" },
	{ BGPTYPE_AGGREGATOR, "Aggregator" },
	{ BGPTYPE_COMMUNITIES, "Community" },
	{ BGPTYPE_ORIGINATOR_ID, "Originator ID" },
	{ BGPTYPE_CLUSTER_LIST, "Cluster List" },
	{ BGPTYPE_DPA, "DPA" },
	{ BGPTYPE_ADVERTISERS, "Advertisers" },
	{ BGPTYPE_RCID_PATH, "RCID Path / Cluster ID" },
	{ BGPTYPE_MP_REACH_NLRI, "Multi-Protocol Reach NLRI" },
	{ BGPTYPE_MP_UNREACH_NLRI, "Multi-Protocol Unreach NLRI" },
	{ BGPTYPE_EXTD_COMMUNITIES, "Extended Community" },
	{ BGPTYPE_AS4_PATH, "AS4 Path" },
	{ BGPTYPE_AGGREGATOR4, "Aggregator4" },
	{ BGPTYPE_PMSI_TUNNEL, "PMSI Tunnel" },
	{ BGPTYPE_ATTR_SET, "Attribute Set" },
	{ BGPTYPE_RESERVED, "Reserved for development" },
	{ 0, NULL }
};

// The opening text carries its own trailing space, and bgp_as_path_print adds a space after each
// number, so a set of 1 and 2 comes out as "{ 1 2 }". The plain sequence is listed with an empty
// string because a type that is not in the table prints as "?".
static constexpr struct tok bgp_as_path_segment_open_values[] = {
	{ BGP_AS_SET, "{ " },
	{ BGP_AS_SEQUENCE, "" },
	{ BGP_CONFED_AS_SEQUENCE, "( " },
	{ BGP_CONFED_AS_SET, "({ " },
	{ 0, NULL }
};

static constexpr struct tok bgp_as_path_segment_close_values[] = {
	{ BGP_AS_SET, "}" },
	{ BGP_AS_SEQUENCE, "" },
	{ BGP_CONFED_AS_SEQUENCE, ")" },
	{ BGP_CONFED_AS_SET, "})" },
	{ 0, NULL }
};

static constexpr struct tok bgp_opt_values[] = {
	{ BGP_OPT_AUTH, "Authentication Information" },
	{ BGP_OPT_CAP, "Capabilities Advertisement" },
	{ 0, NULL }
};

static constexpr struct tok bgp_capcode_values[] = {
	{ BGP_CAPCODE_MP, "Multiprotocol Extensions" },
	{ BGP_CAPCODE_RR, "Route Refresh" },
	{ BGP_CAPCODE_ORF, "Cooperative Route Filtering" },
	{ BGP_CAPCODE_RESTART, "Graceful Restart" },
	{ BGP_CAPCODE_AS_NEW, "32-Bit AS Number" },
	{ BGP_CAPCODE_DYN_CAP, "Dynamic Capability" },
	{ BGP_CAPCODE_RR_CISCO, "Route Refresh (Cisco)" },
	{ 0, NULL }
};

static constexpr struct tok bgp_notify_major_values[] = {
	{ BGP_NOTIFY_MAJOR_MSG, "Message Header Error" },
	{ BGP_NOTIFY_MAJOR_OPEN, "OPEN Message Error" },
	{ BGP_NOTIFY_MAJOR_UPDATE, "UPDATE Message Error" },
	{ BGP_NOTIFY_MAJOR_HOLDTIME, "Hold Timer Expired" },
	{ BGP_NOTIFY_MAJOR_FSM, "Finite State Machine Error" },
	{ BGP_NOTIFY_MAJOR_CEASE, "Cease" },
	{ BGP_NOTIFY_MAJOR_CAP, "Capability Message Error" },
	{ 0, NULL }
};

// A subcode has a meaning only together with its major code, so there is one table per major code
// and the same number recurs with different texts. Hold timer and state machine errors have no
// table, and bgp_notification_print shows no subcode for them.
static constexpr struct tok bgp_notify_minor_msg_values[] = {
	{ 1, "Connection Not Synchronized" },
	{ 2, "Bad Message Length" },
	{ 3, "Bad Message Type" },
	{ 0, NULL }
};

static constexpr struct tok bgp_notify_minor_open_values[] = {
	{ 1, "Unsupported Version Number" },
	{ 2, "Bad Peer AS" },
	{ 3, "Bad BGP Identifier" },
	{ 4, "Unsupported Optional Parameter" },
	{ 5, "Authentication Failure" },
	{ 6, "Unacceptable Hold Time" },
	{ 7, "Capability Message Error" },
	{ 0, NULL }
};

static constexpr struct tok bgp_notify_minor_update_values[] = {
	{ 1, "Malformed Attribute List" },
	{ 2, "Unrecognized Well-known Attribute" },
	{ 3, "Missing Well-known Attribute" },
	{ 4, "Attribute Flags Error" },
	{ 5, "Attribute Length Error" },
	{ 6, "Invalid ORIGIN Attribute" },
	{ 7, "AS Routing Loop" },
	{ 8, "Invalid NEXT_HOP Attribute" },
	{ 9, "Optional Attribute Error" },
	{ 10, "Invalid Network Field" },
	{ 11, "Malformed AS_PATH" },
	{ 0, NULL }
};

static constexpr struct tok bgp_notify_minor_cap_values[] = {
	{ 1, "Invalid Action Value" },
	{ 2, "Invalid Capability Length" },
	{ 3, "Malformed Capability Value" },
	{ 4, "Unsupported Capability Code" },
	{ 0, NULL }
};

static constexpr struct tok bgp_notify_minor_cease_values[] = {
	{ 1, "Maximum Number of Prefixes Reached" },
	{ 2, "Administratively Shutdown" },
	{ 3, "Peer Unconfigured" },
	{ 4, "Administratively Reset" },
	{ 5, "Connection Rejected" },
	{ 6, "Other Configuration Change" },
	{ 7, "Connection Collision Resolution" },
	{ 0, NULL }
};

// Zero is a real key here and in the SAFI table, so the closing entry is told apart by its null
// text and not by its key.
static constexpr struct tok bgp_origin_values[] = {
	{ 0, "IGP" },
	{ 1, "EGP" },
	{ 2, "Incomplete" },
	{ 0, NULL }
};

static constexpr struct tok bgp_safi_values[] = {
	{ 0, "Reserved" },
	{ SAFNUM_UNICAST, "Unicast" },
	{ SAFNUM_MULTICAST, "Multicast" },
	{ SAFNUM_UNIMULTICAST, "Unicast+Multicast" },
	{ SAFNUM_LABUNICAST, "labeled Unicast" },
	{ SAFNUM_MULTICAST_VPN, "Multicast VPN" },
	{ SAFNUM_TUNNEL, "Tunnel" },
	{ SAFNUM_VPLS, "VPLS" },
	{ SAFNUM_MDT, "MDT" },
	{ SAFNUM_VPNUNICAST, "labeled VPN Unicast" },
	{ SAFNUM_VPNMULTICAST, "labeled VPN Multicast" },
	{ SAFNUM_VPNUNIMULTICAST, "labeled VPN Unicast+Multicast" },
	{ SAFNUM_RT_ROUTING_INFO, "Route Target Routing Information" },
	{ 0, NULL }
};

static constexpr struct tok bgp_pmsi_tunnel_values[] = {
	{ BGP_PMSI_TUNNEL_RSVP_P2MP, "RSVP-TE P2MP LSP" },
	{ BGP_PMSI_TUNNEL_LDP_P2MP, "LDP P2MP LSP" },
	{ BGP_PMSI_TUNNEL_PIM_SSM, "PIM-SSM Tree" },
	{ BGP_PMSI_TUNNEL_PIM_SM, "PIM-SM Tree" },
	{ BGP_PMSI_TUNNEL_PIM_BIDIR, "PIM-Bidir Tree" },
	{ BGP_PMSI_TUNNEL_INGRESS, "Ingress Replication" },
	{ BGP_PMSI_TUNNEL_LDP_MP2MP, "LDP MP2MP LSP" },
	{ 0, NULL }
};

static constexpr struct tok bgp_pmsi_flag_values[] = {
	{ 0x01, "Leaf Information required" },
	{ 0, NULL }
};

// These bits are tested on the whole 16-bit type, not on a separate flags field. Type 0x4004
// therefore prints as link-BW with the flag non-transitive, and 0x800a as layer2-info with
// vendor-specific.
static constexpr struct tok bgp_extd_comm_flag_values[] = {
	{ 0x8000, "vendor-specific" },
	{ 0x4000, "non-transitive" },
	{ 0, NULL }
};

static constexpr struct tok bgp_extd_comm_subtype_values[] = {
	{ BGP_EXT_COM_RT_0, "target" },
	{ BGP_EXT_COM_RT_1, "target" },
	{ BGP_EXT_COM_RT_2, "target" },
	{ BGP_EXT_COM_RO_0, "origin" },
	{ BGP_EXT_COM_RO_1, "origin" },
	{ BGP_EXT_COM_RO_2, "origin" },
	{ BGP_EXT_COM_LINKBAND, "link-BW" },
	{ BGP_EXT_COM_VPN_ORIGIN, "ospf-domain" },
	{ BGP_EXT_COM_VPN_ORIGIN2, "ospf-domain" },
	{ BGP_EXT_COM_VPN_ORIGIN3, "ospf-domain" },
	{ BGP_EXT_COM_VPN_ORIGIN4, "ospf-domain" },
	{ BGP_EXT_COM_OSPF_RTYPE, "ospf-route-type" },
	{ BGP_EXT_COM_OSPF_RTYPE2, "ospf-route-type" },
	{ BGP_EXT_COM_OSPF_RID, "ospf-router-id" },
	{ BGP_EXT_COM_OSPF_RID2, "ospf-router-id" },
	{ BGP_EXT_COM_L2INFO, "layer2-info" },
	{ BGP_EXT_COM_EIGRP_GEN, "eigrp-general-route (flag, tag)" },
	{ BGP_EXT_COM_EIGRP_METRIC_AS_DELAY, "eigrp-route-metric (AS, delay)" },
	{ BGP_EXT_COM_EIGRP_METRIC_REL_NH_BW, "eigrp-route-metric (reliability, nexthop, bandwidth)" },
	{ BGP_EXT_COM_EIGRP_METRIC_LOAD_MTU, "eigrp-route-metric (load, MTU)" },
	{ BGP_EXT_COM_EIGRP_EXT_REMAS_REMID, "eigrp-external-route (remote-AS, remote-ID)" },
	{ BGP_EXT_COM_EIGRP_EXT_REMPROTO_REMMETRIC,
	    "eigrp-external-route (remote-proto, remote-metric)" },
	{ BGP_EXT_COM_SOURCE_AS, "source-AS" },
	{ BGP_EXT_COM_VRF_RT_IMP, "vrf-route-import" },
	{ BGP_EXT_COM_L2VPN_RT_0, "l2vpn-id" },
	{ BGP_EXT_COM_L2VPN_RT_1, "l2vpn-id" },
	{ 0, NULL }
};

static constexpr struct tok bgp_extd_comm_ospf_rtype_values[] = {
	{ 1, "Router" },
	{ 2, "Network" },
	{ 3, "Summary" },
	{ BGP_OSPF_RTYPE_EXT, "External" },
	{ BGP_OSPF_RTYPE_NSSA, "NSSA External" },
	{ 129, "MPLS-VPN Sham" },
	{ 0, NULL }
};

static constexpr struct tok bgp_multicast_vpn_route_type_values[] = {
	{ BGP_MVPN_INTRA_AS_I_PMSI, "Intra-AS I-PMSI" },
	{ BGP_MVPN_INTER_AS_I_PMSI, "Inter-AS I-PMSI" },
	{ BGP_MVPN_S_PMSI, "S-PMSI" },
	{ BGP_MVPN_INTRA_AS_SEG_LEAF, "Intra-AS Segment-Leaf" },
	{ BGP_MVPN_SOURCE_ACTIVE, "Source-Active" },
	{ BGP_MVPN_SHARED_TREE_JOIN, "Shared Tree Join" },
	{ BGP_MVPN_SOURCE_TREE_JOIN, "Source Tree Join" },
	{ 0, NULL }
};

// The checks run at compile time, which is why the tables are constexpr. Tables looked up by value
// with tok2str go through tok_keys_unique, and the two flag tables read with bittok2str go through
// tok_bits_disjoint; a new table needs the check that fits its use.
static_assert(tok_keys_unique(bgp_msg_values));
static_assert(tok_keys_unique(bgp_attr_values));
static_assert(tok_keys_unique(bgp_as_path_segment_open_values));
static_assert(tok_keys_unique(bgp_as_path_segment_close_values));
static_assert(tok_keys_unique(bgp_opt_values));
static_assert(tok_keys_unique(bgp_capcode_values));
static_assert(tok_keys_unique(bgp_notify_major_values));
static_assert(tok_keys_unique(bgp_notify_minor_msg_values));
static_assert(tok_keys_unique(bgp_notify_minor_open_values));
static_assert(tok_keys_unique(bgp_notify_minor_update_values));
static_assert(tok_keys_unique(bgp_notify_minor_cap_values));
static_assert(tok_keys_unique(bgp_notify_minor_cease_values));
static_assert(tok_keys_unique(bgp_origin_values));
static_assert(tok_keys_unique(bgp_safi_values));
static_assert(tok_keys_unique(bgp_pmsi_tunnel_values));
static_assert(tok_bits_disjoint(bgp_pmsi_flag_values));
static_assert(tok_bits_disjoint(bgp_extd_comm_flag_values));
static_assert(tok_keys_unique(bgp_extd_comm_subtype_values));
static_assert(tok_keys_unique(bgp_extd_comm_ospf_rtype_values));
static_assert(tok_keys_unique(bgp_multicast_vpn_route_type_values));

/* ---- Helpers ---------------------------------------------------------------- */

/* Text appended into a caller's buffer; what no longer fits is dropped. */
struct bgp_text {
	// Borrowed from the caller, who must keep it alive as long as this object; nothing here frees
	// it.
	char *buf;
	size_t size;
	// Characters written so far, without the terminating null. It stays below size whenever size
	// is not zero, so buf + len is a valid place for the next piece.
	size_t len;

	// Terminates the buffer at once, so a decoder that returns before adding anything still leaves
	// a valid empty string. A buffer of size zero is not written to.
	bgp_text(char *b, size_t n) : buf(b), size(n), len(0)
	{
		if (size > 0)
			buf[0] = '\0';
	}

	// The format is argument 2 for the compiler's check because the hidden this pointer counts as
	// argument 1.
	void add(const char *fmt, ...) ND_PRINTFLIKE(2, 3)
	{
		// Covers a full buffer and a size of zero with one test. Writing it as len >= size - 1
		// would wrap around for size zero and let the call through.
		if (len + 1 >= size)
			return;
		va_list ap;
		va_start(ap, fmt);
		int n = vsnprintf(buf + len, size - len, fmt, ap);
		va_end(ap);
		// A negative result is an encoding error. Leaving len alone keeps the earlier text in
		// place and lets the next call write over whatever this one left.
		if (n < 0)
			return;
		// vsnprintf returns the length the text would have had, not what was stored. With size 8
		// and len 5, a 6-character text stores two characters and a null, len becomes 11 and is
		// pulled back to 7, the position of that null.
		len += (size_t)n;
		if (len >= size)
			len = size - 1;
	}
};

/* An AS number: "high.low" with -b for numbers beyond 16 bits. */
static const char *as_printf(char *buf, size_t size, u_int asnum)
{
	// With -b, 65546 prints as "1.10" (1 * 65536 + 10), while 65535 and below stay plain numbers.
	if (!gndo->ndo_bflag || asnum <= 0xffff)
		nd_snprintf(buf, size, "%u", asnum);
	else
		nd_snprintf(buf, size, "%u.%u", asnum >> 16, asnum & 0xffff);
	return buf;
}

static const char *as_string(u_int asnum)
{
	// One buffer shared by all calls: a second call overwrites the first result, so a single print
	// call can use as_string once. Code that needs its own copy passes a local buffer to
	// as_printf.
	static char astostr[20];
	return as_printf(astostr, sizeof(astostr), asnum);
}

/* The 20-bit label of three label bytes. */
static u_int bgp_label(const u_char *p)
{
	// The low four bits are not part of the label. The bytes 00 06 41 read as 0x000641, and
	// shifting by four gives 0x64, label 100; the lowest bit, set here, is what bgp_label_bos
	// looks at.
	return get_be24(p) >> 4;
}

static const char *bgp_label_bos(const u_char *p)
{
	// The route decoders read exactly one label, so a clear bottom-of-stack bit, which announces
	// further labels, is flagged in the output and the bytes after the label are still read as the
	// prefix.
	return (get_u8(p + 2) & 1) ? "(bottom)" : "(BOGUS: Bottom of Stack NOT set!)";
}

/*
 * A route distinguisher (RFC 4364): 2-byte type, then AS and number,
 * address and number, or 4-byte AS and number.  The 8 bytes are either
 * captured (the caller checked) or a local copy.
 */
static const char *bgp_vpn_rd_print(const u_char *pptr)
{
	// The result lives in this one buffer until the next call, so a print call may contain one
	// route distinguisher. It may also contain an as_string result, as that has a buffer of its
	// own.
	static char rd[64];
	// A local buffer is used here instead of as_string so that formatting a distinguisher does not
	// overwrite an AS number the caller has already placed in the same print call, as
	// decode_rt_routing_info does.
	char asbuf[20];

	switch (raw_be16(pptr)) {
	case 0:
		nd_snprintf(rd, sizeof(rd), "%u:%u (= %u.%u.%u.%u)", raw_be16(pptr + 2),
		    raw_be32(pptr + 4), pptr[4], pptr[5], pptr[6], pptr[7]);
		break;
	case 1:
		nd_snprintf(rd, sizeof(rd), "%u.%u.%u.%u:%u", pptr[2], pptr[3], pptr[4], pptr[5],
		    raw_be16(pptr + 6));
		break;
	// The 4-byte AS is also repeated byte by byte in dotted form, in parentheses, with the same
	// number after it.
	case 2:
		nd_snprintf(rd, sizeof(rd), "%s:%u (%u.%u.%u.%u:%u)",
		    as_printf(asbuf, sizeof(asbuf), raw_be32(pptr + 2)), raw_be16(pptr + 6),
		    pptr[2], pptr[3], pptr[4], pptr[5], raw_be16(pptr + 6));
		break;
	default:
		nd_snprintf(rd, sizeof(rd), "unknown RD format");
		break;
	}
	return rd;
}

/* An IPv4 or IPv6 address given by its length in bits; "" when not captured. */
static const char *bgp_vpn_ip_print(const u_char *pptr, u_int bitlen)
{
	static char bogus[40];

	// The bit length is what selects the family. For an Intra-AS I-PMSI route of length 12 the
	// caller passes (12 - 8) << 3 = 32, which is IPv4. Any length but 32 and 128 yields a message
	// instead of an address, and no address bytes are read.
	switch (bitlen) {
	case 32:
		return have_bytes(pptr, 4) ? getname(pptr) : "";
	case 128:
		return have_bytes(pptr, 16) ? getname6(pptr) : "";
	default:
		nd_snprintf(bogus, sizeof(bogus), "bogus address length %u", bitlen);
		return bogus;
	}
}

/*
 * A multicast source and group, each a length in bits and the address.
 * Returns the bytes used, or DECODE_TRUNC.
 */
static int bgp_vpn_sg_print(const u_char *pptr, bgp_text &t)
{
	// Counts the length bytes as well as the addresses, so the caller can find what follows. Two
	// IPv4 addresses give 1 + 4 + 1 + 4 = 10, and two zero lengths give 2.
	int total = 0;

	for (int i = 0; i < 2; i++) {
		if (!have_bytes(pptr, 1))
			return DECODE_TRUNC;
		u_int bits = get_u8(pptr);
		u_int bytes = bits / 8;
		pptr++;
		total++;
		// A length of zero means no address is present: nothing is printed for it and one byte is
		// used up.
		if (bits != 0) {
			if (!have_bytes(pptr, bytes))
				return DECODE_TRUNC;
			t.add(i == 0 ? ", Source %s" : ", Group %s", bgp_vpn_ip_print(pptr, bits));
		}
		pptr += bytes;
		total += (int)bytes;
	}
	return total;
}

/* Copies a prefix of plen bits and clears the bits past it. */
static void bgp_copy_prefix(u_char *dst, const u_char *src, u_int plen)
{
	// For a prefix of 20 bits three bytes are copied, and 0xff00 >> 4 = 0xff0, cut to a byte, is
	// the mask 0xf0 for the last one. A length of zero copies nothing and skips the mask, which
	// keeps dst[plenbytes - 1] from being touched. The caller must provide room for the rounded-up
	// byte count.
	u_int plenbytes = (plen + 7) / 8;
	memcpy(dst, src, plenbytes);
	if (plen % 8)
		dst[plenbytes - 1] &= (u_char)(0xff00 >> (plen % 8));
}

/* ---- Prefix decoders -------------------------------------------------------- */

/*
 * Each decoder reads one item of at most itemlen bytes at pptr, writes its
 * text into buf and returns the bytes consumed, or DECODE_ILLEGAL (a length
 * the family cannot have), DECODE_TRUNC (not captured) or DECODE_NOFIT (the
 * item runs past itemlen).
 */

/* IPv4 or IPv6 prefix: length in bits, then the prefix bytes. */
static int decode_prefix46(const u_char *pptr, u_int itemlen, char *buf, size_t buflen,
    u_int maxbits)
{
	// Zeroed because a prefix carries only its significant bytes: a /16 sends two, and the other
	// bytes of the address handed to getname must be zero.
	u_char addr[16] = {};

	if (!have_bytes(pptr, 1))
		return DECODE_TRUNC;
	u_int plen = get_u8(pptr);
	// This limit also protects addr, since at most 128 bits means at most 16 bytes are copied into
	// it. It must stay ahead of the copy.
	if (plen > maxbits)
		return DECODE_ILLEGAL;
	u_int plenbytes = (plen + 7) / 8;
	// The extra 1 is the length byte. This test compares with the room left in the enclosing item,
	// the next one with what was captured, and callers treat the two failures differently.
	if (1 + plenbytes > itemlen)
		return DECODE_NOFIT;
	if (!have_bytes(pptr + 1, plenbytes))
		return DECODE_TRUNC;
	bgp_copy_prefix(addr, pptr + 1, plen);
	nd_snprintf(buf, buflen, "%s/%u", maxbits == 32 ? getname(addr) : getname6(addr), plen);
	return (int)(1 + plenbytes);
}

static int decode_prefix4(const u_char *pptr, u_int itemlen, char *buf, size_t buflen)
{
	return decode_prefix46(pptr, itemlen, buf, buflen, 32);
}

static int decode_prefix6(const u_char *pptr, u_int itemlen, char *buf, size_t buflen)
{
	return decode_prefix46(pptr, itemlen, buf, buflen, 128);
}

/* Labelled prefix (RFC 3107): length, one label, the prefix. */
static int decode_labeled_prefix46(const u_char *pptr, u_int itemlen, char *buf, size_t buflen,
    u_int maxbits)
{
	u_char addr[16] = {};

	if (!have_bytes(pptr, 1))
		return DECODE_TRUNC;
	u_int plen = get_u8(pptr);
	// The length on the wire counts the 24 label bits too. The test must come before the
	// subtraction, as plen is unsigned and would wrap. A length of 48 leaves a /24 prefix, and the
	// route uses 1 + 3 + 3 = 7 bytes.
	if (plen < 24)
		return DECODE_ILLEGAL;
	plen -= 24;
	if (plen > maxbits)
		return DECODE_ILLEGAL;
	u_int plenbytes = (plen + 7) / 8;
	if (1 + BGP_LABEL_LEN + plenbytes > itemlen)
		return DECODE_NOFIT;
	if (!have_bytes(pptr + 1, BGP_LABEL_LEN + plenbytes))
		return DECODE_TRUNC;
	bgp_copy_prefix(addr, pptr + 4, plen);
	nd_snprintf(buf, buflen, "%s/%u, label:%u %s", maxbits == 32 ? getname(addr) : getname6(addr),
	    plen, bgp_label(pptr + 1), bgp_label_bos(pptr + 1));
	return (int)(4 + plenbytes);
}

static int decode_labeled_prefix4(const u_char *pptr, u_int itemlen, char *buf, size_t buflen)
{
	return decode_labeled_prefix46(pptr, itemlen, buf, buflen, 32);
}

static int decode_labeled_prefix6(const u_char *pptr, u_int itemlen, char *buf, size_t buflen)
{
	return decode_labeled_prefix46(pptr, itemlen, buf, buflen, 128);
}

/*
 * Labelled VPN prefix (RFC 4364): length, one label, the route
 * distinguisher, the prefix; for IPv4, IPv6 and NSAP addresses.
 */
enum bgp_vpn_family { VPN_IPV4, VPN_IPV6, VPN_NSAP };

static int decode_labeled_vpn_prefix(const u_char *pptr, u_int itemlen, char *buf,
    size_t buflen, enum bgp_vpn_family family)
{
	// Indexed by bgp_vpn_family, so the order must match the enum. The largest entry, 152 bits, is
	// what sets the 19 bytes of addr.
	static const u_int maxbits[] = { 32, 128, 152 };
	u_char addr[19] = {};

	if (!have_bytes(pptr, 1))
		return DECODE_TRUNC;
	u_int plen = get_u8(pptr);
	// The length counts 24 bits of label and 64 bits of route distinguisher before the prefix. A
	// value of 112 leaves a /24: label at offset 1, distinguisher at 4, prefix at 12, and 12 + 3 =
	// 15 bytes used.
	if (plen < 24 + 64)
		return DECODE_ILLEGAL;
	plen -= 24 + 64;
	if (plen > maxbits[family])
		return DECODE_ILLEGAL;
	u_int plenbytes = (plen + 7) / 8;
	if (1 + BGP_LABEL_LEN + BGP_RD_LEN + plenbytes > itemlen)
		return DECODE_NOFIT;
	if (!have_bytes(pptr + 1, BGP_LABEL_LEN + BGP_RD_LEN + plenbytes))
		return DECODE_TRUNC;
	bgp_copy_prefix(addr, pptr + 12, plen);
	const char *name = family == VPN_IPV4 ? getname(addr)
	    : family == VPN_IPV6	      ? getname6(addr)
					      : isonsap_string(addr, (int)plenbytes);
	nd_snprintf(buf, buflen, "RD: %s, %s/%u, label:%u %s", bgp_vpn_rd_print(pptr + 4), name, plen,
	    bgp_label(pptr + 1), bgp_label_bos(pptr + 1));
	return (int)(12 + plenbytes);
}

static int decode_labeled_vpn_prefix4(const u_char *pptr, u_int itemlen, char *buf,
    size_t buflen)
{
	return decode_labeled_vpn_prefix(pptr, itemlen, buf, buflen, VPN_IPV4);
}

static int decode_labeled_vpn_prefix6(const u_char *pptr, u_int itemlen, char *buf,
    size_t buflen)
{
	return decode_labeled_vpn_prefix(pptr, itemlen, buf, buflen, VPN_IPV6);
}

static int decode_labeled_vpn_clnp_prefix(const u_char *pptr, u_int itemlen, char *buf,
    size_t buflen)
{
	return decode_labeled_vpn_prefix(pptr, itemlen, buf, buflen, VPN_NSAP);
}

/* NSAP prefix: length in bits, then the prefix bytes. */
static int decode_clnp_prefix(const u_char *pptr, u_int itemlen, char *buf, size_t buflen)
{
	// 19 bytes hold the 152 bits allowed below. As with the other families, the bytes past the
	// prefix stay zero.
	u_char addr[19] = {};

	if (!have_bytes(pptr, 1))
		return DECODE_TRUNC;
	u_int plen = get_u8(pptr);
	if (plen > 152)
		return DECODE_ILLEGAL;
	u_int plenbytes = (plen + 7) / 8;
	if (1 + plenbytes > itemlen)
		return DECODE_NOFIT;
	if (!have_bytes(pptr + 1, plenbytes))
		return DECODE_TRUNC;
	bgp_copy_prefix(addr, pptr + 1, plen);
	nd_snprintf(buf, buflen, "%s/%u", isonsap_string(addr, (int)plenbytes), plen);
	return (int)(1 + plenbytes);
}

/* Multicast distribution tree (RFC 6037): RD, VPN address, group. */
static int decode_mdt_vpn_nlri(const u_char *pptr, u_int itemlen, char *buf, size_t buflen)
{
	if (!have_bytes(pptr, 1))
		return DECODE_TRUNC;
	// This route has one possible size: 128 bits is the 8-byte distinguisher and two 4-byte
	// addresses. With the length byte in front, they start at offsets 1, 9 and 13.
	if (get_u8(pptr) != 128)
		return DECODE_ILLEGAL;
	if (1 + BGP_RD_LEN + 4 + 4 > itemlen)
		return DECODE_NOFIT;
	if (!have_bytes(pptr + 1, BGP_RD_LEN + 4 + 4))
		return DECODE_TRUNC;
	nd_snprintf(buf, buflen, "RD: %s, VPN IP Address: %s, MC Group Address: %s",
	    bgp_vpn_rd_print(pptr + 1), getname(pptr + 9), getname(pptr + 13));
	return 1 + BGP_RD_LEN + 4 + 4;
}

/*
 * Route-target membership (RFC 4684): length in bits, origin AS, and a
 * route-target prefix of up to 64 bits.  Length 0 is the default route
 * target, which matches every route target.
 */
static int decode_rt_routing_info(const u_char *pptr, u_int itemlen, char *buf, size_t buflen)
{
	u_char route_target[BGP_RD_LEN] = {};

	if (!have_bytes(pptr, 1))
		return DECODE_TRUNC;
	u_int plen = get_u8(pptr);
	// Must be handled before the range check, which would reject zero. The route is just its
	// length byte, hence the return of 1.
	if (plen == 0) {
		nd_snprintf(buf, buflen, "default route target");
		return 1;
	}
	// 32 bits are the origin AS, which is required, and up to 64 more are the route target. A
	// length of 96 gives 8 target bytes and 13 bytes in total; with 32 the target is empty and its
	// 8 bytes stay zero.
	if (plen < 32 || plen > 96)
		return DECODE_ILLEGAL;
	u_int rtbits = plen - 32;
	u_int rtbytes = (rtbits + 7) / 8;
	if (1 + 4 + rtbytes > itemlen)
		return DECODE_NOFIT;
	if (!have_bytes(pptr + 1, 4 + rtbytes))
		return DECODE_TRUNC;
	bgp_copy_prefix(route_target, pptr + 5, rtbits);
	nd_snprintf(buf, buflen, "origin AS: %s, route target %s", as_string(get_be32(pptr + 1)),
	    bgp_vpn_rd_print(route_target));
	return (int)(5 + rtbytes);
}

/* Multicast VPN route (RFC 6514): type, length, then by type. */
static int decode_multicast_vpn(const u_char *pptr, u_int itemlen, char *buf, size_t buflen)
{
	bgp_text t(buf, buflen);

	if (!have_bytes(pptr, 2))
		return DECODE_TRUNC;
	u_int route_type = get_u8(pptr);
	u_int route_length = get_u8(pptr + 1);
	if (2 + route_length > itemlen)
		return DECODE_NOFIT;
	// From here on have_bytes cannot succeed past the end of this route, so a passing check also
	// proves that route_length covers those bytes. The subtractions from route_length below rely
	// on this to stay above zero.
	const nd_snapend_bound bound(pptr, 2 + route_length);
	const u_char *p = pptr + 2;

	t.add("Route-Type: %s (%u), length: %u",
	    tok2str(bgp_multicast_vpn_route_type_values, "Unknown", (int)route_type), route_type,
	    route_length);

	switch (route_type) {
	case BGP_MVPN_INTRA_AS_I_PMSI:
		if (!have_bytes(p, BGP_RD_LEN))
			return DECODE_TRUNC;
		// The originator has no length field of its own; whatever follows the distinguisher is the
		// address, and its size decides between IPv4 and IPv6.
		t.add(", RD: %s, Originator %s", bgp_vpn_rd_print(p),
		    bgp_vpn_ip_print(p + BGP_RD_LEN, (route_length - BGP_RD_LEN) << 3));
		break;
	case BGP_MVPN_INTER_AS_I_PMSI:
		if (!have_bytes(p, BGP_RD_LEN + 4))
			return DECODE_TRUNC;
		t.add(", RD: %s, Source-AS %s", bgp_vpn_rd_print(p),
		    as_string(get_be32(p + BGP_RD_LEN)));
		break;
	case BGP_MVPN_S_PMSI: {
		if (!have_bytes(p, BGP_RD_LEN))
			return DECODE_TRUNC;
		t.add(", RD: %s", bgp_vpn_rd_print(p));
		int sg = bgp_vpn_sg_print(p + BGP_RD_LEN, t);
		if (sg < 0)
			return sg;
		// The originator is what remains after the distinguisher, source and group. With
		// route_length 22 and two IPv4 addresses, used is 8 + 10 = 18 and the remaining 4 bytes
		// are passed on as 32 bits.
		u_int used = BGP_RD_LEN + (u_int)sg;
		t.add(", Originator %s", bgp_vpn_ip_print(p + used, (route_length - used) << 3));
		break;
	}
	case BGP_MVPN_SOURCE_ACTIVE: {
		if (!have_bytes(p, BGP_RD_LEN))
			return DECODE_TRUNC;
		t.add(", RD: %s", bgp_vpn_rd_print(p));
		int sg = bgp_vpn_sg_print(p + BGP_RD_LEN, t);
		if (sg < 0)
			return sg;
		break;
	}
	case BGP_MVPN_SHARED_TREE_JOIN:
	case BGP_MVPN_SOURCE_TREE_JOIN: {
		if (!have_bytes(p, BGP_RD_LEN + 4))
			return DECODE_TRUNC;
		t.add(", RD: %s, Source-AS %s", bgp_vpn_rd_print(p),
		    as_string(get_be32(p + BGP_RD_LEN)));
		int sg = bgp_vpn_sg_print(p + BGP_RD_LEN + 4, t);
		if (sg < 0)
			return sg;
		break;
	}
	case BGP_MVPN_INTRA_AS_SEG_LEAF:
	default:
		break;
	}
	// Returns the size the route declares, not the bytes that were interpreted, so a type with no
	// decoding here and extra bytes at the end of a known one are stepped over as a whole.
	return (int)(route_length + 2);
}

/*
 * Layer-2 VPN NLRI: a 16-bit length, then either RD and the BGP next hop
 * (the auto-discovery form), or RD, CE ID, label-block offset, label base
 * and TLVs whose lengths count bits (RFC 4761).
 */
static int decode_labeled_vpn_l2(const u_char *pptr, u_int itemlen, char *buf, size_t buflen)
{
	bgp_text t(buf, buflen);

	if (!have_bytes(pptr, 2))
		return DECODE_TRUNC;
	u_int tlen = get_be16(pptr);
	if (2 + tlen > itemlen)
		return DECODE_NOFIT;
	// A length of exactly 12 is what marks the auto-discovery form. The distinguisher sits at
	// offset 2, after the length field, and the next hop at 10.
	if (tlen == BGP_RD_LEN + 4) {
		if (!have_bytes(pptr + 2, tlen))
			return DECODE_TRUNC;
		t.add("RD: %s, BGPNH: %s", bgp_vpn_rd_print(pptr + 2), getname(pptr + 10));
		return (int)(tlen + 2);
	}
	// Lengths 13 to 17 cannot hold the 15 fixed bytes and a 3-byte TLV header. After this test and
	// the next, tlen is at least 18, so tlen - 15 further down cannot wrap.
	if (tlen > BGP_RD_LEN + 4 && tlen <= 17)
		return DECODE_TRUNC;
	if (tlen < BGP_RD_LEN + 4)
		return DECODE_ILLEGAL;

	const nd_snapend_bound bound(pptr, 2 + tlen);
	const u_char *p = pptr + 2;
	if (!have_bytes(p, 15))
		return DECODE_TRUNC;
	t.add("RD: %s, CE-ID: %u, Label-Block Offset: %u, Label Base %u", bgp_vpn_rd_print(p),
	    get_be16(p + 8), get_be16(p + 10), bgp_label(p + 12));
	// The fixed part is 8 bytes of distinguisher, 2 of CE ID, 2 of block offset and 3 of label
	// base. The rest of the declared length belongs to the TLVs.
	p += 15;
	u_int left = tlen - 15;

	while (left > 0) {
		if (left < 3)
			return DECODE_ILLEGAL;
		if (!have_bytes(p, 3))
			return DECODE_TRUNC;
		u_int tlv_type = get_u8(p);
		u_int tlv_bits = get_be16(p + 1);
		p += 3;
		left -= 3;
		// The TLV length counts bits and is rounded up to whole bytes: 12 bits occupy 2 bytes.
		u_int value_bytes = (tlv_bits + 7) / 8;

		if (tlv_type == BGP_L2VPN_TLV_CIRCUIT_STATUS) {
			t.add("\n\t\tcircuit status vector (%u) length: %u: 0x", tlv_type, tlv_bits);
			u_int shown = tlv_bits / 8 + 1;
			if (shown > left)
				shown = left;
			if (!have_bytes(p, shown))
				return DECODE_TRUNC;
			for (u_int i = 0; i < shown; i++)
				t.add("%02x", get_u8(p + i));
		} else {
			t.add("\n\t\tunknown TLV #%u, length: %u", tlv_type, tlv_bits);
		}
		// The value must fit in what is left, or the subtraction below would wrap and the loop
		// would run on. The error also discards the text gathered so far, since the buffer is
		// printed only for a decoded route.
		if (value_bytes > left)
			return DECODE_ILLEGAL;
		p += value_bytes;
		left -= value_bytes;
	}
	return (int)(tlen + 2);
}

/* ---- Path attributes -------------------------------------------------------- */

/*
 * The AS size of an AS_PATH: 2 when the value reads as a walk of segments
 * of 2-byte AS numbers (known segment types, ending exactly at the end),
 * otherwise 4.
 */
static u_int bgp_attr_get_as_size(u_int atype, const u_char *pptr, u_int len)
{
	// This attribute carries 4-byte numbers by definition, so there is nothing to guess.
	if (atype == BGPTYPE_AS4_PATH)
		return 4;
	const u_char *tptr = pptr;
	const u_char *end = pptr + len;
	while (tptr < end) {
		if ((size_t)(end - tptr) < 2 || !have_bytes(tptr, 2))
			return 4;
		u_int seg_type = get_u8(tptr);
		if (seg_type < BGP_AS_SET || seg_type > BGP_CONFED_AS_SET)
			return 4;
		// Two 4-byte numbers, 02 02 00 00 fd e9 00 00 fd ea, show how the guess works: read with
		// 2-byte numbers, the segment ends after 2 + 2 * 2 = 6 bytes, the next type is 0, which is
		// unknown, and the answer is 4. The bytes 02 02 fd e9 fd ea end exactly at 6 and give 2.
		size_t seg_len = 2 + (size_t)get_u8(tptr + 1) * 2;
		if (seg_len > (size_t)(end - tptr))
			return 4;
		tptr += seg_len;
	}
	return 2;
}

static int bgp_as_path_print(u_int atype, const u_char *pptr, u_int len)
{
	// A segment is a 2-byte header and numbers of 2 or 4 bytes, so a valid path has an even
	// length. Bad and empty paths return 1, so the attributes after them are still decoded.
	if (len % 2) {
		nd_printf("invalid len");
		return 1;
	}
	if (len == 0) {
		nd_printf("empty");
		return 1;
	}
	u_int as_size = bgp_attr_get_as_size(atype, pptr, len);
	const u_char *tptr = pptr;
	u_int left = len;
	while (left > 0) {
		if (left < 2 || !have_bytes(tptr, 2))
			return 0;
		u_int seg_type = get_u8(tptr);
		u_int count = get_u8(tptr + 1);
		tptr += 2;
		left -= 2;
		nd_printf("%s", tok2str(bgp_as_path_segment_open_values, "?", (int)seg_type));
		// The count comes from the packet and is not compared with the length in advance. Each
		// number is checked against the bytes left, and a count that is too large prints the
		// numbers that fit and then returns 0.
		for (u_int i = 0; i < count; i++) {
			if (left < as_size || !have_bytes(tptr, as_size))
				return 0;
			u_int asnum = as_size == 2 ? get_be16(tptr) : get_be32(tptr);
			nd_printf("%s ", as_string(asnum));
			tptr += as_size;
			left -= as_size;
		}
		nd_printf("%s", tok2str(bgp_as_path_segment_close_values, "?", (int)seg_type));
	}
	return 1;
}

static int bgp_extd_comm_print(const u_char *pptr, u_int len)
{
	char asbuf[20];

	// Entries are 8 bytes each. Refusing other lengths up front means the loop's subtraction of 8
	// lands exactly on zero.
	if (len % 8) {
		nd_printf("invalid len");
		return 1;
	}
	for (const u_char *tptr = pptr; len > 0; tptr += 8, len -= 8) {
		if (!have_bytes(tptr, 8))
			return 0;
		u_int etype = get_be16(tptr);
		nd_printf("\n\t    %s (0x%04x), Flags [%s]",
		    tok2str(bgp_extd_comm_subtype_values, "unknown extd community typecode",
			(int)etype),
		    etype, bittok2str(bgp_extd_comm_flag_values, "none", (int)etype));

		switch (etype) {
		case BGP_EXT_COM_RT_0:
		case BGP_EXT_COM_RO_0:
		case BGP_EXT_COM_L2VPN_RT_0:
			// The 4-byte number is printed a second time as an address, the same way
			// bgp_vpn_rd_print treats its type 0.
			nd_printf(": %u:%u (= %s)", get_be16(tptr + 2), get_be32(tptr + 4),
			    getname(tptr + 4));
			break;
		case BGP_EXT_COM_RT_1:
		case BGP_EXT_COM_RO_1:
		case BGP_EXT_COM_VRF_RT_IMP:
		case BGP_EXT_COM_L2VPN_RT_1:
			nd_printf(": %s:%u", getname(tptr + 2), get_be16(tptr + 6));
			break;
		case BGP_EXT_COM_RT_2:
		case BGP_EXT_COM_RO_2:
			nd_printf(": %s:%u", as_printf(asbuf, sizeof(asbuf), get_be32(tptr + 2)),
			    get_be16(tptr + 6));
			break;
		case BGP_EXT_COM_LINKBAND: {
			/* bytes 2..5 as the float, in bytes a second */
			uint32_t bits = get_be32(tptr + 2);
			float bw;
			static_assert(sizeof(bw) == sizeof(bits));
			memcpy(&bw, &bits, sizeof(bw));
			nd_printf(": bandwidth: %.3f Mbps", (double)(bw * 8 / 1000000));
			break;
		}
		case BGP_EXT_COM_VPN_ORIGIN:
		case BGP_EXT_COM_VPN_ORIGIN2:
		case BGP_EXT_COM_VPN_ORIGIN3:
		case BGP_EXT_COM_VPN_ORIGIN4:
		case BGP_EXT_COM_OSPF_RID:
		case BGP_EXT_COM_OSPF_RID2:
			nd_printf("%s", getname(tptr + 2));
			break;
		case BGP_EXT_COM_OSPF_RTYPE:
		case BGP_EXT_COM_OSPF_RTYPE2: {
			u_int rtype = get_u8(tptr + 6);
			nd_printf(": area:%s, router-type:%s, metric-type:%s%s", getname(tptr + 2),
			    tok2str(bgp_extd_comm_ospf_rtype_values, "unknown (0x%02x)", (int)rtype),
			    (get_u8(tptr + 7) & BGP_OSPF_RTYPE_METRIC_TYPE) ? "E2" : "",
			    (rtype == BGP_OSPF_RTYPE_EXT || rtype == BGP_OSPF_RTYPE_NSSA) ? "E1" : "");
			break;
		}
		case BGP_EXT_COM_L2INFO:
			nd_printf(": %s Control Flags [0x%02x]:MTU %u",
			    tok2str(l2vpn_encaps_values, "unknown encaps", get_u8(tptr + 2)),
			    get_u8(tptr + 3), get_be16(tptr + 4));
			break;
		case BGP_EXT_COM_SOURCE_AS:
			nd_printf(": AS %u", get_be16(tptr + 2));
			break;
		default:
			print_unknown_data(tptr, "\n\t      ", 8);
			break;
		}
	}
	return 1;
}

static int bgp_pmsi_tunnel_print(const u_char *pptr, u_int len)
{
	// The five bytes are flags, tunnel type and a 3-byte label. bgp_attr_print has already lowered
	// the captured end to the attribute, so passing this check means len is at least 5 and len - 5
	// does not wrap.
	if (!have_bytes(pptr, 5))
		return 0;
	u_int flags = get_u8(pptr);
	u_int tunnel_type = get_u8(pptr + 1);
	nd_printf("\n\t    Tunnel-type %s (%u), Flags [%s], MPLS Label %u",
	    tok2str(bgp_pmsi_tunnel_values, "Unknown", (int)tunnel_type), tunnel_type,
	    bittok2str(bgp_pmsi_flag_values, "none", (int)flags), bgp_label(pptr + 2));

	const u_char *tptr = pptr + 5;
	u_int left = len - 5;
	switch (tunnel_type) {
	case BGP_PMSI_TUNNEL_RSVP_P2MP:
		if (!have_bytes(tptr, 8))
			return 0;
		nd_printf("\n\t      Extended-Tunnel-ID %s, P2MP-ID 0x%08x", getname(tptr),
		    get_be32(tptr + 4));
		break;
	case BGP_PMSI_TUNNEL_LDP_P2MP:
	case BGP_PMSI_TUNNEL_LDP_MP2MP:
		if (!have_bytes(tptr, 8))
			return 0;
		nd_printf("\n\t      Root-Node %s, LSP-ID 0x%08x", getname(tptr), get_be32(tptr + 4));
		break;
	case BGP_PMSI_TUNNEL_PIM_SSM:
		if (!have_bytes(tptr, 8))
			return 0;
		nd_printf("\n\t      Root-Node %s, P-Group %s", getname(tptr), getname(tptr + 4));
		break;
	case BGP_PMSI_TUNNEL_PIM_SM:
	case BGP_PMSI_TUNNEL_PIM_BIDIR:
		if (!have_bytes(tptr, 8))
			return 0;
		nd_printf("\n\t      Sender %s, P-Group %s", getname(tptr), getname(tptr + 4));
		break;
	case BGP_PMSI_TUNNEL_INGRESS:
		if (!have_bytes(tptr, 4))
			return 0;
		nd_printf("\n\t      Tunnel-Endpoint %s", getname(tptr));
		break;
	default:
		// At higher verbosity bgp_attr_print dumps the whole attribute after this returns, so the
		// dump here is limited to the lower level to keep the bytes from appearing twice.
		if (gndo->ndo_vflag <= 1)
			print_unknown_data(tptr, "\n\t      ", (int)left);
		break;
	}
	return 1;
}

/* One (AFI, SAFI) pair as the MP attributes print it. */
static void bgp_afi_safi_print(u_int afi, u_int safi)
{
	nd_printf("\n\t    AFI: %s (%u), %sSAFI: %s (%u)", tok2str(af_values, "Unknown AFI", (int)afi),
	    afi, safi > 128 ? "vendor specific " : "",
	    tok2str(bgp_safi_values, "Unknown SAFI", (int)safi), safi);
}

// The common shape of the route decoders. On success they return at least 1, which is what lets
// the loop in bgp_mp_nlri_print move forward and end.
typedef int (*bgp_nlri_decoder)(const u_char *pptr, u_int itemlen, char *buf, size_t buflen);

/* The NLRI decoder of a pair, or null. */
static bgp_nlri_decoder bgp_nlri_decoder_of(u_int afi, u_int safi)
{
	// A SAFI is one byte, so afi * 256 + safi gives each pair its own key: IPv6 labelled unicast
	// is 2 * 256 + 4 = 516. A pair added here for reachable routes also needs a next hop case in
	// bgp_mp_nexthop_print.
	switch (AFI_SAFI(afi, safi)) {
	case AFI_SAFI(AFNUM_INET, SAFNUM_UNICAST):
	case AFI_SAFI(AFNUM_INET, SAFNUM_MULTICAST):
	case AFI_SAFI(AFNUM_INET, SAFNUM_UNIMULTICAST):
		return decode_prefix4;
	case AFI_SAFI(AFNUM_INET, SAFNUM_LABUNICAST):
		return decode_labeled_prefix4;
	case AFI_SAFI(AFNUM_INET, SAFNUM_MULTICAST_VPN):
	case AFI_SAFI(AFNUM_INET6, SAFNUM_MULTICAST_VPN):
		return decode_multicast_vpn;
	case AFI_SAFI(AFNUM_INET, SAFNUM_MDT):
		return decode_mdt_vpn_nlri;
	case AFI_SAFI(AFNUM_INET, SAFNUM_VPNUNICAST):
	case AFI_SAFI(AFNUM_INET, SAFNUM_VPNMULTICAST):
	case AFI_SAFI(AFNUM_INET, SAFNUM_VPNUNIMULTICAST):
		return decode_labeled_vpn_prefix4;
	case AFI_SAFI(AFNUM_INET, SAFNUM_RT_ROUTING_INFO):
		return decode_rt_routing_info;
	case AFI_SAFI(AFNUM_INET6, SAFNUM_UNICAST):
	case AFI_SAFI(AFNUM_INET6, SAFNUM_MULTICAST):
	case AFI_SAFI(AFNUM_INET6, SAFNUM_UNIMULTICAST):
		return decode_prefix6;
	case AFI_SAFI(AFNUM_INET6, SAFNUM_LABUNICAST):
		return decode_labeled_prefix6;
	case AFI_SAFI(AFNUM_INET6, SAFNUM_VPNUNICAST):
	case AFI_SAFI(AFNUM_INET6, SAFNUM_VPNMULTICAST):
	case AFI_SAFI(AFNUM_INET6, SAFNUM_VPNUNIMULTICAST):
		return decode_labeled_vpn_prefix6;
	case AFI_SAFI(AFNUM_NSAP, SAFNUM_UNICAST):
	case AFI_SAFI(AFNUM_NSAP, SAFNUM_MULTICAST):
	case AFI_SAFI(AFNUM_NSAP, SAFNUM_UNIMULTICAST):
		return decode_clnp_prefix;
	case AFI_SAFI(AFNUM_NSAP, SAFNUM_VPNUNICAST):
	case AFI_SAFI(AFNUM_NSAP, SAFNUM_VPNMULTICAST):
	case AFI_SAFI(AFNUM_NSAP, SAFNUM_VPNUNIMULTICAST):
		return decode_labeled_vpn_clnp_prefix;
	case AFI_SAFI(AFNUM_VPLS, SAFNUM_VPLS):
	case AFI_SAFI(AFNUM_L2VPN, SAFNUM_VPNUNICAST):
	case AFI_SAFI(AFNUM_L2VPN, SAFNUM_VPNMULTICAST):
	case AFI_SAFI(AFNUM_L2VPN, SAFNUM_VPNUNIMULTICAST):
		return decode_labeled_vpn_l2;
	default:
		return NULL;
	}
}

/* The pairs an MP_REACH_NLRI attribute is decoded for. */
static int bgp_mp_reach_supported(u_int afi, u_int safi)
{
	// IPv6 multicast VPN has a route decoder but no next hop case in bgp_mp_nexthop_print, so it
	// is turned away for announcements. Withdrawals carry no next hop, and bgp_mp_unreach_print
	// still decodes the pair.
	if (afi == AFNUM_INET6 && safi == SAFNUM_MULTICAST_VPN)
		return 0;
	return bgp_nlri_decoder_of(afi, safi) != NULL;
}

/*
 * The NLRI of an MP attribute, from tptr to the end of the attribute.
 * Returns 0 on truncation.
 */
static int bgp_mp_nlri_print(const u_char *tptr, const u_char *end, bgp_nlri_decoder decode)
{
	// Reused for each route. A decoder may leave partial text in it before failing, which is why
	// it is printed only after the error codes have been ruled out.
	char buf[2048];

	while (tptr < end) {
		// The decoder gets all the bytes left in the attribute as its limit, since a route's own
		// size is known only once its length field has been read.
		int advance = decode(tptr, (u_int)(end - tptr), buf, sizeof(buf));
		if (advance == DECODE_ILLEGAL) {
			nd_printf(decode == decode_labeled_vpn_l2 ? "\n\t    (illegal length)"
							       : "\n\t    (illegal prefix length)");
			return 1;
		}
		if (advance == DECODE_TRUNC)
			return 0;
		// A route that claims more than the attribute holds ends the list without a message, and
		// the next attribute is still decoded. A route that was not captured returns 0 instead and
		// stops the update.
		if (advance == DECODE_NOFIT)
			return 1;
		nd_printf("\n\t      %s", buf);
		tptr += advance;
	}
	return 1;
}

/* The next hops of an MP_REACH_NLRI; returns 0 on truncation, 2 to end the attribute. */
static int bgp_mp_nexthop_print(u_int afi, u_int safi, const u_char *tptr, u_int tlen,
    const u_char *pptr, u_int len)
{
	// The field may hold several next hops in a row, for example 32 bytes for two IPv6 addresses,
	// and they are printed with commas between them.
	while (tlen > 0) {
		u_int used;
		switch (AFI_SAFI(afi, safi)) {
		case AFI_SAFI(AFNUM_INET, SAFNUM_UNICAST):
		case AFI_SAFI(AFNUM_INET, SAFNUM_MULTICAST):
		case AFI_SAFI(AFNUM_INET, SAFNUM_UNIMULTICAST):
		case AFI_SAFI(AFNUM_INET, SAFNUM_LABUNICAST):
		case AFI_SAFI(AFNUM_INET, SAFNUM_MULTICAST_VPN):
		case AFI_SAFI(AFNUM_INET, SAFNUM_MDT):
		case AFI_SAFI(AFNUM_INET, SAFNUM_RT_ROUTING_INFO):
		case AFI_SAFI(AFNUM_VPLS, SAFNUM_VPLS):
		case AFI_SAFI(AFNUM_L2VPN, SAFNUM_VPNUNICAST):
		case AFI_SAFI(AFNUM_L2VPN, SAFNUM_VPNMULTICAST):
		case AFI_SAFI(AFNUM_L2VPN, SAFNUM_VPNUNIMULTICAST):
			used = 4;
			// This break leaves the switch with used larger than tlen; the shared check after the
			// switch then prints the error. The other fixed-size cases work the same way.
			if (tlen < used)
				break;
			if (!have_bytes(tptr, used))
				return 0;
			nd_printf("%s", getname(tptr));
			break;
		case AFI_SAFI(AFNUM_INET, SAFNUM_VPNUNICAST):
		case AFI_SAFI(AFNUM_INET, SAFNUM_VPNMULTICAST):
		case AFI_SAFI(AFNUM_INET, SAFNUM_VPNUNIMULTICAST):
			used = BGP_RD_LEN + 4;
			if (tlen < used)
				break;
			if (!have_bytes(tptr, used))
				return 0;
			nd_printf("RD: %s, %s", bgp_vpn_rd_print(tptr), getname(tptr + BGP_RD_LEN));
			break;
		case AFI_SAFI(AFNUM_INET6, SAFNUM_UNICAST):
		case AFI_SAFI(AFNUM_INET6, SAFNUM_MULTICAST):
		case AFI_SAFI(AFNUM_INET6, SAFNUM_UNIMULTICAST):
		case AFI_SAFI(AFNUM_INET6, SAFNUM_LABUNICAST):
			used = 16;
			if (tlen < used)
				break;
			if (!have_bytes(tptr, used))
				return 0;
			nd_printf("%s", getname6(tptr));
			break;
		case AFI_SAFI(AFNUM_INET6, SAFNUM_VPNUNICAST):
		case AFI_SAFI(AFNUM_INET6, SAFNUM_VPNMULTICAST):
		case AFI_SAFI(AFNUM_INET6, SAFNUM_VPNUNIMULTICAST):
			used = BGP_RD_LEN + 16;
			if (tlen < used)
				break;
			if (!have_bytes(tptr, used))
				return 0;
			nd_printf("RD: %s, %s", bgp_vpn_rd_print(tptr), getname6(tptr + BGP_RD_LEN));
			break;
		case AFI_SAFI(AFNUM_NSAP, SAFNUM_UNICAST):
		case AFI_SAFI(AFNUM_NSAP, SAFNUM_MULTICAST):
		case AFI_SAFI(AFNUM_NSAP, SAFNUM_UNIMULTICAST):
			// NSAP addresses vary in length and carry no size of their own here, so the whole
			// field is taken as a single next hop.
			used = tlen;
			if (!have_bytes(tptr, used))
				return 0;
			nd_printf("%s", isonsap_string(tptr, (int)used));
			break;
		case AFI_SAFI(AFNUM_NSAP, SAFNUM_VPNUNICAST):
		case AFI_SAFI(AFNUM_NSAP, SAFNUM_VPNMULTICAST):
		case AFI_SAFI(AFNUM_NSAP, SAFNUM_VPNUNIMULTICAST): {
			used = tlen;
			// With no address byte after the distinguisher, used is set to 9, which is more than
			// tlen can be here, so that the check after the switch reports the bad length.
			if (tlen <= BGP_RD_LEN) {
				used = BGP_RD_LEN + 1;
				break;
			}
			if (!have_bytes(tptr, used))
				return 0;
			const u_char *nsap = tptr + BGP_RD_LEN;
			u_int nsap_len = tlen - BGP_RD_LEN;
			nd_printf("RD: %s, %s", bgp_vpn_rd_print(tptr), isonsap_string(nsap, (int)nsap_len));
			/* IPv4 (RFC 4659-style mapped) and IPv6 addresses inside the NSAP */
			if (nsap_len >= 8 && get_be32(nsap) == 0x47000601)
				nd_printf(" = %s", getname(nsap + 4));
			else if (nsap_len >= 19 && get_be24(nsap) == 0x350000)
				nd_printf(" = %s", getname6(nsap + 3));
			break;
		}
		default:
			nd_printf("no AFI %u/SAFI %u decoder", afi, safi);
			if (gndo->ndo_vflag <= 1)
				print_unknown_data(pptr, "\n\t    ", (int)len);
			return 2;
		}
		// Keeps tlen - used from wrapping. It returns 1, not 0, so the caller skips the field by
		// its declared length and still prints the routes.
		if (tlen < used) {
			nd_printf("invalid len");
			return 1;
		}
		tptr += used;
		tlen -= used;
		if (tlen > 0)
			nd_printf(", ");
	}
	return 1;
}

static int bgp_mp_reach_print(const u_char *pptr, u_int len)
{
	const u_char *end = pptr + len;

	if (!have_bytes(pptr, 3))
		return 0;
	u_int afi = get_be16(pptr);
	u_int safi = get_u8(pptr + 2);
	bgp_afi_safi_print(afi, safi);
	if (!bgp_mp_reach_supported(afi, safi)) {
		nd_printf("\n\t    no AFI %u / SAFI %u decoder", afi, safi);
		if (gndo->ndo_vflag <= 1)
			print_unknown_data(pptr, "\n\t    ", (int)len);
		return 1;
	}
	// The first three bytes are the AFI and SAFI; the next hop length, next hops, SNPA count, SNPA
	// entries and routes follow in that order, and each part's position depends on the sizes
	// before it.
	const u_char *tptr = pptr + 3;

	if (!have_bytes(tptr, 1))
		return 0;
	u_int nhlen = get_u8(tptr);
	tptr++;
	if (nhlen > 0) {
		// The next hops must lie inside the attribute; otherwise the step over them would put tptr
		// past end.
		if ((size_t)(end - tptr) < nhlen)
			return 0;
		nd_printf("\n\t    nexthop: ");
		int r = bgp_mp_nexthop_print(afi, safi, tptr, nhlen, pptr, len);
		// A 2 says that the attribute was already dealt with, so it becomes a normal return, while
		// 0 is passed on as truncation.
		if (r != 1)
			return r == 2 ? 1 : 0;
		tptr += nhlen;
	}
	nd_printf(", nh-length: %u", nhlen);

	if (!have_bytes(tptr, 1))
		return 0;
	u_int snpa = get_u8(tptr);
	tptr++;
	if (snpa == 0) {
		nd_printf(", no SNPA");
	} else {
		nd_printf("\n\t    %u SNPA", snpa);
		// Entries are one length byte and that many bytes of data, and their contents are skipped.
		// The second check starts at the length byte itself, hence 1 + snpa_len.
		for (; snpa > 0; snpa--) {
			if (!have_bytes(tptr, 1))
				return 0;
			u_int snpa_len = get_u8(tptr);
			nd_printf("\n\t      %u bytes", snpa_len);
			if (!have_bytes(tptr, 1 + snpa_len))
				return 0;
			tptr += 1 + snpa_len;
		}
	}

	return bgp_mp_nlri_print(tptr, end, bgp_nlri_decoder_of(afi, safi));
}

static int bgp_mp_unreach_print(const u_char *pptr, u_int len)
{
	if (!have_bytes(pptr, 3))
		return 0;
	u_int afi = get_be16(pptr);
	u_int safi = get_u8(pptr + 2);
	bgp_afi_safi_print(afi, safi);
	// Three bytes are just the AFI and SAFI with no routes, which marks the end of the initial
	// table for that family. A shorter value has already failed the check above.
	if (len == 3)
		nd_printf("\n\t      End-of-Rib Marker (empty NLRI)");
	if (len <= 3)
		return 1;

	bgp_nlri_decoder decode = bgp_nlri_decoder_of(afi, safi);
	if (decode == NULL) {
		nd_printf("no AFI %u / SAFI %u decoder", afi, safi);
		if (gndo->ndo_vflag <= 1)
			print_unknown_data(pptr, "\n\t    ", (int)len);
		return 1;
	}
	return bgp_mp_nlri_print(pptr + 3, pptr + len, decode);
}

// Declared ahead because the two functions call each other: bgp_attrs_print walks a list and calls
// this for each value, and an Attribute Set value is itself a list.
static int bgp_attr_print(u_int atype, const u_char *pptr, u_int len, int depth);

static void bgp_attr_flags_print(u_int aflags)
{
	// With no flag set, the brackets and the colon that would lead into the value are both left
	// out.
	if (aflags == 0)
		return;
	// The letters keep a fixed order: 0x40 prints as [T], 0xd0 as [OTE], and 0xc1 as [OT+1].
	nd_printf(", Flags [%s%s%s%s", (aflags & BGP_ATTR_OPTIONAL) ? "O" : "",
	    (aflags & BGP_ATTR_TRANSITIVE) ? "T" : "", (aflags & BGP_ATTR_PARTIAL) ? "P" : "",
	    (aflags & BGP_ATTR_EXTENDED_LEN) ? "E" : "");
	if (aflags & BGP_ATTR_UNASSIGNED)
		nd_printf("+%x", aflags & BGP_ATTR_UNASSIGNED);
	nd_printf("]: ");
}

/*
 * A list of path attributes of len bytes, each line begun with indent.
 * Returns 0 when an attribute is cut short or runs past the list.
 */
static int bgp_attrs_print(const u_char *pptr, u_int len, const char *indent, int depth)
{
	while (len > 0) {
		if (len < 2 || !have_bytes(pptr, 2))
			return 0;
		u_int aflags = get_u8(pptr);
		u_int atype = get_u8(pptr + 1);
		// The header is flags, type and a length of one byte, or of two bytes when the extended
		// length flag is set, so the value starts at offset 3 or 4.
		u_int aoff = (aflags & BGP_ATTR_EXTENDED_LEN) ? 4 : 3;
		if (len < aoff || !have_bytes(pptr, aoff))
			return 0;
		u_int alen = aoff == 4 ? get_be16(pptr + 2) : get_u8(pptr + 2);
		pptr += aoff;
		len -= aoff;

		nd_printf("%s%s (%u), length: %u", indent,
		    tok2str(bgp_attr_values, "Unknown Attribute", (int)atype), atype, alen);
		bgp_attr_flags_print(aflags);
		// Tested after the header line is printed, so the reader sees the type and the claimed
		// length of an attribute that is cut short. The test also keeps the later len -= alen from
		// wrapping.
		if (alen > len || !have_bytes(pptr, alen))
			return 0;
		if (!bgp_attr_print(atype, pptr, alen, depth))
			return 0;
		pptr += alen;
		len -= alen;
	}
	return 1;
}

/*
 * The value of one path attribute.  Returns 1, or 0 on truncation (the
 * caller prints the marker).
 */
static int bgp_attr_print(u_int atype, const u_char *pptr, u_int len, int depth)
{
	// Holds the captured end at the end of this value while it is decoded. The printers called
	// below depend on it: their have_bytes checks then also guard against a field that runs into
	// the next attribute.
	const nd_snapend_bound bound(pptr, len);
	char asbuf[20];
	int ok = 1;

	switch (atype) {
	case BGPTYPE_ORIGIN:
		if (len != 1) {
			nd_printf("invalid len");
			break;
		}
		if (!have_bytes(pptr, 1))
			return 0;
		nd_printf("%s", tok2str(bgp_origin_values, "Unknown Origin Typecode", get_u8(pptr)));
		break;

	case BGPTYPE_AS_PATH:
	case BGPTYPE_AS4_PATH:
		ok = bgp_as_path_print(atype, pptr, len);
		break;

	case BGPTYPE_NEXT_HOP:
	case BGPTYPE_ORIGINATOR_ID:
		if (len != 4) {
			nd_printf("invalid len");
			break;
		}
		if (!have_bytes(pptr, 4))
			return 0;
		nd_printf("%s", getname(pptr));
		break;

	case BGPTYPE_MULTI_EXIT_DISC:
	case BGPTYPE_LOCAL_PREF:
		if (len != 4) {
			nd_printf("invalid len");
			break;
		}
		if (!have_bytes(pptr, 4))
			return 0;
		nd_printf("%u", get_be32(pptr));
		break;

	case BGPTYPE_ATOMIC_AGGREGATE:
		if (len != 0)
			nd_printf("invalid len");
		break;

	case BGPTYPE_AGGREGATOR:
	case BGPTYPE_AGGREGATOR4: {
		// Six bytes are a 2-byte AS and an address, eight a 4-byte AS and an address. The 4-byte
		// variant with six bytes is refused, because as_size is then 4 and eight are required.
		u_int as_size = len == 6 && atype == BGPTYPE_AGGREGATOR ? 2 : 4;
		if (len != as_size + 4) {
			nd_printf("invalid len");
			break;
		}
		if (!have_bytes(pptr, len))
			return 0;
		nd_printf(" AS #%s, origin %s",
		    as_printf(asbuf, sizeof(asbuf), as_size == 2 ? get_be16(pptr) : get_be32(pptr)),
		    getname(pptr + as_size));
		break;
	}

	case BGPTYPE_COMMUNITIES:
		if (len % 4) {
			nd_printf("invalid len");
			break;
		}
		// The length is a multiple of 4, so tptr lands exactly on the end. Checking entry by entry
		// prints the communities before a missing one.
		for (const u_char *tptr = pptr; tptr < pptr + len; tptr += 4) {
			if (!have_bytes(tptr, 4))
				return 0;
			uint32_t comm = get_be32(tptr);
			switch (comm) {
			case COMMUNITY_NO_EXPORT:
				nd_printf(" NO_EXPORT");
				break;
			case COMMUNITY_NO_ADVERT:
				nd_printf(" NO_ADVERTISE");
				break;
			case COMMUNITY_NO_EXPORT_SUBCONFED:
				nd_printf(" NO_EXPORT_SUBCONFED");
				break;
			default:
				// Shown as two 16-bit halves: 0xfde80064 prints as 65000:100. The comma follows
				// only when another community comes after it.
				nd_printf("%u:%u%s", comm >> 16, comm & 0xffff,
				    tptr + 4 < pptr + len ? ", " : "");
				break;
			}
		}
		break;

	case BGPTYPE_CLUSTER_LIST:
		if (len % 4) {
			nd_printf("invalid len");
			break;
		}
		for (const u_char *tptr = pptr; tptr < pptr + len; tptr += 4) {
			if (!have_bytes(tptr, 4))
				return 0;
			nd_printf("%s%s", getname(tptr), tptr + 4 < pptr + len ? ", " : "");
		}
		break;

	case BGPTYPE_MP_REACH_NLRI:
		ok = bgp_mp_reach_print(pptr, len);
		break;

	case BGPTYPE_MP_UNREACH_NLRI:
		ok = bgp_mp_unreach_print(pptr, len);
		break;

	case BGPTYPE_EXTD_COMMUNITIES:
		ok = bgp_extd_comm_print(pptr, len);
		break;

	case BGPTYPE_PMSI_TUNNEL:
		ok = bgp_pmsi_tunnel_print(pptr, len);
		break;

	case BGPTYPE_ATTR_SET:
		if (len < 4) {
			nd_printf("invalid len");
			break;
		}
		if (!have_bytes(pptr, 4))
			return 0;
		nd_printf("\n\t    Origin AS: %s", as_string(get_be32(pptr)));
		// A set in the update itself is at depth 0 and its contents at depth 1. Sets at depths 0
		// to 3 are opened, and one at depth 4 shows its origin AS and goes no further. As the
		// depth grows with each level, the recursion and its stack use stay bounded whatever the
		// packet nests.
		if (depth >= BGP_ATTR_SET_MAX_DEPTH) {
			/* Sets inside sets are not followed without end. */
			nd_printf("\n\t      (nested Attribute Set not decoded)");
			return 1;
		}
		/* The contained attributes use up the value: no dump of it. */
		return bgp_attrs_print(pptr + 4, len - 4, "\n\t      ", depth + 1);

	default:
		nd_printf("\n\t    no Attribute %u decoder", atype);
		// At higher verbosity the common dump below prints the value, so dumping it here as well
		// would show it twice.
		if (gndo->ndo_vflag <= 1)
			print_unknown_data(pptr, "\n\t    ", (int)len);
		break;
	}
	if (!ok)
		return 0;

	// Attributes that break out of the switch get here, including those with an invalid length, so
	// their raw bytes can still be seen. An Attribute Set returns earlier, and its contained
	// attributes are dumped one by one.
	if (gndo->ndo_vflag > 1 && len > 0) {
		if (!have_bytes(pptr, len))
			return 0;
		print_unknown_data(pptr, "\n\t    ", (int)len);
	}
	return 1;
}

/* ---- Messages --------------------------------------------------------------- */

static int bgp_capabilities_print(const u_char *opt, u_int caps_len)
{
	// Limits the reads to this optional parameter, so a capability whose length runs past it ends
	// in the marker instead of taking bytes from the next parameter.
	const nd_snapend_bound bound(opt, caps_len);
	u_int i = 0;

	while (i < caps_len) {
		if (!have_bytes(opt + i, 2)) {
			nd_printf("[|BGP]");
			return 0;
		}
		u_int cap_type = get_u8(opt + i);
		u_int cap_len = get_u8(opt + i + 1);
		const u_char *cap = opt + i + 2;
		if (!have_bytes(cap, cap_len)) {
			nd_printf("[|BGP]");
			return 0;
		}
		nd_printf("\n\t      %s (%u), length: %u",
		    tok2str(bgp_capcode_values, "Unknown", (int)cap_type), cap_type, cap_len);

		switch (cap_type) {
		case BGP_CAPCODE_MP:
			// The value is a 2-byte AFI, a byte that is skipped and the SAFI at offset 3, so fewer
			// than 4 bytes cannot be read as one.
			if (cap_len < 4) {
				nd_printf("[|BGP]");
				return 0;
			}
			nd_printf("\n\t\tAFI %s (%u), SAFI %s (%u)",
			    tok2str(af_values, "Unknown", get_be16(cap)), get_be16(cap),
			    tok2str(bgp_safi_values, "Unknown", get_u8(cap + 3)), get_u8(cap + 3));
			break;
		case BGP_CAPCODE_RESTART: {
			if (cap_len < 2) {
				nd_printf("[|BGP]");
				return 0;
			}
			// The top bit is the restart flag and the low 12 bits are the time: 0x8078 prints as R
			// and 120 seconds.
			nd_printf("\n\t\tRestart Flags: [%s], Restart Time %us",
			    (get_u8(cap) & 0x80) ? "R" : "none", get_be16(cap) & 0xfff);
			const u_char *tptr = cap + 2;
			// Each family takes 4 bytes: AFI, SAFI and flags. The test above keeps cap_len - 2
			// from wrapping, and a remainder of fewer than 4 bytes is ignored.
			for (u_int left = cap_len - 2; left >= 4; left -= 4, tptr += 4) {
				u_int afi = get_be16(tptr);
				u_int safi = get_u8(tptr + 2);
				nd_printf("\n\t\t  AFI %s (%u), SAFI %s (%u), Forwarding state preserved: %s",
				    tok2str(af_values, "Unknown", (int)afi), afi,
				    tok2str(bgp_safi_values, "Unknown", (int)safi), safi,
				    (get_u8(tptr + 3) & 0x80) ? "yes" : "no");
			}
			break;
		}
		case BGP_CAPCODE_RR:
		case BGP_CAPCODE_RR_CISCO:
			break;
		case BGP_CAPCODE_AS_NEW:
			// The number is printed only when the value has exactly 4 bytes; with any other length
			// the capability line stands alone.
			if (cap_len == 4)
				nd_printf("\n\t\t 4 Byte AS %s", as_string(get_be32(cap)));
			break;
		default:
			nd_printf("\n\t\tno decoder for Capability %u", cap_type);
			if (gndo->ndo_vflag <= 1)
				print_unknown_data(cap, "\n\t\t", (int)cap_len);
			break;
		}
		// The default case dumps at the lower level and this line at the higher one, so an unknown
		// capability is dumped once at either.
		if (gndo->ndo_vflag > 1 && cap_len > 0)
			print_unknown_data(cap, "\n\t\t", (int)cap_len);
		i += 2 + cap_len;
	}
	return 1;
}

static int bgp_open_print(const u_char *dat, u_int length)
{
	if (!have_bytes(dat, BGP_OPEN_FIXED)) {
		nd_printf("[|BGP]");
		return 0;
	}
	nd_printf("\n\t  Version %d, ", get_u8(dat + 19));
	// This field has 16 bits. A speaker with a larger AS number gives it in the 32-bit AS
	// capability, which bgp_capabilities_print shows.
	nd_printf("my AS %s, ", as_string(get_be16(dat + 20)));
	nd_printf("Holdtime %us, ", get_be16(dat + 22));
	nd_printf("ID %s", getname(dat + 24));
	u_int optslen = get_u8(dat + 28);
	nd_printf("\n\t  Optional parameters, length: %u", optslen);

	// If the parameters do not fit in the message they are left undecoded, and returning 1 lets
	// bgp_print go on with the next message.
	if (length < BGP_OPEN_FIXED + optslen)
		return 1;

	const u_char *opts = dat + BGP_OPEN_FIXED;
	u_int i = 0;
	while (i < optslen) {
		if (!have_bytes(opts + i, 2)) {
			nd_printf("[|BGP]");
			return 0;
		}
		u_int opt_type = get_u8(opts + i);
		u_int opt_len = get_u8(opts + i + 1);
		// The 2 is the parameter's own type and length bytes. With optslen 10, i at 6 and a length
		// of 3, the end would be 11, so the parameter is named by number and the walk stops. The
		// function still returns 1.
		if (2 + i + opt_len > optslen) {
			nd_printf("\n\t     Option %d, length: %u", opt_type, opt_len);
			break;
		}
		nd_printf("\n\t    Option %s (%u), length: %u",
		    tok2str(bgp_opt_values, "Unknown", (int)opt_type), opt_type, opt_len);
		if (opt_type == BGP_OPT_CAP) {
			if (!bgp_capabilities_print(opts + i + 2, opt_len))
				return 0;
		} else {
			nd_printf("\n\t      no decoder for option %u", opt_type);
		}
		i += 2 + opt_len;
	}
	return 1;
}

static int bgp_update_print(const u_char *dat, u_int length)
{
	const u_char *p = dat + BGP_HDRLEN;
	// Cannot wrap, because bgp_print refuses messages shorter than the header. From here p and
	// left move together, and each length read from the packet is compared with left before it is
	// subtracted.
	u_int left = length - BGP_HDRLEN;

	/* withdrawn routes */
	if (left < 2 || !have_bytes(p, 2))
		goto trunc;
	{
		// The braces limit the scope of the lengths declared here. C++ does not allow a goto to
		// jump forward past an initialised variable that is still in scope at the label, so
		// without them the jumps to trunc would not compile.
		u_int withdrawn_len = get_be16(p);
		p += 2;
		left -= 2;
		// The withdrawn routes are reported by size and stepped over; they are not decoded one by
		// one.
		if (withdrawn_len) {
			nd_printf("\n\t  Withdrawn routes: %u bytes", withdrawn_len);
			if (withdrawn_len > left || !have_bytes(p, withdrawn_len))
				goto trunc;
			p += withdrawn_len;
			left -= withdrawn_len;
		}

		/* path attributes */
		if (left < 2 || !have_bytes(p, 2))
			goto trunc;
		u_int attrs_len = get_be16(p);
		p += 2;
		left -= 2;
		// An update of 23 bytes, the header and two zero lengths, marks the end of the initial
		// IPv4 unicast table. Other families signal the same with an empty MP_UNREACH_NLRI
		// attribute.
		if (withdrawn_len == 0 && attrs_len == 0 && left == 0) {
			nd_printf("\n\t  End-of-Rib Marker (empty NLRI)");
			return 1;
		}
		if (attrs_len > left || !have_bytes(p, attrs_len))
			goto trunc;
		if (!bgp_attrs_print(p, attrs_len, "\n\t  ", 0))
			goto trunc;
		p += attrs_len;
		left -= attrs_len;
	}

	/* the IPv4 routes this update announces */
	if (left > 0) {
		char buf[256];
		nd_printf("\n\t  Updated routes:");
		while (left > 0) {
			// The announced routes have no length field of their own and run to the end of the
			// message, so left is the limit passed to the decoder.
			int advance = decode_prefix4(p, left, buf, sizeof(buf));
			if (advance == DECODE_ILLEGAL) {
				nd_printf("\n\t    (illegal prefix length)");
				break;
			}
			// Both remaining error codes lead to the marker here, so a route that runs past the
			// message counts as cut short, unlike in bgp_mp_nlri_print.
			if (advance < 0)
				goto trunc;
			nd_printf("\n\t    %s", buf);
			p += advance;
			left -= (u_int)advance;
		}
	}
	return 1;
// The attribute functions return 0 without printing anything for it, and the marker is written
// once here for the whole update.
trunc:
	nd_printf("[|BGP]");
	return 0;
}

static int bgp_notification_print(const u_char *dat, u_int length)
{
	if (!have_bytes(dat, BGP_NOTIFICATION_FIXED)) {
		nd_printf("[|BGP]");
		return 0;
	}
	// Returns without an error code when the message is too short to hold one, so bytes of a
	// following message are not shown as the code.
	if (length < BGP_NOTIFICATION_FIXED)
		return 1;
	u_int code = get_u8(dat + 19);
	u_int subcode = get_u8(dat + 20);
	nd_printf(", %s (%u)", tok2str(bgp_notify_major_values, "Unknown Error", (int)code), code);

	// The subcode table depends on the code. For a code with no case here the error line stands
	// without a subcode.
	switch (code) {
	case BGP_NOTIFY_MAJOR_MSG:
		nd_printf(", subcode %s (%u)",
		    tok2str(bgp_notify_minor_msg_values, "Unknown", (int)subcode), subcode);
		break;
	case BGP_NOTIFY_MAJOR_OPEN:
		nd_printf(", subcode %s (%u)",
		    tok2str(bgp_notify_minor_open_values, "Unknown", (int)subcode), subcode);
		break;
	case BGP_NOTIFY_MAJOR_UPDATE:
		nd_printf(", subcode %s (%u)",
		    tok2str(bgp_notify_minor_update_values, "Unknown", (int)subcode), subcode);
		break;
	case BGP_NOTIFY_MAJOR_CAP:
		nd_printf(" subcode %s (%u)",
		    tok2str(bgp_notify_minor_cap_values, "Unknown", (int)subcode), subcode);
		break;
	case BGP_NOTIFY_MAJOR_CEASE:
		nd_printf(", subcode %s (%u)",
		    tok2str(bgp_notify_minor_cease_values, "Unknown", (int)subcode), subcode);
		/* the maximum-prefix cease may say which family and how many (RFC 4486) */
		if (subcode == BGP_NOTIFY_MINOR_CEASE_MAXPRFX && length >= BGP_NOTIFICATION_FIXED + 7) {
			// The data is a 2-byte AFI, a SAFI and a 4-byte limit, 7 bytes from offset 21. The
			// length test above means a plain cease without this data is printed as complete.
			const u_char *tptr = dat + BGP_NOTIFICATION_FIXED;
			if (!have_bytes(tptr, 7)) {
				nd_printf("[|BGP]");
				return 0;
			}
			nd_printf(", AFI %s (%u), SAFI %s (%u), Max Prefixes: %u",
			    tok2str(af_values, "Unknown", get_be16(tptr)), get_be16(tptr),
			    tok2str(bgp_safi_values, "Unknown", get_u8(tptr + 2)), get_u8(tptr + 2),
			    get_be32(tptr + 3));
		}
		break;
	default:
		break;
	}
	return 1;
}

static int bgp_route_refresh_print(const u_char *pptr, u_int len)
{
	if (!have_bytes(pptr, BGP_ROUTE_REFRESH_LEN)) {
		nd_printf("[|BGP]");
		return 0;
	}
	if (len < BGP_ROUTE_REFRESH_LEN)
		return 1;
	// The body is AFI at 19, a reserved byte at 21 that is not printed, and SAFI at 22.
	u_int afi = get_be16(pptr + 19);
	u_int safi = get_u8(pptr + 22);
	nd_printf("\n\t  AFI %s (%u), SAFI %s (%u)", tok2str(af_values, "Unknown", (int)afi), afi,
	    tok2str(bgp_safi_values, "Unknown", (int)safi), safi);
	if (gndo->ndo_vflag > 1)
		print_unknown_data(pptr, "\n\t  ", (int)len);
	return 1;
}

/* One whole, captured message.  Returns 1 to go on, 0 on truncation. */
static int bgp_header_print(const u_char *dat, u_int length)
{
	if (!have_bytes(dat, BGP_HDRLEN))
		return 0;
	// Offset 18 follows the 16-byte marker and the 2-byte length.
	u_int type = get_u8(dat + 18);
	nd_printf("\n\t%s Message (%u), length: %u", tok2str(bgp_msg_values, "Unknown", (int)type),
	    type, length);

	switch (type) {
	case BGP_OPEN:
		return bgp_open_print(dat, length);
	case BGP_UPDATE:
		return bgp_update_print(dat, length);
	case BGP_NOTIFICATION:
		return bgp_notification_print(dat, length);
	case BGP_KEEPALIVE:
		return 1;
	case BGP_ROUTE_REFRESH:
		return bgp_route_refresh_print(dat, length);
	default:
		// An unknown type is dumped at any verbosity that gets this far, and returning 1 lets the
		// walk go on, since the length in the header still tells where the next message starts.
		if (!have_bytes(dat, length)) {
			nd_printf("[|BGP]");
			return 0;
		}
		nd_printf("\n\t  no Message %u decoder", type);
		print_unknown_data(dat, "\n\t  ", (int)length);
		return 1;
	}
}

/* The messages of a TCP segment to or from port 179. */
void bgp_print(const u_char *dat, u_int length)
{
	static const u_char marker[BGP_MARKER_LEN] = {
		0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
		0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
	};

	nd_printf(": BGP, length: %u", length);
	// Without -v the summary line is the whole output, and the segment is not searched for
	// messages.
	if (!gndo->ndo_vflag)
		return;

	/* Nothing past the segment belongs to it. */
	const nd_snapend_bound bound(dat, length);
	const u_char *p = dat;
	// The end of the last printed message, or the start of the segment. Comparing it with p shows
	// whether bytes had to be skipped to reach a marker.
	const u_char *start = dat;
	// The segment may begin in the middle of a message that started in an earlier one, so the loop
	// searches byte by byte for 16 bytes of 0xff instead of expecting a header at once.
	while (have_bytes(p, 1)) {
		if (get_u8(p) != 0xff) {
			p++;
			continue;
		}
		// Fewer than 16 bytes cannot hold a marker, so the search ends without a message.
		if (!have_bytes(p, BGP_MARKER_LEN))
			break;
		if (memcmp(p, marker, BGP_MARKER_LEN) != 0) {
			p++;
			continue;
		}

		/* a message header */
		if (!have_bytes(p, BGP_HDRLEN)) {
			nd_printf(" [|BGP]");
			break;
		}
		// Bytes were skipped before this marker, such as the tail of a message from an earlier
		// segment, and the output says so before the message is printed.
		if (start != p)
			nd_printf(" [|BGP]");
		u_int hlen = get_be16(p + BGP_MARKER_LEN);
		// A smaller length would make the update printer's length - BGP_HDRLEN wrap, and a length
		// of 0 would leave p in place and repeat the same header without end.
		if (hlen < BGP_HDRLEN) {
			nd_printf("\n[|BGP Bogus header length %u < %u]", hlen, BGP_HDRLEN);
			break;
		}
		// The message goes on past the segment or the capture. Nothing is kept between calls to
		// join the pieces, so its type is named inside the marker and the walk ends.
		if (!have_bytes(p, hlen)) {
			nd_printf("\n[|BGP %s]",
			    tok2str(bgp_msg_values, "Unknown Message Type", get_u8(p + 18)));
			break;
		}
		// After a truncated message the rest of the segment is not searched.
		if (!bgp_header_print(p, hlen))
			break;
		p += hlen;
		// Moves along with p, so a message that follows directly is not reported as coming after
		// skipped bytes.
		start = p;
	}
}

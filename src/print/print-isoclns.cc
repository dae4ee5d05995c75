/*
 * The ISO network layer selected by an NLPID byte (ISO/IEC TR 9577): the
 * dispatcher, IS-IS (ISO 10589, RFC 1195) with the TLVs of RFCs 5305,
 * 5308, 5120, 5301, 5303, 5304, 5306, 5307, 4971 and IEEE 802.1aq, CLNP
 * (ISO 8473) and ES-IS (ISO 9542).
 *
 * IS-IS common header, then the fixed part of the PDU kind and its TLVs:
 *
 *   +------+------+------+--------+------+-------+------+---------+
 *   | 0x83 | hlen | vers | id-len | type | pdu-v | res  | max-area|
 *   +------+------+------+--------+------+-------+------+---------+
 *   | fixed header of the PDU kind ...  | type | len | value | ...
 */
#include <string.h>

#include "netdissect.h"
#include "tok-check.h"

/* ---- NLPIDs and PDU kinds ------------------------------------------------ */

enum {
	NLPID_NULLNS = 0x00,
	NLPID_Q933 = 0x08,
	NLPID_CLNP = 0x81,
	NLPID_ESIS = 0x82,
	NLPID_ISIS = 0x83,
	NLPID_IP6 = 0x8e,
	NLPID_IP = 0xcc,
	NLPID_PPP = 0xcf,
};

enum {
	ISIS_PDU_L1_LAN_IIH = 15,
	ISIS_PDU_L2_LAN_IIH = 16,
	ISIS_PDU_PTP_IIH = 17,
	ISIS_PDU_L1_LSP = 18,
	ISIS_PDU_L2_LSP = 20,
	ISIS_PDU_L1_CSNP = 24,
	ISIS_PDU_L2_CSNP = 25,
	ISIS_PDU_L1_PSNP = 26,
	ISIS_PDU_L2_PSNP = 27,
};

/* Sizes of the fixed headers, the common 8 bytes included. */
enum {
	ISIS_COMMON_HDRLEN = 8,
	ISIS_IIH_LAN_HDRLEN = 27,
	ISIS_IIH_PTP_HDRLEN = 20,
	ISIS_LSP_HDRLEN = 27,
	ISIS_CSNP_HDRLEN = 33,
	ISIS_PSNP_HDRLEN = 17,
};

enum {
	SYSTEM_ID_LEN = 6,
	NODE_ID_LEN = 7,
	LSP_ID_LEN = 8,
};

/* Where the LSP keeps the two fields the authentication digest skips. */
enum {
	ISIS_LSP_LIFETIME_OFFSET = 10,
	ISIS_LSP_CHECKSUM_OFFSET = 24,
};

enum {
	ISIS_TLV_AREA_ADDR = 1,
	ISIS_TLV_IS_REACH = 2,
	ISIS_TLV_ESNEIGH = 3,
	ISIS_TLV_PART_DIS = 4,
	ISIS_TLV_PREFIX_NEIGH = 5,
	ISIS_TLV_ISNEIGH = 6,
	ISIS_TLV_ISNEIGH_VARLEN = 7,
	ISIS_TLV_PADDING = 8,
	ISIS_TLV_LSP = 9,
	ISIS_TLV_AUTH = 10,
	ISIS_TLV_CHECKSUM = 12,
	ISIS_TLV_LSP_BUFFERSIZE = 14,
	ISIS_TLV_EXT_IS_REACH = 22,
	ISIS_TLV_IS_ALIAS_ID = 24,
	ISIS_TLV_DECNET_PHASE4 = 42,
	ISIS_TLV_LUCENT_PRIVATE = 66,
	ISIS_TLV_INT_IP_REACH = 128,
	ISIS_TLV_PROTOCOLS = 129,
	ISIS_TLV_EXT_IP_REACH = 130,
	ISIS_TLV_IDRP_INFO = 131,
	ISIS_TLV_IPADDR = 132,
	ISIS_TLV_IPAUTH = 133,
	ISIS_TLV_TE_ROUTER_ID = 134,
	ISIS_TLV_EXTD_IP_REACH = 135,
	ISIS_TLV_HOSTNAME = 137,
	ISIS_TLV_SHARED_RISK_GROUP = 138,
	ISIS_TLV_MT_PORT_CAP = 143,
	ISIS_TLV_MT_CAPABILITY = 144,
	ISIS_TLV_NORTEL_PRIVATE1 = 176,
	ISIS_TLV_NORTEL_PRIVATE2 = 177,
	ISIS_TLV_RESTART_SIGNALING = 211,
	ISIS_TLV_MT_IS_REACH = 222,
	ISIS_TLV_MT_SUPPORTED = 229,
	ISIS_TLV_IP6ADDR = 232,
	ISIS_TLV_MT_IP_REACH = 235,
	ISIS_TLV_IP6_REACH = 236,
	ISIS_TLV_MT_IP6_REACH = 237,
	ISIS_TLV_PTP_ADJ = 240,
	ISIS_TLV_IIH_SEQNR = 241,
	ISIS_TLV_VENDOR_PRIVATE = 250,
};

enum {
	ISIS_SUBTLV_AUTH_SIMPLE = 1,
	ISIS_SUBTLV_AUTH_GENERIC = 3,
	ISIS_SUBTLV_AUTH_MD5 = 54,
	ISIS_SUBTLV_AUTH_PRIVATE = 255,
};
#define ISIS_SUBTLV_AUTH_MD5_LEN 16

enum {
	ISIS_SUBTLV_IDRP_RES = 0,
	ISIS_SUBTLV_IDRP_LOCAL = 1,
	ISIS_SUBTLV_IDRP_ASN = 2,
};

/* Sub-TLVs of the extended IS reachability (RFCs 5305, 5307, 4124, 4203). */
enum {
	ISIS_SUBTLV_EXT_IS_REACH_ADMIN_GROUP = 3,
	ISIS_SUBTLV_EXT_IS_REACH_LINK_LOCAL_REMOTE_ID = 4,
	ISIS_SUBTLV_EXT_IS_REACH_LINK_REMOTE_ID = 5,
	ISIS_SUBTLV_EXT_IS_REACH_IPV4_INTF_ADDR = 6,
	ISIS_SUBTLV_EXT_IS_REACH_IPV4_NEIGHBOR_ADDR = 8,
	ISIS_SUBTLV_EXT_IS_REACH_MAX_LINK_BW = 9,
	ISIS_SUBTLV_EXT_IS_REACH_RESERVABLE_BW = 10,
	ISIS_SUBTLV_EXT_IS_REACH_UNRESERVED_BW = 11,
	ISIS_SUBTLV_EXT_IS_REACH_DIFFSERV_TE_OLD = 12,
	ISIS_SUBTLV_EXT_IS_REACH_TE_METRIC = 18,
	ISIS_SUBTLV_EXT_IS_REACH_LINK_ATTRIBUTE = 19,
	ISIS_SUBTLV_EXT_IS_REACH_LINK_PROTECTION_TYPE = 20,
	ISIS_SUBTLV_EXT_IS_REACH_INTF_SW_CAP_DESCR = 21,
	ISIS_SUBTLV_EXT_IS_REACH_BW_CONSTRAINTS = 22,
	ISIS_SUBTLV_SPB_METRIC = 29,
};

enum {
	ISIS_SUBTLV_EXTD_IP_REACH_ADMIN_TAG32 = 1,
	ISIS_SUBTLV_EXTD_IP_REACH_ADMIN_TAG64 = 2,
	ISIS_SUBTLV_EXTD_IP_REACH_MGMT_PREFIX_COLOR = 117,
};

enum {
	ISIS_SUBTLV_SPB_MCID = 4,
	ISIS_SUBTLV_SPB_DIGEST = 5,
	ISIS_SUBTLV_SPB_BVID = 6,
	ISIS_SUBTLV_SPB_INSTANCE = 1,
	ISIS_SUBTLV_SPBM_SI = 3,
};
enum {
	ISIS_SUBTLV_SPB_MCID_MIN_LEN = 51,
	ISIS_SUBTLV_SPB_DIGEST_MIN_LEN = 33,
	ISIS_SUBTLV_SPB_BVID_MIN_LEN = 6,
	ISIS_SUBTLV_SPB_INSTANCE_MIN_LEN = 19,
	ISIS_SUBTLV_SPB_INSTANCE_VLAN_TUPLE_LEN = 8,
	ISIS_SUBTLV_SPBM_SI_MIN_LEN = 8,
};

/* Room for the ident of a nested sub-TLV walk: the caller's and two blanks. */
#define ISIS_IDENT_MAX 20

static constexpr struct tok isis_pdu_values[] = {
	{ ISIS_PDU_L1_LAN_IIH, "L1 Lan IIH" },
	{ ISIS_PDU_L2_LAN_IIH, "L2 Lan IIH" },
	{ ISIS_PDU_PTP_IIH, "p2p IIH" },
	{ ISIS_PDU_L1_LSP, "L1 LSP" },
	{ ISIS_PDU_L2_LSP, "L2 LSP" },
	{ ISIS_PDU_L1_CSNP, "L1 CSNP" },
	{ ISIS_PDU_L2_CSNP, "L2 CSNP" },
	{ ISIS_PDU_L1_PSNP, "L1 PSNP" },
	{ ISIS_PDU_L2_PSNP, "L2 PSNP" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(isis_pdu_values));

static constexpr struct tok isis_tlv_values[] = {
	{ ISIS_TLV_AREA_ADDR, "Area address(es)" },
	{ ISIS_TLV_IS_REACH, "IS Reachability" },
	{ ISIS_TLV_ESNEIGH, "ES Neighbor(s)" },
	{ ISIS_TLV_PART_DIS, "Partition DIS" },
	{ ISIS_TLV_PREFIX_NEIGH, "Prefix Neighbors" },
	{ ISIS_TLV_ISNEIGH, "IS Neighbor(s)" },
	{ ISIS_TLV_ISNEIGH_VARLEN, "IS Neighbor(s) (variable length)" },
	{ ISIS_TLV_PADDING, "Padding" },
	{ ISIS_TLV_LSP, "LSP entries" },
	{ ISIS_TLV_AUTH, "Authentication" },
	{ ISIS_TLV_CHECKSUM, "Checksum" },
	{ ISIS_TLV_LSP_BUFFERSIZE, "LSP Buffersize" },
	{ ISIS_TLV_EXT_IS_REACH, "Extended IS Reachability" },
	{ ISIS_TLV_IS_ALIAS_ID, "IS Alias ID" },
	{ ISIS_TLV_DECNET_PHASE4, "DECnet Phase IV" },
	{ ISIS_TLV_LUCENT_PRIVATE, "Lucent Proprietary" },
	{ ISIS_TLV_INT_IP_REACH, "IPv4 Internal Reachability" },
	{ ISIS_TLV_PROTOCOLS, "Protocols supported" },
	{ ISIS_TLV_EXT_IP_REACH, "IPv4 External Reachability" },
	{ ISIS_TLV_IDRP_INFO, "Inter-Domain Information Type" },
	{ ISIS_TLV_IPADDR, "IPv4 Interface address(es)" },
	{ ISIS_TLV_IPAUTH, "IPv4 authentication (deprecated)" },
	{ ISIS_TLV_TE_ROUTER_ID, "Traffic Engineering Router ID" },
	{ ISIS_TLV_EXTD_IP_REACH, "Extended IPv4 Reachability" },
	{ ISIS_TLV_SHARED_RISK_GROUP, "Shared Risk Link Group" },
	{ ISIS_TLV_MT_PORT_CAP, "Multi-Topology-Aware Port Capability" },
	{ ISIS_TLV_MT_CAPABILITY, "Multi-Topology Capability" },
	{ ISIS_TLV_NORTEL_PRIVATE1, "Nortel Proprietary" },
	{ ISIS_TLV_NORTEL_PRIVATE2, "Nortel Proprietary" },
	{ ISIS_TLV_HOSTNAME, "Hostname" },
	{ ISIS_TLV_RESTART_SIGNALING, "Restart Signaling" },
	{ ISIS_TLV_MT_IS_REACH, "Multi Topology IS Reachability" },
	{ ISIS_TLV_MT_SUPPORTED, "Multi Topology" },
	{ ISIS_TLV_IP6ADDR, "IPv6 Interface address(es)" },
	{ ISIS_TLV_MT_IP_REACH, "Multi-Topology IPv4 Reachability" },
	{ ISIS_TLV_IP6_REACH, "IPv6 reachability" },
	{ ISIS_TLV_MT_IP6_REACH, "Multi-Topology IP6 Reachability" },
	{ ISIS_TLV_PTP_ADJ, "Point-to-point Adjacency State" },
	{ ISIS_TLV_IIH_SEQNR, "Hello PDU Sequence Number" },
	{ ISIS_TLV_VENDOR_PRIVATE, "Vendor Private" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(isis_tlv_values));

static constexpr struct tok isis_ext_is_reach_subtlv_values[] = {
	{ ISIS_SUBTLV_EXT_IS_REACH_ADMIN_GROUP, "Administrative groups" },
	{ ISIS_SUBTLV_EXT_IS_REACH_LINK_LOCAL_REMOTE_ID, "Link Local/Remote Identifier" },
	{ ISIS_SUBTLV_EXT_IS_REACH_LINK_REMOTE_ID, "Link Remote Identifier" },
	{ ISIS_SUBTLV_EXT_IS_REACH_IPV4_INTF_ADDR, "IPv4 interface address" },
	{ ISIS_SUBTLV_EXT_IS_REACH_IPV4_NEIGHBOR_ADDR, "IPv4 neighbor address" },
	{ ISIS_SUBTLV_EXT_IS_REACH_MAX_LINK_BW, "Maximum link bandwidth" },
	{ ISIS_SUBTLV_EXT_IS_REACH_RESERVABLE_BW, "Reservable link bandwidth" },
	{ ISIS_SUBTLV_EXT_IS_REACH_UNRESERVED_BW, "Unreserved bandwidth" },
	{ ISIS_SUBTLV_EXT_IS_REACH_TE_METRIC, "Traffic Engineering Metric" },
	{ ISIS_SUBTLV_EXT_IS_REACH_LINK_ATTRIBUTE, "Link Attribute" },
	{ ISIS_SUBTLV_EXT_IS_REACH_LINK_PROTECTION_TYPE, "Link Protection Type" },
	{ ISIS_SUBTLV_EXT_IS_REACH_INTF_SW_CAP_DESCR, "Interface Switching Capability" },
	{ ISIS_SUBTLV_EXT_IS_REACH_DIFFSERV_TE_OLD, "Bandwidth Constraints (old)" },
	{ ISIS_SUBTLV_EXT_IS_REACH_BW_CONSTRAINTS, "Bandwidth Constraints" },
	{ ISIS_SUBTLV_SPB_METRIC, "SPB Metric" },
	{ 250, "Reserved for cisco specific extensions" },
	{ 251, "Reserved for cisco specific extensions" },
	{ 252, "Reserved for cisco specific extensions" },
	{ 253, "Reserved for cisco specific extensions" },
	{ 254, "Reserved for cisco specific extensions" },
	{ 255, "Reserved for future expansion" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(isis_ext_is_reach_subtlv_values));

static constexpr struct tok isis_ext_ip_reach_subtlv_values[] = {
	{ ISIS_SUBTLV_EXTD_IP_REACH_ADMIN_TAG32, "32-Bit Administrative tag" },
	{ ISIS_SUBTLV_EXTD_IP_REACH_ADMIN_TAG64, "64-Bit Administrative tag" },
	{ ISIS_SUBTLV_EXTD_IP_REACH_MGMT_PREFIX_COLOR, "Management Prefix Color" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(isis_ext_ip_reach_subtlv_values));

static constexpr struct tok isis_subtlv_link_attribute_values[] = {
	{ 0x01, "Local Protection Available" },
	{ 0x02, "Link excluded from local protection path" },
	{ 0x04, "Local maintenance required" },
	{ 0, NULL }
};
static_assert(tok_bits_disjoint(isis_subtlv_link_attribute_values));

static constexpr struct tok isis_subtlv_auth_values[] = {
	{ ISIS_SUBTLV_AUTH_SIMPLE, "simple text password" },
	{ ISIS_SUBTLV_AUTH_GENERIC, "Generic Crypto key-id" },
	{ ISIS_SUBTLV_AUTH_MD5, "HMAC-MD5 password" },
	{ ISIS_SUBTLV_AUTH_PRIVATE, "Routing Domain private password" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(isis_subtlv_auth_values));

static constexpr struct tok isis_subtlv_idrp_values[] = {
	{ ISIS_SUBTLV_IDRP_RES, "Reserved" },
	{ ISIS_SUBTLV_IDRP_LOCAL, "Routing-Domain Specific" },
	{ ISIS_SUBTLV_IDRP_ASN, "AS Number Tag" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(isis_subtlv_idrp_values));

static constexpr struct tok isis_mt_port_cap_subtlv_values[] = {
	{ ISIS_SUBTLV_SPB_MCID, "SPB MCID" },
	{ ISIS_SUBTLV_SPB_DIGEST, "SPB Digest" },
	{ ISIS_SUBTLV_SPB_BVID, "SPB BVID" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(isis_mt_port_cap_subtlv_values));

static constexpr struct tok isis_mt_capability_subtlv_values[] = {
	{ ISIS_SUBTLV_SPB_INSTANCE, "SPB Instance" },
	{ ISIS_SUBTLV_SPBM_SI, "SPBM Service Identifier and Unicast Address" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(isis_mt_capability_subtlv_values));

static constexpr struct tok isis_mt_flag_values[] = {
	{ 0x4000, "ATT bit set" },
	{ 0x8000, "Overload bit set" },
	{ 0, NULL }
};
static_assert(tok_bits_disjoint(isis_mt_flag_values));

static constexpr struct tok isis_mt_values[] = {
	{ 0, "IPv4 unicast" },
	{ 1, "In-Band Management" },
	{ 2, "IPv6 unicast" },
	{ 3, "Multicast" },
	{ 4095, "Development, Experimental or Proprietary" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(isis_mt_values));

static constexpr struct tok isis_iih_circuit_type_values[] = {
	{ 1, "Level 1 only" },
	{ 2, "Level 2 only" },
	{ 3, "Level 1, Level 2" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(isis_iih_circuit_type_values));

static constexpr struct tok isis_lsp_istype_values[] = {
	{ 0, "Unused 0x0 (invalid)" },
	{ 1, "L1 IS" },
	{ 2, "Unused 0x2 (invalid)" },
	{ 3, "L2 IS" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(isis_lsp_istype_values));

static constexpr struct tok isis_ptp_adjancey_values[] = {
	{ 0, "Up" },
	{ 1, "Initializing" },
	{ 2, "Down" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(isis_ptp_adjancey_values));

static constexpr struct tok isis_is_reach_virtual_values[] = {
	{ 0, "IsNotVirtual" },
	{ 1, "IsVirtual" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(isis_is_reach_virtual_values));

static constexpr struct tok isis_restart_flag_values[] = {
	{ 0x1, "Restart Request" },
	{ 0x2, "Restart Acknowledgement" },
	{ 0x4, "Suppress adjacency advertisement" },
	{ 0, NULL }
};
static_assert(tok_bits_disjoint(isis_restart_flag_values));

/* LSP type block. */
#define ISIS_MASK_LSP_OL_BIT(x) ((x) & 0x4)
#define ISIS_MASK_LSP_ISTYPE_BITS(x) ((x) & 0x3)
#define ISIS_MASK_LSP_PARTITION_BIT(x) ((x) & 0x80)
#define ISIS_MASK_LSP_ATT_BITS(x) ((x) & 0x78)
#define ISIS_MASK_LSP_ATT_ERROR_BIT(x) ((x) & 0x40)
#define ISIS_MASK_LSP_ATT_EXPENSE_BIT(x) ((x) & 0x20)
#define ISIS_MASK_LSP_ATT_DELAY_BIT(x) ((x) & 0x10)
#define ISIS_MASK_LSP_ATT_DEFAULT_BIT(x) ((x) & 0x8)

/* Metric bytes: bit 0x80 "not supported", 0x40 external, 6 bits of value. */
#define ISIS_LSP_TLV_METRIC_SUPPORTED(x) ((x) & 0x80)
#define ISIS_LSP_TLV_METRIC_IE(x) ((x) & 0x40)
#define ISIS_LSP_TLV_METRIC_UPDOWN(x) ((x) & 0x80)
#define ISIS_LSP_TLV_METRIC_VALUE(x) ((x) & 0x3f)

/* ---- CLNP and ES-IS tables ----------------------------------------------- */

enum {
	CLNP_PDU_ER = 1,
	CLNP_PDU_DT = 28,
	CLNP_PDU_MD = 29,
	CLNP_PDU_ERQ = 30,
	CLNP_PDU_ERP = 31,
};
#define CLNP_PDU_TYPE 0x1f
#define CLNP_FLAG_MASK 0xe0
#define CLNP_SEGMENT_PART 0x80
#define CLNP_FIXED_HDRLEN 9
#define CLNP_SEGMENT_HDRLEN 6
/* Quoted PDUs inside error reports and echo responses, nested at most this deep. */
#define CLNP_MAX_NESTING 16

enum {
	CLNP_OPTION_DISCARD_REASON = 193,
	CLNP_OPTION_QOS_MAINTENANCE = 195,
	CLNP_OPTION_SECURITY = 197,
	CLNP_OPTION_SOURCE_ROUTING = 200,
	CLNP_OPTION_ROUTE_RECORDING = 203,
	CLNP_OPTION_PADDING = 204,
	CLNP_OPTION_PRIORITY = 205,
};

static constexpr struct tok clnp_pdu_values[] = {
	{ CLNP_PDU_ER, "Error Report" },
	{ CLNP_PDU_MD, "MD" },
	{ CLNP_PDU_DT, "Data" },
	{ CLNP_PDU_ERQ, "Echo Request" },
	{ CLNP_PDU_ERP, "Echo Response" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(clnp_pdu_values));

static constexpr struct tok clnp_flag_values[] = {
	{ 0x80, "Segmentation permitted" },
	{ 0x40, "more Segments" },
	{ 0x20, "request Error Report" },
	{ 0, NULL }
};
static_assert(tok_bits_disjoint(clnp_flag_values));

static constexpr struct tok clnp_option_values[] = {
	{ CLNP_OPTION_DISCARD_REASON, "Discard Reason" },
	{ CLNP_OPTION_PRIORITY, "Priority" },
	{ CLNP_OPTION_QOS_MAINTENANCE, "QoS Maintenance" },
	{ CLNP_OPTION_SECURITY, "Security" },
	{ CLNP_OPTION_SOURCE_ROUTING, "Source Routing" },
	{ CLNP_OPTION_ROUTE_RECORDING, "Route Recording" },
	{ CLNP_OPTION_PADDING, "Padding" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(clnp_option_values));

static constexpr struct tok clnp_option_rfd_class_values[] = {
	{ 0x0, "General" },
	{ 0x8, "Address" },
	{ 0x9, "Source Routeing" },
	{ 0xa, "Lifetime" },
	{ 0xb, "PDU Discarded" },
	{ 0xc, "Reassembly" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(clnp_option_rfd_class_values));

static constexpr struct tok clnp_option_rfd_general_values[] = {
	{ 0x0, "Reason not specified" },
	{ 0x1, "Protocol procedure error" },
	{ 0x2, "Incorrect checksum" },
	{ 0x3, "PDU discarded due to congestion" },
	{ 0x4, "Header syntax error (cannot be parsed)" },
	{ 0x5, "Segmentation needed but not permitted" },
	{ 0x6, "Incomplete PDU received" },
	{ 0x7, "Duplicate option" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(clnp_option_rfd_general_values));

static constexpr struct tok clnp_option_rfd_address_values[] = {
	{ 0x0, "Destination address unreachable" },
	{ 0x1, "Destination address unknown" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(clnp_option_rfd_address_values));

static constexpr struct tok clnp_option_rfd_source_routeing_values[] = {
	{ 0x0, "Unspecified source routeing error" },
	{ 0x1, "Syntax error in source routeing field" },
	{ 0x2, "Unknown address in source routeing field" },
	{ 0x3, "Path not acceptable" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(clnp_option_rfd_source_routeing_values));

static constexpr struct tok clnp_option_rfd_lifetime_values[] = {
	{ 0x0, "Lifetime expired while data unit in transit" },
	{ 0x1, "Lifetime expired during reassembly" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(clnp_option_rfd_lifetime_values));

static constexpr struct tok clnp_option_rfd_pdu_discard_values[] = {
	{ 0x0, "Unsupported option not specified" },
	{ 0x1, "Unsupported protocol version" },
	{ 0x2, "Unsupported security option" },
	{ 0x3, "Unsupported source routeing option" },
	{ 0x4, "Unsupported recording of route option" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(clnp_option_rfd_pdu_discard_values));

static constexpr struct tok clnp_option_rfd_reassembly_values[] = {
	{ 0x0, "Reassembly interference" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(clnp_option_rfd_reassembly_values));

/* The error names of a discard reason, by its class; classes without a table read "Unknown". */
static const struct tok *const clnp_option_rfd_error_class[16] = {
	clnp_option_rfd_general_values,
	NULL,
	NULL,
	NULL,
	NULL,
	NULL,
	NULL,
	NULL,
	clnp_option_rfd_address_values,
	clnp_option_rfd_source_routeing_values,
	clnp_option_rfd_lifetime_values,
	clnp_option_rfd_pdu_discard_values,
	clnp_option_rfd_reassembly_values,
	NULL,
	NULL,
	NULL,
};

static constexpr struct tok clnp_option_scope_values[] = {
	{ 0x40, "Source Address Specific" },
	{ 0x80, "Destination Address Specific" },
	{ 0xc0, "Globally unique" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(clnp_option_scope_values));

static constexpr struct tok clnp_option_sr_rr_values[] = {
	{ 0x0, "partial" },
	{ 0x1, "complete" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(clnp_option_sr_rr_values));

static constexpr struct tok clnp_option_sr_rr_string_values[] = {
	{ CLNP_OPTION_SOURCE_ROUTING, "source routing" },
	{ CLNP_OPTION_ROUTE_RECORDING, "recording of route in progress" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(clnp_option_sr_rr_string_values));

static constexpr struct tok clnp_option_qos_global_values[] = {
	{ 0x20, "reserved" },
	{ 0x10, "sequencing vs. delay" },
	{ 0x08, "congested" },
	{ 0x04, "delay vs. cost" },
	{ 0x02, "error vs. delay" },
	{ 0x01, "error vs. cost" },
	{ 0, NULL }
};
static_assert(tok_bits_disjoint(clnp_option_qos_global_values));

enum {
	ESIS_PDU_REDIRECT = 6,
	ESIS_PDU_ESH = 2,
	ESIS_PDU_ISH = 4,
};
#define ESIS_FIXED_HDRLEN 9

enum {
	ESIS_OPTION_PROTOCOLS = 129,
	ESIS_OPTION_QOS_MAINTENANCE = 195,
	ESIS_OPTION_SECURITY = 197,
	ESIS_OPTION_ES_CONF_TIME = 198,
	ESIS_OPTION_PRIORITY = 205,
	ESIS_OPTION_ADDRESS_MASK = 225,
	ESIS_OPTION_SNPA_MASK = 226,
};

static constexpr struct tok esis_pdu_values[] = {
	{ ESIS_PDU_REDIRECT, "redirect" },
	{ ESIS_PDU_ESH, "ESH" },
	{ ESIS_PDU_ISH, "ISH" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(esis_pdu_values));

static constexpr struct tok esis_option_values[] = {
	{ ESIS_OPTION_PROTOCOLS, "Protocols supported" },
	{ ESIS_OPTION_QOS_MAINTENANCE, "QoS Maintenance" },
	{ ESIS_OPTION_SECURITY, "Security" },
	{ ESIS_OPTION_ES_CONF_TIME, "ES Configuration Time" },
	{ ESIS_OPTION_PRIORITY, "Priority" },
	{ ESIS_OPTION_ADDRESS_MASK, "Addressk Mask" },
	{ ESIS_OPTION_SNPA_MASK, "SNPA Mask" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(esis_option_values));

/* ---- Shared helpers --------------------------------------------------------- */

/*
 * The OSI checksum of the length bytes at pptr, the field sitting at
 * checksum_offset.  A field of 0 means the sender computed none.  The sum is
 * made only when the bytes it covers were all captured (and not under -K);
 * otherwise nothing is said about it.
 */
static void osi_print_cksum(netdissect_options *ndo, const u_char *pptr, uint16_t checksum,
    int checksum_offset, int length)
{
	if (checksum == 0) {
		ND_PRINT("(unverified)");
		return;
	}
	if (ndo->ndo_Kflag || length < checksum_offset + 2 || checksum_offset < 0 ||
	    !have_bytes(ndo, pptr, (size_t)length))
		return;
	const uint16_t calculated = create_osi_cksum(pptr, checksum_offset, length);
	if (checksum == calculated)
		ND_PRINT(" (correct)");
	else
		ND_PRINT(" (incorrect should be 0x%04x)", calculated);
}

/*
 * A system, node or LSP ID: six bytes in three dotted groups, the
 * pseudonode byte after a dot and the fragment after a dash.  An address
 * shorter than a system ID (the variable-length IS neighbours) keeps the
 * grouping for the bytes it has.  The caller has checked the id_len bytes.
 */
static const char *isis_print_id(const u_char *cp, int id_len)
{
	static char id[sizeof("xxxx.xxxx.xxxx.yy-zz")];
	char *pos = id;
	const int sysid = id_len < SYSTEM_ID_LEN ? id_len : SYSTEM_ID_LEN;

	for (int i = 0; i < sysid; i++) {
		nd_snprintf(pos, sizeof(id) - (size_t)(pos - id), "%02x", get_u8(cp + i));
		pos += 2;
		if ((i == 1 || i == 3) && i + 1 < sysid)
			*pos++ = '.';
	}
	*pos = '\0';
	if (id_len > SYSTEM_ID_LEN) {
		nd_snprintf(pos, sizeof(id) - (size_t)(pos - id), ".%02x", get_u8(cp + SYSTEM_ID_LEN));
		pos += 3;
	}
	if (id_len == LSP_ID_LEN)
		nd_snprintf(pos, sizeof(id) - (size_t)(pos - id), "-%02x", get_u8(cp + NODE_ID_LEN));
	return id;
}

/* The ident of a nested walk: the caller's and two more blanks. */
static void isis_nested_ident(char (&out)[ISIS_IDENT_MAX], const char *ident)
{
	nd_snprintf(out, sizeof(out), "%s  ", ident);
}

/* An IEEE 754 single-precision bandwidth in bytes per second, as Mbps. */
static double isis_bw_mbps(const u_char *p)
{
	const uint32_t bits = get_be32(p);
	float bw;

	memcpy(&bw, &bits, sizeof(bw));
	return (double)bw * 8 / 1000000;
}

/* The four-byte ISO metric block; the caller has checked it was captured. */
static void isis_print_metric_block(netdissect_options *ndo, const u_char *m)
{
	const u_int def = get_u8(m);
	ND_PRINT(", Default Metric: %d, %s", ISIS_LSP_TLV_METRIC_VALUE(def),
	    ISIS_LSP_TLV_METRIC_IE(def) ? "External" : "Internal");

	static const char *const names[3] = { "Delay", "Expense", "Error" };
	for (int i = 0; i < 3; i++) {
		const u_int b = get_u8(m + 1 + i);
		if (!ISIS_LSP_TLV_METRIC_SUPPORTED(b))
			ND_PRINT("\n\t\t  %s Metric: %d, %s", names[i], ISIS_LSP_TLV_METRIC_VALUE(b),
			    ISIS_LSP_TLV_METRIC_IE(b) ? "External" : "Internal");
	}
}

/* Old-style IPv4 reachability (TLVs 128 and 130): 12-byte entries. */
static int isis_print_tlv_ip_reach(netdissect_options *ndo, const u_char *cp, const char *ident,
    int length)
{
	enum { ENTRY_LEN = 12 };

	while (length > 0) {
		if (length < ENTRY_LEN) {
			ND_PRINT("short IPv4 Reachability (%d vs %lu)", length, (unsigned long)ENTRY_LEN);
			return 0;
		}
		if (!have_bytes(ndo, cp, ENTRY_LEN))
			return 0;

		const u_int def = get_u8(cp);
		const int plen = mask2plen(get_be32(cp + 8));
		if (plen == -1) {
			ND_PRINT("%sIPv4 prefix: %s", ident, getname(cp + 4));
			ND_PRINT(" mask %s", getname(cp + 8));
		} else {
			ND_PRINT("%sIPv4 prefix: %15s/%u", ident, getname(cp + 4), (u_int)plen);
		}
		ND_PRINT(", Distribution: %s, Metric: %u, %s",
		    ISIS_LSP_TLV_METRIC_UPDOWN(def) ? "down" : "up", ISIS_LSP_TLV_METRIC_VALUE(def),
		    ISIS_LSP_TLV_METRIC_IE(def) ? "External" : "Internal");

		static const char *const names[3] = { "Delay", "Expense", "Error" };
		for (int i = 0; i < 3; i++) {
			const u_int b = get_u8(cp + 1 + i);
			if (!ISIS_LSP_TLV_METRIC_SUPPORTED(b))
				ND_PRINT("%s  %s Metric: %u, %s", ident, names[i],
				    ISIS_LSP_TLV_METRIC_VALUE(b),
				    ISIS_LSP_TLV_METRIC_IE(b) ? "External" : "Internal");
		}
		length -= ENTRY_LEN;
		cp += ENTRY_LEN;
	}
	return 1;
}

/* One sub-TLV of an extended IPv4 or IPv6 prefix; 0 when it was not captured. */
static int isis_print_ip_reach_subtlv(netdissect_options *ndo, const u_char *tptr, u_int subt,
    u_int subl, const char *ident)
{
	ND_PRINT("%s%s subTLV #%u, length: %u", ident,
	    tok2str(isis_ext_ip_reach_subtlv_values, "unknown", (int)subt), subt, subl);
	if (!have_bytes(ndo, tptr, subl)) {
		ND_PRINT("%spacket exceeded snapshot", ident);
		return 0;
	}
	switch (subt) {
	case ISIS_SUBTLV_EXTD_IP_REACH_MGMT_PREFIX_COLOR:
	case ISIS_SUBTLV_EXTD_IP_REACH_ADMIN_TAG32:
		for (; subl >= 4; subl -= 4, tptr += 4)
			ND_PRINT(", 0x%08x (=%u)", get_be32(tptr), get_be32(tptr));
		return 1;
	case ISIS_SUBTLV_EXTD_IP_REACH_ADMIN_TAG64:
		for (; subl >= 8; subl -= 8, tptr += 8)
			ND_PRINT(", 0x%08x%08x", get_be32(tptr), get_be32(tptr + 4));
		return 1;
	default:
		return print_unknown_data(tptr, "\n\t\t    ", (int)subl);
	}
}

/* One sub-TLV of an extended IS neighbour; 0 when it was not captured. */
static int isis_print_is_reach_subtlv(netdissect_options *ndo, const u_char *tptr, u_int subt,
    u_int subl, const char *ident)
{
	ND_PRINT("%s%s subTLV #%u, length: %u", ident,
	    tok2str(isis_ext_is_reach_subtlv_values, "unknown", (int)subt), subt, subl);
	if (!have_bytes(ndo, tptr, subl)) {
		ND_PRINT("%spacket exceeded snapshot", ident);
		return 0;
	}

	switch (subt) {
	case ISIS_SUBTLV_EXT_IS_REACH_ADMIN_GROUP:
	case ISIS_SUBTLV_EXT_IS_REACH_LINK_LOCAL_REMOTE_ID:
	case ISIS_SUBTLV_EXT_IS_REACH_LINK_REMOTE_ID:
		if (subl >= 4) {
			ND_PRINT(", 0x%08x", get_be32(tptr));
			if (subl == 8)
				ND_PRINT(", 0x%08x", get_be32(tptr + 4));
		}
		break;
	case ISIS_SUBTLV_EXT_IS_REACH_IPV4_INTF_ADDR:
	case ISIS_SUBTLV_EXT_IS_REACH_IPV4_NEIGHBOR_ADDR:
		if (subl >= 4)
			ND_PRINT(", %s", getname(tptr));
		break;
	case ISIS_SUBTLV_EXT_IS_REACH_MAX_LINK_BW:
	case ISIS_SUBTLV_EXT_IS_REACH_RESERVABLE_BW:
		if (subl >= 4)
			ND_PRINT(", %.3f Mbps", isis_bw_mbps(tptr));
		break;
	case ISIS_SUBTLV_EXT_IS_REACH_UNRESERVED_BW:
		if (subl >= 32)
			for (u_int te_class = 0; te_class < 8; te_class++)
				ND_PRINT("%s  TE-Class %u: %.3f Mbps", ident, te_class,
				    isis_bw_mbps(tptr + 4 * te_class));
		break;
	case ISIS_SUBTLV_EXT_IS_REACH_DIFFSERV_TE_OLD:
	case ISIS_SUBTLV_EXT_IS_REACH_BW_CONSTRAINTS:
		if (subl < 1)
			break;
		ND_PRINT("%sBandwidth Constraints Model ID: %s (%u)", ident,
		    tok2str(diffserv_te_bc_values, "unknown", get_u8(tptr)), get_u8(tptr));
		for (u_int te_class = 0; te_class < (subl - 1) / 4; te_class++)
			ND_PRINT("%s  Bandwidth constraint CT%u: %.3f Mbps", ident, te_class,
			    isis_bw_mbps(tptr + 1 + 4 * te_class));
		break;
	case ISIS_SUBTLV_EXT_IS_REACH_TE_METRIC:
		if (subl >= 3)
			ND_PRINT(", %u", get_be24(tptr));
		break;
	case ISIS_SUBTLV_EXT_IS_REACH_LINK_ATTRIBUTE:
		if (subl == 2)
			ND_PRINT(", [ %s ] (0x%04x)",
			    bittok2str(isis_subtlv_link_attribute_values, "Unknown", get_be16(tptr)),
			    get_be16(tptr));
		break;
	case ISIS_SUBTLV_EXT_IS_REACH_LINK_PROTECTION_TYPE:
		if (subl >= 2)
			ND_PRINT(", %s, Priority %u",
			    bittok2str(gmpls_link_prot_values, "none", get_u8(tptr)), get_u8(tptr + 1));
		break;
	case ISIS_SUBTLV_SPB_METRIC:
		if (subl >= 6)
			ND_PRINT(", LM: %u, P: %u, P-ID: %u", get_be24(tptr), get_u8(tptr + 3),
			    get_be16(tptr + 4));
		break;
	case ISIS_SUBTLV_EXT_IS_REACH_INTF_SW_CAP_DESCR: {
		if (subl < 36)
			break;
		const u_int cap = get_u8(tptr);
		ND_PRINT("%s  Interface Switching Capability:%s", ident,
		    tok2str(gmpls_switch_cap_values, "Unknown", (int)cap));
		ND_PRINT(", LSP Encoding: %s", tok2str(gmpls_encoding_values, "Unknown", get_u8(tptr + 1)));
		ND_PRINT("%s  Max LSP Bandwidth:", ident);
		for (int prio = 0; prio < 8; prio++)
			ND_PRINT("%s    priority level %d: %.3f Mbps", ident, prio,
			    isis_bw_mbps(tptr + 4 + 4 * prio));
		/* Switching-capability specific fields, printed as far as the sub-TLV holds them. */
		if (cap >= 1 && cap <= 4) {
			if (subl >= 40)
				ND_PRINT("%s  Min LSP Bandwidth: %.3f Mbps", ident, isis_bw_mbps(tptr + 36));
			if (subl >= 42)
				ND_PRINT("%s  Interface MTU: %u", ident, get_be16(tptr + 40));
		} else if (cap == 100) {
			if (subl >= 40)
				ND_PRINT("%s  Min LSP Bandwidth: %.3f Mbps", ident, isis_bw_mbps(tptr + 36));
			if (subl >= 41)
				ND_PRINT("%s  Indication %s", ident,
				    tok2str(gmpls_switch_cap_tsc_indication_values, "Unknown (%u)",
					get_u8(tptr + 40)));
		} else if (subl > 36) {
			return print_unknown_data(tptr + 36, "\n\t\t    ", (int)subl - 36);
		}
		break;
	}
	default:
		return print_unknown_data(tptr, "\n\t\t    ", (int)subl);
	}
	return 1;
}

/*
 * One extended IS neighbour (TLVs 22, 24 and 222): the node ID, the 24-bit
 * metric (not in TLV 24) and the sub-TLVs.  The bytes covered, 0 when they
 * were not captured.
 */
static int isis_print_ext_is_reach(netdissect_options *ndo, const u_char *tptr, const char *ident,
    int tlv_type)
{
	char ident_buffer[ISIS_IDENT_MAX];
	int proc_bytes = 0;

	if (!have_bytes(ndo, tptr, NODE_ID_LEN))
		return 0;
	ND_PRINT("%sIS Neighbor: %s", ident, isis_print_id(tptr, NODE_ID_LEN));
	tptr += NODE_ID_LEN;
	proc_bytes += NODE_ID_LEN;

	if (tlv_type != ISIS_TLV_IS_ALIAS_ID) {
		if (!have_bytes(ndo, tptr, 3))
			return 0;
		ND_PRINT(", Metric: %d", (int)get_be24(tptr));
		tptr += 3;
		proc_bytes += 3;
	}

	if (!have_bytes(ndo, tptr, 1))
		return 0;
	u_int subtlv_sum_len = get_u8(tptr);
	tptr++;
	proc_bytes++;
	ND_PRINT(", %ssub-TLVs present", subtlv_sum_len ? "" : "no ");
	if (subtlv_sum_len == 0)
		return proc_bytes;

	ND_PRINT(" (%u)", subtlv_sum_len);
	isis_nested_ident(ident_buffer, ident);
	while (subtlv_sum_len > 0) {
		if (!have_bytes(ndo, tptr, 2))
			return 0;
		const u_int subtlv_type = get_u8(tptr);
		const u_int subtlv_len = get_u8(tptr + 1);
		tptr += 2;
		if (!isis_print_is_reach_subtlv(ndo, tptr, subtlv_type, subtlv_len, ident_buffer))
			return 0;
		tptr += subtlv_len;
		proc_bytes += 2 + (int)subtlv_len;
		if (subtlv_sum_len <= subtlv_len + 2)
			break;
		subtlv_sum_len -= subtlv_len + 2;
	}
	return proc_bytes;
}

/* A 2-byte multi-topology ID with its flags; 2, or 0 when not captured. */
static int isis_print_mtid(netdissect_options *ndo, const u_char *tptr, const char *ident)
{
	if (!have_bytes(ndo, tptr, 2))
		return 0;
	const u_int v = get_be16(tptr);
	ND_PRINT("%s%s", ident, tok2str(isis_mt_values, "Reserved for IETF Consensus", (int)(v & 0xfff)));
	ND_PRINT(" Topology (0x%03x), Flags: [%s]", v & 0xfff,
	    bittok2str(isis_mt_flag_values, "none", (int)(v & 0xf000)));
	return 2;
}

/*
 * One extended IPv4 (afi 2, RFC 5305) or IPv6 (afi 26, RFC 5308) prefix
 * with its sub-TLVs.  The bytes covered, 0 on a bad or uncaptured entry.
 */
static int isis_print_extd_ip_reach(netdissect_options *ndo, const u_char *tptr, const char *ident,
    int afi)
{
	char ident_buffer[ISIS_IDENT_MAX];
	u_char prefix[16];
	u_int status_byte, bit_length;
	int processed;

	if (!have_bytes(ndo, tptr, 4))
		return 0;
	const uint32_t metric = get_be32(tptr);
	processed = 4;
	tptr += 4;

	if (afi == 2) {
		if (!have_bytes(ndo, tptr, 1))
			return 0;
		status_byte = get_u8(tptr);
		tptr++;
		bit_length = status_byte & 0x3f;
		if (bit_length > 32) {
			ND_PRINT("%sIPv4 prefix: bad bit length %u", ident, bit_length);
			return 0;
		}
		processed++;
	} else if (afi == 26) {
		if (!have_bytes(ndo, tptr, 2))
			return 0;
		status_byte = get_u8(tptr);
		bit_length = get_u8(tptr + 1);
		if (bit_length > 128) {
			ND_PRINT("%sIPv6 prefix: bad bit length %u", ident, bit_length);
			return 0;
		}
		processed += 2;
		tptr += 2;
	} else {
		return 0;
	}

	const u_int byte_length = (bit_length + 7) / 8;
	if (!have_bytes(ndo, tptr, byte_length))
		return 0;
	memset(prefix, 0, sizeof(prefix));
	memcpy(prefix, tptr, byte_length);
	tptr += byte_length;
	processed += (int)byte_length;

	if (afi == 2)
		ND_PRINT("%sIPv4 prefix: %15s/%u", ident, getname(prefix), bit_length);
	else
		ND_PRINT("%sIPv6 prefix: %s/%u", ident, getname6(prefix), bit_length);
	ND_PRINT(", Distribution: %s, Metric: %u", (status_byte & 0x80) ? "down" : "up", metric);

	int has_subtlvs;
	if (afi == 2) {
		has_subtlvs = (status_byte & 0x40) != 0;
		if (has_subtlvs)
			ND_PRINT(", sub-TLVs present");
	} else {
		has_subtlvs = (status_byte & 0x20) != 0;
		ND_PRINT(", %s%s", (status_byte & 0x40) ? "External" : "Internal",
		    has_subtlvs ? ", sub-TLVs present" : "");
	}
	if (!has_subtlvs)
		return processed;

	if (!have_bytes(ndo, tptr, 1))
		return 0;
	u_int sublen = get_u8(tptr);
	tptr++;
	processed += (int)sublen + 1;
	ND_PRINT(" (%u)", sublen);
	isis_nested_ident(ident_buffer, ident);
	while (sublen > 0) {
		if (!have_bytes(ndo, tptr, 2))
			return 0;
		const u_int subtlvtype = get_u8(tptr);
		const u_int subtlvlen = get_u8(tptr + 1);
		tptr += 2;
		if (!isis_print_ip_reach_subtlv(ndo, tptr, subtlvtype, subtlvlen, ident_buffer))
			return 0;
		tptr += subtlvlen;
		if (sublen <= subtlvlen + 2)
			break;
		sublen -= subtlvlen + 2;
	}
	return processed;
}

/* One SPB MCID (IEEE 802.1aq): 51 bytes the caller has checked. */
static void isis_print_mcid(netdissect_options *ndo, const u_char *m)
{
	ND_PRINT("ID: %d, Name: ", get_u8(m));
	for (int i = 0; i < 32; i++) {
		const u_int c = get_u8(m + 1 + i);
		if (c == 0)
			break;
		safeputchar((int)c);
	}
	ND_PRINT("\n\t              Lvl: %d", get_be16(m + 33));
	ND_PRINT(", Digest: ");
	for (int i = 0; i < 16; i++)
		ND_PRINT("%.2x ", get_u8(m + 35 + i));
}

/* The sub-TLVs of TLV 143; 1 after the truncation text, else 0. */
static int isis_print_mt_port_cap_subtlv(netdissect_options *ndo, const u_char *tptr, int len)
{
	while (len > 0) {
		if (!have_bytes(ndo, tptr, 2))
			goto trunc;
		const u_int stlv_type = get_u8(tptr);
		u_int stlv_len = get_u8(tptr + 1);
		ND_PRINT("\n\t       %s subTLV #%u, length: %u",
		    tok2str(isis_mt_port_cap_subtlv_values, "unknown", (int)stlv_type), stlv_type,
		    stlv_len);
		tptr += 2;
		len -= 2;

		switch (stlv_type) {
		case ISIS_SUBTLV_SPB_MCID:
			if (!have_bytes(ndo, tptr, 2 * ISIS_SUBTLV_SPB_MCID_MIN_LEN))
				goto trunc;
			ND_PRINT("\n\t         MCID: ");
			isis_print_mcid(ndo, tptr);
			ND_PRINT("\n\t         AUX-MCID: ");
			isis_print_mcid(ndo, tptr + ISIS_SUBTLV_SPB_MCID_MIN_LEN);
			tptr += 2 * ISIS_SUBTLV_SPB_MCID_MIN_LEN;
			len -= 2 * ISIS_SUBTLV_SPB_MCID_MIN_LEN;
			break;
		case ISIS_SUBTLV_SPB_DIGEST: {
			if (!have_bytes(ndo, tptr, ISIS_SUBTLV_SPB_DIGEST_MIN_LEN))
				goto trunc;
			const u_int b = get_u8(tptr);
			ND_PRINT("\n\t        RES: %d V: %d A: %d D: %d", b >> 5, (b >> 4) & 0x1,
			    (b >> 2) & 0x3, b & 0x3);
			ND_PRINT("\n\t         Digest: ");
			for (int i = 0; i < 8; i++) {
				ND_PRINT("%08x ", get_be32(tptr + 1 + 4 * i));
				if (i == 3)
					ND_PRINT("\n\t                 ");
			}
			tptr += ISIS_SUBTLV_SPB_DIGEST_MIN_LEN;
			len -= ISIS_SUBTLV_SPB_DIGEST_MIN_LEN;
			break;
		}
		case ISIS_SUBTLV_SPB_BVID:
			if (!have_bytes(ndo, tptr, stlv_len))
				goto trunc;
			while (stlv_len >= ISIS_SUBTLV_SPB_BVID_MIN_LEN) {
				ND_PRINT("\n\t           ECT: %08x", get_be32(tptr));
				const u_int h = get_be16(tptr + 4);
				ND_PRINT(" BVID: %d, U:%01x M:%01x ", h >> 4, (h >> 3) & 0x1, (h >> 2) & 0x1);
				tptr += ISIS_SUBTLV_SPB_BVID_MIN_LEN;
				len -= ISIS_SUBTLV_SPB_BVID_MIN_LEN;
				stlv_len -= ISIS_SUBTLV_SPB_BVID_MIN_LEN;
			}
			/* a short last entry is passed over with the sub-TLV */
			tptr += stlv_len;
			len -= (int)stlv_len;
			break;
		default:
			tptr += stlv_len;
			len -= (int)stlv_len;
			break;
		}
	}
	return 0;
trunc:
	ND_PRINT("\n\t\t packet exceeded snapshot");
	return 1;
}

/* The sub-TLVs of TLV 144; 1 after the truncation text, else 0. */
static int isis_print_mt_capability_subtlv(netdissect_options *ndo, const u_char *tptr, int len)
{
	while (len > 0) {
		if (!have_bytes(ndo, tptr, 2))
			goto trunc;
		const u_int stlv_type = get_u8(tptr);
		const u_int stlv_len = get_u8(tptr + 1);
		tptr += 2;
		ND_PRINT("\n\t      %s subTLV #%u, length: %u",
		    tok2str(isis_mt_capability_subtlv_values, "unknown", (int)stlv_type), stlv_type,
		    stlv_len);

		switch (stlv_type) {
		case ISIS_SUBTLV_SPB_INSTANCE: {
			if (!have_bytes(ndo, tptr, ISIS_SUBTLV_SPB_INSTANCE_MIN_LEN))
				goto trunc;
			ND_PRINT("\n\t        CIST Root-ID: %08x", get_be32(tptr));
			ND_PRINT(" %08x", get_be32(tptr + 4));
			ND_PRINT(", Path Cost: %08x", get_be32(tptr + 8));
			ND_PRINT(", Prio: %d", get_be16(tptr + 12));
			ND_PRINT("\n\t        RES: %d", get_be16(tptr + 14) >> 5);
			ND_PRINT(", V: %d", (get_be16(tptr + 14) >> 4) & 0x0001);
			ND_PRINT(", SPSource-ID: %d", get_be32(tptr + 14) & 0x000fffff);
			u_int num_trees = get_u8(tptr + 18);
			ND_PRINT(", No of Trees: %x", num_trees);
			tptr += ISIS_SUBTLV_SPB_INSTANCE_MIN_LEN;
			len -= ISIS_SUBTLV_SPB_INSTANCE_MIN_LEN + 2;
			while (num_trees-- > 0) {
				if (!have_bytes(ndo, tptr, ISIS_SUBTLV_SPB_INSTANCE_VLAN_TUPLE_LEN))
					goto trunc;
				const u_int b = get_u8(tptr);
				ND_PRINT("\n\t         U:%d, M:%d, A:%d, RES:%d", b >> 7, (b >> 6) & 0x01,
				    (b >> 5) & 0x01, b & 0x1f);
				ND_PRINT(", ECT: %08x", get_be32(tptr + 1));
				const u_int v = get_be24(tptr + 5);
				ND_PRINT(", BVID: %d, SPVID: %d", (v >> 12) & 0x000fff, v & 0x000fff);
				tptr += ISIS_SUBTLV_SPB_INSTANCE_VLAN_TUPLE_LEN;
				len -= ISIS_SUBTLV_SPB_INSTANCE_VLAN_TUPLE_LEN;
			}
			break;
		}
		case ISIS_SUBTLV_SPBM_SI: {
			if (!have_bytes(ndo, tptr, ISIS_SUBTLV_SPBM_SI_MIN_LEN))
				goto trunc;
			ND_PRINT("\n\t        BMAC: %08x", get_be32(tptr));
			ND_PRINT("%04x", get_be16(tptr + 4));
			const u_int v = get_be16(tptr + 6);
			ND_PRINT(", RES: %d, VID: %d", v >> 12, v & 0x0fff);
			tptr += ISIS_SUBTLV_SPBM_SI_MIN_LEN;
			len -= ISIS_SUBTLV_SPBM_SI_MIN_LEN + 2;
			int rest = (int)stlv_len - ISIS_SUBTLV_SPBM_SI_MIN_LEN;
			while (rest >= 4) {
				if (!have_bytes(ndo, tptr, 4))
					goto trunc;
				const uint32_t e = get_be32(tptr);
				ND_PRINT("\n\t        T: %d, R: %d, RES: %d, ISID: %d", (int)(e >> 31),
				    (int)((e >> 30) & 0x01), (int)((e >> 24) & 0x03f), (int)(e & 0x0ffffff));
				tptr += 4;
				len -= 4;
				rest -= 4;
			}
			break;
		}
		default:
			tptr += stlv_len;
			len -= (int)stlv_len + 2;
			break;
		}
	}
	return 0;
trunc:
	ND_PRINT("\n\t\t packet exceeded snapshot");
	return 1;
}

/* ---- IS-IS ---------------------------------------------------------------- */

/* What the TLV loop knows of the PDU around the TLVs. */
struct isis_pdu {
	const u_char *start; /* the 0x83 byte */
	u_int length;	     /* PDU bytes, the PDU length field heeded */
	int is_lsp;	     /* lifetime and checksum stay out of the digest */
};

/* The HMAC-MD5 digest of TLV 10 (RFC 5304), checked without touching the packet. */
static int isis_check_md5(const struct isis_pdu *pdu, const u_char *digest)
{
	if (pdu->is_lsp)
		return signature_verify_zeroed(pdu->start, pdu->length, digest,
		    ISIS_LSP_LIFETIME_OFFSET, 2, ISIS_LSP_CHECKSUM_OFFSET, 2);
	return signature_verify_zeroed(pdu->start, pdu->length, digest, 0, 0, 0, 0);
}

/*
 * The value of one TLV.  1 to go on, 0 when the decoding stopped with the
 * truncation text printed (the PDU still counts as handled), -1 when a dump
 * failed (the PDU is then dumped by the dispatcher).
 */
static int isis_print_tlv(netdissect_options *ndo, const struct isis_pdu *pdu, u_int tlv_type,
    const u_char *tptr, int tlv_len)
{
	int tmp = tlv_len;
	int ext;

#define TCHECK(p, n)                      \
	do {                              \
		if (!have_bytes(ndo, (p), (n))) \
			return 0;         \
	} while (0)

	switch (tlv_type) {
	case ISIS_TLV_AREA_ADDR: {
		TCHECK(tptr, 1);
		u_int alen = get_u8(tptr);
		tptr++;
		while (tmp != 0 && (int)alen < tmp) {
			TCHECK(tptr, alen);
			ND_PRINT("\n\t      Area address (length: %u): %s", alen,
			    isonsap_string(tptr, (int)alen));
			tptr += alen;
			tmp -= (int)alen + 1;
			if (tmp == 0)
				break;
			TCHECK(tptr, 1);
			alen = get_u8(tptr);
			tptr++;
		}
		break;
	}
	case ISIS_TLV_ISNEIGH:
		while (tmp >= SYSTEM_ID_LEN) {
			TCHECK(tptr, SYSTEM_ID_LEN);
			ND_PRINT("\n\t      SNPA: %s", isis_print_id(tptr, SYSTEM_ID_LEN));
			tmp -= SYSTEM_ID_LEN;
			tptr += SYSTEM_ID_LEN;
		}
		break;
	case ISIS_TLV_ISNEIGH_VARLEN: {
		if (tmp < 3)
			return 0;
		TCHECK(tptr, 1);
		const u_int lan_alen = get_u8(tptr);
		tptr++;
		tmp--;
		if (lan_alen == 0) {
			ND_PRINT("\n\t      LAN address length 0 bytes (invalid)");
			break;
		}
		ND_PRINT("\n\t      LAN address length %u bytes ", lan_alen);
		while (tmp >= (int)lan_alen) {
			TCHECK(tptr, lan_alen);
			ND_PRINT("\n\t\tIS Neighbor: %s", isis_print_id(tptr, (int)lan_alen));
			tmp -= (int)lan_alen;
			tptr += lan_alen;
		}
		break;
	}
	case ISIS_TLV_PADDING:
		break;
	case ISIS_TLV_MT_IS_REACH:
		if (tmp < 2)
			break;
		if (!isis_print_mtid(ndo, tptr, "\n\t      "))
			return 0;
		tptr += 2;
		tmp -= 2;
		while (tmp >= 2 + NODE_ID_LEN + 3 + 1) {
			ext = isis_print_ext_is_reach(ndo, tptr, "\n\t      ", (int)tlv_type);
			if (ext == 0)
				return 0;
			if (ext > tmp)
				break;
			tmp -= ext;
			tptr += ext;
		}
		break;
	case ISIS_TLV_IS_ALIAS_ID:
		while (tmp >= NODE_ID_LEN + 1) {
			ext = isis_print_ext_is_reach(ndo, tptr, "\n\t      ", (int)tlv_type);
			if (ext == 0)
				return 0;
			if (ext > tmp)
				break;
			tmp -= ext;
			tptr += ext;
		}
		break;
	case ISIS_TLV_EXT_IS_REACH:
		while (tmp >= NODE_ID_LEN + 3 + 1) {
			ext = isis_print_ext_is_reach(ndo, tptr, "\n\t      ", (int)tlv_type);
			if (ext == 0)
				return 0;
			if (ext > tmp)
				break;
			tmp -= ext;
			tptr += ext;
		}
		break;
	case ISIS_TLV_IS_REACH: {
		TCHECK(tptr, 1);
		ND_PRINT("\n\t      %s",
		    tok2str(isis_is_reach_virtual_values, "bogus virtual flag 0x%02x", get_u8(tptr)));
		tptr++;
		tmp--;
		enum { ENTRY = 4 + NODE_ID_LEN };
		while (tmp >= ENTRY) {
			TCHECK(tptr, ENTRY);
			ND_PRINT("\n\t      IS Neighbor: %s", isis_print_id(tptr + 4, NODE_ID_LEN));
			isis_print_metric_block(ndo, tptr);
			tmp -= ENTRY;
			tptr += ENTRY;
		}
		break;
	}
	case ISIS_TLV_ESNEIGH: {
		enum { ENTRY = 4 + SYSTEM_ID_LEN };
		while (tmp >= ENTRY) {
			TCHECK(tptr, ENTRY);
			ND_PRINT("\n\t      ES Neighbor: %s", isis_print_id(tptr + 4, SYSTEM_ID_LEN));
			isis_print_metric_block(ndo, tptr);
			tmp -= ENTRY;
			tptr += ENTRY;
		}
		break;
	}
	case ISIS_TLV_EXTD_IP_REACH:
	case ISIS_TLV_IP6_REACH:
	case ISIS_TLV_MT_IP_REACH:
	case ISIS_TLV_MT_IP6_REACH: {
		if (tlv_type == ISIS_TLV_MT_IP_REACH || tlv_type == ISIS_TLV_MT_IP6_REACH) {
			if (tmp < 2)
				break;
			if (!isis_print_mtid(ndo, tptr, "\n\t      "))
				return 0;
			tptr += 2;
			tmp -= 2;
		}
		const int afi = (tlv_type == ISIS_TLV_EXTD_IP_REACH || tlv_type == ISIS_TLV_MT_IP_REACH) ?
		    2 : 26;
		while (tmp > 0) {
			ext = isis_print_extd_ip_reach(ndo, tptr, "\n\t      ", afi);
			if (ext == 0)
				return 0;
			if (ext > tmp)
				break;
			tmp -= ext;
			tptr += ext;
		}
		break;
	}
	case ISIS_TLV_IP6ADDR:
		while (tmp >= 16) {
			TCHECK(tptr, 16);
			ND_PRINT("\n\t      IPv6 interface address: %s", getname6(tptr));
			tptr += 16;
			tmp -= 16;
		}
		break;
	case ISIS_TLV_AUTH: {
		TCHECK(tptr, 1);
		const u_int auth_type = get_u8(tptr);
		ND_PRINT("\n\t      %s: ",
		    tok2str(isis_subtlv_auth_values, "unknown Authentication type 0x%02x", (int)auth_type));
		switch (auth_type) {
		case ISIS_SUBTLV_AUTH_SIMPLE:
			for (int i = 1; i < tlv_len; i++) {
				TCHECK(tptr + i, 1);
				safeputchar(get_u8(tptr + i));
			}
			break;
		case ISIS_SUBTLV_AUTH_MD5: {
			TCHECK(tptr + 1, tlv_len - 1);
			for (int i = 1; i < tlv_len; i++)
				ND_PRINT("%02x", get_u8(tptr + i));
			if (tlv_len != ISIS_SUBTLV_AUTH_MD5_LEN + 1)
				ND_PRINT(", (malformed subTLV) ");
			/* a digest shorter than 16 bytes cannot be checked */
			const int sigcheck = tlv_len >= ISIS_SUBTLV_AUTH_MD5_LEN + 1 ?
			    isis_check_md5(pdu, tptr + 1) :
			    CANT_CHECK_SIGNATURE;
			ND_PRINT(" (%s)", tok2str(signature_check_values, "Unknown", sigcheck));
			break;
		}
		case ISIS_SUBTLV_AUTH_GENERIC:
			if (tlv_len < 3)
				break;
			TCHECK(tptr + 1, tlv_len - 1);
			ND_PRINT("%u, password: ", get_be16(tptr + 1));
			for (int i = 3; i < tlv_len; i++)
				ND_PRINT("%02x", get_u8(tptr + i));
			break;
		case ISIS_SUBTLV_AUTH_PRIVATE:
		default:
			if (!print_unknown_data(tptr + 1, "\n\t\t  ", tlv_len - 1))
				return -1;
			break;
		}
		break;
	}
	case ISIS_TLV_PTP_ADJ: {
		if (tmp < 1)
			break;
		TCHECK(tptr, 1);
		ND_PRINT("\n\t      Adjacency State: %s (%u)",
		    tok2str(isis_ptp_adjancey_values, "unknown", get_u8(tptr)), get_u8(tptr));
		tptr++;
		tmp--;
		if (tmp < 4)
			break;
		TCHECK(tptr, 4);
		ND_PRINT("\n\t      Extended Local circuit-ID: 0x%08x", get_be32(tptr));
		tptr += 4;
		tmp -= 4;
		if (tmp < SYSTEM_ID_LEN)
			break;
		TCHECK(tptr, SYSTEM_ID_LEN);
		ND_PRINT("\n\t      Neighbor System-ID: %s", isis_print_id(tptr, SYSTEM_ID_LEN));
		tptr += SYSTEM_ID_LEN;
		tmp -= SYSTEM_ID_LEN;
		if (tmp < 4)
			break;
		TCHECK(tptr, 4);
		ND_PRINT("\n\t      Neighbor Extended Local circuit-ID: 0x%08x", get_be32(tptr));
		break;
	}
	case ISIS_TLV_PROTOCOLS:
		ND_PRINT("\n\t      NLPID(s): ");
		while (tmp > 0) {
			TCHECK(tptr, 1);
			ND_PRINT("%s (0x%02x)", tok2str(nlpid_values, "unknown", get_u8(tptr)),
			    get_u8(tptr));
			if (tmp > 1)
				ND_PRINT(", ");
			tptr++;
			tmp--;
		}
		break;
	case ISIS_TLV_MT_PORT_CAP: {
		TCHECK(tptr, 2);
		const u_int v = get_be16(tptr);
		ND_PRINT("\n\t       RES: %d, MTID(s): %d", v >> 12, v & 0x0fff);
		tmp -= 2;
		tptr += 2;
		if (tmp > 0 && isis_print_mt_port_cap_subtlv(ndo, tptr, tmp))
			return 0;
		break;
	}
	case ISIS_TLV_MT_CAPABILITY: {
		TCHECK(tptr, 2);
		const u_int v = get_be16(tptr);
		ND_PRINT("\n\t      O: %d, RES: %d, MTID(s): %d", (v >> 15) & 0x01, (v >> 12) & 0x07,
		    v & 0x0fff);
		tmp -= 2;
		tptr += 2;
		if (tmp > 0 && isis_print_mt_capability_subtlv(ndo, tptr, tmp))
			return 0;
		break;
	}
	case ISIS_TLV_TE_ROUTER_ID:
		if (tmp < 4)
			break;
		TCHECK(tptr, 4);
		ND_PRINT("\n\t      Traffic Engineering Router ID: %s", getname(tptr));
		break;
	case ISIS_TLV_IPADDR:
		while (tmp >= 4) {
			TCHECK(tptr, 4);
			ND_PRINT("\n\t      IPv4 interface address: %s", getname(tptr));
			tptr += 4;
			tmp -= 4;
		}
		break;
	case ISIS_TLV_HOSTNAME:
		ND_PRINT("\n\t      Hostname: ");
		for (int i = 0; i < tmp; i++) {
			TCHECK(tptr + i, 1);
			safeputchar(get_u8(tptr + i));
		}
		break;
	case ISIS_TLV_SHARED_RISK_GROUP:
		if (tmp < NODE_ID_LEN)
			break;
		TCHECK(tptr, NODE_ID_LEN);
		ND_PRINT("\n\t      IS Neighbor: %s", isis_print_id(tptr, NODE_ID_LEN));
		tptr += NODE_ID_LEN;
		tmp -= NODE_ID_LEN;
		if (tmp < 1)
			break;
		TCHECK(tptr, 1);
		ND_PRINT(", Flags: [%s]", (get_u8(tptr) & 0x01) ? "numbered" : "unnumbered");
		tptr++;
		tmp--;
		if (tmp < 4)
			break;
		TCHECK(tptr, 4);
		ND_PRINT("\n\t      IPv4 interface address: %s", getname(tptr));
		tptr += 4;
		tmp -= 4;
		if (tmp < 4)
			break;
		TCHECK(tptr, 4);
		ND_PRINT("\n\t      IPv4 neighbor address: %s", getname(tptr));
		tptr += 4;
		tmp -= 4;
		while (tmp >= 4) {
			TCHECK(tptr, 4);
			ND_PRINT("\n\t      Link-ID: 0x%08x", get_be32(tptr));
			tptr += 4;
			tmp -= 4;
		}
		break;
	case ISIS_TLV_LSP:
		while (tmp >= 16) {
			TCHECK(tptr, 16);
			ND_PRINT("\n\t      lsp-id: %s", isis_print_id(tptr + 2, LSP_ID_LEN));
			ND_PRINT(", seq: 0x%08x", get_be32(tptr + 10));
			ND_PRINT(", lifetime: %5ds", get_be16(tptr));
			ND_PRINT(", chksum: 0x%04x", get_be16(tptr + 14));
			tmp -= 16;
			tptr += 16;
		}
		break;
	case ISIS_TLV_CHECKSUM: {
		if (tmp < 2)
			break;
		TCHECK(tptr, 2);
		const uint16_t cksum = get_be16(tptr);
		ND_PRINT("\n\t      checksum: 0x%04x ", cksum);
		osi_print_cksum(ndo, pdu->start, cksum, (int)(tptr - pdu->start), (int)pdu->length);
		break;
	}
	case ISIS_TLV_MT_SUPPORTED:
		if (tmp < 2)
			break;
		while (tmp > 1) {
			if (!isis_print_mtid(ndo, tptr, "\n\t      "))
				return 0;
			tptr += 2;
			tmp -= 2;
		}
		break;
	case ISIS_TLV_RESTART_SIGNALING:
		if (tmp < 1)
			break;
		TCHECK(tptr, 1);
		ND_PRINT("\n\t      Flags [%s]", bittok2str(isis_restart_flag_values, "none", get_u8(tptr)));
		tptr++;
		tmp--;
		if (tmp < 2)
			break;
		TCHECK(tptr, 2);
		ND_PRINT(", Remaining holding time %us", get_be16(tptr));
		tptr += 2;
		tmp -= 2;
		if (tmp == SYSTEM_ID_LEN) {
			TCHECK(tptr, SYSTEM_ID_LEN);
			ND_PRINT(", for %s", isis_print_id(tptr, SYSTEM_ID_LEN));
		}
		break;
	case ISIS_TLV_IDRP_INFO: {
		if (tmp < 1)
			break;
		TCHECK(tptr, 1);
		const u_int idrp = get_u8(tptr);
		ND_PRINT("\n\t      Inter-Domain Information Type: %s",
		    tok2str(isis_subtlv_idrp_values, "Unknown (0x%02x)", (int)idrp));
		if (idrp == ISIS_SUBTLV_IDRP_ASN) {
			if (tmp < 3)
				break;
			TCHECK(tptr + 1, 2);
			ND_PRINT("AS Number: %u", get_be16(tptr + 1));
			break;
		}
		if (!print_unknown_data(tptr + 1, "\n\t      ", tlv_len - 1))
			return -1;
		break;
	}
	case ISIS_TLV_LSP_BUFFERSIZE:
		if (tmp < 2)
			break;
		TCHECK(tptr, 2);
		ND_PRINT("\n\t      LSP Buffersize: %u", get_be16(tptr));
		break;
	case ISIS_TLV_PART_DIS:
		while (tmp >= SYSTEM_ID_LEN) {
			TCHECK(tptr, SYSTEM_ID_LEN);
			ND_PRINT("\n\t      %s", isis_print_id(tptr, SYSTEM_ID_LEN));
			tptr += SYSTEM_ID_LEN;
			tmp -= SYSTEM_ID_LEN;
		}
		break;
	case ISIS_TLV_PREFIX_NEIGH:
		if (tmp < 4)
			break;
		TCHECK(tptr, 4);
		ND_PRINT("\n\t      Metric Block");
		isis_print_metric_block(ndo, tptr);
		tptr += 4;
		tmp -= 4;
		while (tmp > 0) {
			TCHECK(tptr, 1);
			const u_int prefix_len = get_u8(tptr); /* in semi-octets */
			tptr++;
			tmp--;
			if (prefix_len < 2) {
				ND_PRINT("\n\t\tAddress: prefix length %u < 2", prefix_len);
				break;
			}
			if (tmp < (int)(prefix_len / 2))
				break;
			TCHECK(tptr, prefix_len / 2);
			ND_PRINT("\n\t\tAddress: %s/%u", isonsap_string(tptr, (int)(prefix_len / 2)),
			    prefix_len * 4);
			tptr += prefix_len / 2;
			tmp -= (int)(prefix_len / 2);
		}
		break;
	case ISIS_TLV_IIH_SEQNR:
		if (tmp < 4)
			break;
		TCHECK(tptr, 4);
		ND_PRINT("\n\t      Sequence number: %u", get_be32(tptr));
		break;
	case ISIS_TLV_VENDOR_PRIVATE: {
		if (tmp < 3)
			break;
		TCHECK(tptr, 3);
		const u_int oui = get_be24(tptr);
		ND_PRINT("\n\t      Vendor: %s (%u)", tok2str(oui_values, "Unknown", (int)oui), oui);
		if (!print_unknown_data(tptr + 3, "\n\t\t", tlv_len - 3))
			return -1;
		break;
	}
	case ISIS_TLV_INT_IP_REACH:
	case ISIS_TLV_EXT_IP_REACH:
		/* a short or cut entry ends the PDU without a further word */
		if (!isis_print_tlv_ip_reach(ndo, tptr, "\n\t      ", tlv_len))
			return 2;
		break;
	default:
		if (ndo->ndo_vflag <= 1 && !print_unknown_data(tptr, "\n\t\t", tlv_len))
			return -1;
		break;
	}
#undef TCHECK
	return 1;
}

/* The fixed header length each PDU kind must announce. */
static u_int isis_fixed_len(u_int pdu_type)
{
	switch (pdu_type) {
	case ISIS_PDU_L1_LAN_IIH:
	case ISIS_PDU_L2_LAN_IIH:
		return ISIS_IIH_LAN_HDRLEN;
	case ISIS_PDU_PTP_IIH:
		return ISIS_IIH_PTP_HDRLEN;
	case ISIS_PDU_L1_LSP:
	case ISIS_PDU_L2_LSP:
		return ISIS_LSP_HDRLEN;
	case ISIS_PDU_L1_CSNP:
	case ISIS_PDU_L2_CSNP:
		return ISIS_CSNP_HDRLEN;
	case ISIS_PDU_L1_PSNP:
	case ISIS_PDU_L2_PSNP:
		return ISIS_PSNP_HDRLEN;
	default:
		return 0;
	}
}

/* Where each kind keeps its PDU length field. */
static u_int isis_pdu_len_offset(u_int pdu_type)
{
	switch (pdu_type) {
	case ISIS_PDU_L1_LAN_IIH:
	case ISIS_PDU_L2_LAN_IIH:
	case ISIS_PDU_PTP_IIH:
		return 17;
	default:
		return 8;
	}
}

/* The one-line summary of a PDU without -v. */
static int isis_print_summary(netdissect_options *ndo, const u_char *p, u_int pdu_type, u_int length)
{
	ND_PRINT("%s%s", ndo->ndo_eflag ? "" : ", ",
	    tok2str(isis_pdu_values, "unknown PDU-Type %u", (int)pdu_type));

	/* The fields shown are all in the kind's fixed header. */
	const u_int fixed = isis_fixed_len(pdu_type);
	if (fixed != 0 && !have_bytes(ndo, p, fixed))
		return nd_trunc_ret(ndo, "[|isis]", 1);
	switch (pdu_type) {
	case ISIS_PDU_L1_LAN_IIH:
	case ISIS_PDU_L2_LAN_IIH:
		ND_PRINT(", src-id %s", isis_print_id(p + 9, SYSTEM_ID_LEN));
		ND_PRINT(", lan-id %s, prio %u", isis_print_id(p + 20, NODE_ID_LEN), get_u8(p + 19));
		break;
	case ISIS_PDU_PTP_IIH:
		ND_PRINT(", src-id %s", isis_print_id(p + 9, SYSTEM_ID_LEN));
		break;
	case ISIS_PDU_L1_LSP:
	case ISIS_PDU_L2_LSP:
		ND_PRINT(", lsp-id %s, seq 0x%08x, lifetime %5us", isis_print_id(p + 12, LSP_ID_LEN),
		    get_be32(p + 20), get_be16(p + 10));
		break;
	case ISIS_PDU_L1_CSNP:
	case ISIS_PDU_L2_CSNP:
	case ISIS_PDU_L1_PSNP:
	case ISIS_PDU_L2_PSNP:
		ND_PRINT(", src-id %s", isis_print_id(p + 10, NODE_ID_LEN));
		break;
	default:
		break;
	}
	ND_PRINT(", length %u", length);
	return 1;
}

static int isis_print(netdissect_options *ndo, const u_char *p, u_int length)
{
	if (!have_bytes(ndo, p, ISIS_COMMON_HDRLEN))
		return nd_trunc_ret(ndo, "[|isis]", 1);
	if (!ndo->ndo_eflag)
		ND_PRINT("IS-IS");

	const u_int fixed_len_byte = get_u8(p + 1);
	const u_int version = get_u8(p + 2);
	const u_int id_length_byte = get_u8(p + 3);
	const u_int pdu_type = get_u8(p + 4);
	const u_int pdu_version = get_u8(p + 5);
	const u_int max_area_byte = get_u8(p + 7);

	if (version != 1) {
		ND_PRINT("version %d packet not supported", (int)version);
		return 0;
	}
	if (id_length_byte != 0 && id_length_byte != SYSTEM_ID_LEN) {
		ND_PRINT("system ID length of %d is not supported", (int)id_length_byte);
		return 0;
	}
	if (pdu_version != 1) {
		ND_PRINT("version %d packet not supported", (int)pdu_version);
		return 0;
	}
	u_int max_area = max_area_byte;
	if (max_area == 0) {
		max_area = 3;
	} else if (max_area == 255) {
		ND_PRINT("bad packet -- 255 areas");
		return 0;
	}

	if (ndo->ndo_vflag == 0)
		return isis_print_summary(ndo, p, pdu_type, length);

	ND_PRINT("%slength %u", ndo->ndo_eflag ? "" : ", ", length);
	ND_PRINT("\n\t%s, hlen: %u, v: %u, pdu-v: %u, sys-id-len: %u (%u), max-area: %u (%u)",
	    tok2str(isis_pdu_values, "unknown, type %u", (int)pdu_type), fixed_len_byte, version,
	    pdu_version, (u_int)SYSTEM_ID_LEN, id_length_byte, max_area, max_area_byte);
	if (ndo->ndo_vflag > 1 && !print_unknown_data(p, "\n\t", ISIS_COMMON_HDRLEN))
		return 0;

	u_int packet_len = (uint16_t)length;
	const u_int fixed = isis_fixed_len(pdu_type);
	if (fixed == 0) {
		print_unknown_data(p + ISIS_COMMON_HDRLEN, "\n\t  ", (int)length);
		return 0;
	}
	if (fixed_len_byte != fixed) {
		ND_PRINT("%s bogus fixed header length %u should be %lu",
		    fixed == ISIS_PSNP_HDRLEN ? "-" : ",", fixed_len_byte, (unsigned long)fixed);
		return 0;
	}
	if (!have_bytes(ndo, p, fixed))
		return nd_trunc_ret(ndo, "[|isis]", 1);
	const u_int pdu_len = get_be16(p + isis_pdu_len_offset(pdu_type));
	if (packet_len > pdu_len) {
		packet_len = pdu_len;
		length = pdu_len;
	}

	struct isis_pdu pdu = { p, length, 0 };
	u_int dump_len = fixed - ISIS_COMMON_HDRLEN;
	switch (pdu_type) {
	case ISIS_PDU_L1_LAN_IIH:
	case ISIS_PDU_L2_LAN_IIH:
		ND_PRINT("\n\t  source-id: %s,  holding time: %us, Flags: [%s]",
		    isis_print_id(p + 9, SYSTEM_ID_LEN), get_be16(p + 15),
		    tok2str(isis_iih_circuit_type_values, "unknown circuit type 0x%02x", get_u8(p + 8)));
		ND_PRINT("\n\t  lan-id:    %s, Priority: %u, PDU length: %u",
		    isis_print_id(p + 20, NODE_ID_LEN), get_u8(p + 19) & 0x7f, pdu_len);
		break;
	case ISIS_PDU_PTP_IIH:
		ND_PRINT("\n\t  source-id: %s, holding time: %us, Flags: [%s]",
		    isis_print_id(p + 9, SYSTEM_ID_LEN), get_be16(p + 15),
		    tok2str(isis_iih_circuit_type_values, "unknown circuit type 0x%02x", get_u8(p + 8)));
		ND_PRINT("\n\t  circuit-id: 0x%02x, PDU length: %u", get_u8(p + 19), pdu_len);
		break;
	case ISIS_PDU_L1_LSP:
	case ISIS_PDU_L2_LSP: {
		const uint16_t checksum = get_be16(p + ISIS_LSP_CHECKSUM_OFFSET);
		ND_PRINT("\n\t  lsp-id: %s, seq: 0x%08x, lifetime: %5us\n\t  chksum: 0x%04x",
		    isis_print_id(p + 12, LSP_ID_LEN), get_be32(p + 20), get_be16(p + 10), checksum);
		/* the checksum runs from the LSP ID to the end of the PDU */
		osi_print_cksum(ndo, p + 12, checksum, 12, (int)length - 12);
		pdu.is_lsp = 1;

		const u_int tb = get_u8(p + 26);
		ND_PRINT(", PDU length: %u, Flags: [ %s", pdu_len,
		    ISIS_MASK_LSP_OL_BIT(tb) ? "Overload bit set, " : "");
		if (ISIS_MASK_LSP_ATT_BITS(tb)) {
			ND_PRINT("%s", ISIS_MASK_LSP_ATT_DEFAULT_BIT(tb) ? "default " : "");
			ND_PRINT("%s", ISIS_MASK_LSP_ATT_DELAY_BIT(tb) ? "delay " : "");
			ND_PRINT("%s", ISIS_MASK_LSP_ATT_EXPENSE_BIT(tb) ? "expense " : "");
			ND_PRINT("%s", ISIS_MASK_LSP_ATT_ERROR_BIT(tb) ? "error " : "");
			ND_PRINT("ATT bit set, ");
		}
		ND_PRINT("%s", ISIS_MASK_LSP_PARTITION_BIT(tb) ? "P bit set, " : "");
		ND_PRINT("%s ]", tok2str(isis_lsp_istype_values, "Unknown(0x%x)",
		    (int)ISIS_MASK_LSP_ISTYPE_BITS(tb)));
		break;
	}
	case ISIS_PDU_L1_CSNP:
	case ISIS_PDU_L2_CSNP:
		ND_PRINT("\n\t  source-id:    %s, PDU length: %u", isis_print_id(p + 10, NODE_ID_LEN),
		    pdu_len);
		ND_PRINT("\n\t  start lsp-id: %s", isis_print_id(p + 17, LSP_ID_LEN));
		ND_PRINT("\n\t  end lsp-id:   %s", isis_print_id(p + 25, LSP_ID_LEN));
		break;
	default: /* PSNP */
		ND_PRINT("\n\t  source-id:    %s, PDU length: %u", isis_print_id(p + 10, NODE_ID_LEN),
		    pdu_len);
		break;
	}
	if (ndo->ndo_vflag > 1 && !print_unknown_data(p + ISIS_COMMON_HDRLEN, "\n\t  ", (int)dump_len))
		return 0;

	/* A PDU length field shorter than the fixed header leaves no TLVs. */
	packet_len = packet_len > fixed ? packet_len - fixed : 0;
	const u_char *pptr = p + fixed;

	while (packet_len >= 2) {
		if (pptr == ndo->ndo_snapend)
			return 1;
		if (!have_bytes(ndo, pptr, 2)) {
			ND_PRINT("\n\t\t packet exceeded snapshot (%ld) bytes",
			    (long)(pptr - ndo->ndo_snapend));
			return 1;
		}
		const u_int tlv_type = get_u8(pptr);
		const u_int tlv_len = get_u8(pptr + 1);
		pptr += 2;
		packet_len -= 2;
		if (tlv_len > packet_len)
			break;

		ND_PRINT("\n\t    %s TLV #%u, length: %u", tok2str(isis_tlv_values, "unknown", (int)tlv_type),
		    tlv_type, tlv_len);
		if (tlv_len == 0)
			continue;

		switch (isis_print_tlv(ndo, &pdu, tlv_type, pptr, (int)tlv_len)) {
		case 0:
			ND_PRINT("\n\t\t packet exceeded snapshot");
			return 1;
		case -1:
			return 0;
		case 2:
			return 1;
		default:
			break;
		}
		if (ndo->ndo_vflag > 1 && !print_unknown_data(pptr, "\n\t      ", (int)tlv_len))
			return 0;
		pptr += tlv_len;
		packet_len -= tlv_len;
	}
	if (packet_len != 0)
		ND_PRINT("\n\t      %u straggler bytes", packet_len);
	return 1;
}

/* ---- CLNP ------------------------------------------------------------------ */

/* The addresses of a source-routing or route-recording option. */
static void clnp_print_sr_rr(netdissect_options *ndo, u_int op, const u_char *tptr, u_int opli)
{
	if (opli < 2)
		return;
	ND_PRINT("%s %s", tok2str(clnp_option_sr_rr_values, "Unknown", get_u8(tptr)),
	    tok2str(clnp_option_sr_rr_string_values, "Unknown Option %u", (int)op));
	const u_int nsap_offset = get_u8(tptr + 1);
	if (nsap_offset == 0) {
		ND_PRINT(" Bad NSAP offset (0)");
		return;
	}
	if (nsap_offset - 1 > opli) {
		ND_PRINT(" Bad NSAP offset (past end of option)");
		return;
	}
	const u_char *cp = tptr + nsap_offset - 1;
	u_int left = opli - (nsap_offset - 1);
	while (left > 0) {
		const u_int source_address_length = get_u8(cp);
		cp++;
		left--;
		if (source_address_length > left) {
			ND_PRINT("\n\t    NSAP address goes past end of option");
			return;
		}
		if (source_address_length > 0)
			ND_PRINT("\n\t    NSAP address (length %u): %s", source_address_length,
			    isonsap_string(cp, (int)source_address_length));
		cp += source_address_length;
		left -= source_address_length;
	}
}

static int clnp_print_nested(netdissect_options *ndo, const u_char *pptr, u_int length, int depth)
{
	const u_char *optr = pptr;

	if (!have_bytes(ndo, pptr, CLNP_FIXED_HDRLEN))
		return nd_trunc_ret(ndo, "[|clnp]", 1);
	if (!ndo->ndo_eflag)
		ND_PRINT("CLNP");

	const u_int li = get_u8(pptr + 1);
	const u_int version = get_u8(pptr + 2);
	const u_int lifetime = get_u8(pptr + 3);
	const u_int type_flags = get_u8(pptr + 4);
	const u_int segment_length = get_be16(pptr + 5);
	const uint16_t checksum = get_be16(pptr + 7);

	if (version != 1) {
		ND_PRINT("version %d packet not supported", (int)version);
		return 0;
	}
	const u_int pdu_type = type_flags & CLNP_PDU_TYPE;
	const u_int flags = type_flags & CLNP_FLAG_MASK;

	pptr += CLNP_FIXED_HDRLEN;
	if (!have_bytes(ndo, pptr, 1))
		return nd_trunc_ret(ndo, "[|clnp]", 1);
	const u_int dst_address_length = get_u8(pptr);
	const u_char *dst_address = pptr + 1;
	pptr += 1 + dst_address_length;
	if (!have_bytes(ndo, dst_address, dst_address_length) || !have_bytes(ndo, pptr, 1))
		return nd_trunc_ret(ndo, "[|clnp]", 1);
	const u_int src_address_length = get_u8(pptr);
	const u_char *src_address = pptr + 1;
	pptr += 1 + src_address_length;
	if (!have_bytes(ndo, src_address, src_address_length))
		return nd_trunc_ret(ndo, "[|clnp]", 1);
	int li_remaining = (int)li - CLNP_FIXED_HDRLEN - (1 + (int)dst_address_length) -
	    (1 + (int)src_address_length);

	if (ndo->ndo_vflag < 1) {
		ND_PRINT("%s%s > %s, %s, length %u", ndo->ndo_eflag ? "" : ", ",
		    isonsap_string(src_address, (int)src_address_length),
		    isonsap_string(dst_address, (int)dst_address_length),
		    tok2str(clnp_pdu_values, "unknown (%u)", (int)pdu_type), length);
		return 1;
	}

	ND_PRINT("%slength %u", ndo->ndo_eflag ? "" : ", ", length);
	ND_PRINT("\n\t%s PDU, hlen: %u, v: %u, lifetime: %u.%us, Segment PDU length: %u, checksum: 0x%04x",
	    tok2str(clnp_pdu_values, "unknown (%u)", (int)pdu_type), li, version, lifetime / 2,
	    (lifetime % 2) * 5, segment_length, checksum);
	osi_print_cksum(ndo, optr, checksum, 7, (int)li);
	ND_PRINT("\n\tFlags [%s]", bittok2str(clnp_flag_values, "none", (int)flags));
	ND_PRINT("\n\tsource address (length %u): %s\n\tdest   address (length %u): %s",
	    src_address_length, isonsap_string(src_address, (int)src_address_length),
	    dst_address_length, isonsap_string(dst_address, (int)dst_address_length));

	if (flags & CLNP_SEGMENT_PART) {
		if (!have_bytes(ndo, pptr, CLNP_SEGMENT_HDRLEN))
			return nd_trunc_ret(ndo, "[|clnp]", 1);
		ND_PRINT("\n\tData Unit ID: 0x%04x, Segment Offset: %u, Total PDU Length: %u",
		    get_be16(pptr), get_be16(pptr + 2), get_be16(pptr + 4));
		pptr += CLNP_SEGMENT_HDRLEN;
		li_remaining -= CLNP_SEGMENT_HDRLEN;
	}

	while (li_remaining >= 2) {
		if (!have_bytes(ndo, pptr, 2))
			return nd_trunc_ret(ndo, "[|clnp]", 1);
		const u_int op = get_u8(pptr);
		const u_int opli = get_u8(pptr + 1);
		pptr += 2;
		if (!have_bytes(ndo, pptr, opli))
			return nd_trunc_ret(ndo, "[|clnp]", 1);
		li_remaining -= 2;
		if ((int)opli > li_remaining) {
			ND_PRINT(", opt (%d) too long", (int)op);
			return 0;
		}
		li_remaining -= (int)opli;
		const u_char *tptr = pptr;

		ND_PRINT("\n\t  %s Option #%u, length %u, value: ",
		    tok2str(clnp_option_values, "Unknown", (int)op), op, opli);
		switch (op) {
		case CLNP_OPTION_ROUTE_RECORDING:
		case CLNP_OPTION_SOURCE_ROUTING:
			clnp_print_sr_rr(ndo, op, tptr, opli);
			break;
		case CLNP_OPTION_PRIORITY:
			if (opli >= 1)
				ND_PRINT("0x%1x", get_u8(tptr) & 0x0f);
			break;
		case CLNP_OPTION_QOS_MAINTENANCE: {
			if (opli < 1)
				break;
			const u_int b = get_u8(tptr);
			ND_PRINT("\n\t    Format Code: %s",
			    tok2str(clnp_option_scope_values, "Reserved", (int)(b & 0xc0)));
			if ((b & 0xc0) == 0xc0)
				ND_PRINT("\n\t    QoS Flags [%s]",
				    bittok2str(clnp_option_qos_global_values, "none", (int)(b & 0x3f)));
			break;
		}
		case CLNP_OPTION_SECURITY:
			if (opli < 2)
				break;
			ND_PRINT("\n\t    Format Code: %s, Security-Level %u",
			    tok2str(clnp_option_scope_values, "Reserved", get_u8(tptr) & 0xc0),
			    get_u8(tptr + 1));
			break;
		case CLNP_OPTION_DISCARD_REASON: {
			if (opli < 1)
				break;
			const u_int rfd_error_major = (get_u8(tptr) & 0xf0) >> 4;
			const u_int rfd_error_minor = get_u8(tptr) & 0x0f;
			const struct tok *errors = clnp_option_rfd_error_class[rfd_error_major];
			ND_PRINT("\n\t    Class: %s Error (0x%01x), %s (0x%01x)",
			    tok2str(clnp_option_rfd_class_values, "Unknown", (int)rfd_error_major),
			    rfd_error_major,
			    errors != NULL ? tok2str(errors, "Unknown", (int)rfd_error_minor) : "Unknown",
			    rfd_error_minor);
			break;
		}
		case CLNP_OPTION_PADDING:
			ND_PRINT("padding data");
			break;
		default:
			print_unknown_data(tptr, "\n\t  ", (int)opli);
			break;
		}
		if (ndo->ndo_vflag > 1)
			print_unknown_data(pptr, "\n\t  ", (int)opli);
		pptr += opli;
	}

	if (pdu_type == CLNP_PDU_ER || pdu_type == CLNP_PDU_ERP) {
		/* the PDU that caused the report, or that the echo answers */
		if (have_bytes(ndo, pptr, 1) && get_u8(pptr) == NLPID_CLNP &&
		    depth < CLNP_MAX_NESTING) {
			ND_PRINT("\n\t-----original packet-----\n\t");
			clnp_print_nested(ndo, pptr, length > li ? length - li : 0, depth + 1);
			return 1;
		}
	}
	const size_t consumed = (size_t)(pptr - optr);
	if (length > consumed) {
		ND_PRINT("\n\t  undecoded non-header data, length %u", length - li);
		print_unknown_data(pptr, "\n\t  ", (int)(length - consumed));
	}
	return 1;
}

static int clnp_print(netdissect_options *ndo, const u_char *pptr, u_int length)
{
	return clnp_print_nested(ndo, pptr, length, 0);
}

/* ---- ES-IS ----------------------------------------------------------------- */

/*
 * A length byte and the address after it, both inside the li bytes left of
 * the header and captured.  0 with *bad set when li runs out, 0 alone when
 * the capture does.
 */
static int esis_get_address(netdissect_options *ndo, const u_char **pp, u_int *li, u_int *alen,
    const u_char **addr, int *bad)
{
	*bad = 0;
	if (*li < 1) {
		*bad = 1;
		return 0;
	}
	if (!have_bytes(ndo, *pp, 1))
		return 0;
	*alen = get_u8(*pp);
	(*pp)++;
	(*li)--;
	if (*li < *alen) {
		*bad = 1;
		return 0;
	}
	if (!have_bytes(ndo, *pp, *alen))
		return 0;
	*addr = *pp;
	*pp += *alen;
	*li -= *alen;
	return 1;
}

static void esis_print(netdissect_options *ndo, const u_char *pptr, u_int length)
{
	const u_char *optr = pptr;
	int bad;

	if (!ndo->ndo_eflag)
		ND_PRINT("ES-IS");
	if (length <= 2) {
		ND_PRINT(ndo->ndo_qflag ? "bad pkt!" : "no header at all!");
		return;
	}
	if (!have_bytes(ndo, pptr, ESIS_FIXED_HDRLEN))
		return;

	const u_int nlpid = get_u8(pptr);
	u_int li = get_u8(pptr + 1);
	const u_int version = get_u8(pptr + 2);
	const u_int pdu_type = get_u8(pptr + 4) & 0x1f;
	const u_int holdtime = get_be16(pptr + 5);
	const uint16_t checksum = get_be16(pptr + 7);

	if (nlpid != NLPID_ESIS) {
		ND_PRINT(" nlpid 0x%02x packet not supported", nlpid);
		return;
	}
	if (version != 1) {
		ND_PRINT(" version %d packet not supported", (int)version);
		return;
	}
	if (li > length) {
		ND_PRINT(" length indicator(%d) > PDU size (%d)!", (int)li, (int)length);
		return;
	}
	if (li < ESIS_FIXED_HDRLEN + 2) {
		ND_PRINT(" length indicator < min PDU size %d:", (int)li);
		for (u_int i = 0; i + 1 < length && have_bytes(ndo, pptr + i, 1); i++)
			ND_PRINT("%02X", get_u8(pptr + i));
		return;
	}

	if (ndo->ndo_vflag < 1) {
		ND_PRINT("%s%s, length %u", ndo->ndo_eflag ? "" : ", ",
		    tok2str(esis_pdu_values, "unknown type (%u)", (int)pdu_type), length);
		return;
	}
	ND_PRINT("%slength %u\n\t%s (%u)", ndo->ndo_eflag ? "" : ", ", length,
	    tok2str(esis_pdu_values, "unknown type: %u", (int)pdu_type), pdu_type);
	ND_PRINT(", v: %u%s", version, "");
	ND_PRINT(", checksum: 0x%04x", checksum);
	osi_print_cksum(ndo, pptr, checksum, 7, (int)li);
	ND_PRINT(", holding time: %us, length indicator: %u", holdtime, li);
	if (ndo->ndo_vflag > 1)
		print_unknown_data(optr, "\n\t", ESIS_FIXED_HDRLEN);

	pptr += ESIS_FIXED_HDRLEN;
	li -= ESIS_FIXED_HDRLEN;

	switch (pdu_type) {
	case ESIS_PDU_REDIRECT: {
		u_int dstl, snpal, netal;
		const u_char *dst, *snpa, *neta;

		if (!esis_get_address(ndo, &pptr, &li, &dstl, &dst, &bad)) {
			if (bad)
				ND_PRINT(", bad redirect/li");
			return;
		}
		ND_PRINT("\n\t  %s", isonsap_string(dst, (int)dstl));
		if (!esis_get_address(ndo, &pptr, &li, &snpal, &snpa, &bad) ||
		    !esis_get_address(ndo, &pptr, &li, &netal, &neta, &bad)) {
			if (bad)
				ND_PRINT(", bad redirect/li");
			return;
		}
		/* the SNPA is a MAC address; another length shows as colon-separated hex */
		if (netal == 0)
			ND_PRINT("\n\t  %s", linkaddr_string(snpa, LINKADDR_ETHER, snpal));
		else
			ND_PRINT("\n\t  %s", isonsap_string(neta, (int)netal));
		break;
	}
	case ESIS_PDU_ESH: {
		if (li < 1) {
			ND_PRINT(", bad esh/li");
			return;
		}
		if (!have_bytes(ndo, pptr, 1))
			return;
		u_int source_address_number = get_u8(pptr);
		pptr++;
		li--;
		ND_PRINT("\n\t  Number of Source Addresses: %u", source_address_number);
		while (source_address_number > 0) {
			u_int alen;
			const u_char *addr;
			if (!esis_get_address(ndo, &pptr, &li, &alen, &addr, &bad)) {
				if (bad)
					ND_PRINT(", bad esh/li");
				return;
			}
			ND_PRINT("\n\t  NET (length: %u): %s", alen, isonsap_string(addr, (int)alen));
			source_address_number--;
		}
		break;
	}
	case ESIS_PDU_ISH: {
		u_int alen;
		const u_char *addr;
		if (!esis_get_address(ndo, &pptr, &li, &alen, &addr, &bad)) {
			if (bad)
				ND_PRINT(", bad ish/li");
			return;
		}
		ND_PRINT("\n\t  NET (length: %u): %s", alen, isonsap_string(addr, (int)alen));
		break;
	}
	default:
		if (ndo->ndo_vflag <= 1 && pptr < ndo->ndo_snapend)
			print_unknown_data(pptr, "\n\t  ", (int)(ndo->ndo_snapend - pptr));
		return;
	}

	while (li != 0) {
		if (li < 2) {
			ND_PRINT(", bad opts/li");
			return;
		}
		if (!have_bytes(ndo, pptr, 2))
			return;
		const u_int op = get_u8(pptr);
		const u_int opli = get_u8(pptr + 1);
		pptr += 2;
		li -= 2;
		if (opli > li) {
			ND_PRINT(", opt (%d) too long", (int)op);
			return;
		}
		li -= opli;
		const u_char *tptr = pptr;

		ND_PRINT("\n\t  %s Option #%u, length %u, value: ",
		    tok2str(esis_option_values, "Unknown", (int)op), op, opli);
		switch (op) {
		case ESIS_OPTION_ES_CONF_TIME:
			if (opli == 2) {
				if (!have_bytes(ndo, tptr, 2))
					return;
				ND_PRINT("%us", get_be16(tptr));
			} else {
				ND_PRINT("(bad length)");
			}
			break;
		case ESIS_OPTION_PROTOCOLS:
			for (u_int i = 0; i < opli; i++) {
				if (!have_bytes(ndo, tptr + i, 1))
					return;
				ND_PRINT("%s (0x%02x)", tok2str(nlpid_values, "unknown", get_u8(tptr + i)),
				    get_u8(tptr + i));
				if (i + 1 < opli)
					ND_PRINT(", ");
			}
			break;
		default:
			print_unknown_data(tptr, "\n\t  ", (int)opli);
			break;
		}
		if (ndo->ndo_vflag > 1)
			print_unknown_data(pptr, "\n\t  ", (int)opli);
		pptr += opli;
	}
}

/* ---- The NLPID dispatcher ---------------------------------------------------- */

void isoclns_print(const u_char *p, u_int length, u_int caplen)
{
	netdissect_options *ndo = gndo;

	caplen = nd_captured_len(ndo, p, caplen);
	if (caplen <= 1) {
		ND_PRINT("|OSI");
		return;
	}

	const u_int nlpid = get_u8(p);
	if (ndo->ndo_eflag)
		ND_PRINT("OSI NLPID %s (0x%02x): ", tok2str(nlpid_values, "Unknown", (int)nlpid), nlpid);

	const u_int rest = length > 0 ? length - 1 : 0;
	switch (nlpid) {
	case NLPID_CLNP:
		if (!clnp_print(ndo, p, length))
			print_unknown_data(p, "\n\t", (int)caplen);
		break;
	case NLPID_ESIS:
		esis_print(ndo, p, length);
		return;
	case NLPID_ISIS:
		if (!isis_print(ndo, p, length))
			print_unknown_data(p, "\n\t", (int)caplen);
		break;
	case NLPID_NULLNS:
		ND_PRINT("%slength: %u", ndo->ndo_eflag ? "" : ", ", length);
		break;
	case NLPID_Q933:
		q933_print(p + 1, rest);
		break;
	case NLPID_IP:
		ip_print(ndo, p + 1, rest);
		break;
	case NLPID_IP6:
		ip6_print(ndo, p + 1, rest);
		break;
	case NLPID_PPP:
		ppp_print(p + 1, rest);
		break;
	default:
		if (!ndo->ndo_eflag)
			ND_PRINT("OSI NLPID 0x%02x unknown", nlpid);
		ND_PRINT("%slength: %u", ndo->ndo_eflag ? "" : ", ", length);
		print_unknown_data(p, "\n\t", (int)caplen);
		break;
	}
}

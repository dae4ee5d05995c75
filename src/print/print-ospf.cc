/*
 * OSPF version 2 (RFC 2328), with the opaque LSAs (RFC 5250) for traffic
 * engineering (RFC 3630, RFC 4203), graceful restart (RFC 3623) and router
 * information (RFC 4970), multi-topology metrics (RFC 4915) and the
 * link-local signalling block (RFC 5613).
 *
 *   +--------+--------+-----------------+
 *   | version|  type  |  packet length  |
 *   +--------+--------+-----------------+
 *   |             router ID             |
 *   +-----------------------------------+
 *   |              area ID              |
 *   +-----------------+-----------------+
 *   |    checksum     |   auth type     |
 *   +-----------------+-----------------+
 *   |     authentication (8 bytes)      |
 *   +-----------------------------------+
 *
 * The body ends at the packet length (or the IP payload, when shorter), and
 * each LSA at its own length: the captured end is lowered to those ends while
 * they are decoded, so a count or length that claims more than its container
 * holds ends in the truncation marker.
 */
#include <string.h>

#include "netdissect.h"
#include "tok-check.h"

static const char tstr[] = " [|ospf2]";

#define OSPF_HDRLEN 24
#define OSPF_LSA_HDRLEN 20
#define OSPF_MD5_DIGEST_LEN 16

enum {
	OSPF_TYPE_UMD = 0,
	OSPF_TYPE_HELLO = 1,
	OSPF_TYPE_DD = 2,
	OSPF_TYPE_LS_REQ = 3,
	OSPF_TYPE_LS_UPDATE = 4,
	OSPF_TYPE_LS_ACK = 5,
};

enum {
	OSPF_AUTH_NONE = 0,
	OSPF_AUTH_SIMPLE = 1,
	OSPF_AUTH_MD5 = 2,
};

/* Options of hellos, database descriptions and LSA headers. */
#define OSPF_OPTION_MT 0x01
#define OSPF_OPTION_E 0x02
#define OSPF_OPTION_MC 0x04
#define OSPF_OPTION_NP 0x08
#define OSPF_OPTION_L 0x10
#define OSPF_OPTION_DC 0x20
#define OSPF_OPTION_O 0x40
#define OSPF_OPTION_DN 0x80

enum {
	LS_TYPE_ROUTER = 1,
	LS_TYPE_NETWORK = 2,
	LS_TYPE_SUM_IP = 3,
	LS_TYPE_SUM_ABR = 4,
	LS_TYPE_ASE = 5,
	LS_TYPE_GROUP = 6,
	LS_TYPE_NSSA = 7,
	LS_TYPE_OPAQUE_LL = 9,
	LS_TYPE_OPAQUE_AL = 10,
	LS_TYPE_OPAQUE_DW = 11,
};

enum {
	LS_OPAQUE_TYPE_TE = 1,
	LS_OPAQUE_TYPE_GRACE = 3,
	LS_OPAQUE_TYPE_RI = 4,
};

/* Router LSA links. */
enum {
	RLA_TYPE_ROUTER = 1,
	RLA_TYPE_TRANSIT = 2,
	RLA_TYPE_STUB = 3,
	RLA_TYPE_VIRTUAL = 4,
};

/* Group membership LSA vertices. */
#define MCLA_VERTEX_ROUTER 1
#define MCLA_VERTEX_NETWORK 2

/* Bits of the external metric word. */
#define ASLA_FLAG_EXTERNAL 0x80000000u
#define ASLA_MASK_TOS 0x7f000000u
#define ASLA_MASK_METRIC 0x00ffffffu
#define SLA_MASK_TOS 0x7f000000u
#define SLA_MASK_METRIC 0x00ffffffu
#define SLA_SHIFT_TOS 24

/* Traffic engineering TLVs and the sub-TLVs of a link. */
enum {
	LS_OPAQUE_TE_TLV_ROUTER = 1,
	LS_OPAQUE_TE_TLV_LINK = 2,
};
enum {
	LS_OPAQUE_TE_LINK_SUBTLV_LINK_TYPE = 1,
	LS_OPAQUE_TE_LINK_SUBTLV_LINK_ID = 2,
	LS_OPAQUE_TE_LINK_SUBTLV_LOCAL_IP = 3,
	LS_OPAQUE_TE_LINK_SUBTLV_REMOTE_IP = 4,
	LS_OPAQUE_TE_LINK_SUBTLV_TE_METRIC = 5,
	LS_OPAQUE_TE_LINK_SUBTLV_MAX_BW = 6,
	LS_OPAQUE_TE_LINK_SUBTLV_MAX_RES_BW = 7,
	LS_OPAQUE_TE_LINK_SUBTLV_UNRES_BW = 8,
	LS_OPAQUE_TE_LINK_SUBTLV_ADMIN_GROUP = 9,
	LS_OPAQUE_TE_LINK_SUBTLV_LINK_LOCAL_REMOTE_ID = 11,
	LS_OPAQUE_TE_LINK_SUBTLV_LINK_PROTECTION_TYPE = 14,
	LS_OPAQUE_TE_LINK_SUBTLV_INTF_SW_CAP_DESCR = 15,
	LS_OPAQUE_TE_LINK_SUBTLV_SHARED_RISK_GROUP = 16,
	LS_OPAQUE_TE_LINK_SUBTLV_BW_CONSTRAINTS = 17,
};

/* Grace LSA TLVs. */
enum {
	LS_OPAQUE_GRACE_TLV_PERIOD = 1,
	LS_OPAQUE_GRACE_TLV_REASON = 2,
	LS_OPAQUE_GRACE_TLV_INT_ADDRESS = 3,
};

/* Router information TLVs. */
#define LS_OPAQUE_RI_TLV_CAP 1

/* Link-local signalling TLVs. */
enum {
	OSPF_LLS_EO = 1,
	OSPF_LLS_MD5 = 2,
};

/* ---- Tables ----------------------------------------------------------------- */

static constexpr struct tok type2str[] = {
	{ OSPF_TYPE_UMD, "UMD" },
	{ OSPF_TYPE_HELLO, "Hello" },
	{ OSPF_TYPE_DD, "Database Description" },
	{ OSPF_TYPE_LS_REQ, "LS-Request" },
	{ OSPF_TYPE_LS_UPDATE, "LS-Update" },
	{ OSPF_TYPE_LS_ACK, "LS-Ack" },
	{ 0, NULL }
};

static constexpr struct tok ospf_option_values[] = {
	{ OSPF_OPTION_MT, "MultiTopology" },
	{ OSPF_OPTION_E, "External" },
	{ OSPF_OPTION_MC, "Multicast" },
	{ OSPF_OPTION_NP, "NSSA" },
	{ OSPF_OPTION_L, "LLS" },
	{ OSPF_OPTION_DC, "Demand Circuit" },
	{ OSPF_OPTION_O, "Opaque" },
	{ OSPF_OPTION_DN, "Up/Down" },
	{ 0, NULL }
};

static constexpr struct tok ospf_authtype_values[] = {
	{ OSPF_AUTH_NONE, "none" },
	{ OSPF_AUTH_SIMPLE, "simple" },
	{ OSPF_AUTH_MD5, "MD5" },
	{ 0, NULL }
};

static constexpr struct tok ospf_dd_flag_values[] = {
	{ 0x04, "Init" },
	{ 0x02, "More" },
	{ 0x01, "Master" },
	{ 0x08, "OOBResync" },
	{ 0, NULL }
};

static constexpr struct tok lsa_values[] = {
	{ LS_TYPE_ROUTER, "Router" },
	{ LS_TYPE_NETWORK, "Network" },
	{ LS_TYPE_SUM_IP, "Summary" },
	{ LS_TYPE_SUM_ABR, "ASBR Summary" },
	{ LS_TYPE_ASE, "External" },
	{ LS_TYPE_GROUP, "Multicast Group" },
	{ LS_TYPE_NSSA, "NSSA" },
	{ LS_TYPE_OPAQUE_LL, "Link Local Opaque" },
	{ LS_TYPE_OPAQUE_AL, "Area Local Opaque" },
	{ LS_TYPE_OPAQUE_DW, "Domain Wide Opaque" },
	{ 0, NULL }
};

static constexpr struct tok lsa_opaque_values[] = {
	{ LS_OPAQUE_TYPE_TE, "Traffic Engineering" },
	{ LS_OPAQUE_TYPE_GRACE, "Graceful restart" },
	{ LS_OPAQUE_TYPE_RI, "Router Information" },
	{ 0, NULL }
};

static constexpr struct tok ospf_rla_flag_values[] = {
	{ 0x01, "ABR" },
	{ 0x02, "ASBR" },
	{ 0x04, "Virtual" },
	{ 0x08, "W2" },
	{ 0, NULL }
};

static constexpr struct tok ospf_topology_values[] = {
	{ 0, "default " },
	{ 1, "multicast " },
	{ 2, "management " },
	{ 0, NULL }
};

static constexpr struct tok lsa_opaque_te_tlv_values[] = {
	{ LS_OPAQUE_TE_TLV_ROUTER, "Router Address" },
	{ LS_OPAQUE_TE_TLV_LINK, "Link" },
	{ 0, NULL }
};

static constexpr struct tok lsa_opaque_te_link_tlv_subtlv_values[] = {
	{ LS_OPAQUE_TE_LINK_SUBTLV_LINK_TYPE, "Link Type" },
	{ LS_OPAQUE_TE_LINK_SUBTLV_LINK_ID, "Link ID" },
	{ LS_OPAQUE_TE_LINK_SUBTLV_LOCAL_IP, "Local Interface IP address" },
	{ LS_OPAQUE_TE_LINK_SUBTLV_REMOTE_IP, "Remote Interface IP address" },
	{ LS_OPAQUE_TE_LINK_SUBTLV_TE_METRIC, "Traffic Engineering Metric" },
	{ LS_OPAQUE_TE_LINK_SUBTLV_MAX_BW, "Maximum Bandwidth" },
	{ LS_OPAQUE_TE_LINK_SUBTLV_MAX_RES_BW, "Maximum Reservable Bandwidth" },
	{ LS_OPAQUE_TE_LINK_SUBTLV_UNRES_BW, "Unreserved Bandwidth" },
	{ LS_OPAQUE_TE_LINK_SUBTLV_ADMIN_GROUP, "Administrative Group" },
	{ LS_OPAQUE_TE_LINK_SUBTLV_LINK_LOCAL_REMOTE_ID, "Link Local/Remote Identifier" },
	{ LS_OPAQUE_TE_LINK_SUBTLV_LINK_PROTECTION_TYPE, "Link Protection Type" },
	{ LS_OPAQUE_TE_LINK_SUBTLV_INTF_SW_CAP_DESCR, "Interface Switching Capability" },
	{ LS_OPAQUE_TE_LINK_SUBTLV_SHARED_RISK_GROUP, "Shared Risk Link Group" },
	{ LS_OPAQUE_TE_LINK_SUBTLV_BW_CONSTRAINTS, "Bandwidth Constraints" },
	{ 0, NULL }
};

static constexpr struct tok lsa_opaque_te_tlv_link_type_sub_tlv_values[] = {
	{ 1, "Point-to-point" },
	{ 2, "Multi-Access" },
	{ 0, NULL }
};

static constexpr struct tok lsa_opaque_grace_tlv_values[] = {
	{ LS_OPAQUE_GRACE_TLV_PERIOD, "Grace Period" },
	{ LS_OPAQUE_GRACE_TLV_REASON, "Graceful restart Reason" },
	{ LS_OPAQUE_GRACE_TLV_INT_ADDRESS, "IPv4 interface address" },
	{ 0, NULL }
};

static constexpr struct tok lsa_opaque_grace_tlv_reason_values[] = {
	{ 0, "Unknown" },
	{ 1, "Software Restart" },
	{ 2, "Software Reload/Upgrade" },
	{ 3, "Control Processor Switch" },
	{ 0, NULL }
};

static constexpr struct tok lsa_opaque_ri_tlv_values[] = {
	{ LS_OPAQUE_RI_TLV_CAP, "Router Capabilities" },
	{ 0, NULL }
};

static constexpr struct tok lsa_opaque_ri_tlv_cap_values[] = {
	{ 0x1, "Reserved" },
	{ 0x2, "Reserved" },
	{ 0x4, "Reserved" },
	{ 0x8, "Reserved" },
	{ 0x10, "graceful restart capable" },
	{ 0x20, "graceful restart helper" },
	{ 0x40, "Stub router support" },
	{ 0x80, "Traffic engineering" },
	{ 0x100, "p2p over LAN" },
	{ 0x200, "path computation server" },
	{ 0, NULL }
};

static constexpr struct tok ospf_lls_tlv_values[] = {
	{ OSPF_LLS_EO, "Extended Options" },
	{ OSPF_LLS_MD5, "MD5 Authentication" },
	{ 0, NULL }
};

static constexpr struct tok ospf_lls_eo_options[] = {
	{ 0x1, "LSDB resync" },
	{ 0x2, "Restart" },
	{ 0, NULL }
};

static_assert(tok_keys_unique(type2str));
static_assert(tok_bits_disjoint(ospf_option_values));
static_assert(tok_keys_unique(ospf_authtype_values));
static_assert(tok_bits_disjoint(ospf_dd_flag_values));
static_assert(tok_keys_unique(lsa_values));
static_assert(tok_keys_unique(lsa_opaque_values));
static_assert(tok_bits_disjoint(ospf_rla_flag_values));
static_assert(tok_keys_unique(ospf_topology_values));
static_assert(tok_keys_unique(lsa_opaque_te_tlv_values));
static_assert(tok_keys_unique(lsa_opaque_te_link_tlv_subtlv_values));
static_assert(tok_keys_unique(lsa_opaque_te_tlv_link_type_sub_tlv_values));
static_assert(tok_keys_unique(lsa_opaque_grace_tlv_values));
static_assert(tok_keys_unique(lsa_opaque_grace_tlv_reason_values));
static_assert(tok_keys_unique(lsa_opaque_ri_tlv_values));
static_assert(tok_bits_disjoint(lsa_opaque_ri_tlv_cap_values));
static_assert(tok_keys_unique(ospf_lls_tlv_values));
static_assert(tok_bits_disjoint(ospf_lls_eo_options));

/* ---- Helpers ---------------------------------------------------------------- */

/* An IEEE single-precision bandwidth in bytes a second, as megabits. */
static double ospf_mbps(const u_char *p)
{
	uint32_t bits = get_be32(p);
	float bw;
	static_assert(sizeof(bw) == sizeof(bits));
	memcpy(&bw, &bits, sizeof(bw));
	return (double)(bw * 8 / 1000000);
}

/* A TLV value and its padding to 4 bytes, never more than what is left. */
static u_int ospf_padded(u_int len, u_int left)
{
	u_int padded = len + ((4 - len % 4) % 4);
	return padded < left ? padded : left;
}

/* ---- Opaque LSA bodies shared with OSPFv3 ----------------------------------- */

/*
 * Graceful restart TLVs.  Returns 0, or -1 when a TLV was not captured;
 * a TLV whose length lies ends the walk with its message.
 */
int ospf_print_grace_lsa(const u_char *tptr, u_int ls_length)
{
	while (ls_length > 0) {
		if (ls_length < 4) {
			nd_printf("\n\t    Remaining LS length %u < 4", ls_length);
			return 0;
		}
		if (!have_bytes(tptr, 4))
			return -1;
		u_int tlv_type = get_be16(tptr);
		u_int tlv_length = get_be16(tptr + 2);
		tptr += 4;
		ls_length -= 4;

		nd_printf("\n\t    %s TLV (%u), length %u, value: ",
		    tok2str(lsa_opaque_grace_tlv_values, "unknown", (int)tlv_type), tlv_type,
		    tlv_length);
		if (tlv_length > ls_length) {
			nd_printf("\n\t    Bogus length %u > %u", tlv_length, ls_length);
			return 0;
		}
		if (tlv_type == 0 || tlv_length == 0)
			return 0;
		if (!have_bytes(tptr, tlv_length))
			return -1;

		switch (tlv_type) {
		case LS_OPAQUE_GRACE_TLV_PERIOD:
			if (tlv_length != 4) {
				nd_printf("\n\t    Bogus length %u != 4", tlv_length);
				return 0;
			}
			nd_printf("%us", get_be32(tptr));
			break;
		case LS_OPAQUE_GRACE_TLV_REASON:
			if (tlv_length != 1) {
				nd_printf("\n\t    Bogus length %u != 1", tlv_length);
				return 0;
			}
			nd_printf("%s (%u)",
			    tok2str(lsa_opaque_grace_tlv_reason_values, "Unknown", get_u8(tptr)),
			    get_u8(tptr));
			break;
		case LS_OPAQUE_GRACE_TLV_INT_ADDRESS:
			if (tlv_length != 4) {
				nd_printf("\n\t    Bogus length %u != 4", tlv_length);
				return 0;
			}
			nd_printf("%s", getname(tptr));
			break;
		default:
			if (gndo->ndo_vflag <= 1)
				print_unknown_data(tptr, "\n\t      ", (int)tlv_length);
			break;
		}
		u_int advance = ospf_padded(tlv_length, ls_length);
		tptr += advance;
		ls_length -= advance;
	}
	return 0;
}

/* The sub-TLVs of a link TLV; returns 0, or -1 when one was not captured. */
static int ospf_print_te_link_subtlvs(const u_char *tptr, u_int tlv_length)
{
	while (tlv_length >= 8) {
		if (!have_bytes(tptr, 4))
			return -1;
		u_int subtlv_type = get_be16(tptr);
		u_int subtlv_length = get_be16(tptr + 2);
		tptr += 4;
		tlv_length -= 4;
		nd_printf("\n\t      %s subTLV (%u), length: %u",
		    tok2str(lsa_opaque_te_link_tlv_subtlv_values, "unknown", (int)subtlv_type),
		    subtlv_type, subtlv_length);
		if (subtlv_length > tlv_length) {
			nd_printf("\n\t    Bogus length %u > %u", subtlv_length, tlv_length);
			return 0;
		}
		if (!have_bytes(tptr, subtlv_length))
			return -1;

		/* the smallest value each sub-TLV's text needs */
		u_int need;
		switch (subtlv_type) {
		case LS_OPAQUE_TE_LINK_SUBTLV_LINK_TYPE:
			need = 1;
			break;
		case LS_OPAQUE_TE_LINK_SUBTLV_LINK_PROTECTION_TYPE:
			need = 2;
			break;
		case LS_OPAQUE_TE_LINK_SUBTLV_UNRES_BW:
			need = 32;
			break;
		case LS_OPAQUE_TE_LINK_SUBTLV_INTF_SW_CAP_DESCR:
			need = 36;
			break;
		default:
			need = 4;
			break;
		}
		if (subtlv_length < need)
			subtlv_type = 0; /* too short for its fields: dumped below */

		switch (subtlv_type) {
		case LS_OPAQUE_TE_LINK_SUBTLV_LINK_TYPE:
			nd_printf(", %s (%u)",
			    tok2str(lsa_opaque_te_tlv_link_type_sub_tlv_values, "unknown",
				get_u8(tptr)),
			    get_u8(tptr));
			break;
		case LS_OPAQUE_TE_LINK_SUBTLV_LINK_ID:
		case LS_OPAQUE_TE_LINK_SUBTLV_LINK_LOCAL_REMOTE_ID:
			nd_printf(", %s (0x%08x)", getname(tptr), get_be32(tptr));
			if (subtlv_length == 8)
				nd_printf(", %s (0x%08x)", getname(tptr + 4), get_be32(tptr + 4));
			break;
		case LS_OPAQUE_TE_LINK_SUBTLV_LOCAL_IP:
		case LS_OPAQUE_TE_LINK_SUBTLV_REMOTE_IP:
			nd_printf(", %s", getname(tptr));
			break;
		case LS_OPAQUE_TE_LINK_SUBTLV_TE_METRIC:
			nd_printf(", Metric %u", get_be32(tptr));
			break;
		case LS_OPAQUE_TE_LINK_SUBTLV_MAX_BW:
		case LS_OPAQUE_TE_LINK_SUBTLV_MAX_RES_BW:
			nd_printf(", %.3f Mbps", ospf_mbps(tptr));
			break;
		case LS_OPAQUE_TE_LINK_SUBTLV_UNRES_BW:
			for (u_int te_class = 0; te_class < 8; te_class++)
				nd_printf("\n\t\tTE-Class %u: %.3f Mbps", te_class,
				    ospf_mbps(tptr + te_class * 4));
			break;
		case LS_OPAQUE_TE_LINK_SUBTLV_ADMIN_GROUP:
			nd_printf(", 0x%08x", get_be32(tptr));
			break;
		case LS_OPAQUE_TE_LINK_SUBTLV_LINK_PROTECTION_TYPE:
			nd_printf(", %s, Priority %u",
			    bittok2str(gmpls_link_prot_values, "none", get_u8(tptr)),
			    get_u8(tptr + 1));
			break;
		case LS_OPAQUE_TE_LINK_SUBTLV_INTF_SW_CAP_DESCR:
			nd_printf("\n\t\tInterface Switching Capability: %s",
			    tok2str(gmpls_switch_cap_values, "Unknown", get_u8(tptr)));
			nd_printf("\n\t\tLSP Encoding: %s\n\t\tMax LSP Bandwidth:",
			    tok2str(gmpls_encoding_values, "Unknown", get_u8(tptr + 1)));
			for (int priority = 0; priority < 8; priority++)
				nd_printf("\n\t\t  priority level %d: %.3f Mbps", priority,
				    ospf_mbps(tptr + 4 + priority * 4));
			break;
		case LS_OPAQUE_TE_LINK_SUBTLV_SHARED_RISK_GROUP:
			nd_printf("\n\t\t  Shared risk group: ");
			for (u_int i = 0; i + 4 <= subtlv_length; i += 4)
				nd_printf("%s%d", i ? ", " : "", (int)get_be32(tptr + i));
			break;
		case LS_OPAQUE_TE_LINK_SUBTLV_BW_CONSTRAINTS:
			nd_printf("\n\t\tBandwidth Constraints Model ID: %s (%u)",
			    tok2str(diffserv_te_bc_values, "unknown", get_u8(tptr)), get_u8(tptr));
			for (u_int i = 4, ct = 0; i + 4 <= subtlv_length; i += 4, ct++)
				nd_printf("\n\t\t  Bandwidth constraint CT%u: %.3f Mbps", ct,
				    ospf_mbps(tptr + i));
			break;
		default:
			if (gndo->ndo_vflag <= 1)
				print_unknown_data(tptr, "\n\t\t", (int)subtlv_length);
			break;
		}
		u_int advance = ospf_padded(subtlv_length, tlv_length);
		tptr += advance;
		tlv_length -= advance;
	}
	return 0;
}

/*
 * Traffic engineering TLVs.  Returns 0, or -1 when a TLV was not captured;
 * a TLV whose length lies ends the walk with its message.
 */
int ospf_print_te_lsa(const u_char *tptr, u_int ls_length)
{
	while (ls_length > 0) {
		if (ls_length < 4) {
			nd_printf("\n\t    Remaining LS length %u < 4", ls_length);
			return 0;
		}
		if (!have_bytes(tptr, 4))
			return -1;
		u_int tlv_type = get_be16(tptr);
		u_int tlv_length = get_be16(tptr + 2);
		tptr += 4;
		ls_length -= 4;

		nd_printf("\n\t    %s TLV (%u), length: %u",
		    tok2str(lsa_opaque_te_tlv_values, "unknown", (int)tlv_type), tlv_type,
		    tlv_length);
		if (tlv_length > ls_length) {
			nd_printf("\n\t    Bogus length %u > %u", tlv_length, ls_length);
			return 0;
		}
		if (tlv_type == 0 || tlv_length == 0)
			return 0;
		if (!have_bytes(tptr, tlv_length))
			return -1;

		switch (tlv_type) {
		case LS_OPAQUE_TE_TLV_LINK:
			if (ospf_print_te_link_subtlvs(tptr, tlv_length) < 0)
				return -1;
			break;
		case LS_OPAQUE_TE_TLV_ROUTER:
			if (tlv_length < 4) {
				nd_printf("\n\t    TLV length %u < 4", tlv_length);
				break;
			}
			nd_printf(", %s", getname(tptr));
			break;
		default:
			if (gndo->ndo_vflag <= 1)
				print_unknown_data(tptr, "\n\t      ", (int)tlv_length);
			break;
		}
		u_int advance = ospf_padded(tlv_length, ls_length);
		tptr += advance;
		ls_length -= advance;
	}
	return 0;
}

/* ---- LSAs ------------------------------------------------------------------- */

/*
 * The 20-byte LSA header.  Returns the LSA's length, or -1 when it was not
 * captured or is shorter than the header.
 */
static int ospf_print_lshdr(const u_char *lshp)
{
	if (!have_bytes(lshp, OSPF_LSA_HDRLEN))
		return -1;
	u_int ls_length = get_be16(lshp + 18);
	if (ls_length < OSPF_LSA_HDRLEN) {
		nd_printf("\n\t    Bogus length %u < header (%lu)", ls_length,
		    (unsigned long)OSPF_LSA_HDRLEN);
		return -1;
	}
	u_int ls_type = get_u8(lshp + 3);
	nd_printf("\n\t  Advertising Router %s, seq 0x%08x, age %us, length %u", getname(lshp + 8),
	    get_be32(lshp + 12), get_be16(lshp), ls_length - OSPF_LSA_HDRLEN);

	switch (ls_type) {
	case LS_TYPE_OPAQUE_LL:
	case LS_TYPE_OPAQUE_AL:
	case LS_TYPE_OPAQUE_DW:
		nd_printf("\n\t    %s LSA (%d), Opaque-Type %s LSA (%u), Opaque-ID %u",
		    tok2str(lsa_values, "unknown", (int)ls_type), (int)ls_type,
		    tok2str(lsa_opaque_values, "unknown", get_u8(lshp + 4)), get_u8(lshp + 4),
		    get_be24(lshp + 5));
		break;
	default:
		nd_printf("\n\t    %s LSA (%d), LSA-ID: %s", tok2str(lsa_values, "unknown", (int)ls_type),
		    (int)ls_type, getname(lshp + 4));
		break;
	}
	nd_printf("\n\t    Options: [%s]", bittok2str(ospf_option_values, "none", get_u8(lshp + 2)));
	return (int)ls_length;
}

/* A link's metric and its further type-of-service metrics; -1 on truncation. */
static int ospf_print_tos_metrics(const u_char *link)
{
	u_int tos_count = get_u8(link + 9);
	nd_printf("\n\t\ttopology %s(%u), metric %u", tok2str(ospf_topology_values, "", 0), 0u,
	    get_be16(link + 10));
	const u_char *tos = link + 12;
	for (u_int i = 0; i < tos_count; i++, tos += 4) {
		if (!have_bytes(tos, 4))
			return -1;
		u_int topology = get_u8(tos);
		nd_printf("\n\t\ttopology %s(%u), metric %u",
		    tok2str(ospf_topology_values, "", (int)topology), topology, get_be16(tos + 2));
	}
	return 0;
}

static const u_char *ospf_print_router_lsa(const u_char *body, const u_char *ls_end)
{
	if (!have_bytes(body, 4))
		return NULL;
	nd_printf("\n\t    Router LSA Options: [%s]",
	    bittok2str(ospf_rla_flag_values, "none", get_u8(body)));
	u_int links = get_be16(body + 2);
	const u_char *link = body + 4;
	for (; links > 0; links--) {
		if (!have_bytes(link, 12))
			return NULL;
		u_int type = get_u8(link + 8);
		switch (type) {
		case RLA_TYPE_VIRTUAL:
			nd_printf("\n\t      Virtual Link: Neighbor Router-ID: %s, Interface Address: %s",
			    getname(link), getname(link + 4));
			break;
		case RLA_TYPE_ROUTER:
			nd_printf("\n\t      Neighbor Router-ID: %s, Interface Address: %s", getname(link),
			    getname(link + 4));
			break;
		case RLA_TYPE_TRANSIT:
			nd_printf("\n\t      Neighbor Network-ID: %s, Interface Address: %s",
			    getname(link), getname(link + 4));
			break;
		case RLA_TYPE_STUB:
			nd_printf("\n\t      Stub Network: %s, Mask: %s", getname(link),
			    getname(link + 4));
			break;
		default:
			nd_printf("\n\t      Unknown Router Link Type (%u)", type);
			return ls_end;
		}
		if (ospf_print_tos_metrics(link) < 0)
			return NULL;
		link += 12 + 4 * (size_t)get_u8(link + 9);
	}
	return ls_end;
}

/* One LSA; returns the address after it, or null on truncation. */
static const u_char *ospf_print_lsa(const u_char *lsap)
{
	int len = ospf_print_lshdr(lsap);
	if (len < 0)
		return NULL;
	u_int ls_length = (u_int)len;
	const u_char *ls_end = lsap + ls_length;
	const u_char *body = lsap + OSPF_LSA_HDRLEN;
	u_int body_length = ls_length - OSPF_LSA_HDRLEN;
	const nd_snapend_bound bound(lsap, ls_length);

	switch (get_u8(lsap + 3)) {
	case LS_TYPE_ROUTER:
		if (ospf_print_router_lsa(body, ls_end) == NULL)
			return NULL;
		break;

	case LS_TYPE_NETWORK:
		if (!have_bytes(body, 4))
			return NULL;
		nd_printf("\n\t    Mask %s\n\t    Connected Routers:", getname(body));
		for (const u_char *ap = body + 4; ap < ls_end; ap += 4) {
			if (!have_bytes(ap, 4))
				return NULL;
			nd_printf("\n\t      %s", getname(ap));
		}
		break;

	case LS_TYPE_SUM_IP:
	case LS_TYPE_SUM_ABR:
		if (!have_bytes(body, 4))
			return NULL;
		if (get_u8(lsap + 3) == LS_TYPE_SUM_IP)
			nd_printf("\n\t    Mask %s", getname(body));
		for (const u_char *wp = body + 4; wp < ls_end; wp += 4) {
			if (!have_bytes(wp, 4))
				return NULL;
			uint32_t word = get_be32(wp);
			u_int topology = (word & SLA_MASK_TOS) >> SLA_SHIFT_TOS;
			nd_printf("\n\t\ttopology %s(%u) metric %d",
			    tok2str(ospf_topology_values, "", (int)topology), topology,
			    (int)(word & SLA_MASK_METRIC));
		}
		break;

	case LS_TYPE_ASE:
	case LS_TYPE_NSSA:
		if (!have_bytes(body, 4))
			return NULL;
		nd_printf("\n\t    Mask %s", getname(body));
		for (const u_char *ap = body + 4; ap < ls_end; ap += 12) {
			if (!have_bytes(ap, 12))
				return NULL;
			uint32_t word = get_be32(ap);
			u_int topology = (word & ASLA_MASK_TOS) >> SLA_SHIFT_TOS;
			nd_printf("\n\t\ttopology %s(%u), type %d, metric",
			    tok2str(ospf_topology_values, "", (int)topology), topology,
			    (word & ASLA_FLAG_EXTERNAL) ? 2 : 1);
			if ((word & ASLA_MASK_METRIC) == 0xffffff)
				nd_printf(" infinite");
			else
				nd_printf(" %d", (int)(word & ASLA_MASK_METRIC));
			if (get_be32(ap + 4) != 0)
				nd_printf(", forward %s", getname(ap + 4));
			if (get_be32(ap + 8) != 0)
				nd_printf(", tag %s", getname(ap + 8));
		}
		break;

	case LS_TYPE_GROUP:
		for (const u_char *vp = body; vp < ls_end; vp += 8) {
			if (!have_bytes(vp, 8))
				return NULL;
			switch (get_be32(vp)) {
			case MCLA_VERTEX_ROUTER:
				nd_printf("\n\t    Router Router-ID %s", getname(vp + 4));
				break;
			case MCLA_VERTEX_NETWORK:
				nd_printf("\n\t    Network Designated Router %s", getname(vp + 4));
				break;
			default:
				nd_printf("\n\t    unknown VertexType (%u)", get_be32(vp));
				break;
			}
		}
		break;

	case LS_TYPE_OPAQUE_LL:
	case LS_TYPE_OPAQUE_AL:
	case LS_TYPE_OPAQUE_DW:
		switch (get_u8(lsap + 4)) {
		case LS_OPAQUE_TYPE_RI: {
			const u_char *tptr = body;
			u_int left = body_length;
			while (left > 0) {
				if (left < 4) {
					nd_printf("\n\t    Remaining LS length %u < 4", left);
					return ls_end;
				}
				if (!have_bytes(tptr, 4))
					return NULL;
				u_int tlv_type = get_be16(tptr);
				u_int tlv_length = get_be16(tptr + 2);
				tptr += 4;
				left -= 4;
				nd_printf("\n\t    %s TLV (%u), length: %u, value: ",
				    tok2str(lsa_opaque_ri_tlv_values, "unknown", (int)tlv_type),
				    tlv_type, tlv_length);
				if (tlv_length > left) {
					nd_printf("\n\t    Bogus length %u > %u", tlv_length, left);
					return ls_end;
				}
				if (!have_bytes(tptr, tlv_length))
					return NULL;
				if (tlv_type == LS_OPAQUE_RI_TLV_CAP) {
					if (tlv_length != 4) {
						nd_printf("\n\t    Bogus length %u != 4", tlv_length);
						return ls_end;
					}
					nd_printf("Capabilities: %s",
					    bittok2str(lsa_opaque_ri_tlv_cap_values, "Unknown",
						(int)get_be32(tptr)));
				} else if (gndo->ndo_vflag <= 1) {
					print_unknown_data(tptr, "\n\t      ", (int)tlv_length);
				}
				u_int advance = ospf_padded(tlv_length, left);
				tptr += advance;
				left -= advance;
			}
			break;
		}
		case LS_OPAQUE_TYPE_GRACE:
			if (ospf_print_grace_lsa(body, body_length) < 0)
				return NULL;
			break;
		case LS_OPAQUE_TYPE_TE:
			if (ospf_print_te_lsa(body, body_length) < 0)
				return NULL;
			break;
		default:
			if (gndo->ndo_vflag <= 1 && !print_unknown_data(body, "\n\t    ", (int)body_length))
				return NULL;
			break;
		}
		break;

	default:
		break;
	}

	if (gndo->ndo_vflag > 1 && !print_unknown_data(body, "\n\t    ", (int)body_length))
		return NULL;
	return ls_end;
}

/* ---- Packets ---------------------------------------------------------------- */

/* The LSA headers of a database description or acknowledgement. */
static void ospf_print_lshdrs(const u_char *lshp, const u_char *dataend)
{
	while (lshp < dataend) {
		if (ospf_print_lshdr(lshp) == -1)
			return;
		lshp += OSPF_LSA_HDRLEN;
	}
}

/* The body by packet type: 0, or 1 on truncation. */
static int ospf_decode_v2(const u_char *op, const u_char *dataend)
{
	const u_int type = get_u8(op + 1);
	const nd_snapend_bound bound(op, (size_t)(dataend - op));

	switch (type) {
	case OSPF_TYPE_HELLO: {
		if (!have_bytes(op + 24, 20))
			return 1;
		nd_printf("\n\tOptions [%s]", bittok2str(ospf_option_values, "none", get_u8(op + 30)));
		nd_printf("\n\t  Hello Timer %us, Dead Timer %us, Mask %s, Priority %u",
		    get_be16(op + 28), get_be32(op + 32), getname(op + 24), get_u8(op + 31));
		if (get_be32(op + 36) != 0)
			nd_printf("\n\t  Designated Router %s", getname(op + 36));
		if (get_be32(op + 40) != 0)
			nd_printf(", Backup Designated Router %s", getname(op + 40));
		const u_char *ap = op + 44;
		if (ap < dataend)
			nd_printf("\n\t  Neighbor List:");
		for (; ap < dataend; ap += 4) {
			if (!have_bytes(ap, 4))
				return 1;
			nd_printf("\n\t    %s", getname(ap));
		}
		break;
	}

	case OSPF_TYPE_DD:
		if (!have_bytes(op + 24, 8))
			return 1;
		nd_printf("\n\tOptions [%s]", bittok2str(ospf_option_values, "none", get_u8(op + 26)));
		nd_printf(", DD Flags [%s]", bittok2str(ospf_dd_flag_values, "none", get_u8(op + 27)));
		if (get_be16(op + 24) != 0)
			nd_printf(", MTU: %u", get_be16(op + 24));
		nd_printf(", Sequence: 0x%08x", get_be32(op + 28));
		ospf_print_lshdrs(op + 32, dataend);
		break;

	case OSPF_TYPE_LS_REQ:
		for (const u_char *lsrp = op + 24; lsrp < dataend; lsrp += 12) {
			if (!have_bytes(lsrp, 12))
				return 1;
			u_int ls_type = get_be32(lsrp);
			nd_printf("\n\t  Advertising Router: %s, %s LSA (%u)", getname(lsrp + 8),
			    tok2str(lsa_values, "unknown", (int)ls_type), ls_type);
			switch (ls_type) {
			case LS_TYPE_OPAQUE_LL:
			case LS_TYPE_OPAQUE_AL:
			case LS_TYPE_OPAQUE_DW:
				nd_printf(", Opaque-Type: %s LSA (%u), Opaque-ID: %u",
				    tok2str(lsa_opaque_values, "unknown", get_u8(lsrp + 4)),
				    get_u8(lsrp + 4), get_be24(lsrp + 5));
				break;
			default:
				nd_printf(", LSA-ID: %s", getname(lsrp + 4));
				break;
			}
		}
		break;

	case OSPF_TYPE_LS_UPDATE: {
		if (!have_bytes(op + 24, 4))
			return 1;
		uint32_t count = get_be32(op + 24);
		nd_printf(", %d LSA%s", (int)count, count == 1 ? "" : "s");
		const u_char *lsap = op + 28;
		for (uint32_t i = 0; i < count; i++) {
			nd_printf("\n\t  LSA #%u", i + 1);
			lsap = ospf_print_lsa(lsap);
			if (lsap == NULL)
				return 1;
		}
		break;
	}

	case OSPF_TYPE_LS_ACK:
		ospf_print_lshdrs(op + 24, dataend);
		break;

	default:
		break;
	}
	return 0;
}

/*
 * The link-local signalling block after a hello or database description
 * whose options carry the L bit: 0, or 1 on truncation.
 */
static int ospf_decode_lls(const u_char *op, u_int length)
{
	u_int options;
	switch (get_u8(op + 1)) {
	case OSPF_TYPE_HELLO:
		if (!have_bytes(op + 30, 1))
			return 1;
		options = get_u8(op + 30);
		break;
	case OSPF_TYPE_DD:
		if (!have_bytes(op + 26, 1))
			return 1;
		options = get_u8(op + 26);
		break;
	default:
		return 0;
	}
	if (!(options & OSPF_OPTION_L))
		return 0;

	/* after the packet and, with MD5, after its authentication data */
	size_t off = get_be16(op + 2);
	if (get_be16(op + 14) == OSPF_AUTH_MD5) {
		if (!have_bytes(op + 19, 1))
			return 1;
		off += get_u8(op + 19);
	}
	if (off >= length) {
		nd_printf("\n\t[LLS truncated]");
		return 0;
	}
	const u_char *dptr = op + off;
	if (!have_bytes(dptr, 4))
		return 1;
	nd_printf("\n\t  LLS: checksum: 0x%04x", get_be16(dptr));
	nd_printf(", length: %u", get_be16(dptr + 2));
	off += 4;

	while (off < length) {
		dptr = op + off;
		if (!have_bytes(dptr, 4))
			return 1;
		u_int lls_type = get_be16(dptr);
		u_int lls_len = get_be16(dptr + 2);
		nd_printf("\n\t    %s (%u)", tok2str(ospf_lls_tlv_values, "Unknown TLV", (int)lls_type),
		    lls_type);
		nd_printf(", length: %u", lls_len);
		off += 4;
		dptr += 4;
		switch (lls_type) {
		case OSPF_LLS_EO:
			if (lls_len != 4)
				nd_printf(" [should be 4]");
			if (!have_bytes(dptr, 4))
				return 1;
			nd_printf("\n\t      Options: 0x%08x [%s]", get_be32(dptr),
			    bittok2str(ospf_lls_eo_options, "?", (int)get_be32(dptr)));
			off += 4;
			break;
		case OSPF_LLS_MD5:
			if (lls_len != 20)
				nd_printf(" [should be 20]");
			if (!have_bytes(dptr, 4))
				return 1;
			nd_printf("\n\t      Sequence number: 0x%08x", get_be32(dptr));
			off += 20;
			break;
		default:
			off += lls_len;
			break;
		}
	}
	return 0;
}

/* The header and what follows it; 1 when the marker is due. */
static int ospf_print_packet(const u_char *op, u_int length)
{
	if (!have_bytes(op + 1, 1))
		return 1;
	const char *cp = tok2str(type2str, "unknown LS-type", get_u8(op + 1));
	nd_printf("OSPFv%u, %s, length %u", get_u8(op), cp, length);
	if (*cp == 'u' || !gndo->ndo_vflag)
		return 0;

	if (!have_bytes(op + 2, 2))
		return 1;
	u_int pktlen = get_be16(op + 2);
	const u_char *dataend = op + length;
	if (pktlen != length) {
		nd_printf(" [len %d]", (int)pktlen);
		if (pktlen < length)
			dataend = op + pktlen;
	}

	if (!have_bytes(op + 4, 8))
		return 1;
	nd_printf("\n\tRouter-ID %s", getname(op + 4));
	if (get_be32(op + 8) != 0)
		nd_printf(", Area %s", getname(op + 8));
	else
		nd_printf(", Backbone Area");

	if (!have_bytes(op, OSPF_HDRLEN))
		return 1;
	u_int authtype = get_be16(op + 14);
	nd_printf(", Authentication Type: %s (%u)",
	    tok2str(ospf_authtype_values, "unknown", (int)authtype), authtype);
	switch (authtype) {
	case OSPF_AUTH_NONE:
		break;
	case OSPF_AUTH_SIMPLE: {
		char password[9];
		memcpy(password, op + 16, 8);
		password[8] = '\0';
		nd_printf("\n\tSimple text password: ");
		safeputs(password, 8);
		break;
	}
	case OSPF_AUTH_MD5:
		nd_printf("\n\tKey-ID: %u, Auth-Length: %u, Crypto Sequence Number: 0x%08x",
		    get_u8(op + 18), get_u8(op + 19), get_be32(op + 20));
		break;
	default:
		return 0;
	}

	if (get_u8(op) != 2) {
		nd_printf(" ospf [version %d]", get_u8(op));
		return 0;
	}
	if (ospf_decode_v2(op, dataend))
		return 1;
	if (pktlen < length && ospf_decode_lls(op, length))
		return 1;
	return 0;
}

/* An OSPFv2 packet in an IPv4 datagram (protocol 89). */
void ospf_print(const u_char *bp, u_int length, const u_char *bp2)
{
	(void)bp2;
	if (!have_bytes(bp + 14, 2)) {
		nd_printf("%s", tstr);
		return;
	}
	if (get_be16(bp + 14) != OSPF_AUTH_MD5) {
		if (ospf_print_packet(bp, length))
			nd_printf("%s", tstr);
		return;
	}
	/* The MD5 digest after the packet is no part of it. */
	const size_t captured = (size_t)(gndo->ndo_snapend - bp);
	const nd_snapend_bound bound(bp,
	    captured > OSPF_MD5_DIGEST_LEN ? captured - OSPF_MD5_DIGEST_LEN : 0);
	if (ospf_print_packet(bp,
		length > OSPF_MD5_DIGEST_LEN ? length - OSPF_MD5_DIGEST_LEN : 0))
		nd_printf("%s", tstr);
}

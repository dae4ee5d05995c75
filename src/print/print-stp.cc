/*
 * Spanning-tree BPDUs: STP (IEEE 802.1D), RSTP (802.1w), MSTP (802.1s) and
 * SPB (802.1aq).
 *
 *   0     2   3    4     5         13        17         25      27
 *   +-----+---+----+-----+---------+---------+----------+-------+----------
 *   |proto|ver|type|flags| root id |root cost| bridge id|port id| 4 timers
 *   +-----+---+----+-----+---------+---------+----------+-------+----------
 *   35: v1 length; MSTP goes on at 36 with the version-3 length, the MST
 *   configuration identifier, the CIST fields and from 102 the MSTI records;
 *   SPB adds a version-4 block after them.
 */
#include "netdissect.h"
#include "tok-check.h"

// Turns a captured spanning-tree BPDU into text. stp_print reads the protocol id, version and
// type, compares `length` with what that kind of BPDU needs, and passes it to one printer for
// Config and RSTP or to another for MSTP and SPB. Two limits apply throughout: `length` is the
// size the caller gives, while STP_NEED tests what was captured. Failing either one jumps to a
// `trunc` label that ends the output with a marker. Bridge identifiers are formatted in one shared
// static buffer, so no print call may take two of them.
enum {
	STP_PROTO_REGULAR = 0x00,
	STP_PROTO_RAPID = 0x02,
	STP_PROTO_MSTP = 0x03,
	STP_PROTO_SPB = 0x04,
};

enum {
	STP_BPDU_TYPE_CONFIG = 0x00,
	STP_BPDU_TYPE_RSTP = 0x02,
	STP_BPDU_TYPE_TOPO_CHANGE = 0x80,
};

/* Offsets in the BPDU. */
enum {
	STP_PROTOCOL_ID = 0,
	STP_PROTOCOL_VERSION = 2,
	STP_BPDU_TYPE = 3,
	STP_FLAGS = 4,
	STP_ROOT_ID = 5,
	STP_ROOT_PATH_COST = 13,
	STP_BRIDGE_ID = 17,
	STP_PORT_ID = 25,
	STP_MESSAGE_AGE = 27,
	STP_MAX_AGE = 29,
	STP_HELLO_TIME = 31,
	STP_FORWARD_DELAY = 33,
	STP_V1_LENGTH = 35,
	STP_BPDU_LEN = 36, /* the whole RSTP BPDU */
	STP_CONFIG_BPDU_LEN = 35,

	MST_BPDU_VER3_LEN = 36,
	MST_BPDU_CONFIG_NAME = 39,
	MST_BPDU_CONFIG_NAME_LEN = 32,
	MST_BPDU_CONFIG_REV = 71,
	MST_BPDU_CONFIG_DIGEST = 73,
	MST_BPDU_CIST_INT_PATH_COST = 89,
	MST_BPDU_CIST_BRIDGE_ID = 93,
	MST_BPDU_CIST_REMAIN_HOPS = 101,
	MST_BPDU_MSTI = 102,
	// Counted from the byte after the version-3 length field: 102 - 38 = 64.
	MST_BPDU_CONFIG_INFO_LEN = 64, /* version-3 bytes before the MSTI records */

	MSTI_RECORD_LEN = 16,
	// From here to MSTI_REMAIN_HOPS the offsets count from the start of one MSTI record, not of
	// the BPDU.
	MSTI_FLAGS = 0,
	MSTI_ID = 1,
	// Shares offset 1 with MSTI_ID because the instance number is the low 12 bits of the regional
	// root's priority field.
	MSTI_REGIONAL_ROOT = 1,
	MSTI_INT_PATH_COST = 9,
	MSTI_BRIDGE_PRIO = 13,
	MSTI_PORT_PRIO = 14,
	MSTI_REMAIN_HOPS = 15,

	// The end of the last fixed field: the agreement digest starts at 67 and takes 20 bytes.
	SPB_BPDU_MIN_LEN = 87,
	// The SPB offsets count from the start of the version-4 block, whose place depends on how many
	// MSTI records precede it.
	SPB_V4_LEN = 0,
	SPB_AUX_MCID_NAME = 3,
	SPB_AUX_MCID_REV = 35,
	SPB_AUX_MCID_DIGEST = 37,
	SPB_AGREEMENT = 53,
	SPB_FORMAT = 55,
	SPB_CONVENTION = 56,
	SPB_EDGE_COUNT = 57,
	SPB_AGREEMENT_DIGEST = 67,
	SPB_AGREEMENT_DIGEST_LEN = 20,
};

// Key 0 is a real value here, so the table ends at the null text, not at the key 0.
static constexpr struct tok stp_proto_values[] = {
	{STP_PROTO_REGULAR, "802.1d"},
	{STP_PROTO_RAPID, "802.1w"},
	{STP_PROTO_MSTP, "802.1s"},
	{STP_PROTO_SPB, "802.1aq"},
	{0, NULL},
};
static_assert(tok_keys_unique(stp_proto_values));

static constexpr struct tok stp_bpdu_type_values[] = {
	{STP_BPDU_TYPE_CONFIG, "Config"},
	{STP_BPDU_TYPE_RSTP, "Rapid STP"},
	{STP_BPDU_TYPE_TOPO_CHANGE, "Topology Change"},
	{0, NULL},
};
static_assert(tok_keys_unique(stp_bpdu_type_values));

// Bits 0x04 and 0x08 have no row: together they form the two-bit port role, which RSTP_PORT_ROLE
// extracts.
static constexpr struct tok stp_bpdu_flag_values[] = {
	{0x01, "Topology change"},
	{0x02, "Proposal"},
	{0x10, "Learn"},
	{0x20, "Forward"},
	{0x40, "Agreement"},
	{0x80, "Topology change ACK"},
	{0, NULL},
};
static_assert(tok_bits_disjoint(stp_bpdu_flag_values));

static constexpr struct tok rstp_obj_port_role_values[] = {
	{0x00, "Unknown"},
	{0x01, "Alternate"},
	{0x02, "Root"},
	{0x03, "Designated"},
	{0, NULL},
};

// For flags 0x3c, 0x3c & 0x0c is 0x0c, and shifted right by 2 gives 3, "Designated"; the remaining
// 0x30 is Learn and Forward.
#define RSTP_PORT_ROLE(flags) (((flags) & 0x0c) >> 2)

/* A bridge identifier: priority (2 bytes), then the MAC address.  The
 * caller checked that the 8 bytes were captured. */
static const char *stp_print_bridge_id(const u_char *p)
{
	// Holds 4 hex digits, a dot, 17 characters of MAC address and the final zero: 23 bytes. The
	// next call overwrites it, so print the result before asking for another.
	static char bridge_id_str[23];
	nd_snprintf(bridge_id_str, sizeof(bridge_id_str), "%.2x%.2x.%.2x:%.2x:%.2x:%.2x:%.2x:%.2x",
	    get_u8(p), get_u8(p + 1), get_u8(p + 2), get_u8(p + 3), get_u8(p + 4), get_u8(p + 5),
	    get_u8(p + 6), get_u8(p + 7));
	return bridge_id_str;
}

/* The four timers, in 1/256 seconds. */
static void stp_print_timers(const u_char *p)
{
	// Dividing as float keeps the fraction: 0x0f00 is 3840, printed as 15.00s, and 0x0080 as
	// 0.50s.
	nd_printf("\n\tmessage-age %.2fs, max-age %.2fs, hello-time %.2fs, forwarding-delay %.2fs",
	    (float)get_be16(p + STP_MESSAGE_AGE) / 256, (float)get_be16(p + STP_MAX_AGE) / 256,
	    (float)get_be16(p + STP_HELLO_TIME) / 256, (float)get_be16(p + STP_FORWARD_DELAY) / 256);
}

/*
 * A name of at most n bytes, ending early at a zero byte.  The bytes come off
 * the wire: control characters are escaped, never sent to the terminal.
 */
static void stp_print_name(const u_char *p, u_int n)
{
	fn_printzp(p, n, gndo->ndo_snapend);
}

// Prints big-endian 32-bit words, zero-padded so that the hex follows the wire order byte for
// byte. The caller must have checked 4 * `words` bytes.
static void stp_print_digest(const u_char *p, u_int words)
{
	for (u_int i = 0; i < words; i++)
		nd_printf("%08x", get_be32(p + 4 * i));
}

/*
 * Every field is checked against the capture right before it is printed, so
 * a BPDU cut short prints what was captured and then "[|stp %d]".
 */
#define STP_NEED(p, n)                                   \
	do {                                             \
		if (!have_bytes((p), (n)))               \
			goto trunc;                      \
	} while (0)

/* Config and RSTP BPDUs; stp_print checked `length`. */
static void stp_print_config_bpdu(const u_char *p, u_int length)
{
	STP_NEED(p + STP_FLAGS, 1);
	{
		// The block keeps `flags` out of scope at `trunc`; C++ rejects a goto that jumps past an
		// initialization into the variable's scope.
		u_int flags = get_u8(p + STP_FLAGS);
		nd_printf(", Flags [%s]", bittok2str(stp_bpdu_flag_values, "none", flags));
		// Ten bytes: the bridge id (8) and the port id (2), both printed by the next call.
		STP_NEED(p + STP_BRIDGE_ID, STP_MESSAGE_AGE - STP_BRIDGE_ID);
		nd_printf(", bridge-id %s.%04x, length %u", stp_print_bridge_id(p + STP_BRIDGE_ID),
		    get_be16(p + STP_PORT_ID), length);
		if (!gndo->ndo_vflag)
			return;
		STP_NEED(p + STP_MESSAGE_AGE, STP_V1_LENGTH - STP_MESSAGE_AGE);
		stp_print_timers(p);
		/* the root fields lie before the bridge id, captured above */
		nd_printf("\n\troot-id %s, root-pathcost %u", stp_print_bridge_id(p + STP_ROOT_ID),
		    get_be32(p + STP_ROOT_PATH_COST));
		// The version decides here, not the BPDU type, since both types reach this function.
		if (get_u8(p + STP_PROTOCOL_VERSION) == STP_PROTO_RAPID)
			nd_printf(", port-role %s", tok2str(rstp_obj_port_role_values, "Unknown",
			    RSTP_PORT_ROLE(flags)));
	}
	return;
trunc:
	// The number is the length given by the caller, not the count of captured bytes.
	nd_printf("[|stp %d]", (int)length);
}

/*
 * MSTP and SPB BPDUs.  stp_print checked the lengths and that the fields up
 * to the version-3 length were captured.
 */
static void stp_print_mstp_bpdu(const u_char *p, u_int length)
{
	u_int flags = get_u8(p + STP_FLAGS);

	nd_printf(", CIST Flags [%s], length %u", bittok2str(stp_bpdu_flag_values, "none", flags),
	    length);
	if (!gndo->ndo_vflag)
		return;

	nd_printf("\n\tport-role %s, ",
	    tok2str(rstp_obj_port_role_values, "Unknown", RSTP_PORT_ROLE(flags)));
	nd_printf("CIST root-id %s, CIST ext-pathcost %u ", stp_print_bridge_id(p + STP_ROOT_ID),
	    get_be32(p + STP_ROOT_PATH_COST));
	nd_printf("\n\tCIST regional-root-id %s, ", stp_print_bridge_id(p + STP_BRIDGE_ID));
	nd_printf("CIST port-id %04x, ", get_be16(p + STP_PORT_ID));
	stp_print_timers(p);

	{
		// Counts the bytes after its own two-byte field, so the version-3 data runs from 38 to 38
		// + v3len.
		u_int v3len = get_be16(p + MST_BPDU_VER3_LEN);
		nd_printf("\n\tv3len %d, ", (int)v3len);
		// Fifty bytes, 39 to 88: the name (32), the revision (2) and the digest (16).
		STP_NEED(p + MST_BPDU_CONFIG_NAME,
		    MST_BPDU_CIST_INT_PATH_COST - MST_BPDU_CONFIG_NAME);
		nd_printf("MCID Name ");
		stp_print_name(p + MST_BPDU_CONFIG_NAME, MST_BPDU_CONFIG_NAME_LEN);
		nd_printf(", rev %u, \n\t\tdigest ", get_be16(p + MST_BPDU_CONFIG_REV));
		stp_print_digest(p + MST_BPDU_CONFIG_DIGEST, 4);
		nd_printf(", ");
		STP_NEED(p + MST_BPDU_CIST_INT_PATH_COST, 4);
		nd_printf("CIST int-root-pathcost %u, ", get_be32(p + MST_BPDU_CIST_INT_PATH_COST));
		STP_NEED(p + MST_BPDU_CIST_BRIDGE_ID, 8);
		nd_printf("\n\tCIST bridge-id %s, ", stp_print_bridge_id(p + MST_BPDU_CIST_BRIDGE_ID));
		STP_NEED(p + MST_BPDU_CIST_REMAIN_HOPS, 1);
		nd_printf("CIST remaining-hops %d", get_u8(p + MST_BPDU_CIST_REMAIN_HOPS));

		u_int offset = MST_BPDU_MSTI;
		// Testing first keeps the unsigned subtraction from wrapping. With v3len 96, `left` is 32:
		// records are read at 102 and 118, and `offset` ends at 134, which is also 38 + 96. A
		// remainder shorter than one record is not printed.
		if (v3len > MST_BPDU_CONFIG_INFO_LEN) {
			for (u_int left = v3len - MST_BPDU_CONFIG_INFO_LEN; left >= MSTI_RECORD_LEN;
			     left -= MSTI_RECORD_LEN, offset += MSTI_RECORD_LEN) {
				const u_char *m = p + offset;
				// Three bytes: the flags and the two that hold the instance number. The whole
				// regional root is checked further down, so a cut record still shows its first
				// line.
				STP_NEED(m, MSTI_REGIONAL_ROOT + 2);
				u_int mflags = get_u8(m + MSTI_FLAGS);
				nd_printf("\n\tMSTI %d, Flags [%s], port-role %s",
				    get_be16(m + MSTI_ID) & 0x0fff,
				    bittok2str(stp_bpdu_flag_values, "none", mflags),
				    tok2str(rstp_obj_port_role_values, "Unknown",
					RSTP_PORT_ROLE(mflags)));
				STP_NEED(m + MSTI_REGIONAL_ROOT, MSTI_BRIDGE_PRIO - MSTI_REGIONAL_ROOT);
				nd_printf("\n\t\tMSTI regional-root-id %s, pathcost %u",
				    stp_print_bridge_id(m + MSTI_REGIONAL_ROOT),
				    get_be32(m + MSTI_INT_PATH_COST));
				STP_NEED(m + MSTI_BRIDGE_PRIO, MSTI_RECORD_LEN - MSTI_BRIDGE_PRIO);
				// Both priorities sit in the upper four bits: 0x80 prints as 8.
				nd_printf("\n\t\tMSTI bridge-prio %d, port-prio %d, hops %d",
				    get_u8(m + MSTI_BRIDGE_PRIO) >> 4, get_u8(m + MSTI_PORT_PRIO) >> 4,
				    get_u8(m + MSTI_REMAIN_HOPS));
			}
		}

		// The first test guards the unsigned subtraction in the second. A BPDU with fewer than 87
		// bytes left ends here without a marker.
		if (length < offset || length - offset < SPB_BPDU_MIN_LEN)
			return;
		const u_char *s = p + offset;
		STP_NEED(s, SPB_AUX_MCID_DIGEST + 16);
		nd_printf("\n\tv4len %d AUXMCID Name ", get_be16(s + SPB_V4_LEN));
		stp_print_name(s + SPB_AUX_MCID_NAME, MST_BPDU_CONFIG_NAME_LEN);
		nd_printf(", Rev %u, \n\t\tdigest ", get_be16(s + SPB_AUX_MCID_REV));
		stp_print_digest(s + SPB_AUX_MCID_DIGEST, 4);

		// Covers 34 bytes, 53 to 86, so the reads down to the digest need no further check.
		STP_NEED(s + SPB_AGREEMENT, SPB_AGREEMENT_DIGEST + SPB_AGREEMENT_DIGEST_LEN -
		    SPB_AGREEMENT);
		// One byte packs four fields: 0x98 gives agreement number 2, discarded number 1, valid
		// flag 1 and restricted role 0.
		u_int agr = get_u8(s + SPB_AGREEMENT);
		u_int fmt = get_u8(s + SPB_FORMAT);
		u_int conv = get_u8(s + SPB_CONVENTION);
		nd_printf("\n\tAgreement num %d, Discarded Agreement num %d, Agreement valid-flag %d, "
		       "\n\tRestricted role-flag: %d, Format id %d cap %d, Convention id %d cap %d, "
		       "\n\tEdge count %d, Agreement digest ",
		    (agr >> 6) & 3, (agr >> 4) & 3, (agr >> 3) & 1, (agr >> 2) & 1, fmt >> 4, fmt,
		    conv >> 4, conv, get_be16(s + SPB_EDGE_COUNT));
		stp_print_digest(s + SPB_AGREEMENT_DIGEST, 5);
		nd_printf("\n");
	}
	return;
trunc:
	nd_printf("[|stp %d]", (int)length);
}

// Validates from the outside in: protocol id, version, type, then the lengths that version and
// type call for. The printers it calls rely on these checks and do not repeat them.
void stp_print(const u_char *p, u_int length)
{
	if (length < 4)
		goto trunc;
	STP_NEED(p + STP_PROTOCOL_ID, 2);
	if (get_be16(p + STP_PROTOCOL_ID) != 0) {
		nd_printf("unknown STP version, length %u", length);
		return;
	}
	STP_NEED(p + STP_PROTOCOL_VERSION, 1);

	{
		u_int version = get_u8(p + STP_PROTOCOL_VERSION);
		nd_printf("STP %s", tok2str(stp_proto_values, "Unknown STP protocol (0x%02x)", version));
		switch (version) {
		case STP_PROTO_REGULAR:
		case STP_PROTO_RAPID:
		case STP_PROTO_MSTP:
		case STP_PROTO_SPB:
			break;
		// Without a known version the layout is unknown, so the output stops after the version
		// text.
		default:
			return;
		}

		STP_NEED(p + STP_BPDU_TYPE, 1);
		u_int bpdu_type = get_u8(p + STP_BPDU_TYPE);
		nd_printf(", %s", tok2str(stp_bpdu_type_values, "Unknown BPDU Type (0x%02x)", bpdu_type));

		switch (bpdu_type) {
		case STP_BPDU_TYPE_CONFIG:
			if (length < STP_CONFIG_BPDU_LEN)
				goto trunc;
			stp_print_config_bpdu(p, length);
			return;

		case STP_BPDU_TYPE_RSTP:
			if (version == STP_PROTO_RAPID) {
				if (length < STP_BPDU_LEN)
					goto trunc;
				stp_print_config_bpdu(p, length);
				return;
			}
			if (version == STP_PROTO_MSTP || version == STP_PROTO_SPB) {
				// Needed besides the version-3 check below, because a small version-3 length could
				// pass that one while the fixed fields up to 101 are missing.
				if (length < MST_BPDU_MSTI)
					goto trunc;
				STP_NEED(p + STP_V1_LENGTH, 1);
				if (get_u8(p + STP_V1_LENGTH) != 0)
					goto trunc;
				/* the version-3 block: its length field and what it counts */
				STP_NEED(p + MST_BPDU_VER3_LEN, 2);
				// The 2 adds the length field itself: a value of 64 gives 66, so the BPDU must
				// have 36 + 66 = 102 bytes.
				u_int mstp_len = get_be16(p + MST_BPDU_VER3_LEN) + 2;
				if (length < STP_BPDU_LEN + mstp_len)
					goto trunc;
				if (version == STP_PROTO_SPB) {
					const u_char *v4 = p + STP_BPDU_LEN + mstp_len;
					STP_NEED(v4, 2);
					// Again counts its own length field, so the field must hold at least 85 to
					// reach the minimum of 87.
					u_int spb_len = get_be16(v4) + 2;
					if (spb_len < SPB_BPDU_MIN_LEN ||
					    length < STP_BPDU_LEN + mstp_len + spb_len)
						goto trunc;
				}
				stp_print_mstp_bpdu(p, length);
			}
			return;

		// A topology change notification ends here too: its type name is all that is printed.
		default:
			return;
		}
	}
trunc:
	nd_printf("[|stp %d]", (int)length);
}

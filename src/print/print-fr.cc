/*
 * Frame Relay: the Q.922 address, the multiprotocol encapsulation of
 * RFC 2427 (RFC 1490) selected by an NLPID, the Cisco encapsulation that
 * carries an ethertype instead, FRF.16 multilink frames, FRF.15
 * fragmentation and the Q.933 / LMI signalling of DLCI 0.
 *
 *   +---------+---------+---------+-------+-------+-----------
 *   | Q.922 address (2-4)         | ctrl  | [pad] | NLPID | payload
 *   +---------+---------+---------+-------+-------+-----------
 */
#include "netdissect.h"
#include "tok-check.h"

// The same value 0x02 serves three flags because each sits in a different address byte: C/R in the
// first, DE in the second, D/C in the last byte of a 3- or 4-byte address. A test is only
// meaningful on the right byte.
enum {
	FR_EA_BIT = 0x01,
	FR_CR_BIT = 0x02,
	FR_DE_BIT = 0x02,
	FR_BECN_BIT = 0x04,
	FR_FECN_BIT = 0x08,
	FR_DC_BIT = 0x02,
};

enum {
	NLPID_Q933 = 0x08,
	NLPID_SNAP = 0x80,
	NLPID_CLNP = 0x81,
	NLPID_ESIS = 0x82,
	NLPID_ISIS = 0x83,
	NLPID_IP6 = 0x8e,
	NLPID_FRF15 = 0xb1,
	NLPID_IP = 0xcc,
	NLPID_PPP = 0xcf,
};

// Control byte of an unnumbered information frame. fr_print takes any other value on a nonzero
// DLCI as the first half of an ethertype.
#define FR_UI 0x03

/* The flag word the address parser fills: C/R, FECN/BECN/DE, 0, D/C. */
static constexpr struct tok fr_header_flag_values[] = {
	{ 0x02000000, "C!" },
	{ 0x00020000, "DE" },
	{ 0x00040000, "BECN" },
	{ 0x00080000, "FECN" },
	{ 0x00000002, "sdlcore" },
	{ 0, NULL }
};
static_assert(tok_bits_disjoint(fr_header_flag_values));

/* FRF.16 and FRF.15 first byte. */
#define MFR_B_BIT 0x80
#define MFR_E_BIT 0x40
#define MFR_C_BIT 0x20
// The top three bits of the first byte. The mask equals MFR_CTRL_FRAME, so a masked byte is a
// control frame only when all three bits are set. Begin and End together, without Control, mean a
// frame sent in a single fragment.
#define MFR_BEC_MASK (MFR_B_BIT | MFR_E_BIT | MFR_C_BIT)
#define MFR_CTRL_FRAME (MFR_B_BIT | MFR_E_BIT | MFR_C_BIT)
#define MFR_FRAG_FRAME (MFR_B_BIT | MFR_E_BIT)

static constexpr struct tok frf_flag_values[] = {
	{ MFR_B_BIT, "Begin" },
	{ MFR_E_BIT, "End" },
	{ MFR_C_BIT, "Control" },
	{ 0, NULL }
};
static_assert(tok_bits_disjoint(frf_flag_values));

enum {
	MFR_CTRL_MSG_ADD_LINK = 1,
	MFR_CTRL_MSG_ADD_LINK_ACK = 2,
	MFR_CTRL_MSG_ADD_LINK_REJ = 3,
	MFR_CTRL_MSG_HELLO = 4,
	MFR_CTRL_MSG_HELLO_ACK = 5,
	MFR_CTRL_MSG_REMOVE_LINK = 6,
	MFR_CTRL_MSG_REMOVE_LINK_ACK = 7,
};

static constexpr struct tok mfr_ctrl_msg_values[] = {
	{ MFR_CTRL_MSG_ADD_LINK, "Add Link" },
	{ MFR_CTRL_MSG_ADD_LINK_ACK, "Add Link ACK" },
	{ MFR_CTRL_MSG_ADD_LINK_REJ, "Add Link Reject" },
	{ MFR_CTRL_MSG_HELLO, "Hello" },
	{ MFR_CTRL_MSG_HELLO_ACK, "Hello ACK" },
	{ MFR_CTRL_MSG_REMOVE_LINK, "Remove Link" },
	{ MFR_CTRL_MSG_REMOVE_LINK_ACK, "Remove Link ACK" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(mfr_ctrl_msg_values));

enum {
	MFR_CTRL_IE_BUNDLE_ID = 1,
	MFR_CTRL_IE_LINK_ID = 2,
	MFR_CTRL_IE_MAGIC_NUM = 3,
	MFR_CTRL_IE_TIMESTAMP = 5,
	MFR_CTRL_IE_VENDOR_EXT = 6,
	MFR_CTRL_IE_CAUSE = 7,
};

static constexpr struct tok mfr_ctrl_ie_values[] = {
	{ MFR_CTRL_IE_BUNDLE_ID, "Bundle ID" },
	{ MFR_CTRL_IE_LINK_ID, "Link ID" },
	{ MFR_CTRL_IE_MAGIC_NUM, "Magic Number" },
	{ MFR_CTRL_IE_TIMESTAMP, "Timestamp" },
	{ MFR_CTRL_IE_VENDOR_EXT, "Vendor Extension" },
	{ MFR_CTRL_IE_CAUSE, "Cause" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(mfr_ctrl_ie_values));

// Upper bound on the characters printed from a bundle or link ID, whatever length the element
// claims.
#define MFR_ID_STRING_MAXLEN 50

static constexpr struct tok fr_q933_msg_values[] = {
	{ 0x00, "ESC to National" },
	{ 0x01, "Alert" },
	{ 0x02, "Call proceeding" },
	{ 0x07, "Connect" },
	{ 0x0f, "Connect ACK" },
	{ 0x03, "Progress" },
	{ 0x05, "Setup" },
	{ 0x45, "Disconnect" },
	{ 0x4d, "Release" },
	{ 0x5a, "Release Complete" },
	{ 0x46, "Restart" },
	{ 0x4e, "Restart ACK" },
	{ 0x7d, "Status Reply" },
	{ 0x75, "Status Enquiry" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(fr_q933_msg_values));

// This byte takes the place of the first information element in ANSI messages. Its low four bits
// are 5, which is how q933_print arrives at codeset 5 for them.
#define Q933_ANSI_LOCKING_SHIFT 0x95

enum {
	FR_LMI_ANSI_REPORT_TYPE_IE = 0x01,
	FR_LMI_ANSI_LINK_VERIFY_IE_91 = 0x19,
	FR_LMI_ANSI_LINK_VERIFY_IE = 0x03,
	FR_LMI_ANSI_PVC_STATUS_IE = 0x07,
	FR_LMI_CCITT_REPORT_TYPE_IE = 0x51,
	FR_LMI_CCITT_LINK_VERIFY_IE = 0x53,
	FR_LMI_CCITT_PVC_STATUS_IE = 0x57,
};

// Also used for codeset 1, so it holds the ANSI and the CCITT element types side by side; their
// values do not overlap.
static constexpr struct tok fr_q933_ie_values_codeset5[] = {
	{ FR_LMI_ANSI_REPORT_TYPE_IE, "ANSI Report Type" },
	{ FR_LMI_ANSI_LINK_VERIFY_IE_91, "ANSI Link Verify" },
	{ FR_LMI_ANSI_LINK_VERIFY_IE, "ANSI Link Verify" },
	{ FR_LMI_ANSI_PVC_STATUS_IE, "ANSI PVC Status" },
	{ FR_LMI_CCITT_REPORT_TYPE_IE, "CCITT Report Type" },
	{ FR_LMI_CCITT_LINK_VERIFY_IE, "CCITT Link Verify" },
	{ FR_LMI_CCITT_PVC_STATUS_IE, "CCITT PVC Status" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(fr_q933_ie_values_codeset5));

static constexpr struct tok fr_lmi_report_type_ie_values[] = {
	{ 0, "Full Status" },
	{ 1, "Link verify" },
	{ 2, "Async PVC Status" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(fr_lmi_report_type_ie_values));

/* ---- Q.922 address ------------------------------------------------------- */

enum q922_result {
	// Only Q922_OK leaves all outputs usable. The other two results may come back before the
	// outputs are written, or with a partial DLCI, so fr_print returns without looking at them.
	Q922_OK,
	Q922_INVALID,
	Q922_TRUNCATED,
};

/*
 * The Q.922 address at p: 2, 3 or 4 bytes, each ending in the address
 * extension bit (0 = more follow).  Fills the DLCI, the address length and
 * the four flag bytes (C/R; FECN, BECN, DE; 0; D/C of a 3- or 4-byte
 * address).  Reads only captured bytes.
 */
static enum q922_result parse_q922_addr(netdissect_options *ndo, const u_char *p, u_int *dlci,
    u_int *addr_len, uint8_t flags[4])
{
	// Two bytes are the shortest address. The third and fourth are checked one at a time below,
	// because only the extension bit of the byte before tells whether they exist.
	if (!have_bytes(ndo, p, 2))
		return Q922_TRUNCATED;
	const u_int b0 = get_u8(p), b1 = get_u8(p + 1);
	// An extension bit set here would end the address after one byte, which is not a valid length.
	if (b0 & FR_EA_BIT)
		return Q922_INVALID;

	*addr_len = 2;
	*dlci = ((b0 & 0xfc) << 2) | ((b1 & 0xf0) >> 4);
	// Each flag stays at its bit position within its own byte. Read as one big-endian word, C/R
	// becomes 0x02000000, DE 0x00020000 and D/C 0x00000002, the keys of fr_header_flag_values;
	// changing a position here means changing that table.
	flags[0] = b0 & FR_CR_BIT;
	flags[1] = b1 & (FR_FECN_BIT | FR_BECN_BIT | FR_DE_BIT);
	flags[2] = 0;
	flags[3] = 0;
	// A two-byte address ends here with a 10-bit DLCI: six bits from the first byte, four from the
	// second. Bytes 0x18 0x41 give 0x60 | 0x04 = 100, and the low bit of 0x41 ends the address.
	if (b1 & FR_EA_BIT)
		return Q922_OK;

	if (!have_bytes(ndo, p + 2, 1))
		return Q922_TRUNCATED;
	u_int b = get_u8(p + 2);
	(*addr_len)++;
	if ((b & FR_EA_BIT) == 0) {
		/* a middle byte: 7 more DLCI bits, and the fourth byte must end the address */
		*dlci = (*dlci << 7) | (b >> 1);
		if (!have_bytes(ndo, p + 3, 1))
			return Q922_TRUNCATED;
		b = get_u8(p + 3);
		(*addr_len)++;
		if ((b & FR_EA_BIT) == 0)
			return Q922_INVALID;
	}
	*dlci = (*dlci << 6) | (b >> 2);
	// The last byte gives six DLCI bits above its D/C and extension bits, so the DLCI has 16 bits
	// in a three-byte address and 23 in a four-byte one.
	flags[3] = b & FR_DC_BIT;
	return Q922_OK;
}

/* Address, control byte, the pad byte when there is one, and the NLPID. */
static u_int fr_hdrlen(const u_char *p, u_int addr_len)
{
	// A zero after the control byte is taken as padding, since it is not an NLPID handled here.
	// With a two-byte address the header is 4 bytes without the pad and 5 with it; either way the
	// NLPID is its last byte. The caller must have checked that addr_len + 2 bytes are captured.
	if (get_u8(p + addr_len + 1) == 0)
		return addr_len + 3;
	return addr_len + 2;
}

static void fr_hdr_print(netdissect_options *ndo, u_int length, u_int addr_len, u_int dlci,
    const uint8_t flags[4], u_int nlpid)
{
	if (ndo->ndo_qflag) {
		ND_PRINT("Q.922, DLCI %u, length %u: ", dlci, length);
		return;
	}
	const uint32_t word = raw_be32(flags);
	// One parameter carries either an NLPID, which fits in a byte, or a Cisco ethertype, and its
	// size alone picks the wording and the name table.
	if (nlpid <= 0xff)
		ND_PRINT("Q.922, hdr-len %u, DLCI %u, Flags [%s], NLPID %s (0x%02x), length %u: ",
		    addr_len, dlci, bittok2str(fr_header_flag_values, "none", (int)word),
		    tok2str(nlpid_values, "unknown", (int)nlpid), nlpid, length);
	else
		ND_PRINT("Q.922, hdr-len %u, DLCI %u, Flags [%s], cisco-ethertype %s (0x%04x), length %u: ",
		    addr_len, dlci, bittok2str(fr_header_flag_values, "none", (int)word),
		    tok2str(ethertype_values, "unknown", (int)nlpid), nlpid, length);
}

/* ---- FRF.15 ---------------------------------------------------------------- */

static void frf15_print(netdissect_options *ndo, const u_char *p, u_int length)
{
	if (!have_bytes(ndo, p, 2))
		return nd_trunc(ndo, "[|fr]");
	const u_int b0 = get_u8(p);
	// The 12-bit sequence number is split around the low bit: bits 1 to 4 of the first byte become
	// bits 8 to 11. Bytes 0xc6 0x12 give (0x06 << 7) | 0x12 = 0x312, with Begin and End set.
	const u_int sequence_num = ((b0 & 0x1e) << 7) | get_u8(p + 1);
	ND_PRINT("FRF.15, seq 0x%03x, Flags [%s],%s Fragmentation, length %u", sequence_num,
	    bittok2str(frf_flag_values, "none", (int)(b0 & MFR_BEC_MASK)),
	    (b0 & FR_EA_BIT) ? "Interface" : "End-to-End", length);
}

/* ---- Q.933 ------------------------------------------------------------------ */

/*
 * One information element of codesets 1 and 5 (the LMI elements), ie at
 * its type byte, the value of ie_len bytes after the length byte, all
 * captured.  1 when the element was known.
 */
static int fr_q933_print_ie_codeset5(netdissect_options *ndo, u_int ie_type, const u_char *ie,
    u_int ie_len)
{
	const u_char *v = ie + 2;

	switch (ie_type) {
	case FR_LMI_ANSI_REPORT_TYPE_IE:
	case FR_LMI_CCITT_REPORT_TYPE_IE:
		// Without -v nothing is printed, yet the element still counts as known. Reading one value
		// byte is fine because q933_print stops at an empty element before calling here.
		if (ndo->ndo_vflag)
			ND_PRINT("%s (%u)", tok2str(fr_lmi_report_type_ie_values, "unknown", get_u8(v)),
			    get_u8(v));
		return 1;

	case FR_LMI_ANSI_LINK_VERIFY_IE:
	case FR_LMI_ANSI_LINK_VERIFY_IE_91:
	case FR_LMI_CCITT_LINK_VERIFY_IE:
		// Returning 0 hands a value too short for both sequence numbers back to the caller, which
		// dumps it in hex under -v.
		if (ie_len < 2)
			return 0;
		// Without -v there is no heading line for each element, so the text continues the message
		// line and needs its own separator.
		if (!ndo->ndo_vflag)
			ND_PRINT(", ");
		ND_PRINT("TX Seq: %3d, RX Seq: %3d", get_u8(v), get_u8(v + 1));
		return 1;

	case FR_LMI_ANSI_PVC_STATUS_IE:
	case FR_LMI_CCITT_PVC_STATUS_IE: {
		if (!ndo->ndo_vflag)
			ND_PRINT(", ");
		/* the DLCI needs two bytes at least; a shorter element is only flagged */
		if (ie_len < 2) {
			ND_PRINT("Invalid DLCI IE");
			return 1;
		}
		// The top bit marks the last DLCI byte: it must be clear in the first byte and set in the
		// second, third or fourth for lengths 3, 4 and 5, the status byte coming after. A mismatch
		// only adds a notice; the DLCI and status are printed all the same.
		if (ie_len < 3 || (get_u8(v) & 0x80) ||
		    (ie_len == 3 && !(get_u8(v + 1) & 0x80)) ||
		    (ie_len == 4 && ((get_u8(v + 1) & 0x80) || !(get_u8(v + 2) & 0x80))) ||
		    (ie_len == 5 &&
			((get_u8(v + 1) & 0x80) || (get_u8(v + 2) & 0x80) || !(get_u8(v + 3) & 0x80))))
			ND_PRINT("Invalid DLCI IE");

		// Six bits of the first byte and four of the second: 0x06 0xa0 gives 0x60 | 0x04 = 100.
		u_int dlci = ((get_u8(v) & 0x3f) << 4) | ((get_u8(v + 1) & 0x78) >> 3);
		if (ie_len == 4)
			dlci = (dlci << 6) | ((get_u8(v + 2) & 0x7e) >> 1);
		else if (ie_len == 5)
			dlci = (dlci << 13) | (get_u8(v + 2) & 0x7f) | ((get_u8(v + 3) & 0x7e) >> 1);
		// The status is in the final byte whatever the DLCI length: 0x8a reads as new and active,
		// 0x82 as active only.
		const u_int last = get_u8(v + ie_len - 1);
		ND_PRINT("DLCI %u: status %s%s", dlci, (last & 0x08) ? "New, " : "",
		    (last & 0x02) ? "Active" : "Inactive");
		return 1;
	}
	default:
		return 0;
	}
}

// Gets the element type, a pointer to the type byte and the length of the value. A zero result
// means not decoded, and makes q933_print dump the value under -v.
typedef int (*q933_ie_printer)(netdissect_options *, u_int, const u_char *, u_int);

/* Name tables and printers of the information elements, by codeset. */
static const struct tok *const fr_q933_ie_codesets[16] = {
	NULL, fr_q933_ie_values_codeset5, NULL, NULL, NULL, fr_q933_ie_values_codeset5, NULL, NULL,
	NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
};
// Must stay in step with the name table above. Both have 16 entries because the index is a
// four-bit value, so it needs no range check.
static const q933_ie_printer fr_q933_print_ie_codeset[16] = {
	NULL, fr_q933_print_ie_codeset5, NULL, NULL, NULL, fr_q933_print_ie_codeset5, NULL, NULL,
	NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
};

/* Q.933 signalling (ITU-T Q.933 annex A, ANSI T1.617 annex D), p after the NLPID. */
void q933_print(const u_char *p, u_int length)
{
	netdissect_options *ndo = gndo;

	if (length < 9 || !have_bytes(ndo, p, 3))
		return nd_trunc(ndo, "[|q.933]");
	const int is_ansi = get_u8(p + 2) == Q933_ANSI_LOCKING_SHIFT;
	if (is_ansi && !have_bytes(ndo, p, 4))
		return nd_trunc(ndo, "[|q.933]");
	// In a CCITT message this byte is already the type of the first element, not a shift: a
	// leading report type of 0x51 yields codeset 1, which is why the tables fill slot 1 as well as
	// slot 5.
	const u_int codeset = get_u8(p + 2) & 0x0f;
	const u_int call_ref = get_u8(p);
	const u_int msg_type = get_u8(p + 1);

	ND_PRINT("%s", ndo->ndo_eflag ? "" : "Q.933, ");
	ND_PRINT("%s, codeset %u", is_ansi ? "ANSI" : "CCITT", codeset);
	if (call_ref)
		ND_PRINT(", Call Ref: 0x%02x", call_ref);
	if (ndo->ndo_vflag)
		ND_PRINT(", %s (0x%02x), length %u", tok2str(fr_q933_msg_values, "unknown message", (int)msg_type),
		    msg_type, length);
	else
		ND_PRINT(", %s", tok2str(fr_q933_msg_values, "unknown message 0x%02x", (int)msg_type));

	const u_int olen = length;
	// ANSI messages have call reference, message type and shift in front of the elements. In CCITT
	// ones the third byte belongs to the first element and must not be skipped.
	const u_int skip = is_ansi ? 3 : 2;
	p += skip;
	length -= skip;

	while (length > 2) {
		// The order matters: the two header bytes must be known to be captured before the length
		// byte is read, and the whole element is then checked against both the message and the
		// capture. Past this point the value can be read up to ie_len.
		if (!have_bytes(ndo, p, 2) || length < 2u + get_u8(p + 1) ||
		    !have_bytes(ndo, p, 2u + get_u8(p + 1))) {
			if (ndo->ndo_vflag)
				ND_PRINT("\n[|q.933]");
			else
				ND_PRINT(", length %u", olen);
			return;
		}
		const u_int ie_type = get_u8(p);
		const u_int ie_len = get_u8(p + 1);
		const struct tok *names = fr_q933_ie_codesets[codeset];
		if (ndo->ndo_vflag)
			ND_PRINT("\n\t%s IE (0x%02x), length %u: ",
			    names != NULL ? tok2str(names, "unknown", (int)ie_type) : "unknown", ie_type,
			    ie_len);
		// An empty element must not reach the codeset printer, which reads the first value byte
		// unconditionally.
		if (ie_type == 0 || ie_len == 0)
			return;

		int known = 0;
		if (fr_q933_print_ie_codeset[codeset] != NULL)
			known = fr_q933_print_ie_codeset[codeset](ndo, ie_type, p, ie_len);
		// Undecoded values are dumped from -v on, decoded ones only from -vv on, so a value is
		// never dumped twice.
		if (ndo->ndo_vflag >= 1 && !known)
			print_unknown_data(p + 2, "\n\t", (int)ie_len);
		if (ndo->ndo_vflag > 1 && known)
			print_unknown_data(p + 2, "\n\t  ", (int)ie_len);

		p += 2 + ie_len;
		length -= 2 + ie_len;
	}
	if (!ndo->ndo_vflag)
		ND_PRINT(", length %u", olen);
}

/* ---- RFC 2427 frames -------------------------------------------------------- */

u_int fr_print(const u_char *p, u_int length)
{
	netdissect_options *ndo = gndo;
	u_int dlci, addr_len;
	uint8_t flags[4];

	switch (parse_q922_addr(ndo, p, &dlci, &addr_len, flags)) {
	case Q922_TRUNCATED:
		ND_PRINT("[|fr]");
		return 0;
	case Q922_INVALID:
		ND_PRINT("Q.922, invalid address");
		return 0;
	case Q922_OK:
		break;
	}
	// fr_hdrlen looks at the byte after the control byte, so that one has to be captured before
	// the header length can be worked out.
	if (!have_bytes(ndo, p + addr_len, 2))
		return nd_trunc_ret(ndo, "[|fr]", 0);
	const u_int hdr_len = fr_hdrlen(p, addr_len);
	if (!have_bytes(ndo, p, hdr_len))
		return nd_trunc_ret(ndo, "[|fr]", 0);

	const u_int control = get_u8(p + addr_len);
	// DLCI 0 carries signalling and stays on the NLPID path whatever its control byte. On other
	// DLCIs, an ethertype without a printer falls through: the odd control byte is noted and the
	// frame is decoded as RFC 2427 after all.
	if (control != FR_UI && dlci != 0) {
		/* Cisco's encapsulation: an ethertype where the control byte would be */
		const u_int extracted_ethertype = get_be16(p + addr_len);
		if (ndo->ndo_eflag)
			fr_hdr_print(ndo, length, addr_len, dlci, flags, extracted_ethertype);
		const u_char *payload = p + addr_len + 2;
		const u_int plen = length > addr_len + 2 ? length - addr_len - 2 : 0;
		if (ethertype_print(ndo, (u_short)extracted_ethertype, payload, plen,
			nd_captured_len(ndo, payload, plen)))
			return hdr_len;
		ND_PRINT("UI %02x! ", control);
	}

	const u_int pad = get_u8(p + addr_len + 1);
	// The pad makes the header an even number of bytes: 2 + control + NLPID is 4 without it, while
	// a 3-byte address needs it to reach 6. A header that departs from this is remarked on but
	// still decoded.
	if (pad == 0 && addr_len != 3)
		ND_PRINT("Pad! ");
	else if (pad != 0 && addr_len == 3)
		ND_PRINT("No pad! ");

	const u_int nlpid = get_u8(p + hdr_len - 1);
	if (ndo->ndo_eflag)
		fr_hdr_print(ndo, length, addr_len, dlci, flags, nlpid);

	const u_char *payload = p + hdr_len;
	// The length is clamped because it is unsigned: a 3-byte frame with a 4-byte header would
	// otherwise wrap to a huge payload.
	const u_int plen = length > hdr_len ? length - hdr_len : 0;
	switch (nlpid) {
	case NLPID_IP:
		ip_print(ndo, payload, plen);
		break;
	case NLPID_IP6:
		ip6_print(ndo, payload, plen);
		break;
	case NLPID_CLNP:
	case NLPID_ESIS:
	case NLPID_ISIS:
		/* the OSI printers start at the NLPID */
		isoclns_print(payload - 1, plen + 1, nd_captured_len(ndo, payload - 1, plen + 1));
		break;
	case NLPID_SNAP:
		// A zero result means the SNAP payload had no printer. The link header is then shown if -e
		// has not already done so, and the dump starts at the address, not at the payload.
		if (snap_print(payload, plen, nd_captured_len(ndo, payload, plen), 0) == 0) {
			if (!ndo->ndo_eflag)
				fr_hdr_print(ndo, length, hdr_len, dlci, flags, nlpid);
			if (!ndo->ndo_suppress_default_print)
				default_print(p, length);
		}
		break;
	case NLPID_Q933:
		q933_print(payload, plen);
		break;
	case NLPID_FRF15:
		frf15_print(ndo, payload, plen);
		break;
	case NLPID_PPP:
		ppp_print(payload, plen);
		break;
	default:
		if (!ndo->ndo_eflag)
			fr_hdr_print(ndo, length, addr_len, dlci, flags, nlpid);
		if (!ndo->ndo_xflag)
			default_print(payload, plen);
		break;
	}
	return hdr_len;
}

u_int fr_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	if (h->caplen < 4) {
		nd_printf("[|fr]");
		return h->caplen;
	}
	// The length passed on is the one on the wire, which may exceed the capture, so fr_print and
	// the printers below it check the captured bytes themselves.
	return fr_print(p, h->len);
}

/* ---- FRF.16 multilink -------------------------------------------------------- */

/*
 *   control frame:  B E C 0 | 0x00 | message type | IE (type, len incl. header, value) ...
 *   fragment:       B E C seq(4 bits) EA | seq (8 bits) | Q.922 frame (first fragment)
 */
u_int mfr_print(const u_char *p, u_int length)
{
	netdissect_options *ndo = gndo;

	if (!have_bytes(ndo, p, 4))
		return nd_trunc_ret(ndo, "[|mfr]", length);
	const u_int b0 = get_u8(p);
	const u_int sequence_num = ((b0 & 0x1e) << 7) | get_u8(p + 1);

	// All three bits and a zero second byte are both required. With a nonzero second byte the
	// frame fails the fragment test too and ends in the hex dump at the bottom.
	if ((b0 & MFR_BEC_MASK) == MFR_CTRL_FRAME && get_u8(p + 1) == 0) {
		ND_PRINT("FRF.16 Control, Flags [%s], %s, length %u",
		    bittok2str(frf_flag_values, "none", (int)(b0 & MFR_BEC_MASK)),
		    tok2str(mfr_ctrl_msg_values, "Unknown Message (0x%02x)", get_u8(p + 2)), length);
		if (!ndo->ndo_vflag)
			return 3;

		const u_char *tptr = p + 3;
		// Signed on purpose of the loop test: a length below 3, or an element claiming more than
		// is left (4 left, 6 claimed, giving -2), ends the loop instead of wrapping.
		int tlen = (int)length - 3;
		while (tlen > 2) {
			if (!have_bytes(ndo, tptr, 2))
				return nd_trunc_ret(ndo, "[|mfr]", length);
			const u_int ie_type = get_u8(tptr);
			const u_int ie_len = get_u8(tptr + 1);
			ND_PRINT("\n\tIE %s (%u), length %u: ",
			    tok2str(mfr_ctrl_ie_values, "Unknown", (int)ie_type), ie_type, ie_len);
			// Here the length includes the two header bytes, unlike in Q.933. A length of 0 would
			// never advance the loop, and 1 would wrap vlen below.
			if (ie_type == 0 || ie_len <= 2)
				return 3;
			if (!have_bytes(ndo, tptr, ie_len))
				return nd_trunc_ret(ndo, "[|mfr]", length);
			const u_char *value = tptr + 2;
			const u_int vlen = ie_len - 2;

			switch (ie_type) {
			case MFR_CTRL_IE_MAGIC_NUM:
				if (vlen >= 4) {
					ND_PRINT("0x%08x", get_be32(value));
					break;
				}
				// At higher verbosity the common dump after the switch shows the value, so dumping
				// here as well would print it twice.
				if (ndo->ndo_vflag <= 1)
					print_unknown_data(value, "\n\t  ", (int)vlen);
				break;
			case MFR_CTRL_IE_BUNDLE_ID:
			case MFR_CTRL_IE_LINK_ID:
				// The ID ends at the first zero byte, at the end of the value or at the printing
				// limit, whichever comes first; it need not be terminated.
				for (u_int i = 0; i < vlen && i < MFR_ID_STRING_MAXLEN; i++) {
					if (get_u8(value + i) == 0)
						break;
					safeputchar(get_u8(value + i));
				}
				break;
			case MFR_CTRL_IE_TIMESTAMP:
				// Decoded only when the value is exactly 16 bytes, two 64-bit numbers for seconds
				// and microseconds; any other size is dumped.
				if (vlen == sizeof(uint64_t) * 2) {
					struct timeval ts;
					ts.tv_sec = (time_t)get_be64(value);
					ts.tv_usec = (suseconds_t)get_be64(value + 8);
					ts_print(&ts);
					break;
				}
				if (ndo->ndo_vflag <= 1)
					print_unknown_data(value, "\n\t  ", (int)vlen);
				break;
			default:
				if (ndo->ndo_vflag <= 1)
					print_unknown_data(value, "\n\t  ", (int)vlen);
				break;
			}
			if (ndo->ndo_vflag > 1)
				print_unknown_data(value, "\n\t  ", (int)vlen);
			tlen -= (int)ie_len;
			tptr += ie_len;
		}
		return 3;
	}

	// Only a fragment with Begin set starts with a Q.922 address, so only it can go to fr_print,
	// after the two fragment header bytes.
	if ((b0 & MFR_BEC_MASK) == MFR_FRAG_FRAME || (b0 & MFR_BEC_MASK) == MFR_B_BIT) {
		ND_PRINT("FRF.16 Frag, seq %u, Flags [%s], ", sequence_num,
		    bittok2str(frf_flag_values, "none", (int)(b0 & MFR_BEC_MASK)));
		fr_print(p + 2, length > 2 ? length - 2 : 0);
		return 2;
	}

	ND_PRINT("FRF.16 Frag, seq %u, Flags [%s]", sequence_num,
	    bittok2str(frf_flag_values, "none", (int)(b0 & MFR_BEC_MASK)));
	// Later fragments continue a payload whose start is elsewhere, and nothing is reassembled
	// here, so the bytes are shown raw, fragment header included.
	print_unknown_data(p, "\n\t", (int)length);
	return 0;
}

u_int mfr_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	if (h->caplen < 2) {
		nd_printf("[|mfr]");
		return h->caplen;
	}
	return mfr_print(p, h->len);
}

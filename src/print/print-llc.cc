/*
 * IEEE 802.2 LLC headers and the SNAP extension (IEEE 802, RFC 1042), with
 * the dispatch on the SAP pair and on the SNAP organisation code and
 * protocol identifier, including the bridged frames of RFC 2684.
 *
 *   +------+------+-----------+        +------+------+------+-----+-----+
 *   | DSAP | SSAP | control   |        | 0xaa | 0xaa | 0x03 | OUI | PID |
 *   +------+------+-----------+        +------+------+------+-----+-----+
 *     1      1      1 (U) or 2 (I, S)     LLC + SNAP: 3 + 3 + 2 bytes
 */
#include "netdissect.h"
#include "tok-check.h"

/* SAPs, with the individual/group resp. command/response bit cleared. */
enum {
	LLCSAP_NULL = 0x00,
	// Has bit 0 set, so it is compared with the raw SAP bytes. Once that bit is cleared, 0xff
	// becomes 0xfe, which is LLCSAP_ISONS.
	LLCSAP_GLOBAL = 0xff,
	LLCSAP_8021B_I = 0x02,
	LLCSAP_8021B_G = 0x03,
	LLCSAP_IP = 0x06,
	LLCSAP_SNA = 0x04,
	LLCSAP_PROWAYNM = 0x0e,
	LLCSAP_8021D = 0x42,
	LLCSAP_RS511 = 0x4e,
	LLCSAP_ISO8208 = 0x7e,
	LLCSAP_PROWAY = 0x8e,
	LLCSAP_SNAP = 0xaa,
	LLCSAP_IPX = 0xe0,
	LLCSAP_NETBEUI = 0xf0,
	LLCSAP_ISONS = 0xfe,
};

#define LLC_GSAP 0x01 /* DSAP: group address */
#define LLC_RSP 0x01  /* SSAP: response */

#define LLC_U_FMT 0x03 /* low two bits of an unnumbered control field */
#define LLC_S_FMT 0x01 /* low bit of a supervisory control field */
#define LLC_U_POLL 0x10
// Bit 0 of the second control byte. It sits at 0x0100 because llc_print puts the first control
// byte in the low half.
#define LLC_IS_POLL 0x0100
#define LLC_UI 0x03
// Given without the poll bit, so it must be compared after LLC_U_POLL is cleared: 0xbf on the wire
// becomes 0xaf.
#define LLC_XID 0xaf
#define LLC_XID_FI 0x81 /* XID format identifier: IEEE basic format */

#define SNAP_HDRLEN 5

enum : uint32_t {
	OUI_ENCAP_ETHER = 0x000000,
	OUI_CISCO = 0x00000c,
	OUI_CISCO_90 = 0x0000f8,
	OUI_RFC2684 = 0x0080c2,
	OUI_APPLETALK = 0x080007,
};

// A PID has a meaning only together with its OUI, so these values are compared inside the case of
// the OUI they belong to.
enum : u_short {
	PID_CISCO_CDP = 0x2000,
	PID_CISCO_VTP = 0x2003,
	PID_CISCO_DTP = 0x2004,
	PID_CISCO_UDLD = 0x0111,
	PID_CISCO_PVST = 0x010b,
	PID_RFC2684_ETH_FCS = 1,
	PID_RFC2684_802_4_FCS = 2,
	PID_RFC2684_802_5_FCS = 3,
	PID_RFC2684_FDDI_FCS = 4,
	PID_RFC2684_802_6_FCS = 5,
	PID_RFC2684_ETH_NOFCS = 7,
	PID_RFC2684_802_4_NOFCS = 8,
	PID_RFC2684_802_5_NOFCS = 9,
	PID_RFC2684_FDDI_NOFCS = 10,
	PID_RFC2684_802_6_NOFCS = 11,
	PID_RFC2684_BPDU = 14,
	PID_APPLETALK_DDP = 0x809b,
};

static constexpr struct tok llc_values[] = {
	{LLCSAP_NULL, "Null"},
	{LLCSAP_GLOBAL, "Global"},
	{LLCSAP_8021B_I, "802.1B I"},
	{LLCSAP_8021B_G, "802.1B G"},
	{LLCSAP_IP, "IP"},
	{LLCSAP_SNA, "SNA"},
	{LLCSAP_PROWAYNM, "ProWay NM"},
	{LLCSAP_8021D, "STP"},
	{LLCSAP_RS511, "RS511"},
	{LLCSAP_ISO8208, "ISO8208"},
	{LLCSAP_PROWAY, "ProWay"},
	{LLCSAP_SNAP, "SNAP"},
	{LLCSAP_IPX, "IPX"},
	{LLCSAP_NETBEUI, "NetBeui"},
	{LLCSAP_ISONS, "OSI"},
	{0, NULL},
};
static_assert(tok_keys_unique(llc_values));

static constexpr struct tok llc_ig_flag_values[] = {
	{0, "Individual"},
	{LLC_GSAP, "Group"},
	{0, NULL},
};

// One table for both control formats, as their poll bits differ. The same bit reads Poll in a
// command and Final in a response: 0x10 from the control field and 0x01 from the SSAP give 0x11,
// "Final". Callers mask out everything else first.
static constexpr struct tok llc_flag_values[] = {
	{0, "Command"},
	{LLC_RSP, "Response"},
	{LLC_U_POLL, "Poll"},
	{LLC_U_POLL | LLC_RSP, "Final"},
	{LLC_IS_POLL, "Poll"},
	{LLC_IS_POLL | LLC_RSP, "Final"},
	{0, NULL},
};
static_assert(tok_keys_unique(llc_flag_values));

// Keys have the poll bit cleared, so a control byte of 0x7f is looked up as 0x6f and named sabme.
static constexpr struct tok llc_cmd_values[] = {
	{LLC_UI, "ui"},
	{0xe3, "test"},
	{LLC_XID, "xid"},
	{0x63, "ua"},
	{0x43, "disc"},
	{0x0f, "dm"},
	{0x6f, "sabme"},
	{0x87, "frmr"},
	{0, NULL},
};
static_assert(tok_keys_unique(llc_cmd_values));

static constexpr struct tok llc_supervisory_values[] = {
	{0, "Receiver Ready"},
	{1, "Receiver not Ready"},
	{2, "Reject"},
	{0, NULL},
};

static constexpr struct tok cisco_values[] = {
	{PID_CISCO_CDP, "CDP"},
	{PID_CISCO_VTP, "VTP"},
	{PID_CISCO_DTP, "DTP"},
	{PID_CISCO_UDLD, "UDLD"},
	{PID_CISCO_PVST, "PVST"},
	{0, NULL},
};
static_assert(tok_keys_unique(cisco_values));

static constexpr struct tok bridged_values[] = {
	{PID_RFC2684_ETH_FCS, "Ethernet + FCS"},
	{PID_RFC2684_ETH_NOFCS, "Ethernet w/o FCS"},
	{PID_RFC2684_802_4_FCS, "802.4 + FCS"},
	{PID_RFC2684_802_4_NOFCS, "802.4 w/o FCS"},
	{PID_RFC2684_802_5_FCS, "Token Ring + FCS"},
	{PID_RFC2684_802_5_NOFCS, "Token Ring w/o FCS"},
	{PID_RFC2684_FDDI_FCS, "FDDI + FCS"},
	{PID_RFC2684_FDDI_NOFCS, "FDDI w/o FCS"},
	{PID_RFC2684_802_6_FCS, "802.6 + FCS"},
	{PID_RFC2684_802_6_NOFCS, "802.6 w/o FCS"},
	{PID_RFC2684_BPDU, "BPDU"},
	{0, NULL},
};
static_assert(tok_keys_unique(bridged_values));

// Only the end row, so that each lookup falls back to the caller's default text.
static constexpr struct tok null_values[] = {
	{0, NULL},
};

/* The PID name table of an organisation code. */
struct oui_tok {
	uint32_t oui;
	const struct tok *tok;
};

// The last row has the same key as OUI_ENCAP_ETHER, which is 0, so the search must stop on the
// NULL table pointer and not on the OUI.
static constexpr struct oui_tok oui_to_tok[] = {
	{OUI_ENCAP_ETHER, ethertype_values},
	{OUI_CISCO_90, ethertype_values},
	{OUI_APPLETALK, ethertype_values},
	{OUI_CISCO, cisco_values},
	{OUI_RFC2684, bridged_values},
	{0, NULL},
};

// Does not return NULL: an unlisted OUI gets the empty table, and the result can go straight to
// tok2str.
static const struct tok *pid_names(uint32_t oui)
{
	for (const struct oui_tok *otp = oui_to_tok; otp->tok != NULL; otp++)
		if (otp->oui == oui)
			return otp->tok;
	return null_values;
}

// Expects p at the OUI, after the three LLC bytes. Returns 0 when no printer took the payload, so
// that the caller can print its generic lines; a header too short to read counts as handled and
// returns 1. bridge_pad is the number of bytes between the SNAP header and a bridged frame.
int snap_print(const u_char *p, u_int length, u_int caplen, u_int bridge_pad)
{
	netdissect_options *ndo = gndo;

	// caplen is first cut to length, so that captured bytes past the end of the packet are not
	// taken for part of it.
	caplen = nd_captured_len(ndo, p, caplen > length ? length : caplen);
	if (caplen < SNAP_HDRLEN) {
		ND_PRINT("[|snap]");
		return 1;
	}
	uint32_t oui = get_be24(p);
	u_short pid = get_be16(p + 3);

	if (ndo->ndo_eflag)
		ND_PRINT("oui %s (0x%06x), %s %s (0x%04x): ", tok2str(oui_values, "Unknown", (int)oui),
		    oui, oui == OUI_ENCAP_ETHER ? "ethertype" : "pid",
		    tok2str(pid_names(oui), "Unknown", pid), pid);

	// All three move together, so that the printers below see only what follows the PID.
	p += SNAP_HDRLEN;
	length -= SNAP_HDRLEN;
	caplen -= SNAP_HDRLEN;

	switch (oui) {
	case OUI_ENCAP_ETHER:
	case OUI_CISCO_90:
		/* an ethertype in the PID; Cisco uses OUI 0x0000f8 for the same */
		return ethertype_print(ndo, pid, p, length, caplen);

	case OUI_APPLETALK:
		if (pid == PID_APPLETALK_DDP)
			return ethertype_print(ndo, pid, p, length, caplen);
		return 0;

	case OUI_CISCO:
		switch (pid) {
		case PID_CISCO_CDP:
			cdp_print(p, length, caplen);
			return 1;
		case PID_CISCO_DTP:
			dtp_print(p, length);
			return 1;
		case PID_CISCO_UDLD:
			udld_print(p, length);
			return 1;
		case PID_CISCO_VTP:
			vtp_print(p, length);
			return 1;
		case PID_CISCO_PVST:
			stp_print(p, length);
			return 1;
		default:
			return 0;
		}

	case OUI_RFC2684:
		/* bridged frames: pad bytes, then the frame (its FCS is left on) */
		switch (pid) {
		case PID_RFC2684_ETH_FCS:
		case PID_RFC2684_ETH_NOFCS:
			// Without this test the unsigned caplen - bridge_pad would wrap when the capture ends
			// inside the pad.
			if (caplen < bridge_pad) {
				ND_PRINT("[|snap]");
				return 1;
			}
			ether_print(ndo, p + bridge_pad, length - bridge_pad, caplen - bridge_pad, NULL,
			    NULL);
			return 1;
		case PID_RFC2684_802_5_FCS:
		case PID_RFC2684_802_5_NOFCS:
			if (caplen < bridge_pad) {
				ND_PRINT("[|snap]");
				return 1;
			}
			token_print(p + bridge_pad, length - bridge_pad, caplen - bridge_pad);
			return 1;
		case PID_RFC2684_FDDI_FCS:
		case PID_RFC2684_FDDI_NOFCS:
			/* one more byte of padding: FDDI frame control is one byte */
			if (caplen < bridge_pad + 1) {
				ND_PRINT("[|snap]");
				return 1;
			}
			// With a pad of 2, the frame control byte is at p + 3 and both lengths drop by 3.
			fddi_print(p + bridge_pad + 1, length - bridge_pad - 1,
			    caplen - bridge_pad - 1);
			return 1;
		// A BPDU follows the PID directly, so bridge_pad is not applied.
		case PID_RFC2684_BPDU:
			stp_print(p, length);
			return 1;
		// The 802.4 and 802.6 PIDs have names in bridged_values but no printer, so they end up
		// here.
		default:
			return 0;
		}

	default:
		return 0;
	}
}

/*
 * The SAP dispatch.  Returns 1 when the payload was printed, 0 to go on with the generic lines.
 */
static int llc_dispatch(netdissect_options *ndo, const u_char *p, u_int length, u_int caplen,
    u_int dsap, u_int ssap, u_int control, u_int hdrlen, int *printed)
{
	*printed = 1;
	// Both values come with their low bit cleared, so a response still matches its SAP. Only equal
	// pairs are dispatched; mixed ones get the generic lines.
	if (ssap != dsap)
		return 0;
	switch (dsap) {
	case LLCSAP_8021D:
		// The compare is with the whole control field, so a UI frame with the poll bit set (0x13)
		// also goes to the generic lines.
		if (control != LLC_UI)
			return 0;
		stp_print(p + 3, length - 3);
		return 1;
	case LLCSAP_IP:
		if (control != LLC_UI)
			return 0;
		/* RFC 948: the datagram follows the 3-byte UI header */
		ip_print(ndo, p + 3, length - 3);
		return 1;
	case LLCSAP_IPX:
		if (control != LLC_UI)
			return 0;
		if (ndo->ndo_eflag)
			ND_PRINT("IPX 802.2: ");
		ipx_print(p + 3, length - 3);
		return 1;
	case LLCSAP_ISONS:
		if (control != LLC_UI)
			return 0;
		isoclns_print(p + 3, length > 3 ? length - 3 : 0, caplen - 3);
		return 1;
	case LLCSAP_NETBEUI:
		/* an I frame (control bit 0 clear) or UI */
		if ((control & 1) != 0 && control != LLC_UI)
			return 0;
		netbeui_print((u_short)control, p + hdrlen, (int)(length - hdrlen));
		return 1;
	case LLCSAP_SNAP:
		if (control != LLC_UI)
			return 0;
		*printed = snap_print(p + 3, length - 3, caplen - 3, 2);
		// If snap_print found no printer, 0 goes back and llc_print adds its generic lines.
		return *printed != 0;
	default:
		return 0;
	}
}

// Reads the SAPs and the control field, tries llc_dispatch, and describes the frame in generic
// terms if nothing took it. Returns 0 only when the LLC header itself is cut short, after dumping
// what there is. esrc and edst may be NULL.
int llc_print(const u_char *p, u_int length, u_int caplen, const u_char *esrc,
    const u_char *edst, u_short *extracted_ethertype)
{
	netdissect_options *ndo = gndo;

	*extracted_ethertype = 0;
	caplen = nd_captured_len(ndo, p, caplen > length ? length : caplen);
	if (caplen < 3) {
		ND_PRINT("[|llc]");
		default_print(p, caplen);
		return 0;
	}

	u_int control, hdrlen;
	u_int dsap_field = get_u8(p);
	u_int ssap_field = get_u8(p + 1);
	control = get_u8(p + 2);
	// Both low bits set means unnumbered, with one control byte. Otherwise a second one follows
	// and needs its own capture test.
	int is_u = (control & LLC_U_FMT) == LLC_U_FMT;
	if (is_u) {
		hdrlen = 3;
	} else {
		if (caplen < 4) {
			ND_PRINT("[|llc]");
			default_print(p, caplen);
			return 0;
		}
		// The first byte goes low, so the format bits stay at the bottom. The bytes 01 0a give
		// 0x0a01: supervisory, Receiver Ready, rcv seq 5, poll bit clear.
		control |= (u_int)get_u8(p + 3) << 8;
		hdrlen = 4;
	}

	// Must come before the low bits are cleared, or ff ff would be taken for the OSI pair. There
	// is no LLC header in this case, so p is passed on unmoved.
	if (dsap_field == LLCSAP_GLOBAL && ssap_field == LLCSAP_GLOBAL) {
		/* "raw" Novell 802.3: IPX straight after the length field */
		if (ndo->ndo_eflag)
			ND_PRINT("IPX 802.3: ");
		ipx_print(p, length);
		return 1;
	}

	u_int dsap = dsap_field & ~LLC_GSAP;
	u_int ssap = ssap_field & ~LLC_RSP;
	if (ndo->ndo_eflag) {
		ND_PRINT("LLC, dsap %s (0x%02x) %s, ssap %s (0x%02x) %s",
		    tok2str(llc_values, "Unknown", dsap), dsap,
		    tok2str(llc_ig_flag_values, "Unknown", dsap_field & LLC_GSAP),
		    tok2str(llc_values, "Unknown", ssap), ssap,
		    tok2str(llc_flag_values, "Unknown", ssap_field & LLC_RSP));
		if (is_u)
			ND_PRINT(", ctrl 0x%02x: ", control);
		else
			ND_PRINT(", ctrl 0x%04x: ", control);
	}

	int printed;
	if (llc_dispatch(ndo, p, length, caplen, dsap, ssap, control, hdrlen, &printed))
		return printed;

	// With the e flag the SAPs are already on the line, so they are printed here only without it.
	if (!ndo->ndo_eflag) {
		if (ssap == dsap) {
			// Addresses are shown only when both are known; otherwise the SAP name has to do.
			if (esrc == NULL || edst == NULL)
				ND_PRINT("%s ", tok2str(llc_values, "Unknown DSAP 0x%02x", dsap));
			else {
				ND_PRINT("%s > ", etheraddr_string(esrc));
				ND_PRINT("%s %s ", etheraddr_string(edst),
				    tok2str(llc_values, "Unknown DSAP 0x%02x", dsap));
			}
		} else {
			if (esrc == NULL || edst == NULL)
				ND_PRINT("%s > %s ", tok2str(llc_values, "Unknown SSAP 0x%02x", ssap),
				    tok2str(llc_values, "Unknown DSAP 0x%02x", dsap));
			else {
				ND_PRINT("%s %s > ", etheraddr_string(esrc),
				    tok2str(llc_values, "Unknown SSAP 0x%02x", ssap));
				ND_PRINT("%s %s ", etheraddr_string(edst),
				    tok2str(llc_values, "Unknown DSAP 0x%02x", dsap));
			}
		}
	}

	if (is_u) {
		ND_PRINT("Unnumbered, %s, Flags [%s], length %u",
		    tok2str(llc_cmd_values, "%02x", control & ~LLC_U_POLL),
		    tok2str(llc_flag_values, "?", (ssap_field & LLC_RSP) | (control & LLC_U_POLL)),
		    length);
		/* XID in the IEEE basic format: show the class and window bytes */
		if ((control & ~LLC_U_POLL) == LLC_XID && caplen >= hdrlen + 3 &&
		    get_u8(p + hdrlen) == LLC_XID_FI)
			ND_PRINT(": %02x %02x", get_u8(p + hdrlen + 1), get_u8(p + hdrlen + 2));
		return 1;
	}
	// Unnumbered frames have returned by now, so bit 0 alone tells supervisory from information
	// frames.
	if (control & LLC_S_FMT) {
		ND_PRINT("Supervisory, %s, rcv seq %u, Flags [%s], length %u",
		    tok2str(llc_supervisory_values, "?", (control >> 2) & 3), (control >> 9) & 0x7f,
		    tok2str(llc_flag_values, "?", (ssap_field & LLC_RSP) | (control & LLC_IS_POLL)),
		    length);
		return 1;
	}
	// Both sequence numbers have 7 bits, each above the low bit of its byte. The bytes 06 08 give
	// 0x0806, which is send seq 3 and rcv seq 4.
	ND_PRINT("Information, send seq %u, rcv seq %u, Flags [%s], length %u",
	    (control >> 1) & 0x7f, (control >> 9) & 0x7f,
	    tok2str(llc_flag_values, "?", (ssap_field & LLC_RSP) | (control & LLC_IS_POLL)), length);
	return 1;
}

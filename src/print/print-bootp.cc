/*
 * BOOTP (RFC 951) and the DHCP options of its vendor area (RFC 2132 and the
 * later option RFCs: client FQDN 4702, agent information 3046, classless
 * static routes 3442), and the older CMU vendor area.
 *
 *  0               1               2               3
 * +---------------+---------------+---------------+---------------+
 * |      op       |     htype     |     hlen      |     hops      |
 * |                              xid                              |
 * |             secs              |             flags             |
 * |                ciaddr, yiaddr, siaddr, giaddr                 |
 * |                  chaddr (16), sname (64), file (128)          |
 * |                  vendor area: magic cookie, options ...       |
 * +---------------+---------------+---------------+---------------+
 */
#include "netdissect.h"
#include "tok-check.h"

#define BOOTREQUEST 1
#define BOOTREPLY 2

/* Offsets of the fixed fields. */
#define BP_OP 0
#define BP_HTYPE 1
#define BP_HLEN 2
#define BP_HOPS 3
#define BP_XID 4
#define BP_SECS 8
#define BP_FLAGS 10
#define BP_CIADDR 12
#define BP_YIADDR 16
#define BP_SIADDR 20
#define BP_GIADDR 24
#define BP_CHADDR 28
#define BP_SNAME 44
#define BP_FILE 108
// The offsets are running sums of the field widths: chaddr at 28 takes 16 bytes, so sname starts
// at 44; its 64 bytes put file at 108, and file's 128 bytes put the vendor area at 236.
#define BP_VEND 236

#define ARPHRD_ETHER 1

/* The vendor area's first four bytes. */
#define VM_RFC1048 0x63825363u /* the DHCP magic cookie */
#define VM_CMU 0x434d5500u     /* "CMU" and a zero byte */

/* Option tags with a layout of their own. */
enum {
	TAG_PAD = 0,
	TAG_NETBIOS_NODE = 46,
	TAG_OPT_OVERLOAD = 52,
	TAG_DHCP_MESSAGE = 53,
	TAG_PARM_REQUEST = 55,
	TAG_CLIENT_ID = 61,
	TAG_CLIENT_FQDN = 81,
	TAG_AGENT_CIRCUIT = 82,
	TAG_CLASSLESS_STATIC_RT = 121,
	TAG_EXTENDED_REQUEST = 126,
	TAG_EXTENDED_OPTION = 127,
	// Has the same value layout as tag 121, so both go to classless_routes_print.
	TAG_CLASSLESS_STA_RT_MS = 249,
	TAG_END = 255,
};

/*
 * Each name begins with the format of the option's value:
 *   i IPv4 addresses   l unsigned 32-bit   L signed 32-bit   s unsigned 16-bit
 *   b bytes in decimal x bytes in hex      B booleans        a text
 *   p address pairs    $ special           (blank) none
 */
static constexpr struct tok tag2str[] = {
	{ 0, " PAD" },
	{ 1, "iSubnet-Mask" },
	{ 2, "LTime-Zone" },
	{ 3, "iDefault-Gateway" },
	{ 4, "iTime-Server" },
	{ 5, "iIEN-Name-Server" },
	{ 6, "iDomain-Name-Server" },
	{ 7, "iLOG" },
	{ 8, "iCS" },
	{ 9, "iLPR-Server" },
	{ 10, "iIM" },
	{ 11, "iRL" },
	{ 12, "aHostname" },
	{ 13, "sBS" },
	{ 14, "aDP" },
	{ 15, "aDomain-Name" },
	{ 16, "iSS" },
	{ 17, "aRP" },
	{ 18, "aEP" },
	{ 19, "BIPF" },
	{ 20, "BSRT" },
	{ 21, "pPF" },
	{ 22, "sRSZ" },
	{ 23, "bTTL" },
	{ 24, "lMTU-Timeout" },
	{ 25, "sMTU-Table" },
	{ 26, "sMTU" },
	{ 27, "BLSN" },
	{ 28, "iBR" },
	{ 29, "BMD" },
	{ 30, "BMS" },
	{ 31, "BRouter-Discovery" },
	{ 32, "iRSA" },
	{ 33, "pStatic-Route" },
	{ 34, "BUT" },
	{ 35, "lAT" },
	{ 36, "BIE" },
	{ 37, "bTT" },
	{ 38, "lKI" },
	{ 39, "BKG" },
	{ 40, "aYD" },
	{ 41, "iYS" },
	{ 42, "iNTP" },
	{ 43, "bVendor-Option" },
	{ 44, "iNetbios-Name-Server" },
	{ 45, "iWDD" },
	{ 46, "$Netbios-Node" },
	{ 47, "aNetbios-Scope" },
	{ 48, "iXFS" },
	{ 49, "iXDM" },
	{ 50, "iRequested-IP" },
	{ 51, "lLease-Time" },
	{ 52, "$OO" },
	{ 53, " DHCP-Message" },
	{ 54, "iServer-ID" },
	{ 55, "bParameter-Request" },
	{ 56, "aMSG" },
	{ 57, "sMSZ" },
	{ 58, "lRN" },
	{ 59, "lRB" },
	{ 60, "aVendor-Class" },
	{ 61, "$Client-ID" },
	{ 64, "sN+D" },
	{ 65, "iN+S" },
	{ 66, "aTFTP" },
	{ 67, "aBF" },
	{ 68, "iMH" },
	{ 69, "iSMTP" },
	{ 70, "iPOP3" },
	{ 71, "iNNTP" },
	{ 72, "iWWW" },
	{ 73, "iFG" },
	{ 74, "iIRC" },
	{ 75, "iSTS" },
	{ 76, "iSTDA" },
	{ 77, "aCLASS" },
	{ 78, "bSLP-DA" },
	{ 79, "bSLP-SCOPE" },
	{ 80, "aSLP-NA" },
	{ 81, "$FQDN" },
	{ 82, "$Agent-Information" },
	{ 83, "bARMT" },
	{ 84, "bAMSK" },
	{ 88, "aTZSTR" },
	{ 89, "bFQDNS" },
	{ 90, "bAUTH" },
	{ 91, "iVINES" },
	{ 92, "sRANK" },
	{ 93, "sARCH" },
	{ 94, "bNDI" },
	{ 95, "aLDAP" },
	{ 96, "i6o4" },
	{ 97, "bGUID" },
	{ 98, "aUAP" },
	{ 100, "aPRTR" },
	{ 101, "bMDHCP" },
	{ 110, "bIPX" },
	{ 112, "iNI" },
	{ 113, "aNITAG" },
	{ 114, "aURL" },
	{ 115, "bFAIL" },
	{ 116, "BNOAUTO" },
	{ 117, "sNSSEARCH" },
	{ 118, "iSUBNET" },
	{ 121, "$Classless-Static-Route" },
	{ 249, "$Classless-Static-Route-Microsoft" },
	{ 255, " END" },
	{ 0, NULL },
};
// Each tag may have one row only. The PAD row has key 0 like the terminator, so the table's end is
// marked by the null name, not by the key.
static_assert(tok_keys_unique(tag2str));
// The count leaves out the terminator row. Change it whenever an option is added or removed.
static_assert(tok_rows(tag2str) == 107);

/* No extended (16-bit) option has a name of its own. */
static constexpr struct tok xtag2str[] = {
	{ 0, NULL },
};

static constexpr struct tok bootp_op_values[] = {
	{ BOOTREQUEST, "Request" },
	{ BOOTREPLY, "Reply" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(bootp_op_values));

static constexpr struct tok bootp_flag_values[] = {
	{ 0x8000, "Broadcast" },
	{ 0, NULL },
};
// bittok2str tests the value bit by bit, so the rows must not share bits.
static_assert(tok_bits_disjoint(bootp_flag_values));

static constexpr struct tok dhcp_msg_values[] = {
	{ 1, "Discover" },
	{ 2, "Offer" },
	{ 3, "Request" },
	{ 4, "Decline" },
	{ 5, "ACK" },
	{ 6, "NACK" },
	{ 7, "Release" },
	{ 8, "Inform" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(dhcp_msg_values));

// Matched as whole values, not bit by bit: a byte of 3 does not come out as b-node plus p-node.
static constexpr struct tok nbo2str[] = {
	{ 1, "b-node" },
	{ 2, "p-node" },
	{ 4, "m-node" },
	{ 8, "h-node" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(nbo2str));

static constexpr struct tok oo2str[] = {
	{ 1, "file" },
	{ 2, "sname" },
	{ 3, "file+sname" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(oo2str));

static constexpr struct tok arp2str[] = {
	{ 1, "ether" },
	{ 6, "ieee802" },
	{ 7, "arcnet" },
	{ 15, "frelay" },
	{ 23, "strip" },
	{ 24, "ieee1394" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(arp2str));

static constexpr struct tok agent_suboption_values[] = {
	{ 1, "Circuit-ID" },
	{ 2, "Remote-ID" },
	{ 6, "Subscriber-ID" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(agent_suboption_values));

// Marks a cut-off packet in bootp_print and cmu_print. The option list and the name fields print
// marks of their own.
static const char tstr[] = " [|bootp]";

/* ---- Helpers ---------------------------------------------------------------- */

/* The client FQDN flags as letters (RFC 4702): S, O, E, N. */
static const char *client_fqdn_flags(u_int flags)
{
	// Room for four letters and the zero byte; a fifth flag needs a larger buffer. The buffer is
	// static, so the next call overwrites the string returned by this one.
	static char buf[5];
	char *p = buf;

	// The letters come out in bit order, lowest first: flags 0x05 gives "SE".
	if (flags & 0x1)
		*p++ = 'S';
	if (flags & 0x2)
		*p++ = 'O';
	if (flags & 0x4)
		*p++ = 'E';
	if (flags & 0x8)
		*p++ = 'N';
	*p = '\0';
	return buf;
}

/* The CMU vendor area. */
static void cmu_print(const u_char *bp)
{
	// Offsets count from the magic number: 4 bytes of magic, 4 of flags, then eight addresses from
	// 8 up to 40. Rows stand in print order, which differs from wire order for DG and SM.
	static const struct {
		u_int off;
		const char *label;
	} addrs[] = {
		{ 12, "DG" }, { 8, "SM" }, { 16, "NS1" }, { 20, "NS2" },
		{ 24, "IEN1" }, { 28, "IEN2" }, { 32, "TS1" }, { 36, "TS2" },
	};

	nd_printf(" vend-cmu");
	// The caller has checked only the four magic bytes, so the flags and each address need their
	// own check.
	if (!have_bytes(bp + 4, 4)) {
		nd_printf("%s", tstr);
		return;
	}
	const uint32_t flags = get_be32(bp + 4);
	// Bit 0 is left out here because it shows in the subnet mask's label instead.
	if (flags & ~1u)
		nd_printf(" F:0x%x", flags);
	for (const auto &a : addrs) {
		if (!have_bytes(bp + a.off, 4)) {
			nd_printf("%s", tstr);
			return;
		}
		// An address of zero counts as not set and is skipped.
		if (get_be32(bp + a.off) == 0)
			continue;
		const char *label = a.label;
		// The star marks a mask that came with flag bit 0 clear.
		if (a.off == 8 && !(flags & 1))
			label = "SM*";
		nd_printf(" %s:%s", label, ipaddr_string(bp + a.off));
	}
}

/*
 * Classless static routes (RFC 3442): a mask width, the significant octets
 * of the destination, the router.  Consumes the whole value.
 */
static void classless_routes_print(const u_char *bp, u_int size)
{
	int first = 1;

	// Reads are bounded by size alone, since rfc1048_print has already checked that the whole
	// value was captured.
	while (size > 0) {
		const u_int width = get_u8(bp);
		bp++;
		size--;
		// A wider mask would mean more than four destination octets. The length of the entry can't
		// be trusted then, so the rest of the value is given up.
		if (width > 32) {
			nd_printf("[ERROR: Mask width (%d) > 32]", (int)width);
			return;
		}
		// Rounds up to whole octets: width 24 gives 3, width 25 gives 4, and width 0 gives 0, so a
		// default route has no destination octets at all.
		const u_int octets = (width + 7) / 8;
		// The entry still needs its octets and the 4-byte router. This test also keeps the
		// subtraction at the end of the loop from wrapping below zero.
		if (size < octets + 4) {
			nd_printf("[ERROR: Remaining length (%u) < %u bytes]", size, octets + 4);
			return;
		}
		if (!first)
			nd_printf(",");
		first = 0;
		nd_printf("(");
		if (width == 0) {
			nd_printf("default");
		} else {
			for (u_int i = 0; i < octets; i++)
				nd_printf(i > 0 ? ".%d" : "%d", get_u8(bp + i));
			for (u_int i = octets; i < 4; i++)
				nd_printf(".0");
			nd_printf("/%d", (int)width);
		}
		bp += octets;
		nd_printf(":%s)", ipaddr_string(bp));
		bp += 4;
		size -= octets + 4;
	}
}

/* Relay agent information (RFC 3046): its sub-options. */
static void agent_info_print(const u_char *bp, u_int size)
{
	// Each sub-option starts with a code byte and a length byte, so fewer than two bytes can't
	// hold another.
	while (size >= 2) {
		const u_int subopt = get_u8(bp);
		const u_int sublen = get_u8(bp + 1);
		bp += 2;
		size -= 2;
		const char *name = tok2str(agent_suboption_values, "Unknown", (int)subopt);
		// Size no longer counts the two header bytes here. Without this test a long sub-option
		// would read into the next option, and the unsigned size would wrap and keep the loop
		// going.
		if (sublen > size) {
			nd_printf("\n\t      %s SubOption %u, length %u: length goes past end of option", name,
			    subopt, sublen);
			return;
		}
		nd_printf("\n\t      %s SubOption %u, length %u: ", name, subopt, sublen);
		switch (subopt) {
		case 1:
		case 2:
		case 6:
			fn_printn(bp, sublen, gndo->ndo_snapend);
			break;
		default:
			print_unknown_data(bp, "\n\t\t", (int)sublen);
			break;
		}
		bp += sublen;
		size -= sublen;
	}
}

/*
 * The value of an option of special layout; returns the bytes of the value
 * it left unread (printed as trailing data).
 */
static u_int special_option_print(u_int tag, const u_char *bp, u_int len)
{
	const u_char *ep = gndo->ndo_snapend;

	// The error cases return 0 as well, so a value reported as too short doesn't also get a
	// trailing data line.
	switch (tag) {
	case TAG_NETBIOS_NODE:
	case TAG_OPT_OVERLOAD:
		if (len < 1) {
			nd_printf("ERROR: option %u len %u < 1 bytes", tag, len);
			return 0;
		}
		nd_printf("%s", tok2str(tag == TAG_NETBIOS_NODE ? nbo2str : oo2str, NULL, get_u8(bp)));
		// Only the first byte is decoded; a value of 3 bytes is reported with 2 trailing.
		return len - 1;

	case TAG_CLIENT_ID: {
		if (len < 1) {
			nd_printf("ERROR: option %u len %u < 1 bytes", tag, len);
			return 0;
		}
		const u_int type = get_u8(bp);
		// Type 0 means the identifier is not a hardware address, so the rest is printed as text.
		if (type == 0) {
			nd_printf("\"");
			fn_printn(bp + 1, len - 1, ep);
			nd_printf("\"");
			return 0;
		}
		// For other types the remaining bytes print as hex: 01 00 11 22 33 44 55 gives "ether
		// 00:11:22:33:44:55".
		nd_printf("%s ", tok2str(arp2str, "hardware-type %u,", (int)type));
		for (u_int i = 1; i < len; i++)
			nd_printf(i > 1 ? ":%02x" : "%02x", get_u8(bp + i));
		return 0;
	}

	case TAG_CLIENT_FQDN: {
		// One flags byte and two result code bytes come before the name.
		if (len < 3) {
			nd_printf("ERROR: option %u len %u < 3 bytes", tag, len);
			return 0;
		}
		const u_int flags = get_u8(bp);
		if (flags)
			nd_printf("[%s] ", client_fqdn_flags(flags));
		// Both codes are printed if either is set, so their positions stay clear.
		if (get_u8(bp + 1) || get_u8(bp + 2))
			nd_printf("%u/%u ", get_u8(bp + 1), get_u8(bp + 2));
		nd_printf("\"");
		fn_printn(bp + 3, len - 3, ep);
		nd_printf("\"");
		return 0;
	}

	case TAG_AGENT_CIRCUIT:
		agent_info_print(bp, len);
		return 0;

	case TAG_CLASSLESS_STATIC_RT:
	case TAG_CLASSLESS_STA_RT_MS:
		// The shortest route is a default route: one width byte and a 4-byte router.
		if (len < 5) {
			nd_printf("ERROR: option %u len %u < 5 bytes", TAG_CLASSLESS_STATIC_RT, len);
			return 0;
		}
		classless_routes_print(bp, len);
		return 0;

	// Reached when a row of tag2str has the $ format but its tag has no case above; a new $ row
	// needs a case here.
	default:
		nd_printf("[unknown special tag %u, size %u]", tag, len);
		return 0;
	}
}

/* An option's value by its format; returns the bytes left unread. */
static u_int option_value_print(u_int tag, int fmt, const u_char *bp, u_int size)
{
	int first = 1;

	// An option without a row gets the widest unit that divides its size evenly: 5 bytes print as
	// bytes, 6 as three 16-bit numbers, 8 as two 32-bit numbers. Nothing is left over this way.
	if (fmt == '?') {
		if (size & 1)
			fmt = 'b';
		else if (size & 2)
			fmt = 's';
		else
			fmt = 'l';
	}
	switch (fmt) {
	case 'a':
		nd_printf("\"");
		fn_printn(bp, size, gndo->ndo_snapend);
		nd_printf("\"");
		return 0;

	case 'i':
	case 'l':
	case 'L':
		// Takes whole 4-byte units and returns the remainder: a size of 10 prints two values and
		// returns 2, which the caller reports as trailing data.
		for (; size >= 4; bp += 4, size -= 4, first = 0) {
			if (!first)
				nd_printf(",");
			if (fmt == 'i')
				nd_printf("%s", ipaddr_string(bp));
			else if (fmt == 'L')
				nd_printf("%d", (int32_t)get_be32(bp));
			else
				nd_printf("%u", get_be32(bp));
		}
		return size;

	case 'p':
		for (; size >= 8; bp += 8, size -= 8, first = 0) {
			if (!first)
				nd_printf(",");
			nd_printf("(%s:", ipaddr_string(bp));
			nd_printf("%s)", ipaddr_string(bp + 4));
		}
		return size;

	case 's':
		for (; size >= 2; bp += 2, size -= 2, first = 0) {
			if (!first)
				nd_printf(",");
			nd_printf("%u", get_be16(bp));
		}
		return size;

	case 'B':
		for (; size > 0; bp++, size--, first = 0) {
			if (!first)
				nd_printf(",");
			// Values other than 0 and 1 are shown as a number with a question mark, not forced to
			// Y.
			const u_int b = get_u8(bp);
			if (b == 0)
				nd_printf("N");
			else if (b == 1)
				nd_printf("Y");
			else
				nd_printf("%u?", b);
		}
		return 0;

	case '$':
		return special_option_print(tag, bp, size);

	case 'x':
		for (; size > 0; bp++, size--, first = 0)
			nd_printf(first ? "%02x" : ":%02x", get_u8(bp));
		return 0;

	default: /* 'b', ' ' */
		for (; size > 0; bp++, size--, first = 0)
			nd_printf(first ? "%u" : ".%u", get_u8(bp));
		return 0;
	}
}

/* The DHCP option list after the magic cookie at bp. */
static void rfc1048_print(const u_char *bp)
{
	const netdissect_options *ndo = gndo;

	nd_printf("\n\t  Vendor-rfc1048 Extensions");
	// bootp_print has already checked these four bytes.
	nd_printf("\n\t    Magic Cookie 0x%08x", get_be32(bp));
	bp += 4;

	// Running out of captured bytes between two options ends the list without a mark.
	while (have_bytes(bp, 1)) {
		u_int tag = get_u8(bp);
		bp++;
		// Below verbosity 3 padding is skipped and the end tag stops the walk. From 3 up both are
		// printed, and the walk goes on past the end tag to the end of the capture.
		if (tag == TAG_PAD && ndo->ndo_vflag < 3)
			continue;
		if (tag == TAG_END && ndo->ndo_vflag < 3)
			return;

		const char *name;
		if (tag == TAG_EXTENDED_OPTION) {
			/* The 16-bit tag follows the length byte. */
			if (!have_bytes(bp + 1, 2))
				goto trunc;
			tag = get_be16(bp + 1);
			name = tok2str(xtag2str, "?xT%u", (int)tag);
		} else {
			name = tok2str(tag2str, "?T%u", (int)tag);
		}
		// Splits the format letter from the name: "iSubnet-Mask" gives 'i' and "Subnet-Mask". The
		// fallback strings start with '?' for the same reason, which selects the guess in
		// option_value_print.
		const int fmt = *name++;

		u_int len = 0;
		// PAD and END are single bytes with no length byte; reading one would swallow the next
		// tag.
		if (tag != TAG_PAD && tag != TAG_END) {
			if (!have_bytes(bp, 1))
				goto trunc;
			len = get_u8(bp);
			bp++;
		}
		nd_printf("\n\t    %s Option %u, length %u%s", name, tag, len, len > 0 ? ": " : "");

		if (tag == TAG_PAD && ndo->ndo_vflag > 2) {
			u_int ntag = 1;
			// Folds a run of padding into one line: three zero bytes print once with "occurs 3".
			while (have_bytes(bp, 1) && get_u8(bp) == TAG_PAD) {
				bp++;
				ntag++;
			}
			if (ntag > 1)
				nd_printf(", occurs %u", ntag);
		}

		// Covers the whole value, so the decoders called below can read up to len bytes without
		// checks of their own. Keep it ahead of them.
		if (!have_bytes(bp, len)) {
			nd_printf("[|rfc1048 %u]", len);
			return;
		}

		u_int left;
		// With any other length the option falls through to option_value_print, which prints its
		// bytes in decimal.
		if (tag == TAG_DHCP_MESSAGE && len == 1) {
			nd_printf("%s", tok2str(dhcp_msg_values, "Unknown (%u)", get_u8(bp)));
			left = 0;
		} else if (tag == TAG_PARM_REQUEST) {
			for (u_int i = 0; i < len; i++) {
				const char *req = tok2str(tag2str, "?Option %u", get_u8(bp + i));
				// Starts a new line before every fourth name, and req + 1 skips the format letter.
				nd_printf("%s%s", i % 4 == 0 ? "\n\t      " : ", ", req + 1);
			}
			left = 0;
		} else if (tag == TAG_EXTENDED_REQUEST) {
			u_int i = 0;
			// Stops before an odd last byte, which is then counted as left over.
			for (; i + 1 < len; i += 2) {
				nd_printf("%s%s", i > 0 ? "+" : "", tok2str(xtag2str, "?xT%u", get_be16(bp + i)));
			}
			left = len - i;
		} else {
			left = option_value_print(tag, fmt, bp, len);
		}
		if (left) {
			nd_printf("\n\t  trailing data length %u", left);
		}
		// Moves by the stated length, not by what the decoder used, so a malformed value doesn't
		// shift the options after it.
		bp += len;
	}
	return;
trunc:
	nd_printf("|[rfc1048]");
}

/*
 * A name field of the fixed part (server name, boot file): text up to its
 * zero byte.  Returns 1 when it ran into the end of the capture.
 */
static int bootp_name_print(const char *label, const u_char *p)
{
	if (!have_bytes(p, 1))
		return 1;
	// An empty name prints nothing and is not an error.
	if (get_u8(p) == 0)
		return 0;
	nd_printf("\n\t  %s \"", label);
	// A nonzero result means no zero byte was found before the capture ended. The mark is printed
	// here, so the caller just returns.
	if (fn_print(p, gndo->ndo_snapend)) {
		nd_printf("\"[|bootp]");
		return 1;
	}
	nd_printf("\"");
	return 0;
}

/* ---- The message ---------------------------------------------------------- */

void bootp_print(const u_char *cp, u_int length)
{
	const netdissect_options *ndo = gndo;
	const u_char *bp = cp;

	if (!have_bytes(bp + BP_OP, 1)) {
		nd_printf("%s", tstr);
		return;
	}
	const u_int op = get_u8(bp + BP_OP);
	nd_printf("BOOTP/DHCP, %s", tok2str(bootp_op_values, "unknown (0x%02x)", (int)op));
	// Only requests name the sender on the first line, and only when the hardware address is a
	// 6-byte Ethernet one.
	if (op == BOOTREQUEST) {
		if (!have_bytes(bp + BP_HTYPE, 2))
			goto trunc;
		if (get_u8(bp + BP_HTYPE) == ARPHRD_ETHER && get_u8(bp + BP_HLEN) == 6) {
			if (!have_bytes(bp + BP_CHADDR, 6))
				goto trunc;
			nd_printf(" from %s", etheraddr_string(bp + BP_CHADDR));
		}
	}
	nd_printf(", length %u", length);
	// Without verbosity the output ends after this one summary line.
	if (!ndo->ndo_vflag)
		return;

	{
		// The offset serves as a byte count here: 10 bytes cover every field from op through secs,
		// so the reads down to secs need no further check.
		if (!have_bytes(bp, BP_FLAGS))
			goto trunc;
		const u_int htype = get_u8(bp + BP_HTYPE);
		const u_int hlen = get_u8(bp + BP_HLEN);
		if (htype != ARPHRD_ETHER)
			nd_printf(", htype %d", (int)htype);
		// Ethernet with 6-byte addresses is the usual case and stays unprinted. Type 1 with length
		// 8 prints only ", hlen 8".
		if (htype != ARPHRD_ETHER || hlen != 6)
			nd_printf(", hlen %d", (int)hlen);
		if (get_u8(bp + BP_HOPS))
			nd_printf(", hops %d", get_u8(bp + BP_HOPS));
		if (get_be32(bp + BP_XID))
			nd_printf(", xid 0x%x", get_be32(bp + BP_XID));
		if (get_be16(bp + BP_SECS))
			nd_printf(", secs %d", get_be16(bp + BP_SECS));

		if (!have_bytes(bp + BP_FLAGS, 2))
			goto trunc;
		const u_int flags = get_be16(bp + BP_FLAGS);
		nd_printf(", Flags [%s]", bittok2str(bootp_flag_values, "none", (int)flags));
		if (ndo->ndo_vflag > 1)
			nd_printf(" (0x%04x)", flags);

		static const struct {
			u_int off;
			const char *label;
		} addrs[] = {
			{ BP_CIADDR, "Client-IP" },
			{ BP_YIADDR, "Your-IP" },
			{ BP_SIADDR, "Server-IP" },
			{ BP_GIADDR, "Gateway-IP" },
		};
		for (const auto &a : addrs) {
			// Each address is checked on its own, so the ones captured before a cut are still
			// printed.
			if (!have_bytes(bp + a.off, 4))
				goto trunc;
			if (get_be32(bp + a.off))
				nd_printf("\n\t  %s %s", a.label, ipaddr_string(bp + a.off));
		}

		if (htype == ARPHRD_ETHER && hlen == 6) {
			if (!have_bytes(bp + BP_CHADDR, 6))
				goto trunc;
			nd_printf("\n\t  Client-Ethernet-Address %s", etheraddr_string(bp + BP_CHADDR));
		}
	}

	// bootp_name_print returns 1 without a mark when its first byte is missing, so this test comes
	// first to get one printed.
	if (!have_bytes(bp + BP_SNAME, 1))
		goto trunc;
	if (bootp_name_print("sname", bp + BP_SNAME))
		return;
	if (!have_bytes(bp + BP_FILE, 1))
		goto trunc;
	if (bootp_name_print("file", bp + BP_FILE))
		return;

	{
		// Both vendor decoders rely on these four bytes being present.
		if (!have_bytes(bp + BP_VEND, 4))
			goto trunc;
		const uint32_t vm = get_be32(bp + BP_VEND);
		if (vm == VM_RFC1048)
			rfc1048_print(bp + BP_VEND);
		else if (vm == VM_CMU)
			cmu_print(bp + BP_VEND);
		else if (vm != 0)
			nd_printf("\n\t  Vendor-#0x%x", vm);
	}
	return;
trunc:
	nd_printf("%s", tstr);
}

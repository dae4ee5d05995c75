/*
 * The Layer Two Tunneling Protocol, version 2 (RFC 2661): the header with
 * its flags, tunnel and session ids and sequence numbers; control messages
 * as lists of attribute-value pairs; data messages, which carry PPP.
 *
 *    0                   1                   2                   3
 *   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-------------------------------+
 *   |T|L|x|x|S|x|O|P|x|x|x|x|  Ver  |     Length (opt)              |
 *   +-------------------------------+-------------------------------+
 *   |           Tunnel ID           |           Session ID          |
 *   +-------------------------------+-------------------------------+
 *   |             Ns (opt)          |             Nr (opt)          |
 *   +-------------------------------+-------------------------------+
 *   |      Offset Size (opt)        |    Offset pad... (opt)
 *   +-------------------------------+-------------------------------
 *
 * An AVP: M, H and a 10-bit length (header included), a vendor id, an
 * attribute type, then the value.
 */
#include "netdissect.h"
#include "tok-check.h"

// Reads one packet front to back and prints it as it goes. l2tp_print takes the flag word first,
// because its bits decide which header fields follow, and moves a running offset past each field
// it reads through l2tp_field. It then settles the packet's length and hands on what remains: a
// control message goes to the AVP walk, a data message to ppp_print. The walk checks each AVP's
// bounds before l2tp_avp_value_print picks a printer by attribute type, so those printers only
// compare the value's length with what they need. The string here marks a header field that was
// not captured.
static const char tstr[] = " [|l2tp]";

#define L2TP_FLAG_TYPE 0x8000	  /* control message */
#define L2TP_FLAG_LENGTH 0x4000	  /* length present */
#define L2TP_FLAG_SEQUENCE 0x0800 /* Ns and Nr present */
#define L2TP_FLAG_OFFSET 0x0200	  /* offset size present */
#define L2TP_FLAG_PRIORITY 0x0100
#define L2TP_VERSION_MASK 0x000f
#define L2TP_VERSION_L2F 0x0001
#define L2TP_VERSION_L2TP 0x0002

#define L2TP_AVP_HDR_FLAG_MANDATORY 0x8000
#define L2TP_AVP_HDR_FLAG_HIDDEN 0x4000
// The low ten bits of the first AVP word, which also holds M and H. The largest AVP is thus 1023
// bytes, of which 1017 are value.
#define L2TP_AVP_HDR_LEN_MASK 0x03ff
#define L2TP_AVP_HDRLEN 6

// Numbers 5 and 13 have no row, so l2tp_msgtype_print shows them through its fallback format, as
// MSGTYPE-#5 and MSGTYPE-#13.
static constexpr struct tok l2tp_msgtype2str[] = {
	{1, "SCCRQ"},
	{2, "SCCRP"},
	{3, "SCCCN"},
	{4, "StopCCN"},
	{6, "HELLO"},
	{7, "OCRQ"},
	{8, "OCRP"},
	{9, "OCCN"},
	{10, "ICRQ"},
	{11, "ICRP"},
	{12, "ICCN"},
	{14, "CDN"},
	{15, "WEN"},
	{16, "SLI"},
	{0, NULL},
};
static_assert(tok_keys_unique(l2tp_msgtype2str));

// Key 0 is a real entry here as well as the key of the last row, so the NULL name and not the zero
// key marks the end of the table.
static constexpr struct tok l2tp_authentype2str[] = {
	{0, "Reserved"},
	{1, "Textual"},
	{2, "CHAP"},
	{3, "PAP"},
	{4, "No Auth"},
	{5, "MS-CHAPv1"},
	{0, NULL},
};
static_assert(tok_keys_unique(l2tp_authentype2str));

static constexpr struct tok l2tp_cc_direction2str[] = {
	{0, "global error"},
	{1, "at peer"},
	{2, "at local"},
	{0, NULL},
};
static_assert(tok_keys_unique(l2tp_cc_direction2str));

// Types 40 to 45 are not listed. Such an AVP is still walked over by its length and printed as,
// say, AVP-#40().
enum {
	L2TP_AVP_MSGTYPE = 0,
	L2TP_AVP_RESULT_CODE = 1,
	L2TP_AVP_PROTO_VER = 2,
	L2TP_AVP_FRAMING_CAP = 3,
	L2TP_AVP_BEARER_CAP = 4,
	L2TP_AVP_TIE_BREAKER = 5,
	L2TP_AVP_FIRM_VER = 6,
	L2TP_AVP_HOST_NAME = 7,
	L2TP_AVP_VENDOR_NAME = 8,
	L2TP_AVP_ASSND_TUN_ID = 9,
	L2TP_AVP_RECV_WIN_SIZE = 10,
	L2TP_AVP_CHALLENGE = 11,
	L2TP_AVP_Q931_CC = 12,
	L2TP_AVP_CHALLENGE_RESP = 13,
	L2TP_AVP_ASSND_SESS_ID = 14,
	L2TP_AVP_CALL_SER_NUM = 15,
	L2TP_AVP_MINIMUM_BPS = 16,
	L2TP_AVP_MAXIMUM_BPS = 17,
	L2TP_AVP_BEARER_TYPE = 18,
	L2TP_AVP_FRAMING_TYPE = 19,
	L2TP_AVP_PACKET_PROC_DELAY = 20,
	L2TP_AVP_CALLED_NUMBER = 21,
	L2TP_AVP_CALLING_NUMBER = 22,
	L2TP_AVP_SUB_ADDRESS = 23,
	L2TP_AVP_TX_CONN_SPEED = 24,
	L2TP_AVP_PHY_CHANNEL_ID = 25,
	L2TP_AVP_INI_RECV_LCP = 26,
	L2TP_AVP_LAST_SENT_LCP = 27,
	L2TP_AVP_LAST_RECV_LCP = 28,
	L2TP_AVP_PROXY_AUTH_TYPE = 29,
	L2TP_AVP_PROXY_AUTH_NAME = 30,
	L2TP_AVP_PROXY_AUTH_CHAL = 31,
	L2TP_AVP_PROXY_AUTH_ID = 32,
	L2TP_AVP_PROXY_AUTH_RESP = 33,
	L2TP_AVP_CALL_ERRORS = 34,
	L2TP_AVP_ACCM = 35,
	L2TP_AVP_RANDOM_VECTOR = 36,
	L2TP_AVP_PRIVATE_GRP_ID = 37,
	L2TP_AVP_RX_CONN_SPEED = 38,
	L2TP_AVP_SEQ_REQUIRED = 39,
	L2TP_AVP_PPP_DISCON_CC = 46, /* RFC 3145 */
};

// Names for the types of vendor 0 only. A new type needs an enum value, a row here and a case in
// l2tp_avp_value_print; without the case its parentheses stay empty.
static constexpr struct tok l2tp_avp2str[] = {
	{L2TP_AVP_MSGTYPE, "MSGTYPE"},
	{L2TP_AVP_RESULT_CODE, "RESULT_CODE"},
	{L2TP_AVP_PROTO_VER, "PROTO_VER"},
	{L2TP_AVP_FRAMING_CAP, "FRAMING_CAP"},
	{L2TP_AVP_BEARER_CAP, "BEARER_CAP"},
	{L2TP_AVP_TIE_BREAKER, "TIE_BREAKER"},
	{L2TP_AVP_FIRM_VER, "FIRM_VER"},
	{L2TP_AVP_HOST_NAME, "HOST_NAME"},
	{L2TP_AVP_VENDOR_NAME, "VENDOR_NAME"},
	{L2TP_AVP_ASSND_TUN_ID, "ASSND_TUN_ID"},
	{L2TP_AVP_RECV_WIN_SIZE, "RECV_WIN_SIZE"},
	{L2TP_AVP_CHALLENGE, "CHALLENGE"},
	{L2TP_AVP_Q931_CC, "Q931_CC"},
	{L2TP_AVP_CHALLENGE_RESP, "CHALLENGE_RESP"},
	{L2TP_AVP_ASSND_SESS_ID, "ASSND_SESS_ID"},
	{L2TP_AVP_CALL_SER_NUM, "CALL_SER_NUM"},
	{L2TP_AVP_MINIMUM_BPS, "MINIMUM_BPS"},
	{L2TP_AVP_MAXIMUM_BPS, "MAXIMUM_BPS"},
	{L2TP_AVP_BEARER_TYPE, "BEARER_TYPE"},
	{L2TP_AVP_FRAMING_TYPE, "FRAMING_TYPE"},
	{L2TP_AVP_PACKET_PROC_DELAY, "PACKET_PROC_DELAY"},
	{L2TP_AVP_CALLED_NUMBER, "CALLED_NUMBER"},
	{L2TP_AVP_CALLING_NUMBER, "CALLING_NUMBER"},
	{L2TP_AVP_SUB_ADDRESS, "SUB_ADDRESS"},
	{L2TP_AVP_TX_CONN_SPEED, "TX_CONN_SPEED"},
	{L2TP_AVP_PHY_CHANNEL_ID, "PHY_CHANNEL_ID"},
	{L2TP_AVP_INI_RECV_LCP, "INI_RECV_LCP"},
	{L2TP_AVP_LAST_SENT_LCP, "LAST_SENT_LCP"},
	{L2TP_AVP_LAST_RECV_LCP, "LAST_RECV_LCP"},
	{L2TP_AVP_PROXY_AUTH_TYPE, "PROXY_AUTH_TYPE"},
	{L2TP_AVP_PROXY_AUTH_NAME, "PROXY_AUTH_NAME"},
	{L2TP_AVP_PROXY_AUTH_CHAL, "PROXY_AUTH_CHAL"},
	{L2TP_AVP_PROXY_AUTH_ID, "PROXY_AUTH_ID"},
	{L2TP_AVP_PROXY_AUTH_RESP, "PROXY_AUTH_RESP"},
	{L2TP_AVP_CALL_ERRORS, "CALL_ERRORS"},
	{L2TP_AVP_ACCM, "ACCM"},
	{L2TP_AVP_RANDOM_VECTOR, "RANDOM_VECTOR"},
	{L2TP_AVP_PRIVATE_GRP_ID, "PRIVATE_GRP_ID"},
	{L2TP_AVP_RX_CONN_SPEED, "RX_CONN_SPEED"},
	{L2TP_AVP_SEQ_REQUIRED, "SEQ_REQUIRED"},
	{L2TP_AVP_PPP_DISCON_CC, "PPP_DISCON_CC"},
	{0, NULL},
};
static_assert(tok_keys_unique(l2tp_avp2str));

/*
 * The value printers get the value bytes, all captured (the AVP walk checked
 * them), and their number.
 */

/* Text from the peer, escaped so that it cannot end the line or drive a terminal. */
static void print_string(const u_char *dat, u_int length)
{
	// The text has no terminating zero, so length is its only bound. The NULL means that no end of
	// capture is passed, as the AVP walk has already tested these bytes.
	fn_printn(dat, length, NULL);
}

// Two hex digits for each byte with nothing between them: the bytes 01 ff print as 01ff. A length
// of 0 prints nothing.
static void print_octets(netdissect_options *ndo, const u_char *dat, u_int length)
{
	for (u_int i = 0; i < length; i++)
		ND_PRINT("%02x", get_u8(dat + i));
}

/* A value shorter than its fixed part. */
static void print_short(netdissect_options *ndo)
{
	ND_PRINT("|...");
}

static void print_16bits_val(netdissect_options *ndo, const u_char *dat, u_int length)
{
	// Only a short value is reported. Bytes after the first two are ignored here, and the walk
	// still skips them because it advances by the AVP's own length.
	if (length < 2)
		return print_short(ndo);
	ND_PRINT("%u", get_be16(dat));
}

static void print_32bits_val(netdissect_options *ndo, const u_char *dat, u_int length)
{
	if (length < 4)
		return print_short(ndo);
	// The cast makes the argument match %lu on platforms where uint32_t is narrower than unsigned
	// long.
	ND_PRINT("%lu", (unsigned long)get_be32(dat));
}

/* Two flag bits of a 32-bit value: letter a for 0x02, letter b for 0x01. */
static void print_bits_val(netdissect_options *ndo, const u_char *dat, u_int length, char a,
    char b)
{
	if (length < 4)
		return print_short(ndo);
	// The other 30 bits are not shown. With the letters A and S, a value of 3 prints AS, 1 prints
	// S, and 0 leaves the parentheses empty.
	uint32_t v = get_be32(dat);
	if (v & 0x02)
		ND_PRINT("%c", a);
	if (v & 0x01)
		ND_PRINT("%c", b);
}

static void l2tp_msgtype_print(netdissect_options *ndo, const u_char *dat, u_int length)
{
	if (length < 2)
		return print_short(ndo);
	ND_PRINT("%s", tok2str(l2tp_msgtype2str, "MSGTYPE-#%u", get_be16(dat)));
}

// Only the result code is required; the error code and the message are printed as far as the
// length allows. The bytes 00 02 00 06 68 69 give "2/6 hi", while a length of 3 gives just the
// result code and drops the odd byte.
static void l2tp_result_code_print(netdissect_options *ndo, const u_char *dat, u_int length)
{
	if (length < 2)
		return print_short(ndo);
	ND_PRINT("%u", get_be16(dat));
	if (length < 4)
		return; /* no room for the error code */
	ND_PRINT("/%u", get_be16(dat + 2));
	if (length > 4) {
		/* the error message */
		ND_PRINT(" ");
		print_string(dat + 4, length - 4);
	}
}

static void l2tp_proto_ver_print(netdissect_options *ndo, const u_char *dat, u_int length)
{
	if (length < 2)
		return print_short(ndo);
	// One byte each for version and revision, so 01 00 prints as 1.0.
	ND_PRINT("%u.%u", get_u8(dat), get_u8(dat + 1));
}

static void l2tp_q931_cc_print(netdissect_options *ndo, const u_char *dat, u_int length)
{
	// The fixed part is a 16-bit cause code, printed in decimal, and a one-byte message, printed
	// in hex: 00 10 45 gives "16, 45". Whatever follows is text.
	if (length < 3)
		return print_short(ndo);
	ND_PRINT("%u, %02x", get_be16(dat), get_u8(dat + 2));
	if (length > 3) {
		ND_PRINT(" ");
		print_string(dat + 3, length - 3);
	}
}

// Takes no value, because nothing in it is read: the same word is printed whatever the AVP's
// length.
static void l2tp_packet_proc_delay_print(netdissect_options *ndo)
{
	ND_PRINT("obsolete");
}

static void l2tp_proxy_auth_type_print(netdissect_options *ndo, const u_char *dat,
    u_int length)
{
	if (length < 2)
		return print_short(ndo);
	ND_PRINT("%s", tok2str(l2tp_authentype2str, "AuthType-#%u", get_be16(dat)));
}

static void l2tp_proxy_auth_id_print(netdissect_options *ndo, const u_char *dat, u_int length)
{
	if (length < 2)
		return print_short(ndo);
	// Only the low byte of the 16-bit field is the id, so 0x1207 would print as 7.
	ND_PRINT("%u", get_be16(dat) & 0xff);
}

static void l2tp_call_errors_print(netdissect_options *ndo, const u_char *dat, u_int length)
{
	static const char *const counters[] = {
		"CRCErr", "FrameErr", "HardOver", "BufOver", "Timeout", "AlignErr",
	};
	// 26 bytes: two reserved, then six 32-bit counters. The 6 here, the loop bound and the number
	// of names must change together, or the loop would read past the value or the name array.
	if (length < 2 + 6 * 4)
		return print_short(ndo);
	dat += 2; /* reserved */
	for (u_int i = 0; i < 6; i++)
		ND_PRINT("%s=%u ", counters[i], get_be32(dat + 4 * i));
}

static void l2tp_accm_print(netdissect_options *ndo, const u_char *dat, u_int length)
{
	// 10 bytes: two reserved, then the send map and the receive map, 32 bits each.
	if (length < 2 + 2 * 4)
		return print_short(ndo);
	dat += 2; /* reserved */
	ND_PRINT("send=%08x ", get_be32(dat));
	ND_PRINT("recv=%08x ", get_be32(dat + 4));
}

static void l2tp_ppp_discon_cc_print(netdissect_options *ndo, const u_char *dat, u_int length)
{
	// The fixed part is two 16-bit numbers and a direction byte, with optional text from offset 5.
	// The bytes 00 03 c0 21 01 print as "0003, c021 at peer".
	if (length < 5)
		return print_short(ndo);
	ND_PRINT("%04x, ", get_be16(dat)); /* disconnect code */
	ND_PRINT("%04x ", get_be16(dat + 2)); /* control protocol number */
	ND_PRINT("%s", tok2str(l2tp_cc_direction2str, "Direction-#%u", get_u8(dat + 4)));
	if (length > 5) {
		ND_PRINT(" ");
		print_string(dat + 5, length - 5);
	}
}

// Reached only for vendor 0 and with the H bit clear, so the type number can be trusted to mean
// what the enum says and the bytes are plain. Each case leaves the closing parenthesis to the
// caller, also when it returns early.
static void l2tp_avp_value_print(netdissect_options *ndo, u_int attr_type, const u_char *dat,
    u_int length)
{
	switch (attr_type) {
	case L2TP_AVP_MSGTYPE:
		l2tp_msgtype_print(ndo, dat, length);
		break;
	case L2TP_AVP_RESULT_CODE:
		l2tp_result_code_print(ndo, dat, length);
		break;
	case L2TP_AVP_PROTO_VER:
		l2tp_proto_ver_print(ndo, dat, length);
		break;
	case L2TP_AVP_FRAMING_CAP:
	case L2TP_AVP_FRAMING_TYPE:
		print_bits_val(ndo, dat, length, 'A', 'S');
		break;
	case L2TP_AVP_BEARER_CAP:
	case L2TP_AVP_BEARER_TYPE:
		print_bits_val(ndo, dat, length, 'A', 'D');
		break;
	case L2TP_AVP_TIE_BREAKER:
		// A shorter value gets the marker instead of a partial dump; of a longer one only the
		// first 8 bytes are shown.
		if (length < 8)
			return print_short(ndo);
		print_octets(ndo, dat, 8);
		break;
	case L2TP_AVP_FIRM_VER:
	case L2TP_AVP_ASSND_TUN_ID:
	case L2TP_AVP_RECV_WIN_SIZE:
	case L2TP_AVP_ASSND_SESS_ID:
		print_16bits_val(ndo, dat, length);
		break;
	case L2TP_AVP_HOST_NAME:
	case L2TP_AVP_VENDOR_NAME:
	case L2TP_AVP_CALLING_NUMBER:
	case L2TP_AVP_CALLED_NUMBER:
	case L2TP_AVP_SUB_ADDRESS:
	case L2TP_AVP_PROXY_AUTH_NAME:
	case L2TP_AVP_PRIVATE_GRP_ID:
		print_string(dat, length);
		break;
	case L2TP_AVP_CHALLENGE:
	case L2TP_AVP_INI_RECV_LCP:
	case L2TP_AVP_LAST_SENT_LCP:
	case L2TP_AVP_LAST_RECV_LCP:
	case L2TP_AVP_PROXY_AUTH_CHAL:
	case L2TP_AVP_PROXY_AUTH_RESP:
	case L2TP_AVP_RANDOM_VECTOR:
		print_octets(ndo, dat, length);
		break;
	case L2TP_AVP_Q931_CC:
		l2tp_q931_cc_print(ndo, dat, length);
		break;
	case L2TP_AVP_CHALLENGE_RESP:
		// The response has a fixed size of 16 bytes; more than that is not printed.
		if (length < 16)
			return print_short(ndo);
		print_octets(ndo, dat, 16);
		break;
	case L2TP_AVP_CALL_SER_NUM:
	case L2TP_AVP_MINIMUM_BPS:
	case L2TP_AVP_MAXIMUM_BPS:
	case L2TP_AVP_TX_CONN_SPEED:
	case L2TP_AVP_PHY_CHANNEL_ID:
	case L2TP_AVP_RX_CONN_SPEED:
		print_32bits_val(ndo, dat, length);
		break;
	case L2TP_AVP_PACKET_PROC_DELAY:
		l2tp_packet_proc_delay_print(ndo);
		break;
	case L2TP_AVP_PROXY_AUTH_TYPE:
		l2tp_proxy_auth_type_print(ndo, dat, length);
		break;
	case L2TP_AVP_PROXY_AUTH_ID:
		l2tp_proxy_auth_id_print(ndo, dat, length);
		break;
	case L2TP_AVP_CALL_ERRORS:
		l2tp_call_errors_print(ndo, dat, length);
		break;
	case L2TP_AVP_ACCM:
		l2tp_accm_print(ndo, dat, length);
		break;
	// The presence of this AVP is the whole message, so the name with empty parentheses is the
	// full output.
	case L2TP_AVP_SEQ_REQUIRED:
		break;
	case L2TP_AVP_PPP_DISCON_CC:
		l2tp_ppp_discon_cc_print(ndo, dat, length);
		break;
	default:
		break;
	}
}

// Steps through the AVPs with dat at the next one and length holding the bytes left. For example
// 80 08 00 00 00 00 00 01 has M set, a length of 8, vendor 0 and type 0, which leaves a 2-byte
// value of 1 and prints " *MSGTYPE(SCCRQ)".
static void l2tp_avp_print(netdissect_options *ndo, const u_char *dat, u_int length)
{
	while (length > 0) {
		ND_PRINT(" ");
		// This tests the capture only. If a single byte of the message is left, the length test
		// below ends the walk, since an accepted AVP has at least 6 bytes.
		if (!have_bytes(ndo, dat, 2)) {
			ND_PRINT("|...");
			return;
		}
		u_int hdr = get_be16(dat);
		u_int len = hdr & L2TP_AVP_HDR_LEN_MASK;
		// All three tests come before anything past the first word is read. They keep value_len
		// from wrapping below zero and give the value printers the bounds they rely on.
		if (len < L2TP_AVP_HDRLEN || len > length || !have_bytes(ndo, dat, len)) {
			/* a length of less than the AVP header would never end the walk */
			ND_PRINT("|...");
			return;
		}
		if (hdr & L2TP_AVP_HDR_FLAG_MANDATORY)
			ND_PRINT("*");
		if (hdr & L2TP_AVP_HDR_FLAG_HIDDEN)
			ND_PRINT("?");

		u_int vendor = get_be16(dat + 2);
		u_int attr_type = get_be16(dat + 4);
		const u_char *value = dat + L2TP_AVP_HDRLEN;
		u_int value_len = len - L2TP_AVP_HDRLEN;
		// Another vendor numbers its attributes in its own way, so neither the name table nor the
		// value printers apply and the bytes are dumped in hex.
		if (vendor != 0) {
			ND_PRINT("VENDOR%04x:", vendor);
			ND_PRINT("ATTR%04x", attr_type);
			ND_PRINT("(");
			print_octets(ndo, value, value_len);
			ND_PRINT(")");
		} else {
			ND_PRINT("%s", tok2str(l2tp_avp2str, "AVP-#%u", (int)attr_type));
			ND_PRINT("(");
			if (hdr & L2TP_AVP_HDR_FLAG_HIDDEN)
				ND_PRINT("???"); /* hidden with the tunnel secret */
			else
				l2tp_avp_value_print(ndo, attr_type, value, value_len);
			ND_PRINT(")");
		}
		// Both move by the same amount. As len is at least 6 and at most length, the walk gets
		// shorter on each turn and the unsigned length cannot wrap; it ends exactly at 0.
		dat += len;
		length -= len;
	}
}

/* A 16-bit header field at offset *cnt; 0 (after the marker) when it was not captured. */
static int l2tp_field(netdissect_options *ndo, const u_char *dat, u_int *cnt, u_int *val)
{
	// On failure neither *cnt nor *val is changed, and the callers return at once because later
	// offsets depend on this field.
	if (!have_bytes(ndo, dat + *cnt, 2))
		return nd_trunc_ret(ndo, tstr, 0);
	*val = get_be16(dat + *cnt);
	*cnt += 2;
	return 1;
}

void l2tp_print(const u_char *dat, u_int length)
{
	netdissect_options *ndo = gndo;
	u_int cnt = 0; /* header bytes consumed */
	u_int flag_t, flag_l;
	u_int val, l2tp_len = 0;

	if (!l2tp_field(ndo, dat, &cnt, &val))
		return;
	// The flags are saved before the next read, because val is reused for each later field.
	flag_t = val & L2TP_FLAG_TYPE;
	flag_l = val & L2TP_FLAG_LENGTH;
	// The version is settled before any other field is read, since the layout that follows holds
	// for version 2 only.
	switch (val & L2TP_VERSION_MASK) {
	case L2TP_VERSION_L2TP:
		ND_PRINT(" l2tp:");
		break;
	case L2TP_VERSION_L2F:
		ND_PRINT(" l2f:");
		return; /* L2F (RFC 2341) is not decoded */
	default:
		ND_PRINT(" Unknown Version, neither L2F(1) nor L2TP(2)");
		return;
	}

	u_int flags = val;
	ND_PRINT("[");
	if (flags & L2TP_FLAG_TYPE)
		ND_PRINT("T");
	if (flags & L2TP_FLAG_LENGTH)
		ND_PRINT("L");
	if (flags & L2TP_FLAG_SEQUENCE)
		ND_PRINT("S");
	if (flags & L2TP_FLAG_OFFSET)
		ND_PRINT("O");
	if (flags & L2TP_FLAG_PRIORITY)
		ND_PRINT("P");
	ND_PRINT("]");

	// l2tp_len stays 0 without the L flag, and is used further down only when that flag is set.
	// The optional fields must be read in wire order, as each read starts where the last one
	// stopped.
	if (flag_l && !l2tp_field(ndo, dat, &cnt, &l2tp_len))
		return;
	if (!l2tp_field(ndo, dat, &cnt, &val))
		return;
	ND_PRINT("(%u/", val); /* tunnel id */
	if (!l2tp_field(ndo, dat, &cnt, &val))
		return;
	ND_PRINT("%u)", val); /* session id */
	if (flags & L2TP_FLAG_SEQUENCE) {
		if (!l2tp_field(ndo, dat, &cnt, &val))
			return;
		ND_PRINT("Ns=%u,", val);
		if (!l2tp_field(ndo, dat, &cnt, &val))
			return;
		ND_PRINT("Nr=%u", val);
	}
	// The size counts only the pad. With O as the only optional flag and a size of 4, cnt goes
	// from 6 to 8 for the size field and then to 12.
	if (flags & L2TP_FLAG_OFFSET) {
		if (!l2tp_field(ndo, dat, &cnt, &val))
			return;
		cnt += val; /* the pad after the offset size */
	}

	if (flag_l) {
		// The header's own length may be smaller than what the lower layer delivered, for example
		// after link padding, and then the extra bytes are cut off. A larger one is refused.
		if (length < l2tp_len) {
			ND_PRINT(" Length %u larger than packet", l2tp_len);
			return;
		}
		length = l2tp_len;
	}
	// cnt may have grown by up to 65535 through the offset size. Without this test the unsigned
	// length - cnt below would wrap to a huge payload length.
	if (length < cnt) {
		ND_PRINT(" Length %u smaller than header length", length);
		return;
	}

	const u_char *payload = dat + cnt;
	if (flag_t) {
		// Control messages must carry a length. It bounds the AVP list, which has no end marker of
		// its own.
		if (!flag_l) {
			ND_PRINT(" No length");
			return;
		}
		// A zero-length body: the header is the whole message, for instance a length of 12 with
		// the L and S fields present. It serves to acknowledge through Nr.
		if (length == cnt)
			ND_PRINT(" ZLB");
		else
			l2tp_avp_print(ndo, payload, length - cnt);
		return;
	}
	ND_PRINT(" {");
	ppp_print(payload, length - cnt);
	ND_PRINT("}");
}

/*
 * PPP over Ethernet (RFC 2516): the discovery stage (PADI, PADO, PADR, PADS,
 * PADT) with its tags, and session packets that carry PPP.
 *
 *    0       4       8              16                              32
 *   +-------+-------+---------------+-------------------------------+
 *   |  ver  | type  |     code      |          session id           |
 *   +-------+-------+---------------+-------------------------------+
 *   |        payload length         |  payload (tags, or PPP) ...
 *   +-------------------------------+-------------------------------
 *
 * A discovery tag: type (16 bits), length (16 bits), value.
 */
#include "netdissect.h"
#include "tok-check.h"

#define PPPOE_HDRLEN 6
#define MAXTAGPRINT 80 /* text shown of a tag value, with its terminator */
/* A PADI leaves room in the frame for a relay agent's Relay-Session-ID tag. */
#define PPPOE_PADI_MAXPAYLOAD 1478

enum {
	PPPOE_PADI = 0x09,
	PPPOE_PADO = 0x07,
	PPPOE_PADR = 0x19,
	PPPOE_PADS = 0x65,
	PPPOE_PADT = 0xa7,
	PPPOE_SESSION = 0x00,
};

static constexpr struct tok pppoecode2str[] = {
	{PPPOE_PADI, "PADI"},
	{PPPOE_PADO, "PADO"},
	{PPPOE_PADR, "PADR"},
	{PPPOE_PADS, "PADS"},
	{PPPOE_PADT, "PADT"},
	{PPPOE_SESSION, ""}, /* session data: the PPP frame says the rest */
	{0, NULL},
};
static_assert(tok_keys_unique(pppoecode2str));

enum {
	PPPOE_EOL = 0,
	PPPOE_SERVICE_NAME = 0x0101,
	PPPOE_AC_NAME = 0x0102,
	PPPOE_HOST_UNIQ = 0x0103,
	PPPOE_AC_COOKIE = 0x0104,
	PPPOE_VENDOR = 0x0105,
	PPPOE_RELAY_SID = 0x0110,
	PPPOE_MAX_PAYLOAD = 0x0120,
	PPPOE_SERVICE_NAME_ERROR = 0x0201,
	PPPOE_AC_SYSTEM_ERROR = 0x0202,
	PPPOE_GENERIC_ERROR = 0x0203,
};

static constexpr struct tok pppoetag2str[] = {
	{PPPOE_EOL, "EOL"},
	{PPPOE_SERVICE_NAME, "Service-Name"},
	{PPPOE_AC_NAME, "AC-Name"},
	{PPPOE_HOST_UNIQ, "Host-Uniq"},
	{PPPOE_AC_COOKIE, "AC-Cookie"},
	{PPPOE_VENDOR, "Vendor-Specific"},
	{PPPOE_RELAY_SID, "Relay-Session-ID"},
	{PPPOE_MAX_PAYLOAD, "PPP-Max-Payload"},
	{PPPOE_SERVICE_NAME_ERROR, "Service-Name-Error"},
	{PPPOE_AC_SYSTEM_ERROR, "AC-System-Error"},
	{PPPOE_GENERIC_ERROR, "Generic-Error"},
	{0, NULL},
};
static_assert(tok_keys_unique(pppoetag2str));

/*
 * One tag's value: as quoted text when most of its first bytes are
 * printable, else every byte in hexadecimal.  The caller checked that the
 * value was captured.
 */
static void pppoe_tag_value_print(netdissect_options *ndo, const char *name, const u_char *v,
    u_int len)
{
	char text[MAXTAGPRINT];
	u_int shown = len < MAXTAGPRINT - 1 ? len : MAXTAGPRINT - 1;
	u_int printable = 0, other = 0;

	for (u_int i = 0; i < shown; i++) {
		u_char c = get_u8(v + i);
		if (c >= 32 && c <= 126) {
			text[i] = (char)c;
			printable++;
		} else {
			text[i] = '.';
			other++;
		}
	}
	text[shown] = '\0';

	if (printable > other) {
		ND_PRINT(" [%s \"%*.*s\"]", name, (int)shown, (int)shown, text);
		return;
	}
	ND_PRINT(" [%s 0x", name);
	for (u_int i = 0; i < len; i++)
		ND_PRINT("%02X", get_u8(v + i));
	ND_PRINT("]");
}

u_int pppoe_print(const u_char *p, u_int length)
{
	netdissect_options *ndo = gndo;

	if (length < PPPOE_HDRLEN) {
		ND_PRINT("truncated-pppoe %u", length);
		return length;
	}
	if (!have_bytes(ndo, p, PPPOE_HDRLEN))
		return nd_trunc_ret(ndo, "[|pppoe]", PPPOE_HDRLEN);
	u_int ver = get_u8(p) >> 4;
	u_int type = get_u8(p) & 0x0f;
	u_int code = get_u8(p + 1);
	u_int sessionid = get_be16(p + 2);
	u_int payload_len = get_be16(p + 4);
	length -= PPPOE_HDRLEN;

	if (ver != 1)
		ND_PRINT(" [ver %d]", (int)ver);
	if (type != 1)
		ND_PRINT(" [type %d]", (int)type);
	ND_PRINT("PPPoE %s", tok2str(pppoecode2str, "PAD-%x", (int)code));
	if (code == PPPOE_PADI && payload_len > PPPOE_PADI_MAXPAYLOAD)
		ND_PRINT(" [len %u!]", payload_len);
	if (payload_len > length) {
		/* the length field lies: go on with what the frame holds */
		ND_PRINT(" [len %u > %u!]", payload_len, length);
		payload_len = length;
	}
	/* else any padding after the payload is ignored */
	if (sessionid != 0)
		ND_PRINT(" [ses 0x%x]", sessionid);

	const u_char *pay = p + PPPOE_HDRLEN;
	if (code == PPPOE_SESSION) {
		ND_PRINT(" ");
		return PPPOE_HDRLEN + ppp_print(pay, payload_len);
	}

	/* discovery: the tags up to the end of the payload, or an EOL tag */
	const u_char *end = pay + payload_len;
	while (pay < end) {
		if (!have_bytes(ndo, pay, 4))
			return nd_trunc_ret(ndo, "[|pppoe]", PPPOE_HDRLEN);
		u_int tag_type = get_be16(pay);
		u_int tag_len = get_be16(pay + 2);
		pay += 4;
		const char *name = tok2str(pppoetag2str, "TAG-0x%x", (int)tag_type);
		if (tag_len == 0) {
			ND_PRINT(" [%s]", name);
		} else {
			if (!have_bytes(ndo, pay, tag_len))
				return nd_trunc_ret(ndo, "[|pppoe]", PPPOE_HDRLEN);
			pppoe_tag_value_print(ndo, name, pay, tag_len);
		}
		if (tag_type == PPPOE_EOL)
			break;
		pay += tag_len; /* captured, so still inside the packet */
	}
	return 0;
}

u_int pppoe_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	return pppoe_print(p, h->len);
}

/*
 * RADIUS (RFC 2865, accounting RFC 2866, extensions RFC 2867, RFC 2868,
 * RFC 2869 and RFC 3162): the message header, then the attributes, each
 * printed through one table that gives its name, the names of its values and
 * the routine for its value.
 *
 *    0        8       16                              32
 *   +--------+--------+-------------------------------+
 *   |  code  |   id   |            length             |
 *   +--------+--------+-------------------------------+
 *   |          authenticator (16 bytes)               |
 *   +-------------------------------------------------+
 *   |  attributes: type (8), length (8), value ...
 */
#include <time.h>

#include "netdissect.h"
#include "tok-check.h"

#define RADIUS_HDRLEN 20
#define RADIUS_AUTH_LEN 16

static const char tstr[] = " [|radius]";

enum {
	RADCMD_ACCESS_REQ = 1,
	RADCMD_ACCESS_ACC = 2,
	RADCMD_ACCESS_REJ = 3,
	RADCMD_ACCOUN_REQ = 4,
	RADCMD_ACCOUN_RES = 5,
	RADCMD_ACCESS_CHA = 11,
	RADCMD_STATUS_SER = 12,
	RADCMD_STATUS_CLI = 13,
	RADCMD_RESERVED = 255,
};

static constexpr struct tok radius_command_values[] = {
	{RADCMD_ACCESS_REQ, "Access Request"},
	{RADCMD_ACCESS_ACC, "Access Accept"},
	{RADCMD_ACCESS_REJ, "Access Reject"},
	{RADCMD_ACCOUN_REQ, "Accounting Request"},
	{RADCMD_ACCOUN_RES, "Accounting Response"},
	{RADCMD_ACCESS_CHA, "Access Challenge"},
	{RADCMD_STATUS_SER, "Status Server"},
	{RADCMD_STATUS_CLI, "Status Client"},
	{RADCMD_RESERVED, "Reserved"},
	{0, NULL},
};
static_assert(tok_keys_unique(radius_command_values));

/* Attribute codes the value printers treat specially. */
enum {
	FRM_IPADDR = 8,
	LOG_IPHOST = 14,
	FRM_IPX = 23,
	SESSION_TIMEOUT = 27,
	IDLE_TIMEOUT = 28,
	FRM_ATALK_LINK = 37,
	FRM_ATALK_NETWORK = 38,
	ACCT_DELAY = 41,
	ACCT_SESSION_TIME = 46,
	TUNNEL_TYPE = 64,
	TUNNEL_MEDIUM = 65,
	TUNNEL_CLIENT_END = 66,
	TUNNEL_SERVER_END = 67,
	TUNNEL_PASS = 69,
	ARAP_PASS = 70,
	ARAP_FEATURES = 71,
	TUNNEL_PRIV_GROUP = 81,
	TUNNEL_ASSIGN_ID = 82,
	TUNNEL_PREFERENCE = 83,
	ARAP_CHALLENGE_RESP = 84,
	ACCT_INT_INTERVAL = 85,
	TUNNEL_CLIENT_AUTH = 90,
	TUNNEL_SERVER_AUTH = 91,
	RADIUS_ATTR_COUNT = 94, /* codes 0 to 93 have rows */
};

/* Value names, indexed by the value; a table starting at 1 leaves slot 0 empty. */
static const char *const serv_type[] = {
	NULL, "Login", "Framed", "Callback Login", "Callback Framed", "Outbound",
	"Administrative", "NAS Prompt", "Authenticate Only", "Callback NAS Prompt", "Call Check",
};
static const char *const frm_proto[] = {
	NULL, "PPP", "SLIP", "ARAP", "Gandalf proprietary", "Xylogics IPX/SLIP",
};
static const char *const frm_routing[] = {
	"None", "Send", "Listen", "Send&Listen",
};
static const char *const frm_comp[] = {
	"None", "VJ TCP/IP", "IPX", "Stac-LZS",
};
static const char *const login_serv[] = {
	"Telnet", "Rlogin", "TCP Clear", "PortMaster(proprietary)", "LAT", "X.25-PAD",
	"X.25-T3POS", "Unassigned", "TCP Clear Quiet",
};
static const char *const term_action[] = {
	"Default", "RADIUS-Request",
};
static const char *const acct_status[] = {
	NULL, "Start", "Stop", "Interim-Update", "Unassigned", "Unassigned", "Unassigned",
	"Accounting-On", "Accounting-Off", "Tunnel-Start", "Tunnel-Stop", "Tunnel-Reject",
	"Tunnel-Link-Start", "Tunnel-Link-Stop", "Tunnel-Link-Reject",
};
static const char *const acct_auth[] = {
	NULL, "RADIUS", "Local",
};
static const char *const acct_term[] = {
	NULL, "User Request", "Lost Carrier", "Lost Service", "Idle Timeout", "Session Timeout",
	"Admin Reset", "Admin Reboot", "Port Error", "NAS Error", "NAS Request", "NAS Reboot",
	"Port Unneeded", "Port Preempted", "Port Suspended", "Service Unavailable", "Callback",
	"User Error",
};
static const char *const nas_port_type[] = {
	"Async", "Sync", "ISDN Sync", "ISDN Async V.120", "ISDN Async V.110", "Virtual", "PIAFS",
	"HDLC Clear Channel", "X.25", "X.75", "G.3 Fax", "SDSL", "ADSL-CAP", "ADSL-DMT",
	"ISDN-DSL", "Ethernet", "xDSL", "Cable", "Wireless - Other", "Wireless - IEEE 802.11",
};
static const char *const tunnel_type[] = {
	NULL, "PPTP", "L2F", "L2TP", "ATMP", "VTP", "AH", "IP-IP", "MIN-IP-IP", "ESP", "GRE",
	"DVS",
};
static const char *const tunnel_medium[] = {
	NULL, "IPv4", "IPv6", "NSAP", "HDLC", "BBN 1822", "802", "E.163", "E.164", "F.69",
	"X.121", "IPX", "Appletalk", "Decnet IV", "Banyan Vines",
};
static const char *const arap_zone[] = {
	NULL, "Only access to dfl zone", "Use zone filter inc.", "Not used",
};
static const char *const prompt[] = {
	"No Echo", "Echo",
};

/* A value printer: 0 when the value's bytes were not captured (the marker is printed). */
typedef int (*radius_value_printer)(netdissect_options *, const u_char *, u_int, u_short);

struct attrtype {
	const char *name;
	const char *const *subtypes;
	u_int siz_subtypes;
	u_int first_subtype;
	radius_value_printer print_func;
};

static int trunc_marker(netdissect_options *ndo)
{
	ND_PRINT("%s", tstr);
	return 0;
}

/* Text of a value: bytes from 0x20 to 0x80 as themselves, the others as dots. */
static void radius_putchar(netdissect_options *ndo, u_char c)
{
	ND_PRINT("%c", (c < 0x20 || c > 0x80) ? '.' : c);
}

static int print_attr_string(netdissect_options *ndo, const u_char *data, u_int length,
    u_short attr_code)
{
	if (!have_bytes(ndo, data, length))
		return trunc_marker(ndo);

	switch (attr_code) {
	case TUNNEL_PASS:
		if (length < 3)
			return trunc_marker(ndo);
		if (get_u8(data) != 0 && get_u8(data) <= 0x1f)
			ND_PRINT("Tag %u, ", get_u8(data));
		ND_PRINT("Salt %u ", get_be16(data + 1));
		data += 3;
		length -= 3;
		break;
	case TUNNEL_CLIENT_END:
	case TUNNEL_SERVER_END:
	case TUNNEL_PRIV_GROUP:
	case TUNNEL_ASSIGN_ID:
	case TUNNEL_CLIENT_AUTH:
	case TUNNEL_SERVER_AUTH:
		/* a first byte of 0x1f or less is a tag (RFC 2868); above, the string */
		if (length == 0)
			return trunc_marker(ndo);
		if (get_u8(data) <= 0x1f) {
			ND_PRINT("Tag %u", get_u8(data));
			data++;
			length--;
		}
		break;
	default:
		break;
	}

	for (u_int i = 0; i < length && get_u8(data + i) != 0; i++)
		radius_putchar(ndo, get_u8(data + i));
	return 1;
}

/* A duration in seconds. */
static void print_duration(netdissect_options *ndo, uint32_t secs)
{
	if (secs < 60)
		ND_PRINT("%02d secs", (int)secs);
	else if (secs < 3600)
		ND_PRINT("%02d:%02d min", (int)(secs / 60), (int)(secs % 60));
	else
		ND_PRINT("%02d:%02d:%02d hours", (int)(secs / 3600), (int)((secs % 3600) / 60),
		    (int)(secs % 60));
}

static const struct attrtype *attr_row(u_short code);

static int print_attr_num(netdissect_options *ndo, const u_char *data, u_int length,
    u_short attr_code)
{
	if (length != 4) {
		ND_PRINT("ERROR: length %u != 4", length);
		return 1;
	}
	if (!have_bytes(ndo, data, 4))
		return trunc_marker(ndo);

	const struct attrtype *row = attr_row(attr_code);
	uint32_t timeout;
	if (row->siz_subtypes != 0) {
		uint32_t data_value;
		if (attr_code == TUNNEL_TYPE || attr_code == TUNNEL_MEDIUM) {
			/* a tag byte, then the value in 24 bits */
			if (get_u8(data) == 0)
				ND_PRINT("Tag[Unused]");
			else
				ND_PRINT("Tag[%d]", get_u8(data));
			data_value = get_be24(data + 1);
		} else {
			data_value = get_be32(data);
		}
		if (data_value >= row->first_subtype && data_value < row->siz_subtypes)
			ND_PRINT("%s", row->subtypes[data_value]);
		else
			ND_PRINT("#%u", data_value);
		return 1;
	}

	switch (attr_code) {
	case FRM_IPX:
		if (get_be32(data) == 0xfffffffe)
			ND_PRINT("NAS Select");
		else
			ND_PRINT("%d", (int)get_be32(data));
		break;
	case SESSION_TIMEOUT:
	case IDLE_TIMEOUT:
	case ACCT_DELAY:
	case ACCT_SESSION_TIME:
	case ACCT_INT_INTERVAL:
		timeout = get_be32(data);
		print_duration(ndo, timeout);
		break;
	case FRM_ATALK_LINK:
		if (get_be32(data) != 0)
			ND_PRINT("%d", (int)get_be32(data));
		else
			ND_PRINT("Unnumbered");
		break;
	case FRM_ATALK_NETWORK:
		if (get_be32(data) != 0)
			ND_PRINT("%d", (int)get_be32(data));
		else
			ND_PRINT("NAS assigned");
		break;
	case TUNNEL_PREFERENCE:
		if (get_u8(data) != 0)
			ND_PRINT("Tag (%d) %d", get_u8(data), (int)get_be24(data + 1));
		else
			ND_PRINT("Tag (Unused) %d", (int)get_be24(data + 1));
		break;
	default:
		ND_PRINT("%d", (int)get_be32(data));
		break;
	}
	return 1;
}

static int print_attr_address(netdissect_options *ndo, const u_char *data, u_int length,
    u_short attr_code)
{
	if (length != 4) {
		ND_PRINT("ERROR: length %u != 4", length);
		return 1;
	}
	if (!have_bytes(ndo, data, 4))
		return trunc_marker(ndo);

	if (attr_code == FRM_IPADDR || attr_code == LOG_IPHOST) {
		if (get_be32(data) == 0xffffffff) {
			ND_PRINT("User Selected");
			return 1;
		}
		if (get_be32(data) == 0xfffffffe) {
			ND_PRINT("NAS Select");
			return 1;
		}
	}
	ND_PRINT("%s", ipaddr_string(data));
	return 1;
}

static int print_attr_time(netdissect_options *ndo, const u_char *data, u_int length,
    u_short)
{
	if (length != 4) {
		ND_PRINT("ERROR: length %u != 4", length);
		return 1;
	}
	if (!have_bytes(ndo, data, 4))
		return trunc_marker(ndo);

	time_t attr_time = (time_t)get_be32(data);
	char buf[32];
	if (ctime_r(&attr_time, buf) == NULL) {
		ND_PRINT("#%u", get_be32(data));
		return 1;
	}
	ND_PRINT("%.24s", buf);
	return 1;
}

static void print_hex_upper(netdissect_options *ndo, const u_char *p, u_int n)
{
	for (u_int i = 0; i < n; i++)
		ND_PRINT("%02X", get_u8(p + i));
}

/* The AppleTalk remote access attributes (RFC 2869). */
static int print_attr_strange(netdissect_options *ndo, const u_char *data, u_int length,
    u_short attr_code)
{
	switch (attr_code) {
	case ARAP_PASS:
		if (length != 16) {
			ND_PRINT("ERROR: length %u != 16", length);
			return 1;
		}
		ND_PRINT("User_challenge (");
		if (!have_bytes(ndo, data, 8))
			return trunc_marker(ndo);
		print_hex_upper(ndo, data, 8);
		ND_PRINT(") User_resp(");
		if (!have_bytes(ndo, data + 8, 8))
			return trunc_marker(ndo);
		print_hex_upper(ndo, data + 8, 8);
		ND_PRINT(")");
		return 1;
	case ARAP_FEATURES:
		if (length != 14) {
			ND_PRINT("ERROR: length %u != 14", length);
			return 1;
		}
		if (!have_bytes(ndo, data, 1))
			return trunc_marker(ndo);
		ND_PRINT(get_u8(data) ? "User can change password" : "User cannot change password");
		if (!have_bytes(ndo, data + 1, 1))
			return trunc_marker(ndo);
		ND_PRINT(", Min password length: %d", get_u8(data + 1));
		ND_PRINT(", created at: ");
		if (!have_bytes(ndo, data + 2, 4))
			return trunc_marker(ndo);
		print_hex_upper(ndo, data + 2, 4);
		ND_PRINT(", expires in: ");
		if (!have_bytes(ndo, data + 6, 4))
			return trunc_marker(ndo);
		print_hex_upper(ndo, data + 6, 4);
		ND_PRINT(", Current Time: ");
		if (!have_bytes(ndo, data + 10, 4))
			return trunc_marker(ndo);
		print_hex_upper(ndo, data + 10, 4);
		return 1;
	case ARAP_CHALLENGE_RESP:
		if (length != 8) {
			ND_PRINT("ERROR: length %u != 8", length);
			return 1;
		}
		if (!have_bytes(ndo, data, 8))
			return trunc_marker(ndo);
		print_hex_upper(ndo, data, 8);
		return 1;
	default:
		return 1;
	}
}

/* Vendor-Specific (RFC 2865 section 5.26): an enterprise number, then its own attributes. */
static int print_vendor_attr(netdissect_options *ndo, const u_char *data, u_int length,
    u_short)
{
	if (length < 4 || !have_bytes(ndo, data, 4))
		return trunc_marker(ndo);
	uint32_t vendor_id = get_be32(data);
	ND_PRINT("Vendor: %s (%u)", tok2str(smi_values, "Unknown", (int)vendor_id), vendor_id);
	data += 4;
	length -= 4;

	while (length >= 2) {
		if (!have_bytes(ndo, data, 2))
			return trunc_marker(ndo);
		u_int vendor_type = get_u8(data);
		u_int vendor_length = get_u8(data + 1);
		if (vendor_length < 2) {
			ND_PRINT("\n\t    Vendor Attribute: %u, Length: %u (bogus, must be >= 2)",
			    vendor_type, vendor_length);
			return 1;
		}
		if (vendor_length > length) {
			ND_PRINT("\n\t    Vendor Attribute: %u, Length: %u (bogus, goes past end of "
				 "vendor-specific attribute)",
			    vendor_type, vendor_length);
			return 1;
		}
		if (!have_bytes(ndo, data, vendor_length))
			return trunc_marker(ndo);
		ND_PRINT("\n\t    Vendor Attribute: %u, Length: %u, Value: ", vendor_type,
		    vendor_length - 2);
		for (u_int i = 2; i < vendor_length; i++)
			radius_putchar(ndo, get_u8(data + i));
		data += vendor_length;
		length -= vendor_length;
	}
	return 1;
}

#define NAMES(t) t, sizeof(t) / sizeof((t)[0])
#define NONAMES NULL, 0

static const struct attrtype attr_type[RADIUS_ATTR_COUNT] = {
	{NULL, NONAMES, 0, NULL},
	{"Username", NONAMES, 0, print_attr_string},
	{"Password", NONAMES, 0, NULL},
	{"CHAP Password", NONAMES, 0, NULL},
	{"NAS IP Address", NONAMES, 0, print_attr_address},
	{"NAS Port", NONAMES, 0, print_attr_num},
	{"Service Type", NAMES(serv_type), 1, print_attr_num},
	{"Framed Protocol", NAMES(frm_proto), 1, print_attr_num},
	{"Framed IP Address", NONAMES, 0, print_attr_address},
	{"Framed IP Network", NONAMES, 0, print_attr_address},
	{"Framed Routing", NAMES(frm_routing), 0, print_attr_num},
	{"Filter ID", NONAMES, 0, print_attr_string},
	{"Framed MTU", NONAMES, 0, print_attr_num},
	{"Framed Compression", NAMES(frm_comp), 0, print_attr_num},
	{"Login IP Host", NONAMES, 0, print_attr_address},
	{"Login Service", NAMES(login_serv), 0, print_attr_num},
	{"Login TCP Port", NONAMES, 0, print_attr_num},
	{"Unassigned", NONAMES, 0, NULL}, /* 17 */
	{"Reply", NONAMES, 0, print_attr_string},
	{"Callback-number", NONAMES, 0, print_attr_string},
	{"Callback-ID", NONAMES, 0, print_attr_string},
	{"Unassigned", NONAMES, 0, NULL}, /* 21 */
	{"Framed Route", NONAMES, 0, print_attr_string},
	{"Framed IPX Network", NONAMES, 0, print_attr_num},
	{"State", NONAMES, 0, print_attr_string},
	{"Class", NONAMES, 0, print_attr_string},
	{"Vendor Specific", NONAMES, 0, print_vendor_attr},
	{"Session Timeout", NONAMES, 0, print_attr_num},
	{"Idle Timeout", NONAMES, 0, print_attr_num},
	{"Termination Action", NAMES(term_action), 0, print_attr_num},
	{"Called Station", NONAMES, 0, print_attr_string},
	{"Calling Station", NONAMES, 0, print_attr_string},
	{"NAS ID", NONAMES, 0, print_attr_string},
	{"Proxy State", NONAMES, 0, print_attr_string},
	{"Login LAT Service", NONAMES, 0, print_attr_string},
	{"Login LAT Node", NONAMES, 0, print_attr_string},
	{"Login LAT Group", NONAMES, 0, print_attr_string},
	{"Framed Appletalk Link", NONAMES, 0, print_attr_num},
	{"Framed Appltalk Net", NONAMES, 0, print_attr_num},
	{"Framed Appletalk Zone", NONAMES, 0, print_attr_string},
	{"Accounting Status", NAMES(acct_status), 1, print_attr_num},
	{"Accounting Delay", NONAMES, 0, print_attr_num},
	{"Accounting Input Octets", NONAMES, 0, print_attr_num},
	{"Accounting Output Octets", NONAMES, 0, print_attr_num},
	{"Accounting Session ID", NONAMES, 0, print_attr_string},
	{"Accounting Authentication", NAMES(acct_auth), 1, print_attr_num},
	{"Accounting Session Time", NONAMES, 0, print_attr_num},
	{"Accounting Input Packets", NONAMES, 0, print_attr_num},
	{"Accounting Output Packets", NONAMES, 0, print_attr_num},
	{"Accounting Termination Cause", NAMES(acct_term), 1, print_attr_num},
	{"Accounting Multilink Session ID", NONAMES, 0, print_attr_string},
	{"Accounting Link Count", NONAMES, 0, print_attr_num},
	{"Accounting Input Giga", NONAMES, 0, print_attr_num},
	{"Accounting Output Giga", NONAMES, 0, print_attr_num},
	{"Unassigned", NONAMES, 0, NULL}, /* 54 */
	{"Event Timestamp", NONAMES, 0, print_attr_time},
	{"Unassigned", NONAMES, 0, NULL}, /* 56 */
	{"Unassigned", NONAMES, 0, NULL}, /* 57 */
	{"Unassigned", NONAMES, 0, NULL}, /* 58 */
	{"Unassigned", NONAMES, 0, NULL}, /* 59 */
	{"CHAP challenge", NONAMES, 0, print_attr_string},
	{"NAS Port Type", NAMES(nas_port_type), 0, print_attr_num},
	{"Port Limit", NONAMES, 0, print_attr_num},
	{"Login LAT Port", NONAMES, 0, print_attr_string},
	{"Tunnel Type", NAMES(tunnel_type), 1, print_attr_num},
	{"Tunnel Medium", NAMES(tunnel_medium), 1, print_attr_num},
	{"Tunnel Client End", NONAMES, 0, print_attr_string},
	{"Tunnel Server End", NONAMES, 0, print_attr_string},
	{"Accounting Tunnel connect", NONAMES, 0, print_attr_string},
	{"Tunnel Password", NONAMES, 0, print_attr_string},
	{"ARAP Password", NONAMES, 0, print_attr_strange},
	{"ARAP Feature", NONAMES, 0, print_attr_strange},
	{"ARAP Zone Acces", NAMES(arap_zone), 1, print_attr_num},
	{"ARAP Security", NONAMES, 0, print_attr_string},
	{"ARAP Security Data", NONAMES, 0, print_attr_string},
	{"Password Retry", NONAMES, 0, print_attr_num},
	{"Prompt", NAMES(prompt), 0, print_attr_num},
	{"Connect Info", NONAMES, 0, print_attr_string},
	{"Config Token", NONAMES, 0, print_attr_string},
	{"EAP Message", NONAMES, 0, print_attr_string},
	{"Message Authentication", NONAMES, 0, print_attr_string},
	{"Tunnel Private Group", NONAMES, 0, print_attr_string},
	{"Tunnel Assigned ID", NONAMES, 0, print_attr_string},
	{"Tunnel Preference", NONAMES, 0, print_attr_num},
	{"ARAP Challenge Response", NONAMES, 0, print_attr_strange},
	{"Accounting Interim Interval", NONAMES, 0, print_attr_num},
	{"Accounting Tunnel packets lost", NONAMES, 0, print_attr_num},
	{"NAS Port ID", NONAMES, 0, print_attr_string},
	{"Framed Pool", NONAMES, 0, print_attr_string},
	{"Unassigned", NONAMES, 0, NULL}, /* 89 */
	{"Tunnel Client Authentication ID", NONAMES, 0, print_attr_string},
	{"Tunnel Server Authentication ID", NONAMES, 0, print_attr_string},
	{"Unassigned", NONAMES, 0, NULL}, /* 92 */
	{"Unassigned", NONAMES, 0, NULL}, /* 93 */
};

static const struct attrtype *attr_row(u_short code)
{
	return &attr_type[code];
}

static void radius_attrs_print(netdissect_options *ndo, const u_char *attr, u_int length)
{
	while (length >= 2) {
		if (!have_bytes(ndo, attr, 2))
			return nd_trunc(ndo, tstr);
		u_int code = get_u8(attr);
		u_int len = get_u8(attr + 1);
		const char *name = code != 0 && code < RADIUS_ATTR_COUNT ? attr_type[code].name
									 : "Unknown";
		if (len < 2) {
			ND_PRINT("\n\t  %s Attribute (%u), length: %u (bogus, must be >= 2)", name, code,
			    len);
			return;
		}
		if (len > length) {
			ND_PRINT("\n\t  %s Attribute (%u), length: %u (bogus, goes past end of packet)",
			    name, code, len);
			return;
		}
		ND_PRINT("\n\t  %s Attribute (%u), length: %u, Value: ", name, code, len);
		if (code < RADIUS_ATTR_COUNT && len > 2 && attr_type[code].print_func != NULL &&
		    !attr_type[code].print_func(ndo, attr + 2, len - 2, (u_short)code))
			return;
		if (ndo->ndo_vflag > 1)
			print_unknown_data(attr + 2, "\n\t    ", (int)len - 2);

		length -= len;
		attr += len;
	}
	if (length == 1)
		ND_PRINT("%s", tstr);
}

void radius_print(const u_char *dat, u_int length)
{
	netdissect_options *ndo = gndo;

	if (!have_bytes(ndo, dat, RADIUS_HDRLEN))
		return nd_trunc(ndo, tstr);
	u_int len = get_be16(dat + 2);
	if (len < RADIUS_HDRLEN)
		return nd_trunc(ndo, tstr);
	if (len > length)
		len = length;

	u_int code = get_u8(dat);
	const char *name = tok2str(radius_command_values, "Unknown Command", (int)code);
	if (ndo->ndo_vflag < 1) {
		ND_PRINT("RADIUS, %s (%u), id: 0x%02x length: %u", name, code, get_u8(dat + 1), len);
		return;
	}
	ND_PRINT("RADIUS, length: %u\n\t%s (%u), id: 0x%02x, Authenticator: ", len, name, code,
	    get_u8(dat + 1));
	for (u_int i = 0; i < RADIUS_AUTH_LEN; i++)
		ND_PRINT("%02x", get_u8(dat + 4 + i));

	if (len > RADIUS_HDRLEN)
		radius_attrs_print(ndo, dat + RADIUS_HDRLEN, len - RADIUS_HDRLEN);
}

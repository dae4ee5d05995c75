/*
 * DHCP for IPv6 (RFC 3315), with prefix delegation (RFC 3633), lease query
 * (RFC 5007), the relay agent options (RFC 4649, 4580) and the AFTR name
 * (RFC 6334).
 *
 * Client and server messages:        Relay messages (12, 13):
 *   +------+--------------------+      +------+------+---------------+
 *   | type |  transaction ID    |      | type | hops | link address  |
 *   +------+--------------------+      +------+------+ (16)          |
 *   | options ...               |      | peer address (16) | options |
 *   +---------------------------+      +-------------------+---------+
 *
 * Option: code (16), length (16), data.
 */
#include <stdio.h>

#include "netdissect.h"
#include "tok-check.h"

// Prints a DHCPv6 message as text, taking its bounds from the capture end and the given length.
// The message printer shows the type and, in verbose mode, the fixed header, then hands the rest
// to the option walker. The walker checks an option's header and length against the end of its
// list before the data printer reads a byte, so the data printer tests only whether the option is
// long enough for its own fields. Options that hold further options or a whole message call back
// into the walker or message printer with a depth one higher, which bounds the recursion.
enum {
	DH6_RELAY_FORW = 12,
	DH6_RELAY_REPLY = 13,
};
#define DH6_HDRLEN 4
// Type and hop count take one byte each and the two IPv6 addresses 16 each: 1 + 1 + 16 + 16 = 34.
#define DH6_RELAY_HDRLEN 34

// Codes 10 and 35 have no entry here or in dh6opt_values, so they print as opt_10 and opt_35.
enum {
	DH6OPT_CLIENTID = 1,
	DH6OPT_SERVERID = 2,
	DH6OPT_IA_NA = 3,
	DH6OPT_IA_TA = 4,
	DH6OPT_IA_ADDR = 5,
	DH6OPT_ORO = 6,
	DH6OPT_PREFERENCE = 7,
	DH6OPT_ELAPSED_TIME = 8,
	DH6OPT_RELAY_MSG = 9,
	DH6OPT_AUTH = 11,
	DH6OPT_UNICAST = 12,
	DH6OPT_STATUS_CODE = 13,
	DH6OPT_RAPID_COMMIT = 14,
	DH6OPT_USER_CLASS = 15,
	DH6OPT_VENDOR_CLASS = 16,
	DH6OPT_VENDOR_OPTS = 17,
	DH6OPT_INTERFACE_ID = 18,
	DH6OPT_RECONF_MSG = 19,
	DH6OPT_RECONF_ACCEPT = 20,
	DH6OPT_SIP_SERVER_D = 21,
	DH6OPT_SIP_SERVER_A = 22,
	DH6OPT_DNS_SERVERS = 23,
	DH6OPT_DOMAIN_LIST = 24,
	DH6OPT_IA_PD = 25,
	DH6OPT_IA_PD_PREFIX = 26,
	DH6OPT_NIS_SERVERS = 27,
	DH6OPT_NISP_SERVERS = 28,
	DH6OPT_NIS_NAME = 29,
	DH6OPT_NISP_NAME = 30,
	DH6OPT_NTP_SERVERS = 31,
	DH6OPT_LIFETIME = 32,
	DH6OPT_BCMCS_SERVER_D = 33,
	DH6OPT_BCMCS_SERVER_A = 34,
	DH6OPT_GEOCONF_CIVIC = 36,
	DH6OPT_REMOTE_ID = 37,
	DH6OPT_SUBSCRIBER_ID = 38,
	DH6OPT_CLIENT_FQDN = 39,
	DH6OPT_PANA_AGENT = 40,
	DH6OPT_NEW_POSIX_TIMEZONE = 41,
	DH6OPT_NEW_TZDB_TIMEZONE = 42,
	DH6OPT_ERO = 43,
	DH6OPT_LQ_QUERY = 44,
	DH6OPT_CLIENT_DATA = 45,
	DH6OPT_CLT_TIME = 46,
	DH6OPT_LQ_RELAY_DATA = 47,
	DH6OPT_LQ_CLIENT_LINK = 48,
	DH6OPT_AFTR_NAME = 64,
};

// The DUID type is the first 16-bit word of a client or server identifier and decides how the
// remaining bytes are laid out.
enum {
	DH6OPT_DUID_LLT = 1,
	DH6OPT_DUID_EN = 2,
	DH6OPT_DUID_LL = 3,
};

enum {
	DH6OPT_AUTHPROTO_DELAYED = 2,
	DH6OPT_AUTHPROTO_RECONFIG = 3,
};
#define DH6OPT_AUTHALG_HMACMD5 1
#define DH6OPT_AUTHRDM_MONOCOUNTER 0
#define DH6OPT_AUTHRECONFIG_KEY 1
#define DH6OPT_AUTHRECONFIG_HMACMD5 2

// These are message types, the same numbers as renew and inf-req in dh6_msgtype_values: a
// reconfigure message names the exchange it asks the client to start.
#define DH6_RECONF_RENEW 5
#define DH6_RECONF_INFREQ 11

/*
 * Nested options (IA options, relayed messages, lease-query data) are
 * printed by recursion; real messages nest a few levels (relays stop at 32
 * hops), so deeper nesting is cut off rather than followed.
 */
#define DH6_MAX_DEPTH 64

// The keys run from 1 to 15 without a gap, and dhcp6_print_depth tests that range itself before
// using a name. A new type needs both places changed.
static constexpr struct tok dh6_msgtype_values[] = {
	{ 1, "solicit" },
	{ 2, "advertise" },
	{ 3, "request" },
	{ 4, "confirm" },
	{ 5, "renew" },
	{ 6, "rebind" },
	{ 7, "reply" },
	{ 8, "release" },
	{ 9, "decline" },
	{ 10, "reconfigure" },
	{ 11, "inf-req" },
	{ 12, "relay-fwd" },
	{ 13, "relay-reply" },
	{ 14, "leasequery" },
	{ 15, "leasequery-reply" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(dh6_msgtype_values));

// An entry here gives an option its name only. Showing its data also takes a case in
// dh6opt_data_print; without one, as for user-class or DNS-search-list, the name stands alone.
static constexpr struct tok dh6opt_values[] = {
	{ DH6OPT_CLIENTID, "client-ID" },
	{ DH6OPT_SERVERID, "server-ID" },
	{ DH6OPT_IA_NA, "IA_NA" },
	{ DH6OPT_IA_TA, "IA_TA" },
	{ DH6OPT_IA_ADDR, "IA_ADDR" },
	{ DH6OPT_ORO, "option-request" },
	{ DH6OPT_PREFERENCE, "preference" },
	{ DH6OPT_ELAPSED_TIME, "elapsed-time" },
	{ DH6OPT_RELAY_MSG, "relay-message" },
	{ DH6OPT_AUTH, "authentication" },
	{ DH6OPT_UNICAST, "server-unicast" },
	{ DH6OPT_STATUS_CODE, "status-code" },
	{ DH6OPT_RAPID_COMMIT, "rapid-commit" },
	{ DH6OPT_USER_CLASS, "user-class" },
	{ DH6OPT_VENDOR_CLASS, "vendor-class" },
	{ DH6OPT_VENDOR_OPTS, "vendor-specific-info" },
	{ DH6OPT_INTERFACE_ID, "interface-ID" },
	{ DH6OPT_RECONF_MSG, "reconfigure-message" },
	{ DH6OPT_RECONF_ACCEPT, "reconfigure-accept" },
	{ DH6OPT_SIP_SERVER_D, "SIP-servers-domain" },
	{ DH6OPT_SIP_SERVER_A, "SIP-servers-address" },
	{ DH6OPT_DNS_SERVERS, "DNS-server" },
	{ DH6OPT_DOMAIN_LIST, "DNS-search-list" },
	{ DH6OPT_IA_PD, "IA_PD" },
	{ DH6OPT_IA_PD_PREFIX, "IA_PD-prefix" },
	{ DH6OPT_NIS_SERVERS, "NIS-server" },
	{ DH6OPT_NISP_SERVERS, "NIS+-server" },
	{ DH6OPT_NIS_NAME, "NIS-domain-name" },
	{ DH6OPT_NISP_NAME, "NIS+-domain-name" },
	{ DH6OPT_NTP_SERVERS, "NTP-server" },
	{ DH6OPT_LIFETIME, "lifetime" },
	{ DH6OPT_BCMCS_SERVER_D, "BCMCS-domain-name" },
	{ DH6OPT_BCMCS_SERVER_A, "BCMCS-server" },
	{ DH6OPT_GEOCONF_CIVIC, "Geoconf-Civic" },
	{ DH6OPT_REMOTE_ID, "Remote-ID" },
	{ DH6OPT_SUBSCRIBER_ID, "Subscriber-ID" },
	{ DH6OPT_CLIENT_FQDN, "Client-FQDN" },
	{ DH6OPT_PANA_AGENT, "PANA-agent" },
	{ DH6OPT_NEW_POSIX_TIMEZONE, "POSIX-timezone" },
	{ DH6OPT_NEW_TZDB_TIMEZONE, "POSIX-tz-database" },
	{ DH6OPT_ERO, "Echo-request-option" },
	{ DH6OPT_LQ_QUERY, "Lease-query" },
	{ DH6OPT_CLIENT_DATA, "LQ-client-data" },
	{ DH6OPT_CLT_TIME, "Clt-time" },
	{ DH6OPT_LQ_RELAY_DATA, "LQ-relay-data" },
	{ DH6OPT_LQ_CLIENT_LINK, "LQ-client-link" },
	{ DH6OPT_AFTR_NAME, "AFTR-Name" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(dh6opt_values));

// Key 0 is a real status here, so a search has to stop at the NULL string and not at a zero key.
static constexpr struct tok dh6_status_values[] = {
	{ 0, "success" },
	{ 1, "unspec failure" },
	{ 2, "no addresses" },
	{ 3, "no binding" },
	{ 4, "not on-link" },
	{ 5, "use multicast" },
	{ 6, "no prefixes" },
	{ 7, "unknown query type" },
	{ 8, "malformed query" },
	{ 9, "not configured" },
	{ 10, "not allowed" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(dh6_status_values));

/* ---- Names ---------------------------------------------------------------- */

static const char *dhcp6opt_name(int code)
{
	// Sized for the longest name a 16-bit code can give, with its terminator. The buffer is shared
	// between calls: an opt_N result lasts until the next unknown code, so print it before asking
	// for another name.
	static char buf[sizeof("opt_65535")];

	for (const struct tok *t = dh6opt_values; t->s != NULL; t++)
		if (t->v == code)
			return t->s;
	nd_snprintf(buf, sizeof(buf), "opt_%d", code);
	return buf;
}

static const char *dhcp6stcode(int code)
{
	static char buf[sizeof("code255")];

	// Status codes are 16 bits wide on the wire, but the buffer holds three digits at most, so
	// larger values must be turned away before the formatting below.
	if (code > 255)
		return "INVALID code";
	for (const struct tok *t = dh6_status_values; t->s != NULL; t++)
		if (t->v == code)
			return t->s;
	nd_snprintf(buf, sizeof(buf), "code%d", code);
	return buf;
}

/* ---- Options ------------------------------------------------------------------ */

static void dhcp6_print_depth(const u_char *cp, u_int length, int depth);
// Declared ahead because the recursion is mutual: dh6opt_data_print calls both functions, and both
// lead back to it.
static void dhcp6opt_print_depth(const u_char *cp, const u_char *ep, int depth);

/* The first n bytes of an option's data in hex, as far as it goes. */
static void dh6_hex_print(const u_char *tp, u_int from, u_int optlen, u_int n)
{
	// The dump stops at the end of the option or after n bytes, whichever comes first. Passing
	// optlen as n therefore means everything that is left: from 8 with optlen 14 prints bytes 8 to
	// 13.
	for (u_int i = from; i < optlen && i < from + n; i++)
		nd_printf("%02x", get_u8(tp + i));
}

/* Authentication (RFC 3315 section 21): protocol, algorithm, replay detection. */
static void dh6_auth_print(const u_char *tp, u_int optlen)
{
	// The caller has checked for at least 11 bytes: protocol, algorithm and replay method at one
	// byte each, then 8 bytes of replay detection. The fixed reads below and the subtraction for
	// ailen depend on that.
	const u_int proto = get_u8(tp);
	switch (proto) {
	case DH6OPT_AUTHPROTO_DELAYED:
		nd_printf(" proto: delayed");
		break;
	case DH6OPT_AUTHPROTO_RECONFIG:
		nd_printf(" proto: reconfigure");
		break;
	default:
		nd_printf(" proto: %d", (int)proto);
		break;
	}
	const u_int alg = get_u8(tp + 1);
	if (alg == DH6OPT_AUTHALG_HMACMD5)
		nd_printf(", alg: HMAC-MD5");
	else
		nd_printf(", alg: %d", (int)alg);
	const u_int rdm = get_u8(tp + 2);
	if (rdm == DH6OPT_AUTHRDM_MONOCOUNTER)
		nd_printf(", RDM: mono");
	else
		nd_printf(", RDM: %d", (int)rdm);
	nd_printf(", RD:");
	for (u_int i = 0; i < 4; i++)
		nd_printf(" %04x", get_be16(tp + 3 + 2 * i));

	const u_char *ai = tp + 11;
	const u_int ailen = optlen - 11;
	switch (proto) {
	case DH6OPT_AUTHPROTO_DELAYED: {
		// The authentication information may be absent altogether, which is not marked as an
		// error.
		if (ailen == 0)
			break;
		if (ailen < 20) {
			nd_printf(" ??");
			break;
		}
		// The realm has no length field; it is what remains after the 4-byte key ID and the
		// 16-byte digest that end the option. With optlen 40, ailen is 29 and the realm is 9
		// bytes.
		const u_int realmlen = ailen - 20;
		if (realmlen > 0) {
			nd_printf(", realm: ");
			for (u_int i = 0; i < realmlen; i++)
				nd_printf("%02x", get_u8(ai + i));
		}
		ai += realmlen;
		nd_printf(", key ID: %08x", get_be32(ai));
		nd_printf(", HMAC-MD5:");
		for (u_int i = 0; i < 4; i++)
			nd_printf(" %08x", get_be32(ai + 4 + 4 * i));
		break;
	}
	case DH6OPT_AUTHPROTO_RECONFIG:
		// One type byte and a 16-byte value make exactly 17; any other size is not decoded.
		if (ailen != 17) {
			nd_printf(" ??");
			break;
		}
		switch (get_u8(ai)) {
		case DH6OPT_AUTHRECONFIG_KEY:
			nd_printf(" reconfig-key");
			break;
		case DH6OPT_AUTHRECONFIG_HMACMD5:
			nd_printf(" type: HMAC-MD5");
			break;
		default:
			nd_printf(" type: ??");
			break;
		}
		nd_printf(" value:");
		for (u_int i = 0; i < 4; i++)
			nd_printf(" %08x", get_be32(ai + 1 + 4 * i));
		break;
	default:
		nd_printf(" ??");
		break;
	}
}

/* The AFTR name (RFC 6334): uncompressed DNS labels, never past the option. */
static void dh6_aftr_name_print(const u_char *tp, u_int optlen)
{
	nd_printf(" ");
	u_int remain = optlen;
	const u_char *p = tp;
	while (remain > 0 && get_u8(p) != 0) {
		const u_int label_len = get_u8(p);
		// A label must leave at least one byte after it, for the next length or the closing zero.
		// Bytes 3 a b c 0 have remain 5, and 3 < 4 passes; without the zero remain is 4, and 3 >=
		// 3 prints the question mark. The loop condition keeps remain above 0, so remain - 1
		// cannot wrap.
		if (label_len >= remain - 1) {
			nd_printf(" ?");
			break;
		}
		fn_printn(p + 1, label_len, gndo->ndo_snapend);
		p += label_len + 1;
		remain -= label_len + 1;
		// The dot goes between labels only, so the name is printed without a trailing one.
		if (remain > 0 && get_u8(p) != 0)
			nd_printf(".");
	}
}

/* One option's data after its name; prints the closing parenthesis. */
static void dh6opt_data_print(u_int code, const u_char *tp, u_int optlen, int depth)
{
	// The walker has already printed the opening parenthesis and the name, and has made sure that
	// optlen bytes are present at tp. A case must still compare optlen with its own fixed part
	// before reading, or it would take bytes of the following option.
	switch (code) {
	case DH6OPT_CLIENTID:
	case DH6OPT_SERVERID: {
		if (optlen < 2) {
			nd_printf(" ?)");
			break;
		}
		const u_int type = get_be16(tp);
		switch (type) {
		case DH6OPT_DUID_LLT:
			// DUID type, hardware type and a 4-byte time fill the first 8 bytes; the link-layer
			// address is the rest.
			if (optlen < 8) {
				nd_printf(" ?)");
				break;
			}
			nd_printf(" hwaddr/time type %u time %u ", get_be16(tp + 2), get_be32(tp + 4));
			dh6_hex_print(tp, 8, optlen, optlen);
			nd_printf(")");
			break;
		case DH6OPT_DUID_EN:
			if (optlen < 10) {
				nd_printf(" ?)");
				break;
			}
			nd_printf(" vid ");
			// Shows bytes 2 to 9, which is why 10 are required above; a longer identifier is cut
			// there.
			dh6_hex_print(tp, 2, optlen, 8);
			nd_printf(")");
			break;
		case DH6OPT_DUID_LL:
			if (optlen < 4) {
				nd_printf(" ?)");
				break;
			}
			nd_printf(" hwaddr type %u ", get_be16(tp + 2));
			dh6_hex_print(tp, 4, optlen, optlen);
			nd_printf(")");
			break;
		default:
			nd_printf(" type %d)", (int)type);
			break;
		}
		break;
	}

	case DH6OPT_IA_NA:
	case DH6OPT_IA_PD:
		if (optlen < 12) {
			nd_printf(" ?)");
			break;
		}
		nd_printf(" IAID:%u T1:%u T2:%u", get_be32(tp), get_be32(tp + 4), get_be32(tp + 8));
		// Whatever follows the three fixed words is a list of options in its own right, ending
		// where this option ends.
		if (optlen > 12)
			dhcp6opt_print_depth(tp + 12, tp + optlen, depth + 1);
		nd_printf(")");
		break;

	case DH6OPT_IA_TA:
		if (optlen < 4) {
			nd_printf(" ?)");
			break;
		}
		nd_printf(" IAID:%u", get_be32(tp));
		if (optlen > 4)
			dhcp6opt_print_depth(tp + 4, tp + optlen, depth + 1);
		nd_printf(")");
		break;

	case DH6OPT_IA_ADDR:
		if (optlen < 24) {
			nd_printf(" ?)");
			break;
		}
		nd_printf(" %s", ip6addr_string(tp));
		nd_printf(" pltime:%u vltime:%u", get_be32(tp + 16), get_be32(tp + 20));
		if (optlen > 24)
			dhcp6opt_print_depth(tp + 24, tp + optlen, depth + 1);
		nd_printf(")");
		break;

	case DH6OPT_IA_PD_PREFIX:
		// The lifetimes come first on the wire, at 0 and 4, then the prefix length at 8 and the
		// prefix at 9: 4 + 4 + 1 + 16 = 25. The output puts the prefix first.
		if (optlen < 25) {
			nd_printf(" ?)");
			break;
		}
		nd_printf(" %s/%d", ip6addr_string(tp + 9), get_u8(tp + 8));
		nd_printf(" pltime:%u vltime:%u", get_be32(tp), get_be32(tp + 4));
		if (optlen > 25)
			dhcp6opt_print_depth(tp + 25, tp + optlen, depth + 1);
		nd_printf(")");
		break;

	case DH6OPT_ORO:
	case DH6OPT_ERO:
		// The data is a list of 16-bit option codes, so an odd length cannot be right. An empty
		// list passes and prints nothing.
		if (optlen % 2) {
			nd_printf(" ?)");
			break;
		}
		for (u_int i = 0; i < optlen; i += 2)
			nd_printf(" %s", dhcp6opt_name(get_be16(tp + i)));
		nd_printf(")");
		break;

	case DH6OPT_PREFERENCE:
		if (optlen != 1) {
			nd_printf(" ?)");
			break;
		}
		nd_printf(" %d)", get_u8(tp));
		break;

	case DH6OPT_ELAPSED_TIME:
		if (optlen != 2) {
			nd_printf(" ?)");
			break;
		}
		nd_printf(" %d)", get_be16(tp));
		break;

	case DH6OPT_RELAY_MSG:
		nd_printf(" (");
		// No length test is needed here, since the message printer handles a message too short for
		// its header. It gives its options the depth received, so a relay hop costs one level.
		dhcp6_print_depth(tp, optlen, depth + 1);
		nd_printf(")");
		break;

	case DH6OPT_AUTH:
		if (optlen < 11) {
			nd_printf(" ?)");
			break;
		}
		dh6_auth_print(tp, optlen);
		nd_printf(")");
		break;

	case DH6OPT_STATUS_CODE:
		if (optlen < 2) {
			nd_printf(" ?)");
			break;
		}
		// Only the code is shown; a status message after it is left out.
		nd_printf(" %s)", dhcp6stcode(get_be16(tp)));
		break;

	case DH6OPT_RAPID_COMMIT:
	case DH6OPT_RECONF_ACCEPT:
		nd_printf(")");
		break;

	case DH6OPT_INTERFACE_ID:
	case DH6OPT_SUBSCRIBER_ID:
		nd_printf(" ");
		dh6_hex_print(tp, 0, optlen, 10);
		nd_printf("...)");
		break;

	case DH6OPT_RECONF_MSG:
		if (optlen < 1) {
			nd_printf(" ?)");
			break;
		}
		switch (get_u8(tp)) {
		case DH6_RECONF_RENEW:
			nd_printf(" for renew)");
			break;
		case DH6_RECONF_INFREQ:
			nd_printf(" for inf-req)");
			break;
		default:
			// The backslashes keep two question marks and the parenthesis from forming a trigraph,
			// which a compiler that honours trigraphs would turn into an opening bracket.
			nd_printf(" for ?\?\?(%02x))", get_u8(tp));
			break;
		}
		break;

	case DH6OPT_SIP_SERVER_A:
	case DH6OPT_DNS_SERVERS:
	case DH6OPT_NIS_SERVERS:
	case DH6OPT_NISP_SERVERS:
	case DH6OPT_NTP_SERVERS:
	case DH6OPT_BCMCS_SERVER_A:
	case DH6OPT_PANA_AGENT:
	case DH6OPT_LQ_CLIENT_LINK:
		// These options are plain arrays of IPv6 addresses, so the length must be a multiple of
		// 16; zero passes and lists none.
		if (optlen % 16) {
			nd_printf(" ?)");
			break;
		}
		for (u_int i = 0; i < optlen; i += 16)
			nd_printf(" %s", ip6addr_string(tp + i));
		nd_printf(")");
		break;

	case DH6OPT_LIFETIME:
	case DH6OPT_CLT_TIME:
		if (optlen != 4) {
			nd_printf(" ?)");
			break;
		}
		nd_printf(" %d)", (int)get_be32(tp));
		break;

	case DH6OPT_REMOTE_ID:
		if (optlen < 4) {
			nd_printf(" ?)");
			break;
		}
		nd_printf(" %d ", (int)get_be32(tp));
		dh6_hex_print(tp, 4, optlen, 10);
		nd_printf("...)");
		break;

	case DH6OPT_LQ_QUERY:
		// One byte of query type and a 16-byte link address precede the nested query options.
		if (optlen < 17) {
			nd_printf(" ?)");
			break;
		}
		switch (get_u8(tp)) {
		case 1:
			nd_printf(" by-address");
			break;
		case 2:
			nd_printf(" by-clientID");
			break;
		default:
			nd_printf(" type_%d", get_u8(tp));
			break;
		}
		nd_printf(" %s", ip6addr_string(tp + 1));
		if (optlen > 17)
			dhcp6opt_print_depth(tp + 17, tp + optlen, depth + 1);
		nd_printf(")");
		break;

	case DH6OPT_CLIENT_DATA:
		dhcp6opt_print_depth(tp, tp + optlen, depth + 1);
		nd_printf(")");
		break;

	case DH6OPT_LQ_RELAY_DATA:
		if (optlen < 16) {
			nd_printf(" ?)");
			break;
		}
		nd_printf(" %s ", ip6addr_string(tp));
		// The relayed message is not decoded here; up to 10 of its bytes are shown in hex after
		// the peer address.
		dh6_hex_print(tp, 16, optlen, 10);
		nd_printf("...)");
		break;

	case DH6OPT_AFTR_NAME:
		if (optlen < 3) {
			nd_printf(" ?)");
			break;
		}
		dh6_aftr_name_print(tp, optlen);
		nd_printf(")");
		break;

	default:
		nd_printf(")");
		break;
	}
}

static void dhcp6opt_print_depth(const u_char *cp, const u_char *ep, int depth)
{
	// An empty list is complete, not truncated, so it returns before the depth test and prints no
	// marker.
	if (cp == ep)
		return;
	// Depths 0 to 64 are followed and 65 is cut, with the same marker as a truncation.
	if (depth > DH6_MAX_DEPTH)
		goto trunc;
	while (cp < ep) {
		// Inside the loop cp is below ep, so the difference is positive and the cast to size_t
		// keeps its value.
		if ((size_t)(ep - cp) < 4 || !have_bytes(cp, 4))
			goto trunc;
		const u_int code = get_be16(cp);
		const u_int optlen = get_be16(cp + 2);
		const u_char *tp = cp + 4;
		/* ep never lies past the capture, so the data is captured too. */
		if ((size_t)(ep - tp) < optlen)
			goto trunc;
		nd_printf(" (%s", dhcp6opt_name((int)code));
		dh6opt_data_print(code, tp, optlen, depth);
		// The step is at least the 4 header bytes even for an empty option, so the loop ends. It
		// relies on optlen alone: a nested list that broke off does not stop the options after it.
		cp = tp + optlen;
	}
	return;
trunc:
	nd_printf("[|dhcp6ext]");
}

// Entry for callers that hold a bare option list. They must pass an ep no further than the end of
// the capture, because option data is checked against ep only.
void dhcp6opt_print(const u_char *cp, const u_char *ep)
{
	dhcp6opt_print_depth(cp, ep, 0);
}

/* ---- The message ------------------------------------------------------------ */

static void dhcp6_print_depth(const u_char *cp, u_int length, int depth)
{
	const u_char *ep = gndo->ndo_snapend;

	nd_printf("dhcp6");
	// The end is the nearer of capture end and message length. The pointers are compared first
	// because a negative difference would become a huge size_t; the test below needs the same
	// guard.
	if (ep >= cp && (size_t)(ep - cp) > length)
		ep = cp + length;
	if (ep < cp || (size_t)(ep - cp) < DH6_HDRLEN) {
		nd_printf("[|dhcp6]");
		return;
	}
	const u_int msgtype = get_u8(cp);
	const char *name = tok2str(dh6_msgtype_values, NULL, (int)msgtype);
	// Matches the keys of dh6_msgtype_values, so name is used only for a type found there.
	const bool named = msgtype >= 1 && msgtype <= 15;

	// Without verbose output the type is all that is shown, and the options are never walked.
	if (!gndo->ndo_vflag) {
		if (named)
			nd_printf(" %s", name);
		else
			nd_printf(" msgtype-%u", msgtype);
		return;
	}
	if (named)
		nd_printf(" %s (", name);
	else
		nd_printf(" msgtype-%u (", msgtype);

	if (msgtype == DH6_RELAY_FORW || msgtype == DH6_RELAY_REPLY) {
		if ((size_t)(ep - cp) < DH6_RELAY_HDRLEN) {
			nd_printf("[|dhcp6]");
			return;
		}
		// The link address starts after type and hop count, and the peer address 16 bytes later,
		// at 18. The hop count is not printed.
		nd_printf("linkaddr=%s", ip6addr_string(cp + 2));
		nd_printf(" peeraddr=%s", ip6addr_string(cp + 18));
		dhcp6opt_print_depth(cp + DH6_RELAY_HDRLEN, ep, depth);
	} else {
		// The first word holds the type in its top byte and the 24-bit transaction ID below it, so
		// the mask drops the type: 0x01123456 prints as xid=123456.
		nd_printf("xid=%x", get_be32(cp) & 0xffffff);
		dhcp6opt_print_depth(cp + DH6_HDRLEN, ep, depth);
	}
	nd_printf(")");
}

void dhcp6_print(const u_char *cp, u_int length)
{
	dhcp6_print_depth(cp, length, 0);
}

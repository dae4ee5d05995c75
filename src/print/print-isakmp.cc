/*
 * ISAKMP and IKE: IKE version 1 (RFC 2408, RFC 2409, with the IPsec DOI of
 * RFC 2407), IKE version 2 (RFC 4306) with its encrypted payloads decrypted
 * by the -E associations, and the UDP encapsulation of RFC 3948 (port 4500:
 * NAT keep-alives, non-ESP markers, ESP).
 *
 *  0               1               2               3
 * +---------------------------------------------------------------+
 * |                     Initiator Cookie (8)                      |
 * |                     Responder Cookie (8)                      |
 * +---------------+---------------+---------------+---------------+
 * | Next Payload  | MjVer | MnVer | Exchange Type |     Flags     |
 * +---------------+---------------+---------------+---------------+
 * |                          Message ID                           |
 * |                            Length                             |
 * +---------------------------------------------------------------+
 * then payloads, each with a generic header: next payload (1),
 * flags (1; 0x80 critical in IKEv2), payload length (2).
 */
#include <netdb.h>
#include <string.h>

#include "netdissect.h"

// Prints ISAKMP and IKE messages, alone or inside the UDP encapsulation of port 4500. The version
// in the header picks the IKEv1 or IKEv2 message printer, which prints a summary and, with -v,
// walks the payload chain. The walk checks that a payload is captured, calls the printer for its
// type and goes on where that printer says it ended; a null result ends the chain. Printers of
// nested structures start the walk again with an adjusted copy of the context. The cookie cache
// and the number buffer are static, so they are shared by all messages.
#define ISAKMP_HDRLEN 28
#define ISAKMP_GENLEN 4

/* Header offsets. */
#define ISAKMP_I_CK 0
#define ISAKMP_R_CK 8
#define ISAKMP_NP 16
#define ISAKMP_VERS 17
#define ISAKMP_ETYPE 18
#define ISAKMP_FLAGS 19
#define ISAKMP_MSGID 20
#define ISAKMP_LEN 24

#define ISAKMP_FLAG_E 0x01 /* IKEv1 encryption; IKEv2 tests it too */
#define ISAKMP_FLAG_C 0x02
#define ISAKMP_FLAG_I 0x08 /* IKEv2 initiator */
#define ISAKMP_FLAG_V 0x10
#define ISAKMP_FLAG_R 0x20
#define ISAKMP_CRITICAL 0x80

// Payload types, which index npstr and select a printer in npfunc. The IKEv2 types start at 33,
// but IKEv2 proposals and transforms still use 2 and 3, so isakmp_sub_print has to know the
// version to tell those apart.
enum {
	ISAKMP_NPTYPE_NONE = 0,
	ISAKMP_NPTYPE_SA = 1,
	ISAKMP_NPTYPE_P = 2,
	ISAKMP_NPTYPE_T = 3,
	ISAKMP_NPTYPE_KE = 4,
	ISAKMP_NPTYPE_ID = 5,
	ISAKMP_NPTYPE_CERT = 6,
	ISAKMP_NPTYPE_CR = 7,
	ISAKMP_NPTYPE_HASH = 8,
	ISAKMP_NPTYPE_SIG = 9,
	ISAKMP_NPTYPE_NONCE = 10,
	ISAKMP_NPTYPE_N = 11,
	ISAKMP_NPTYPE_D = 12,
	ISAKMP_NPTYPE_VID = 13,
	ISAKMP_NPTYPE_v2SA = 33,
	ISAKMP_NPTYPE_v2KE = 34,
	ISAKMP_NPTYPE_v2IDi = 35,
	ISAKMP_NPTYPE_v2IDr = 36,
	ISAKMP_NPTYPE_v2CERT = 37,
	ISAKMP_NPTYPE_v2CR = 38,
	ISAKMP_NPTYPE_v2AUTH = 39,
	ISAKMP_NPTYPE_v2NONCE = 40,
	ISAKMP_NPTYPE_v2N = 41,
	ISAKMP_NPTYPE_v2D = 42,
	ISAKMP_NPTYPE_v2VID = 43,
	ISAKMP_NPTYPE_v2TS_I = 44,
	ISAKMP_NPTYPE_v2TS_R = 45,
	ISAKMP_NPTYPE_v2E = 46,
	ISAKMP_NPTYPE_v2CP = 47,
	ISAKMP_NPTYPE_v2EAP = 48,
};

#define IPSEC_DOI 1
#define IPSECDOI_SIT_IDENTITY_ONLY 1
#define IPSECDOI_PROTO_ISAKMP 1
#define IPSECDOI_PROTO_IPSEC_AH 2
#define IPSECDOI_PROTO_IPSEC_ESP 3
#define IPSECDOI_PROTO_IPCOMP 4

#define ISAKMP_NTYPE_NO_PROPOSAL_CHOSEN 14
#define IPSECDOI_NTYPE_RESPONDER_LIFETIME 24576
#define IPSECDOI_NTYPE_REPLAY_STATUS 24577

// IKEv1 identification types; they also index ipsecidtypestr, so the two must stay in step.
enum {
	IPSECDOI_ID_IPV4_ADDR = 1,
	IPSECDOI_ID_FQDN = 2,
	IPSECDOI_ID_USER_FQDN = 3,
	IPSECDOI_ID_IPV4_ADDR_SUBNET = 4,
	IPSECDOI_ID_IPV6_ADDR = 5,
	IPSECDOI_ID_IPV6_ADDR_SUBNET = 6,
	IPSECDOI_ID_IPV4_ADDR_RANGE = 7,
	IPSECDOI_ID_IPV6_ADDR_RANGE = 8,
};

// The transform type of an IKEv2 transform selects the table that names its transform ID; the same
// values index ikev2_t_type_map.
enum {
	IV2_T_ENCR = 1,
	IV2_T_PRF = 2,
	IV2_T_INTEG = 3,
	IV2_T_DH = 4,
	IV2_T_ESN = 5,
};

enum {
	ID_IPV4_ADDR = 1,
	ID_FQDN = 2,
	ID_RFC822_ADDR = 3,
	ID_IPV6_ADDR = 5,
	ID_DER_ASN1_DN = 9,
	ID_DER_ASN1_GN = 10,
	ID_KEY_ID = 11,
};

/*
 * Nested payload chains (proposals in an SA, transforms in a proposal,
 * a message inside a notification) are printed by recursion; real messages
 * nest a few levels, deeper nesting is cut off.
 */
#define ISAKMP_MAX_DEPTH 32

/* ---- Names --------------------------------------------------------------------- */

#define NAMES(a) (a), (sizeof(a) / sizeof((a)[0]))

// Indexed by payload type. The payNN entries hold the places of 14 to 32 so that v2sa lands on 33;
// the assertion below catches a lost or added entry, though not two that are swapped.
static const char *const npstr[] = {
	"none", "sa", "p", "t", "ke", "id", "cert", "cr", "hash", "sig", "nonce", "n", "d", "vid",
	"pay14", "pay15", "pay16", "pay17", "pay18", "pay19", "pay20", "pay21", "pay22", "pay23",
	"pay24", "pay25", "pay26", "pay27", "pay28", "pay29", "pay30", "pay31", "pay32",
	"v2sa", "v2ke", "v2IDi", "v2IDr", "v2cert", "v2cr", "v2auth", "v2nonce", "v2n", "v2d",
	"v2vid", "v2TSi", "v2TSr", "v2e", "v2cp", "v2eap",
};
static_assert(sizeof(npstr) / sizeof(npstr[0]) == 49);

// Indexed by exchange type. The NULL run covers 6 to 31, which puts oakley-quick at 32 and
// ikev2_init at 34. A NULL entry prints as its number, for example "#7".
static const char *const etypestr[] = {
	"none", "base", "ident", "auth", "agg", "inf", NULL, NULL, NULL, NULL, NULL, NULL, NULL,
	NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
	NULL, NULL, NULL, NULL, "oakley-quick", "oakley-newgroup", "ikev2_init", "ikev2_auth",
	"child_sa", "inf2",
};
static_assert(sizeof(etypestr) / sizeof(etypestr[0]) == 38);

static const char *const protoidstr[] = {
	NULL, "isakmp", "ipsec-ah", "ipsec-esp", "ipcomp",
};

// This table and the ones after it are indexed by transform ID. The IKEv1 printer picks one by the
// protocol of the enclosing proposal, the IKEv2 printer by the transform type.
static const char *const ikev1_p_map[] = { NULL, "ike" };
static const char *const ah_p_map[] = {
	NULL, "(reserved)", "md5", "sha", "1des", "sha2-256", "sha2-384", "sha2-512",
};
static const char *const esp_p_map[] = {
	NULL, "1des-iv64", "1des", "3des", "rc5", "idea", "cast", "blowfish", "3idea", "1des-iv32",
	"rc4", "null", "aes",
};
static const char *const ipcomp_p_map[] = { NULL, "oui", "deflate", "lzs" };
static const char *const prf_p_map[] = {
	NULL, "hmac-md5", "hmac-sha", "hmac-tiger", "aes128_xcbc",
};
static const char *const integ_p_map[] = {
	NULL, "hmac-md5", "hmac-sha", "dec-mac", "kpdk-md5", "aes-xcbc",
};
// Here 0 is a real value with a name, unlike in the neighbouring tables, where slot 0 is NULL.
static const char *const esn_p_map[] = { "no-esn", "esn" };
static const char *const dh_p_map[] = {
	NULL, "modp768", "modp1024", "EC2N 2^155", "EC2N 2^185", "modp1536", "iana-grp06",
	"iana-grp07", "iana-grp08", "iana-grp09", "iana-grp10", "iana-grp11", "iana-grp12",
	"iana-grp13", "modp2048", "modp3072", "modp4096", "modp6144", "modp8192",
};
static const char *const ikev2_t_type_map[] = { NULL, "encr", "prf", "integ", "dh", "esn" };

static const char *const ipsecidtypestr[] = {
	NULL, "IPv4", "FQDN", "user FQDN", "IPv4net", "IPv6", "IPv6net", "IPv4range", "IPv6range",
	"ASN1 DN", "ASN1 GN", "keyid",
};

static const char *const certstr[] = {
	"none", "pkcs7", "pgp", "dns", "x509sign", "x509ke", "kerberos", "crl", "arl", "spki",
	"x509attr",
};

// The four notify tables each cover the start of one number range; ikev1_notify_type subtracts the
// start of the range before it looks up a name.
static const char *const notify_error_str[] = {
	NULL, "INVALID-PAYLOAD-TYPE", "DOI-NOT-SUPPORTED", "SITUATION-NOT-SUPPORTED",
	"INVALID-COOKIE", "INVALID-MAJOR-VERSION", "INVALID-MINOR-VERSION", "INVALID-EXCHANGE-TYPE",
	"INVALID-FLAGS", "INVALID-MESSAGE-ID", "INVALID-PROTOCOL-ID", "INVALID-SPI",
	"INVALID-TRANSFORM-ID", "ATTRIBUTES-NOT-SUPPORTED", "NO-PROPOSAL-CHOSEN",
	"BAD-PROPOSAL-SYNTAX", "PAYLOAD-MALFORMED", "INVALID-KEY-INFORMATION",
	"INVALID-ID-INFORMATION", "INVALID-CERT-ENCODING", "INVALID-CERTIFICATE",
	"CERT-TYPE-UNSUPPORTED", "INVALID-CERT-AUTHORITY", "INVALID-HASH-INFORMATION",
	"AUTHENTICATION-FAILED", "INVALID-SIGNATURE", "ADDRESS-NOTIFICATION", "NOTIFY-SA-LIFETIME",
	"CERTIFICATE-UNAVAILABLE", "UNSUPPORTED-EXCHANGE-TYPE", "UNEQUAL-PAYLOAD-LENGTHS",
};
static const char *const ipsec_notify_error_str[] = { "RESERVED" };
static const char *const notify_status_str[] = { "CONNECTED" };
static const char *const ipsec_notify_status_str[] = {
	"RESPONDER-LIFETIME", "REPLAY-STATUS", "INITIAL-CONTACT",
};

static const char *const v2_auth[] = { "invalid", "rsasig", "shared-secret", "dsssig" };

/* "#%d" of a number without a name; one static buffer. */
static const char *numstr(int x)
{
	// The next call overwrites the result, so one ND_PRINT may use at most one value that can come
	// from here. The longest text, "#-2147483648", takes 13 bytes with its terminator and fits.
	static char buf[20];
	nd_snprintf(buf, sizeof(buf), "#%d", x);
	return buf;
}

static const char *str_or_id(u_int x, const char *const *tab, size_t n)
{
	// Covers both ways a name can be missing: a number past the table and a NULL gap inside it.
	// The bound is tested first, since x comes straight from the packet.
	if (x < n && tab[x] != NULL)
		return tab[x];
	return numstr((int)x);
}
// The table argument must be a true array: NAMES takes its size with sizeof, which would give a
// wrong count for a pointer.
#define STR_OR_ID(x, tab) str_or_id((u_int)(x), NAMES(tab))
#define NPSTR(x) STR_OR_ID(x, npstr)
#define PROTOIDSTR(x) STR_OR_ID(x, protoidstr)

/* ---- Attribute maps ------------------------------------------------------------ */

struct attrmap {
	const char *type;
	// The number of slots of value that may be looked up, including the NULL at 0. With 0 here, a
	// short-form value is always printed in hex.
	u_int nvalue;
	const char *value[30];
};

// Shared by the "group desc" entries of both IKEv1 maps. It has 18 slots, so a name added here
// also needs the count of 18 raised in both places.
#define GROUP_NAMES                                                                     \
	{ NULL, "modp768", "modp1024", "EC2N 2^155", "EC2N 2^185", "modp1536", "iana-grp06", \
		"iana-grp07", "iana-grp08", "iana-grp09", "iana-grp10", "iana-grp11",       \
		"iana-grp12", "iana-grp13", "modp2048", "modp3072", "modp4096", "modp6144" }

// Attributes of an ISAKMP proposal's transforms, indexed by attribute type. The order carries the
// meaning: type 1 is "enc" here but "lifetype" in ipsec_t_map.
static const struct attrmap oakley_t_map[] = {
	{ NULL, 0, { NULL } },
	{ "enc", 8, { NULL, "1des", "idea", "blowfish", "rc5", "3des", "cast", "aes" } },
	{ "hash", 7, { NULL, "md5", "sha1", "tiger", "sha2-256", "sha2-384", "sha2-512" } },
	{ "auth", 6, { NULL, "preshared", "dss", "rsa sig", "rsa enc", "rsa enc revised" } },
	{ "group desc", 18, GROUP_NAMES },
	{ "group type", 4, { NULL, "MODP", "ECP", "EC2N" } },
	{ "group prime", 0, { NULL } },
	{ "group gen1", 0, { NULL } },
	{ "group gen2", 0, { NULL } },
	{ "group curve A", 0, { NULL } },
	{ "group curve B", 0, { NULL } },
	{ "lifetype", 3, { NULL, "sec", "kb" } },
	{ "lifeduration", 0, { NULL } },
	{ "prf", 0, { NULL } },
	{ "keylen", 0, { NULL } },
	{ "field", 0, { NULL } },
	{ "order", 0, { NULL } },
};
static_assert(sizeof(oakley_t_map) / sizeof(oakley_t_map[0]) == 17);

// Attributes for transforms of the AH, ESP and IPComp protocols, indexed by attribute type;
// ikev1_t_print falls back to this map when it knows the protocol but has no map of its own for
// it.
static const struct attrmap ipsec_t_map[] = {
	{ NULL, 0, { NULL } },
	{ "lifetype", 3, { NULL, "sec", "kb" } },
	{ "life", 0, { NULL } },
	{ "group desc", 18, GROUP_NAMES },
	{ "enc mode", 3, { NULL, "tunnel", "transport" } },
	{ "auth", 5, { NULL, "hmac-md5", "hmac-sha1", "1des-mac", "keyed" } },
	{ "keylen", 0, { NULL } },
	{ "rounds", 0, { NULL } },
	{ "dictsize", 0, { NULL } },
	{ "privalg", 0, { NULL } },
};
static_assert(sizeof(ipsec_t_map) / sizeof(ipsec_t_map[0]) == 10);

// Attributes of IKEv2 encryption transforms. Type 14 is the one with a name, and the empty entries
// put it at that index. The bytes 80 0e 01 00 print as "(type=keylen value=0100)", as no value
// names exist.
static const struct attrmap encr_t_map[] = {
	{ NULL, 0, { NULL } }, { NULL, 0, { NULL } }, { NULL, 0, { NULL } }, { NULL, 0, { NULL } },
	{ NULL, 0, { NULL } }, { NULL, 0, { NULL } }, { NULL, 0, { NULL } }, { NULL, 0, { NULL } },
	{ NULL, 0, { NULL } }, { NULL, 0, { NULL } }, { NULL, 0, { NULL } }, { NULL, 0, { NULL } },
	{ NULL, 0, { NULL } }, { NULL, 0, { NULL } }, { "keylen", 0, { NULL } },
};
static_assert(sizeof(encr_t_map) / sizeof(encr_t_map[0]) == 15);

/* ---- Cookie cache -------------------------------------------------------------- */

/*
 * Which address started each IKEv1 exchange, by initiator cookie: the
 * last 20 exchanges, the oldest overwritten first.
 */
#define MAXINITIATORS 20
// An address in a form that can be compared whole: a 4-byte address leaves the other 12 bytes
// zero.
struct isakmp_addr {
	int family; /* 4, 6, or 0 when unknown */
	u_char addr[16];
};
static struct {
	u_char initiator[8];
	struct isakmp_addr iaddr;
	struct isakmp_addr raddr;
} cookiecache[MAXINITIATORS];
// The slot the next new exchange goes to; it wraps from 19 to 0.
static int ninitiator;

/*
 * The packet's source or destination address: the enclosing header, of the
 * family ipver, was captured by the network printer.
 */
static int isakmp_ip_addr(const u_char *bp2, int ipver, int src, struct isakmp_addr *a)
{
	// Clearing first matters beyond the failure case: cookie_sidecheck compares all 16 bytes, so
	// the tail behind an IPv4 address must not hold leftovers.
	memset(a, 0, sizeof(*a));
	if (bp2 == NULL || (ipver != ND_IPV4 && ipver != ND_IPV6))
		return 0;
	const struct ip_endpoints ep = ip_endpoints_of(bp2, ipver);
	a->family = ipver;
	// Copies as many bytes as the family's addresses have, which leaves the zeroed tail in place
	// for IPv4.
	memcpy(a->addr, src ? ep.src : ep.dst, ep.alen);
	return 1;
}

static int cookie_find(const u_char *in)
{
	// A linear search over all slots, used or not. The caller must have the 8 cookie bytes
	// captured, as memcmp reads them directly.
	for (int i = 0; i < MAXINITIATORS; i++)
		if (memcmp(in, cookiecache[i].initiator, 8) == 0)
			return i;
	return -1;
}

static void cookie_record(const u_char *in, const u_char *bp2, int ipver)
{
	const int i = cookie_find(in);
	// A cookie that is already cached keeps its entry and addresses; only the write position
	// moves, to the slot after it.
	if (i >= 0) {
		ninitiator = (i + 1) % MAXINITIATORS;
		return;
	}
	struct isakmp_addr src, dst;
	// Both addresses are fetched before the cache is touched, so a failure leaves no half-written
	// entry behind.
	if (!isakmp_ip_addr(bp2, ipver, 1, &src) || !isakmp_ip_addr(bp2, ipver, 0, &dst))
		return;
	memcpy(cookiecache[ninitiator].initiator, in, 8);
	cookiecache[ninitiator].iaddr = src;
	cookiecache[ninitiator].raddr = dst;
	ninitiator = (ninitiator + 1) % MAXINITIATORS;
}

/* True when the packet comes from the entry's initiator (or responder). */
static int cookie_sidecheck(int i, const u_char *bp2, int ipver, int initiator)
{
	struct isakmp_addr src;
	if (!isakmp_ip_addr(bp2, ipver, 1, &src))
		return 0;
	const struct isakmp_addr *a = initiator ? &cookiecache[i].iaddr : &cookiecache[i].raddr;
	// The family is compared as well as the bytes, so an IPv4 address cannot match an IPv6 address
	// that starts with the same 4 bytes and ends in zeros.
	return a->family == src.family && memcmp(a->addr, src.addr, 16) == 0;
}

static int iszero(const u_char *p, size_t l)
{
	while (l-- > 0)
		if (*p++)
			return 0;
	return 1;
}

/* ---- Helpers ---------------------------------------------------------------------- */

static void hexprint(netdissect_options *ndo, const u_char *loc, size_t len)
{
	for (size_t i = 0; i < len; i++)
		ND_PRINT("%02x", get_u8(loc + i));
}

/* The len bytes at loc in hex; 0 when they were not all captured. */
static int rawprint(netdissect_options *ndo, const u_char *loc, size_t len)
{
	// The check comes before any output, so on failure nothing of the data has been printed and
	// the caller can add its truncation mark.
	if (!have_bytes(ndo, loc, len))
		return 0;
	hexprint(ndo, loc, len);
	return 1;
}

/* The first bytes and the last 20 of the data from cp to ep. */
static int ike_show_somedata(netdissect_options *ndo, const u_char *cp, const u_char *ep)
{
	if (ep < cp)
		return 0;
	const size_t total = (size_t)(ep - cp);
	// Up to 10 bytes from the front, then up to 20 from the back without repeating any. For 100
	// bytes this prints 0 to 9 and 80 to 99. For 25 bytes the tail would start at 5, inside the
	// first part, so it is moved to 10 and shortened to 15. For 8 bytes the tail is empty.
	size_t len = total > 10 ? 10 : total;
	size_t endoff = total >= 20 ? total - 20 : 0;
	size_t elen = 20;
	if (endoff < len) {
		endoff = len;
		elen = total - len;
	}
	ND_PRINT(" data=(");
	if (!rawprint(ndo, cp, len))
		return 0;
	ND_PRINT("...");
	if (elen && !rawprint(ndo, cp + endoff, elen))
		return 0;
	ND_PRINT(")");
	return 1;
}

static int isakmp_isprint(u_int c)
{
	// Limits output to printable ASCII, 0x20 to 0x7e, so that packet data cannot send control
	// characters to the terminal.
	return c >= 0x20 && c < 0x7f;
}

/* ---- Attributes ----------------------------------------------------------------------- */

/*
 * One data attribute at p, no further than ep2 (the payload's end, all of
 * it captured).  An attribute running past ep2 prints "[|attr]" and returns
 * ep2 + 1, which ends the caller's walk.
 */
static const u_char *ikev1_attrmap_print(netdissect_options *ndo, const u_char *p,
    const u_char *ep2, const struct attrmap *map, size_t nmap)
{
	// Type and length (or type and value) take 4 bytes. The order test comes first because the
	// difference is converted to an unsigned size, where a negative one would look huge.
	if (ep2 < p || (size_t)(ep2 - p) < 4) {
		ND_PRINT("[|attr]");
		return ep2 + 1;
	}
	// The top bit of the type selects the form. When set, the 2 bytes after the type are the value
	// and the attribute is 4 bytes long; when clear, they are the length of the data that follows.
	const int tv = (get_u8(p) & 0x80) != 0;
	const size_t totlen = tv ? 4 : 4 + (size_t)get_be16(p + 2);
	if ((size_t)(ep2 - p) < totlen) {
		ND_PRINT("[|attr]");
		return ep2 + 1;
	}

	ND_PRINT("(");
	// The form bit is masked off to get the type. With oakley_t_map, 80 0b 00 01 gives type 11 and
	// value 1 and prints "(type=lifetype value=sec)".
	const u_int t = get_be16(p) & 0x7fff;
	if (map != NULL && t < nmap && map[t].type != NULL)
		ND_PRINT("type=%s ", map[t].type);
	else
		ND_PRINT("type=#%d ", (int)t);
	if (tv) {
		ND_PRINT("value=");
		const u_int v = get_be16(p + 2);
		// A name needs a known type, a value below the map's count and a slot that is not NULL;
		// the test against 30 is the size of the value array. Failing any of these, the raw 2
		// bytes are printed in hex.
		if (map != NULL && t < nmap && v < map[t].nvalue && v < 30 && map[t].value[v] != NULL)
			ND_PRINT("%s", map[t].value[v]);
		else
			hexprint(ndo, p + 2, 2);
	} else {
		// For 00 0c 00 04 00 00 70 80, totlen is 8 and oakley_t_map gives "(type=lifeduration
		// len=4 value=00007080)".
		ND_PRINT("len=%d value=", (int)(totlen - 4));
		hexprint(ndo, p + 4, totlen - 4);
	}
	ND_PRINT(")");
	return p + totlen;
}

/* The attributes of a transform from cp to its end; "..." when cut by the capture. */
static const u_char *isakmp_attrs_print(netdissect_options *ndo, const u_char *cp,
    const u_char *ep, const u_char *ep2, const struct attrmap *map, size_t nmap)
{
	// Attributes carry no count, so the end of the transform is what ends the loop. Each call
	// returns a later position, at least 4 bytes on or just past ep2.
	while (cp < ep && cp < ep2)
		cp = ikev1_attrmap_print(ndo, cp, ep2, map, nmap);
	if (ep < ep2)
		ND_PRINT("...");
	return cp;
}

/* ---- Payload chains ------------------------------------------------------------------------ */

struct isakmp_walk {
	// Stays the same in nested walks, since ikev2_e_print reads the flags and both cookies through
	// it.
	const u_char *base; /* the ISAKMP header of the message */
	const u_char *ep;   /* the end of the captured message */
	uint32_t phase;
	// 0 at the start of a message; ikev1_sa_print sets it in the copy for its proposals.
	uint32_t doi;
	// The protocol of the enclosing proposal, which ikev1_t_print needs to name transform IDs and
	// attributes. The proposal printers set it in a copy, so it does not leak into payloads after
	// the proposal.
	uint32_t proto;
	int depth; /* of the payloads printed, for their indentation */
	// Separate from depth, because a message inside a notification starts again at depth 0 but
	// must go on counting towards ISAKMP_MAX_DEPTH.
	int nest;  /* chains and messages entered, bounded */
};

static void isakmp_print_depth(netdissect_options *ndo, const u_char *bp, u_int length,
    const u_char *bp2, int ipver, int nest);
static const u_char *ikev1_sub_print(netdissect_options *ndo, u_int np, const u_char *ext,
    const struct isakmp_walk *w);
static const u_char *ikev2_sub_print(netdissect_options *ndo, u_int np, const u_char *ext,
    const struct isakmp_walk *w);

/* A payload printer: ext at its generic header, item_len its length. */
typedef const u_char *(*isakmp_payload_printer)(netdissect_options *ndo, u_int tpay,
    const u_char *ext, u_int item_len, const struct isakmp_walk *w);

static const u_char *isakmp_trunc(netdissect_options *ndo, u_int tpay)
{
	// The null result lets a printer report the cut and end the chain in one return statement;
	// isakmp_sub_print passes it outwards.
	ND_PRINT(" [|%s]", NPSTR(tpay));
	return NULL;
}

static void ikev2_name_print(netdissect_options *ndo, const char *name, const u_char *ext)
{
	// The critical bit sits in the second byte of the generic header. The walk has already checked
	// that those 4 bytes are captured.
	ND_PRINT("%s%s:", name, (get_u8(ext + 1) & ISAKMP_CRITICAL) ? "[C]" : "");
}

/* -- IKEv1 -- */

static const u_char *ikev1_sa_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	ND_PRINT("%s:", NPSTR(ISAKMP_NPTYPE_SA));
	if (!have_bytes(ndo, ext, 12))
		return isakmp_trunc(ndo, ISAKMP_NPTYPE_SA);
	const uint32_t doi = get_be32(ext + 4);
	const uint32_t sit = get_be32(ext + 8);
	// The situation bits and the proposals are decoded for the IPsec DOI alone; for another DOI
	// the raw numbers are printed and the rest is skipped by the payload's length.
	if (doi != IPSEC_DOI) {
		ND_PRINT(" doi=%d", (int)doi);
		ND_PRINT(" situation=%u", sit);
		return ext + item_len;
	}
	ND_PRINT(" doi=ipsec");
	ND_PRINT(" situation=");
	// Counts the names printed so far, to put a "+" between them: a situation of 3 prints
	// "identity+secrecy".
	int t = 0;
	if (sit & 0x01) {
		ND_PRINT("identity");
		t++;
	}
	if (sit & 0x02) {
		ND_PRINT("%ssecrecy", t ? "+" : "");
		t++;
	}
	if (sit & 0x04)
		ND_PRINT("%sintegrity", t ? "+" : "");

	const u_char *np = ext + 12;
	// With a situation other than identity-only, a 4-byte identifier is read first and the
	// proposals are taken to start at offset 16 instead of 12.
	if (sit != IPSECDOI_SIT_IDENTITY_ONLY) {
		if (!have_bytes(ndo, ext + 12, 4))
			return isakmp_trunc(ndo, ISAKMP_NPTYPE_SA);
		ND_PRINT(" ident=%u", get_be32(ext + 12));
		np += 4;
	}
	// A copy, so the DOI set here applies to the nested proposals and not to the payloads that
	// follow this one.
	struct isakmp_walk sub = *w;
	sub.doi = doi;
	// The result is where the proposal chain ended, and the outer walk resumes there; item_len is
	// not used on this path.
	return ikev1_sub_print(ndo, ISAKMP_NPTYPE_P, np, &sub);
}

static const u_char *ikev1_p_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	ND_PRINT("%s:", NPSTR(ISAKMP_NPTYPE_P));
	if (!have_bytes(ndo, ext, 8))
		return isakmp_trunc(ndo, ISAKMP_NPTYPE_P);
	const u_int prot_id = get_u8(ext + 5);
	const u_int spi_size = get_u8(ext + 6);
	ND_PRINT(" #%d protoid=%s transform=%d", get_u8(ext + 4), PROTOIDSTR(prot_id), get_u8(ext + 7));
	if (spi_size) {
		ND_PRINT(" spi=");
		// The SPI length is a byte from the packet that the earlier 8-byte check did not cover, so
		// rawprint tests the capture again.
		if (!rawprint(ndo, ext + 8, spi_size))
			return isakmp_trunc(ndo, ISAKMP_NPTYPE_P);
	}
	struct isakmp_walk sub = *w;
	sub.proto = prot_id;
	// The transforms start right after the SPI: with a 4-byte SPI, at offset 12. As in
	// ikev1_sa_print, the end of the nested chain is the position returned.
	return ikev1_sub_print(ndo, ISAKMP_NPTYPE_T, ext + 8 + spi_size, &sub);
}

static const u_char *ikev1_t_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	ND_PRINT("%s:", NPSTR(ISAKMP_NPTYPE_T));
	if (!have_bytes(ndo, ext, 8))
		return isakmp_trunc(ndo, ISAKMP_NPTYPE_T);
	const u_int t_no = get_u8(ext + 4);
	const u_int t_id = get_u8(ext + 5);
	const char *idstr = NULL;
	const struct attrmap *map = NULL;
	size_t nmap = 0;
	// The protocol stored by ikev1_p_print decides which table names the transform ID. For any
	// other protocol idstr stays NULL, and both the ID and the attribute types print as numbers.
	switch (w->proto) {
	case IPSECDOI_PROTO_ISAKMP:
		idstr = STR_OR_ID(t_id, ikev1_p_map);
		map = oakley_t_map;
		nmap = sizeof(oakley_t_map) / sizeof(oakley_t_map[0]);
		break;
	case IPSECDOI_PROTO_IPSEC_AH:
		idstr = STR_OR_ID(t_id, ah_p_map);
		break;
	case IPSECDOI_PROTO_IPSEC_ESP:
		idstr = STR_OR_ID(t_id, esp_p_map);
		break;
	case IPSECDOI_PROTO_IPCOMP:
		idstr = STR_OR_ID(t_id, ipcomp_p_map);
		break;
	}
	// A known protocol without a map of its own, that is AH, ESP or IPComp, uses the IPsec
	// attributes.
	if (idstr != NULL && map == NULL) {
		map = ipsec_t_map;
		nmap = sizeof(ipsec_t_map) / sizeof(ipsec_t_map[0]);
	}
	if (idstr != NULL)
		ND_PRINT(" #%d id=%s ", (int)t_no, idstr);
	else
		ND_PRINT(" #%d id=%d ", (int)t_no, (int)t_id);
	return isakmp_attrs_print(ndo, ext + 8, w->ep, ext + item_len, map, nmap);
}

/* KE, hash, signature, vendor ID: the length and, at -vvv, the data. */
static const u_char *ikev1_data_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w, const char *label)
{
	ND_PRINT("%s:", NPSTR(tpay));
	// item_len counts the 4-byte generic header, so the length shown is that of the data alone.
	// The walk calls printers only for an item_len above 4.
	ND_PRINT(" %s=%d", label, (int)item_len - 4);
	if (ndo->ndo_vflag > 2 && item_len > 4) {
		ND_PRINT(" ");
		if (!rawprint(ndo, ext + 4, item_len - 4))
			return isakmp_trunc(ndo, tpay);
	}
	return ext + item_len;
}

static const u_char *ikev1_ke_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	return ikev1_data_print(ndo, ISAKMP_NPTYPE_KE, ext, item_len, w, "key len");
}

static const u_char *ikev1_hash_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	// Serves hash, signature and vendor ID payloads, so it passes tpay on to get the right name
	// printed.
	return ikev1_data_print(ndo, tpay, ext, item_len, w, "len");
}

static const u_char *ikev1_id_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	ND_PRINT("%s:", NPSTR(ISAKMP_NPTYPE_ID));
	if (!have_bytes(ndo, ext, 8))
		return isakmp_trunc(ndo, ISAKMP_NPTYPE_ID);
	const u_int idtype = get_u8(ext + 4);
	const u_int proto_id = get_u8(ext + 5);
	ND_PRINT(" idtype=%s", STR_OR_ID(idtype, ipsecidtypestr));
	if (proto_id) {
		// The lookup depends on the protocol database of the host and returns NULL for a number it
		// does not hold; the protocol is then left out of the output.
		const struct protoent *pe = getprotobynumber((int)proto_id);
		if (pe != NULL)
			ND_PRINT(" protoid=%s", pe->p_name);
	} else {
		ND_PRINT(" protoid=%s", "0");
	}
	ND_PRINT(" port=%d", get_be16(ext + 6));

	// The data starts at offset 8, so a payload without any is finished here, before the
	// subtraction below could go negative.
	if (item_len <= 8)
		return ext + item_len;
	const int len = (int)item_len - 8;
	const u_char *data = ext + 8;
	if (!have_bytes(ndo, data, (size_t)len))
		return isakmp_trunc(ndo, ISAKMP_NPTYPE_ID);
	// The cases below test len against the bytes they read. The capture check above covers only
	// len bytes, so a 3-byte IPv4 identity prints "[bad: < 4]" instead of being read as 4.
	switch (idtype) {
	case IPSECDOI_ID_IPV4_ADDR:
		if (len < 4)
			ND_PRINT(" len=%d [bad: < 4]", len);
		else
			ND_PRINT(" len=%d %s", len, ipaddr_string(data));
		break;
	case IPSECDOI_ID_FQDN:
	case IPSECDOI_ID_USER_FQDN:
		ND_PRINT(" len=%d ", len);
		// The name has no terminator in the packet, so it is printed by count and one character at
		// a time through safeputchar.
		for (int i = 0; i < len; i++)
			safeputchar(get_u8(data + i));
		break;
	case IPSECDOI_ID_IPV4_ADDR_SUBNET:
		if (len < 8)
			ND_PRINT(" len=%d [bad: < 8]", len);
		else
			ND_PRINT(" len=%d %s/%u.%u.%u.%u", len, ipaddr_string(data), get_u8(data + 4),
			    get_u8(data + 5), get_u8(data + 6), get_u8(data + 7));
		break;
	case IPSECDOI_ID_IPV6_ADDR:
		if (len < 16)
			ND_PRINT(" len=%d [bad: < 16]", len);
		else
			ND_PRINT(" len=%d %s", len, ip6addr_string(data));
		break;
	case IPSECDOI_ID_IPV6_ADDR_SUBNET:
		/* An address and a mask of 16 bytes each. */
		if (len < 32)
			ND_PRINT(" len=%d [bad: < 32]", len);
		else
			ND_PRINT(" len=%d %s/0x%08x%08x%08x%08x", len, ip6addr_string(data),
			    get_be32(data + 16), get_be32(data + 20), get_be32(data + 24),
			    get_be32(data + 28));
		break;
	case IPSECDOI_ID_IPV4_ADDR_RANGE:
		if (len < 8) {
			ND_PRINT(" len=%d [bad: < 8]", len);
		} else {
			ND_PRINT(" len=%d %s-", len, ipaddr_string(data));
			ND_PRINT("%s", ipaddr_string(data + 4));
		}
		break;
	case IPSECDOI_ID_IPV6_ADDR_RANGE:
		if (len < 32) {
			ND_PRINT(" len=%d [bad: < 32]", len);
		} else {
			ND_PRINT(" len=%d %s-", len, ip6addr_string(data));
			ND_PRINT("%s", ip6addr_string(data + 16));
		}
		break;
	default:
		ND_PRINT(" len=%d", len);
		if (ndo->ndo_vflag > 2) {
			ND_PRINT(" ");
			hexprint(ndo, data, (size_t)len);
		}
		break;
	}
	return ext + item_len;
}

static const u_char *ikev1_cert_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	ND_PRINT("%s:", NPSTR(tpay));
	if (!have_bytes(ndo, ext, 5))
		return isakmp_trunc(ndo, tpay);
	// The length shown includes the certificate type byte, and so does the hex dump below, which
	// starts at offset 4.
	ND_PRINT(" len=%d", (int)item_len - 4);
	ND_PRINT(" type=%s", STR_OR_ID(get_u8(ext + 4), certstr));
	if (ndo->ndo_vflag > 2 && item_len > 4) {
		ND_PRINT(" ");
		if (!rawprint(ndo, ext + 4, item_len - 4))
			return isakmp_trunc(ndo, tpay);
	}
	return ext + item_len;
}

static const u_char *ikev1_nonce_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	ND_PRINT("%s:", NPSTR(ISAKMP_NPTYPE_NONCE));
	ND_PRINT(" n len=%d", (int)item_len - 4);
	if (item_len > 4) {
		if (ndo->ndo_vflag > 2) {
			ND_PRINT(" ");
			if (!rawprint(ndo, ext + 4, item_len - 4))
				return isakmp_trunc(ndo, ISAKMP_NPTYPE_NONCE);
		} else if (ndo->ndo_vflag == 2) {
			ND_PRINT(" ");
			if (!ike_show_somedata(ndo, ext + 4, w->ep))
				return isakmp_trunc(ndo, ISAKMP_NPTYPE_NONCE);
		}
	}
	return ext + item_len;
}

static const char *ikev1_notify_type(u_int type, int ipsec)
{
	// Each range has its own table, indexed from the start of the range: 14 gives
	// "NO-PROPOSAL-CHOSEN", 16384 "CONNECTED" and 24577 "REPLAY-STATUS". Names from the IPsec
	// tables are used only when ipsec is set.
	if (type < 8192)
		return STR_OR_ID(type, notify_error_str);
	if (type < 16384)
		return ipsec ? STR_OR_ID(type - 8192, ipsec_notify_error_str) : numstr((int)type);
	if (type < 24576)
		return STR_OR_ID(type - 16384, notify_status_str);
	if (type < 32768 && ipsec)
		return STR_OR_ID(type - 24576, ipsec_notify_status_str);
	return numstr((int)type);
}

static const u_char *ikev1_n_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	ND_PRINT("%s:", NPSTR(ISAKMP_NPTYPE_N));
	if (!have_bytes(ndo, ext, 12))
		return isakmp_trunc(ndo, ISAKMP_NPTYPE_N);
	const uint32_t doi = get_be32(ext + 4);
	const u_int proto = get_u8(ext + 8);
	const u_int spi_size = get_u8(ext + 9);
	const u_int type = get_be16(ext + 10);

	// For a foreign DOI the protocol stays a number and the notification data is not decoded, as
	// the types below belong to the IPsec DOI.
	if (doi != IPSEC_DOI) {
		ND_PRINT(" doi=%d", (int)doi);
		ND_PRINT(" proto=%d", (int)proto);
		ND_PRINT(" type=%s", ikev1_notify_type(type, 0));
		if (spi_size) {
			ND_PRINT(" spi=");
			if (!rawprint(ndo, ext + 12, spi_size))
				return isakmp_trunc(ndo, ISAKMP_NPTYPE_N);
		}
		return ext + item_len;
	}

	ND_PRINT(" doi=ipsec");
	ND_PRINT(" proto=%s", PROTOIDSTR(proto));
	ND_PRINT(" type=%s", ikev1_notify_type(type, 1));
	if (spi_size) {
		ND_PRINT(" spi=");
		if (!rawprint(ndo, ext + 12, spi_size))
			return isakmp_trunc(ndo, ISAKMP_NPTYPE_N);
	}

	/* Notification data: whatever follows the SPI in the captured message. */
	const u_char *cp = ext + 12 + spi_size;
	const u_char *ep2 = ext + item_len;
	if (cp < w->ep) {
		ND_PRINT(" orig=(");
		switch (type) {
		case IPSECDOI_NTYPE_RESPONDER_LIFETIME:
			isakmp_attrs_print(ndo, cp, w->ep, ep2, oakley_t_map,
			    sizeof(oakley_t_map) / sizeof(oakley_t_map[0]));
			break;
		case IPSECDOI_NTYPE_REPLAY_STATUS:
			if (!have_bytes(ndo, cp, 4))
				return isakmp_trunc(ndo, ISAKMP_NPTYPE_N);
			ND_PRINT("replay detection %sabled", get_be32(cp) ? "en" : "dis");
			break;
		// The data is printed as a chain that starts with an SA payload. A null result is handed
		// on, which ends the outer chain too.
		case ISAKMP_NTYPE_NO_PROPOSAL_CHOSEN:
			if (ikev1_sub_print(ndo, ISAKMP_NPTYPE_SA, cp, w) == NULL)
				return NULL;
			break;
		default:
			// Other types are printed as an embedded ISAKMP message. It is given no enclosing
			// header, so an IKEv1 message inside it neither fills the cookie cache nor gets its
			// sender checked; nest + 1 keeps the recursion bounded.
			isakmp_print_depth(ndo, cp, item_len - 12 - spi_size, NULL, 0, w->nest + 1);
			break;
		}
		ND_PRINT(")");
	}
	return ext + item_len;
}

static const u_char *ikev1_d_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	ND_PRINT("%s:", NPSTR(ISAKMP_NPTYPE_D));
	if (!have_bytes(ndo, ext, 12))
		return isakmp_trunc(ndo, ISAKMP_NPTYPE_D);
	const uint32_t doi = get_be32(ext + 4);
	const u_int proto = get_u8(ext + 8);
	if (doi != IPSEC_DOI) {
		ND_PRINT(" doi=%u", doi);
		ND_PRINT(" proto=%u", proto);
	} else {
		ND_PRINT(" doi=ipsec");
		ND_PRINT(" proto=%s", PROTOIDSTR(proto));
	}
	const u_int spi_size = get_u8(ext + 9);
	const u_int num_spi = get_be16(ext + 10);
	ND_PRINT(" spilen=%u", spi_size);
	ND_PRINT(" nspi=%u", num_spi);
	ND_PRINT(" spi=");
	const u_char *q = ext + 12;
	for (u_int i = 0; i < num_spi; i++) {
		if (i != 0)
			ND_PRINT(",");
		// The number and size of the SPIs come from the packet, so the capture is tested for each
		// one, and the loop stops at the first that is cut off.
		if (!rawprint(ndo, q, spi_size))
			return isakmp_trunc(ndo, ISAKMP_NPTYPE_D);
		q += spi_size;
	}
	// Returns the end of the SPI list rather than ext + item_len; the outer walk looks for the
	// next payload there.
	return q;
}

/* -- IKEv2 -- */

static const u_char *ikev2_gen_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	ikev2_name_print(ndo, NPSTR(tpay), ext);
	ND_PRINT(" len=%d", (int)item_len - 4);
	if (ndo->ndo_vflag > 2 && item_len > 4) {
		ND_PRINT(" ");
		if (!rawprint(ndo, ext + 4, item_len - 4))
			return isakmp_trunc(ndo, tpay);
	}
	return ext + item_len;
}

static const u_char *ikev2_sa_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	ikev2_name_print(ndo, NPSTR(ISAKMP_NPTYPE_SA), ext);
	ND_PRINT(" len=%d", (int)item_len - 4);
	// The proposals follow the generic header directly, without the DOI and situation fields of
	// IKEv1. Their end position is not used: a null result ends the walk, otherwise the payload's
	// own length gives the next position.
	if (ikev2_sub_print(ndo, ISAKMP_NPTYPE_P, ext + 4, w) == NULL)
		return NULL;
	return ext + item_len;
}

static const u_char *ikev2_p_print(netdissect_options *ndo, const u_char *ext, u_int item_len,
    const struct isakmp_walk *w)
{
	ikev2_name_print(ndo, NPSTR(ISAKMP_NPTYPE_P), ext);
	if (!have_bytes(ndo, ext, 8))
		return isakmp_trunc(ndo, ISAKMP_NPTYPE_P);
	const u_int prot_id = get_u8(ext + 5);
	const u_int spi_size = get_u8(ext + 6);
	ND_PRINT(" #%u protoid=%s transform=%d len=%u", get_u8(ext + 4), PROTOIDSTR(prot_id),
	    get_u8(ext + 7), item_len);
	if (spi_size) {
		ND_PRINT(" spi=");
		if (!rawprint(ndo, ext + 8, spi_size))
			return isakmp_trunc(ndo, ISAKMP_NPTYPE_P);
	}
	// Works like ikev1_p_print: the protocol goes into a copy of the context, and the transform
	// chain begins behind the SPI.
	struct isakmp_walk sub = *w;
	sub.proto = prot_id;
	return ikev2_sub_print(ndo, ISAKMP_NPTYPE_T, ext + 8 + spi_size, &sub);
}

// tcount is the position of the transform in its chain, counted from 1 by isakmp_sub_print, and is
// printed as its number. This extra argument is why the walk calls the function directly and not
// through npfunc.
static const u_char *ikev2_t_print(netdissect_options *ndo, int tcount, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	ikev2_name_print(ndo, NPSTR(ISAKMP_NPTYPE_T), ext);
	if (!have_bytes(ndo, ext, 8))
		return isakmp_trunc(ndo, ISAKMP_NPTYPE_T);
	const u_int t_type = get_u8(ext + 4);
	const u_int t_id = get_be16(ext + 6);
	const char *idstr = NULL;
	const struct attrmap *map = NULL;
	size_t nmap = 0;
	// The transform type alone chooses the table here; the proposal's protocol plays no part. Of
	// these types only encryption has a map, so attributes of the others print with a numeric
	// type.
	switch (t_type) {
	case IV2_T_ENCR:
		idstr = STR_OR_ID(t_id, esp_p_map);
		map = encr_t_map;
		nmap = sizeof(encr_t_map) / sizeof(encr_t_map[0]);
		break;
	case IV2_T_PRF:
		idstr = STR_OR_ID(t_id, prf_p_map);
		break;
	case IV2_T_INTEG:
		idstr = STR_OR_ID(t_id, integ_p_map);
		break;
	case IV2_T_DH:
		idstr = STR_OR_ID(t_id, dh_p_map);
		break;
	case IV2_T_ESN:
		idstr = STR_OR_ID(t_id, esn_p_map);
		break;
	}
	/* STR_OR_ID shares one buffer: copy the ID name before the type name. */
	char idbuf[20];
	if (idstr != NULL) {
		nd_snprintf(idbuf, sizeof(idbuf), "%s", idstr);
		ND_PRINT(" #%u type=%s id=%s ", (u_int)tcount, STR_OR_ID(t_type, ikev2_t_type_map), idbuf);
	} else {
		ND_PRINT(" #%u type=%s id=%u ", (u_int)tcount, STR_OR_ID(t_type, ikev2_t_type_map), t_id);
	}
	return isakmp_attrs_print(ndo, ext + 8, w->ep, ext + item_len, map, nmap);
}

static const u_char *ikev2_ke_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	ikev2_name_print(ndo, NPSTR(tpay), ext);
	// Both tests are needed: the first keeps item_len - 8 below from wrapping to a huge unsigned
	// value, the second covers the 8 bytes read.
	if (item_len < 8 || !have_bytes(ndo, ext, 8))
		return isakmp_trunc(ndo, tpay);
	// The group number takes 2 bytes at offset 4, and the key data starts at offset 8.
	ND_PRINT(" len=%u group=%s", item_len - 8, STR_OR_ID(get_be16(ext + 4), dh_p_map));
	if (ndo->ndo_vflag > 2 && item_len > 8) {
		ND_PRINT(" ");
		if (!rawprint(ndo, ext + 8, item_len - 8))
			return isakmp_trunc(ndo, tpay);
	}
	return ext + item_len;
}

static const u_char *ikev2_ID_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	ikev2_name_print(ndo, NPSTR(tpay), ext);
	if (item_len < 8 || !have_bytes(ndo, ext, 8))
		return isakmp_trunc(ndo, tpay);
	ND_PRINT(" len=%d", (int)item_len - 4);
	// This dump starts at offset 4 and so includes the type byte; the decoded identity printed
	// afterwards starts at offset 8.
	if (ndo->ndo_vflag > 2 && item_len > 4) {
		ND_PRINT(" ");
		if (!rawprint(ndo, ext + 4, item_len - 4))
			return isakmp_trunc(ndo, tpay);
	}
	const u_char *data = ext + 8;
	const size_t idlen = item_len - 8;
	int dumphex = 0, dumpascii = 0;
	// The type decides how the identity is shown: names as text, addresses, DER data and key IDs
	// as hex. An unknown type sets neither flag, so nothing more is printed.
	switch (get_u8(ext + 4)) {
	case ID_IPV4_ADDR:
		ND_PRINT(" ipv4:");
		dumphex = 1;
		break;
	case ID_FQDN:
		ND_PRINT(" fqdn:");
		dumpascii = 1;
		break;
	case ID_RFC822_ADDR:
		ND_PRINT(" rfc822:");
		dumpascii = 1;
		break;
	case ID_IPV6_ADDR:
		ND_PRINT(" ipv6:");
		dumphex = 1;
		break;
	case ID_DER_ASN1_DN:
		ND_PRINT(" dn:");
		dumphex = 1;
		break;
	case ID_DER_ASN1_GN:
		ND_PRINT(" gn:");
		dumphex = 1;
		break;
	case ID_KEY_ID:
		ND_PRINT(" keyid:");
		dumphex = 1;
		break;
	}
	if (dumpascii) {
		if (!have_bytes(ndo, data, idlen))
			return isakmp_trunc(ndo, tpay);
		for (size_t i = 0; i < idlen; i++) {
			const u_int c = get_u8(data + i);
			// A byte outside printable ASCII becomes a dot, so the text keeps one character per
			// byte.
			if (isakmp_isprint(c))
				ND_PRINT("%c", c);
			else
				ND_PRINT(".");
		}
	}
	if (dumphex && !rawprint(ndo, data, idlen))
		return isakmp_trunc(ndo, tpay);
	return ext + item_len;
}

static const u_char *ikev2_auth_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	ikev2_name_print(ndo, NPSTR(tpay), ext);
	if (item_len < 8 || !have_bytes(ndo, ext, 8))
		return isakmp_trunc(ndo, tpay);
	ND_PRINT(" len=%d method=%s", (int)item_len - 4, STR_OR_ID(get_u8(ext + 4), v2_auth));
	if (item_len > 8) {
		// -vv and above print the complete data, a single -v only an excerpt, and without -v this
		// printer is not reached.
		if (ndo->ndo_vflag > 1) {
			ND_PRINT(" authdata=(");
			if (!rawprint(ndo, ext + 8, item_len - 8))
				return isakmp_trunc(ndo, tpay);
			ND_PRINT(") ");
		} else if (ndo->ndo_vflag) {
			if (!ike_show_somedata(ndo, ext + 8, w->ep))
				return isakmp_trunc(ndo, tpay);
		}
	}
	return ext + item_len;
}

static const u_char *ikev2_nonce_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	// Uses a literal name, so the output shows "nonce" and not the table's "v2nonce".
	ikev2_name_print(ndo, "nonce", ext);
	ND_PRINT(" len=%d", (int)item_len - 4);
	if (item_len > 4) {
		if (ndo->ndo_vflag > 1) {
			ND_PRINT(" nonce=(");
			if (!rawprint(ndo, ext + 4, item_len - 4))
				return isakmp_trunc(ndo, tpay);
			ND_PRINT(") ");
		} else if (ndo->ndo_vflag) {
			if (!ike_show_somedata(ndo, ext + 4, w->ep))
				return isakmp_trunc(ndo, tpay);
		}
	}
	return ext + item_len;
}

/* IKEv2 notify types: name, and whether the SPI is printed. */
static const char *ikev2_notify_name(u_int type, int *showspi, int *showsomedata)
{
	static const struct {
		u_int type;
		const char *name;
		int spi;
	} names[] = {
		{ 1, "unsupported_critical_payload", 0 },
		{ 4, "invalid_ike_spi", 1 },
		{ 5, "invalid_major_version", 0 },
		{ 7, "invalid_syntax", 1 },
		{ 9, "invalid_message_id", 1 },
		{ 11, "invalid_spi", 1 },
		{ 14, "no_protocol_chosen", 1 },
		{ 17, "invalid_ke_payload", 1 },
		{ 24, "authentication_failed", 1 },
		{ 34, "single_pair_required", 1 },
		{ 35, "no_additional_sas", 0 },
		{ 36, "internal_address_failure", 0 },
		{ 37, "failed:cp_required", 0 },
		{ 39, "invalid_selectors", 0 },
		{ 16384, "initial_contact", 0 },
		{ 16385, "set_window_size", 0 },
		{ 16386, "additional_ts_possible", 0 },
		{ 16387, "ipcomp_supported", 0 },
		{ 16388, "nat_detection_source_ip", 1 },
		{ 16389, "nat_detection_destination_ip", 1 },
		{ 16390, "cookie", 1 },
		{ 16391, "use_transport_mode", 0 },
		{ 16392, "http_cert_lookup_supported", 0 },
		{ 16393, "rekey_sa", 1 },
		{ 16394, "tfc_padding_not_supported", 0 },
		{ 16395, "non_first_fragment_also", 0 },
	};
	*showsomedata = type == 16390;
	for (const auto &n : names)
		if (n.type == type) {
			*showspi = n.spi;
			return n.name;
		}
	*showspi = 1;
	// Numbers missing from the table get the name of their range: 20 is "error", 9000
	// "private-error", 20000 "status" and 50000 "private-status".
	if (type < 8192)
		return "error";
	if (type < 16384)
		return "private-error";
	if (type < 40960)
		return "status";
	return "private-status";
}

static const u_char *ikev2_n_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	ikev2_name_print(ndo, NPSTR(ISAKMP_NPTYPE_N), ext);
	if (item_len < 8 || !have_bytes(ndo, ext, 8))
		return isakmp_trunc(ndo, ISAKMP_NPTYPE_N);
	const u_int prot_id = get_u8(ext + 4);
	const u_int spi_size = get_u8(ext + 5);
	const u_int type = get_be16(ext + 6);
	int showspi, showsomedata;
	ND_PRINT(" prot_id=%s", PROTOIDSTR(prot_id));
	const char *name = ikev2_notify_name(type, &showspi, &showsomedata);
	ND_PRINT(" type=%u(%s)", type, name);
	// The SPI is printed only for types marked so in the table and for unknown types, yet its
	// length is skipped below in either case.
	if (showspi && spi_size) {
		ND_PRINT(" spi=");
		if (!rawprint(ndo, ext + 8, spi_size))
			return isakmp_trunc(ndo, ISAKMP_NPTYPE_N);
	}

	/* The notification data: after the SPI, to the end of the captured message. */
	const u_char *cp = ext + 8 + spi_size;
	const u_char *ep2 = w->ep;
	if (cp < ep2) {
		// At -vvvv the data of any type is dumped. Below that, only type 16390 shows data: in full
		// when shorter than 30 bytes, otherwise as the excerpt of 10 and 20 bytes.
		if (ndo->ndo_vflag > 3 || (showsomedata && ep2 - cp < 30)) {
			ND_PRINT(" data=(");
			if (!rawprint(ndo, cp, (size_t)(ep2 - cp)))
				return isakmp_trunc(ndo, ISAKMP_NPTYPE_N);
			ND_PRINT(")");
		} else if (showsomedata) {
			if (!ike_show_somedata(ndo, cp, ep2))
				return isakmp_trunc(ndo, ISAKMP_NPTYPE_N);
		}
	}
	return ext + item_len;
}

static const u_char *ikev2_vid_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	ikev2_name_print(ndo, NPSTR(tpay), ext);
	ND_PRINT(" len=%d vid=", (int)item_len - 4);
	const u_char *vid = ext + 4;
	// Relies on the walk, which passes only payloads longer than 4 bytes and fully captured; the
	// loop below reads the bytes without a check of its own.
	const size_t len = item_len - 4;
	for (size_t i = 0; i < len; i++) {
		const u_int c = get_u8(vid + i);
		if (isakmp_isprint(c))
			ND_PRINT("%c", c);
		else
			ND_PRINT(".");
	}
	if (ndo->ndo_vflag > 2 && len > 4) {
		ND_PRINT(" ");
		if (!rawprint(ndo, vid, len))
			return isakmp_trunc(ndo, tpay);
	}
	return ext + item_len;
}

/*
 * The encrypted payload: decrypted in place with the -E associations when
 * one matches; its contents then print as a chain one level deeper.  It is
 * the last payload of a message either way.
 */
static const u_char *ikev2_e_print(netdissect_options *ndo, u_int tpay, const u_char *ext,
    u_int item_len, const struct isakmp_walk *w)
{
	ikev2_name_print(ndo, NPSTR(ISAKMP_NPTYPE_v2E), ext);
	const u_int dlen = item_len - 4;
	ND_PRINT(" len=%d", (int)dlen);
	if (ndo->ndo_vflag > 2 && dlen > 4) {
		ND_PRINT(" ");
		if (!rawprint(ndo, ext + 4, dlen))
			return isakmp_trunc(ndo, ISAKMP_NPTYPE_v2E);
	}
	const u_char *dat = ext + 4;
	if (!have_bytes(ndo, dat, dlen))
		return isakmp_trunc(ndo, ISAKMP_NPTYPE_v2E);
	// In an encrypted payload the next-payload byte names the first payload inside it, so it
	// becomes the start of the nested chain.
	const u_int np = get_u8(ext);
	// The cookies and the initiator flag come from the message header, not from this payload,
	// which is why the walk carries base along.
	const u_char *base = w->base;
	if (esp_print_decrypt_buffer_by_ikev2(ndo, get_u8(base + ISAKMP_FLAGS) & ISAKMP_FLAG_I,
		base + ISAKMP_I_CK, base + ISAKMP_R_CK, dat, dat + dlen)) {
		// On success the clear text is taken from ndo_packetp up to ndo_snapend, so the copied
		// context gets the end as it stands after the call, not the one in w.
		struct isakmp_walk sub = *w;
		sub.ep = ndo->ndo_snapend;
		sub.depth = w->depth + 1;
		sub.nest = w->nest + 1;
		ikev2_sub_print(ndo, np, ndo->ndo_packetp, &sub);
	}
	// Ends the outer chain even after a successful decryption. Otherwise the walk would take the
	// next-payload byte, which belongs to the contents, for a payload following this one.
	return NULL;
}

// Maps a payload type to its printer, or to NULL when only the name is to be shown. Types 2 and 3
// give the IKEv1 printers; the walk handles their IKEv2 forms and the encrypted payload before it
// asks here.
static isakmp_payload_printer npfunc(u_int np)
{
	switch (np) {
	case ISAKMP_NPTYPE_SA:
		return ikev1_sa_print;
	case ISAKMP_NPTYPE_P:
		return ikev1_p_print;
	case ISAKMP_NPTYPE_T:
		return ikev1_t_print;
	case ISAKMP_NPTYPE_KE:
		return ikev1_ke_print;
	case ISAKMP_NPTYPE_ID:
		return ikev1_id_print;
	case ISAKMP_NPTYPE_CERT:
	case ISAKMP_NPTYPE_CR:
		return ikev1_cert_print;
	case ISAKMP_NPTYPE_HASH:
	case ISAKMP_NPTYPE_SIG:
	case ISAKMP_NPTYPE_VID:
		return ikev1_hash_print;
	case ISAKMP_NPTYPE_NONCE:
		return ikev1_nonce_print;
	case ISAKMP_NPTYPE_N:
		return ikev1_n_print;
	case ISAKMP_NPTYPE_D:
		return ikev1_d_print;
	case ISAKMP_NPTYPE_v2SA:
		return ikev2_sa_print;
	case ISAKMP_NPTYPE_v2KE:
		return ikev2_ke_print;
	case ISAKMP_NPTYPE_v2IDi:
	case ISAKMP_NPTYPE_v2IDr:
		return ikev2_ID_print;
	case ISAKMP_NPTYPE_v2CERT:
	case ISAKMP_NPTYPE_v2CR:
	case ISAKMP_NPTYPE_v2D:
	case ISAKMP_NPTYPE_v2TS_I:
	case ISAKMP_NPTYPE_v2TS_R:
	case ISAKMP_NPTYPE_v2CP:
	case ISAKMP_NPTYPE_v2EAP:
		return ikev2_gen_print;
	case ISAKMP_NPTYPE_v2AUTH:
		return ikev2_auth_print;
	case ISAKMP_NPTYPE_v2NONCE:
		return ikev2_nonce_print;
	case ISAKMP_NPTYPE_v2N:
		return ikev2_n_print;
	case ISAKMP_NPTYPE_v2VID:
		return ikev2_vid_print;
	default:
		return NULL;
	}
}

/*
 * One chain of payloads from ext: each printed on its own line, indented
 * by its depth, in parentheses.  Returns the position after the last one,
 * or null when the message ends (truncation, a payload of no length).
 */
static const u_char *isakmp_sub_print(netdissect_options *ndo, int v2, u_int np,
    const u_char *ext, const struct isakmp_walk *w)
{
	const u_char *cp = ext;
	int pcount = 0;

	// Stops crafted nesting from exhausting the stack. The counter rises with each chain entered
	// and is carried into embedded messages.
	if (w->nest >= ISAKMP_MAX_DEPTH)
		return isakmp_trunc(ndo, np);
	// One copy serves the whole chain. Payloads of a message print at depth 1, the proposals in an
	// SA at 2 and their transforms at 3.
	struct isakmp_walk sub = *w;
	sub.depth = w->depth + 1;
	sub.nest = w->nest + 1;
	while (np) {
		pcount++;
		// Checked in two steps: first the generic header, so that the length can be read, then the
		// whole payload. The printers rely on this for data inside item_len.
		if (!have_bytes(ndo, ext, ISAKMP_GENLEN))
			return isakmp_trunc(ndo, np);
		const u_int item_len = get_be16(ext + 2);
		if (!have_bytes(ndo, ext, item_len))
			return isakmp_trunc(ndo, np);

		ND_PRINT("\n");
		for (int i = 0; i < sub.depth; i++)
			ND_PRINT("    ");
		ND_PRINT("(");
		// A payload without data ends the chain and prints as "()". It also means that the
		// printers can subtract 4 from item_len without wrapping.
		if (item_len <= ISAKMP_GENLEN) {
			// The version-specific cases must stay ahead of npfunc, which would return the IKEv1
			// printers for proposals and transforms and nothing for the encrypted payload.
			cp = NULL;
		} else if (v2 && np == ISAKMP_NPTYPE_P) {
			cp = ikev2_p_print(ndo, ext, item_len, &sub);
		} else if (v2 && np == ISAKMP_NPTYPE_T) {
			cp = ikev2_t_print(ndo, pcount, ext, item_len, &sub);
		} else if (v2 && np == ISAKMP_NPTYPE_v2E) {
			cp = ikev2_e_print(ndo, np, ext, item_len, &sub);
		} else if (isakmp_payload_printer f = npfunc(np)) {
			cp = f(ndo, np, ext, item_len, &sub);
		} else {
			ND_PRINT("%s", NPSTR(np));
			cp = ext + item_len;
		}
		ND_PRINT(")");
		// Each payload must end behind its start. Without this test, a printer returning ext or
		// less could keep the loop on the same bytes forever.
		if (cp == NULL || cp <= ext)
			return NULL;
		// The type of the next payload is stored in the header of the current one, so it is read
		// before ext moves on. A 0 ends the chain, and cp is then the position after it.
		np = get_u8(ext);
		ext = cp;
	}
	return cp;
}

static const u_char *ikev1_sub_print(netdissect_options *ndo, u_int np, const u_char *ext,
    const struct isakmp_walk *w)
{
	return isakmp_sub_print(ndo, 0, np, ext, w);
}

static const u_char *ikev2_sub_print(netdissect_options *ndo, u_int np, const u_char *ext,
    const struct isakmp_walk *w)
{
	return isakmp_sub_print(ndo, 1, np, ext, w);
}

/* ---- Messages --------------------------------------------------------------------------- */

static void isakmp_len_check(netdissect_options *ndo, const u_char *bp, u_int length)
{
	// The header's length is compared with the length the caller was given, not with the captured
	// bytes, so a short capture alone causes no message.
	const uint32_t hlen = get_be32(bp + ISAKMP_LEN);
	if (hlen != length)
		ND_PRINT(" (len mismatch: isakmp %u/ip %u)", hlen, length);
}

static void ikev1_print(netdissect_options *ndo, const u_char *bp, u_int length,
    const u_char *bp2, int ipver, int nest)
{
	// A message ID of 0 is taken as phase 1, anything else as phase 2 or another later exchange.
	const uint32_t phase = get_be32(bp + ISAKMP_MSGID) == 0 ? 1 : 2;
	if (phase == 1)
		ND_PRINT(" phase %d", (int)phase);
	else
		ND_PRINT(" phase %d/others", (int)phase);

	const int i = cookie_find(bp + ISAKMP_I_CK);
	if (i < 0) {
		// A zero responder cookie marks the first message of an exchange, as the responder has not
		// answered yet; its sender is therefore the initiator and is recorded.
		if (iszero(bp + ISAKMP_R_CK, 8)) {
			ND_PRINT(" I");
			if (bp2 != NULL)
				cookie_record(bp + ISAKMP_I_CK, bp2, ipver);
		} else {
			// The start of the exchange was not seen, or its entry was overwritten, so the
			// direction is unknown.
			ND_PRINT(" ?");
		}
	} else if (bp2 == NULL) {
		// Tested before the side checks: an embedded message has no addresses to compare.
		ND_PRINT(" ?");
	} else if (cookie_sidecheck(i, bp2, ipver, 1)) {
		ND_PRINT(" I");
	} else if (cookie_sidecheck(i, bp2, ipver, 0)) {
		ND_PRINT(" R");
	} else {
		ND_PRINT(" ?");
	}

	ND_PRINT(" %s", STR_OR_ID(get_u8(bp + ISAKMP_ETYPE), etypestr));
	const u_int flags = get_u8(bp + ISAKMP_FLAGS);
	if (flags)
		ND_PRINT("[%s%s]", (flags & ISAKMP_FLAG_E) ? "E" : "", (flags & ISAKMP_FLAG_C) ? "C" : "");
	if (!ndo->ndo_vflag)
		return;

	ND_PRINT(":");
	const u_int np = get_u8(bp + ISAKMP_NP);
	// Encrypted IKEv1 payloads are not decoded; only the type of the first one, which stands in
	// the clear header, is named.
	if (flags & ISAKMP_FLAG_E) {
		ND_PRINT(" [encrypted %s]", NPSTR(np));
	} else {
		// The walk is bounded by the end of the capture, not by length, and depth starts at 0
		// again even in an embedded message, while nest carries on.
		struct isakmp_walk w = { bp, ndo->ndo_snapend, phase, 0, 0, 0, nest };
		ikev1_sub_print(ndo, np, bp + ISAKMP_HDRLEN, &w);
	}
	isakmp_len_check(ndo, bp, length);
}

static void ikev2_print(netdissect_options *ndo, const u_char *bp, u_int length,
    const u_char *bp2, int nest)
{
	// The same rule as in IKEv1, but the two cases are labelled parent_sa and child_sa.
	const uint32_t phase = get_be32(bp + ISAKMP_MSGID) == 0 ? 1 : 2;
	if (phase == 1)
		ND_PRINT(" parent_sa");
	else
		ND_PRINT(" child_sa ");
	ND_PRINT(" %s", STR_OR_ID(get_u8(bp + ISAKMP_ETYPE), etypestr));
	const u_int flags = get_u8(bp + ISAKMP_FLAGS);
	if (flags)
		ND_PRINT("[%s%s%s]", (flags & ISAKMP_FLAG_I) ? "I" : "", (flags & ISAKMP_FLAG_V) ? "V" : "",
		    (flags & ISAKMP_FLAG_R) ? "R" : "");
	if (!ndo->ndo_vflag)
		return;

	ND_PRINT(":");
	const u_int np = get_u8(bp + ISAKMP_NP);
	// This header flag is separate from the IKEv2 encrypted payload. A message carrying that
	// payload without the flag set goes through the walk, and ikev2_e_print handles the
	// decryption.
	if (flags & ISAKMP_FLAG_E) {
		ND_PRINT(" [encrypted %s]", NPSTR(np));
	} else {
		struct isakmp_walk w = { bp, ndo->ndo_snapend, phase, 0, 0, 0, nest };
		ikev2_sub_print(ndo, np, bp + ISAKMP_HDRLEN, &w);
	}
	isakmp_len_check(ndo, bp, length);
}

static void isakmp_print_depth(netdissect_options *ndo, const u_char *bp, u_int length,
    const u_char *bp2, int ipver, int nest)
{
	// The secrets are decoded on first need, as long as the list is still empty, so that the
	// associations exist before an encrypted payload is reached.
	if (ndo->ndo_sa_list_head == NULL && ndo->ndo_espsecret != NULL)
		esp_print_decodesecret(ndo);

	// This one check covers the fixed 28-byte header for the code below and for both message
	// printers, which read it without testing again.
	if (!have_bytes(ndo, bp, ISAKMP_HDRLEN)) {
		ND_PRINT("[|isakmp]");
		return;
	}
	ND_PRINT("isakmp");
	const u_int vers = get_u8(bp + ISAKMP_VERS);
	// The version byte holds two halves: 0x20 is major 2, minor 0.
	const u_int major = vers >> 4, minor = vers & 0xf;
	if (ndo->ndo_vflag) {
		ND_PRINT(" %d.%d", (int)major, (int)minor);
		ND_PRINT(" msgid ");
		hexprint(ndo, bp + ISAKMP_MSGID, 4);
	}
	if (ndo->ndo_vflag > 1) {
		ND_PRINT(" cookie ");
		hexprint(ndo, bp + ISAKMP_I_CK, 8);
		ND_PRINT("->");
		hexprint(ndo, bp + ISAKMP_R_CK, 8);
	}
	ND_PRINT(":");

	// The limit is tested after the header summary, so a message nested too deeply still shows
	// that it was there, but none of its payloads.
	if (nest >= ISAKMP_MAX_DEPTH)
		return;
	// Any other major version ends with the summary printed above, since the layout of its
	// payloads is not known here.
	switch (major) {
	case 1:
		ikev1_print(ndo, bp, length, bp2, ipver, nest);
		break;
	case 2:
		ikev2_print(ndo, bp, length, bp2, nest);
		break;
	}
}

void isakmp_print(netdissect_options *ndo, const u_char *bp, u_int length, const u_char *bp2,
    int ipver)
{
	isakmp_print_depth(ndo, bp, length, bp2, ipver, 0);
}

void isakmp_rfc3948_print(netdissect_options *ndo, const u_char *bp, u_int length,
    const u_char *bp2, int ipver)
{
	// A one-byte datagram must be handled first, as it is too short for the marker test below;
	// 0xff is the NAT keep-alive.
	if (length == 1) {
		if (have_bytes(ndo, bp, 1) && get_u8(bp) == 0xff)
			ND_PRINT("isakmp-nat-keep-alive");
		else
			ND_PRINT("[|isakmp]");
		return;
	}
	if (length < 4 || !have_bytes(ndo, bp, 4)) {
		ND_PRINT("[|isakmp]");
		return;
	}

	/* A non-ESP marker: IKE follows. */
	if (get_be32(bp) == 0) {
		ND_PRINT("NONESP-encap: ");
		// The marker's 4 bytes are not part of the IKE message, so pointer and length both move
		// past them; otherwise the length check against the header would report a mismatch.
		isakmp_print(ndo, bp + 4, length - 4, bp2, ipver);
		return;
	}

	ND_PRINT("UDP-encap: ");
	// Filled in by esp_print: the next-header value and the number of trailing bytes to leave out
	// of the inner packet.
	int enh = 0, padlen = 0;
	const int advance = esp_print(ndo, bp, length, bp2, ipver, &enh, &padlen);
	// The sum must not exceed length, or the unsigned subtraction below would wrap. With length
	// 100, advance 24 and padlen 6, the inner printer gets 70 bytes.
	if (advance <= 0 || (u_int)advance + (u_int)padlen > length)
		return;
	ip_print_inner(ndo, bp + advance, length - advance - padlen, enh & 0xff, bp2, ipver);
}

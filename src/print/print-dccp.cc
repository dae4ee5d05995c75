/*
 * DCCP (RFC 4340): the generic header with short (24-bit) or extended
 * (48-bit) sequence numbers, the packet types with their service and reset
 * codes, the acknowledgement number, the checksum over the IP pseudo-header
 * with its partial coverage, and the options.
 *
 *    0                   1                   2                   3
 *    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
 *   +-------------------------------+-------------------------------+
 *   |          source port          |       destination port        |
 *   +---------------+-------+-------+-------------------------------+
 *   |  data offset  | CCVal | CsCov |           checksum            |
 *   +-----+-------+-+---------------+-------------------------------+
 *   | res | type  |X|  X set: reserved, then the sequence number's   |
 *   +-----+-------+-+  high 16 bits; X clear: the 24-bit number     |
 *   |       X set: the low 32 bits of the sequence number           |
 *   +---------------------------------------------------------------+
 *   |  acknowledgement subheader (X clear: reserved + 24 bits;      |
 *   |  X set: 16 reserved + 48 bits), then type-specific fields     |
 *   +---------------------------------------------------------------+
 */
#include <inttypes.h>
#include <stdio.h>

#include "netdissect.h"
#include "tok-check.h"

#define IPPROTO_DCCP_NUM 33

#define DCCP_GENERIC_HDRLEN 12 /* struct dccp_hdr */
#define DCCP_EXT_HDRLEN 4      /* struct dccp_hdr_ext: the low 32 bits of the sequence number */

/* Offsets in the generic header. */
#define DCCPH_SPORT 0
#define DCCPH_DPORT 2
#define DCCPH_DOFF 4
#define DCCPH_CCVAL_CSCOV 5
#define DCCPH_CHECKSUM 6
#define DCCPH_XTRS 8

#define DCCPH_CCVAL(b) ((b) >> 4)
#define DCCPH_CSCOV(b) ((b) & 0xf)
#define DCCPH_X(b) ((b) & 1)
#define DCCPH_TYPE(b) (((b) >> 1) & 0xf)

enum {
	DCCP_PKT_REQUEST = 0,
	DCCP_PKT_RESPONSE,
	DCCP_PKT_DATA,
	DCCP_PKT_ACK,
	DCCP_PKT_DATAACK,
	DCCP_PKT_CLOSEREQ,
	DCCP_PKT_CLOSE,
	DCCP_PKT_RESET,
	DCCP_PKT_SYNC,
	DCCP_PKT_SYNCACK,
};

static const char *const dccp_reset_codes[] = {
	"unspecified",
	"closed",
	"aborted",
	"no_connection",
	"packet_error",
	"option_error",
	"mandatory_error",
	"connection_refused",
	"bad_service_code",
	"too_busy",
	"bad_init_cookie",
	"aggression_penalty",
};

static const char *const dccp_feature_nums[] = {
	"reserved",
	"ccid",
	"allow_short_seqno",
	"sequence_window",
	"ecn_incapable",
	"ack_ratio",
	"send_ack_vector",
	"send_ndp_count",
	"minimum checksum coverage",
	"check data checksum",
};

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

/* Option types */
enum {
	DCCPO_PADDING = 0,
	DCCPO_MANDATORY = 1,
	DCCPO_SLOW_RECEIVER = 2,
	DCCPO_CHANGE_L = 32,
	DCCPO_CONFIRM_L = 33,
	DCCPO_CHANGE_R = 34,
	DCCPO_CONFIRM_R = 35,
	DCCPO_INIT_COOKIE = 36,
	DCCPO_NDP_COUNT = 37,
	DCCPO_ACK_VECTOR_0 = 38,
	DCCPO_ACK_VECTOR_1 = 39,
	DCCPO_DATA_DROPPED = 40,
	DCCPO_TIMESTAMP = 41,
	DCCPO_TIMESTAMP_ECHO = 42,
	DCCPO_ELAPSED_TIME = 43,
	DCCPO_DATA_CHECKSUM = 44,
	DCCPO_CCID_MIN = 128,
};

static const char *dccp_reset_code(u_int code)
{
	if (code >= COUNT(dccp_reset_codes))
		return "invalid";
	return dccp_reset_codes[code];
}

/* The generic header, with the extension word when X is set. */
static u_int dccp_basic_hdr_len(netdissect_options *ndo, const u_char *dh)
{
	return DCCP_GENERIC_HDRLEN + (DCCPH_X(get_u8(dh + DCCPH_XTRS)) ? DCCP_EXT_HDRLEN : 0);
}

/*
 * The acknowledgement subheader: one word with short sequence numbers, two
 * with extended ones.
 */
static u_int dccp_ack_hdr_len(netdissect_options *ndo, const u_char *dh)
{
	return DCCPH_X(get_u8(dh + DCCPH_XTRS)) ? 8 : 4;
}

/*
 * The type-specific bytes between the basic header and the options: the
 * acknowledgement subheader of the types that carry one, and the service
 * code of requests and responses, the reset code and data of resets.
 */
static u_int dccp_type_hdr_len(netdissect_options *ndo, const u_char *dh, u_int type)
{
	switch (type) {
	case DCCP_PKT_REQUEST:
		return 4;
	case DCCP_PKT_RESPONSE:
	case DCCP_PKT_RESET:
		return dccp_ack_hdr_len(ndo, dh) + 4;
	case DCCP_PKT_ACK:
	case DCCP_PKT_DATAACK:
	case DCCP_PKT_CLOSEREQ:
	case DCCP_PKT_CLOSE:
	case DCCP_PKT_SYNC:
	case DCCP_PKT_SYNCACK:
		return dccp_ack_hdr_len(ndo, dh);
	default:
		return 0;
	}
}

/* The generic header must have been captured (and the extension word when X is set). */
static uint64_t dccp_seqno(netdissect_options *ndo, const u_char *dh)
{
	if (!DCCPH_X(get_u8(dh + DCCPH_XTRS)))
		return get_be24(dh + DCCPH_XTRS + 1);
	return (uint64_t)get_be16(dh + DCCPH_XTRS + 2) << 32 | get_be32(dh + DCCP_GENERIC_HDRLEN);
}

static void dccp_print_ack_no(netdissect_options *ndo, const u_char *dh)
{
	const u_char *ackp = dh + dccp_basic_hdr_len(ndo, dh);
	uint64_t ackno;

	if (!DCCPH_X(get_u8(dh + DCCPH_XTRS))) {
		if (!have_bytes(ndo, ackp, 4))
			return;
		ackno = get_be24(ackp + 1);
	} else {
		if (!have_bytes(ndo, ackp, 8))
			return;
		ackno = (uint64_t)get_be16(ackp + 2) << 32 | get_be32(ackp + 4);
	}
	ND_PRINT("(ack=%" PRIu64 ") ", ackno);
}

static u_int dccp_csum_coverage(netdissect_options *ndo, const u_char *dh, u_int len)
{
	u_int cscov = DCCPH_CSCOV(get_u8(dh + DCCPH_CCVAL_CSCOV));
	if (cscov == 0)
		return len;
	u_int cov = (get_u8(dh + DCCPH_DOFF) + cscov - 1) * 4;
	return cov > len ? len : cov;
}

static int dccp_cksum(netdissect_options *ndo, const struct ip *ip, const u_char *dh, u_int len)
{
	return nextproto4_cksum(ip, dh, dccp_csum_coverage(ndo, dh, len), IPPROTO_DCCP_NUM);
}

static int dccp6_cksum(netdissect_options *ndo, const struct ip6_hdr *ip6, const u_char *dh,
    u_int len)
{
	return nextproto6_cksum(ip6, dh, dccp_csum_coverage(ndo, dh, len), IPPROTO_DCCP_NUM);
}

/* Each value byte of an option, from offset 2, in the given format. */
static void dccp_option_bytes(netdissect_options *ndo, const u_char *option, u_int optlen,
    const char *fmt)
{
	for (u_int i = 2; i < optlen; i++)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
		ND_PRINT(fmt, get_u8(option + i));
#pragma GCC diagnostic pop
}

/* One option; its length in bytes, or 0 after a truncation (the marker is printed). */
static u_int dccp_print_option(netdissect_options *ndo, const u_char *option)
{
	if (!have_bytes(ndo, option, 1)) {
		ND_PRINT("[|dccp]");
		return 0;
	}
	u_int type = get_u8(option);
	u_int optlen = 1;
	if (type >= 32) {
		if (!have_bytes(ndo, option + 1, 1)) {
			ND_PRINT("[|dccp]");
			return 0;
		}
		optlen = get_u8(option + 1);
		if (optlen < 2) {
			ND_PRINT("Option %d optlen too short", (int)type);
			return 1;
		}
	}
	if (!have_bytes(ndo, option, optlen)) {
		ND_PRINT("[|dccp]");
		return 0;
	}

	/*
	 * The values below are read only inside the option: one that is too
	 * short for its value shows the option's name alone.
	 */
	switch (type) {
	case DCCPO_PADDING:
		ND_PRINT("nop");
		break;
	case DCCPO_MANDATORY:
		ND_PRINT("mandatory");
		break;
	case DCCPO_SLOW_RECEIVER:
		ND_PRINT("slowreceiver");
		break;
	case DCCPO_CHANGE_L:
	case DCCPO_CONFIRM_L:
	case DCCPO_CHANGE_R:
	case DCCPO_CONFIRM_R:
		ND_PRINT("%s", type == DCCPO_CHANGE_L ? "change_l"
		    : type == DCCPO_CONFIRM_L       ? "confirm_l"
		    : type == DCCPO_CHANGE_R        ? "change_r"
		                                    : "confirm_r");
		if (optlen >= 3 && get_u8(option + 2) < COUNT(dccp_feature_nums)) {
			ND_PRINT(" %s", dccp_feature_nums[get_u8(option + 2)]);
			for (u_int i = 3; i < optlen; i++)
				ND_PRINT(" %d", get_u8(option + i));
		}
		break;
	case DCCPO_INIT_COOKIE:
		ND_PRINT("initcookie 0x");
		dccp_option_bytes(ndo, option, optlen, "%02x");
		break;
	case DCCPO_NDP_COUNT:
		ND_PRINT("ndp_count");
		dccp_option_bytes(ndo, option, optlen, " %d");
		break;
	case DCCPO_ACK_VECTOR_0:
		ND_PRINT("ack_vector0 0x");
		dccp_option_bytes(ndo, option, optlen, "%02x");
		break;
	case DCCPO_ACK_VECTOR_1:
		ND_PRINT("ack_vector1 0x");
		dccp_option_bytes(ndo, option, optlen, "%02x");
		break;
	case DCCPO_DATA_DROPPED:
		ND_PRINT("data_dropped 0x");
		dccp_option_bytes(ndo, option, optlen, "%02x");
		break;
	case DCCPO_TIMESTAMP:
		ND_PRINT("timestamp");
		if (optlen >= 6)
			ND_PRINT(" %u", get_be32(option + 2));
		break;
	case DCCPO_TIMESTAMP_ECHO:
		ND_PRINT("timestamp_echo");
		if (optlen >= 6)
			ND_PRINT(" %u", get_be32(option + 2));
		break;
	case DCCPO_ELAPSED_TIME:
		ND_PRINT("elapsed_time ");
		if (optlen == 6)
			ND_PRINT("%u", get_be32(option + 2));
		else if (optlen >= 4)
			ND_PRINT("%u", get_be16(option + 2));
		break;
	case DCCPO_DATA_CHECKSUM:
		ND_PRINT("data_checksum ");
		dccp_option_bytes(ndo, option, optlen, "%02x");
		break;
	default:
		if (type >= DCCPO_CCID_MIN) {
			ND_PRINT("CCID option %d", (int)type);
			if (optlen == 4)
				ND_PRINT(" %u", get_be16(option + 2));
			else if (optlen == 6)
				ND_PRINT(" %u", get_be32(option + 2));
			break;
		}
		ND_PRINT("unknown_opt %d", (int)type);
		break;
	}
	return optlen;
}

void dccp_print(const u_char *bp, const u_char *data2, u_int len, int ipver)
{
	netdissect_options *ndo = gndo;
	const u_char *dh = bp;

	if (!have_bytes(ndo, dh, DCCP_GENERIC_HDRLEN)) {
		ND_PRINT("[Invalid packet|dccp]");
		return;
	}
	if (len < DCCP_GENERIC_HDRLEN) {
		ND_PRINT("truncated-dccp - %ld bytes missing!",
		    (long)DCCP_GENERIC_HDRLEN - (long)len);
		return;
	}

	u_int sport = get_be16(dh + DCCPH_SPORT);
	u_int dport = get_be16(dh + DCCPH_DPORT);
	u_int hlen = get_u8(dh + DCCPH_DOFF) * 4;

	const struct ip_endpoints ep = ip_endpoints_of(data2, ipver);
	ND_PRINT("%s.%d > ", ep.name(ep.src), (int)sport);
	ND_PRINT("%s.%d: ", ep.name(ep.dst), (int)dport);
	fflush(stdout);

	if (ndo->ndo_qflag) {
		ND_PRINT(" %d", (int)(len - hlen));
		if (hlen > len)
			ND_PRINT("dccp [bad hdr length %u - too long, > %u]", hlen, len);
		return;
	}

	u_int ccval_cscov = get_u8(dh + DCCPH_CCVAL_CSCOV);
	if (ndo->ndo_vflag)
		ND_PRINT("CCVal %d, CsCov %d, ", (int)DCCPH_CCVAL(ccval_cscov),
		    (int)DCCPH_CSCOV(ccval_cscov));

	/* Only a packet captured whole can have its checksum checked. */
	if (ndo->ndo_vflag && !ndo->ndo_Kflag && have_bytes(ndo, dh, len)) {
		u_int dccp_sum = get_be16(dh + DCCPH_CHECKSUM);
		ND_PRINT("cksum 0x%04x ", dccp_sum);
		int sum = ipver == ND_IPV6
		    ? dccp6_cksum(ndo, (const struct ip6_hdr *)data2, dh, len)
		    : dccp_cksum(ndo, (const struct ip *)data2, dh, len);
		if (sum != 0)
			ND_PRINT("(incorrect -> 0x%04x), ",
			    in_cksum_shouldbe((uint16_t)dccp_sum, (uint16_t)sum));
		else
			ND_PRINT("(correct), ");
	}

	u_int xtrs = get_u8(dh + DCCPH_XTRS);
	u_int type = DCCPH_TYPE(xtrs);
	u_int basic_len = dccp_basic_hdr_len(ndo, dh);
	u_int type_len = dccp_type_hdr_len(ndo, dh, type);
	const u_char *sub = dh + basic_len;
	/* the fields after the acknowledgement subheader of responses and resets */
	const u_char *after_ack = sub + dccp_ack_hdr_len(ndo, dh);

	switch (type) {
	case DCCP_PKT_REQUEST:
		if (!have_bytes(ndo, sub, type_len))
			return nd_trunc(ndo, "[|dccp]");
		ND_PRINT("request (service=%d) ", (int32_t)get_be32(sub));
		break;
	case DCCP_PKT_RESPONSE:
		if (!have_bytes(ndo, sub, type_len))
			return nd_trunc(ndo, "[|dccp]");
		ND_PRINT("response (service=%d) ", (int32_t)get_be32(after_ack));
		break;
	case DCCP_PKT_DATA:
		ND_PRINT("data ");
		break;
	case DCCP_PKT_ACK:
		ND_PRINT("ack ");
		break;
	case DCCP_PKT_DATAACK:
		ND_PRINT("dataack ");
		break;
	case DCCP_PKT_CLOSEREQ:
		ND_PRINT("closereq ");
		break;
	case DCCP_PKT_CLOSE:
		ND_PRINT("close ");
		break;
	case DCCP_PKT_RESET:
		if (!have_bytes(ndo, sub, type_len))
			return nd_trunc(ndo, "[|dccp]");
		ND_PRINT("reset (code=%s) ", dccp_reset_code(get_u8(after_ack)));
		break;
	case DCCP_PKT_SYNC:
		ND_PRINT("sync ");
		break;
	case DCCP_PKT_SYNCACK:
		ND_PRINT("syncack ");
		break;
	default:
		ND_PRINT("invalid ");
		break;
	}

	if (type != DCCP_PKT_REQUEST && type != DCCP_PKT_DATA)
		dccp_print_ack_no(ndo, dh);

	if (ndo->ndo_vflag < 2)
		return;

	/* The extended sequence number's low word follows the generic header. */
	if (!have_bytes(ndo, dh, basic_len))
		return nd_trunc(ndo, "[|dccp]");
	ND_PRINT("seq %" PRIu64, dccp_seqno(ndo, dh));

	/* The options start after the type-specific bytes and end at the data offset. */
	u_int opt_start = basic_len + type_len;
	if (hlen <= opt_start)
		return;
	ND_PRINT(" <");
	u_int optlen = hlen - opt_start;
	const u_char *cp = dh + opt_start;
	for (;;) {
		if (!have_bytes(ndo, cp, 1))
			return nd_trunc(ndo, "[|dccp]");
		u_int n = dccp_print_option(ndo, cp);
		if (n == 0)
			return;
		if (optlen <= n) {
			ND_PRINT(">");
			return;
		}
		optlen -= n;
		cp += n;
		ND_PRINT(", ");
	}
}

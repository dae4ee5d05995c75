/*
 * NTP (RFC 1305, RFC 5905): the packet header with its four timestamps,
 * and the optional key id and message digest.
 *
 *  0               1               2               3
 * +---+-----+-----+---------------+---------------+---------------+
 * |LI | VN  |Mode |    Stratum    |     Poll      |   Precision   |
 * +---+-----+-----+---------------+---------------+---------------+
 * |                 Root Delay (16.16), Root Dispersion (16.16)   |
 * |                       Reference ID                            |
 * |   Reference, Originate, Receive, Transmit Timestamps (32.32)  |
 * |           Key Identifier (optional), Digest (optional, 16)    |
 * +---------------------------------------------------------------+
 */
#include <time.h>

#include "netdissect.h"
#include "tok-check.h"

#define NTP_STRATUM 1
#define NTP_POLL 2
#define NTP_PRECISION 3
#define NTP_ROOT_DELAY 4
#define NTP_ROOT_DISPERSION 8
#define NTP_REFID 12
#define NTP_REF_TIME 16
#define NTP_ORG_TIME 24
#define NTP_REC_TIME 32
#define NTP_XMT_TIME 40
#define NTP_KEYID 48
#define NTP_DIGEST 52

#define NTP_LEN_KEYID 52 /* a packet with a key id and no digest */
#define NTP_LEN_AUTH 68  /* a packet with a key id and a 16-byte digest */

#define NTP_VERSION(b) (((b) >> 3) & 0x7)
#define NTP_MODE(b) ((b) & 0x7)
#define NTP_LEAP(b) ((b) & 0xc0)

#define UNSPECIFIED 0
#define PRIM_REF 1
#define INFO_QUERY 62
#define INFO_REPLY 63

#define JAN_1970 2208988800u /* seconds from 1900 to 1970 */
#define FMAXINT 4294967296.0 /* 2^32 */

static constexpr struct tok ntp_mode_values[] = {
	{ 0, "unspecified" },
	{ 1, "symmetric active" },
	{ 2, "symmetric passive" },
	{ 3, "Client" },
	{ 4, "Server" },
	{ 5, "Broadcast" },
	{ 6, "Reserved" },
	{ 7, "Reserved" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(ntp_mode_values));

static constexpr struct tok ntp_leapind_values[] = {
	{ 0x00, "" },
	{ 0x40, "+1s" },
	{ 0x80, "-1s" },
	{ 0xc0, "clock unsynchronized" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(ntp_leapind_values));

static constexpr struct tok ntp_stratum_values[] = {
	{ UNSPECIFIED, "unspecified" },
	{ PRIM_REF, "primary reference" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(ntp_stratum_values));

static const char tstr[] = " [|ntp]";

/* A 16.16 fixed-point value (root delay, root dispersion). */
static void p_sfix(const u_char *sfp)
{
	const int i = get_be16(sfp);
	const u_int f = get_be16(sfp + 2);
	const float ff = (float)(f / 65536.0);
	nd_printf("%d.%06d", i, (int)(ff * 1000000.0));
}

/* The fraction of a 32.32 timestamp in billionths (single precision). */
static int ntp_fraction_ns(uint32_t uf)
{
	float ff = (float)uf;
	ff = (float)(ff / FMAXINT);
	return (int)(ff * 1000000000.0);
}

/* A 32.32 timestamp, seconds since 1900, with its date when it has one. */
static void p_ntp_time(const u_char *lfp)
{
	const uint32_t i = get_be32(lfp);
	const uint32_t uf = get_be32(lfp + 4);

	nd_printf("%u.%09d", i, ntp_fraction_ns(uf));
	if (i == 0)
		return;
	/* Seconds since 1970; those before it (top bit clear) fall in 1900-1968. */
	const time_t seconds = (time_t)i - (time_t)JAN_1970;
	struct tm tm;
	char time_buf[128];
	if (localtime_r(&seconds, &tm) == NULL)
		return;
	if (strftime(time_buf, sizeof(time_buf), "%Y/%m/%d %H:%M:%S", &tm) == 0)
		return;
	nd_printf(" (%s)", time_buf);
}

/* lfp - olfp, with its sign; the other timestamp alone when olfp is zero. */
static void p_ntp_delta(const u_char *olfp, const u_char *lfp)
{
	const uint32_t u = get_be32(lfp);
	const uint32_t ou = get_be32(olfp);
	const uint32_t uf = get_be32(lfp + 4);
	const uint32_t ouf = get_be32(olfp + 4);

	if (ou == 0 && ouf == 0) {
		p_ntp_time(lfp);
		return;
	}

	int64_t i = (int32_t)(u - ou);
	uint32_t f;
	int signbit;
	if (i > 0) {
		signbit = 0;
		f = uf - ouf;
		if (ouf > uf) /* borrow from the seconds */
			i -= 1;
	} else if (i < 0) {
		signbit = 1;
		f = ouf - uf;
		if (uf > ouf) /* borrow from the seconds */
			i += 1;
		i = -i;
	} else if (uf > ouf) {
		signbit = 0;
		f = uf - ouf;
	} else {
		signbit = 1;
		f = ouf - uf;
	}
	nd_printf("%c%lld.%09d", signbit ? '-' : '+', (long long)i, ntp_fraction_ns(f));
}

void ntp_print(const u_char *cp, u_int length)
{
	const u_char *bp = cp;

	if (!have_bytes(bp, 1)) {
		nd_printf("%s", tstr);
		return;
	}
	const u_int status = get_u8(bp);
	nd_printf("NTPv%d", (int)NTP_VERSION(status));
	const char *mode = tok2str(ntp_mode_values, "Unknown mode", (int)NTP_MODE(status));
	if (!gndo->ndo_vflag) {
		nd_printf(", %s, length %u", mode, length);
		return;
	}

	nd_printf(", length %u\n\t%s", length, mode);
	nd_printf(", Leap indicator: %s (%u)", tok2str(ntp_leapind_values, "Unknown", (int)NTP_LEAP(status)),
	    NTP_LEAP(status));

	if (!have_bytes(bp + NTP_STRATUM, 1))
		goto trunc;
	{
		const u_int stratum = get_u8(bp + NTP_STRATUM);
		nd_printf(", Stratum %u (%s)", stratum,
		    tok2str(ntp_stratum_values,
			(stratum >= 2 && stratum <= 15) ? "secondary reference" : "reserved",
			(int)stratum));

		if (!have_bytes(bp + NTP_POLL, 1))
			goto trunc;
		const u_int poll = get_u8(bp + NTP_POLL);
		/* 2^poll as a 32-bit number: 0 once it no longer fits. */
		nd_printf(", poll %u (%us)", poll, poll < 32 ? 1u << poll : 0u);

		if (!have_bytes(bp + NTP_PRECISION, 1))
			goto trunc;
		nd_printf(", precision %d", (int)(int8_t)get_u8(bp + NTP_PRECISION));

		if (!have_bytes(bp + NTP_ROOT_DELAY, 4))
			goto trunc;
		nd_printf("\n\tRoot Delay: ");
		p_sfix(bp + NTP_ROOT_DELAY);

		if (!have_bytes(bp + NTP_ROOT_DISPERSION, 4))
			goto trunc;
		nd_printf(", Root dispersion: ");
		p_sfix(bp + NTP_ROOT_DISPERSION);

		if (!have_bytes(bp + NTP_REFID, 4))
			goto trunc;
		nd_printf(", Reference-ID: ");
		switch (stratum) {
		case UNSPECIFIED:
			nd_printf("(unspec)");
			break;
		case PRIM_REF:
			if (fn_printn(bp + NTP_REFID, 4, gndo->ndo_snapend))
				goto trunc;
			break;
		case INFO_QUERY:
			nd_printf("%s INFO_QUERY", ipaddr_string(bp + NTP_REFID));
			return;
		case INFO_REPLY:
			nd_printf("%s INFO_REPLY", ipaddr_string(bp + NTP_REFID));
			return;
		default:
			nd_printf("%s", ipaddr_string(bp + NTP_REFID));
			break;
		}
	}

	if (!have_bytes(bp + NTP_REF_TIME, 8))
		goto trunc;
	nd_printf("\n\t  Reference Timestamp:  ");
	p_ntp_time(bp + NTP_REF_TIME);

	if (!have_bytes(bp + NTP_ORG_TIME, 8))
		goto trunc;
	nd_printf("\n\t  Originator Timestamp: ");
	p_ntp_time(bp + NTP_ORG_TIME);

	if (!have_bytes(bp + NTP_REC_TIME, 8))
		goto trunc;
	nd_printf("\n\t  Receive Timestamp:    ");
	p_ntp_time(bp + NTP_REC_TIME);

	if (!have_bytes(bp + NTP_XMT_TIME, 8))
		goto trunc;
	nd_printf("\n\t  Transmit Timestamp:   ");
	p_ntp_time(bp + NTP_XMT_TIME);

	nd_printf("\n\t    Originator - Receive Timestamp:  ");
	p_ntp_delta(bp + NTP_ORG_TIME, bp + NTP_REC_TIME);
	nd_printf("\n\t    Originator - Transmit Timestamp: ");
	p_ntp_delta(bp + NTP_ORG_TIME, bp + NTP_XMT_TIME);

	if (length == NTP_LEN_KEYID || length == NTP_LEN_AUTH) {
		if (!have_bytes(bp + NTP_KEYID, 4))
			goto trunc;
		nd_printf("\n\tKey id: %u", get_be32(bp + NTP_KEYID));
	}
	if (length == NTP_LEN_AUTH) {
		if (!have_bytes(bp + NTP_DIGEST, 16))
			goto trunc;
		nd_printf("\n\tAuthentication: %08x%08x%08x%08x", get_be32(bp + NTP_DIGEST),
		    get_be32(bp + NTP_DIGEST + 4), get_be32(bp + NTP_DIGEST + 8),
		    get_be32(bp + NTP_DIGEST + 12));
	}
	return;
trunc:
	nd_printf("%s", tstr);
}

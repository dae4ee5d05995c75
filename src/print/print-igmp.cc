/*
 * IGMP versions 1 to 3 (RFC 1112, RFC 2236, RFC 3376), multicast traceroute
 * queries and responses, and the hand-off of DVMRP and PIM version 1
 * messages carried in IGMP.
 *
 *    0                   1                   2                   3
 *    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
 *   +---------------+---------------+-------------------------------+
 *   |     type      | max resp code |           checksum            |
 *   +---------------+---------------+-------------------------------+
 *   |                         group address                         |
 *   +---------------------------------------------------------------+
 */
#include "netdissect.h"
#include "tok-check.h"

// Prints one IGMP message, choosing the format by its first byte. Two kinds of limit apply
// throughout: len is the length the caller gives for the message, while have_bytes tells whether
// the capture holds the bytes about to be read. The version 3 printers return false only when the
// capture ran out, and igmp_print then adds the marker and skips the checksum. A malformed length
// or count is reported in place and returns true. The traceroute printers print their own marker.
enum {
	IGMP_MEMBERSHIP_QUERY = 0x11,
	IGMP_V1_MEMBERSHIP_REPORT = 0x12,
	IGMP_DVMRP = 0x13,
	IGMP_PIMV1 = 0x14,
	IGMP_V2_MEMBERSHIP_REPORT = 0x16,
	IGMP_V2_LEAVE_GROUP = 0x17,
	IGMP_MTRACE_RESP = 0x1e,
	IGMP_MTRACE = 0x1f,
	IGMP_V3_MEMBERSHIP_REPORT = 0x22,
};

static constexpr struct tok igmpv3report2str[] = {
	{1, "is_in"},
	{2, "is_ex"},
	{3, "to_in"},
	{4, "to_ex"},
	{5, "allow"},
	{6, "block"},
	{0, NULL},
};
static_assert(tok_keys_unique(igmpv3report2str));

#define IGMP_MINLEN 8
#define IGMPV3_QUERY_MINLEN 12
#define IGMPV3_REPORT_MINLEN 16
#define MTRACE_LEN 24

static bool in_class_d(uint32_t addr)
{
	return (addr & 0xf0000000u) == 0xe0000000u;
}

/*
 * Multicast traceroute (draft-ietf-idmr-traceroute-ipm):
 * group, source, destination, response address, response TTL and the
 * 24-bit query identifier from offset 4.
 */
static void print_mtrace_common(netdissect_options *ndo, const char *what, const u_char *bp,
    u_int len)
{
	// Bytes 8 to 23 cover each field read below, and 8 + 16 is MTRACE_LEN.
	if (!have_bytes(ndo, bp + 8, 16))
		return nd_trunc(ndo, "[|igmp]");
	if (len < MTRACE_LEN) {
		ND_PRINT(" [invalid len %d]", (int)len);
		return;
	}
	ND_PRINT("%s %u: %s to %s reply-to %s", what, get_be24(bp + 21), ipaddr_string(bp + 8),
	    ipaddr_string(bp + 12), ipaddr_string(bp + 16));
	// The TTL byte is shown only when the reply goes to a multicast address.
	if (in_class_d(get_be32(bp + 16)))
		ND_PRINT(" with-ttl %d", get_u8(bp + 20));
}

static void print_mresp(netdissect_options *ndo, const u_char *bp, u_int len)
{
	print_mtrace_common(ndo, "mresp", bp, len);
}

static void print_mtrace(netdissect_options *ndo, const u_char *bp, u_int len)
{
	print_mtrace_common(ndo, "mtrace", bp, len);
}

/* False when a field was not captured (the caller prints the marker). */
static bool print_igmpv3_report(netdissect_options *ndo, const u_char *bp, u_int len)
{
	// The minimum is the 8-byte header plus one 8-byte record, so a report of 8 bytes with no
	// records also ends here.
	if (len < IGMPV3_REPORT_MINLEN || (len & 3)) {
		ND_PRINT(" [invalid len %d]", (int)len);
		return true;
	}
	if (!have_bytes(ndo, bp + 6, 2))
		return false;
	u_int ngroups = get_be16(bp + 6);
	ND_PRINT(", %d group record(s)", (int)ngroups);
	if (!ndo->ndo_vflag)
		return true;

	/* Every record moves on by at least its 8-byte header. */
	u_int group = 8;
	for (u_int i = 0; i < ngroups; i++) {
		// The 16-bit record count comes from the packet, so len is what really bounds the walk:
		// each record header must fit before it is read.
		if (len < group + 8) {
			ND_PRINT(" [invalid number of groups]");
			return true;
		}
		if (!have_bytes(ndo, bp + group, 8))
			return false;
		ND_PRINT(" [gaddr %s", ipaddr_string(bp + group + 4));
		ND_PRINT(" %s", tok2str(igmpv3report2str, " [v3-report-#%d]", get_u8(bp + group)));
		u_int nsrcs = get_be16(bp + group + 2);
		// With the first record at offset 8 and 2 sources, len must be at least 8 + 8 + 8 = 24. A
		// 16-bit count times 4 cannot overflow here.
		if (len < group + 8 + (nsrcs << 2)) {
			ND_PRINT(" [invalid number of sources %d]", (int)nsrcs);
			return true;
		}
		if (ndo->ndo_vflag == 1) {
			ND_PRINT(", %d source(s)", (int)nsrcs);
		} else {
			ND_PRINT(" {");
			for (u_int j = 0; j < nsrcs; j++) {
				const u_char *src = bp + group + 8 + (j << 2);
				// Checked per address, so the sources that were captured are printed before the
				// marker.
				if (!have_bytes(ndo, src, 4))
					return false;
				ND_PRINT(" %s", ipaddr_string(src));
			}
			ND_PRINT(" }");
		}
		ND_PRINT("]");
		group += 8 + (nsrcs << 2);
	}
	return true;
}

static bool print_igmpv3_query(netdissect_options *ndo, const u_char *bp, u_int len)
{
	ND_PRINT(" v3");
	if (len < IGMPV3_QUERY_MINLEN || (len & 3)) {
		ND_PRINT(" [invalid len %d]", (int)len);
		return true;
	}
	if (!have_bytes(ndo, bp + 1, 1))
		return false;
	/* the maximum response code, in tenths of a second (RFC 3376 4.1.1) */
	u_int mrc = get_u8(bp + 1);
	// Codes below 128 are the value itself. Above that, the low four bits with 0x10 added are
	// shifted left by the three exponent bits plus 3: 0x8a gives 26 << 3 = 208, or 20.8s. Code 128
	// gives 16 << 3 = 128, so the two ranges meet without a gap.
	u_int mrt = mrc < 128 ? mrc : ((mrc & 0x0f) | 0x10) << (((mrc >> 4) & 0x07) + 3);
	// A code of 100, ten seconds, is left out of the output.
	if (mrc != 100) {
		ND_PRINT(" [max resp time ");
		// From 60 seconds up the tenths are dropped, since relts_print is given whole seconds.
		if (mrt < 600)
			ND_PRINT("%.1fs", mrt * 0.1);
		else
			relts_print((int)(mrt / 10));
		ND_PRINT("]");
	}
	if (!have_bytes(ndo, bp + 4, 4))
		return false;
	// A zero group ends the output here, so the source count is read only when a group is named.
	if (get_be32(bp + 4) == 0)
		return true;
	ND_PRINT(" [gaddr %s", ipaddr_string(bp + 4));
	if (!have_bytes(ndo, bp + 10, 2))
		return false;
	u_int nsrcs = get_be16(bp + 10);
	if (nsrcs > 0) {
		// Unlike in a report, a bad count does not return, so the bracket opened before the group
		// is still closed.
		if (len < 12 + (nsrcs << 2)) {
			ND_PRINT(" [invalid number of sources]");
		} else if (ndo->ndo_vflag > 1) {
			ND_PRINT(" {");
			for (u_int i = 0; i < nsrcs; i++) {
				const u_char *src = bp + 12 + (i << 2);
				if (!have_bytes(ndo, src, 4))
					return false;
				ND_PRINT(" %s", ipaddr_string(src));
			}
			ND_PRINT(" }");
		} else {
			ND_PRINT(", %d source(s)", (int)nsrcs);
		}
	}
	ND_PRINT("]");
	return true;
}

void igmp_print(const u_char *bp, u_int len)
{
	netdissect_options *ndo = gndo;

	if (ndo->ndo_qflag) {
		ND_PRINT("igmp");
		return;
	}
	if (!have_bytes(ndo, bp, 1))
		return nd_trunc(ndo, "[|igmp]");

	bool ok = true;
	switch (get_u8(bp)) {
	case IGMP_MEMBERSHIP_QUERY:
		ND_PRINT("igmp query");
		// Length separates version 3 from the older queries. Below 12 bytes, a nonzero second byte
		// means version 2 and zero means version 1.
		if (len >= IGMPV3_QUERY_MINLEN) {
			ok = print_igmpv3_query(ndo, bp, len);
			break;
		}
		if (!have_bytes(ndo, bp + 1, 1)) {
			ok = false;
			break;
		}
		if (get_u8(bp + 1) != 0) {
			ND_PRINT(" v2");
			if (get_u8(bp + 1) != 100)
				ND_PRINT(" [max resp time %d]", get_u8(bp + 1));
		} else {
			ND_PRINT(" v1");
		}
		if (!have_bytes(ndo, bp + 4, 4)) {
			ok = false;
			break;
		}
		if (get_be32(bp + 4) != 0)
			ND_PRINT(" [gaddr %s]", ipaddr_string(bp + 4));
		if (len != IGMP_MINLEN)
			ND_PRINT(" [len %d]", (int)len);
		break;
	case IGMP_V1_MEMBERSHIP_REPORT:
		// Tested before printing, so a cut report shows the marker alone.
		if (!have_bytes(ndo, bp + 4, 4)) {
			ok = false;
			break;
		}
		ND_PRINT("igmp v1 report %s", ipaddr_string(bp + 4));
		if (len != IGMP_MINLEN)
			ND_PRINT(" [len %d]", (int)len);
		break;
	case IGMP_V2_MEMBERSHIP_REPORT:
		if (!have_bytes(ndo, bp + 4, 4)) {
			ok = false;
			break;
		}
		ND_PRINT("igmp v2 report %s", ipaddr_string(bp + 4));
		break;
	case IGMP_V3_MEMBERSHIP_REPORT:
		ND_PRINT("igmp v3 report");
		ok = print_igmpv3_report(ndo, bp, len);
		break;
	case IGMP_V2_LEAVE_GROUP:
		if (!have_bytes(ndo, bp + 4, 4)) {
			ok = false;
			break;
		}
		ND_PRINT("igmp leave %s", ipaddr_string(bp + 4));
		break;
	case IGMP_DVMRP:
		ND_PRINT("igmp dvmrp");
		if (len < 8)
			ND_PRINT(" [len %d]", (int)len);
		else
			dvmrp_print(bp, len);
		break;
	case IGMP_PIMV1:
		ND_PRINT("igmp pimv1");
		pimv1_print(bp, len);
		break;
	case IGMP_MTRACE_RESP:
		print_mresp(ndo, bp, len);
		break;
	case IGMP_MTRACE:
		print_mtrace(ndo, bp, len);
		break;
	default:
		ND_PRINT("igmp-%d", get_u8(bp));
		break;
	}
	if (!ok)
		return nd_trunc(ndo, "[|igmp]");

	// The sum covers the whole message, its own checksum field included, and comes to 0 when
	// intact. It therefore needs all len bytes captured, and at least 4 so that the field at
	// offset 2 lies inside.
	if (ndo->ndo_vflag && len >= 4 && have_bytes(ndo, bp, len)) {
		struct cksum_vec vec[1] = {{bp, (int)len}};
		if (in_cksum(vec, 1) != 0)
			ND_PRINT(" bad igmp cksum %x!", get_be16(bp + 2));
	}
}

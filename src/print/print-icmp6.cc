/*
 * ICMPv6 (RFC 4443), with multicast listener discovery (RFC 2710, RFC 3810),
 * neighbour discovery and its options (RFC 4861, RFC 4191, RFC 6106, RFC
 * 6275), router renumbering (RFC 2894), node information queries (RFC
 * 4620), the Mobile IPv6 discovery messages (RFC 6275) and RPL control
 * messages (RFC 6550).
 *
 *   +--------+--------+-----------------+
 *   |  type  |  code  |    checksum     |
 *   +--------+--------+-----------------+
 *   |  MTU, pointer, id and seq, flags  |
 *   +-----------------------------------+
 *   |  body (a quoted packet, a target, options, ...)
 *
 * Offsets below are from the start of the ICMPv6 header.
 */
#include <arpa/inet.h>
#include <string.h>

#include "netdissect.h"
#include "ipproto.h"

// Turns one ICMPv6 message into text, starting in icmp6_print, which needs the first four bytes,
// optionally verifies the checksum, names the type and then switches on it. Short bodies are
// printed inside the switch, while listener discovery, node information, renumbering, RPL and
// option lists go to helpers. The length of the message and the end of the capture are separate
// limits: the first bounds what the message claims to hold, the second what may be read. Helpers
// that check bounds, apart from rpl_print, use the global gndo and printf, whereas icmp6_print and
// rpl_print use the ndo argument, so both must describe the same packet. A helper that returns
// TRUNCATED has already written its marker, and the caller stops without adding a length.
enum {
	ICMP6_DST_UNREACH = 1,
	ICMP6_PACKET_TOO_BIG = 2,
	ICMP6_TIME_EXCEEDED = 3,
	ICMP6_PARAM_PROB = 4,
	ICMP6_ECHO_REQUEST = 128,
	ICMP6_ECHO_REPLY = 129,
	ICMP6_MEMBERSHIP_QUERY = 130,
	ICMP6_MEMBERSHIP_REPORT = 131,
	ICMP6_MEMBERSHIP_REDUCTION = 132,
	ND_ROUTER_SOLICIT = 133,
	ND_ROUTER_ADVERT = 134,
	ND_NEIGHBOR_SOLICIT = 135,
	ND_NEIGHBOR_ADVERT = 136,
	ND_REDIRECT = 137,
	ICMP6_ROUTER_RENUMBERING = 138,
	ICMP6_NI_QUERY = 139,
	ICMP6_NI_REPLY = 140,
	IND_SOLICIT = 141,
	IND_ADVERT = 142,
	ICMP6_V2_MEMBERSHIP_REPORT = 143,
	ICMP6_HADISCOV_REQUEST = 144,
	ICMP6_HADISCOV_REPLY = 145,
	ICMP6_MOBILEPREFIX_SOLICIT = 146,
	ICMP6_MOBILEPREFIX_ADVERT = 147,
	ND_RPL_MESSAGE = 155,
	ICMP6_MTRACE_RESP = 200,
	ICMP6_MTRACE = 201,
};

/* The table repeats 139 and 140; the first rows win. */
static constexpr struct tok icmp6_type_values[] = {
	{ ICMP6_DST_UNREACH, "destination unreachable" },
	{ ICMP6_PACKET_TOO_BIG, "packet too big" },
	{ ICMP6_TIME_EXCEEDED, "time exceeded in-transit" },
	{ ICMP6_PARAM_PROB, "parameter problem" },
	{ ICMP6_ECHO_REQUEST, "echo request" },
	{ ICMP6_ECHO_REPLY, "echo reply" },
	{ ICMP6_MEMBERSHIP_QUERY, "multicast listener query" },
	{ ICMP6_MEMBERSHIP_REPORT, "multicast listener report" },
	{ ICMP6_MEMBERSHIP_REDUCTION, "multicast listener done" },
	{ ND_ROUTER_SOLICIT, "router solicitation" },
	{ ND_ROUTER_ADVERT, "router advertisement" },
	{ ND_NEIGHBOR_SOLICIT, "neighbor solicitation" },
	{ ND_NEIGHBOR_ADVERT, "neighbor advertisement" },
	{ ND_REDIRECT, "redirect" },
	{ ICMP6_ROUTER_RENUMBERING, "router renumbering" },
	{ IND_SOLICIT, "inverse neighbor solicitation" },
	{ IND_ADVERT, "inverse neighbor advertisement" },
	{ ICMP6_V2_MEMBERSHIP_REPORT, "multicast listener report v2" },
	{ ICMP6_HADISCOV_REQUEST, "ha discovery request" },
	{ ICMP6_HADISCOV_REPLY, "ha discovery reply" },
	{ ICMP6_MOBILEPREFIX_SOLICIT, "mobile router solicitation" },
	{ ICMP6_MOBILEPREFIX_ADVERT, "mobile router advertisement" },
	{ ICMP6_NI_QUERY, "who-are-you request" },
	{ ICMP6_NI_REPLY, "who-are-you reply" },
	{ ICMP6_NI_QUERY, "node information query" },
	{ ICMP6_NI_REPLY, "node information reply" },
	{ ICMP6_MTRACE, "mtrace message" },
	{ ICMP6_MTRACE_RESP, "mtrace response" },
	{ ND_RPL_MESSAGE, "RPL" },
	{ 0, NULL }
};

// Zero is a real code here as well as the key of the closing row, so only the null string marks
// the end of the table.
static constexpr struct tok icmp6_dst_unreach_code_values[] = {
	{ 0, "unreachable route" },
	{ 1, " unreachable prohibited" },
	{ 2, "beyond scope" },
	{ 3, "unreachable address" },
	{ 4, "unreachable port" },
	{ 0, NULL }
};

// Bits of the byte at offset 3 of a prefix information option.
static constexpr struct tok icmp6_opt_pi_flag_values[] = {
	{ 0x80, "onlink" },
	{ 0x40, "auto" },
	{ 0x20, "router" },
	{ 0, NULL }
};

// Bits of the byte at offset 5 of a router advertisement. Bits 0x18 of the same byte are the
// router preference, which get_rtpref decodes, so they have no rows here.
static constexpr struct tok icmp6_opt_ra_flag_values[] = {
	{ 0x80, "managed" },
	{ 0x40, "other stateful" },
	{ 0x20, "home agent" },
	{ 0, NULL }
};

// Bits of the 32-bit word at offset 4 of a neighbor advertisement. The caller casts that word to
// int for bittok2str, and the top-bit key is cast the same way so that the two match.
static constexpr struct tok icmp6_nd_na_flag_values[] = {
	{ (int)0x80000000u, "router" },
	{ 0x40000000, "solicited" },
	{ 0x20000000, "override" },
	{ 0, NULL }
};

enum {
	ND_OPT_SOURCE_LINKADDR = 1,
	ND_OPT_TARGET_LINKADDR = 2,
	ND_OPT_PREFIX_INFORMATION = 3,
	ND_OPT_REDIRECTED_HEADER = 4,
	ND_OPT_MTU = 5,
	ND_OPT_ADVINTERVAL = 7,
	ND_OPT_HOMEAGENT_INFO = 8,
	ND_OPT_ROUTE_INFO = 9,
	ND_OPT_RDNSS = 25,
	ND_OPT_DNSSL = 31,
};

// Maps the type byte of an option to its printed name; a type without a row is shown as "unknown"
// with its number.
static constexpr struct tok icmp6_opt_values[] = {
	{ ND_OPT_SOURCE_LINKADDR, "source link-address" },
	{ ND_OPT_TARGET_LINKADDR, "destination link-address" },
	{ ND_OPT_PREFIX_INFORMATION, "prefix info" },
	{ ND_OPT_REDIRECTED_HEADER, "redirected header" },
	{ ND_OPT_MTU, "mtu" },
	{ ND_OPT_RDNSS, "rdnss" },
	{ ND_OPT_DNSSL, "dnssl" },
	{ ND_OPT_ADVINTERVAL, "advertisement interval" },
	{ ND_OPT_HOMEAGENT_INFO, "homeagent information" },
	{ ND_OPT_ROUTE_INFO, "route info" },
	{ 0, NULL }
};

// Record types of a version 2 listener report, taken from the first byte of each group record.
static constexpr struct tok mldv2report2str[] = {
	{ 1, "is_in" },
	{ 2, "is_ex" },
	{ 3, "to_in" },
	{ 4, "to_ex" },
	{ 5, "allow" },
	{ 6, "block" },
	{ 0, NULL }
};

/* A helper that printed the truncation marker returns this. */
enum { PRINTED = 0, TRUNCATED = -1 };

static int icmp6_trunc(netdissect_options *ndo)
{
	nd_trunc(ndo, "[|icmp6]");
	return TRUNCATED;
}

// Takes the whole flags byte and uses bits 3 and 4 as an index: 0x08 gives 1, "high", and 0x18
// gives 3, "low". The mask keeps the index within the four strings whatever the other bits hold.
static const char *get_rtpref(u_int flags)
{
	static const char *const rtpref_str[] = { "medium", "high", "rsv", "low" };
	return rtpref_str[(flags >> 3) & 3];
}

static const char *get_lifetime(uint32_t v)
{
	static char buf[20];
	if (v == 0xffffffffu)
		return "infinity";
	nd_snprintf(buf, sizeof(buf), "%us", v);
	return buf;
}

/* l captured bytes as colon-separated hex. */
static void print_lladdr(netdissect_options *ndo, const u_char *p, size_t l)
{
	for (size_t i = 0; i < l; i++)
		ND_PRINT("%s%02x", i == 0 ? "" : ":", get_u8(p + i));
}

static int icmp6_cksum(const struct ip6_hdr *ip6, const u_char *icp, u_int len)
{
	return nextproto6_cksum(ip6, icp, len, IPPROTO_V_ICMPV6);
}

/*
 * The TCP or UDP header inside a quoted packet (bp is its IPv6 header),
 * walking the extension headers that may precede it; null when it is not
 * reached within the captured bytes, when a later fragment hides it, or when
 * the chain ends in another protocol (whose number is left in *prot).
 */
static const u_char *get_upperlayer(netdissect_options *ndo, const u_char *bp, u_int *prot)
{
	const struct ip6_hdr *ip6 = (const struct ip6_hdr *)bp;

	if (!have_bytes(ndo, bp, IP6_HDRLEN))
		return NULL;
	u_int nh = get_u8(&ip6->ip6_nxt);
	const u_char *cp = bp + IP6_HDRLEN;
	for (;;) {
		switch (nh) {
		case IPPROTO_V_TCP:
		case IPPROTO_V_UDP:
			if (!have_bytes(ndo, cp + 2, 2))
				return NULL;
			*prot = nh;
			return cp;
		case IPPROTO_V_FRAGMENT:
			/* a later fragment hides the upper-layer header */
			if (!have_bytes(ndo, cp, 4) || (get_be16(cp + 2) & 0xfff8) != 0)
				return NULL;
			[[fallthrough]];
		case IPPROTO_V_HOPOPTS:
		case IPPROTO_V_ROUTING:
		case IPPROTO_V_DSTOPTS:
		case IPPROTO_V_AH:
			if (!ip6_ext_step(ndo, &nh, &cp))
				return NULL;
			break;
		default:
			*prot = nh;
			return NULL;
		}
	}
}

/* Neighbour discovery options from bp; resid is what the message leaves. */
static void icmp6_opt_print(netdissect_options *ndo, const u_char *bp, int resid)
{
	const u_char *ep = ndo->ndo_snapend;
	const u_char *cp = bp;

	while (cp < ep) {
		if (!have_bytes(ndo, cp, 2) || resid <= 0)
			return;
		u_int type = get_u8(cp);
		u_int olen = get_u8(cp + 1);
		size_t obytes = (size_t)olen << 3;
		if (olen == 0 || !have_bytes(ndo, cp, obytes))
			return nd_trunc(ndo, "[ndp opt]");

		ND_PRINT("\n\t  %s option (%u), length %u (%u): ", tok2str(icmp6_opt_values, "unknown", type),
		    type, (u_int)obytes, olen);
		switch (type) {
		case ND_OPT_SOURCE_LINKADDR:
		case ND_OPT_TARGET_LINKADDR:
			print_lladdr(ndo, cp + 2, obytes - 2);
			break;
		case ND_OPT_PREFIX_INFORMATION:
			if (!have_bytes(ndo, cp + 16, 16))
				return nd_trunc(ndo, "[ndp opt]");
			ND_PRINT("%s/%u%s, Flags [%s], valid time %s", ip6addr_string(cp + 16), get_u8(cp + 2),
			    olen == 4 ? "" : "badlen",
			    bittok2str(icmp6_opt_pi_flag_values, "none", get_u8(cp + 3)),
			    get_lifetime(get_be32(cp + 4)));
			ND_PRINT(", pref. time %s", get_lifetime(get_be32(cp + 8)));
			break;
		case ND_OPT_REDIRECTED_HEADER:
			print_unknown_data(cp, "\n\t    ", (int)obytes);
			break;
		case ND_OPT_MTU:
			ND_PRINT(" %u%s", get_be32(cp + 4), olen == 1 ? "" : "bad option length");
			break;
		case ND_OPT_ADVINTERVAL:
			ND_PRINT(" %ums", get_be32(cp + 4));
			break;
		case ND_OPT_HOMEAGENT_INFO:
			ND_PRINT(" preference %u, lifetime %u", get_be16(cp + 4), get_be16(cp + 6));
			break;
		case ND_OPT_ROUTE_INFO: {
			u_char prefix[16];
			memset(prefix, 0, sizeof(prefix));
			switch (olen) {
			case 1:
				break;
			case 2:
				memcpy(prefix, cp + 8, 8);
				break;
			case 3:
				memcpy(prefix, cp + 8, 16);
				break;
			default:
				return nd_trunc(ndo, "[ndp opt]");
			}
			ND_PRINT(" %s/%u", ip6addr_string(prefix), get_u8(cp + 2));
			ND_PRINT(", pref=%s", get_rtpref(get_u8(cp + 3)));
			ND_PRINT(", lifetime=%s", get_lifetime(get_be32(cp + 4)));
			break;
		}
		case ND_OPT_RDNSS: {
			ND_PRINT(" lifetime %us,", get_be32(cp + 4));
			u_int naddr = (olen - 1) / 2;
			for (u_int i = 0; i < naddr; i++)
				ND_PRINT(" addr: %s", ip6addr_string(cp + 8 + 16 * i));
			break;
		}
		case ND_OPT_DNSSL: {
			ND_PRINT(" lifetime %us, domain(s):", get_be32(cp + 4));
			const u_char *dp = cp + 8;
			while (dp < cp + obytes && get_u8(dp) != 0) {
				ND_PRINT(" ");
				dp = ns_nprint(dp, bp);
				if (dp == NULL)
					return nd_trunc(ndo, "[ndp opt]");
			}
			break;
		}
		default:
			if (ndo->ndo_vflag <= 1) {
				print_unknown_data(cp + 2, "\n\t  ", (int)obytes - 2);
				return;
			}
			break;
		}
		if (ndo->ndo_vflag > 1)
			print_unknown_data(cp + 2, "\n\t    ", (int)obytes - 2);
		cp += obytes;
		resid -= (int)obytes;
	}
}

static void mld6_print(netdissect_options *ndo, const u_char *bp)
{
	if (!have_bytes(ndo, bp, 24))
		return;
	ND_PRINT("max resp delay: %d ", get_be16(bp + 4));
	ND_PRINT("addr: %s", ip6addr_string(bp + 8));
}

static int mldv2_report_print(netdissect_options *ndo, const u_char *bp, u_int len)
{
	if (len < 8) {
		ND_PRINT(" [invalid len %d]", (int)len);
		return PRINTED;
	}
	if (!have_bytes(ndo, bp + 6, 2))
		return icmp6_trunc(ndo);
	u_int ngroups = get_be16(bp + 6);
	ND_PRINT(", %d group record(s)", ngroups);
	if (!ndo->ndo_vflag)
		return PRINTED;

	u_int group = 8;
	for (u_int i = 0; i < ngroups; i++) {
		if (len < group + 20) {
			ND_PRINT(" [invalid number of groups]");
			return PRINTED;
		}
		if (!have_bytes(ndo, bp + group, 20))
			return icmp6_trunc(ndo);
		ND_PRINT(" [gaddr %s", ip6addr_string(bp + group + 4));
		ND_PRINT(" %s", tok2str(mldv2report2str, " [v2-report-#%d]", get_u8(bp + group)));
		u_int nsrcs = get_be16(bp + group + 2);
		if (len < group + 20 + (nsrcs << 4)) {
			ND_PRINT(" [invalid number of sources %d]", nsrcs);
			return PRINTED;
		}
		if (ndo->ndo_vflag == 1) {
			ND_PRINT(", %d source(s)", nsrcs);
		} else {
			ND_PRINT(" {");
			for (u_int j = 0; j < nsrcs; j++) {
				const u_char *src = bp + group + 20 + (j << 4);
				if (!have_bytes(ndo, src, 16))
					return icmp6_trunc(ndo);
				ND_PRINT(" %s", ip6addr_string(src));
			}
			ND_PRINT(" }");
		}
		group += 20 + (nsrcs << 4);
		ND_PRINT("]");
	}
	return PRINTED;
}

static int mldv2_query_print(netdissect_options *ndo, const u_char *bp, u_int len)
{
	if (len < 28) {
		ND_PRINT(" [invalid len %d]", (int)len);
		return PRINTED;
	}
	if (!have_bytes(ndo, bp + 4, 2))
		return icmp6_trunc(ndo);
	u_int mrc = get_be16(bp + 4);
	u_int mrd = mrc < 0x8000 ? mrc : ((mrc & 0x0fff) | 0x1000) << (((mrc >> 12) & 7) + 3);
	if (ndo->ndo_vflag)
		ND_PRINT(" [max resp delay=%d]", mrd);
	if (!have_bytes(ndo, bp + 8, 16))
		return icmp6_trunc(ndo);
	ND_PRINT(" [gaddr %s", ip6addr_string(bp + 8));
	if (ndo->ndo_vflag) {
		if (!have_bytes(ndo, bp + 24, 2))
			return icmp6_trunc(ndo);
		u_int b = get_u8(bp + 24);
		if (b & 0x08)
			ND_PRINT(" sflag");
		if (b & 0x07)
			ND_PRINT(" robustness=%d", b & 0x07);
		u_int qqic = get_u8(bp + 25);
		u_int qqi = qqic < 0x80 ? qqic : ((qqic & 0x0f) | 0x10) << (((qqic >> 4) & 7) + 3);
		ND_PRINT(" qqi=%d", qqi);
	}
	if (!have_bytes(ndo, bp + 26, 2))
		return icmp6_trunc(ndo);
	u_int nsrcs = get_be16(bp + 26);
	if (nsrcs > 0) {
		if (len < 28 + (nsrcs << 4)) {
			ND_PRINT(" [invalid number of sources]");
			return PRINTED;
		}
		if (ndo->ndo_vflag > 1) {
			ND_PRINT(" {");
			for (u_int i = 0; i < nsrcs; i++) {
				const u_char *src = bp + 28 + (i << 4);
				if (!have_bytes(ndo, src, 16))
					return icmp6_trunc(ndo);
				ND_PRINT(" %s", ip6addr_string(src));
			}
			ND_PRINT(" }");
		} else {
			ND_PRINT(", %d source(s)", nsrcs);
		}
	}
	ND_PRINT("]");
	return PRINTED;
}

/* The old draft's subject and reply names: a length byte and DNS labels. */
static void dnsname_print(netdissect_options *ndo, const u_char *cp, const u_char *ep)
{
	ND_PRINT(", \"");
	while (cp < ep) {
		u_int i = get_u8(cp++);
		if (i != 0) {
			if (i > (u_int)(ep - cp)) {
				ND_PRINT("???");
				break;
			}
			while (i-- > 0)
				safeputchar(get_u8(cp++));
			if (cp + 1 < ep && get_u8(cp) != 0)
				ND_PRINT(".");
			continue;
		}
		if (cp == ep)
			ND_PRINT(".");
		else if (cp + 1 == ep && get_u8(cp) == 0)
			;
		else
			ND_PRINT("???");
		break;
	}
	ND_PRINT("\"");
}

/* The quoted old-style name from cp + 1 to the end of the capture. */
static void ni_oldname_print(netdissect_options *ndo, const u_char *cp, const u_char *ep)
{
	if (ndo->ndo_vflag)
		ND_PRINT(", 03 draft");
	ND_PRINT(", \"");
	for (cp++; cp < ep; cp++)
		safeputchar(get_u8(cp));
	ND_PRINT("\"");
}

static int icmp6_nodeinfo_print(netdissect_options *ndo, u_int icmp6len, const u_char *bp, const u_char *ep)
{
	if (ep < bp)
		return PRINTED;
	size_t siz = (size_t)(ep - bp);
	u_int type = get_u8(bp);
	int needcomma = 0;

	if (type == ICMP6_NI_QUERY) {
		if (siz == 12) {
			ND_PRINT(" who-are-you request");
			return PRINTED;
		}
		ND_PRINT(" node information query");
		if (!have_bytes(ndo, bp, 16))
			return icmp6_trunc(ndo);
		u_int qtype = get_be16(bp + 4);
		u_int flags = get_be16(bp + 6);
		ND_PRINT(" (");
		switch (qtype) {
		case 0:
			ND_PRINT("noop");
			break;
		case 1:
			ND_PRINT("supported qtypes");
			if (flags)
				ND_PRINT(" [%s]", (flags & 0x0001) ? "C" : "");
			break;
		case 2:
			ND_PRINT("DNS name");
			break;
		case 3:
			ND_PRINT("node addresses");
			if (flags)
				ND_PRINT(" [%s%s%s%s%s%s]", (flags & 0x0040) ? "a" : "", (flags & 0x0020) ? "G" : "",
				    (flags & 0x0010) ? "S" : "", (flags & 0x0008) ? "L" : "",
				    (flags & 0x0004) ? "C" : "", (flags & 0x0002) ? "A" : "");
			break;
		default:
			ND_PRINT("unknown");
			break;
		}
		if (qtype == 0 || qtype == 1) {
			if (siz != 16 && ndo->ndo_vflag)
				ND_PRINT(", invalid len");
			ND_PRINT(")");
			return PRINTED;
		}
		if (siz == 16) {
			ND_PRINT(", 03 draft");
			ND_PRINT(")");
			return PRINTED;
		}
		switch (get_u8(bp + 1)) {
		case 0: /* IPv6 subject */
			if (!have_bytes(ndo, bp, 32))
				break;
			if (siz == 32)
				ND_PRINT(", subject=%s", ip6addr_string(bp + 16));
			else if (ndo->ndo_vflag)
				ND_PRINT(", invalid subject len");
			break;
		case 1: /* DNS-name subject */
			ND_PRINT(", subject=DNS name");
			if (have_bytes(ndo, bp + 16, 1) && get_u8(bp + 16) == siz - 17)
				ni_oldname_print(ndo, bp + 16, ep);
			else
				dnsname_print(ndo, bp + 16, ep);
			break;
		case 2: /* IPv4 subject */
			if (!have_bytes(ndo, bp, 20))
				break;
			if (siz == 20)
				ND_PRINT(", subject=%s", ipaddr_string(bp + 16));
			else if (ndo->ndo_vflag)
				ND_PRINT(", invalid subject len");
			break;
		default:
			ND_PRINT(", unknown subject");
			break;
		}
		ND_PRINT(")");
		return PRINTED;
	}

	/* reply */
	if (icmp6len > siz) {
		ND_PRINT("[|icmp6: node information reply]");
		return TRUNCATED;
	}
	ND_PRINT(" node information reply");
	ND_PRINT(" (");
	u_int code = get_u8(bp + 1);
	switch (code) {
	case 0:
		if (ndo->ndo_vflag) {
			ND_PRINT("success");
			needcomma = 1;
		}
		break;
	case 1:
	case 2:
		ND_PRINT("%s", code == 1 ? "refused" : "unknown");
		if (siz != 16 && ndo->ndo_vflag)
			ND_PRINT(", invalid length");
		break;
	}
	if (code != 0) {
		ND_PRINT(")");
		return PRINTED;
	}
	if (!have_bytes(ndo, bp, 8))
		return icmp6_trunc(ndo);
	u_int qtype = get_be16(bp + 4);
	u_int flags = get_be16(bp + 6);
	if (needcomma)
		ND_PRINT(", ");
	switch (qtype) {
	case 0:
		ND_PRINT("noop");
		if (siz != 16 && ndo->ndo_vflag)
			ND_PRINT(", invalid length");
		break;
	case 1:
		ND_PRINT("supported qtypes");
		if (flags)
			ND_PRINT(" [%s]", (flags & 0x0001) ? "C" : "");
		break;
	case 2:
		ND_PRINT("DNS name");
		if (have_bytes(ndo, bp + 20, 1) && get_u8(bp + 20) == siz - 21)
			ni_oldname_print(ndo, bp + 20, ep);
		else
			dnsname_print(ndo, bp + 20, ep);
		if (flags & 0x0001) {
			if (!have_bytes(ndo, bp + 16, 4))
				return icmp6_trunc(ndo);
			ND_PRINT(" [TTL=%u]", get_be32(bp + 16));
		}
		break;
	case 3:
		ND_PRINT("node addresses");
		for (size_t i = 16; i + 20 <= siz; i += 20) {
			ND_PRINT(" %s", ip6addr_string(bp + i));
			ND_PRINT("(%d)", (int32_t)get_be32(bp + i + 16));
		}
		if (flags)
			ND_PRINT(" [%s%s%s%s%s%s%s]", (flags & 0x0040) ? "a" : "", (flags & 0x0020) ? "G" : "",
			    (flags & 0x0010) ? "S" : "", (flags & 0x0008) ? "L" : "",
			    (flags & 0x0004) ? "C" : "", (flags & 0x0002) ? "A" : "",
			    (flags & 0x0001) ? "T" : "");
		break;
	default:
		ND_PRINT("unknown");
		break;
	}
	ND_PRINT(")");
	return PRINTED;
}

/* An IPv6 prefix in text form, or "?" when it cannot be formatted. */
static const char *rr_prefix(const u_char *p, char *buf, size_t size)
{
	// The text lives in the caller's buffer, so a result must be printed before the same buffer is
	// used for the next prefix.
	if (inet_ntop(AF_INET6, p, buf, (socklen_t)size) == NULL)
		return "?";
	return buf;
}

static int icmp6_rrenum_print(netdissect_options *ndo, const u_char *bp, const u_char *ep)
{
	char pbuf[INET6_ADDRSTRLEN];

	if (ep < bp)
		return PRINTED;
	if (!have_bytes(ndo, bp, 16))
		return icmp6_trunc(ndo);
	u_int code = get_u8(bp + 1);
	switch (code) {
	case 0:
		ND_PRINT("router renum: command");
		break;
	case 1:
		ND_PRINT("router renum: result");
		break;
	case 255:
		ND_PRINT("router renum: sequence number reset");
		break;
	default:
		ND_PRINT("router renum: code-#%d", code);
		break;
	}
	ND_PRINT(", seq=%u", get_be32(bp + 4));

	if (ndo->ndo_vflag) {
		u_int f = get_u8(bp + 9);
		ND_PRINT("[");
		if (f)
			ND_PRINT("%s%s%s%s%s,", (f & 0x80) ? "T" : "", (f & 0x40) ? "R" : "",
			    (f & 0x20) ? "A" : "", (f & 0x10) ? "S" : "", (f & 0x08) ? "P" : "");
		ND_PRINT("seg=%u,", get_u8(bp + 8));
		ND_PRINT("maxdelay=%u", get_be16(bp + 10));
		if (get_be32(bp + 12))
			ND_PRINT("rsvd=0x%x", get_be32(bp + 12));
		ND_PRINT("]");
	}
	if (code != 0)
		return PRINTED;

	/* Match-prefix part. */
	const u_char *match = bp + 16;
	if (!have_bytes(ndo, match, 24))
		return icmp6_trunc(ndo);
	ND_PRINT("%s", ndo->ndo_vflag > 1 ? "\n\t" : " ");
	ND_PRINT("match(");
	switch (get_u8(match)) {
	case 1:
		ND_PRINT("add");
		break;
	case 2:
		ND_PRINT("change");
		break;
	case 3:
		ND_PRINT("setglobal");
		break;
	default:
		ND_PRINT("#%u", get_u8(match));
		break;
	}
	if (ndo->ndo_vflag) {
		ND_PRINT(",ord=%u", get_u8(match + 2));
		ND_PRINT(",min=%u", get_u8(match + 4));
		ND_PRINT(",max=%u", get_u8(match + 5));
	}
	ND_PRINT(",%s/%u", rr_prefix(match + 8, pbuf, sizeof(pbuf)), get_u8(match + 3));
	ND_PRINT(")");

	int rpm_len = get_u8(match + 1);
	if ((rpm_len - 3) % 4 != 0)
		return icmp6_trunc(ndo);
	int nuse = (rpm_len - 3) / 4;
	for (int i = 0; i < nuse; i++) {
		const u_char *use = bp + 40 + 32 * i;
		if (!have_bytes(ndo, use, 32))
			return icmp6_trunc(ndo);
		ND_PRINT("%s", ndo->ndo_vflag > 1 ? "\n\t" : " ");
		ND_PRINT("use(");
		uint32_t uflags = get_be32(use + 12);
		if (uflags)
			ND_PRINT("%s%s,", (uflags & 0x80000000u) ? "V" : "", (uflags & 0x40000000u) ? "P" : "");
		if (ndo->ndo_vflag) {
			ND_PRINT("mask=0x%x,", get_u8(use + 2));
			ND_PRINT("raflags=0x%x,", get_u8(use + 3));
			if (get_be32(use + 4) == 0xffffffffu)
				ND_PRINT("vltime=infty,");
			else
				ND_PRINT("vltime=%u,", get_be32(use + 4));
			if (get_be32(use + 8) == 0xffffffffu)
				ND_PRINT("pltime=infty,");
			else
				ND_PRINT("pltime=%u,", get_be32(use + 8));
		}
		ND_PRINT("%s/%u/%u", rr_prefix(use + 16, pbuf, sizeof(pbuf)), get_u8(use), get_u8(use + 1));
		ND_PRINT(")");
	}
	return PRINTED;
}

static void rpl_print(netdissect_options *ndo, const u_char *hdr, const u_char *body, u_int length)
{
	if (!have_bytes(ndo, body + 4, 16)) {
		ND_PRINT(" [|truncated]");
		return;
	}
	u_int code = get_u8(hdr + 1);
	ND_PRINT(", (%s)", (code & 0x80) ? "SEC" : "CLR");
	switch (code & 0x7f) {
	case 0:
		ND_PRINT("DODAG Information Solicitation");
		break;
	case 1:
		ND_PRINT("DODAG Information Object");
		if (ndo->ndo_vflag) {
			char dagid[16 * 4 + 1];
			size_t n = 0;
			for (int i = 0; i < 16; i++) {
				u_int c = get_u8(body + 4 + i);
				if (c >= 0x20 && c < 0x7f)
					dagid[n++] = (char)c;
				else
					n += (size_t)nd_snprintf(dagid + n, sizeof(dagid) - n, "0x%02x", c);
			}
			dagid[n] = '\0';
			ND_PRINT(" [seq:%u,instance:%u,rank:%u,dagid:%s]", get_u8(body + 1), get_u8(body + 2),
			    get_u8(body + 3), dagid);
		}
		break;
	case 2:
		ND_PRINT("Destination Advertisement Object");
		break;
	case 3:
		ND_PRINT("Destination Advertisement Object Ack");
		break;
	default:
		ND_PRINT("RPL message, unknown code %u", code);
		break;
	}
}

void icmp6_print(netdissect_options *ndo, const u_char *bp, u_int length, const u_char *bp2,
    int fragmented)
{
	const struct ip6_hdr *ip6 = (const struct ip6_hdr *)bp2;
	const u_char *ep = ndo->ndo_snapend;
	const u_char *inner_src = bp + 16, *inner_dst = bp + 32;

	if (!have_bytes(ndo, bp, 4)) {
		ND_PRINT("[|icmp6]");
		return;
	}
	u_int type = get_u8(bp);
	u_int code = get_u8(bp + 1);

	if (ndo->ndo_vflag && !ndo->ndo_Kflag && !fragmented && have_bytes(ndo, bp, length)) {
		uint16_t stored = get_be16(bp + 2);
		uint16_t sum = (uint16_t)icmp6_cksum(ip6, bp, length);
		if (sum != 0)
			ND_PRINT("[bad icmp6 cksum 0x%04x -> 0x%04x!] ", stored, in_cksum_shouldbe(stored, sum));
		else
			ND_PRINT("[icmp6 sum ok] ");
	}

	ND_PRINT("ICMP6, %s", tok2str(icmp6_type_values, "unknown icmp6 type (%u)", type));
	if (ndo->ndo_vflag && ((type >= ND_ROUTER_SOLICIT && type <= ND_REDIRECT) ||
	    type == ICMP6_HADISCOV_REPLY || type == ICMP6_MOBILEPREFIX_ADVERT))
		ND_PRINT(", length %u", length);

	switch (type) {
	case ICMP6_DST_UNREACH:
		if (!have_bytes(ndo, inner_dst, 16))
			return nd_trunc(ndo, "[|icmp6]");
		ND_PRINT(", %s", tok2str(icmp6_dst_unreach_code_values, "unknown unreach code (%u)", code));
		switch (code) {
		case 0:
		case 1:
		case 3:
			ND_PRINT(" %s", ip6addr_string(inner_dst));
			break;
		case 2:
			ND_PRINT(" %s, source address %s", ip6addr_string(inner_dst),
			    ip6addr_string(inner_src));
			break;
		case 4: {
			u_int prot = 0;
			const u_char *up = get_upperlayer(ndo, bp + 8, &prot);
			if (up == NULL)
				return nd_trunc(ndo, "[|icmp6]");
			u_int dport = get_be16(up + 2);
			if (prot == IPPROTO_V_TCP)
				ND_PRINT(", %s tcp port %s", ip6addr_string(inner_dst), tcpport_string(dport));
			else if (prot == IPPROTO_V_UDP)
				ND_PRINT(", %s udp port %s", ip6addr_string(inner_dst), udpport_string(dport));
			else
				ND_PRINT(", %s protocol %d port %d unreachable", ip6addr_string(inner_dst),
				    get_u8(bp + 8 + 6), dport);
			break;
		}
		default:
			if (ndo->ndo_vflag <= 1) {
				print_unknown_data(bp, "\n\t", (int)length);
				return;
			}
			break;
		}
		break;
	case ICMP6_PACKET_TOO_BIG:
		if (!have_bytes(ndo, bp + 4, 4))
			return nd_trunc(ndo, "[|icmp6]");
		ND_PRINT(", mtu %u", get_be32(bp + 4));
		break;
	case ICMP6_TIME_EXCEEDED:
		if (!have_bytes(ndo, inner_dst, 16))
			return nd_trunc(ndo, "[|icmp6]");
		switch (code) {
		case 0:
			ND_PRINT(" for %s", ip6addr_string(inner_dst));
			break;
		case 1:
			ND_PRINT(" (reassembly)");
			break;
		default:
			ND_PRINT(", unknown code (%u)", code);
			break;
		}
		break;
	case ICMP6_PARAM_PROB: {
		if (!have_bytes(ndo, inner_dst, 16))
			return nd_trunc(ndo, "[|icmp6]");
		uint32_t ptr = get_be32(bp + 4);
		switch (code) {
		case 0:
			ND_PRINT(", errorneous - octet %u", ptr);
			break;
		case 1:
			ND_PRINT(", next header - octet %u", ptr);
			break;
		case 2:
			ND_PRINT(", option - octet %u", ptr);
			break;
		default:
			ND_PRINT(", code-#%d", code);
			break;
		}
		break;
	}
	case ICMP6_ECHO_REQUEST:
	case ICMP6_ECHO_REPLY:
		if (!have_bytes(ndo, bp + 6, 2))
			return nd_trunc(ndo, "[|icmp6]");
		ND_PRINT(", seq %u", get_be16(bp + 6));
		break;
	case ICMP6_MEMBERSHIP_QUERY:
		if (length == 24) {
			mld6_print(ndo, bp);
		} else if (length >= 25 && length <= 27) {
			ND_PRINT(" unknown-version (len %u) ", length);
		} else if (length >= 28) {
			ND_PRINT(" v2");
			if (mldv2_query_print(ndo, bp, length) == TRUNCATED)
				return;
		}
		break;
	case ICMP6_MEMBERSHIP_REPORT:
	case ICMP6_MEMBERSHIP_REDUCTION:
		mld6_print(ndo, bp);
		break;
	case ND_ROUTER_SOLICIT:
		if (ndo->ndo_vflag)
			icmp6_opt_print(ndo, bp + 8, (int)length - 8);
		break;
	case ND_ROUTER_ADVERT:
		if (ndo->ndo_vflag) {
			if (!have_bytes(ndo, bp + 12, 4))
				return nd_trunc(ndo, "[|icmp6]");
			u_int flags = get_u8(bp + 5);
			ND_PRINT("\n\thop limit %u, Flags [%s]", get_u8(bp + 4),
			    bittok2str(icmp6_opt_ra_flag_values, "none", (int)flags));
			ND_PRINT(", pref %s", get_rtpref(flags));
			ND_PRINT(", router lifetime %us, reachable time %us, retrans time %us",
			    get_be16(bp + 6), get_be32(bp + 8), get_be32(bp + 12));
			icmp6_opt_print(ndo, bp + 16, (int)length - 16);
		}
		break;
	case ND_NEIGHBOR_SOLICIT:
		if (!have_bytes(ndo, bp + 8, 16))
			return nd_trunc(ndo, "[|icmp6]");
		ND_PRINT(", who has %s", ip6addr_string(bp + 8));
		if (ndo->ndo_vflag)
			icmp6_opt_print(ndo, bp + 24, (int)length - 24);
		break;
	case ND_NEIGHBOR_ADVERT:
		if (!have_bytes(ndo, bp + 8, 16))
			return nd_trunc(ndo, "[|icmp6]");
		ND_PRINT(", tgt is %s", ip6addr_string(bp + 8));
		if (ndo->ndo_vflag) {
			ND_PRINT(", Flags [%s]",
			    bittok2str(icmp6_nd_na_flag_values, "none", (int)get_be32(bp + 4)));
			icmp6_opt_print(ndo, bp + 24, (int)length - 24);
		}
		break;
	case ND_REDIRECT:
		if (!have_bytes(ndo, bp + 24, 16))
			return nd_trunc(ndo, "[|icmp6]");
		ND_PRINT(", %s", ip6addr_string(bp + 24));
		if (!have_bytes(ndo, bp + 8, 16))
			return nd_trunc(ndo, "[|icmp6]");
		ND_PRINT(" to %s", ip6addr_string(bp + 8));
		if (ndo->ndo_vflag)
			icmp6_opt_print(ndo, bp + 40, (int)length - 40);
		break;
	case ICMP6_ROUTER_RENUMBERING:
		if (icmp6_rrenum_print(ndo, bp, ep) == TRUNCATED)
			return;
		break;
	case ICMP6_NI_QUERY:
	case ICMP6_NI_REPLY:
		if (icmp6_nodeinfo_print(ndo, length, bp, ep) == TRUNCATED)
			return;
		break;
	case IND_SOLICIT:
	case IND_ADVERT:
		break;
	case ICMP6_V2_MEMBERSHIP_REPORT:
		if (mldv2_report_print(ndo, bp, length) == TRUNCATED)
			return;
		break;
	case ICMP6_HADISCOV_REQUEST:
	case ICMP6_MOBILEPREFIX_SOLICIT:
		if (!have_bytes(ndo, bp + 4, 2))
			return nd_trunc(ndo, "[|icmp6]");
		ND_PRINT(", id 0x%04x", get_be16(bp + 4));
		break;
	case ICMP6_HADISCOV_REPLY:
		if (ndo->ndo_vflag) {
			if (!have_bytes(ndo, bp + 4, 2))
				return nd_trunc(ndo, "[|icmp6]");
			ND_PRINT(", id 0x%04x", get_be16(bp + 4));
			for (u_int off = 8; off + 16 <= length; off += 16) {
				if (!have_bytes(ndo, bp + off, 16))
					return nd_trunc(ndo, "[|icmp6]");
				ND_PRINT(", %s", ip6addr_string(bp + off));
			}
		}
		break;
	case ICMP6_MOBILEPREFIX_ADVERT:
		if (ndo->ndo_vflag) {
			if (!have_bytes(ndo, bp + 4, 4))
				return nd_trunc(ndo, "[|icmp6]");
			ND_PRINT(", id 0x%04x", get_be16(bp + 4));
			u_int word = get_be16(bp + 6);
			if (word & 0x00c0)
				ND_PRINT(" ");
			if (word & 0x0080)
				ND_PRINT("M");
			if (word & 0x0040)
				ND_PRINT("O");
			icmp6_opt_print(ndo, bp + 8, (int)length - 8);
		}
		break;
	case ND_RPL_MESSAGE:
		rpl_print(ndo, bp, bp + 4, length);
		break;
	default:
		ND_PRINT(", length %u", length);
		if (ndo->ndo_vflag <= 1)
			print_unknown_data(bp, "\n\t", (int)length);
		return;
	}
	if (!ndo->ndo_vflag)
		ND_PRINT(", length %u", length);
}

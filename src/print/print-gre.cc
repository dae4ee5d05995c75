/*
 * Generic Routing Encapsulation: version 0 (RFC 1701, RFC 2784, RFC 2890)
 * with its optional checksum, offset, key, sequence number and source route
 * entries, and version 1, the enhanced GRE of PPTP (RFC 2637) with call
 * identifier, sequence and acknowledgement numbers.  The payload goes to the
 * printer of its protocol type, an ethertype.
 *
 *    0                   1                   2                   3
 *    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
 *   +-+-+-+-+-+-----+---------+-----+-------------------------------+
 *   |C|R|K|S|s|Recur|A| flags | ver |         protocol type         |
 *   +-+-+-+-+-+-----+---------+-----+-------------------------------+
 *   |    checksum (C or R)          |       offset (C or R)         |
 *   |                 key (K)  -- v1: payload length, call id       |
 *   |                 sequence number (S)                           |
 *   |                 acknowledgement number (A, v1 only)           |
 *   |                 source route entries (R, v0 only) ...         |
 *   +---------------------------------------------------------------+
 */
#include "netdissect.h"
#include "tok-check.h"

#define GRE_CP 0x8000  /* checksum present */
#define GRE_RP 0x4000  /* routing present */
#define GRE_KP 0x2000  /* key present */
#define GRE_SP 0x1000  /* sequence number present */
#define GRE_sP 0x0800  /* strict source route */
#define GRE_RECRS 0x0700 /* recursion count */
#define GRE_AP 0x0080  /* acknowledgement present (v1) */
#define GRE_VERS_MASK 0x0007

/* Payload protocol types. */
enum {
	GRE_PROTO_IP = 0x0800,
	GRE_PROTO_IPV6 = 0x86dd,
	GRE_PROTO_MPLS = 0x8847,
	GRE_PROTO_IPX = 0x8137,
	GRE_PROTO_ATALK = 0x809b,
	GRE_PROTO_OSI = 0x00fe,
	GRE_PROTO_TEB = 0x6558, /* transparent Ethernet bridging */
	GRE_PROTO_PPP = 0x880b,
};

/* Address families of source route entries. */
#define GRESRE_IP 0x0800
#define GRESRE_ASN 0xfffe

static constexpr struct tok gre_flag_values[] = {
	{GRE_CP, "checksum present"},
	{GRE_RP, "routing present"},
	{GRE_KP, "key present"},
	{GRE_SP, "sequence# present"},
	{GRE_sP, "source routing present"},
	{GRE_RECRS, "recursion count"},
	{GRE_AP, "ack present"},
	{0, NULL},
};
static_assert(tok_bits_disjoint(gre_flag_values));

/* True when the next n bytes are inside the GRE length and were captured. */
static bool gre_have(netdissect_options *ndo, const u_char *bp, u_int len, u_int n)
{
	return len >= n && have_bytes(ndo, bp, n);
}

static void gre_proto_print(netdissect_options *ndo, u_int prot)
{
	if (ndo->ndo_eflag)
		ND_PRINT(", proto %s (0x%04x)", tok2str(ethertype_values, "unknown", (int)prot),
		    prot);
}

/*
 * The addresses of an IPv4 source route entry, the one at the entry's
 * offset (the next hop) marked with '*'.  False when the entry was cut
 * short by the capture.
 */
static bool gre_sre_ip_print(netdissect_options *ndo, u_int sreoff, u_int srelen,
    const u_char *bp, u_int len)
{
	if (sreoff & 3) {
		ND_PRINT(", badoffset=%u", sreoff);
		return true;
	}
	if (srelen & 3) {
		ND_PRINT(", badlength=%u", srelen);
		return true;
	}
	if (sreoff >= srelen) {
		ND_PRINT(", badoff/len=%u/%u", sreoff, srelen);
		return true;
	}
	for (u_int off = 0; off + 4 <= srelen && off + 4 <= len; off += 4) {
		if (!have_bytes(ndo, bp + off, 4))
			return false;
		ND_PRINT(" %s%s", off == sreoff ? "*" : "", intoa(get_be32(bp + off)));
	}
	return true;
}

/* The same for autonomous system numbers, two bytes each. */
static bool gre_sre_asn_print(netdissect_options *ndo, u_int sreoff, u_int srelen,
    const u_char *bp, u_int len)
{
	if (sreoff & 1) {
		ND_PRINT(", badoffset=%u", sreoff);
		return true;
	}
	if (srelen & 1) {
		ND_PRINT(", badlength=%u", srelen);
		return true;
	}
	if (sreoff >= srelen) {
		ND_PRINT(", badoff/len=%u/%u", sreoff, srelen);
		return true;
	}
	for (u_int off = 0; off + 2 <= srelen && off + 2 <= len; off += 2) {
		if (!have_bytes(ndo, bp + off, 2))
			return false;
		ND_PRINT(" %s%x", off == sreoff ? "*" : "", get_be16(bp + off));
	}
	return true;
}

static bool gre_sre_print(netdissect_options *ndo, u_int af, u_int sreoff, u_int srelen,
    const u_char *bp, u_int len)
{
	bool ok;

	switch (af) {
	case GRESRE_IP:
		ND_PRINT(", (rtaf=ip");
		ok = gre_sre_ip_print(ndo, sreoff, srelen, bp, len);
		ND_PRINT(") ");
		return ok;
	case GRESRE_ASN:
		ND_PRINT(", (rtaf=asn");
		ok = gre_sre_asn_print(ndo, sreoff, srelen, bp, len);
		ND_PRINT(") ");
		return ok;
	default:
		ND_PRINT(", (rtaf=0x%x) ", af);
		return true;
	}
}

static void gre_print_0(netdissect_options *ndo, const u_char *bp, u_int length)
{
	u_int len = length;

	if (!gre_have(ndo, bp, len, 2))
		return nd_trunc(ndo, "[|gre]");
	u_int flags = get_be16(bp);
	if (ndo->ndo_vflag)
		ND_PRINT(", Flags [%s]", bittok2str(gre_flag_values, "none", (int)flags));
	bp += 2;
	len -= 2;

	if (!gre_have(ndo, bp, len, 2))
		return nd_trunc(ndo, "[|gre]");
	u_int prot = get_be16(bp);
	bp += 2;
	len -= 2;

	if (flags & (GRE_CP | GRE_RP)) {
		if (!gre_have(ndo, bp, len, 2))
			return nd_trunc(ndo, "[|gre]");
		if (ndo->ndo_vflag)
			ND_PRINT(", sum 0x%x", get_be16(bp));
		bp += 2;
		len -= 2;

		if (!gre_have(ndo, bp, len, 2))
			return nd_trunc(ndo, "[|gre]");
		ND_PRINT(", off 0x%x", get_be16(bp));
		bp += 2;
		len -= 2;
	}
	if (flags & GRE_KP) {
		if (!gre_have(ndo, bp, len, 4))
			return nd_trunc(ndo, "[|gre]");
		ND_PRINT(", key=0x%x", get_be32(bp));
		bp += 4;
		len -= 4;
	}
	if (flags & GRE_SP) {
		if (!gre_have(ndo, bp, len, 4))
			return nd_trunc(ndo, "[|gre]");
		ND_PRINT(", seq %u", get_be32(bp));
		bp += 4;
		len -= 4;
	}
	if (flags & GRE_RP) {
		/* Every entry moves on by at least its 4-byte header. */
		for (;;) {
			if (!gre_have(ndo, bp, len, 4))
				return nd_trunc(ndo, "[|gre]");
			u_int af = get_be16(bp);
			u_int sreoff = get_u8(bp + 2);
			u_int srelen = get_u8(bp + 3);
			bp += 4;
			len -= 4;
			if (af == 0 && srelen == 0)
				break;
			if (!gre_sre_print(ndo, af, sreoff, srelen, bp, len))
				return nd_trunc(ndo, "[|gre]");
			if (len < srelen)
				return nd_trunc(ndo, "[|gre]");
			bp += srelen;
			len -= srelen;
		}
	}

	gre_proto_print(ndo, prot);
	ND_PRINT(", length %u", length);
	ND_PRINT("%s", ndo->ndo_vflag ? "\n\t" : ": ");

	switch (prot) {
	case GRE_PROTO_IP:
		ip_print(ndo, bp, len);
		break;
	case GRE_PROTO_IPV6:
		ip6_print(ndo, bp, len);
		break;
	case GRE_PROTO_MPLS:
		mpls_print(bp, len);
		break;
	case GRE_PROTO_IPX:
		ipx_print(bp, len);
		break;
	case GRE_PROTO_ATALK:
		atalk_print(bp, len);
		break;
	case GRE_PROTO_TEB:
		ether_print(ndo, bp, len, len, NULL, NULL);
		break;
	case GRE_PROTO_OSI:
		isoclns_print(bp, len, len);
		break;
	default:
		ND_PRINT("gre-proto-0x%x", prot);
		break;
	}
	return;
}

static void gre_print_1(netdissect_options *ndo, const u_char *bp, u_int length)
{
	u_int len = length;

	if (!gre_have(ndo, bp, len, 2))
		return nd_trunc(ndo, "[|gre]");
	u_int flags = get_be16(bp);
	if (ndo->ndo_vflag)
		ND_PRINT(", Flags [%s]", bittok2str(gre_flag_values, "none", (int)flags));
	bp += 2;
	len -= 2;

	if (!gre_have(ndo, bp, len, 2))
		return nd_trunc(ndo, "[|gre]");
	u_int prot = get_be16(bp);
	bp += 2;
	len -= 2;

	if (flags & GRE_KP) {
		/* payload length in the high half, the call identifier in the low */
		if (!gre_have(ndo, bp, len, 4))
			return nd_trunc(ndo, "[|gre]");
		ND_PRINT(", call %d", (int)(get_be32(bp) & 0xffff));
		bp += 4;
		len -= 4;
	}
	if (flags & GRE_SP) {
		if (!gre_have(ndo, bp, len, 4))
			return nd_trunc(ndo, "[|gre]");
		ND_PRINT(", seq %u", get_be32(bp));
		bp += 4;
		len -= 4;
	}
	if (flags & GRE_AP) {
		if (!gre_have(ndo, bp, len, 4))
			return nd_trunc(ndo, "[|gre]");
		ND_PRINT(", ack %u", get_be32(bp));
		bp += 4;
		len -= 4;
	}

	if ((flags & GRE_SP) == 0) {
		/* an acknowledgement alone carries no payload */
		ND_PRINT(", no-payload");
		gre_proto_print(ndo, prot);
		ND_PRINT(", length %u", length);
		return;
	}

	gre_proto_print(ndo, prot);
	ND_PRINT(", length %u", length);
	ND_PRINT("%s", ndo->ndo_vflag ? "\n\t" : ": ");

	switch (prot) {
	case GRE_PROTO_PPP:
		ppp_print(bp, len);
		break;
	default:
		ND_PRINT("gre-proto-0x%x", prot);
		break;
	}
	return;
}

void gre_print(const u_char *bp, u_int length)
{
	netdissect_options *ndo = gndo;

	if (length < 2 || !have_bytes(ndo, bp, 2))
		return nd_trunc(ndo, "[|gre]");
	u_int vers = get_be16(bp) & GRE_VERS_MASK;
	ND_PRINT("GREv%u", vers);

	switch (vers) {
	case 0:
		gre_print_0(ndo, bp, length);
		return;
	case 1:
		gre_print_1(ndo, bp, length);
		return;
	default:
		ND_PRINT(" ERROR: unknown-version");
		return;
	}
}

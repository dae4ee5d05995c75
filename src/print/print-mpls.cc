/*
 * MPLS label stacks (RFC 3032), and a guess at the protocol of the packet
 * underneath: the stack does not say what it carries, so the reserved
 * labels and then the first payload byte decide.
 *
 *    0                   1                   2                   3
 *    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
 *   +---------------------------------------+-----+-+---------------+
 *   |                 label                 | exp |S|      TTL      |
 *   +---------------------------------------+-----+-+---------------+
 */
#include "netdissect.h"

#define MPLS_LSE_LEN 4
#define MPLS_LABEL(x) (((x) >> 12) & 0xfffff)
#define MPLS_EXP(x) (((x) >> 9) & 0x7)
#define MPLS_STACK(x) (((x) >> 8) & 0x1)
#define MPLS_TTL(x) ((x) & 0xff)

/* Reserved labels (RFC 3032 section 2.1). */
enum {
	MPLS_LABEL_IPV4NULL = 0,
	MPLS_LABEL_ROUTERALERT = 1,
	MPLS_LABEL_IPV6NULL = 2,
	MPLS_LABEL_IMPLNULL = 3,
	MPLS_LABEL_RESERVED_MAX = 15,
};

static const char *const mpls_labelname[MPLS_LABEL_RESERVED_MAX + 1] = {
	"IPv4 explicit NULL", "router alert", "IPv6 explicit NULL", "implicit NULL",
	"rsvd", "rsvd", "rsvd", "rsvd", "rsvd", "rsvd", "rsvd", "rsvd",
	"rsvd", "rsvd", "rsvd", "rsvd",
};

enum mpls_payload { PT_UNKNOWN, PT_IPV4, PT_IPV6, PT_OSI };

void mpls_print(const u_char *bp, u_int length)
{
	netdissect_options *ndo = gndo;

	const u_char *p = bp;
	u_int label_entry;

	ND_PRINT("MPLS");
	/*
	 * The walk ends at the bottom of the stack; each entry must have been
	 * captured and lie inside the packet, so a stack without a bottom ends
	 * at the marker.
	 */
	do {
		if ((u_int)(p - bp) + MPLS_LSE_LEN > length || !have_bytes(ndo, p, MPLS_LSE_LEN))
			return nd_trunc(ndo, "[|MPLS]");
		label_entry = get_be32(p);
		ND_PRINT("%s(label %u", p == bp ? " " : (ndo->ndo_vflag ? "\n\t" : " "),
		    MPLS_LABEL(label_entry));
		if (ndo->ndo_vflag && MPLS_LABEL(label_entry) <= MPLS_LABEL_RESERVED_MAX)
			ND_PRINT(" (%s)", mpls_labelname[MPLS_LABEL(label_entry)]);
		ND_PRINT(", exp %u", MPLS_EXP(label_entry));
		if (MPLS_STACK(label_entry))
			ND_PRINT(", [S]");
		ND_PRINT(", ttl %u)", MPLS_TTL(label_entry));
		p += MPLS_LSE_LEN;
	} while (!MPLS_STACK(label_entry));

	u_int len = length - (u_int)(p - bp);
	enum mpls_payload pt;
	switch (MPLS_LABEL(label_entry)) {
	case MPLS_LABEL_IPV4NULL:
	case MPLS_LABEL_IMPLNULL:
		pt = PT_IPV4;
		break;
	case MPLS_LABEL_IPV6NULL:
		pt = PT_IPV6;
		break;
	default:
		/* Guess from the first nibble or byte of the payload. */
		if (!have_bytes(ndo, p, 1))
			return nd_trunc(ndo, "[|MPLS]");
		{
			u_int b = get_u8(p);
			if (b >= 0x45 && b <= 0x4f)
				pt = PT_IPV4;
			else if (b >= 0x60 && b <= 0x6f)
				pt = PT_IPV6;
			else if (b >= 0x81 && b <= 0x83)
				pt = PT_OSI; /* the NLPIDs of CLNP, ES-IS and IS-IS */
			else
				pt = PT_UNKNOWN;
		}
		break;
	}

	if (pt == PT_UNKNOWN) {
		/* the payload as far as it was captured, never past it */
		if (ndo->ndo_suppress_default_print)
			return;
		u_int caplen = p < ndo->ndo_snapend ? (u_int)(ndo->ndo_snapend - p) : 0;
		default_print(p, len < caplen ? len : caplen);
		return;
	}

	ND_PRINT("%s", ndo->ndo_vflag ? "\n\t" : " ");
	switch (pt) {
	case PT_IPV4:
		ip_print(ndo, p, len);
		break;
	case PT_IPV6:
		ip6_print(ndo, p, len);
		break;
	default:
		isoclns_print(p, len, len);
		break;
	}
}

/*
 * BSD loopback encapsulation (DLT_NULL, DLT_LOOP): a 4-byte address family
 * in front of the network-layer packet.
 *
 *   +-----------------------+---------
 *   | address family (32)   | payload
 *   +-----------------------+---------
 *
 * The family is stored in the byte order of the host that captured the
 * packet, so a value with any of its upper 16 bits set came from a host of
 * the other byte order and is swapped back.
 */
#include <string.h>

#include "netdissect.h"

#define NULL_HDRLEN 4

/* BSD address families that reach a printer. */
enum : uint32_t {
	BSD_AFNUM_INET = 2,
	BSD_AFNUM_ISO = 7,
	BSD_AFNUM_APPLETALK = 16,
	BSD_AFNUM_IPX = 23,
	BSD_AFNUM_INET6_BSD = 24,     /* NetBSD, OpenBSD, BSD/OS */
	BSD_AFNUM_INET6_FREEBSD = 28, /* FreeBSD */
	BSD_AFNUM_INET6_DARWIN = 30,  /* macOS */
};

static void null_hdr_print(netdissect_options *ndo, uint32_t family, u_int length)
{
	if (ndo->ndo_qflag)
		ND_PRINT("%s", tok2str(bsd_af_values, "Unknown AF %u", (int)family));
	else
		ND_PRINT("AF %s (%u)", tok2str(bsd_af_values, "Unknown", (int)family), family);
	ND_PRINT(", length %u: ", length);
}

u_int null_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	netdissect_options *ndo = gndo;
	u_int length = h->len;
	u_int caplen = h->caplen;

	if (caplen < NULL_HDRLEN || !have_bytes(ndo, p, NULL_HDRLEN))
		return nd_trunc_ret(ndo, "[|null]", NULL_HDRLEN);
	/* The capturing host's byte order: read it in ours, swap when it differs. */
	uint32_t family;
	ND_ASSERT_CAPTURED(p, NULL_HDRLEN);
	memcpy(&family, p, sizeof(family));
	if ((family & 0xffff0000u) != 0)
		family = __builtin_bswap32(family);

	if (ndo->ndo_eflag)
		null_hdr_print(ndo, family, length);

	const u_char *payload = p + NULL_HDRLEN;
	length = length < NULL_HDRLEN ? 0 : length - NULL_HDRLEN;
	caplen -= NULL_HDRLEN;

	switch (family) {
	case BSD_AFNUM_INET:
		ip_print(ndo, payload, length);
		break;
	case BSD_AFNUM_ISO:
		isoclns_print(payload, length, caplen);
		break;
	case BSD_AFNUM_APPLETALK:
		atalk_print(payload, length);
		break;
	case BSD_AFNUM_IPX:
		ipx_print(payload, length);
		break;
	case BSD_AFNUM_INET6_BSD:
	case BSD_AFNUM_INET6_FREEBSD:
	case BSD_AFNUM_INET6_DARWIN:
		ip6_print(ndo, payload, length);
		break;
	default:
		/* nothing decodes it: say what it was, then the bytes */
		if (!ndo->ndo_eflag)
			null_hdr_print(ndo, family, h->len);
		if (!ndo->ndo_suppress_default_print)
			ndo->ndo_default_print(ndo, payload, caplen);
		break;
	}
	return NULL_HDRLEN;
}

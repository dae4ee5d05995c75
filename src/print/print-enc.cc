/*
 * The OpenBSD IPsec tap (DLT_ENC): packets as they enter or leave an IPsec
 * security association, behind a 12-byte header.
 *
 *   +-----------------+-----------------+-----------------+---------
 *   | family (32)     | SPI (32)        | flags (32)      | payload
 *   +-----------------+-----------------+-----------------+---------
 *
 * The family and the flags are kept in the byte order of the host that
 * wrote them, and are read here in ours; the SPI is in network order.
 */
#include <string.h>

#include "netdissect.h"

#define ENC_HDRLEN 12
#define ENC_AF 0
#define ENC_SPI 4
#define ENC_FLAGS 8

#define M_CONF 0x0400 /* payload was encrypted */
#define M_AUTH 0x0800 /* payload was authenticated */

#define ENC_AF_INET 2
#define ENC_AF_INET6 26

static uint32_t host_order32(const u_char *p)
{
	uint32_t v;
	ND_ASSERT_CAPTURED(p, 4);
	memcpy(&v, p, sizeof(v));
	return v;
}

u_int enc_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	netdissect_options *ndo = gndo;
	u_int length = h->len;

	if (h->caplen < ENC_HDRLEN || !have_bytes(ndo, p, ENC_HDRLEN))
		return nd_trunc_ret(ndo, "[|enc]", ENC_HDRLEN);

	uint32_t flags = host_order32(p + ENC_FLAGS);
	if (flags == 0) {
		ND_PRINT("(unprotected): ");
	} else {
		ND_PRINT("(");
		if (flags & M_AUTH)
			ND_PRINT("%s%s", "authentic", flags == M_AUTH ? "): " : ",");
		flags &= ~(uint32_t)M_AUTH;
		if (flags & M_CONF)
			ND_PRINT("%s%s", "confidential", flags == M_CONF ? "): " : ",");
	}
	ND_PRINT("SPI 0x%08x: ", get_be32(p + ENC_SPI));

	const u_char *payload = p + ENC_HDRLEN;
	u_int plen = length < ENC_HDRLEN ? 0 : length - ENC_HDRLEN;
	switch (host_order32(p + ENC_AF)) {
	case ENC_AF_INET:
		ip_print(ndo, payload, plen);
		break;
	case ENC_AF_INET6:
		ip6_print(ndo, payload, plen);
		break;
	default:
		break;
	}
	return ENC_HDRLEN;
}

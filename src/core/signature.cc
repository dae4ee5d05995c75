/*
 * Signatures keyed by the -M secret: the TCP MD5 signature option
 * (RFC 2385) and HMAC-MD5 (RFC 2104) for the routing printers.  The secret
 * itself is never printed.
 */
#include <string.h>

#include <openssl/evp.h>

#include "netdissect.h"
#include "tok-check.h"

#define MD5_LEN 16
#define HMAC_BLOCK 64

constexpr struct tok signature_check_values[] = {
	{ SIGNATURE_VALID, "valid" },
	{ SIGNATURE_INVALID, "invalid" },
	{ CANT_CHECK_SIGNATURE, "unchecked" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(signature_check_values));

/* One piece of the text a digest runs over. */
struct md5_piece {
	const void *p;
	size_t len;
};

/* MD5 over the pieces in order into `digest`; 0 when the digest could not be made. */
static int md5_pieces(const struct md5_piece *pieces, int n, u_char digest[MD5_LEN])
{
	EVP_MD_CTX *ctx = EVP_MD_CTX_new();
	unsigned int dlen = 0;
	int ok = ctx != NULL && EVP_DigestInit_ex(ctx, EVP_md5(), NULL) == 1;

	for (int i = 0; ok && i < n; i++)
		if (pieces[i].len != 0)
			ok = EVP_DigestUpdate(ctx, pieces[i].p, pieces[i].len) == 1;
	if (ok)
		ok = EVP_DigestFinal_ex(ctx, digest, &dlen) == 1 && dlen == MD5_LEN;
	EVP_MD_CTX_free(ctx);
	return ok;
}

/*
 * HMAC-MD5 of the pieces' concatenation under `key` (RFC 2104): a key longer
 * than the 64-byte block is replaced by its digest.
 */
static int hmac_md5_pieces(const struct md5_piece *text, int n, const u_char *key, size_t key_len,
    u_char digest[MD5_LEN])
{
	u_char k[HMAC_BLOCK], ipad[HMAC_BLOCK], opad[HMAC_BLOCK], inner[MD5_LEN];
	struct md5_piece pieces[8];

	if (n + 1 > (int)(sizeof(pieces) / sizeof(pieces[0])))
		return 0;
	memset(k, 0, sizeof(k));
	if (key_len > HMAC_BLOCK) {
		const struct md5_piece kp = { key, key_len };
		if (!md5_pieces(&kp, 1, k))
			return 0;
	} else if (key_len != 0) {
		memcpy(k, key, key_len);
	}
	for (int i = 0; i < HMAC_BLOCK; i++) {
		ipad[i] = k[i] ^ 0x36;
		opad[i] = k[i] ^ 0x5c;
	}

	pieces[0] = { ipad, sizeof(ipad) };
	for (int i = 0; i < n; i++)
		pieces[i + 1] = text[i];
	int ok = md5_pieces(pieces, n + 1, inner);
	if (ok) {
		const struct md5_piece outer[2] = { { opad, sizeof(opad) }, { inner, sizeof(inner) } };
		ok = md5_pieces(outer, 2, digest);
	}
	memset(k, 0, sizeof(k));
	memset(ipad, 0, sizeof(ipad));
	memset(opad, 0, sizeof(opad));
	return ok;
}

void signature_compute_hmac_md5(const u_char *text, int text_len, const u_char *key, int key_len,
    u_char *digest)
{
	const struct md5_piece piece = { text, text_len > 0 ? (size_t)text_len : 0 };

	if (!hmac_md5_pieces(&piece, 1, key, key_len > 0 ? (size_t)key_len : 0, digest))
		memset(digest, 0, MD5_LEN);
}

/*
 * The signature at `sig_ptr`, inside the `plen` bytes at `pptr`, is the
 * HMAC-MD5 of those bytes with the signature itself taken as zeros.  The
 * digest runs over the bytes before it, sixteen zeros and the bytes after
 * it, so the packet stays as it was captured.
 */
int signature_verify(const u_char *pptr, u_int plen, const u_char *sig_ptr)
{
	return signature_verify_zeroed(pptr, plen, sig_ptr, 0, 0, 0, 0);
}

/*
 * As signature_verify, with up to two further ranges of the PDU (offset and
 * length in bytes from pptr, a length of 0 for none) taken as zeros in the
 * digest: fields that change in flight, such as an IS-IS LSP's remaining
 * lifetime and checksum (RFC 5304).  The packet is never written.
 */
int signature_verify_zeroed(const u_char *pptr, u_int plen, const u_char *sig_ptr, u_int off1,
    u_int len1, u_int off2, u_int len2)
{
	static const u_char zeros[MD5_LEN] = { 0 };
	u_char rcvsig[MD5_LEN], digest[MD5_LEN];

	if (sig_ptr < pptr || (size_t)(sig_ptr - pptr) > plen ||
	    plen - (size_t)(sig_ptr - pptr) < MD5_LEN || !have_bytes(pptr, plen) ||
	    len1 > MD5_LEN || len2 > MD5_LEN)
		return CANT_CHECK_SIGNATURE;
	memcpy(rcvsig, sig_ptr, sizeof(rcvsig));
	if (gndo->ndo_sigsecret == NULL)
		return CANT_CHECK_SIGNATURE;

	/* The zeroed ranges in order of offset, clipped to the PDU. */
	struct range {
		size_t off, len;
	} ranges[3] = {
		{ (size_t)(sig_ptr - pptr), MD5_LEN },
		{ off1, len1 },
		{ off2, len2 },
	};
	for (int i = 0; i < 3; i++) {
		if (ranges[i].off > plen)
			ranges[i].off = plen;
		if (ranges[i].len > plen - ranges[i].off)
			ranges[i].len = plen - ranges[i].off;
	}
	for (int i = 1; i < 3; i++)
		for (int j = i; j > 0 && ranges[j].off < ranges[j - 1].off; j--) {
			const struct range t = ranges[j];
			ranges[j] = ranges[j - 1];
			ranges[j - 1] = t;
		}

	struct md5_piece text[7];
	int n = 0;
	size_t at = 0;
	for (int i = 0; i < 3; i++) {
		size_t start = ranges[i].off < at ? at : ranges[i].off;
		size_t end = ranges[i].off + ranges[i].len;
		if (end <= start)
			continue;
		if (start > at)
			text[n++] = { pptr + at, start - at };
		text[n++] = { zeros, end - start };
		at = end;
	}
	if (at < plen)
		text[n++] = { pptr + at, plen - at };

	const char *secret = gndo->ndo_sigsecret;
	if (!hmac_md5_pieces(text, n, (const u_char *)secret, strlen(secret), digest))
		return CANT_CHECK_SIGNATURE;
	if (memcmp(rcvsig, digest, sizeof(digest)) == 0)
		return SIGNATURE_VALID;
	for (int i = 0; i < MD5_LEN; i++)
		nd_printf("%02x", digest[i]);
	return SIGNATURE_INVALID;
}

/*
 * RFC 2385: MD5 over the pseudo-header, the fixed TCP header with a zero
 * checksum, the payload and the secret.
 */
int tcp_verify_signature(const u_char *ip, int ipver, const u_char *tp, const u_char *data,
    u_int length, const u_char *rcvsig)
{
	u_char phdr[40], th[20], digest[MD5_LEN];
	size_t phlen;

	if (!have_bytes(data, length)) {
		nd_printf("snaplen too short, ");
		return CANT_CHECK_SIGNATURE;
	}
	if (gndo->ndo_sigsecret == NULL) {
		nd_printf("shared secret not supplied with -M, ");
		return CANT_CHECK_SIGNATURE;
	}

	/* An IPv4 header with the version nibble of IPv6 is still IPv4. */
	const u_int version = get_u8(ip) >> 4;
	const int family = ipver == ND_IPV6 ? 6 : version == 4 || version == 6 ? 4 : 0;
	switch (family) {
	case 4: {
		const struct ip *ip4 = (const struct ip *)ip;
		const u_int tlen = get_be16(ip4->ip_len) - IP_HL(ip4) * 4;

		memcpy(phdr, ip4->ip_src, 4);
		memcpy(phdr + 4, ip4->ip_dst, 4);
		phdr[8] = 0;
		phdr[9] = get_u8(&ip4->ip_p);
		phdr[10] = (u_char)(tlen >> 8);
		phdr[11] = (u_char)tlen;
		phlen = 12;
		break;
	}
	case 6: {
		const struct ip6_hdr *ip6 = (const struct ip6_hdr *)ip;
		/*
		 * The upper-layer length: the payload length less any
		 * extension headers in front of the segment.
		 */
		uint32_t tlen = get_be16(ip6->ip6_plen);
		const size_t ext = (size_t)(tp - ip) - IP6_HDRLEN;
		tlen = ext < tlen ? tlen - (uint32_t)ext : 0;

		memcpy(phdr, ip6->ip6_src, 16);
		memcpy(phdr + 16, ip6->ip6_dst, 16);
		phdr[32] = (u_char)(tlen >> 24);
		phdr[33] = (u_char)(tlen >> 16);
		phdr[34] = (u_char)(tlen >> 8);
		phdr[35] = (u_char)tlen;
		phdr[36] = phdr[37] = phdr[38] = 0;
		phdr[39] = 6;
		phlen = 40;
		break;
	}
	default:
		nd_printf("IP version not 4 or 6, ");
		return CANT_CHECK_SIGNATURE;
	}

	memcpy(th, tp, sizeof(th));
	th[16] = th[17] = 0;

	const char *secret = gndo->ndo_sigsecret;
	const struct md5_piece pieces[4] = {
		{ phdr, phlen },
		{ th, sizeof(th) },
		{ data, length },
		{ secret, strlen(secret) },
	};
	if (!md5_pieces(pieces, 4, digest))
		return CANT_CHECK_SIGNATURE;
	return memcmp(digest, rcvsig, sizeof(digest)) == 0 ? SIGNATURE_VALID : SIGNATURE_INVALID;
}

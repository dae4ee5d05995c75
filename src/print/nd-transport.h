/* The transport layer: what TCP and UDP share with the rest of the system. */
#ifndef WIRETALE_ND_TRANSPORT_H
#define WIRETALE_ND_TRANSPORT_H

/* Included through netdissect.h (printers.h), after nd-ip.h. */

/* Checksums over the IPv4 and IPv6 pseudo-headers (print-tcp.cc, print-udp.cc). */
int tcp_cksum(const struct ip *ip, const u_char *tp, u_int len);
int udp_cksum(const struct ip *ip, const u_char *up, u_int len);
int udp6_cksum(const struct ip6_hdr *ip6, const u_char *up, u_int len);

/* TCP MD5 signatures (RFC 2385) and HMAC-MD5 (RFC 2104), keyed by -M (core/signature.cc). */
#define SIGNATURE_VALID 0
#define SIGNATURE_INVALID 1
#define CANT_CHECK_SIGNATURE 2
extern const struct tok signature_check_values[];
/*
 * ipver is the family the network layer decoded the enclosing header as; a
 * header decoded as IPv4 whose version nibble is neither 4 nor 6 cannot be
 * checked.
 */
int tcp_verify_signature(const u_char *ip, int ipver, const u_char *tp, const u_char *data,
    u_int length, const u_char *rcvsig);
int signature_verify(const u_char *pptr, u_int plen, const u_char *sig_ptr);
/* signature_verify with up to two further ranges (offset, length <= 16) read as zeros. */
int signature_verify_zeroed(const u_char *pptr, u_int plen, const u_char *sig_ptr, u_int off1,
    u_int len1, u_int off2, u_int len2);
void signature_compute_hmac_md5(const u_char *text, int text_len, const u_char *key, int key_len,
    u_char *digest);

#endif

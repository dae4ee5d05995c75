/*
 * The network layer: the IPv4 and IPv6 headers, the one payload
 * demultiplexer both share, and what a transport printer asks of the
 * enclosing header (its endpoints, its pseudo-header checksum).
 */
#ifndef WIRETALE_ND_IP_H
#define WIRETALE_ND_IP_H

/* Included through netdissect.h (printers.h), after the context and readers. */
#include "ipproto.h"
#include "nd-out.h"

/*
 * The IPv4 header as it lies in the packet: byte arrays only, so that every
 * field is read with get_* after a have_bytes() check and no alignment is
 * assumed.  ipaddr_string(ip->ip_src) names an address.
 */
struct ip {
	uint8_t ip_vhl;     /* version << 4 | header length in 32-bit words */
	uint8_t ip_tos;     /* type of service, ECN in the low two bits */
	uint8_t ip_len[2];  /* total length */
	uint8_t ip_id[2];   /* identification */
	uint8_t ip_off[2];  /* flags and fragment offset */
	uint8_t ip_ttl;     /* time to live */
	uint8_t ip_p;       /* protocol */
	uint8_t ip_sum[2];  /* header checksum */
	uint8_t ip_src[4];  /* source address */
	uint8_t ip_dst[4];  /* destination address */
};
#define IP_HDRLEN 20
#define IP_V(ip) (((ip)->ip_vhl & 0xf0) >> 4)
#define IP_HL(ip) ((ip)->ip_vhl & 0x0f)
#define IP_RF 0x8000      /* reserved */
#define IP_DF 0x4000      /* don't fragment */
#define IP_MF 0x2000      /* more fragments */
#define IP_OFFMASK 0x1fff /* fragment offset in 8-byte units */

/* The IPv6 header as it lies in the packet (byte arrays, read with get_*). */
struct ip6_hdr {
	uint8_t ip6_flow[4]; /* version, traffic class (bits 20-27), flow label */
	uint8_t ip6_plen[2]; /* payload length */
	uint8_t ip6_nxt;     /* next header */
	uint8_t ip6_hlim;    /* hop limit */
	uint8_t ip6_src[16]; /* source address */
	uint8_t ip6_dst[16]; /* destination address */
};
#define IP6_HDRLEN 40

/*
 * Which header encloses a transport segment.  The network printer decides
 * (ip_print decodes a header as IPv4 whatever its version nibble says) and
 * passes the decision down with the payload; nothing below re-reads the
 * version nibble.
 */
enum nd_ipver { ND_IPV4 = 4, ND_IPV6 = 6 };

/* One datagram on its way through the protocol dispatch. */
struct ip_print_demux_state {
	const struct ip *ip; /* the enclosing header: IPv4, or IPv6 when ipver says so */
	const u_char *cp;    /* the current payload */
	u_int len;           /* payload bytes left */
	u_int off;           /* the ip_off word (0 for IPv6) */
	u_char nh;           /* the current next-protocol number */
	int advance;         /* bytes consumed by the last security header */
	int ipver;           /* ND_IPV4 or ND_IPV6: what `ip` points at */
	int fragmented;      /* part of a fragmented datagram: no checksums */
	int peeled;          /* IPv6: a security header was peeled, walk on */
};

/*
 * The demultiplexer: dispatches ipds->cp and ipds->len on ipds->nh through
 * ip_demux_rows (print-ip.cc), first match for the family.  Security headers
 * (AH, ESP, IPComp) are peeled in a loop for IPv4; for IPv6 the state is
 * left on the next header with `peeled` set, and the extension-header walk
 * of ip6_print goes on.
 */
void ip_print_demux(netdissect_options *ndo, struct ip_print_demux_state *ipds);
/* True when the printer of nh prints the addresses with its ports itself. */
int ip_demux_prints_endpoints(u_int nh, int ipver);

/*
 * The bytes the IPv6 extension header of type nh at cp occupies, from its
 * length byte: (len + 1) * 8 for hop-by-hop and destination options,
 * routing and mobility headers, 8 for a fragment header, (len + 2) * 4 for
 * AH (RFC 4302).  0 when nh is none of these or the two bytes at cp were
 * not captured.
 */
static inline u_int ip6_ext_hdrlen(const netdissect_options *ndo, u_int nh, const u_char *cp)
{
	if (!have_bytes(ndo, cp, 2))
		return 0;
	switch (nh) {
	case IPPROTO_V_HOPOPTS:
	case IPPROTO_V_ROUTING:
	case IPPROTO_V_DSTOPTS:
	case IPPROTO_V_MOBILITY:
		return ((u_int)get_u8(cp + 1) + 1) << 3;
	case IPPROTO_V_FRAGMENT:
		return 8;
	case IPPROTO_V_AH:
		return ((u_int)get_u8(cp + 1) + 2) << 2;
	default:
		return 0;
	}
}

/*
 * The walk along an extension-header chain: steps over the header of type
 * *nh at *cp when it was captured whole, leaving *nh at its next header and
 * *cp behind it.  0, with nothing changed, when *nh is no extension header
 * or the header was not all captured.
 */
static inline int ip6_ext_step(const netdissect_options *ndo, u_int *nh, const u_char **cp)
{
	const u_int hlen = ip6_ext_hdrlen(ndo, *nh, *cp);
	if (hlen == 0 || !have_bytes(ndo, *cp, hlen))
		return 0;
	*nh = get_u8(*cp);
	*cp += hlen;
	return 1;
}

/*
 * The Internet checksum of a transport segment over the IPv4 pseudo-header;
 * 0 when the segment's checksum is correct.  The caller makes sure the len
 * bytes at data and the IPv4 header were captured.
 */
int nextproto4_cksum(const struct ip *ip, const uint8_t *data, u_int len, u_int next_proto);
/* The destination for the pseudo-header: the last hop of a source route, or ip_dst. */
const uint8_t *ip_finddst(const struct ip *ip);
/*
 * The Internet checksum of an upper-layer message over the IPv6
 * pseudo-header (RFC 8200 section 8.1); 0 when the message's checksum is
 * correct.  The destination is the final one: the last address of a routing
 * header that still has segments left, else ip6_dst.  The caller makes sure
 * the len bytes at data were captured.
 */
int nextproto6_cksum(const struct ip6_hdr *ip6, const uint8_t *data, u_int len, u_int next_proto);

/*
 * The enclosing header's endpoints as a transport printer prints them: the
 * two addresses, their length, how to name them, and the header's own
 * protocol field (ip_p, ip6_nxt).  The network printer checked the fixed
 * header was captured before it dispatched.
 */
struct ip_endpoints {
	const u_char *src;
	const u_char *dst;
	size_t alen;
	const char *(*name)(const u_char *);
	void (*print)(const u_char *); /* writes the name out (nd-out.h) */
	u_int nh;
};

static inline struct ip_endpoints ip_endpoints_of(const u_char *bp2, int ipver)
{
	if (ipver == ND_IPV6) {
		const struct ip6_hdr *ip6 = (const struct ip6_hdr *)bp2;
		return { ip6->ip6_src, ip6->ip6_dst, 16, getname6, ip6addr_print,
			get_u8(&ip6->ip6_nxt) };
	}
	const struct ip *ip = (const struct ip *)bp2;
	return { ip->ip_src, ip->ip_dst, 4, getname, ipaddr_print, get_u8(&ip->ip_p) };
}

/*
 * A transport checksum over the pseudo-header of the enclosing family: 0
 * when correct, else the sum in_cksum_shouldbe() takes; -1 when it cannot
 * be computed (an IPv6 payload length of 0, a jumbogram).  The caller makes
 * sure the len bytes at data were captured.
 */
static inline int ip_transport_cksum(const u_char *bp2, int ipver, const u_char *data, u_int len,
    u_int proto)
{
	if (ipver == ND_IPV6) {
		const struct ip6_hdr *ip6 = (const struct ip6_hdr *)bp2;
		if (get_be16(ip6->ip6_plen) == 0)
			return -1;
		return nextproto6_cksum(ip6, data, len, proto);
	}
	return nextproto4_cksum((const struct ip *)bp2, data, len, proto);
}

#endif

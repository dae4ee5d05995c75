/*
 * SLIP (RFC 1055) as BSD/OS records it (DLT_SLIP, DLT_SLIP_BSDOS): a 16-byte
 * link header in front of the IP packet, holding the direction and the
 * start of the header as it went over the line, which for TCP is often Van
 * Jacobson's compressed form (RFC 1144).
 *
 *    0   1                                                            16
 *   +---+------------------------------------------------------------+------
 *   |dir| the first 15 bytes of the header on the line               | IP
 *   +---+------------------------------------------------------------+------
 *
 * A compressed header is a change mask, the connection number when the mask
 * says so, the TCP checksum, then the changed fields in mask order: each a
 * byte of 1 to 255, or a zero byte and 16 bits.
 */
#include "netdissect.h"

#define SLIP_HDRLEN 16
#define SLX_DIR 0
#define SLX_CHDR 1
#define SLX_UTCP_CONN 10 /* in the copied IP header, the protocol byte */

#define SLIPDIR_IN 0

/* Classes of the first byte on the line. */
#define TYPE_IP 0x40
#define TYPE_UNCOMPRESSED_TCP 0x70
#define TYPE_COMPRESSED_TCP 0x80

/* The change mask. */
#define NEW_U 0x01
#define NEW_W 0x02
#define NEW_A 0x04
#define NEW_S 0x08
#define NEW_P 0x10
#define NEW_I 0x20
#define NEW_C 0x40
#define SPECIALS_MASK (NEW_S | NEW_A | NEW_W | NEW_U)
#define SPECIAL_I (NEW_S | NEW_W | NEW_U) /* echoed interactive traffic */
#define SPECIAL_D (NEW_S | NEW_A | NEW_W | NEW_U) /* unidirectional data */

/*
 * The compressed special cases carry no length of their own: the last one
 * seen of each direction and connection stands in.
 */
static u_int lastconn;
static int lastlen[2][256];

static int dir_row(u_int dir)
{
	return dir == SLIPDIR_IN ? 0 : 1;
}

/*
 * The TCP payload length of the packet at ip of length bytes into *len; 0
 * when its IP and TCP header lengths were not captured.
 */
static int tcp_payload_len(netdissect_options *ndo, const u_char *ip, u_int length, int *len)
{
	if (!have_bytes(ndo, ip, 1))
		return 0;
	u_int hlen = (get_u8(ip) & 0x0f) * 4;
	if (!have_bytes(ndo, ip + hlen + 12, 1)) /* the TCP data offset */
		return 0;
	u_int thlen = (get_u8(ip + hlen + 12) >> 4) * 4;
	*len = (int)length - (int)(hlen + thlen);
	return 1;
}

/* One changed field: the byte after it, or null when it was not captured. */
static const u_char *print_sl_change(netdissect_options *ndo, const char *str, const u_char *cp)
{
	if (!have_bytes(ndo, cp, 1))
		return NULL;
	u_int i = get_u8(cp);
	if (i != 0) {
		ND_PRINT(" %s%d", str, (int)i);
		return cp + 1;
	}
	if (!have_bytes(ndo, cp + 1, 2))
		return NULL;
	ND_PRINT(" %s%d", str, (int)get_be16(cp + 1));
	return cp + 3;
}

static const u_char *print_sl_winchange(netdissect_options *ndo, const u_char *cp)
{
	if (!have_bytes(ndo, cp, 1))
		return NULL;
	u_int i = get_u8(cp);
	if (i != 0) {
		ND_PRINT(" W+%d", (int)i);
		return cp + 1;
	}
	if (!have_bytes(ndo, cp + 1, 2))
		return NULL;
	int16_t w = (int16_t)get_be16(cp + 1);
	if (w < 0)
		ND_PRINT(" W%d", (int)w);
	else
		ND_PRINT(" W+%d", (int)w);
	return cp + 3;
}

/* 0 when a field of the compressed header was not captured. */
static int compressed_sl_print(netdissect_options *ndo, const u_char *chdr, const u_char *ip,
    u_int length, u_int dir)
{
	const u_char *cp = chdr;
	int row = dir_row(dir);

	u_int flags = get_u8(cp++);
	if (flags & NEW_C) {
		if (!have_bytes(ndo, cp, 1))
			return 0;
		lastconn = get_u8(cp++);
		ND_PRINT("ctcp %d", (int)lastconn);
	} else {
		ND_PRINT("ctcp *");
	}

	cp += 2; /* the TCP checksum */

	switch (flags & SPECIALS_MASK) {
	case SPECIAL_I:
		ND_PRINT(" *SA+%d", lastlen[row][lastconn]);
		break;
	case SPECIAL_D:
		ND_PRINT(" *S+%d", lastlen[row][lastconn]);
		break;
	default:
		if (flags & NEW_U && (cp = print_sl_change(ndo, "U=", cp)) == NULL)
			return 0;
		if (flags & NEW_W && (cp = print_sl_winchange(ndo, cp)) == NULL)
			return 0;
		if (flags & NEW_A && (cp = print_sl_change(ndo, "A+", cp)) == NULL)
			return 0;
		if (flags & NEW_S && (cp = print_sl_change(ndo, "S+", cp)) == NULL)
			return 0;
		break;
	}
	if (flags & NEW_I && (cp = print_sl_change(ndo, "I+", cp)) == NULL)
		return 0;

	int len;
	if (!tcp_payload_len(ndo, ip, length, &len))
		return 0;
	lastlen[row][lastconn] = len;
	ND_PRINT(" %d (%ld)", len, (long)(cp - chdr));
	return 1;
}

/* The link header (-e); 0 when the packet's fields were not captured. */
static int sliplink_print(netdissect_options *ndo, const u_char *p, const u_char *ip,
    u_int length)
{
	u_int dir = get_u8(p + SLX_DIR);
	ND_PRINT(dir == SLIPDIR_IN ? "I " : "O ");

	if (ndo->ndo_nflag) {
		/* the link header bytes as they were */
		for (int i = SLX_CHDR; i < SLIP_HDRLEN - 1; i++)
			ND_PRINT("%02x.", get_u8(p + i));
		ND_PRINT("%02x: ", get_u8(p + SLIP_HDRLEN - 1));
		return 1;
	}

	u_int first = get_u8(p + SLX_CHDR);
	if (first & TYPE_COMPRESSED_TCP) {
		if (!compressed_sl_print(ndo, p + SLX_CHDR, ip, length, dir))
			return 0;
		ND_PRINT(": ");
		return 1;
	}
	switch (first & 0xf0) {
	case TYPE_IP:
		ND_PRINT("ip %d: ", (int)(length + SLIP_HDRLEN));
		return 1;
	case TYPE_UNCOMPRESSED_TCP: {
		lastconn = get_u8(p + SLX_UTCP_CONN);
		int len;
		if (!tcp_payload_len(ndo, ip, length, &len))
			return 0;
		lastlen[dir_row(dir)][lastconn] = len;
		ND_PRINT("utcp %d: ", (int)lastconn);
		return 1;
	}
	default:
		ND_PRINT("slip-%d!: ", (int)first);
		return 1;
	}
}

u_int sl_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	netdissect_options *ndo = gndo;
	u_int caplen = h->caplen;
	u_int length = h->len;

	if (caplen < SLIP_HDRLEN || !have_bytes(ndo, p, SLIP_HDRLEN))
		return nd_trunc_ret(ndo, "[|slip]", caplen);
	const u_char *ip = p + SLIP_HDRLEN;
	length = length < SLIP_HDRLEN ? 0 : length - SLIP_HDRLEN;

	if (ndo->ndo_eflag && !sliplink_print(ndo, p, ip, length))
		return nd_trunc_ret(ndo, "[|slip]", SLIP_HDRLEN);
	if (!have_bytes(ndo, ip, 1))
		return nd_trunc_ret(ndo, "[|slip]", SLIP_HDRLEN);
	switch (get_u8(ip) >> 4) {
	case 4:
		ip_print(ndo, ip, length);
		break;
	case 6:
		ip6_print(ndo, ip, length);
		break;
	default:
		ND_PRINT("ip v%d", get_u8(ip) >> 4);
		break;
	}
	return SLIP_HDRLEN;
}

u_int sl_bsdos_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	if (h->caplen < SLIP_HDRLEN) {
		nd_printf("[|slip]");
		return h->caplen;
	}
	u_int length = h->len < SLIP_HDRLEN ? 0 : h->len - SLIP_HDRLEN;
	ip_print(gndo, p + SLIP_HDRLEN, length);
	return SLIP_HDRLEN;
}

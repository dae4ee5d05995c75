/*
 * SCTP (RFC 4960): the common header, then every chunk of the packet in
 * turn, with the fields of DATA, INIT, INIT ACK and SACK.  DATA chunks of
 * the ForCES ports (RFC 5811) go to the ForCES printer.
 *
 *    0                   1                   2                   3
 *    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
 *   +-------------------------------+-------------------------------+
 *   |          source port          |       destination port        |
 *   +-------------------------------+-------------------------------+
 *   |                      verification tag                         |
 *   |                          checksum                             |
 *   +---------------+---------------+-------------------------------+
 *   |  chunk type   |  chunk flags  |         chunk length          |  each
 *   +---------------+---------------+-------------------------------+  chunk
 *   |              value, padded to a multiple of 4 ...             |
 *   +---------------------------------------------------------------+
 */
#include <stdio.h>

#include "netdissect.h"
#include "tok-check.h"

#define SCTP_HDRLEN 12
#define SCTP_CHUNK_HDRLEN 4

enum {
	SCTP_DATA = 0,
	SCTP_INITIATION = 1,
	SCTP_INITIATION_ACK = 2,
	SCTP_SELECTIVE_ACK = 3,
	SCTP_HEARTBEAT_REQUEST = 4,
	SCTP_HEARTBEAT_ACK = 5,
	SCTP_ABORT_ASSOCIATION = 6,
	SCTP_SHUTDOWN = 7,
	SCTP_SHUTDOWN_ACK = 8,
	SCTP_OPERATION_ERR = 9,
	SCTP_COOKIE_ECHO = 10,
	SCTP_COOKIE_ACK = 11,
	SCTP_ECN_ECHO = 12,
	SCTP_ECN_CWR = 13,
	SCTP_SHUTDOWN_COMPLETE = 14,
	SCTP_FORWARD_CUM_TSN = 0xc0,
	SCTP_RELIABLE_CNTL = 0xc1,
	SCTP_RELIABLE_CNTL_ACK = 0xc2,
};

static constexpr struct tok sctp_chunk_values[] = {
	{SCTP_DATA, "[DATA] "},
	{SCTP_INITIATION, "[INIT] "},
	{SCTP_INITIATION_ACK, "[INIT ACK] "},
	{SCTP_SELECTIVE_ACK, "[SACK] "},
	{SCTP_HEARTBEAT_REQUEST, "[HB REQ] "},
	{SCTP_HEARTBEAT_ACK, "[HB ACK] "},
	{SCTP_ABORT_ASSOCIATION, "[ABORT] "},
	{SCTP_SHUTDOWN, "[SHUTDOWN] "},
	{SCTP_SHUTDOWN_ACK, "[SHUTDOWN ACK] "},
	{SCTP_OPERATION_ERR, "[OP ERR] "},
	{SCTP_COOKIE_ECHO, "[COOKIE ECHO] "},
	{SCTP_COOKIE_ACK, "[COOKIE ACK] "},
	{SCTP_ECN_ECHO, "[ECN ECHO] "},
	{SCTP_ECN_CWR, "[ECN CWR] "},
	{SCTP_SHUTDOWN_COMPLETE, "[SHUTDOWN COMPLETE] "},
	{SCTP_FORWARD_CUM_TSN, "[FOR CUM TSN] "},
	{SCTP_RELIABLE_CNTL, "[REL CTRL] "},
	{SCTP_RELIABLE_CNTL_ACK, "[REL CTRL ACK] "},
	{0, NULL},
};
static_assert(tok_keys_unique(sctp_chunk_values));

/* DATA chunk flags */
#define SCTP_DATA_FRAG_MASK 0x03
#define SCTP_DATA_FIRST_FRAG 0x02
#define SCTP_DATA_LAST_FRAG 0x01
#define SCTP_DATA_UNORDERED 0x04

/* Fixed parts of the chunks whose fields are printed, chunk header included. */
#define SCTP_DATA_FIXED 16 /* TSN, stream id, stream sequence, PPID */
#define SCTP_INIT_FIXED 20 /* tag, rwnd, streams out and in, initial TSN */
#define SCTP_SACK_FIXED 16 /* cumulative ack, rwnd, gap and dup counts */

#define FORCES_HP_PORT 6704
#define FORCES_MP_PORT 6705
#define FORCES_LP_PORT 6706

static constexpr struct tok ForCES_channels[] = {
	{FORCES_HP_PORT, "ForCES HP"},
	{FORCES_MP_PORT, "ForCES MP"},
	{FORCES_LP_PORT, "ForCES LP"},
	{0, NULL},
};
static_assert(tok_keys_unique(ForCES_channels));

static const char *sctp_chunk_name(u_int type)
{
	for (const struct tok *t = sctp_chunk_values; t->s != NULL; t++)
		if ((u_int)t->v == type)
			return t->s;
	return NULL;
}

static bool sctp_is_forces_port(u_int port)
{
	return port == FORCES_HP_PORT || port == FORCES_MP_PORT || port == FORCES_LP_PORT;
}

/* The fields of a DATA chunk and its user data; false ends the packet. */
static bool sctp_data_print(netdissect_options *ndo, const u_char *chunk, u_int chunk_len,
    int is_forces)
{
	u_int flags = get_u8(chunk + 1);
	if (flags & SCTP_DATA_UNORDERED)
		ND_PRINT("(U)");
	if (flags & SCTP_DATA_FIRST_FRAG)
		ND_PRINT("(B)");
	if (flags & SCTP_DATA_LAST_FRAG)
		ND_PRINT("(E)");
	if (flags & (SCTP_DATA_UNORDERED | SCTP_DATA_FRAG_MASK))
		ND_PRINT(" ");

	ND_PRINT("[TSN: %u] ", get_be32(chunk + 4));
	ND_PRINT("[SID: %u] ", get_be16(chunk + 8));
	ND_PRINT("[SSEQ %u] ", get_be16(chunk + 10));
	ND_PRINT("[PPID 0x%x] ", get_be32(chunk + 12));
	fflush(stdout);

	const u_char *payload = chunk + SCTP_DATA_FIXED;
	if (is_forces) {
		if (chunk_len <= SCTP_DATA_FIXED) {
			ND_PRINT("bogus ForCES chunk length %u]", chunk_len);
			return false;
		}
		forces_print(payload, chunk_len - SCTP_DATA_FIXED);
		return true;
	}
	if (ndo->ndo_vflag >= 2) {
		ND_PRINT("[Payload");
		if (ndo->ndo_suppress_default_print) {
			ND_PRINT("]");
			return true;
		}
		ND_PRINT(":");
		if (chunk_len <= SCTP_DATA_FIXED) {
			ND_PRINT("bogus chunk length %u]", chunk_len);
			return false;
		}
		default_print(payload, chunk_len - SCTP_DATA_FIXED);
	}
	return true;
}

static void sctp_init_print(netdissect_options *ndo, const u_char *chunk)
{
	ND_PRINT("[init tag: %u] ", get_be32(chunk + 4));
	ND_PRINT("[rwnd: %u] ", get_be32(chunk + 8));
	ND_PRINT("[OS: %u] ", get_be16(chunk + 12));
	ND_PRINT("[MIS: %u] ", get_be16(chunk + 14));
	ND_PRINT("[init TSN: %u] ", get_be32(chunk + 16));
}

/* Gap blocks and duplicate TSNs are printed only as far as the chunk holds them. */
static void sctp_sack_print(netdissect_options *ndo, const u_char *chunk, u_int chunk_len)
{
	uint32_t cum_ack = get_be32(chunk + 4);
	u_int num_gap = get_be16(chunk + 12);
	u_int num_dup = get_be16(chunk + 14);

	ND_PRINT("[cum ack %u] ", cum_ack);
	ND_PRINT("[a_rwnd %u] ", get_be32(chunk + 8));
	ND_PRINT("[#gap acks %u] ", num_gap);
	ND_PRINT("[#dup tsns %u] ", num_dup);

	u_int off = SCTP_SACK_FIXED;
	for (u_int i = 1; i <= num_gap && off + 4 <= chunk_len; i++, off += 4)
		ND_PRINT("\n\t\t[gap ack block #%d: start = %u, end = %u] ", (int)i,
		    (uint32_t)(cum_ack + get_be16(chunk + off)),
		    (uint32_t)(cum_ack + get_be16(chunk + off + 2)));

	off = SCTP_SACK_FIXED + 4 * num_gap;
	for (u_int i = 1; i <= num_dup && off + 4 <= chunk_len; i++, off += 4)
		ND_PRINT("\n\t\t[dup TSN #%u: %u] ", i, get_be32(chunk + off));
}

void sctp_print(const u_char *bp, const u_char *bp2, u_int sctpPacketLength, int ipver)
{
	netdissect_options *ndo = gndo;

	if (!have_bytes(ndo, bp, SCTP_HDRLEN))
		return nd_trunc(ndo, "[|sctp]");
	if (sctpPacketLength < SCTP_HDRLEN) {
		ND_PRINT("truncated-sctp - %ld bytes missing!",
		    (long)SCTP_HDRLEN - (long)sctpPacketLength);
		return;
	}

	/* The data ends at the SCTP length or at the capture, whichever is first. */
	u_int end = sctpPacketLength;
	if ((size_t)(ndo->ndo_snapend - bp) < end)
		end = (u_int)(ndo->ndo_snapend - bp);

	u_int sport = get_be16(bp);
	u_int dport = get_be16(bp + 2);
	const struct ip_endpoints ep = ip_endpoints_of(bp2, ipver);
	ND_PRINT("%s.%d > ", ep.name(ep.src), (int)sport);
	ND_PRINT("%s.%d: sctp", ep.name(ep.dst), (int)dport);
	fflush(stdout);

	int is_forces = 0;
	if (sctp_is_forces_port(sport)) {
		ND_PRINT("[%s]", tok2str(ForCES_channels, NULL, (int)sport));
		is_forces = 1;
	}
	if (sctp_is_forces_port(dport)) {
		ND_PRINT("[%s]", tok2str(ForCES_channels, NULL, (int)dport));
		is_forces = 1;
	}

	const char *sep = ndo->ndo_vflag >= 2 ? "\n\t" : " (";

	/*
	 * Offsets rather than pointers: a chunk length (up to 64K) may point far
	 * past the packet.  Every chunk moves on by at least its 4-byte header.
	 */
	int chunk_count = 1;
	for (u_int off = SCTP_HDRLEN; off < end; chunk_count++) {
		const u_char *chunk = bp + off;
		/* a few bytes left at the end of the packet hold no chunk */
		if (off + SCTP_CHUNK_HDRLEN > sctpPacketLength)
			break;
		if (!have_bytes(ndo, chunk, SCTP_CHUNK_HDRLEN))
			return nd_trunc(ndo, "[|sctp]");
		u_int type = get_u8(chunk);
		u_int chunk_len = get_be16(chunk + 2);
		if (chunk_len < SCTP_CHUNK_HDRLEN) {
			ND_PRINT("%s%d) [Bad chunk length %u]", sep, chunk_count, chunk_len);
			return;
		}
		if (!have_bytes(ndo, chunk, chunk_len))
			return nd_trunc(ndo, "[|sctp]");

		ND_PRINT("%s%d) ", sep, chunk_count);
		const char *name = sctp_chunk_name(type);
		if (name == NULL) {
			ND_PRINT("[Unknown chunk type: 0x%x]", type);
			return;
		}
		ND_PRINT("%s", name);

		/* the fixed fields of the chunks below must have been captured */
		u_int fixed = 0;
		switch (type) {
		case SCTP_DATA:
			fixed = SCTP_DATA_FIXED;
			break;
		case SCTP_INITIATION:
		case SCTP_INITIATION_ACK:
			fixed = SCTP_INIT_FIXED;
			break;
		case SCTP_SELECTIVE_ACK:
			fixed = SCTP_SACK_FIXED;
			break;
		default:
			break;
		}
		if (!have_bytes(ndo, chunk, fixed))
			return nd_trunc(ndo, "[|sctp]");

		switch (type) {
		case SCTP_DATA:
			if (!sctp_data_print(ndo, chunk, chunk_len, is_forces))
				return;
			break;
		case SCTP_INITIATION:
		case SCTP_INITIATION_ACK:
			sctp_init_print(ndo, chunk);
			break;
		case SCTP_SELECTIVE_ACK:
			sctp_sack_print(ndo, chunk, chunk_len);
			break;
		default:
			break;
		}

		if (ndo->ndo_vflag < 2)
			sep = ", (";
		off += (chunk_len + 3) & ~3u;
	}
}

/*
 * The table that turns TCP sequence and acknowledgement numbers into offsets
 * from the start of their connection.  tcp-seq.cc owns it; the interface is
 * here so that tests can drive it with connections of their choosing.
 *
 * A connection is keyed by both addresses (16 bytes each, an IPv4 address in
 * the first 4 and zeros after) and both ports, put in a canonical order so
 * that the two directions share one entry.
 *
 * Entries are never expired: a connection keeps its bases for the whole run,
 * however many others there are.  Only the table as a whole is bounded, at
 * TCP_SEQ_LIMIT connections (about 420 MB at the bound, with the queue that
 * finds the entry idle longest), far more than a real trace
 * holds; past that, a new connection takes over the entry that has gone
 * longest without a segment, so a hostile trace cannot exhaust memory.
 *
 * The connections live in one open-addressed table hashed over the whole key
 * with a per-process seed, each entry stamped with its time of last use.
 * TCP_SEQ_BUCKETS only groups connections by port word for
 * tcp_seq_chain_length, which tests use to build keys that collide under a
 * hash of the ports alone.
 */
#ifndef TCP_SEQ_H
#define TCP_SEQ_H

#include <stddef.h>
#include <stdint.h>

#include "netdissect.h"

#define TCP_SEQ_BUCKETS 919
#define TCP_SEQ_LIMIT (4u * 1024 * 1024)

/* The key of one connection. */
struct tha {
	u_char src[16];
	u_char dst[16];
	uint32_t port; /* one port in the high 16 bits, the other in the low 16 */
};

/* What one segment gets out of the table. */
struct tcp_seq_result {
	uint32_t seq;   /* the sequence number to print */
	uint32_t ack;   /* the acknowledgement number to print */
	uint32_t thseq; /* the entry's bases after this segment (for SACK) */
	uint32_t thack;
	int threv;      /* 1 when this segment runs against the key's order */
	int fresh;      /* 1 when the entry was (re)started by this segment */
};

/*
 * Look up (or start) the connection of one segment that has ACK set.
 * `src`/`dst` are the segment's addresses, `alen` bytes each (4 or 16);
 * `syn` is non-zero when SYN is set, which restarts a known connection.
 * A fresh entry prints the absolute numbers.  Ends the program through
 * error() when memory runs out.
 */
void tcp_seq_lookup(const u_char *src, const u_char *dst, size_t alen, uint16_t sport,
    uint16_t dport, uint32_t seq, uint32_t ack, int syn, struct tcp_seq_result *res);

/*
 * The same lookup in two steps, for a printer that knows the connection
 * before it needs its bases: tcp_seq_key_init makes the key of a segment's
 * connection (same arguments as above) and starts fetching its entry from
 * memory; tcp_seq_lookup_key then looks it up as tcp_seq_lookup does.
 */
struct tcp_seq_key {
	struct tha addr;
	uint64_t hash;
	int rev;
};
void tcp_seq_key_init(struct tcp_seq_key *k, const u_char *src, const u_char *dst, size_t alen,
    uint16_t sport, uint16_t dport);
void tcp_seq_lookup_key(const struct tcp_seq_key *k, uint32_t seq, uint32_t ack, int syn,
    struct tcp_seq_result *res);

/*
 * Number of connections whose port word falls in `bucket` (the port word
 * modulo TCP_SEQ_BUCKETS), and of all connections held.
 */
size_t tcp_seq_chain_length(u_int bucket);
size_t tcp_seq_count(void);

/* Forget every connection (for tests; the printer never calls it). */
void tcp_seq_reset(void);

/*
 * Set the bound on the whole table (for tests, which cannot open millions of
 * connections; 0 restores TCP_SEQ_LIMIT).  Call on an empty table.
 */
void tcp_seq_set_limit(size_t limit);

/*
 * Set the clock of last use (for tests, which cannot make billions of
 * lookups to see it wrap).  Call on an empty table.
 */
void tcp_seq_set_clock(uint32_t now);

#endif

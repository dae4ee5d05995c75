/*
 * The relative-sequence table of the TCP printer: one entry per connection,
 * holding the sequence and acknowledgement numbers its segments are printed
 * against.
 *
 * Every segment with ACK set looks its connection up, so the lookup is the
 * printer's hottest path.  Entries sit in one array; an open-addressed index
 * (linear probing, at most half full) maps a hash of the whole key to an
 * entry, and a tag of the hash in each slot spares most key comparisons.
 * The hash is keyed by a per-process seed, so that no trace can be built
 * in advance to pile its connections onto one run of slots.  Entries are
 * threaded in order of last use; at the bound the one idle longest is taken
 * over by the new connection.
 */
#include <stdlib.h>
#include <string.h>

#include "nd-hash.h"
#include "netdissect.h"
#include "tcp-seq.h"

namespace {

struct seq_entry {
	struct tha addr;
	uint32_t seq;
	uint32_t ack;
	uint32_t newer; /* order of last use, as entry numbers; NONE at the ends */
	uint32_t older;
};

/* A slot of the index: entry number plus one (0 when empty), and hash tag. */
struct seq_slot {
	uint32_t entry;
	uint32_t tag;
};

constexpr uint32_t NONE = UINT32_MAX;
constexpr size_t MIN_SLOTS = 1024;
constexpr size_t KEY_WORDS = sizeof(struct tha) / 4;
static_assert(sizeof(struct tha) == 36 && KEY_WORDS <= ND_HASH_MAX_WORDS);

struct seq_entry *entries;
size_t nentries, entries_alloc;
struct seq_slot *slots;
size_t slot_mask; /* number of slots minus one; 0 before the first insert */
uint32_t newest = NONE, oldest = NONE;
size_t limit = TCP_SEQ_LIMIT;
u_int port_groups[TCP_SEQ_BUCKETS];

uint64_t key_hash(const struct tha &k)
{
	return nd_hash_bytes(&k, sizeof(k));
}

bool same_key(const struct tha &a, const struct tha &b)
{
	return memcmp(&a, &b, sizeof(a)) == 0;
}

void lru_unlink(uint32_t i)
{
	struct seq_entry &e = entries[i];
	if (e.newer != NONE)
		entries[e.newer].older = e.older;
	else
		newest = e.older;
	if (e.older != NONE)
		entries[e.older].newer = e.newer;
	else
		oldest = e.newer;
	e.newer = e.older = NONE;
}

void lru_push(uint32_t i)
{
	struct seq_entry &e = entries[i];
	e.newer = NONE;
	e.older = newest;
	if (newest != NONE)
		entries[newest].newer = i;
	newest = i;
	if (oldest == NONE)
		oldest = i;
}

/* Put entry i (not in the index) into the index under hash h. */
void index_insert(uint32_t i, uint64_t h)
{
	size_t s = (size_t)h & slot_mask;
	while (slots[s].entry != 0)
		s = (s + 1) & slot_mask;
	slots[s].entry = i + 1;
	slots[s].tag = (uint32_t)(h >> 32);
}

/* Take entry i out of the index, closing the gap behind it. */
void index_remove(uint32_t i)
{
	size_t s = (size_t)key_hash(entries[i].addr) & slot_mask;
	while (slots[s].entry != i + 1)
		s = (s + 1) & slot_mask;
	size_t gap = s;
	for (;;) {
		s = (s + 1) & slot_mask;
		if (slots[s].entry == 0)
			break;
		size_t home = (size_t)key_hash(entries[slots[s].entry - 1].addr) & slot_mask;
		/* The slot may move into the gap if its home is not in (gap, s]. */
		if (((s - home) & slot_mask) >= ((s - gap) & slot_mask)) {
			slots[gap] = slots[s];
			gap = s;
		}
	}
	slots[gap].entry = 0;
	slots[gap].tag = 0;
}

/* Double the index (or make the first one) and put every entry back. */
void index_grow(void)
{
	size_t n = slot_mask == 0 ? MIN_SLOTS : (slot_mask + 1) * 2;
	struct seq_slot *fresh = (struct seq_slot *)calloc(n, sizeof(*fresh));
	if (fresh == NULL)
		error("tcp_print: calloc");
	free(slots);
	slots = fresh;
	slot_mask = n - 1;
	for (size_t i = 0; i < nentries; i++)
		index_insert((uint32_t)i, key_hash(entries[i].addr));
}

/* A new entry at the end of the array. */
uint32_t entry_new(void)
{
	if (nentries == entries_alloc) {
		size_t n = entries_alloc == 0 ? 256 : entries_alloc * 2;
		if (n > limit)
			n = limit;
		struct seq_entry *e = (struct seq_entry *)realloc(entries, n * sizeof(*e));
		if (e == NULL)
			error("tcp_print: calloc");
		entries = e;
		entries_alloc = n;
	}
	if ((nentries + 1) * 2 > slot_mask + 1)
		index_grow();
	return (uint32_t)nentries++;
}

} // namespace

void tcp_seq_lookup(const u_char *src, const u_char *dst, size_t alen, uint16_t sport,
    uint16_t dport, uint32_t seq, uint32_t ack, int syn, struct tcp_seq_result *res)
{
	struct tha key;
	int rev;

	memset(&key, 0, sizeof(key));
	if (alen > sizeof(key.src))
		alen = sizeof(key.src);
	rev = sport > dport || (sport == dport && memcmp(src, dst, alen) > 0);
	if (rev) {
		memcpy(key.src, dst, alen);
		memcpy(key.dst, src, alen);
		key.port = (uint32_t)dport << 16 | sport;
	} else {
		memcpy(key.src, src, alen);
		memcpy(key.dst, dst, alen);
		key.port = (uint32_t)sport << 16 | dport;
	}

	const uint64_t h = key_hash(key);
	const uint32_t tag = (uint32_t)(h >> 32);
	uint32_t i = NONE;
	if (slot_mask != 0) {
		for (size_t s = (size_t)h & slot_mask; slots[s].entry != 0; s = (s + 1) & slot_mask) {
			if (slots[s].tag == tag && same_key(entries[slots[s].entry - 1].addr, key)) {
				i = slots[s].entry - 1;
				break;
			}
		}
	}

	if (i != NONE) {
		lru_unlink(i);
	} else {
		if (nentries >= limit) {
			/* Take over the entry idle longest. */
			i = oldest;
			lru_unlink(i);
			index_remove(i);
			port_groups[entries[i].addr.port % TCP_SEQ_BUCKETS]--;
		} else {
			i = entry_new();
		}
		entries[i].addr = key;
		index_insert(i, h);
		port_groups[key.port % TCP_SEQ_BUCKETS]++;
		syn = 1;
	}
	lru_push(i);

	struct seq_entry *th = &entries[i];
	res->fresh = 0;
	if (syn) {
		if (rev) {
			th->ack = seq;
			th->seq = ack - 1;
		} else {
			th->seq = seq;
			th->ack = ack - 1;
		}
		res->fresh = 1;
		res->seq = seq;
		res->ack = ack;
	} else if (rev) {
		res->seq = seq - th->ack;
		res->ack = ack - th->seq;
	} else {
		res->seq = seq - th->seq;
		res->ack = ack - th->ack;
	}
	res->thseq = th->seq;
	res->thack = th->ack;
	res->threv = rev;
}

size_t tcp_seq_chain_length(u_int bucket)
{
	return bucket < TCP_SEQ_BUCKETS ? port_groups[bucket] : 0;
}

size_t tcp_seq_count(void)
{
	return nentries;
}

void tcp_seq_reset(void)
{
	free(entries);
	entries = NULL;
	nentries = entries_alloc = 0;
	free(slots);
	slots = NULL;
	slot_mask = 0;
	newest = oldest = NONE;
	memset(port_groups, 0, sizeof(port_groups));
}

void tcp_seq_set_limit(size_t n)
{
	limit = n != 0 ? n : TCP_SEQ_LIMIT;
}

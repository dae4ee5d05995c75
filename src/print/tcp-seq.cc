/*
 * The relative-sequence table of the TCP printer: one entry per connection,
 * holding the sequence and acknowledgement numbers its segments are printed
 * against.
 *
 * Every segment with ACK set looks its connection up, so the lookup is the
 * printer's hottest path, and on traces of many connections its cost is the
 * memory fetches.  The entries themselves form one open-addressed table
 * (linear probing, at most half full, keyed by a hash of the whole key with
 * a per-process seed, so that no trace can be built in advance to pile its
 * connections onto one run of slots): a lookup touches the one or two cache
 * lines where its entry lies, and the printer starts fetching them as soon
 * as the ports are read (tcp_seq_key_init).
 *
 * Order of last use is kept as a stamp in each entry, taken from a clock
 * that ticks once per lookup; no list is threaded through the entries, whose
 * neighbours in it would cost two more fetches per lookup.  Only a full table
 * asks which entry has been idle longest, and answers from a queue of
 * (stamp, slot) sorted by stamp, made when needed: an entry whose stamp has
 * changed since the queue was made was used since, after every entry whose
 * stamp has not, so the first record still matching its entry is the one
 * idle longest; when none is left the queue is made again.  When the clock
 * would wrap, the stamps are renumbered in their order.
 */
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "nd-hash.h"
#include "netdissect.h"
#include "tcp-seq.h"

namespace {

struct seq_entry {
	struct tha addr;
	uint32_t seq;
	uint32_t ack;
	uint32_t stamp; /* time of last use; 0 marks an empty slot */
};
static_assert(sizeof(struct seq_entry) == 48);

/* A record of the eviction queue. */
struct seq_age {
	uint32_t stamp;
	uint32_t slot;
};

constexpr size_t MIN_SLOTS = 1024;
constexpr size_t KEY_WORDS = sizeof(struct tha) / 4;
static_assert(sizeof(struct tha) == 36 && KEY_WORDS <= ND_HASH_MAX_WORDS);

struct seq_entry *table;
size_t mask; /* number of slots minus one; 0 before the first insert */
size_t count;
size_t limit = TCP_SEQ_LIMIT;
uint32_t clock_now;
struct seq_age *ages; /* the eviction queue: ages[age_next..age_count) still to look at */
size_t age_count, age_next, ages_alloc;
u_int port_groups[TCP_SEQ_BUCKETS];

uint64_t key_hash(const struct tha &k)
{
	return nd_hash_bytes(&k, sizeof(k));
}

bool same_key(const struct tha &a, const struct tha &b)
{
	return a.port == b.port && memcmp(a.src, b.src, sizeof(a.src) + sizeof(a.dst)) == 0;
}

bool stamp_less(const struct seq_age &a, const struct seq_age &b)
{
	return a.stamp < b.stamp;
}

/* The queue of every entry by age, oldest first. */
void ages_make(void)
{
	if (ages_alloc < count) {
		free(ages);
		ages = (struct seq_age *)malloc(count * sizeof(*ages));
		if (ages == NULL)
			error("tcp_print: calloc");
		ages_alloc = count;
	}
	age_count = 0;
	for (size_t s = 0; s <= mask; s++)
		if (table[s].stamp != 0)
			ages[age_count++] = {table[s].stamp, (uint32_t)s};
	std::sort(ages, ages + age_count, stamp_less);
	age_next = 0;
}

/* The slot of the entry idle longest (the table is not empty). */
size_t oldest_slot(void)
{
	for (;;) {
		while (age_next < age_count) {
			const struct seq_age a = ages[age_next++];
			if (table[a.slot].stamp == a.stamp)
				return a.slot;
		}
		ages_make();
	}
}

/* An entry moved from slot `from` to `to`: its queue record follows it. */
void ages_moved(uint32_t stamp, size_t from, size_t to)
{
	const struct seq_age key = {stamp, 0};
	struct seq_age *a = std::lower_bound(ages + age_next, ages + age_count, key, stamp_less);
	if (a != ages + age_count && a->stamp == stamp && a->slot == from)
		a->slot = (uint32_t)to;
}

/* Empty slot s, moving the entries behind it so that every one stays findable. */
void slot_remove(size_t s)
{
	size_t gap = s;
	for (;;) {
		s = (s + 1) & mask;
		if (table[s].stamp == 0)
			break;
		const size_t home = (size_t)key_hash(table[s].addr) & mask;
		/* The entry may move into the gap if its home is not in (gap, s]. */
		if (((s - home) & mask) >= ((s - gap) & mask)) {
			table[gap] = table[s];
			ages_moved(table[gap].stamp, s, gap);
			gap = s;
		}
	}
	memset(&table[gap], 0, sizeof(table[gap]));
}

/* The first empty slot on the probe sequence of hash h. */
size_t free_slot(uint64_t h)
{
	size_t s = (size_t)h & mask;
	while (table[s].stamp != 0)
		s = (s + 1) & mask;
	return s;
}

/* Double the table (or make the first one) and put every entry back. */
void table_grow(void)
{
	const size_t old_slots = mask == 0 ? 0 : mask + 1;
	const size_t n = old_slots == 0 ? MIN_SLOTS : old_slots * 2;
	struct seq_entry *old = table;
	table = (struct seq_entry *)calloc(n, sizeof(*table));
	if (table == NULL)
		error("tcp_print: calloc");
	mask = n - 1;
	for (size_t i = 0; i < old_slots; i++)
		if (old[i].stamp != 0)
			table[free_slot(key_hash(old[i].addr))] = old[i];
	free(old);
	age_count = age_next = 0;
}

/* The clock is about to wrap: number the stamps 1, 2, ... in their order. */
void stamps_renumber(void)
{
	ages_make();
	for (size_t i = 0; i < age_count; i++)
		table[ages[i].slot].stamp = (uint32_t)(i + 1);
	clock_now = (uint32_t)age_count;
	age_count = age_next = 0;
}

} // namespace

void tcp_seq_key_init(struct tcp_seq_key *k, const u_char *src, const u_char *dst, size_t alen,
    uint16_t sport, uint16_t dport)
{
	memset(&k->addr, 0, sizeof(k->addr));
	if (alen > sizeof(k->addr.src))
		alen = sizeof(k->addr.src);
	k->rev = sport > dport || (sport == dport && memcmp(src, dst, alen) > 0);
	if (k->rev) {
		memcpy(k->addr.src, dst, alen);
		memcpy(k->addr.dst, src, alen);
		k->addr.port = (uint32_t)dport << 16 | sport;
	} else {
		memcpy(k->addr.src, src, alen);
		memcpy(k->addr.dst, dst, alen);
		k->addr.port = (uint32_t)sport << 16 | dport;
	}
	k->hash = key_hash(k->addr);
	if (mask != 0) {
		/* An entry spans at most two cache lines. */
		const char *e = (const char *)&table[(size_t)k->hash & mask];
		__builtin_prefetch(e);
		__builtin_prefetch(e + sizeof(struct seq_entry) - 1);
	}
}

void tcp_seq_lookup_key(const struct tcp_seq_key *k, uint32_t seq, uint32_t ack, int syn,
    struct tcp_seq_result *res)
{
	const int rev = k->rev;
	struct seq_entry *th = NULL;

	if (mask != 0) {
		for (size_t s = (size_t)k->hash & mask; table[s].stamp != 0; s = (s + 1) & mask) {
			if (same_key(table[s].addr, k->addr)) {
				th = &table[s];
				break;
			}
		}
	}
	if (clock_now == UINT32_MAX)
		stamps_renumber();
	if (th == NULL) {
		if (count >= limit) {
			/* Take over the entry idle longest. */
			const size_t victim = oldest_slot();
			port_groups[table[victim].addr.port % TCP_SEQ_BUCKETS]--;
			slot_remove(victim);
			count--;
		} else if ((count + 1) * 2 > (mask == 0 ? 0 : mask + 1)) {
			table_grow();
		}
		th = &table[free_slot(k->hash)];
		th->addr = k->addr;
		count++;
		port_groups[k->addr.port % TCP_SEQ_BUCKETS]++;
		syn = 1;
	}
	th->stamp = ++clock_now;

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

void tcp_seq_lookup(const u_char *src, const u_char *dst, size_t alen, uint16_t sport,
    uint16_t dport, uint32_t seq, uint32_t ack, int syn, struct tcp_seq_result *res)
{
	struct tcp_seq_key k;
	tcp_seq_key_init(&k, src, dst, alen, sport, dport);
	tcp_seq_lookup_key(&k, seq, ack, syn, res);
}

size_t tcp_seq_chain_length(u_int bucket)
{
	return bucket < TCP_SEQ_BUCKETS ? port_groups[bucket] : 0;
}

size_t tcp_seq_count(void)
{
	return count;
}

void tcp_seq_reset(void)
{
	free(table);
	table = NULL;
	mask = 0;
	count = 0;
	free(ages);
	ages = NULL;
	age_count = age_next = ages_alloc = 0;
	clock_now = 0;
	memset(port_groups, 0, sizeof(port_groups));
}

void tcp_seq_set_limit(size_t n)
{
	limit = n != 0 ? n : TCP_SEQ_LIMIT;
}

void tcp_seq_set_clock(uint32_t now)
{
	clock_now = now;
}

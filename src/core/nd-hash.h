/*
 * Keyed hashing for the printers' lookup tables (name caches, the TCP
 * relative-sequence table).  Keys come from the packets, so the hash takes
 * a seed drawn once per process: a trace cannot be made in advance whose
 * keys all land on one run of slots.  The seed changes where keys sit in a
 * table, never what a lookup returns.
 */
#ifndef ND_HASH_H
#define ND_HASH_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/random.h>

#define ND_HASH_MAX_WORDS 12

inline const uint64_t *nd_hash_seed(void)
{
	static uint64_t seed[ND_HASH_MAX_WORDS + 1];
	static bool seeded;
	if (!seeded) {
		if (getrandom(seed, sizeof(seed), GRND_NONBLOCK) != (ssize_t)sizeof(seed)) {
			/* No entropy yet: a fixed seed still gives the right answers. */
			for (size_t i = 0; i <= ND_HASH_MAX_WORDS; i++)
				seed[i] = 0x9e3779b97f4a7c15ull * (i + 1);
		}
		for (size_t i = 0; i <= ND_HASH_MAX_WORDS; i++)
			seed[i] |= 1;
		seeded = true;
	}
	return seed;
}

/* A hash of n (at most ND_HASH_MAX_WORDS) 32-bit words. */
inline uint64_t nd_hash_words(const uint32_t *w, size_t n)
{
	const uint64_t *seed = nd_hash_seed();
	uint64_t h = seed[ND_HASH_MAX_WORDS];
	for (size_t i = 0; i < n; i++)
		h += ((uint64_t)w[i] + (seed[i] >> 32)) * seed[i];
	h ^= h >> 29;
	h *= 0xbf58476d1ce4e5b9ull;
	h ^= h >> 32;
	return h;
}

/* A hash of n bytes, n a multiple of 4 and at most 4 * ND_HASH_MAX_WORDS. */
inline uint64_t nd_hash_bytes(const void *p, size_t n)
{
	uint32_t w[ND_HASH_MAX_WORDS];
	memcpy(w, p, n);
	return nd_hash_words(w, n / 4);
}

#endif

/*
 * Compile-time checks over struct tok tables.
 *
 * A value table is searched front to back and the first matching row wins,
 * so a repeated key silently hides the later row.  Tables whose keys are all
 * distinct say so with
 *
 *     static_assert(tok_keys_unique(foo_values));
 *
 * and flag tables (for bittok2str) whose bits must not overlap with
 *
 *     static_assert(tok_bits_disjoint(foo_flag_values));
 *
 * and tables that do repeat a key (first match wins) pin how many rows are
 * hidden with
 *
 *     static_assert(tok_repeated_keys(foo_values) == 1);
 *
 * All of them walk the table up to its terminating null row.
 */
#ifndef TOK_CHECK_H
#define TOK_CHECK_H

#include <stddef.h>

#include "netdissect.h"

template <size_t N>
constexpr size_t tok_rows(const struct tok (&t)[N])
{
	size_t n = 0;
	while (n < N && t[n].s != nullptr)
		n++;
	return n;
}

/* True when the table ends in a null row. */
template <size_t N>
constexpr bool tok_terminated(const struct tok (&t)[N])
{
	return N > 0 && t[N - 1].s == nullptr;
}

template <size_t N>
constexpr bool tok_keys_unique(const struct tok (&t)[N])
{
	const size_t n = tok_rows(t);
	for (size_t i = 0; i < n; i++)
		for (size_t j = i + 1; j < n; j++)
			if (t[i].v == t[j].v)
				return false;
	return tok_terminated(t);
}

/* Rows whose key an earlier row already has (rows tok2str never finds). */
template <size_t N>
constexpr size_t tok_repeated_keys(const struct tok (&t)[N])
{
	const size_t n = tok_rows(t);
	size_t repeated = 0;
	for (size_t j = 1; j < n; j++)
		for (size_t i = 0; i < j; i++)
			if (t[i].v == t[j].v) {
				repeated++;
				break;
			}
	return repeated;
}

template <size_t N>
constexpr bool tok_bits_disjoint(const struct tok (&t)[N])
{
	const size_t n = tok_rows(t);
	unsigned seen = 0;
	for (size_t i = 0; i < n; i++) {
		const unsigned bits = (unsigned)t[i].v;
		if (bits == 0 || (seen & bits) != 0)
			return false;
		seen |= bits;
	}
	return tok_terminated(t);
}

#endif

// libtrawl: pieces shared by the savefile readers and writers: the mapping
// between the link-layer numbers used inside the library (DLT values) and
// those stored in files (LINKTYPE values), message formatting, a case-blind
// comparison, and the growing reader used for record data.

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <array>

#include "trawl-int.h"

namespace {

struct linktype_map {
	int dlt;
	int linktype;
};

// One row per DLT that can be stored in a file. Most values are stored as
// they are; five historical values differ because they clashed between
// platforms. The first row with a given key wins in both directions.
constexpr auto make_map()
{
	std::array<linktype_map, 123> m{};
	size_t n = 0;
	auto same = [&](int from, int to) {
		for (int v = from; v <= to; v++)
			m[n++] = {v, v};
	};
	same(0, 10);
	same(99, 99);
	m[n++] = {DLT_ATM_RFC1483, 100};
	m[n++] = {DLT_RAW, 101};
	m[n++] = {DLT_SLIP_BSDOS, 102};
	m[n++] = {DLT_PPP_BSDOS, 103};
	same(104, 104);
	m[n++] = {DLT_ATM_CLIP, 106};
	same(50, 51);
	same(105, 105);
	same(107, 109);
	same(113, 115);
	same(117, 146);
	same(163, 207);
	same(209, 229);
	return m;
}

constexpr auto linktype_table = make_map();

constexpr bool map_is_full()
{
	// Every row filled: the last one is 229, and no row was left as {0, 0}
	// apart from the first.
	for (size_t i = 1; i < linktype_table.size(); i++)
		if (linktype_table[i].dlt == 0)
			return false;
	return linktype_table.back().dlt == 229;
}
static_assert(map_is_full(), "the DLT/LINKTYPE table has 123 rows ending at 229");

constexpr auto make_lower()
{
	std::array<unsigned char, 256> t{};
	for (int i = 0; i < 256; i++)
		t[i] = (unsigned char)((i >= 'A' && i <= 'Z') ? i + ('a' - 'A') : i);
	return t;
}

constexpr auto charmap = make_lower();

} // namespace

extern "C" int dlt_to_linktype(int dlt)
{
	for (const auto &row : linktype_table)
		if (row.dlt == dlt)
			return row.linktype;
	return -1;
}

extern "C" int linktype_to_dlt(int linktype)
{
	for (const auto &row : linktype_table)
		if (row.linktype == linktype)
			return row.dlt;
	// Files from writers that stored DLT values directly stay readable.
	return linktype;
}

extern "C" void trawl_fmt_errmsg(char *errbuf, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(errbuf, TRAWL_ERRBUF_SIZE, fmt, ap);
	va_end(ap);
}

extern "C" int trawl_strcasecmp(const char *s1, const char *s2)
{
	const unsigned char *a = (const unsigned char *)s1;
	const unsigned char *b = (const unsigned char *)s2;
	while (charmap[*a] == charmap[*b]) {
		if (*a == '\0')
			return 0;
		a++;
		b++;
	}
	return charmap[*a] - charmap[*b];
}

extern "C" int trawl_sf_read_grow(trawl_t *p, FILE *fp, unsigned char **buf, size_t *alloc,
    size_t off, size_t n, size_t *got)
{
	const size_t want = off + n;
	size_t done = 0;
	*got = 0;
	while (done < n) {
		size_t at = off + done;
		if (*alloc <= at) {
			// Grow geometrically, never past what this read needs: memory
			// follows the bytes that really came, not the length claimed.
			size_t newsize = *alloc * 2;
			if (newsize < 65536)
				newsize = 65536;
			if (newsize > want)
				newsize = want;
			unsigned char *nb = (unsigned char *)realloc(*buf, newsize);
			if (nb == NULL)
				return -1;
			*buf = nb;
			*alloc = newsize;
		}
		size_t chunk = *alloc - at;
		if (chunk > n - done)
			chunk = n - done;
		size_t r = trawl_sf_read(p, fp, *buf + at, chunk);
		done += r;
		*got = done;
		if (r < chunk)
			break;
	}
	return 0;
}

// The printers' own formatting of the common conversions, side by side with
// the C library's on the same formats and arguments: every row must give
// the library's text, through nd_snprintf, nd_printf and a short buffer.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "capture-stdout.h"
#include "netdissect.h"

namespace {

// Formats with both and compares; returns whether the fast path took it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
bool same_as_libc(const char *fmt, ...)
{
	char want[2048], got[2048], tiny[8];
	va_list ap, a2, a3, a4;
	va_start(ap, fmt);
	va_copy(a2, ap);
	va_copy(a3, ap);
	va_copy(a4, ap);
	int wn = vsnprintf(want, sizeof(want), fmt, ap);
	int fast = nd_vformat(got, sizeof(got) - 1, fmt, a2);
	if (fast >= 0) {
		got[fast] = '\0';
		EXPECT_EQ(fast, wn) << fmt;
		EXPECT_STREQ(got, want) << fmt;
	}
	// A short buffer: nd_vformat declines rather than cut the text.
	int tn = nd_vformat(tiny, sizeof(tiny), fmt, a3);
	if (wn > (int)sizeof(tiny))
		EXPECT_EQ(tn, -1) << fmt;
	// Standard output, through the library when the fast path declines.
	std::string out = capture_stdout([&] { nd_vprintf(fmt, a4); });
	EXPECT_EQ(out, std::string(want, wn > 0 ? (size_t)wn : 0)) << fmt;
	va_end(ap);
	va_end(a2);
	va_end(a3);
	va_end(a4);
	return fast >= 0;
}
#pragma GCC diagnostic pop

TEST(Format, MatchesTheCLibrary)
{
	const char *null_str = nullptr;
	// The conversions the fast path takes.
	EXPECT_TRUE(same_as_libc("plain text, no conversion"));
	EXPECT_TRUE(same_as_libc(""));
	EXPECT_TRUE(same_as_libc("%s.%s > %s.%s: ", "10.0.0.1", "80", "192.168.1.2", "http"));
	EXPECT_TRUE(same_as_libc("%d %d %d %d", 0, -1, INT_MAX, INT_MIN));
	EXPECT_TRUE(same_as_libc("%i|%5d|%-5d|%05d|%-05d|", 7, -42, -42, -42, 42));
	EXPECT_TRUE(same_as_libc("%u %u %x %X %08x %02x", 0u, UINT_MAX, 0xdeadbeefu, 0xdeadbeefu,
	    0xabu, 0x7u));
	EXPECT_TRUE(same_as_libc("%hu %hd %hhu %hhd %hx", 70000, 40000, 300, 200, 0x12345));
	EXPECT_TRUE(same_as_libc("%lu %ld %lx %llu %lld %llx", ULONG_MAX, LONG_MIN, 0xfeedUL,
	    ULLONG_MAX, LLONG_MIN, 0x1234567890abcdefULL));
	EXPECT_TRUE(same_as_libc("%zu %zd %zx", (size_t)SIZE_MAX, (ssize_t)-5, (size_t)255));
	EXPECT_TRUE(same_as_libc("[%c%c%c] %%", 'a', 0, 0x1ff));
	EXPECT_TRUE(same_as_libc("%10s|%-10s|%3s|%.3s|%.*s|%*s|%-*s|", "abc", "abc", "abcdef",
	    "abcdef", 2, "xyz", 6, "ab", -6, "ab"));
	EXPECT_TRUE(same_as_libc("%*d|%*u|%0*x", 8, -3, -8, 3u, 6, 0xbeu));
	EXPECT_TRUE(same_as_libc("%s|%.2s|%.8s|%10s", null_str, null_str, null_str, null_str));
	EXPECT_TRUE(same_as_libc("%02u:%02u:%02u.%06u ", 1u, 2u, 3u, 4567u));
	EXPECT_TRUE(same_as_libc("%02lld:%02lld:%02lld.%06u", -1LL, 100LL, 59LL, 999999u));
	// Those it hands to the C library, from the start of the format.
	EXPECT_FALSE(same_as_libc("%s and %f", "pi", 3.25));
	EXPECT_FALSE(same_as_libc("%d %#x", 5, 255u));
	EXPECT_FALSE(same_as_libc("%+d % d", 5, 5));
	EXPECT_FALSE(same_as_libc("%.3d|%5.2u", 7, 3u));
	EXPECT_FALSE(same_as_libc("%o %p %e %g", 8u, (void *)0, 1.0, 2.0));
	EXPECT_FALSE(same_as_libc("%5%"));
	EXPECT_FALSE(same_as_libc("%300d", 1));
	EXPECT_FALSE(same_as_libc("%ju %td", (uintmax_t)1, (ptrdiff_t)2));
	std::string wide(1500, 'w');
	EXPECT_TRUE(same_as_libc("%s", wide.c_str()));
}

TEST(Format, SnprintfCutsLikeTheCLibrary)
{
	struct {
		size_t size;
		const char *fmt;
		unsigned v;
	} rows[] = {{1, "%u", 12345}, {4, "%u", 12345}, {6, "%u", 12345}, {16, "x%05u", 7},
	    {3, "%x-", 0xabc}};
	for (const auto &r : rows) {
		char want[32], got[32];
		memset(want, 'Z', sizeof(want));
		memset(got, 'Z', sizeof(got));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
		int wn = snprintf(want, r.size, r.fmt, r.v);
		int gn = nd_snprintf(got, r.size, r.fmt, r.v);
#pragma GCC diagnostic pop
		EXPECT_EQ(gn, wn) << r.fmt << " " << r.size;
		EXPECT_EQ(memcmp(got, want, sizeof(want)), 0) << r.fmt << " " << r.size;
	}
}

} // namespace

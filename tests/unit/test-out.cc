// The fast output path and its field formatters, side by side with the C
// library: every formatter must give snprintf's or inet_ntop's text, and
// text written in place, through stdio and through the printf road must
// come out in the order it was written, across many buffer boundaries.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "capture-stdout.h"
#include "nd-out.h"
#include "netdissect.h"

namespace {

uint64_t rng_state = 0x9e3779b97f4a7c15ull;
uint32_t next_random()
{
	rng_state ^= rng_state << 13;
	rng_state ^= rng_state >> 7;
	rng_state ^= rng_state << 17;
	return (uint32_t)(rng_state >> 16);
}

std::string fmt_u32(uint32_t v)
{
	char buf[16];
	return std::string(buf, nd_fmt_u32(buf, v));
}

std::string fmt_i32(int32_t v)
{
	char buf[16];
	return std::string(buf, nd_fmt_i32(buf, v));
}

std::string fmt_ipv4(const u_char *a)
{
	char buf[16];
	return std::string(buf, nd_fmt_ipv4(buf, a));
}

std::string fmt_ipv6(const u_char *a)
{
	char buf[ND_IPV6_TEXT_MAX];
	char *end = nd_fmt_ipv6(buf, a);
	EXPECT_LT((size_t)(end - buf), sizeof(buf));
	return std::string(buf, end);
}

std::string libc_ntop(int af, const u_char *a)
{
	char buf[INET6_ADDRSTRLEN];
	EXPECT_NE(inet_ntop(af, a, buf, sizeof(buf)), nullptr);
	return buf;
}

} // namespace

TEST(Out, NumbersMatchPrintf)
{
	std::vector<uint32_t> values = {0, 1, 9, 10, 99, 100, 999, 1000, 65535, 65536, 99999999,
	    100000000, 999999999, 1000000000, 4294967294u, UINT32_MAX, (uint32_t)INT_MAX,
	    (uint32_t)INT_MIN};
	for (int i = 0; i < 100000; i++)
		values.push_back(next_random() >> (next_random() % 32));
	char want[32];
	for (uint32_t v : values) {
		snprintf(want, sizeof(want), "%u", v);
		ASSERT_EQ(fmt_u32(v), want) << v;
		snprintf(want, sizeof(want), "%d", (int32_t)v);
		ASSERT_EQ(fmt_i32((int32_t)v), want) << (int32_t)v;
		char got[16];
		snprintf(want, sizeof(want), "%x", v);
		ASSERT_EQ(std::string(got, nd_fmt_x32(got, v)), want) << v;
		snprintf(want, sizeof(want), "%04x", v);
		ASSERT_EQ(std::string(got, nd_fmt_x32(got, v, 4)), want) << v;
	}
}

TEST(Out, Ipv4AddressesMatchInetNtop)
{
	u_char a[4];
	// Every byte value in every position, the others at their widest and narrowest.
	for (int pos = 0; pos < 4; pos++) {
		for (int fill : {0, 9, 10, 99, 100, 255}) {
			for (int v = 0; v < 256; v++) {
				memset(a, fill, sizeof(a));
				a[pos] = (u_char)v;
				ASSERT_EQ(fmt_ipv4(a), libc_ntop(AF_INET, a));
			}
		}
	}
	for (int i = 0; i < 100000; i++) {
		const uint32_t r = next_random();
		memcpy(a, &r, 4);
		ASSERT_EQ(fmt_ipv4(a), libc_ntop(AF_INET, a));
	}
}

// Which groups are zero decides the "::" run and the dotted forms: every one
// of the 256 patterns, with the non-zero groups drawn from values whose hex
// lengths differ, ffff in the sixth group (the IPv4-mapped form) and 1 in the
// last (the loopback); then random addresses with many zero bytes.
TEST(Out, Ipv6AddressesMatchInetNtop)
{
	const unsigned groups[] = {0x1, 0xf, 0x10, 0xab, 0x100, 0xfff, 0x1000, 0xffff, 0x2001, 0xdb8};
	u_char a[16];
	for (unsigned pattern = 0; pattern < 256; pattern++) {
		for (unsigned pick = 0; pick < 40; pick++) {
			for (int g = 0; g < 8; g++) {
				unsigned w = 0;
				if (pattern & (1u << g))
					w = groups[(pick + (unsigned)g * 3) % (sizeof(groups) / sizeof(groups[0]))];
				if (pick % 4 == 1 && g == 5 && w != 0)
					w = 0xffff;
				if (pick % 4 == 2 && g == 7 && w != 0)
					w = 1;
				a[2 * g] = (u_char)(w >> 8);
				a[2 * g + 1] = (u_char)w;
			}
			ASSERT_EQ(fmt_ipv6(a), libc_ntop(AF_INET6, a)) << pattern << " " << pick;
		}
	}
	for (int i = 0; i < 200000; i++) {
		for (int b = 0; b < 16; b++) {
			const uint32_t r = next_random();
			a[b] = (r & 3) != 0 ? 0 : (u_char)(r >> 8);
		}
		if (i % 3 == 0) {
			a[10] = a[11] = 0xff;
		}
		ASSERT_EQ(fmt_ipv6(a), libc_ntop(AF_INET6, a));
	}
}

// Fields in place, literals, numbers, printf-style text and stdio's own
// putchar and fputs, interleaved over several megabytes: standard output's
// buffer fills and empties many times, so fields land both in place and
// through fwrite at every offset of the buffer.
TEST(Out, EveryRoadKeepsTheOrder)
{
	std::string want;
	const std::string out = capture_stdout([&want] {
		char buf[64];
		for (int i = 0; i < 300000; i++) {
			const uint32_t v = next_random() >> (i % 29);
			u_char a[4];
			memcpy(a, &v, 4);
			switch (i % 6) {
			case 0:
				nd_out_u32(v);
				snprintf(buf, sizeof(buf), "%u", v);
				break;
			case 1:
				nd_out_i32((int32_t)v);
				snprintf(buf, sizeof(buf), "%d", (int32_t)v);
				break;
			case 2:
				nd_out_lit(" > ");
				snprintf(buf, sizeof(buf), " > ");
				break;
			case 3:
				nd_out_field<15>([&a](char *p) { return nd_fmt_ipv4(p, a); });
				snprintf(buf, sizeof(buf), "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
				break;
			case 4:
				nd_printf(", seq %u:%u", v, v + 7);
				snprintf(buf, sizeof(buf), ", seq %u:%u", v, v + 7);
				break;
			default:
				putchar('\n');
				fputs("x", stdout);
				snprintf(buf, sizeof(buf), "\nx");
				break;
			}
			want += buf;
		}
	});
	ASSERT_EQ(out.size(), want.size());
	EXPECT_TRUE(out == want);
}

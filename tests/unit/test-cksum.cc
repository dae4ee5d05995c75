// Internet checksum, its expected-value correction, the OSI Fletcher
// checksum and the ATM OAM CRC-10, each against an independent slow
// reference written from the definitions.

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "netdissect.h"

namespace {

// RFC 1071 by the book: big-endian words of the concatenated bytes, a last
// odd byte as a high byte, end-around carry, one's complement.
uint16_t ref_in_cksum(const std::vector<uint8_t> &b)
{
	uint32_t sum = 0;
	for (size_t i = 0; i < b.size(); i += 2) {
		uint32_t w = (uint32_t)b[i] << 8;
		if (i + 1 < b.size())
			w |= b[i + 1];
		sum += w;
		sum = (sum & 0xffff) + (sum >> 16);
	}
	return (uint16_t)~sum;
}

std::vector<uint8_t> pattern(size_t n, uint32_t seed)
{
	std::vector<uint8_t> v(n);
	for (size_t i = 0; i < n; i++) {
		seed = seed * 1103515245u + 12345u;
		v[i] = (uint8_t)(seed >> 16);
	}
	return v;
}

// Sum `data` cut into pieces of the given lengths (the last piece takes
// the rest), starting at `offset` inside a buffer to try odd addresses.
uint16_t split_cksum(const std::vector<uint8_t> &data, const std::vector<int> &cuts,
    size_t offset = 0)
{
	std::vector<uint8_t> buf(offset + data.size() + 1);
	memcpy(buf.data() + offset, data.data(), data.size());
	std::vector<cksum_vec> vec;
	size_t at = 0;
	for (int len : cuts) {
		vec.push_back({buf.data() + offset + at, len});
		at += (size_t)len;
	}
	vec.push_back({buf.data() + offset + at, (int)(data.size() - at)});
	return in_cksum(vec.data(), (int)vec.size());
}

// IPv4 header, 192.168.0.1 > 192.168.0.199, UDP, checksum 0xb861.
const uint8_t ipv4_header[20] = {
	0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
	0xb8, 0x61, 0xc0, 0xa8, 0x00, 0x01, 0xc0, 0xa8, 0x00, 0xc7,
};

} // namespace

TEST(InCksum, NothingToSumIsAllOnes)
{
	const uint8_t b[1] = {0x55};
	const cksum_vec empty[3] = {{b, 0}, {b, 0}, {b, 0}};
	EXPECT_EQ(in_cksum(empty, 0), 0xffff);
	EXPECT_EQ(in_cksum(empty, 3), 0xffff);
}

TEST(InCksum, PiecesSumAsTheirConcatenation)
{
	struct {
		size_t total;
		std::vector<int> cuts;
	} cases[] = {
		{8, {3}},           // odd piece, its last byte pairs with the next
		{8, {1, 1}},        // two single bytes make one word
		{8, {0, 8}},        // empty pieces contribute nothing
		{9, {1, 7}},        // odd total: the final byte is a high byte
		{7, {7}},
		{100, {33, 1, 0, 31}},
		{1500, {12, 20, 1, 1001}},
		{64, {32}},         // exactly the unrolled block size
		{65, {3, 5, 7, 11}},
	};
	for (const auto &c : cases) {
		const auto data = pattern(c.total, (uint32_t)c.total);
		const uint16_t want = ref_in_cksum(data);
		for (size_t offset : {0, 1, 3}) {
			EXPECT_EQ(split_cksum(data, c.cuts, offset), want)
			    << "total " << c.total << " first cut " << c.cuts[0] << " offset "
			    << offset;
			EXPECT_EQ(split_cksum(data, {}, offset), want) << "one piece, " << c.total;
		}
	}
}

TEST(InCksum, LongRunOfOnesKeepsEveryCarry)
{
	// 64 KiB of 0xff bytes overflows a 16-bit sum many times over.
	const std::vector<uint8_t> data(65535, 0xff);
	EXPECT_EQ(split_cksum(data, {}), ref_in_cksum(data));
	EXPECT_EQ(split_cksum(data, {1, 40001}), ref_in_cksum(data));
}

TEST(InCksum, IntactIpv4HeaderSumsToZero)
{
	const cksum_vec vec[1] = {{ipv4_header, sizeof(ipv4_header)}};
	EXPECT_EQ(in_cksum(vec, 1), 0);

	// A pseudo-header-style split in the middle changes nothing.
	const cksum_vec two[2] = {{ipv4_header, 11}, {ipv4_header + 11, 9}};
	EXPECT_EQ(in_cksum(two, 2), 0);
}

TEST(InCksum, ShouldbeGivesTheFieldValue)
{
	// Whatever the field holds, shouldbe(field, in_cksum(...)) is 0xb861.
	for (uint16_t field : {0x0000, 0xb862, 0x1234, 0xffff, 0x61b8}) {
		uint8_t h[20];
		memcpy(h, ipv4_header, sizeof(h));
		h[10] = (uint8_t)(field >> 8);
		h[11] = (uint8_t)field;
		const cksum_vec vec[1] = {{h, sizeof(h)}};
		const uint16_t computed = in_cksum(vec, 1);
		ASSERT_NE(computed, 0) << std::hex << field;
		EXPECT_EQ(in_cksum_shouldbe(field, computed), 0xb861) << std::hex << field;
	}
}

TEST(InCksum, ShouldbeFoldsTheCarry)
{
	struct {
		uint16_t sum, computed, want;
	} cases[] = {
		{0x1234, 0xffff, 0x1234},
		{0x0000, 0x0000, 0x0000},
		{0xffff, 0xffff, 0xffff},
		{0x8000, 0x8000, 0x0001},
		{0x0001, 0x0002, 0x0003},
	};
	for (const auto &c : cases)
		EXPECT_EQ(in_cksum_shouldbe(c.sum, c.computed), c.want)
		    << std::hex << c.sum << " " << c.computed;
}

namespace {

// A PDU carrying correct Fletcher bytes sums to 0 modulo 255 in both
// running sums (ISO 8473 annex C).
bool fletcher_ok(const std::vector<uint8_t> &p)
{
	uint64_t c0 = 0, c1 = 0;
	for (uint8_t b : p) {
		c0 = (c0 + b) % 255;
		c1 = (c1 + c0) % 255;
	}
	return c0 == 0 && c1 == 0;
}

std::vector<uint8_t> with_osi_cksum(std::vector<uint8_t> p, int off)
{
	const uint16_t ck = create_osi_cksum(p.data(), off, (int)p.size());
	p[(size_t)off] = (uint8_t)(ck >> 8);
	p[(size_t)off + 1] = (uint8_t)ck;
	return p;
}

} // namespace

TEST(OsiCksum, ResultMakesThePduVerify)
{
	struct {
		size_t len;
		int off;
	} cases[] = {
		{27, 4},    // IS-IS LSP header sized, checksum early
		{27, 25},   // checksum in the last two bytes
		{64, 0},    // checksum first
		{1492, 24}, // the largest IS-IS PDU on Ethernet
		{9000, 7},  // long enough to overflow unreduced 32-bit sums
	};
	for (const auto &c : cases) {
		for (uint32_t seed = 1; seed <= 20; seed++) {
			auto p = with_osi_cksum(pattern(c.len, seed * 7919u), c.off);
			EXPECT_TRUE(fletcher_ok(p)) << "len " << c.len << " off " << c.off
						    << " seed " << seed;
			// Neither checksum byte is ever 0: 0 means "not computed".
			EXPECT_NE(p[(size_t)c.off], 0);
			EXPECT_NE(p[(size_t)c.off + 1], 0);
		}
	}
}

TEST(OsiCksum, KnownPdu)
{
	// An ES-IS style PDU of zero bytes: X and Y both come out as 0 modulo
	// 255, and are sent as 255.
	const std::vector<uint8_t> zeros(16, 0);
	EXPECT_EQ(create_osi_cksum(zeros.data(), 7, 16), 0xffff);

	// A hand-checked PDU: bytes 01 02 03 04 with the checksum at 2.
	// c0 = 1 + 2 = 3, c1 = 1 + 3 + 3 + 3 = 10, n = 4 - 2 = 2:
	// X = ((n - 1) * c0 - c1) mod 255 = -7 -> 248, Y = (c1 - n * c0) mod 255 = 4.
	const uint8_t pdu[4] = {0x01, 0x02, 0x03, 0x04};
	EXPECT_EQ(create_osi_cksum(pdu, 2, 4), (248 << 8) | 4);
	EXPECT_TRUE(fletcher_ok(with_osi_cksum({0x01, 0x02, 0x03, 0x04}, 2)));
}

TEST(OsiCksum, ComponentsThatComeOutAsOneStayOne)
{
	// 00 00 01 54, checksum at 0: c0 = 85, c1 = 86, X = 3 * 85 - 86 = 169,
	// Y = 86 - 4 * 85 = -254, which is 1 modulo 255 (not 255).
	const uint8_t pdu[4] = {0x00, 0x00, 0x01, 0x54};
	EXPECT_EQ(create_osi_cksum(pdu, 0, 4), 0xa901);

	// Every two-byte body behind a leading checksum, and in front of a
	// trailing one: the bytes always make the PDU verify, whatever residue
	// either component has.
	int failures = 0;
	for (int a = 0; a < 256 && failures < 5; a++) {
		for (int b = 0; b < 256 && failures < 5; b++) {
			const auto lead = with_osi_cksum({0, 0, (uint8_t)a, (uint8_t)b}, 0);
			const auto tail = with_osi_cksum({(uint8_t)a, (uint8_t)b, 0, 0}, 2);
			for (const auto &p : {lead, tail}) {
				if (!fletcher_ok(p)) {
					failures++;
					ADD_FAILURE() << "body " << a << " " << b;
				}
			}
		}
	}
}

TEST(OsiCksum, IgnoresTheBytesAtTheChecksumOffset)
{
	auto p = pattern(40, 99);
	const uint16_t base = create_osi_cksum(p.data(), 10, 40);
	for (uint16_t v : {0x0000, 0xffff, 0x1234, 0xabcd}) {
		p[10] = (uint8_t)(v >> 8);
		p[11] = (uint8_t)v;
		EXPECT_EQ(create_osi_cksum(p.data(), 10, 40), base) << std::hex << v;
	}
}

namespace {

// CRC-10 remainder by bitwise polynomial division: the message bits, most
// significant first, modulo x^10 + x^9 + x^5 + x^4 + x + 1 (0x633).
uint16_t ref_crc10(uint16_t accum, const uint8_t *p, size_t n)
{
	uint32_t r = accum & 0x3ff;
	for (size_t i = 0; i < n; i++) {
		for (int bit = 7; bit >= 0; bit--) {
			r = (r << 1) | ((p[i] >> bit) & 1);
			if (r & 0x400)
				r ^= 0x633;
		}
	}
	return (uint16_t)r;
}

} // namespace

TEST(Crc10, TableMatchesItsDefinition)
{
	init_checksum(); // aborts if the constant table were wrong
	init_crc10_table();

	// Single-byte messages after a start value of b >> 2 select entry b:
	// entries 1, 2 and 3 are 563, 597 and 102.
	const uint8_t zero = 0;
	EXPECT_EQ(verify_crc10_cksum(1 << 2, &zero, 1), 563);
	EXPECT_EQ(verify_crc10_cksum(2 << 2, &zero, 1), 597);
	EXPECT_EQ(verify_crc10_cksum(3 << 2, &zero, 1), 102);
}

TEST(Crc10, AgreesWithBitwiseDivision)
{
	for (size_t len : {1u, 2u, 15u, 16u, 17u, 48u, 100u}) {
		for (uint16_t start : {0x000, 0x001, 0x3ff, 0x155}) {
			const auto data = pattern(len, (uint32_t)(len * 31 + start));
			EXPECT_EQ(verify_crc10_cksum(start, data.data(), (int)len),
			    ref_crc10(start, data.data(), len))
			    << "len " << len << " start " << start;
		}
	}
}

TEST(Crc10, IntactOamCellChecksToZero)
{
	// 48-byte OAM cell payload: 46 bytes, then 6 reserved bits and the
	// 10-bit CRC, which is the remainder of the cell with that field zero.
	auto cell = pattern(48, 0x0a7);
	cell[0] = 0x18; // fault management, AIS
	cell[46] = 0;
	cell[47] = 0;
	const uint16_t crc = ref_crc10(0, cell.data(), 48);
	cell[46] = (uint8_t)(crc >> 8);
	cell[47] = (uint8_t)crc;
	EXPECT_EQ(verify_crc10_cksum(0, cell.data(), 48), 0);

	// Every single-bit error is caught.
	for (size_t bit = 0; bit < 48 * 8; bit++) {
		cell[bit / 8] ^= (uint8_t)(0x80 >> (bit % 8));
		EXPECT_NE(verify_crc10_cksum(0, cell.data(), 48), 0) << "bit " << bit;
		cell[bit / 8] ^= (uint8_t)(0x80 >> (bit % 8));
	}
}

TEST(Crc10, ZeroLengthReturnsTheStartValue)
{
	const uint8_t b[1] = {0xaa};
	for (uint16_t start : {0x000, 0x001, 0x2aa, 0x3ff})
		EXPECT_EQ(verify_crc10_cksum(start, b, 0), start);
}

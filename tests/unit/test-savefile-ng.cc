// The block savefile format reader: byte orders, time-stamp resolutions and
// offsets, the packet block kinds, and each way a file can be malformed.

#include <gtest/gtest.h>

#include "test-savefile.h"
#include "trawl-int.h"

using namespace savefile_test;

namespace {

// Builds block-format files in memory, writes them to a temporary directory and checks what the
// reader makes of them. Ng appends blocks to one growing byte buffer and its methods return the
// object, so a chain of calls gives the blocks in file order; opt() fills the option bytes that
// idb() then places in a block. Tests pass the finished bytes through tmp.write() to read_all(),
// or drive a handle directly where they look at its inner state. Table-driven tests keep errors
// found at open apart from those found later, where the packets delivered before the failure are
// counted too.
constexpr uint32_t SHB = 0x0a0d0d0a, IDB = 1, PB = 2, SPB = 3, EPB = 6;

// Blocks in one byte order. Bodies are padded to 4 bytes by the helpers
// that take packet data; block() takes the body as given.
struct Ng {
	explicit Ng(bool big_endian = false) : out(big_endian) {}
	// Holds the whole file so far. Its byte order is fixed at construction and applies to every
	// block appended.
	Bytes out;

	// Gives an empty body in the same byte order as the file. A body begun in the other order
	// would put swapped fields inside a correctly ordered block.
	Bytes body() const { return Bytes(out.be); }

	// Frames a body with its type in front and the total length on both sides. A total of 0 means
	// compute it: the 16-byte body from shb() gives 12 + 16 = 28. A nonzero total goes out
	// unchecked in both places, which is how tests make a block lie about its size.
	Ng &block(uint32_t type, const Bytes &body, uint32_t total = 0)
	{
		if (total == 0)
			total = 12 + (uint32_t)body.size();
		out.u32(type).u32(total).raw(body.v).u32(total);
		return *this;
	}
	Ng &shb(uint16_t major = 1, uint16_t minor = 0, uint32_t magic = 0x1a2b3c4d)
	{
		Bytes b = body();
		// The magic goes through the file's byte order like other fields, so the same number gives
		// opposite byte sequences in the two orders, and that is what a reader can tell them by.
		b.u32(magic).u16(major).u16(minor).u64(~0ull);
		return block(SHB, b);
	}
	// options: pre-built option bytes (see opt()), without the end marker
	Ng &idb(uint16_t linktype = 1, uint32_t snaplen = 65535, const Bytes *options = nullptr)
	{
		Bytes b = body();
		b.u16(linktype).u16(0).u32(snaplen);
		if (options != nullptr)
			b.raw(options->v);
		return block(IDB, b);
	}
	// Appends data and zeros up to a multiple of 4. The outer remainder turns a fill of 4 into 0:
	// 5 bytes get 3 zeros, while 8 bytes get none.
	static void pad(Bytes &b, const std::vector<uint8_t> &data)
	{
		b.raw(data);
		b.zeros((4 - data.size() % 4) % 4);
	}
	// Writes both lengths as given and never compares them with the data, so a caller can claim 9
	// captured bytes and supply 2. The 64-bit time is split into its high half, then its low half.
	Ng &epb(uint32_t ifid, uint64_t t, uint32_t caplen, uint32_t len,
	    const std::vector<uint8_t> &data)
	{
		Bytes b = body();
		b.u32(ifid).u32((uint32_t)(t >> 32)).u32((uint32_t)t).u32(caplen).u32(len);
		pad(b, data);
		return block(EPB, b);
	}
	Ng &pb(uint16_t ifid, uint64_t t, uint32_t caplen, uint32_t len,
	    const std::vector<uint8_t> &data)
	{
		Bytes b = body();
		// The interface number takes only 16 bits here and another 16-bit field follows it, so the
		// fixed part is still 20 bytes and the time starts at the same offset as in epb().
		b.u16(ifid).u16(0).u32((uint32_t)(t >> 32)).u32((uint32_t)t).u32(caplen).u32(len);
		pad(b, data);
		return block(PB, b);
	}
	// This kind of block stores only the original length. It has no interface, time or captured
	// length, so the reader has to work out the captured length from the snapshot length.
	Ng &spb(uint32_t len, const std::vector<uint8_t> &data)
	{
		Bytes b = body();
		b.u32(len);
		pad(b, data);
		return block(SPB, b);
	}
};

// One option: code, length, value padded to 4.
Bytes &opt(Bytes &b, uint16_t code, const std::vector<uint8_t> &value)
{
	// The length field counts the value without its padding. A one-byte value gives length 1 but
	// takes 8 bytes in all: 4 of header, 1 of value and 3 zeros.
	b.u16(code).u16((uint16_t)value.size());
	Ng::pad(b, value);
	return b;
}

// The byte order must be that of the block the option goes into, since the code and length fields
// are swapped with it.
Bytes tsresol_opt(bool be, uint8_t res)
{
	Bytes o(be);
	opt(o, 9, {res});
	return o;
}

} // namespace

TEST(BlockSavefile, ReadsBothByteOrdersAndMatchesTheClassicFile)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	std::vector<ReadResult> results;
	for (bool be : {false, true}) {
		Ng f(be);
		Bytes comment = f.body();
		opt(comment, 2, {'e', 't', 'h', '0', '!'}); // if_name: skipped
		f.shb(1, 0).idb(1, 1500, &comment).idb(1, 1500);
		f.block(0x0bad, f.body().u32(0)); // unknown block type: skipped
		// With no resolution option the time counts microseconds, so 1500000123 is 1500 seconds
		// and 123 microseconds, as in the first classic record below.
		f.epb(0, 1500000123, 5, 60, pattern(5, 1));
		f.epb(1, 1600000000, 8, 8, pattern(8, 2));
		f.pb(0, 1700000001, 3, 3, {9, 9, 9});
		results.push_back(read_all(tmp.write(be ? "be" : "le", f.out.v)));
	}
	Bytes classic;
	classic_header(classic, 0xa1b2c3d4, 2, 4, 1500, 1);
	classic_record(classic, 1500, 123, 5, 60, pattern(5, 1));
	classic_record(classic, 1600, 0, 8, 8, pattern(8, 2));
	classic_record(classic, 1700, 1, 3, 3, {9, 9, 9});
	ReadResult want = read_all(tmp.write("classic", classic.v));
	// Without this check, a classic file that failed to read would leave an empty list, and block
	// files that also gave no packets would then compare equal.
	ASSERT_EQ(want.packets.size(), 3u);

	for (const ReadResult &r : results) {
		ASSERT_TRUE(r.opened) << r.open_error;
		EXPECT_EQ(r.loop_status, 0) << r.loop_error;
		EXPECT_EQ(r.datalink, DLT_EN10MB);
		EXPECT_EQ(r.snapshot, 1500);
		EXPECT_EQ(r.major, 1);
		EXPECT_EQ(r.minor, 0);
		EXPECT_EQ(r.packets, want.packets);
	}
	EXPECT_EQ(results[0].swapped, 0);
	EXPECT_EQ(results[1].swapped, 1);
}

TEST(BlockSavefile, TimeStampResolutionAndOffset)
{
	struct Case {
		const char *name;
		// Zero is a real value, one tick per second, so it can't stand for an absent option.
		int tsresol;      // option byte, -1 for none
		uint64_t offset;  // if_tsoffset, 0 for none
		uint64_t t;
		long sec, usec;
	};
	// The top bit of the option byte selects a power of two and the other bits give the exponent:
	// 0x87 is 2^-7. There 704 ticks are 5 seconds and 64 ticks, and the expected fraction is 64 *
	// 7812 = 499968, not 500000, because the 7812.5 microseconds of a tick are cut to a whole
	// number. For 2^-20 the last tick before the next second must give 999999 and not carry over.
	const Case cases[] = {
	    {"microseconds by default", -1, 0, 1500000123, 1500, 123},
	    {"nanoseconds", 9, 0, 1000000123456ull, 1000, 123},
	    {"milliseconds", 3, 0, 12345, 12, 345000},
	    {"seconds", 0, 0, 42, 42, 0},
	    {"2^-7", 0x87, 0, 128 * 5 + 64, 5, 64 * 7812},
	    // A binary resolution finer than microseconds stays below a second.
	    {"2^-20", 0x94, 0, (3ull << 20) + (1 << 20) - 1, 3, 999999},
	    {"2^-31", 0x9f, 0, (7ull << 31) + (1u << 30), 7, 500000},
	    {"10^-9 with offset", 9, 1000000000, 2500000000ull, 1000000002, 500000},
	};
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	for (const Case &c : cases) {
		for (bool be : {false, true}) {
			SCOPED_TRACE(testing::Message() << c.name << (be ? " big-endian" : ""));
			Ng f(be);
			Bytes o = f.body();
			if (c.tsresol >= 0)
				opt(o, 9, {(uint8_t)c.tsresol});
			if (c.offset != 0) {
				// The offset is a number of 8 bytes, so it has to be built in the file's byte
				// order; opt() copies value bytes as they are.
				Bytes v(be);
				v.u64(c.offset);
				opt(o, 14, v.v);
			}
			// An explicit end marker closes the list, because idb() adds none. Other tests leave
			// it out, so the reader has to accept a list that simply ends with the block.
			opt(o, 0, {});
			f.shb().idb(1, 65535, &o).epb(0, c.t, 2, 2, {1, 2});
			ReadResult r = read_all(tmp.write("f", f.out.v));
			ASSERT_TRUE(r.opened) << r.open_error;
			EXPECT_EQ(r.loop_status, 0) << r.loop_error;
			ASSERT_EQ(r.packets.size(), 1u);
			EXPECT_EQ(r.packets[0].sec, c.sec);
			EXPECT_EQ(r.packets[0].usec, c.usec);
		}
	}
}

TEST(BlockSavefile, SimplePacketBlocks)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	// Cut to the snapshot length; with a snapshot of 0 nothing is cut.
	Ng f;
	// The first packet claims 10 bytes but carries only 4, which is right for a snapshot length of
	// 4: the captured length is the smaller of the two. The second, at 2 bytes, is below the limit
	// and stays whole.
	f.shb().idb(1, 4).spb(10, pattern(4)).spb(2, {7, 7});
	ReadResult r = read_all(tmp.write("f", f.out.v));
	ASSERT_TRUE(r.opened) << r.open_error;
	EXPECT_EQ(r.loop_status, 0) << r.loop_error;
	ASSERT_EQ(r.packets.size(), 2u);
	// Both time fields are 0 because the block has no time stamp.
	EXPECT_EQ(r.packets[0], (Packet{0, 0, 4, 10, pattern(4)}));
	EXPECT_EQ(r.packets[1], (Packet{0, 0, 2, 2, {7, 7}}));

	Ng g;
	// Taking the smaller of 6 and 0 here would give an empty packet, so a snapshot length of 0 has
	// to mean no limit.
	g.shb().idb(1, 0).spb(6, pattern(6));
	r = read_all(tmp.write("g", g.out.v));
	ASSERT_EQ(r.packets.size(), 1u);
	EXPECT_EQ(r.packets[0], (Packet{0, 0, 6, 6, pattern(6)}));
}

TEST(BlockSavefile, NewSectionDescribesItsInterfacesAfresh)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	Ng f;
	f.shb().idb().epb(0, 1, 1, 1, {1}).shb().idb().epb(0, 2, 1, 1, {2});
	ReadResult r = read_all(tmp.write("ok", f.out.v));
	EXPECT_EQ(r.loop_status, 0) << r.loop_error;
	EXPECT_EQ(r.packets.size(), 2u);

	Ng g;
	// Interface 1 exists in the first section only. If the reader kept its interface count across
	// the second section header, the last packet would be accepted instead of failing.
	g.shb().idb().idb().epb(1, 1, 1, 1, {1}).shb().idb().epb(1, 2, 1, 1, {2});
	r = read_all(tmp.write("bad", g.out.v));
	EXPECT_EQ(r.loop_status, -1);
	EXPECT_EQ(r.packets.size(), 1u);
	EXPECT_EQ(r.loop_error,
	    "a packet arrived on interface 1, but there's no Interface Description Block for that interface");
}

// Opening reads blocks until the first interface description turns up, so a fault met on the way
// makes the open itself fail and no handle is returned.
TEST(BlockSavefile, OpenErrors)
{
	struct Case {
		const char *name;
		std::vector<uint8_t> bytes;
		const char *error;
	};
	auto file = [](auto build) {
		Ng f;
		build(f);
		return f.out.v;
	};
	// With a magic that fits neither byte order the file can't be recognised as this format, hence
	// the general message and not one about sections.
	Ng bad_bom;
	bad_bom.shb(1, 0, 0x11223344).idb();
	Bytes long_opt(false);
	long_opt.u16(2).u16(40); // claims 40 bytes, the block has none

	// The byte counts in the messages leave out what was already read. A section header claiming
	// 40 has had 12 bytes read, so 28 are wanted and 16 remain. An ordinary block claiming 1000
	// has had 8 read, so 992 are wanted and 12 remain: 8 of body and the 4-byte closing length. In
	// the 22-byte block, the 2 bytes after the fixed part are too few for an option header.
	const Case cases[] = {
	    {"bad byte-order magic", bad_bom.out.v, "unknown file format"},
	    {"block type only", {0x0a, 0x0d, 0x0d, 0x0a, 0x1c, 0, 0},
		"unknown file format"},
	    {"short section header",
		file([](Ng &f) { f.block(SHB, f.body().u32(0x1a2b3c4d).u16(1).u16(0).u32(0)); }),
		"Section Header Block in trawl-ng dump file has a length of 24 < 28"},
	    {"huge section header",
		file([](Ng &f) { f.block(SHB, f.body().u32(0x1a2b3c4d).u16(1).u16(0).u64(0), 0x40000000); }),
		"trawl-ng block size 1073741824 > maximum 16777216"},
	    {"section header cut",
		file([](Ng &f) { f.block(SHB, f.body().u32(0x1a2b3c4d).u16(1).u16(0).u64(0), 40); }),
		"truncated dump file; tried to read 28 bytes, only got 16"},
	    {"major version 2", file([](Ng &f) { f.shb(2).idb(); }),
		"unknown trawl-ng savefile major version number 2"},
	    {"no interface", file([](Ng &f) { f.shb(); }),
		"the capture file has no Interface Description Blocks"},
	    {"packet first", file([](Ng &f) { f.shb().epb(0, 0, 1, 1, {1}).idb(); }),
		"the capture file has a packet block before any Interface Description Blocks"},
	    {"simple packet first", file([](Ng &f) { f.shb().spb(1, {1}).idb(); }),
		"the capture file has a packet block before any Interface Description Blocks"},
	    {"block of 8 bytes", file([](Ng &f) { f.shb().block(IDB, f.body(), 8); }),
		"block in trawl-ng dump file has a length of 8 < 12"},
	    {"block above 16 MiB", file([](Ng &f) { f.shb().block(IDB, f.body(), 16777220); }),
		"trawl-ng block size 16777220 > maximum 16777216"},
	    {"length not a multiple of 4, too short for its option", file([](Ng &f) { f.shb().block(IDB, f.body().u16(1).u16(0).u32(9).u16(0), 22); }),
		"block of type 1 in trawl-ng dump file is too short"},
	    {"block longer than the file", file([](Ng &f) { f.shb().block(IDB, f.body().u32(1).u32(9), 1000); }),
		"truncated dump file; tried to read 992 bytes, only got 12"},
	    {"interface block too short", file([](Ng &f) { f.shb().block(IDB, f.body().u32(1)); }),
		"block of type 1 in trawl-ng dump file is too short"},
	};
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ReadResult r = read_all(tmp.write("f", c.bytes));
		EXPECT_FALSE(r.opened);
		EXPECT_EQ(r.open_error, c.error);
	}
}

TEST(BlockSavefile, InterfaceOptionErrors)
{
	struct Case {
		const char *name;
		// Pairs of code and value, written in this order. The length field comes from the size of
		// the value, so a wrong length is made by giving a value of the wrong size.
		std::vector<std::pair<uint16_t, std::vector<uint8_t>>> options;
		const char *error;
	};
	// A valid offset value, so that in the case using it twice only the repetition is wrong.
	const std::vector<uint8_t> eight(8, 0);
	// The two resolution cases sit one step past the limit: 0xa0 is a binary exponent of 32, where
	// 31 is accepted, and 10 is a decimal exponent, where 9 is accepted.
	const Case cases[] = {
	    {"end marker with a length", {{0, {0, 0, 0, 0}}},
		"Interface Description Block has opt_endofopt option with length 4 != 0"},
	    {"tsresol of two bytes", {{9, {6, 0}}},
		"Interface Description Block has if_tsresol option with length 2 != 1"},
	    {"two tsresol", {{9, {6}}, {9, {6}}},
		"Interface Description Block has more than one if_tsresol option"},
	    {"2^-32", {{9, {0xa0}}},
		"Interface Description Block if_tsresol option resolution 2^-32 is too high"},
	    {"10^-10", {{9, {10}}},
		"Interface Description Block if_tsresol option resolution 10^-10 is too high"},
	    {"tsoffset of four bytes", {{14, {0, 0, 0, 0}}},
		"Interface Description Block has if_tsoffset option with length 4 != 8"},
	    {"two tsoffset", {{14, eight}, {14, eight}},
		"Interface Description Block has more than one if_tsoffset option"},
	};
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Ng f;
		Bytes o = f.body();
		for (const auto &[code, value] : c.options)
			opt(o, code, value);
		f.shb().idb(1, 65535, &o);
		ReadResult r = read_all(tmp.write("f", f.out.v));
		EXPECT_FALSE(r.opened);
		EXPECT_EQ(r.open_error, c.error);
	}

	// An option claiming more than the block holds.
	Ng g;
	Bytes o = g.body();
	// Written by hand because opt() would store the true length. This header promises 40 bytes and
	// the block ends right after it.
	o.u16(2).u16(40);
	g.shb().idb(1, 65535, &o);
	ReadResult r = read_all(tmp.write("g", g.out.v));
	EXPECT_EQ(r.open_error, "block of type 1 in trawl-ng dump file is too short");
}

// These files open properly, since the interface comes first, and fail only while packets are
// read. Packets ahead of the fault must still reach the caller.
TEST(BlockSavefile, ReadErrors)
{
	struct Case {
		const char *name;
		std::vector<uint8_t> bytes;
		size_t packets_before; // delivered before the error
		const char *error;
	};
	auto file = [](auto build) {
		Ng f;
		f.shb().idb(1, 100);
		build(f);
		return f.out.v;
	};
	const bool be = false;
	// A later section header whose length reads the same in both orders
	// (00 01 01 00), so that only its magic tells the byte order.
	auto section = [](uint32_t magic, uint16_t major) {
		// Captures by value, because the returned function runs after the parameters of the outer
		// one are gone.
		return [=](Ng &f) {
			f.epb(0, 1, 1, 1, {1});
			Bytes b = f.body();
			// The padding makes the block exactly 0x00010100 bytes: 12 of framing, 16 of fixed
			// fields and the zeros. A magic of 0x4d3c2b1a written little-endian gives the bytes of
			// a big-endian section.
			b.num(magic, 4).u16(major).u16(0).u64(0).zeros(0x00010100 - 28);
			f.block(SHB, b);
		};
	};
	const Case cases[] = {
	    {"second interface of another type",
		file([](Ng &f) { f.epb(0, 1, 1, 1, {1}).idb(105, 100); }), 1,
		"an interface has a type 105 different from the type of the first interface"},
	    {"second interface with another snapshot", file([](Ng &f) { f.idb(1, 200); }), 0,
		"an interface has a snapshot length 200 different from the type of the first interface"},
	    {"second interface with another resolution",
		file([=](Ng &f) {
			// The first interface has no such option and so counts microseconds; asking for
			// nanoseconds here makes the two differ.
			Bytes o = tsresol_opt(be, 9);
			f.idb(1, 100, &o);
		}),
		0,
		"an interface has a time stamp resolution different from the time stamp resolution of the first interface"},
	    {"second interface with another offset",
		file([](Ng &f) {
			Bytes o = f.body();
			opt(o, 14, {1, 0, 0, 0, 0, 0, 0, 0});
			f.idb(1, 100, &o);
		}),
		0,
		"an interface has a time stamp offset different from the time stamp offset of the first interface"},
	    {"packet on an undescribed interface", file([](Ng &f) { f.epb(1, 1, 1, 1, {1}); }), 0,
		"a packet arrived on interface 1, but there's no Interface Description Block for that interface"},
	    {"old packet block on an undescribed interface",
		file([](Ng &f) { f.pb(3, 1, 1, 1, {1}); }), 0,
		"a packet arrived on interface 3, but there's no Interface Description Block for that interface"},
	    {"captured length past the block", file([](Ng &f) { f.epb(0, 1, 9, 9, {1, 2}); }), 0,
		"block of type 6 in trawl-ng dump file is too short"},
	    {"simple packet shorter than its length", file([](Ng &f) { f.spb(50, {1, 2}); }), 0,
		"block of type 3 in trawl-ng dump file is too short"},
	    {"packet block without its fixed part",
		file([](Ng &f) { f.block(EPB, f.body().u32(0).u32(0)); }), 0,
		"block of type 6 in trawl-ng dump file is too short"},
	    {"section of the other byte order", file(section(0x4d3c2b1a, 1)), 1,
		"the file has sections with different byte orders"},
	    {"section with a bad magic", file(section(0x01020304, 1)), 1,
		"the file has a section with a bad byte order magic field"},
	    {"section of version 3", file(section(0x1a2b3c4d, 3)), 1,
		"unknown trawl-ng savefile major version number 3"},
	    {"cut inside a block header",
		file([](Ng &f) {
			f.epb(0, 1, 1, 1, {1});
			// Goes straight to the buffer, since block() would complete the block with its closing
			// length. Only 5 of the 8 header bytes are there.
			f.out.u32(EPB).u8(0);
		}),
		1, "truncated dump file; tried to read 8 bytes, only got 5"},
	    {"cut inside a block", file([](Ng &f) {
			f.epb(0, 1, 1, 1, {1});
			// The header is whole and claims 64 bytes, which leaves 56 to read, but only 10
			// follow.
			f.out.u32(EPB).u32(64).zeros(10);
		}),
		1, "truncated dump file; tried to read 56 bytes, only got 10"},
	};
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ReadResult r = read_all(tmp.write("f", c.bytes));
		ASSERT_TRUE(r.opened) << r.open_error;
		EXPECT_EQ(r.loop_status, -1);
		EXPECT_EQ(r.packets.size(), c.packets_before);
		EXPECT_EQ(r.loop_error, c.error);
	}
}

TEST(BlockSavefile, LyingBlockLengthCostsNoMemory)
{
	// A block claiming 16 MiB in a file of a few dozen bytes fails as cut
	// without the reader having allocated the 16 MiB.
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	Ng f;
	// The claimed size is exactly the allowed maximum, so the size check lets it pass and the
	// reader has to try for the remaining 16777208 bytes. The file has 8 left: 4 of body and the
	// closing length.
	f.shb().idb().block(EPB, f.body().u32(0), 16777216);
	char errbuf[TRAWL_ERRBUF_SIZE];
	trawl_t *p = trawl_open_offline(tmp.write("f", f.out.v).c_str(), errbuf);
	ASSERT_NE(p, nullptr) << errbuf;
	struct trawl_pkthdr *h;
	const unsigned char *d;
	EXPECT_EQ(trawl_next_ex(p, &h, &d), -1);
	EXPECT_STREQ(trawl_geterr(p), "truncated dump file; tried to read 16777208 bytes, only got 8");
	// The limit leaves room for an ordinary working buffer but is 256 times smaller than the
	// claimed block, so allocating by the claim would fail here.
	EXPECT_LE(p->sf.buffer_alloc, 65536u);
	trawl_close(p);
}

TEST(BlockSavefile, LaterSectionOfTheOtherByteOrder)
{
	// Two files of opposite byte orders joined end to end. The second
	// section header's length reads wrongly in the first section's order;
	// its byte-order magic is what tells the two apart.
	struct Case {
		const char *name;
		bool first_be;
		uint32_t second_shb_len; // 0: the plain 28 bytes
	};
	// The plain length 28 reads as 0x1c000000 in the other order, far above the 16 MiB maximum, so
	// checking the length before the magic would give the wrong error. The length 256 reads as
	// 65536, which passes that check and would send the reader on past the end of the file.
	const Case cases[] = {
	    {"little-endian, then big-endian", false, 0},
	    {"big-endian, then little-endian", true, 0},
	    // A length whose reversed form is a plausible 64 KiB block.
	    {"reversed length within bounds", false, 256},
	};
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Ng a(c.first_be), b(!c.first_be);
		a.shb().idb().epb(0, 1, 1, 1, {1});
		if (c.second_shb_len != 0) {
			Bytes body = b.body();
			body.u32(0x1a2b3c4d).u16(1).u16(0).u64(~0ull).zeros(c.second_shb_len - 28);
			b.block(SHB, body);
		} else {
			b.shb();
		}
		b.idb().epb(0, 2, 1, 1, {2});
		std::vector<uint8_t> bytes = a.out.v;
		bytes.insert(bytes.end(), b.out.v.begin(), b.out.v.end());
		ReadResult r = read_all(tmp.write("f", bytes));
		ASSERT_TRUE(r.opened) << r.open_error;
		EXPECT_EQ(r.loop_status, -1);
		EXPECT_EQ(r.packets.size(), 1u);
		EXPECT_EQ(r.loop_error, "the file has sections with different byte orders");
	}

	// Found while looking for the first interface, the same text at open.
	Ng a, b(true);
	a.shb();
	b.shb().idb();
	std::vector<uint8_t> bytes = a.out.v;
	bytes.insert(bytes.end(), b.out.v.begin(), b.out.v.end());
	ReadResult r = read_all(tmp.write("g", bytes));
	EXPECT_FALSE(r.opened);
	EXPECT_EQ(r.open_error, "the file has sections with different byte orders");
}

namespace {

// Carries the handle along with the packets, since the callback gets a single user pointer and
// needs the handle to ask for the break.
struct BreakCounter {
	trawl_t *p = nullptr;
	std::vector<Packet> packets;
};

void collect_and_break(unsigned char *user, const struct trawl_pkthdr *h,
    const unsigned char *bytes)
{
	BreakCounter *c = (BreakCounter *)user;
	// The callback collect() expects the packet list itself as its user pointer, not the structure
	// around it.
	collect((unsigned char *)&c->packets, h, bytes);
	if (c->packets.size() == 1)
		trawl_breakloop(c->p);
}

} // namespace

TEST(BlockSavefile, BreakAndNextExAsInTheClassicFile)
{
	// The same three packets in both formats go through the same loop:
	// a break asked for in the first callback, then trawl_next_ex to the
	// end of the file, give the same results and packets.
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	Bytes classic;
	classic_header(classic, 0xa1b2c3d4, 2, 4, 100, 1);
	classic_record(classic, 1, 10, 3, 3, pattern(3, 1));
	classic_record(classic, 2, 20, 5, 9, pattern(5, 2));
	classic_record(classic, 3, 30, 1, 1, {7});
	Ng ng;
	ng.shb().idb(1, 100).epb(0, 1000010, 3, 3, pattern(3, 1));
	ng.pb(0, 2000020, 5, 9, pattern(5, 2)).epb(0, 3000030, 1, 1, {7});

	// Everything one pass over a file can show, so that the two formats are compared as a whole.
	struct Run {
		int loop_result, break_flag, again_result;
		std::vector<Packet> looped;
		std::vector<int> next_ex;
		std::vector<Packet> fetched;
		bool operator==(const Run &o) const
		{
			return loop_result == o.loop_result && break_flag == o.break_flag &&
			    again_result == o.again_result && looped == o.looped &&
			    next_ex == o.next_ex && fetched == o.fetched;
		}
	};
	auto run = [&](const std::string &path) {
		Run r;
		char errbuf[TRAWL_ERRBUF_SIZE];
		trawl_t *p = trawl_open_offline(path.c_str(), errbuf);
		EXPECT_NE(p, nullptr) << errbuf;
		if (p == nullptr)
			return r;
		BreakCounter c;
		c.p = p;
		r.loop_result = trawl_loop(p, -1, collect_and_break, (unsigned char *)&c);
		// Read after the loop has returned -2. The expected 0 means that reporting the break also
		// clears it, so later reads aren't stopped by it.
		r.break_flag = p->break_loop;
		r.looped = c.packets;
		// A break standing before the call: -2 at once, nothing read.
		trawl_breakloop(p);
		struct trawl_pkthdr *h = nullptr;
		const unsigned char *d = nullptr;
		r.again_result = trawl_next_ex(p, &h, &d);
		// Two packets are left after the loop took the first. The two further calls check that the
		// end of the file is reported as -2 each time, not just once.
		for (int i = 0; i < 4; i++) {
			int st = trawl_next_ex(p, &h, &d);
			r.next_ex.push_back(st);
			if (st == 1)
				collect((unsigned char *)&r.fetched, h, d);
		}
		trawl_close(p);
		return r;
	};
	// The classic run is checked against written-out values first. Comparing the two runs alone
	// would also pass if both were wrong in the same way.
	Run want = run(tmp.write("classic", classic.v));
	EXPECT_EQ(want.loop_result, -2);
	EXPECT_EQ(want.break_flag, 0);
	EXPECT_EQ(want.again_result, -2);
	EXPECT_EQ(want.looped.size(), 1u);
	EXPECT_EQ(want.next_ex, (std::vector<int>{1, 1, -2, -2}));
	ASSERT_EQ(want.fetched.size(), 2u);
	EXPECT_EQ(want.fetched[0], (Packet{2, 20, 5, 9, pattern(5, 2)}));
	EXPECT_EQ(want.fetched[1], (Packet{3, 30, 1, 1, {7}}));

	Run got = run(tmp.write("ng", ng.out.v));
	EXPECT_TRUE(got == want);
}

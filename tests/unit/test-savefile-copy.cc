// Copying savefiles: a dumper opened on a savefile handle writes runs of
// records straight from the handle's input buffer. Every copy must give
// the bytes the copying path gives (each record copied into the dumper's
// own buffer), whatever the input: either byte order, nanosecond stamps,
// the modified variant, old versions, records cut to the snapshot length,
// a truncated last record, the block format, or a filter keeping only
// some records. The position, flushing, write errors and the handle's
// close must see every record given so far.

#include <gtest/gtest.h>
#include <errno.h>
#include <stdint.h>
#include <sys/wait.h>

#include "test-savefile.h"
#include "trawl-int.h"

using namespace savefile_test;

namespace {

constexpr uint32_t MAGIC = 0xa1b2c3d4;
constexpr uint32_t MODIFIED_MAGIC = 0xa1b2cd34;
constexpr uint32_t NSEC_MAGIC = 0xa1b23c4d;

bool host_is_big_endian()
{
	const uint16_t one = 1;
	unsigned char b;
	memcpy(&b, &one, 1);
	return b == 0;
}

// Records enough that a copy spans several refills of the input buffer,
// with sizes from 0 to the snapshot length; the first data byte is the
// record's number, so a filter on it keeps every other record.
// Writers of old versions stored the two lengths the other way round.
void many_records(Bytes &b, size_t bytes, uint32_t hdr_extra = 0, bool exchanged = false)
{
	for (uint32_t i = 0; b.size() < bytes; i++) {
		uint32_t n = i % 89 == 0 ? 1500 : i % 7 == 0 ? 0 : 1 + (i * 7919) % 1600;
		b.u32(3000 + i).u32(i * 37 % 1000000);
		if (exchanged)
			b.u32(n + i % 3).u32(n);
		else
			b.u32(n).u32(n + i % 3);
		b.zeros(hdr_extra);
		b.raw(pattern(n, (uint8_t)i));
	}
}

// Dumps every packet to the dumper from a copy of its bytes: the gathering
// path, the way a record that does not lie in the input buffer is written.
struct CopyingUser {
	trawl_dumper_t *d;
};

void dump_from_a_copy(unsigned char *user, const struct trawl_pkthdr *h,
    const unsigned char *bytes)
{
	auto *u = (CopyingUser *)user;
	std::vector<uint8_t> copy(bytes, bytes + h->caplen);
	trawl_dump((unsigned char *)u->d, h, copy.data());
}

struct Copy {
	bool opened = false;
	int loop_status = 0;
	std::string loop_error;
	std::vector<uint8_t> bytes; // the file written
};

// Opens in, installs the filter (when given), and writes every record it
// keeps to out, in place (through trawl_dump itself) or from copies.
Copy copy_file(const std::string &in, const std::string &out, bool in_place,
    const char *filter = nullptr)
{
	Copy c;
	char errbuf[TRAWL_ERRBUF_SIZE];
	trawl_t *p = trawl_open_offline(in.c_str(), errbuf);
	if (p == nullptr) {
		ADD_FAILURE() << errbuf;
		return c;
	}
	c.opened = true;
	if (filter != nullptr) {
		struct bpf_program prog = {};
		if (trawl_compile(p, &prog, filter, 1, 0) != 0) {
			ADD_FAILURE() << trawl_geterr(p);
			trawl_close(p);
			return c;
		}
		EXPECT_EQ(trawl_setfilter(p, &prog), 0);
		trawl_freecode(&prog);
	}
	trawl_dumper_t *d = trawl_dump_open(p, out.c_str());
	if (d == nullptr) {
		ADD_FAILURE() << trawl_geterr(p);
		trawl_close(p);
		return c;
	}
	CopyingUser u = {d};
	c.loop_status = in_place ? trawl_loop(p, -1, trawl_dump, (unsigned char *)d)
				 : trawl_loop(p, -1, dump_from_a_copy, (unsigned char *)&u);
	if (c.loop_status == -1)
		c.loop_error = trawl_geterr(p);
	EXPECT_EQ(trawl_dump_close(d), 0);
	trawl_close(p);
	c.bytes = read_file(out);
	return c;
}

size_t record_count(const std::vector<uint8_t> &file)
{
	size_t n = 0;
	for (size_t at = 24; at + 16 <= file.size(); n++) {
		uint32_t caplen;
		memcpy(&caplen, file.data() + at + 8, 4);
		at += 16 + caplen;
	}
	return n;
}

} // namespace

TEST(SavefileCopy, InPlaceCopiesAreTheCopyingPathsBytes)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	const bool host_be = host_is_big_endian();
	struct Case {
		const char *name;
		bool be;           // byte order of the input
		uint32_t magic;
		uint16_t minor;
		uint32_t snaplen;
		uint32_t hdr_extra; // 8 for the modified variant
		size_t cut;         // bytes dropped from the end of the file
		const char *filter;
		bool in_host_order_whole; // the copy is the input itself
	};
	const Case cases[] = {
	    {"host order", host_be, MAGIC, 4, 65535, 0, 0, nullptr, true},
	    {"other order", !host_be, MAGIC, 4, 65535, 0, 0, nullptr, false},
	    {"nanoseconds", host_be, NSEC_MAGIC, 4, 65535, 0, 0, nullptr, false},
	    {"modified variant", host_be, MODIFIED_MAGIC, 4, 65535, 8, 0, nullptr, false},
	    {"version 2.2, lengths exchanged", host_be, MAGIC, 2, 65535, 0, 0, nullptr, false},
	    {"records cut to the snapshot length", host_be, MAGIC, 4, 1000, 0, 0, nullptr, false},
	    {"last record cut by the end of the file", host_be, MAGIC, 4, 65535, 0, 700, nullptr,
		false},
	    {"every other record", host_be, MAGIC, 4, 65535, 0, 0, "ether[0] & 1 = 0", false},
	    {"every other record, other order", !host_be, MAGIC, 4, 65535, 0, 0,
		"ether[0] & 1 = 0", false},
	    {"no record", host_be, MAGIC, 4, 65535, 0, 0, "ether[0] = 200 and ether[1] = 0", false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Bytes b(c.be);
		classic_header(b, c.magic, 2, c.minor, c.snaplen, 1, 0);
		many_records(b, 1200000, c.hdr_extra, c.minor < 3);
		b.v.resize(b.v.size() - c.cut);
		std::string in = tmp.write("in", b.v);
		Copy fast = copy_file(in, tmp.path("fast"), true, c.filter);
		Copy slow = copy_file(in, tmp.path("slow"), false, c.filter);
		ASSERT_TRUE(fast.opened && slow.opened);
		EXPECT_EQ(fast.loop_status, c.cut != 0 ? -1 : 0) << fast.loop_error;
		EXPECT_EQ(fast.loop_status, slow.loop_status);
		EXPECT_EQ(fast.loop_error, slow.loop_error);
		EXPECT_GT(slow.bytes.size(), c.filter && strstr(c.filter, "and") ? 23u : 100000u);
		EXPECT_TRUE(fast.bytes == slow.bytes)
		    << fast.bytes.size() << " bytes in place, " << slow.bytes.size() << " copied";
		if (c.in_host_order_whole)
			EXPECT_TRUE(fast.bytes == b.v);
	}
}

TEST(SavefileCopy, BlockFormatCopiesAlike)
{
	// A block savefile's records are never in the classic layout: the
	// copy goes through the dumper's own buffer and reads back alike.
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	Bytes b(host_is_big_endian());
	b.u32(0x0a0d0d0a).u32(28).u32(0x1a2b3c4d).u16(1).u16(0).u64(~0ull).u32(28);
	b.u32(1).u32(20).u16(1).u16(0).u32(65535).u32(20);
	std::vector<Packet> want;
	for (uint32_t i = 0; b.size() < 600000; i++) {
		uint32_t n = (i * 131) % 1500, padded = (n + 3) / 4 * 4;
		uint64_t t = 1000000ull * (5000 + i) + i;
		b.u32(6).u32(32 + padded).u32(0).u32((uint32_t)(t >> 32)).u32((uint32_t)t);
		b.u32(n).u32(n + 4).raw(pattern(n, (uint8_t)i)).zeros(padded - n).u32(32 + padded);
		want.push_back({(long)(5000 + i), (long)i, n, n + 4, pattern(n, (uint8_t)i)});
	}
	std::string in = tmp.write("in.ng", b.v);
	Copy fast = copy_file(in, tmp.path("fast"), true);
	Copy slow = copy_file(in, tmp.path("slow"), false);
	EXPECT_EQ(fast.loop_status, 0) << fast.loop_error;
	EXPECT_TRUE(fast.bytes == slow.bytes);
	ReadResult r = read_all(tmp.path("fast"));
	ASSERT_TRUE(r.opened) << r.open_error;
	EXPECT_TRUE(r.packets == want) << r.packets.size() << " of " << want.size();
}

TEST(SavefileCopy, PositionFlushAndCloseSeeEveryRecordGiven)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	Bytes b(host_is_big_endian());
	classic_header(b, MAGIC, 2, 4, 65535, 1, 0);
	many_records(b, 700000);
	std::string in = tmp.write("in", b.v);
	std::string out = tmp.path("out");
	char errbuf[TRAWL_ERRBUF_SIZE];
	trawl_t *p = trawl_open_offline(in.c_str(), errbuf);
	ASSERT_NE(p, nullptr) << errbuf;
	trawl_dumper_t *d = trawl_dump_open(p, out.c_str());
	ASSERT_NE(d, nullptr);
	struct trawl_pkthdr *h;
	const unsigned char *data;
	long want = 24;
	int i = 0;
	while (trawl_next_ex(p, &h, &data) == 1) {
		trawl_dump((unsigned char *)d, h, data);
		want += 16 + (long)h->caplen;
		if (i % 101 == 0) {
			// The position counts the run not yet written...
			ASSERT_EQ(trawl_dump_ftell(d), want) << i;
		} else if (i % 103 == 0) {
			// ...and a flush (as after every packet with -U) puts it
			// in the file.
			ASSERT_EQ(trawl_dump_flush(d), 0);
			ASSERT_EQ((long)read_file(out).size(), want) << i;
		}
		i++;
	}
	EXPECT_GT(i, 900);
	// Closing the handle first writes what still lies in its buffer; the
	// dumper goes on, fed from elsewhere, as with a list of input files.
	trawl_close(p);
	EXPECT_EQ(trawl_dump_ftell(d), want);
	ASSERT_EQ(trawl_dump_flush(d), 0);
	EXPECT_TRUE(read_file(out) == b.v);
	std::vector<uint8_t> extra = pattern(40, 9);
	struct trawl_pkthdr eh = {};
	eh.ts.tv_sec = 77;
	eh.caplen = eh.len = 40;
	trawl_dump((unsigned char *)d, &eh, extra.data());
	EXPECT_EQ(trawl_dump_close(d), 0);
	Bytes tail(host_is_big_endian());
	classic_record(tail, 77, 0, 40, 40, extra);
	std::vector<uint8_t> expect = b.v;
	expect.insert(expect.end(), tail.v.begin(), tail.v.end());
	EXPECT_TRUE(read_file(out) == expect);
}

TEST(SavefileCopy, TwoDumpersOnOneHandleWriteTheSame)
{
	// Only one writer holds runs in a handle's buffer; a second copies.
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	Bytes b(host_is_big_endian());
	classic_header(b, MAGIC, 2, 4, 65535, 1, 0);
	many_records(b, 900000);
	std::string in = tmp.write("in", b.v);
	char errbuf[TRAWL_ERRBUF_SIZE];
	trawl_t *p = trawl_open_offline(in.c_str(), errbuf);
	ASSERT_NE(p, nullptr) << errbuf;
	std::string o1 = tmp.path("one"), o2 = tmp.path("two");
	trawl_dumper_t *d1 = trawl_dump_open(p, o1.c_str());
	trawl_dumper_t *d2 = trawl_dump_open(p, o2.c_str());
	ASSERT_TRUE(d1 != nullptr && d2 != nullptr);
	struct trawl_pkthdr *h;
	const unsigned char *data;
	int i = 0;
	while (trawl_next_ex(p, &h, &data) == 1) {
		trawl_dump((unsigned char *)d1, h, data);
		trawl_dump((unsigned char *)d2, h, data);
		if (++i == 500) {
			// The first closes mid-file; the handle goes on without it.
			EXPECT_EQ(trawl_dump_close(d1), 0);
			d1 = trawl_dump_open(p, o1.c_str());
			ASSERT_NE(d1, nullptr);
		}
	}
	EXPECT_EQ(trawl_dump_close(d1), 0);
	EXPECT_EQ(trawl_dump_close(d2), 0);
	trawl_close(p);
	EXPECT_TRUE(read_file(o2) == b.v);
	std::vector<uint8_t> second = read_file(o1);
	EXPECT_EQ(record_count(second) + 500, record_count(b.v));
	EXPECT_TRUE(second.size() > 24 &&
		    std::equal(second.begin() + 24, second.end(), b.v.end() - (second.size() - 24)));
}

TEST(SavefileCopy, WriteErrorsOfRunsAreReported)
{
	if (access("/dev/full", W_OK) != 0)
		GTEST_SKIP() << "no /dev/full";
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	Bytes b(host_is_big_endian());
	classic_header(b, MAGIC, 2, 4, 65535, 1, 0);
	many_records(b, 600000);
	std::string in = tmp.write("in", b.v);
	char errbuf[TRAWL_ERRBUF_SIZE];
	trawl_t *p = trawl_open_offline(in.c_str(), errbuf);
	ASSERT_NE(p, nullptr) << errbuf;
	trawl_dumper_t *d = trawl_dump_open(p, "/dev/full");
	ASSERT_NE(d, nullptr) << trawl_geterr(p); // the header waits in the stream
	EXPECT_EQ(trawl_loop(p, -1, trawl_dump, (unsigned char *)d), 0);
	errno = 0;
	EXPECT_EQ(trawl_dump_flush(d), -1);
	EXPECT_EQ(errno, ENOSPC);
	errno = 0;
	EXPECT_EQ(trawl_dump_close(d), -1);
	EXPECT_EQ(errno, ENOSPC);
	trawl_close(p);
}

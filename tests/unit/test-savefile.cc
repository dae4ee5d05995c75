// The classic savefile format: reading, writing, byte orders, the
// link-type mapping, and every way a file can be short or lie.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>

#include "test-savefile.h"
#include "trawl-int.h"

using namespace savefile_test;

namespace {

constexpr uint32_t MAGIC = 0xa1b2c3d4;
constexpr uint32_t MODIFIED_MAGIC = 0xa1b2cd34;

// Three records of different sizes, in the given byte order.
Bytes three_packets(bool be)
{
	Bytes b(be);
	classic_header(b, MAGIC, 2, 4, 65535, 1, 0);
	classic_record(b, 1000, 1, 10, 10, pattern(10, 1));
	classic_record(b, 1001, 999999, 60, 1514, pattern(60, 2));
	classic_record(b, 0xffffffff, 5, 0, 0, {});
	return b;
}

std::vector<Packet> expected_three()
{
	return {
	    {1000, 1, 10, 10, pattern(10, 1)},
	    {1001, 999999, 60, 1514, pattern(60, 2)},
	    {-1, 5, 0, 0, {}}, // ts_sec is signed in the file
	};
}

} // namespace

TEST(ClassicSavefile, ReadsBothByteOrdersAlike)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	for (bool be : {false, true}) {
		SCOPED_TRACE(be ? "big-endian file" : "little-endian file");
		ReadResult r = read_all(tmp.write(be ? "be" : "le", three_packets(be).v));
		ASSERT_TRUE(r.opened) << r.open_error;
		EXPECT_EQ(r.loop_status, 0);
		EXPECT_EQ(r.datalink, DLT_EN10MB);
		EXPECT_EQ(r.snapshot, 65535);
		EXPECT_EQ(r.major, 2);
		EXPECT_EQ(r.minor, 4);
		EXPECT_EQ(r.swapped, be ? 1 : 0); // this test machine is little-endian
		EXPECT_EQ(r.packets, expected_three());
	}
}

TEST(ClassicSavefile, HeaderAndRecordErrors)
{
	struct Case {
		const char *name;
		std::vector<uint8_t> bytes;
		const char *open_error; // null: opens, then the loop fails
		const char *loop_error;
	};
	Bytes valid;
	classic_header(valid);
	Bytes short_rec_hdr = valid;
	short_rec_hdr.u32(1).u8(0);
	Bytes short_data = valid;
	classic_record(short_data, 1, 0, 60, 60, pattern(10));
	Bytes modified_short = Bytes();
	classic_header(modified_short, MODIFIED_MAGIC);
	classic_record(modified_short, 1, 0, 0, 0, {}); // 16 of its 24 header bytes
	Bytes bogus;
	classic_header(bogus, MAGIC, 2, 4, 0);
	classic_record(bogus, 1, 0, 70000, 70000, pattern(100));
	Bytes archaic;
	classic_header(archaic, MAGIC, 1, 0);
	Bytes unknown;
	unknown.u32(0x12345678).zeros(20);
	Bytes ten = Bytes();
	ten.u32(MAGIC).u16(2).u16(4).u16(0);

	const Case cases[] = {
	    {"empty file", {}, "truncated dump file; tried to read 4 file header bytes, only got 0",
		nullptr},
	    {"two bytes", {0xd4, 0xc3},
		"truncated dump file; tried to read 4 file header bytes, only got 2", nullptr},
	    {"ten-byte header", ten.v,
		"truncated dump file; tried to read 24 file header bytes, only got 6", nullptr},
	    {"unknown magic", unknown.v, "unknown file format", nullptr},
	    {"archaic version", archaic.v, "archaic trawl savefile format", nullptr},
	    {"record header cut", short_rec_hdr.v, nullptr,
		"truncated dump file; tried to read 16 header bytes, only got 5"},
	    {"modified record header cut", modified_short.v, nullptr,
		"truncated dump file; tried to read 24 header bytes, only got 16"},
	    {"record data cut", short_data.v, nullptr,
		"truncated dump file; tried to read 60 captured bytes, only got 10"},
	    {"caplen beyond any snapshot", bogus.v, nullptr, "bogus savefile header"},
	};
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ReadResult r = read_all(tmp.write("f", c.bytes));
		if (c.open_error != nullptr) {
			EXPECT_FALSE(r.opened);
			EXPECT_EQ(r.open_error, c.open_error);
			continue;
		}
		ASSERT_TRUE(r.opened) << r.open_error;
		EXPECT_EQ(r.loop_status, -1);
		EXPECT_EQ(r.loop_error, c.loop_error);
		EXPECT_TRUE(r.packets.empty());
	}
}

TEST(ClassicSavefile, OpenErrorNamesTheFile)
{
	char errbuf[TRAWL_ERRBUF_SIZE];
	EXPECT_EQ(trawl_open_offline("/nonexistent/x.sav", errbuf), nullptr);
	EXPECT_STREQ(errbuf, "/nonexistent/x.sav: No such file or directory");
}

TEST(ClassicSavefile, EndsCleanlyOnlyBetweenRecords)
{
	// A good record followed by a cut one: the first is delivered, then the
	// loop fails rather than taking the cut for an end of file.
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	Bytes b;
	classic_header(b);
	classic_record(b, 7, 8, 4, 4, {1, 2, 3, 4});
	b.u32(9).u32(0).u32(4);
	ReadResult r = read_all(tmp.write("f", b.v));
	ASSERT_TRUE(r.opened);
	EXPECT_EQ(r.loop_status, -1);
	ASSERT_EQ(r.packets.size(), 1u);
	EXPECT_EQ(r.packets[0], (Packet{7, 8, 4, 4, {1, 2, 3, 4}}));
}

TEST(ClassicSavefile, SnaplenZeroCutsTo32768AndSkipsTheRest)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	Bytes b;
	classic_header(b, MAGIC, 2, 4, 0);
	classic_record(b, 1, 0, 40000, 40000, pattern(40000, 3));
	classic_record(b, 2, 0, 3, 3, {9, 8, 7});
	ReadResult r = read_all(tmp.write("f", b.v));
	ASSERT_TRUE(r.opened);
	EXPECT_EQ(r.loop_status, 0);
	ASSERT_EQ(r.packets.size(), 2u);
	std::vector<uint8_t> head = pattern(40000, 3);
	head.resize(32768);
	EXPECT_EQ(r.packets[0], (Packet{1, 0, 32768, 40000, head}));
	EXPECT_EQ(r.packets[1], (Packet{2, 0, 3, 3, {9, 8, 7}}));
}

TEST(ClassicSavefile, CaplenAboveSnapshotIsCut)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	Bytes b;
	classic_header(b, MAGIC, 2, 4, 8);
	classic_record(b, 1, 0, 12, 12, pattern(12));
	classic_record(b, 2, 0, 2, 2, {5, 6});
	ReadResult r = read_all(tmp.write("f", b.v));
	ASSERT_TRUE(r.opened);
	EXPECT_EQ(r.loop_status, 0);
	ASSERT_EQ(r.packets.size(), 2u);
	EXPECT_EQ(r.packets[0], (Packet{1, 0, 8, 12, pattern(8)}));
	EXPECT_EQ(r.packets[1], (Packet{2, 0, 2, 2, {5, 6}}));
}

TEST(ClassicSavefile, LyingSnaplenCostsNoMemory)
{
	// A header claiming a 2 GiB snapshot must not make the reader allocate
	// 2 GiB before it has seen a single byte of packet.
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	Bytes b;
	classic_header(b, MAGIC, 2, 4, 0x7fffffff);
	classic_record(b, 1, 0, 3, 3, {1, 2, 3});
	char errbuf[TRAWL_ERRBUF_SIZE];
	trawl_t *p = trawl_open_offline(tmp.write("f", b.v).c_str(), errbuf);
	ASSERT_NE(p, nullptr) << errbuf;
	EXPECT_LE(p->sf.buffer_alloc, 65536u);
	std::vector<Packet> pkts;
	EXPECT_EQ(trawl_loop(p, -1, collect, (unsigned char *)&pkts), 0);
	EXPECT_EQ(pkts.size(), 1u);
	trawl_close(p);

	// And a record claiming 1 GiB in a file that holds 100 bytes of it
	// reports the cut without allocating the gigabyte.
	Bytes big;
	classic_header(big, MAGIC, 2, 4, 0x7fffffff);
	classic_record(big, 1, 0, 1u << 30, 1u << 30, pattern(100));
	p = trawl_open_offline(tmp.write("g", big.v).c_str(), errbuf);
	ASSERT_NE(p, nullptr) << errbuf;
	EXPECT_EQ(trawl_loop(p, -1, collect, (unsigned char *)&pkts), -1);
	EXPECT_STREQ(trawl_geterr(p), "truncated dump file; tried to read 1073741824 captured bytes, only got 100");
	EXPECT_LE(p->sf.buffer_alloc, 65536u);
	trawl_close(p);
}

TEST(ClassicSavefile, OldVersionsExchangeTheLengths)
{
	struct Case {
		uint16_t major, minor;
		uint32_t caplen_field, len_field;
		uint32_t caplen, len; // as read
	};
	const Case cases[] = {
	    {2, 2, 100, 4, 4, 100},  // 2.2: always exchanged
	    {2, 2, 4, 100, 100, 4},  // (and so a sane-looking pair comes out wrong)
	    {2, 3, 100, 4, 4, 100},  // 2.3: only when caplen > len
	    {2, 3, 4, 100, 4, 100},
	    {2, 4, 4, 100, 4, 100},  // 2.4: as stored
	};
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " " << c.caplen_field
						<< "/" << c.len_field);
		Bytes b;
		classic_header(b, MAGIC, c.major, c.minor);
		classic_record(b, 1, 0, c.caplen_field, c.len_field, pattern(c.caplen));
		ReadResult r = read_all(tmp.write("f", b.v));
		ASSERT_TRUE(r.opened);
		EXPECT_EQ(r.loop_status, 0);
		ASSERT_EQ(r.packets.size(), 1u);
		EXPECT_EQ(r.packets[0].caplen, c.caplen);
		EXPECT_EQ(r.packets[0].len, c.len);
	}
}

TEST(ClassicSavefile, ModifiedVariantSkipsExtraHeaderBytes)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	for (bool be : {false, true}) {
		Bytes b(be);
		classic_header(b, MODIFIED_MAGIC, 2, 4, 100, 1);
		classic_record(b, 5, 6, 3, 3, {}).u32(0xdeadbeef).u32(0x01020304).raw({7, 8, 9});
		ReadResult r = read_all(tmp.write("f", b.v));
		ASSERT_TRUE(r.opened) << r.open_error;
		EXPECT_EQ(r.loop_status, 0);
		EXPECT_EQ(r.snapshot, 114); // Ethernet header added to the snapshot
		ASSERT_EQ(r.packets.size(), 1u);
		EXPECT_EQ(r.packets[0], (Packet{5, 6, 3, 3, {7, 8, 9}}));
	}
}

TEST(ClassicSavefile, LinkTypeMapping)
{
	struct Case {
		int dlt, linktype;
	};
	// The five DLTs whose file numbers differ, and a few stored as they are.
	const Case differ[] = {
	    {DLT_ATM_RFC1483, 100}, {DLT_RAW, 101}, {DLT_SLIP_BSDOS, 102},
	    {DLT_PPP_BSDOS, 103}, {DLT_ATM_CLIP, 106}, {DLT_EN10MB, 1},
	    {DLT_NULL, 0}, {DLT_IPV6, 229}, {DLT_LINUX_SLL, 113},
	};
	for (const Case &c : differ) {
		EXPECT_EQ(dlt_to_linktype(c.dlt), c.linktype) << c.dlt;
		EXPECT_EQ(linktype_to_dlt(c.linktype), c.dlt) << c.linktype;
	}
	for (int unmapped : {147, 162, 208, 230, -1, 100})
		EXPECT_EQ(dlt_to_linktype(unmapped), -1) << unmapped;
	// Numbers with no row read as themselves.
	for (int own : {12, 11, 19, 300})
		EXPECT_EQ(linktype_to_dlt(own), own) << own;
}

TEST(ClassicSavefile, WriteAndReadBack)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	trawl_t *dead = trawl_open_dead(DLT_RAW, 1500);
	ASSERT_NE(dead, nullptr);
	dead->linktype_ext = 0x04000000;
	std::string out = tmp.path("out");
	trawl_dumper_t *d = trawl_dump_open(dead, out.c_str());
	ASSERT_NE(d, nullptr) << trawl_geterr(dead);
	EXPECT_EQ(trawl_dump_ftell(d), 24);
	std::vector<Packet> in = {{1, 2, 3, 3, {1, 2, 3}}, {0x7fffffff, 999999, 0, 40, {}}};
	for (const Packet &pk : in) {
		struct trawl_pkthdr h = {};
		h.ts.tv_sec = pk.sec;
		h.ts.tv_usec = pk.usec;
		h.caplen = pk.caplen;
		h.len = pk.len;
		trawl_dump((unsigned char *)d, &h, pk.data.data());
	}
	EXPECT_EQ(trawl_dump_flush(d), 0);
	EXPECT_EQ(trawl_dump_ftell(d), 24 + 16 + 3 + 16);
	EXPECT_EQ(trawl_dump_close(d), 0);
	trawl_close(dead);

	// The header as stored: host order, LINKTYPE 101 for DLT_RAW with the
	// extension bits kept.
	Bytes want;
	classic_header(want, MAGIC, 2, 4, 1500, 101 | 0x04000000);
	classic_record(want, 1, 2, 3, 3, {1, 2, 3});
	classic_record(want, 0x7fffffff, 999999, 0, 40, {});
	EXPECT_EQ(read_file(out), want.v);

	ReadResult r = read_all(out);
	ASSERT_TRUE(r.opened);
	EXPECT_EQ(r.datalink, DLT_RAW);
	EXPECT_EQ(r.snapshot, 1500);
	EXPECT_EQ(r.packets, in);
}

TEST(ClassicSavefile, CopyIsByteIdentical)
{
	// Reading a file and dumping every record gives the same bytes back
	// (for a file in this host's order and version 2.4).
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	Bytes b = three_packets(false);
	std::string in = tmp.write("in", b.v);
	std::string out = tmp.path("out");
	char errbuf[TRAWL_ERRBUF_SIZE];
	trawl_t *p = trawl_open_offline(in.c_str(), errbuf);
	ASSERT_NE(p, nullptr);
	trawl_dumper_t *d = trawl_dump_open(p, out.c_str());
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(trawl_loop(p, -1, trawl_dump, (unsigned char *)d), 0);
	EXPECT_EQ(trawl_dump_close(d), 0);
	trawl_close(p);
	EXPECT_EQ(read_file(out), b.v);
}

TEST(ClassicSavefile, DumpOpenErrors)
{
	trawl_t *dead = trawl_open_dead(147, 100); // no file number for DLT 147
	EXPECT_EQ(trawl_dump_open(dead, "/tmp/never-written"), nullptr);
	EXPECT_STREQ(trawl_geterr(dead),
	    "/tmp/never-written: link-layer type 147 isn't supported in savefiles");
	EXPECT_EQ(trawl_dump_open(dead, "-"), nullptr);
	EXPECT_STREQ(trawl_geterr(dead),
	    "standard output: link-layer type 147 isn't supported in savefiles");
	EXPECT_EQ(trawl_dump_fopen(dead, stdout), nullptr);
	EXPECT_STREQ(trawl_geterr(dead), "stream: link-layer type 147 isn't supported in savefiles");
	trawl_close(dead);

	dead = trawl_open_dead(DLT_EN10MB, 100);
	EXPECT_EQ(trawl_dump_open(dead, "/nonexistent/dir/out"), nullptr);
	EXPECT_STREQ(trawl_geterr(dead), "/nonexistent/dir/out: No such file or directory");
	trawl_close(dead);

	char errbuf[TRAWL_ERRBUF_SIZE];
	trawl_t *live = trawl_create("eth0", errbuf);
	ASSERT_NE(live, nullptr);
	EXPECT_EQ(trawl_dump_open(live, "/tmp/never-written"), nullptr);
	EXPECT_STREQ(trawl_geterr(live),
	    "/tmp/never-written: not-yet-activated trawl_t passed to trawl_dump_open");
	EXPECT_EQ(trawl_dump_open(live, "-"), nullptr);
	EXPECT_STREQ(trawl_geterr(live),
	    "standard output: not-yet-activated trawl_t passed to trawl_dump_open");
	// The same refusal on an open stream, which stays untouched.
	FILE *f = tmpfile();
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(trawl_dump_fopen(live, f), nullptr);
	EXPECT_STREQ(trawl_geterr(live), "stream: not-yet-activated trawl_t passed to trawl_dump_open");
	EXPECT_EQ(ftell(f), 0);
	fclose(f);
	trawl_close(live);
}

TEST(ClassicSavefile, WriteErrorsAreReported)
{
	// /dev/full accepts the open and fails every write: the buffered
	// records fail at the flush, and the close reports it too.
	FILE *probe = fopen("/dev/full", "wb");
	if (probe == nullptr)
		GTEST_SKIP() << "no /dev/full";
	fclose(probe);
	trawl_t *dead = trawl_open_dead(DLT_EN10MB, 65535);
	trawl_dumper_t *d = trawl_dump_open(dead, "/dev/full");
	ASSERT_NE(d, nullptr) << trawl_geterr(dead);
	struct trawl_pkthdr h = {};
	h.caplen = h.len = 4;
	const unsigned char pkt[4] = {1, 2, 3, 4};
	trawl_dump((unsigned char *)d, &h, pkt);
	EXPECT_EQ(trawl_dump_flush(d), -1);
	trawl_dump((unsigned char *)d, &h, pkt);
	EXPECT_EQ(trawl_dump_flush(d), -1); // the failure stays
	EXPECT_EQ(trawl_dump_close(d), -1);

	// A failure the flush never saw still shows at the close.
	d = trawl_dump_open(dead, "/dev/full");
	ASSERT_NE(d, nullptr);
	trawl_dump((unsigned char *)d, &h, pkt);
	EXPECT_EQ(trawl_dump_close(d), -1);

	// Unbuffered, the header itself fails at once.
	FILE *f = fopen("/dev/full", "wb");
	ASSERT_NE(f, nullptr);
	setvbuf(f, nullptr, _IONBF, 0);
	EXPECT_EQ(trawl_dump_fopen(dead, f), nullptr);
	EXPECT_STREQ(trawl_geterr(dead), "Can't write to stream: No space left on device");
	fclose(f);
	trawl_close(dead);
}

TEST(ClassicSavefile, DashWritesToStandardOutput)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	std::string out = tmp.path("stdout");
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		if (freopen(out.c_str(), "wb", stdout) == nullptr)
			_exit(2);
		trawl_t *dead = trawl_open_dead(DLT_EN10MB, 96);
		trawl_dumper_t *d = trawl_dump_open(dead, "-");
		if (d == nullptr || trawl_dump_file(d) != stdout)
			_exit(3);
		_exit(trawl_dump_close(d) == 0 ? 0 : 4);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	Bytes want;
	classic_header(want, MAGIC, 2, 4, 96, 1);
	EXPECT_EQ(read_file(out), want.v);
}

TEST(ClassicSavefile, ReadsFromAnOpenStream)
{
	Bytes b = three_packets(true);
	FILE *f = fmemopen(b.v.data(), b.v.size(), "rb");
	ASSERT_NE(f, nullptr);
	char errbuf[TRAWL_ERRBUF_SIZE];
	trawl_t *p = trawl_fopen_offline(f, errbuf);
	ASSERT_NE(p, nullptr) << errbuf;
	EXPECT_EQ(trawl_file(p), f);
	EXPECT_EQ(trawl_fileno(p), fileno(f));
	std::vector<Packet> pkts;
	EXPECT_EQ(trawl_loop(p, -1, collect, (unsigned char *)&pkts), 0);
	EXPECT_EQ(pkts, expected_three());
	trawl_close(p); // closes the stream too

	// A stream whose header is refused stays open for its owner.
	uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	f = fmemopen(junk, sizeof(junk), "rb");
	EXPECT_EQ(trawl_fopen_offline(f, errbuf), nullptr);
	EXPECT_STREQ(errbuf, "unknown file format");
	EXPECT_EQ(fclose(f), 0);
}

TEST(ClassicSavefile, SwappedUsbHeadersAreTurned)
{
	// A big-endian file of DLT_USB_LINUX_MMAPPED: the header fields come
	// out in host order, as far as the capture covers them.
	Bytes usb(true);
	usb.u64(0x0102030405060708ull).u8('S').u8(2).u8(0x81).u8(5).u16(0x0a0b).u8(0).u8(0);
	usb.u64(0x1122334455667788ull).u32(0x11223344).u32(0xfffffff3).u32(64).u32(32);
	usb.raw({1, 2, 3, 4, 5, 6, 7, 8}); // setup bytes: left alone
	usb.u32(1).u32(2).u32(3).u32(4);
	ASSERT_EQ(usb.size(), 64u);

	struct Case {
		uint32_t caplen;
		int dlt;
	};
	const Case cases[] = {{64, DLT_USB_LINUX_MMAPPED}, {64, DLT_USB_LINUX}, {20, DLT_USB_LINUX}};
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.dlt << " caplen " << c.caplen);
		Bytes b(true);
		classic_header(b, MAGIC, 2, 4, 65535, (uint32_t)c.dlt);
		std::vector<uint8_t> data(usb.v.begin(), usb.v.begin() + c.caplen);
		classic_record(b, 1, 0, c.caplen, 64, data);
		ReadResult r = read_all(tmp.write("f", b.v));
		ASSERT_EQ(r.packets.size(), 1u);
		const std::vector<uint8_t> &got = r.packets[0].data;
		ASSERT_EQ(got.size(), c.caplen);

		Bytes host(false); // what the fields must read as on this host
		host.u64(0x0102030405060708ull).u8('S').u8(2).u8(0x81).u8(5).u16(0x0a0b).u8(0).u8(0);
		if (c.caplen >= 64) {
			host.u64(0x1122334455667788ull).u32(0x11223344).u32(0xfffffff3).u32(64).u32(32);
			host.raw({1, 2, 3, 4, 5, 6, 7, 8});
			if (c.dlt == DLT_USB_LINUX_MMAPPED)
				host.u32(1).u32(2).u32(3).u32(4);
			else // the short header form leaves the rest as stored
				host.raw(std::vector<uint8_t>(usb.v.begin() + 48, usb.v.end()));
		} else {
			// 20 bytes: id and bus turned, the seconds field (cut) as stored
			host.raw(std::vector<uint8_t>(usb.v.begin() + 16, usb.v.begin() + 20));
		}
		EXPECT_EQ(got, host.v);
	}
}

TEST(ClassicSavefile, DashReadsStandardInputAndLeavesItOpen)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	std::string in = tmp.write("in", three_packets(true).v);
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		if (freopen(in.c_str(), "rb", stdin) == nullptr)
			_exit(2);
		char errbuf[TRAWL_ERRBUF_SIZE];
		trawl_t *p = trawl_open_offline("-", errbuf);
		if (p == nullptr || trawl_file(p) != stdin)
			_exit(3);
		std::vector<Packet> pkts;
		if (trawl_loop(p, -1, collect, (unsigned char *)&pkts) != 0 || !(pkts == expected_three()))
			_exit(4);
		trawl_close(p);
		_exit(fcntl(0, F_GETFD) == -1 ? 5 : 0); // standard input still open
	}
	int status = 0;
	waitpid(pid, &status, 0);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ClassicSavefile, NanosecondFilesReadInMicrosecondsAndCopyAsMicroseconds)
{
	// Both byte orders; the copy is a file of the ordinary microsecond kind.
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	for (bool be : {false, true}) {
		SCOPED_TRACE(be ? "big-endian file" : "little-endian file");
		Bytes b(be);
		classic_header(b, 0xa1b23c4d, 2, 4, 65535, 1, 0);
		classic_record(b, 1000, 999999999, 10, 10, pattern(10, 1));
		classic_record(b, 1001, 999, 4, 60, pattern(4, 2));
		std::string in = tmp.write(be ? "ns-be" : "ns-le", b.v);
		ReadResult r = read_all(in);
		ASSERT_TRUE(r.opened) << r.open_error;
		EXPECT_EQ(r.swapped, be ? 1 : 0);
		std::vector<Packet> want = {{1000, 999999, 10, 10, pattern(10, 1)},
		    {1001, 0, 4, 60, pattern(4, 2)}};
		EXPECT_EQ(r.packets, want);

		std::string out = tmp.path(be ? "copy-be" : "copy-le");
		char errbuf[TRAWL_ERRBUF_SIZE];
		trawl_t *p = trawl_open_offline(in.c_str(), errbuf);
		ASSERT_NE(p, nullptr) << errbuf;
		trawl_dumper_t *d = trawl_dump_open(p, out.c_str());
		ASSERT_NE(d, nullptr) << trawl_geterr(p);
		EXPECT_EQ(trawl_loop(p, -1, trawl_dump, (unsigned char *)d), 0);
		EXPECT_EQ(trawl_dump_close(d), 0);
		trawl_close(p);
		Bytes copy;
		classic_header(copy, MAGIC, 2, 4, 65535, 1, 0);
		classic_record(copy, 1000, 999999, 10, 10, pattern(10, 1));
		classic_record(copy, 1001, 0, 4, 60, pattern(4, 2));
		EXPECT_EQ(read_file(out), copy.v);
	}
}

TEST(ClassicSavefile, WriteErrorNamesTheReasonOfTheFirstFailure)
{
	// Enough records to fail inside trawl_dump, long before the flush: the
	// flush and the close still give the reason of that first failure.
	FILE *probe = fopen("/dev/full", "wb");
	if (probe == nullptr)
		GTEST_SKIP() << "no /dev/full";
	fclose(probe);
	trawl_t *dead = trawl_open_dead(DLT_EN10MB, 65535);
	trawl_dumper_t *d = trawl_dump_open(dead, "/dev/full");
	ASSERT_NE(d, nullptr) << trawl_geterr(dead);
	std::vector<uint8_t> pkt = pattern(1500);
	struct trawl_pkthdr h = {};
	h.caplen = h.len = (uint32_t)pkt.size();
	for (int i = 0; i < 100; i++)
		trawl_dump((unsigned char *)d, &h, pkt.data());
	errno = 0;
	EXPECT_EQ(trawl_dump_flush(d), -1);
	EXPECT_EQ(errno, ENOSPC);
	errno = 0;
	EXPECT_EQ(trawl_dump_close(d), -1);
	EXPECT_EQ(errno, ENOSPC);
	trawl_close(dead);
}

// ---- The input buffer ------------------------------------------------------------

namespace {

// Records enough and long enough (some near the snapshot length) that the
// file spans several fills of the reader's buffer, each fill leaving a
// record cut at its end.
Bytes long_file(bool be, std::vector<Packet> *want)
{
	Bytes b(be);
	classic_header(b, MAGIC, 2, 4, 65535, 1, 0);
	for (uint32_t i = 0; b.size() < (5u << 20); i++) {
		uint32_t n = i % 97 == 0 ? 65535 : (i * 7919) % 1600;
		classic_record(b, 2000 + i, i % 1000000, n, n + i % 5, pattern(n, (uint8_t)i));
		want->push_back({(long)(2000 + i), (long)(i % 1000000), n, n + i % 5,
		    pattern(n, (uint8_t)i)});
	}
	return b;
}

// Writes bytes into fd in pieces of odd sizes, then closes it.
void write_in_pieces(int fd, const std::vector<uint8_t> &v)
{
	size_t off = 0, piece = 1;
	while (off < v.size()) {
		size_t n = piece < v.size() - off ? piece : v.size() - off;
		ssize_t w = write(fd, v.data() + off, n);
		if (w <= 0)
			break;
		off += (size_t)w;
		piece = piece * 3 % 70001 + 1;
	}
	close(fd);
}

} // namespace

TEST(ClassicSavefile, LongFilesReadAlikeFromFilesPipesAndMemory)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	for (bool be : {false, true}) {
		SCOPED_TRACE(be ? "big-endian" : "little-endian");
		std::vector<Packet> want;
		Bytes b = long_file(be, &want);

		ReadResult file = read_all(tmp.write(be ? "long-be" : "long-le", b.v));
		ASSERT_TRUE(file.opened) << file.open_error;
		EXPECT_EQ(file.loop_status, 0) << file.loop_error;
		EXPECT_TRUE(file.packets == want) << file.packets.size() << " of " << want.size();

		int fds[2];
		ASSERT_EQ(pipe(fds), 0);
		pid_t pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			close(fds[0]);
			write_in_pieces(fds[1], b.v);
			_exit(0);
		}
		close(fds[1]);
		FILE *in = fdopen(fds[0], "rb");
		ASSERT_NE(in, nullptr);
		char errbuf[TRAWL_ERRBUF_SIZE];
		trawl_t *p = trawl_fopen_offline(in, errbuf);
		ASSERT_NE(p, nullptr) << errbuf;
		std::vector<Packet> piped;
		EXPECT_EQ(trawl_loop(p, -1, collect, (unsigned char *)&piped), 0) << trawl_geterr(p);
		trawl_close(p);
		int status = 0;
		waitpid(pid, &status, 0);
		EXPECT_TRUE(piped == want) << piped.size() << " of " << want.size();

		FILE *mem = fmemopen(b.v.data(), b.v.size(), "rb");
		ASSERT_NE(mem, nullptr);
		p = trawl_fopen_offline(mem, errbuf);
		ASSERT_NE(p, nullptr) << errbuf;
		std::vector<Packet> memory;
		EXPECT_EQ(trawl_loop(p, -1, collect, (unsigned char *)&memory), 0);
		trawl_close(p);
		EXPECT_TRUE(memory == want) << memory.size() << " of " << want.size();
	}
}

// A record that has come down a pipe is handed out at once: the reader
// does not wait for a buffer's worth of bytes behind it.
TEST(ClassicSavefile, PipeRecordsArriveWithoutWaitingForMore)
{
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	int ack[2];
	ASSERT_EQ(pipe(ack), 0);
	Bytes head, second;
	classic_header(head, MAGIC, 2, 4, 65535, 1, 0);
	classic_record(head, 7, 1, 40, 40, pattern(40, 1));
	classic_record(second, 8, 2, 50, 50, pattern(50, 2));

	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		// The writer: the header and one record; the second record only
		// once the reader says it has the first, or after five seconds.
		close(fds[0]);
		close(ack[1]);
		if (write(fds[1], head.v.data(), head.size()) != (ssize_t)head.size())
			_exit(1);
		struct pollfd pf = {ack[0], POLLIN, 0};
		int ready = poll(&pf, 1, 5000);
		if (write(fds[1], second.v.data(), second.size()) != (ssize_t)second.size())
			_exit(1);
		close(fds[1]);
		_exit(ready == 1 ? 0 : 2);
	}
	close(fds[1]);
	close(ack[0]);
	char errbuf[TRAWL_ERRBUF_SIZE];
	trawl_t *p = trawl_fopen_offline(fdopen(fds[0], "rb"), errbuf);
	ASSERT_NE(p, nullptr) << errbuf;
	struct trawl_pkthdr *h;
	const unsigned char *data;
	ASSERT_EQ(trawl_next_ex(p, &h, &data), 1);
	EXPECT_EQ(h->ts.tv_sec, 7);
	EXPECT_EQ(std::vector<uint8_t>(data, data + h->caplen), pattern(40, 1));
	EXPECT_EQ(write(ack[1], "k", 1), 1);
	ASSERT_EQ(trawl_next_ex(p, &h, &data), 1);
	EXPECT_EQ(h->ts.tv_sec, 8);
	EXPECT_EQ(trawl_next_ex(p, &h, &data), -2);
	trawl_close(p);
	close(ack[1]);
	int status = 0;
	waitpid(pid, &status, 0);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first record waited";
}

// Records gather in the dumper before they reach the file: small ones and
// ones larger than all it gathers keep their order, the position counts
// every record given so far, and the stream handed out holds them all.
TEST(ClassicSavefile, GatheredRecordsKeepTheirOrderAndPosition)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	trawl_t *dead = trawl_open_dead(DLT_EN10MB, 400000);
	ASSERT_NE(dead, nullptr);
	std::string out = tmp.path("gathered");
	trawl_dumper_t *d = trawl_dump_open(dead, out.c_str());
	ASSERT_NE(d, nullptr) << trawl_geterr(dead);
	std::vector<Packet> in;
	Bytes want;
	classic_header(want, MAGIC, 2, 4, 400000, 1);
	for (uint32_t i = 0; i < 3000; i++) {
		uint32_t n = i % 500 == 7 ? 300000 + i : i % 3 == 0 ? 0 : (i * 131) % 1600;
		in.push_back({(long)i, (long)(i * 7 % 1000000), n, n + 1, pattern(n, (uint8_t)i)});
		classic_record(want, i, i * 7 % 1000000, n, n + 1, in.back().data);
		struct trawl_pkthdr h = {};
		h.ts.tv_sec = i;
		h.ts.tv_usec = i * 7 % 1000000;
		h.caplen = n;
		h.len = n + 1;
		trawl_dump((unsigned char *)d, &h, in.back().data.data());
		if (i % 997 == 0)
			ASSERT_EQ(trawl_dump_ftell(d), (long)want.size()) << i;
	}
	// The stream, taken before the close, already holds every record.
	FILE *f = trawl_dump_file(d);
	ASSERT_EQ(fflush(f), 0);
	EXPECT_TRUE(read_file(out) == want.v);
	EXPECT_EQ(trawl_dump_close(d), 0);
	trawl_close(dead);
	EXPECT_TRUE(read_file(out) == want.v);
	ReadResult r = read_all(out);
	ASSERT_TRUE(r.opened);
	EXPECT_TRUE(r.packets == in) << r.packets.size();
}

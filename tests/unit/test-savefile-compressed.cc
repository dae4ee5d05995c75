// Compressed savefiles through the library: the same records from a plain
// stream and from gzip, zstd and xz streams of it; the stream belongs to the
// handle once it is open and stays the caller's when the open fails; a cut
// stream is an error after the records before the cut.

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include "test-savefile.h"

using namespace savefile_test;

namespace {

std::vector<uint8_t> gzip_bytes(const std::vector<uint8_t> &in)
{
	z_stream z = {};
	EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
	std::vector<uint8_t> out(deflateBound(&z, in.size()) + 32);
	z.next_in = const_cast<Bytef *>(in.data());
	z.avail_in = (uInt)in.size();
	z.next_out = out.data();
	z.avail_out = (uInt)out.size();
	EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
	out.resize(z.total_out);
	deflateEnd(&z);
	return out;
}

std::vector<uint8_t> zstd_bytes(const std::vector<uint8_t> &in)
{
	std::vector<uint8_t> out(ZSTD_compressBound(in.size()));
	size_t n = ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 3);
	EXPECT_FALSE(ZSTD_isError(n));
	out.resize(ZSTD_isError(n) ? 0 : n);
	return out;
}

std::vector<uint8_t> xz_bytes(const std::vector<uint8_t> &in)
{
	std::vector<uint8_t> out(lzma_stream_buffer_bound(in.size()));
	size_t pos = 0;
	EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, in.data(), in.size(),
	              out.data(), &pos, out.size()),
	    LZMA_OK);
	out.resize(pos);
	return out;
}

struct Compressor {
	const char *name;
	std::vector<uint8_t> (*compress)(const std::vector<uint8_t> &);
};

const Compressor compressors[] = {
    {"gzip", gzip_bytes},
    {"zstd", zstd_bytes},
    {"xz", xz_bytes},
};

// Enough records, of varied lengths, that the decoded stream spans many
// reads of the decoders' buffers.
Bytes many_records(bool be)
{
	Bytes b(be);
	classic_header(b, 0xa1b2c3d4, 2, 4, 65535, 1, 0);
	for (uint32_t i = 0; i < 300; i++) {
		uint32_t n = 40 + (i * 37) % 1400;
		classic_record(b, 1000 + i, i * 3, n, n + i % 3, pattern(n, (uint8_t)i));
	}
	return b;
}

// A descriptor that is open, for telling whether a stream was closed.
bool fd_open(int fd)
{
	return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

} // namespace

TEST(CompressedSavefile, SameRecordsAsThePlainFile)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	for (bool be : {false, true}) {
		Bytes plain = many_records(be);
		ReadResult want = read_all(tmp.write(be ? "plain-be" : "plain-le", plain.v));
		ASSERT_TRUE(want.opened) << want.open_error;
		ASSERT_EQ(want.packets.size(), 300u);
		for (const Compressor &c : compressors) {
			SCOPED_TRACE(std::string(c.name) + (be ? ", big-endian" : ", little-endian"));
			ReadResult got = read_all(
			    tmp.write(std::string(c.name) + (be ? "-be" : "-le"), c.compress(plain.v)));
			ASSERT_TRUE(got.opened) << got.open_error;
			EXPECT_EQ(got.loop_status, 0) << got.loop_error;
			EXPECT_EQ(got.swapped, want.swapped);
			EXPECT_EQ(got.datalink, want.datalink);
			EXPECT_EQ(got.packets, want.packets);
		}
	}
}

TEST(CompressedSavefile, CutStreamFailsAfterTheRecordsBeforeTheCut)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	Bytes plain = many_records(false);
	ReadResult all = read_all(tmp.write("plain", plain.v));
	for (const Compressor &c : compressors) {
		SCOPED_TRACE(c.name);
		std::vector<uint8_t> z = c.compress(plain.v);
		z.resize(z.size() * 2 / 3);
		ReadResult got = read_all(tmp.write(std::string("cut-") + c.name, z));
		ASSERT_TRUE(got.opened) << got.open_error;
		EXPECT_EQ(got.loop_status, -1);
		EXPECT_EQ(got.loop_error,
		    std::string("error reading dump file: ") + c.name + " stream is cut short");
		ASSERT_GT(got.packets.size(), 0u);
		ASSERT_LT(got.packets.size(), all.packets.size());
		for (size_t i = 0; i < got.packets.size(); i++)
			EXPECT_EQ(got.packets[i], all.packets[i]) << "record " << i;
	}
}

TEST(CompressedSavefile, TheHandleOwnsTheStreamOnceOpen)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	std::string good = tmp.write("good.gz", gzip_bytes(many_records(false).v));
	std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 's', 'a', 'v', 'e', 'f', 'i', 'l', 'e'};
	std::string bad = tmp.write("bad.gz", gzip_bytes(text));
	char errbuf[TRAWL_ERRBUF_SIZE];

	// Opened: the descriptor of the file is the handle's, and closing the
	// handle closes it.
	FILE *f = fopen(good.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	int fd = fileno(f);
	trawl_t *p = trawl_fopen_offline(f, errbuf);
	ASSERT_NE(p, nullptr) << errbuf;
	EXPECT_EQ(trawl_fileno(p), fd);
	EXPECT_EQ(trawl_get_selectable_fd(p), fd);
	EXPECT_NE(trawl_file(p), nullptr);
	trawl_close(p);
	EXPECT_FALSE(fd_open(fd));

	// Refused: the stream stays open for the caller to close.
	f = fopen(bad.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	fd = fileno(f);
	EXPECT_EQ(trawl_fopen_offline(f, errbuf), nullptr);
	EXPECT_STREQ(errbuf, "unknown file format");
	EXPECT_TRUE(fd_open(fd));
	EXPECT_EQ(fclose(f), 0);
}

// Helpers for the savefile tests: building file bytes in either byte order,
// a temporary directory, and reading every record of a savefile.
#ifndef TEST_SAVEFILE_H
#define TEST_SAVEFILE_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "trawl.h"

namespace savefile_test {

// File bytes, each number stored in the chosen byte order.
struct Bytes {
	explicit Bytes(bool big_endian = false) : be(big_endian) {}
	bool be;
	std::vector<uint8_t> v;

	Bytes &u8(uint8_t x)
	{
		v.push_back(x);
		return *this;
	}
	Bytes &num(uint64_t x, int width)
	{
		for (int i = 0; i < width; i++) {
			// For 0xa1b2c3d4 at width 4, the first byte stored takes shift 24 (0xa1) in big-endian
			// order and shift 0 (0xd4) in little-endian order. Width must not exceed 8, since
			// shifting a 64-bit value by 64 or more is undefined.
			int shift = be ? 8 * (width - 1 - i) : 8 * i;
			v.push_back((uint8_t)(x >> shift));
		}
		return *this;
	}
	Bytes &u16(uint16_t x) { return num(x, 2); }
	Bytes &u32(uint32_t x) { return num(x, 4); }
	Bytes &u64(uint64_t x) { return num(x, 8); }
	Bytes &raw(const std::vector<uint8_t> &b)
	{
		// b must not be this object's own v, because insert needs its source range to lie outside
		// the vector it grows.
		v.insert(v.end(), b.begin(), b.end());
		return *this;
	}
	Bytes &zeros(size_t n)
	{
		v.insert(v.end(), n, 0);
		return *this;
	}
	size_t size() const { return v.size(); }
};

// The classic format's file header and record header.
inline Bytes &classic_header(Bytes &b, uint32_t magic = 0xa1b2c3d4, uint16_t major = 2,
    uint16_t minor = 4, uint32_t snaplen = 65535, uint32_t linktype = 1, int32_t thiszone = 0)
{
	// The file order is not the parameter order: thiszone goes out right after the versions, then
	// a zero word, then snaplen and linktype, 24 bytes in all.
	return b.u32(magic).u16(major).u16(minor).u32((uint32_t)thiszone).u32(0).u32(snaplen).u32(
	    linktype);
}

inline Bytes &classic_record(Bytes &b, uint32_t sec, uint32_t usec, uint32_t caplen,
    uint32_t len, const std::vector<uint8_t> &data)
{
	// caplen is written as given and not compared with data.size(), so a caller can build a record
	// that claims more bytes than follow it.
	return b.u32(sec).u32(usec).u32(caplen).u32(len).raw(data);
}

// Packet bytes 0, 1, 2, ... of the given length, offset by seed.
inline std::vector<uint8_t> pattern(size_t n, uint8_t seed = 0)
{
	std::vector<uint8_t> d(n);
	// Values wrap at 256: with seed 250, index 5 holds 255 and index 6 holds 0.
	for (size_t i = 0; i < n; i++)
		d[i] = (uint8_t)(i + seed);
	return d;
}

class TempDir {
public:
	TempDir()
	{
		const char *base = getenv("TMPDIR");
		std::string tmpl = std::string(base && *base ? base : "/tmp") + "/trawl-test-XXXXXX";
		// mkdtemp replaces the six X characters in place, so it needs a writable, NUL-terminated
		// copy of the template.
		std::vector<char> buf(tmpl.begin(), tmpl.end());
		buf.push_back('\0');
		if (mkdtemp(buf.data()) != nullptr)
			dir_ = buf.data();
	}
	~TempDir()
	{
		// rmdir removes only an empty directory, so the files go first. A file created without
		// path() or write() is not listed here and would keep the directory alive.
		for (const auto &f : files_)
			unlink(f.c_str());
		if (!dir_.empty())
			rmdir(dir_.c_str());
	}
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;

	// Check this before using path(): when mkdtemp failed, dir_ is empty and path("a") would name
	// "/a" in the root directory.
	bool ok() const { return !dir_.empty(); }

	// A path inside the directory, removed with it.
	std::string path(const std::string &name)
	{
		std::string p = dir_ + "/" + name;
		files_.push_back(p);
		return p;
	}

	std::string write(const std::string &name, const std::vector<uint8_t> &bytes)
	{
		std::string p = path(name);
		FILE *f = fopen(p.c_str(), "wb");
		if (f != nullptr) {
			if (!bytes.empty())
				fwrite(bytes.data(), 1, bytes.size(), f);
			fclose(f);
		}
		return p;
	}

private:
	std::string dir_;
	std::vector<std::string> files_;
};

inline std::vector<uint8_t> read_file(const std::string &path)
{
	std::vector<uint8_t> out;
	FILE *f = fopen(path.c_str(), "rb");
	// A missing file and an empty one both give an empty vector.
	if (f == nullptr)
		return out;
	unsigned char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		out.insert(out.end(), buf, buf + n);
	fclose(f);
	return out;
}

struct Packet {
	long sec;
	long usec;
	uint32_t caplen;
	uint32_t len;
	std::vector<uint8_t> data;

	bool operator==(const Packet &o) const
	{
		return sec == o.sec && usec == o.usec && caplen == o.caplen && len == o.len &&
		    data == o.data;
	}
};

inline void collect(unsigned char *user, const struct trawl_pkthdr *h, const unsigned char *bytes)
{
	// user must point to a std::vector<Packet>, as read_all passes it. The caplen bytes are
	// copied, so the packets stay usable after the handle is closed.
	auto *out = (std::vector<Packet> *)user;
	out->push_back(Packet{(long)h->ts.tv_sec, (long)h->ts.tv_usec, h->caplen, h->len,
	    std::vector<uint8_t>(bytes, bytes + h->caplen)});
}

// What opening and reading a whole file gives.
struct ReadResult {
	bool opened = false;
	std::string open_error;  // errbuf when the open failed
	int loop_status = 0;     // trawl_loop's result
	std::string loop_error;  // the handle's error text after the loop
	int datalink = -1;
	int snapshot = -1;
	int swapped = -1;
	int major = -1, minor = -1;
	std::vector<Packet> packets;
};

inline ReadResult read_all(const std::string &path, int cnt = -1)
{
	ReadResult r;
	char errbuf[TRAWL_ERRBUF_SIZE];
	errbuf[0] = '\0';
	trawl_t *p = trawl_open_offline(path.c_str(), errbuf);
	if (p == nullptr) {
		r.open_error = errbuf;
		return r;
	}
	r.opened = true;
	r.datalink = trawl_datalink(p);
	r.snapshot = trawl_snapshot(p);
	r.swapped = trawl_is_swapped(p);
	r.major = trawl_major_version(p);
	r.minor = trawl_minor_version(p);
	r.loop_status = trawl_loop(p, cnt, collect, (unsigned char *)&r.packets);
	// The text is copied into the result before trawl_close ends the handle's life. Any status
	// other than -1 leaves loop_error empty.
	if (r.loop_status == -1)
		r.loop_error = trawl_geterr(p);
	trawl_close(p);
	return r;
}

} // namespace savefile_test

#endif

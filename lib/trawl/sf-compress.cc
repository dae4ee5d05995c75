// libtrawl: savefiles compressed with gzip, zstd or xz, read on the fly.
//
// The opener hands the first bytes of a savefile to trawl_sf_decompress.
// When they are the magic of one of the three formats, the compressed stream
// is wrapped in a stdio stream that delivers the decompressed bytes from the
// very first one, and the ordinary format readers run on that stream as on
// any other. Memory is the decoder's state and two fixed buffers, whatever
// the size of the file. Several gzip members, zstd frames or xz streams one
// after the other read as one. A stream that is corrupt, or that ends before
// its compressed data does, is a read error with its own message, given only
// after every byte decoded before the fault has been delivered.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include "trawl-int.h"

namespace {

enum class zkind { gzip, zstd, xz };

constexpr unsigned char GZIP_MAGIC[] = {0x1f, 0x8b};
constexpr unsigned char ZSTD_MAGIC[] = {0x28, 0xb5, 0x2f, 0xfd};
// The xz header magic is six bytes; the first four tell it from a savefile,
// the decoder checks the rest.
constexpr unsigned char XZ_MAGIC[] = {0xfd, 0x37, 0x7a, 0x58};

constexpr size_t INBUF_SIZE = 1 << 16;

// Decoder memory an xz stream may ask for: four times what the largest
// preset needs, so that no header can make a small file take gigabytes.
// (zstd keeps its own limit, 128 MiB of window.)
constexpr uint64_t XZ_MEMLIMIT = 256u << 20;

const char *kind_name(zkind k)
{
	switch (k) {
	case zkind::gzip:
		return "gzip";
	case zkind::zstd:
		return "zstd";
	case zkind::xz:
		return "xz";
	}
	return "compressed";
}

} // namespace

struct trawl_zstream {
	FILE *in;      // the compressed stream
	bool own_in;   // closed together with the decompressed stream
	zkind kind;
	bool in_eof;   // nothing more to come from `in`
	bool ended;    // the last member, frame or stream is complete
	char msg[160]; // set once the stream has failed

	unsigned char inbuf[INBUF_SIZE];
	size_t in_pos, in_len;

	z_stream z;
	ZSTD_DStream *zs;
	lzma_stream lz;
};

namespace {

void fail(trawl_zstream *s, const char *what)
{
	if (s->msg[0] == '\0')
		snprintf(s->msg, sizeof(s->msg), "%s stream is %s", kind_name(s->kind), what);
}

// Refills the input buffer when it is empty; false on a read error.
bool refill(trawl_zstream *s)
{
	if (s->in_pos < s->in_len || s->in_eof)
		return true;
	s->in_pos = 0;
	s->in_len = fread(s->inbuf, 1, sizeof(s->inbuf), s->in);
	if (s->in_len < sizeof(s->inbuf)) {
		if (ferror(s->in)) {
			snprintf(s->msg, sizeof(s->msg), "%s", strerror(errno));
			return false;
		}
		s->in_eof = true;
	}
	return true;
}

bool input_left(const trawl_zstream *s)
{
	return s->in_pos < s->in_len;
}

// One decoding step into out; returns the bytes produced, or -1 with the
// message set. 0 means the step used input without producing any.
ssize_t step_gzip(trawl_zstream *s, unsigned char *out, size_t size)
{
	if (s->ended) {
		// A further member follows the one that ended.
		if (inflateReset(&s->z) != Z_OK) {
			fail(s, "corrupt");
			return -1;
		}
		s->ended = false;
	}
	s->z.next_in = s->inbuf + s->in_pos;
	s->z.avail_in = (uInt)(s->in_len - s->in_pos);
	s->z.next_out = out;
	s->z.avail_out = (uInt)size;
	int rc = inflate(&s->z, Z_NO_FLUSH);
	s->in_pos = s->in_len - s->z.avail_in;
	size_t produced = size - s->z.avail_out;
	switch (rc) {
	case Z_STREAM_END:
		s->ended = true;
		break;
	case Z_OK:
	case Z_BUF_ERROR: // no progress possible: more input is needed
		break;
	case Z_MEM_ERROR:
		snprintf(s->msg, sizeof(s->msg), "out of memory");
		return -1;
	default:
		snprintf(s->msg, sizeof(s->msg), "gzip stream is corrupt (%s)",
		    s->z.msg != NULL ? s->z.msg : "bad data");
		return produced > 0 ? (ssize_t)produced : -1;
	}
	return (ssize_t)produced;
}

ssize_t step_zstd(trawl_zstream *s, unsigned char *out, size_t size)
{
	ZSTD_inBuffer in = {s->inbuf + s->in_pos, s->in_len - s->in_pos, 0};
	ZSTD_outBuffer o = {out, size, 0};
	size_t rc = ZSTD_decompressStream(s->zs, &o, &in);
	s->in_pos += in.pos;
	if (ZSTD_isError(rc)) {
		snprintf(s->msg, sizeof(s->msg), "zstd stream is corrupt (%s)",
		    ZSTD_getErrorName(rc));
		return o.pos > 0 ? (ssize_t)o.pos : -1;
	}
	// 0: a frame is complete and flushed; the next input starts another.
	s->ended = rc == 0;
	return (ssize_t)o.pos;
}

ssize_t step_xz(trawl_zstream *s, unsigned char *out, size_t size)
{
	s->lz.next_in = s->inbuf + s->in_pos;
	s->lz.avail_in = s->in_len - s->in_pos;
	s->lz.next_out = out;
	s->lz.avail_out = size;
	// With the whole input seen, the decoder is told so: it then tells a
	// complete end from a cut one.
	lzma_action action = s->in_eof ? LZMA_FINISH : LZMA_RUN;
	lzma_ret rc = lzma_code(&s->lz, action);
	s->in_pos = s->in_len - s->lz.avail_in;
	size_t produced = size - s->lz.avail_out;
	switch (rc) {
	case LZMA_OK:
		break;
	case LZMA_STREAM_END:
		s->ended = true;
		break;
	case LZMA_BUF_ERROR:
		// No progress with all input given: the stream stops short.
		if (produced > 0)
			break;
		fail(s, "cut short");
		return -1;
	case LZMA_MEM_ERROR:
		snprintf(s->msg, sizeof(s->msg), "out of memory");
		return -1;
	case LZMA_MEMLIMIT_ERROR:
		snprintf(s->msg, sizeof(s->msg), "xz stream needs more than %u MiB to decode",
		    (unsigned)(XZ_MEMLIMIT >> 20));
		return produced > 0 ? (ssize_t)produced : -1;
	default:
		snprintf(s->msg, sizeof(s->msg), "xz stream is corrupt (%s)",
		    rc == LZMA_FORMAT_ERROR ? "not in the xz format"
		    : rc == LZMA_OPTIONS_ERROR ? "unsupported options"
		    : rc == LZMA_DATA_ERROR ? "bad data"
		    : rc == LZMA_UNSUPPORTED_CHECK ? "unsupported integrity check"
		    : "bad data");
		return produced > 0 ? (ssize_t)produced : -1;
	}
	return (ssize_t)produced;
}

ssize_t zread(void *cookie, char *buf, size_t size)
{
	trawl_zstream *s = (trawl_zstream *)cookie;
	if (size == 0)
		return 0;
	// The decoders count in 32 bits; a shorter read is no error.
	if (size > (size_t)1 << 30)
		size = (size_t)1 << 30;
	for (;;) {
		if (s->msg[0] != '\0') {
			errno = EIO;
			return -1;
		}
		if (!refill(s))
			continue; // reports the read error
		const bool no_input = !input_left(s) && s->in_eof;
		if (no_input && s->ended)
			return 0; // a clean end after a complete member, frame or stream
		ssize_t n;
		switch (s->kind) {
		case zkind::gzip:
			n = step_gzip(s, (unsigned char *)buf, size);
			break;
		case zkind::zstd:
			n = step_zstd(s, (unsigned char *)buf, size);
			break;
		case zkind::xz:
		default:
			n = step_xz(s, (unsigned char *)buf, size);
			break;
		}
		if (n > 0)
			return n;
		// Nothing came out although every input byte was given: the data
		// stops before the stream's end. (The xz decoder says so itself
		// on the next step.)
		if (n == 0 && no_input && !s->ended && s->kind != zkind::xz)
			fail(s, "cut short");
	}
}

void zfree(trawl_zstream *s)
{
	switch (s->kind) {
	case zkind::gzip:
		inflateEnd(&s->z);
		break;
	case zkind::zstd:
		ZSTD_freeDStream(s->zs);
		break;
	case zkind::xz:
		lzma_end(&s->lz);
		break;
	}
	free(s);
}

int zclose(void *cookie)
{
	trawl_zstream *s = (trawl_zstream *)cookie;
	int rc = 0;
	if (s->own_in && fclose(s->in) == EOF)
		rc = EOF;
	zfree(s);
	return rc;
}

bool starts_with(const unsigned char *head, size_t n, const unsigned char *magic, size_t m)
{
	return n >= m && memcmp(head, magic, m) == 0;
}

} // namespace

extern "C" int trawl_sf_decompress(FILE *fp, const unsigned char *head, size_t nhead,
    FILE **out, struct trawl_zstream **zs, char *errbuf)
{
	*out = NULL;
	*zs = NULL;
	zkind kind;
	if (starts_with(head, nhead, GZIP_MAGIC, sizeof(GZIP_MAGIC)))
		kind = zkind::gzip;
	else if (starts_with(head, nhead, ZSTD_MAGIC, sizeof(ZSTD_MAGIC)))
		kind = zkind::zstd;
	else if (starts_with(head, nhead, XZ_MAGIC, sizeof(XZ_MAGIC)))
		kind = zkind::xz;
	else
		return 0;

	trawl_zstream *s = (trawl_zstream *)calloc(1, sizeof(*s));
	if (s == NULL) {
		trawl_fmt_errmsg(errbuf, "out of memory");
		return -1;
	}
	s->in = fp;
	s->kind = kind;
	// The bytes the opener already took are the start of the input.
	memcpy(s->inbuf, head, nhead);
	s->in_len = nhead;

	bool ok = false;
	switch (kind) {
	case zkind::gzip:
		// 16 + the largest window: gzip framing only.
		ok = inflateInit2(&s->z, 16 + MAX_WBITS) == Z_OK;
		break;
	case zkind::zstd:
		s->zs = ZSTD_createDStream();
		ok = s->zs != NULL && !ZSTD_isError(ZSTD_initDStream(s->zs));
		break;
	case zkind::xz:
		s->lz = LZMA_STREAM_INIT;
		ok = lzma_stream_decoder(&s->lz, XZ_MEMLIMIT, LZMA_CONCATENATED) == LZMA_OK;
		break;
	}
	if (!ok) {
		trawl_fmt_errmsg(errbuf, "can't start the %s decoder", kind_name(kind));
		zfree(s);
		return -1;
	}

	cookie_io_functions_t io = {zread, NULL, NULL, zclose};
	FILE *f = fopencookie(s, "rb", io);
	if (f == NULL) {
		trawl_fmt_errmsg(errbuf, "%s", strerror(errno));
		zfree(s);
		return -1;
	}
	*out = f;
	*zs = s;
	return 1;
}

extern "C" void trawl_sf_zstream_own_input(struct trawl_zstream *zs, int own)
{
	zs->own_in = own != 0;
}

extern "C" void trawl_sf_read_errmsg(const trawl_t *p, char *errbuf)
{
	int err = errno;
	if (p->sf.zs != NULL && p->sf.zs->msg[0] != '\0')
		trawl_fmt_errmsg(errbuf, "error reading dump file: %s", p->sf.zs->msg);
	else
		trawl_fmt_errmsg(errbuf, "error reading dump file: %s", strerror(err));
}

// libtrawl: the classic savefile format, reader and writer.
//
// File header, 24 bytes, in the byte order of the writing host:
//
//   0       4       6       8           12          16          20          24
//   +-------+---+---+-------+-----------+-----------+-----------+
//   | magic |maj|min| thiszone | sigfigs |  snaplen  | linktype  |
//   +-------+---+---+-------+-----------+-----------+-----------+
//
// Each record: ts_sec, ts_usec, caplen, len (4 bytes each), then caplen
// bytes of packet. The modified variant (its own magic) has 8 more bytes in
// every record header, which the reader skips. Files with the nanosecond
// magic keep nanoseconds in the second field; the reader turns them into the
// microseconds of every other time stamp, and the writer writes microseconds.

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "trawl-int.h"

namespace {

constexpr uint32_t CLASSIC_MAGIC = 0xa1b2c3d4;
constexpr uint32_t MODIFIED_MAGIC = 0xa1b2cd34;
constexpr uint32_t NSEC_MAGIC = 0xa1b23c4d;
constexpr uint32_t LINKTYPE_MASK = 0x03ffffff;
constexpr uint32_t LINKTYPE_EXT_MASK = 0xfc000000;
constexpr int VERSION_MAJOR = 2;
constexpr int VERSION_MINOR = 4;

constexpr size_t FILE_HEADER_LEN = 24;
constexpr size_t RECORD_HEADER_LEN = 16;
constexpr size_t MODIFIED_RECORD_HEADER_LEN = 24;

// Records longer than the packet buffer are cut to it, but only up to this
// length; anything longer is taken for a corrupt header.
constexpr uint32_t MAX_CUT_CAPLEN = 65535;
// Buffer size for files whose header gives no usable snapshot length.
constexpr int DEFAULT_BUFSIZE = 32768;

uint16_t swap16(uint16_t v) { return __builtin_bswap16(v); }
uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }
uint64_t swap64(uint64_t v) { return __builtin_bswap64(v); }

uint16_t load16(const unsigned char *b)
{
	uint16_t v;
	memcpy(&v, b, sizeof(v));
	return v;
}

uint32_t load32(const unsigned char *b)
{
	uint32_t v;
	memcpy(&v, b, sizeof(v));
	return v;
}

void store32(unsigned char *b, uint32_t v) { memcpy(b, &v, sizeof(v)); }

void swap_in_place16(unsigned char *b)
{
	uint16_t v;
	memcpy(&v, b, 2);
	v = swap16(v);
	memcpy(b, &v, 2);
}

void swap_in_place32(unsigned char *b)
{
	uint32_t v;
	memcpy(&v, b, 4);
	v = swap32(v);
	memcpy(b, &v, 4);
}

void swap_in_place64(unsigned char *b)
{
	uint64_t v;
	memcpy(&v, b, 8);
	v = swap64(v);
	memcpy(b, &v, 8);
}

void read_error(const trawl_t *p, char *errbuf)
{
	trawl_sf_read_errmsg(p, errbuf);
}

// Skips n bytes of a record without keeping them; returns the count skipped.
size_t skip_bytes(trawl_t *p, size_t n)
{
	size_t done = 0;
	while (done < n) {
		size_t chunk = n - done < p->sf.in_cap ? n - done : p->sf.in_cap;
		unsigned char *src;
		size_t r = trawl_sf_take(p, chunk, &src);
		done += r;
		if (r < chunk)
			break;
	}
	return done;
}

} // namespace

// A savefile being written: the stream, and the reason the first write that
// failed gave, so that the flush or close reporting the loss can name it.
// Records are small and many: they gather in the dumper's own buffer and
// reach the stream a quarter megabyte at a time, not through two stdio
// calls each. Whoever asks for the stream gets it with every record in it.
//
// A dumper opened on a savefile handle copies less still: a record whose
// bytes, header included, lie in the handle's input buffer exactly as they
// are to be written is not copied at all. Consecutive ones form a run that
// is written from where it lies, before the input buffer's bytes move
// (trawl_dumper_release_input). What gathered in the buffer always comes
// before the run.
struct trawl_dumper {
	FILE *f;
	int err;
	unsigned char *out; /* records not yet given to the stream (none if null) */
	size_t out_len;
	trawl_t *src;             /* the handle whose input runs come from, or null */
	const unsigned char *run; /* a run of records in src's input buffer */
	size_t run_len;
};

constexpr size_t DUMP_BUFFER = 1 << 18;

namespace {

// Gives the gathered records, then the run, to the stream; a failure is
// remembered as the stream's error, reported by the next flush or the
// close.
static void dumper_give(trawl_dumper_t *d, const void *bytes, size_t *len)
{
	if (*len == 0)
		return;
	errno = 0;
	if (!ferror_unlocked(d->f) && fwrite_unlocked(bytes, *len, 1, d->f) != 1 && d->err == 0)
		d->err = errno;
	*len = 0;
}

void dumper_drain(trawl_dumper_t *d)
{
	dumper_give(d, d->out, &d->out_len);
	dumper_give(d, d->run, &d->run_len);
}

// Whether the 16 bytes at b are the record header trawl_dump writes for h.
// Compared as two words built in registers: a copy of the header stored
// field by field and read back whole would stall on the store.
bool same_record_header(const unsigned char *b, const struct trawl_pkthdr *h)
{
	uint64_t w0, w1;
	memcpy(&w0, b, 8);
	memcpy(&w1, b + 8, 8);
	const uint64_t sec = (uint32_t)h->ts.tv_sec, usec = (uint32_t)h->ts.tv_usec;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	return w0 == (sec << 32 | usec) && w1 == ((uint64_t)h->caplen << 32 | h->len);
#else
	return w0 == (usec << 32 | sec) && w1 == ((uint64_t)h->len << 32 | h->caplen);
#endif
}

// Ends the run: copied behind the gathered records when it fits there,
// else written out with them.
void dumper_end_run(trawl_dumper_t *d)
{
	if (d->out != NULL && d->run_len <= DUMP_BUFFER - d->out_len) {
		memcpy(d->out + d->out_len, d->run, d->run_len);
		d->out_len += d->run_len;
		d->run_len = 0;
		return;
	}
	dumper_drain(d);
}

FILE *dumper_file(trawl_dumper_t *d)
{
	dumper_drain(d);
	return d->f;
}

// Sets errno to the reason of the first failed write, when there was one.
void restore_write_errno(const trawl_dumper_t *d)
{
	if (d->err != 0)
		errno = d->err;
}

// Writes the file header; on failure closes the stream when it is ours.
trawl_dumper_t *setup_dump(trawl_t *p, int linktype, FILE *f, const char *fname, bool ours)
{
	if (sf_write_header(f, linktype, p->tzoff, p->snapshot) == -1) {
		trawl_fmt_errmsg(p->errbuf, "Can't write to %s: %s", fname, strerror(errno));
		if (ours)
			fclose(f);
		return NULL;
	}
	trawl_dumper_t *d = (trawl_dumper_t *)calloc(1, sizeof(*d));
	if (d == NULL) {
		trawl_fmt_errmsg(p->errbuf, "out of memory");
		if (ours)
			fclose(f);
		return NULL;
	}
	d->f = f;
	d->out = (unsigned char *)malloc(DUMP_BUFFER);
	// Records read from a savefile can be written from its input buffer,
	// when no other writer does so already.
	if (p->sf.in != NULL && p->sf.dumper == NULL) {
		p->sf.dumper = d;
		d->src = p;
	}
	return d;
}

// The file's link type, or -1 with the message when the handle's DLT has
// no number in files.
int file_linktype(trawl_t *p, const char *fname)
{
	int linktype = dlt_to_linktype(p->linktype);
	if (linktype == -1) {
		trawl_fmt_errmsg(p->errbuf, "%s: link-layer type %d isn't supported in savefiles",
		    fname, p->linktype);
		return -1;
	}
	return linktype | p->linktype_ext;
}

} // namespace

// ---- reading -------------------------------------------------------------

extern "C" int trawl_check_header(trawl_t *p, uint32_t magic, FILE *fp, char *errbuf)
{
	auto known = [](uint32_t m) {
		return m == CLASSIC_MAGIC || m == MODIFIED_MAGIC || m == NSEC_MAGIC;
	};
	if (!known(magic)) {
		magic = swap32(magic);
		if (!known(magic))
			return 0;
		p->sf.swapped = 1;
	}
	p->sf.nsec_stamps = magic == NSEC_MAGIC;

	unsigned char hdr[FILE_HEADER_LEN - 4];
	size_t amt = fread(hdr, 1, sizeof(hdr), fp);
	if (amt != sizeof(hdr)) {
		if (ferror(fp))
			read_error(p, errbuf);
		else
			trawl_fmt_errmsg(errbuf,
			    "truncated dump file; tried to read %lu file header bytes, only got %lu",
			    (unsigned long)FILE_HEADER_LEN, (unsigned long)amt);
		return -1;
	}

	uint16_t version_major = load16(hdr + 0);
	uint16_t version_minor = load16(hdr + 2);
	uint32_t thiszone = load32(hdr + 4);
	uint32_t snaplen = load32(hdr + 12);
	uint32_t linktype = load32(hdr + 16);
	if (p->sf.swapped) {
		version_major = swap16(version_major);
		version_minor = swap16(version_minor);
		thiszone = swap32(thiszone);
		snaplen = swap32(snaplen);
		linktype = swap32(linktype);
	}

	if (version_major < VERSION_MAJOR) {
		trawl_fmt_errmsg(errbuf, "archaic trawl savefile format");
		return -1;
	}

	p->sf.version_major = version_major;
	p->sf.version_minor = version_minor;
	p->tzoff = (int32_t)thiszone;
	p->snapshot = (int)snaplen;
	p->linktype = linktype_to_dlt((int)(linktype & LINKTYPE_MASK));
	p->linktype_ext = (int)(linktype & LINKTYPE_EXT_MASK);
	p->sf.next_packet_op = trawl_next_packet;

	// Writers of versions before 2.3 stored caplen and len the other way
	// round; 2.3 files come from both kinds. 543 is a byte-swapped 2.
	switch (version_major) {
	case 2:
		if (version_minor < 3)
			p->sf.lengths_swapped = SWAPPED;
		else if (version_minor == 3)
			p->sf.lengths_swapped = MAYBE_SWAPPED;
		else
			p->sf.lengths_swapped = NOT_SWAPPED;
		break;
	case 543:
		p->sf.lengths_swapped = SWAPPED;
		break;
	default:
		p->sf.lengths_swapped = NOT_SWAPPED;
		break;
	}

	if (magic == MODIFIED_MAGIC) {
		p->sf.hdrsize = MODIFIED_RECORD_HEADER_LEN;
		// These writers counted the snapshot length without the
		// Ethernet header.
		if (p->linktype == DLT_EN10MB && p->snapshot <= INT_MAX - 14)
			p->snapshot += 14;
	} else {
		p->sf.hdrsize = RECORD_HEADER_LEN;
	}

	p->bufsize = p->snapshot > 0 ? p->snapshot : DEFAULT_BUFSIZE;
	// The buffer starts small and grows with the records that really come,
	// so that a lying snapshot length in the header costs nothing.
	size_t first = (size_t)p->bufsize < 65536 ? (size_t)p->bufsize : 65536;
	p->buffer = (unsigned char *)malloc(first);
	if (p->buffer == NULL) {
		trawl_fmt_errmsg(errbuf, "out of memory");
		return -1;
	}
	p->sf.buffer_alloc = first;
	return 1;
}

extern "C" int trawl_next_packet(trawl_t *p, struct trawl_pkthdr *hdr, unsigned char **data)
{
	FILE *fp = p->sf.rfile;
	unsigned char *rh;
	size_t hdrsize = p->sf.hdrsize;
	trawl_sf &s = p->sf;

	// The header and the record are taken in place from the input buffer;
	// the header's bytes are read before the record's are taken. Most
	// records are there whole already: taken here without a call.
	size_t amt;
	if (s.in_end - s.in_pos >= hdrsize) {
		rh = s.in + s.in_pos;
		s.in_pos += hdrsize;
		amt = hdrsize;
	} else {
		amt = trawl_sf_take(p, hdrsize, &rh);
	}
	if (amt != hdrsize) {
		if (trawl_sf_read_failed(p, fp)) {
			read_error(p, p->errbuf);
			return -1;
		}
		if (amt == 0)
			return 1; // a clean end of file between records
		trawl_fmt_errmsg(p->errbuf,
		    "truncated dump file; tried to read %lu header bytes, only got %lu",
		    (unsigned long)hdrsize, (unsigned long)amt);
		return -1;
	}

	uint32_t ts_sec = load32(rh + 0);
	uint32_t ts_usec = load32(rh + 4);
	uint32_t caplen = load32(rh + 8);
	uint32_t len = load32(rh + 12);
	if (p->sf.swapped) {
		ts_sec = swap32(ts_sec);
		ts_usec = swap32(ts_usec);
		caplen = swap32(caplen);
		len = swap32(len);
	}
	hdr->ts.tv_sec = (int32_t)ts_sec;
	hdr->ts.tv_usec = (int32_t)ts_usec;
	if (p->sf.nsec_stamps)
		hdr->ts.tv_usec = (int32_t)ts_usec / 1000;

	switch (p->sf.lengths_swapped) {
	case SWAPPED: {
		uint32_t t = caplen;
		caplen = len;
		len = t;
		break;
	}
	case MAYBE_SWAPPED:
		if (caplen > len) {
			uint32_t t = caplen;
			caplen = len;
			len = t;
		}
		break;
	case NOT_SWAPPED:
		break;
	}
	hdr->caplen = caplen;
	hdr->len = len;

	unsigned char *rec;
	size_t got;
	if (caplen > (uint32_t)p->bufsize) {
		if (caplen > MAX_CUT_CAPLEN) {
			trawl_fmt_errmsg(p->errbuf, "bogus savefile header");
			return -1;
		}
		// Keep what fits in the packet buffer and drop the rest.
		size_t keep = (size_t)p->bufsize;
		got = trawl_sf_take(p, keep, &rec);
		if (got == keep)
			got += skip_bytes(p, caplen - keep);
		hdr->caplen = (uint32_t)keep;
	} else if (s.in_end - s.in_pos >= caplen) {
		rec = s.in + s.in_pos;
		s.in_pos += caplen;
		got = caplen;
	} else {
		got = trawl_sf_take(p, caplen, &rec);
	}
	if (got != caplen) {
		if (trawl_sf_read_failed(p, fp))
			read_error(p, p->errbuf);
		else
			trawl_fmt_errmsg(p->errbuf,
			    "truncated dump file; tried to read %u captured bytes, only got %lu",
			    caplen, (unsigned long)got);
		return -1;
	}

	if (p->sf.swapped) {
		if (p->linktype == DLT_USB_LINUX)
			swap_linux_usb_header(hdr, rec, 0);
		else if (p->linktype == DLT_USB_LINUX_MMAPPED)
			swap_linux_usb_header(hdr, rec, 1);
	}
	*data = rec;
	return 0;
}

// Linux USB capture header (48 bytes, or 64 in the memory-mapped form):
// URB id (8), type (1), transfer type (1), endpoint (1), device (1), bus (2),
// setup flag (1), data flag (1), seconds (8), microseconds (4), status (4),
// URB length (4), data length (4), setup bytes (8); then in the long form
// interval, start frame, transfer flags and descriptor count (4 each).
extern "C" void swap_linux_usb_header(const struct trawl_pkthdr *hdr, unsigned char *buf,
    int header_len_64_bytes)
{
	const uint32_t caplen = hdr->caplen;

	if (caplen < 8)
		return;
	swap_in_place64(buf + 0);
	if (caplen < 14)
		return;
	swap_in_place16(buf + 12);
	if (caplen < 24)
		return;
	swap_in_place64(buf + 16);
	for (uint32_t off = 24; off <= 36; off += 4) {
		if (caplen < off + 4)
			return;
		swap_in_place32(buf + off);
	}
	// The setup bytes at 40..47 are a byte string; they stay as they are.
	if (!header_len_64_bytes)
		return;
	for (uint32_t off = 48; off <= 60; off += 4) {
		if (caplen < off + 4)
			return;
		swap_in_place32(buf + off);
	}
}

// ---- writing ---------------------------------------------------------------

extern "C" int sf_write_header(FILE *fp, int linktype, int thiszone, int snaplen)
{
	unsigned char hdr[FILE_HEADER_LEN];
	uint16_t major = VERSION_MAJOR, minor = VERSION_MINOR;
	store32(hdr + 0, CLASSIC_MAGIC);
	memcpy(hdr + 4, &major, 2);
	memcpy(hdr + 6, &minor, 2);
	store32(hdr + 8, (uint32_t)thiszone);
	store32(hdr + 12, 0); // sigfigs
	store32(hdr + 16, (uint32_t)snaplen);
	store32(hdr + 20, (uint32_t)linktype);
	if (fwrite(hdr, sizeof(hdr), 1, fp) != 1)
		return -1;
	return 0;
}

extern "C" trawl_dumper_t *trawl_dump_open(trawl_t *p, const char *fname)
{
	const bool to_stdout = fname[0] == '-' && fname[1] == '\0';
	const char *name = to_stdout ? "standard output" : fname;
	if (!p->activated) {
		trawl_fmt_errmsg(p->errbuf, "%s: not-yet-activated trawl_t passed to trawl_dump_open",
		    name);
		return NULL;
	}
	int linktype = file_linktype(p, name);
	if (linktype == -1)
		return NULL;
	FILE *f;
	if (to_stdout) {
		f = stdout;
	} else {
		f = fopen(fname, "wb");
		if (f == NULL) {
			trawl_fmt_errmsg(p->errbuf, "%s: %s", fname, strerror(errno));
			return NULL;
		}
	}
	return setup_dump(p, linktype, f, name, !to_stdout);
}

extern "C" trawl_dumper_t *trawl_dump_fopen(trawl_t *p, FILE *fp)
{
	// A handle that is not activated has no link type or snapshot length
	// of its own yet: a header written from it would describe nothing.
	if (!p->activated) {
		trawl_fmt_errmsg(p->errbuf, "%s: not-yet-activated trawl_t passed to trawl_dump_open",
		    "stream");
		return NULL;
	}
	int linktype = file_linktype(p, "stream");
	if (linktype == -1)
		return NULL;
	return setup_dump(p, linktype, fp, "stream", false);
}

extern "C" void trawl_dumper_release_input(trawl_dumper_t *d)
{
	if (d->run_len != 0)
		dumper_drain(d);
}

extern "C" void trawl_dumper_unlink(trawl_t *p)
{
	trawl_dumper_t *d = p->sf.dumper;
	if (d == NULL)
		return;
	trawl_dumper_release_input(d);
	d->src = NULL;
	p->sf.dumper = NULL;
}

extern "C" void trawl_dump(unsigned char *user, const struct trawl_pkthdr *h,
    const unsigned char *sp)
{
	trawl_dumper_t *d = (trawl_dumper_t *)user;
	FILE *f = d->f;
	// After a failed write the file can only be a corrupt tail: write no
	// more, and let the error show at the next flush or the close.
	if (ferror_unlocked(f))
		return;
	const size_t n = RECORD_HEADER_LEN + h->caplen;

	// The record as it lies in the input buffer, when these are the very
	// bytes to write: taken already (so they stay until the buffer moves),
	// preceded by this same record header.
	if (d->src != NULL) {
		// Compared as addresses: sp may point anywhere.
		const uintptr_t in = (uintptr_t)d->src->sf.in;
		const uintptr_t taken = in + d->src->sf.in_pos;
		const uintptr_t at = (uintptr_t)sp;
		if (at >= in + RECORD_HEADER_LEN && at <= taken && h->caplen <= taken - at &&
		    same_record_header(sp - RECORD_HEADER_LEN, h)) {
			const unsigned char *start = sp - RECORD_HEADER_LEN;
			if (d->run_len != 0 && d->run + d->run_len == start) {
				d->run_len += n;
				return;
			}
			if (d->run_len != 0) {
				dumper_end_run(d);
				if (ferror_unlocked(f))
					return;
			}
			d->run = start;
			d->run_len = n;
			return;
		}
	}
	if (d->run_len != 0) {
		dumper_end_run(d);
		if (ferror_unlocked(f))
			return;
	}

	unsigned char rh[RECORD_HEADER_LEN];
	store32(rh + 0, (uint32_t)h->ts.tv_sec);
	store32(rh + 4, (uint32_t)h->ts.tv_usec);
	store32(rh + 8, h->caplen);
	store32(rh + 12, h->len);
	if (d->out != NULL) {
		if (n > DUMP_BUFFER - d->out_len) {
			dumper_drain(d);
			if (ferror_unlocked(f))
				return;
		}
		if (n <= DUMP_BUFFER) {
			memcpy(d->out + d->out_len, rh, sizeof(rh));
			if (h->caplen != 0)
				memcpy(d->out + d->out_len + sizeof(rh), sp, h->caplen);
			d->out_len += n;
			return;
		}
	}
	errno = 0;
	if (fwrite_unlocked(rh, sizeof(rh), 1, f) != 1 ||
	    (h->caplen != 0 && fwrite_unlocked(sp, h->caplen, 1, f) != 1))
		d->err = errno;
}

extern "C" FILE *trawl_dump_file(trawl_dumper_t *d)
{
	return dumper_file(d);
}

extern "C" long trawl_dump_ftell(trawl_dumper_t *d)
{
	return ftell(dumper_file(d));
}

extern "C" int trawl_dump_flush(trawl_dumper_t *d)
{
	FILE *f = dumper_file(d);
	// The stream's error indicator is sticky: a record that failed to be
	// written earlier fails this flush too.
	errno = 0;
	if (fflush(f) == EOF || ferror(f)) {
		if (d->err == 0)
			d->err = errno;
		restore_write_errno(d);
		return -1;
	}
	return 0;
}

extern "C" int trawl_dump_close(trawl_dumper_t *d)
{
	FILE *f = dumper_file(d);
	int rc = 0;
	errno = 0;
	if (fflush(f) == EOF || ferror(f)) {
		rc = -1;
		if (d->err == 0)
			d->err = errno;
	}
	errno = 0;
	if (fclose(f) == EOF) {
		rc = -1;
		if (d->err == 0)
			d->err = errno;
	}
	int err = d->err;
	if (d->src != NULL)
		d->src->sf.dumper = NULL;
	free(d->out);
	free(d);
	if (rc == -1 && err != 0)
		errno = err;
	return rc;
}

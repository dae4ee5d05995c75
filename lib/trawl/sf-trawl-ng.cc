// libtrawl: reader of the block-structured savefile format ("trawl-ng").
//
// A file is a run of blocks, each laid out as
//
//   0          4              8                      total-4      total
//   +----------+--------------+---------- ... -------+------------+
//   |   type   | total length |         body          | length copy|
//   +----------+--------------+---------- ... -------+------------+
//
// in the byte order of its section. A Section Header Block opens each
// section and gives the byte order; Interface Description Blocks describe
// the interfaces that the packet blocks after them refer to by index. This
// reader serves files whose interfaces share one link type, snapshot
// length, time-stamp resolution and offset, and returns their packets
// through the classic reader's loop and filter.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "trawl-int.h"

namespace {

constexpr uint32_t BT_SHB = 0x0a0d0d0a;
constexpr uint32_t BT_IDB = 1;
constexpr uint32_t BT_PB = 2; // the obsolete packet block
constexpr uint32_t BT_SPB = 3;
constexpr uint32_t BT_EPB = 6;

constexpr uint32_t BYTE_ORDER_MAGIC = 0x1a2b3c4d;
constexpr uint32_t BYTE_ORDER_MAGIC_SWAPPED = 0x4d3c2b1a;

constexpr uint16_t OPT_ENDOFOPT = 0;
constexpr uint16_t IF_TSRESOL = 9;
constexpr uint16_t IF_TSOFFSET = 14;

constexpr size_t BLOCK_HEADER_LEN = 8;   // type, total length
constexpr size_t BLOCK_TRAILER_LEN = 4;  // the copy of the total length
constexpr size_t MIN_BLOCK_LEN = BLOCK_HEADER_LEN + BLOCK_TRAILER_LEN;
constexpr size_t SHB_BODY_LEN = 16;      // magic, major, minor, section length
constexpr size_t MIN_SHB_LEN = MIN_BLOCK_LEN + SHB_BODY_LEN;
constexpr size_t IDB_FIXED_LEN = 8;      // link type, reserved, snapshot length
constexpr size_t EPB_FIXED_LEN = 20;
constexpr size_t PB_FIXED_LEN = 20;
constexpr size_t SPB_FIXED_LEN = 4;
// No sane block is larger; a length above this is taken for corruption
// rather than followed with an allocation.
constexpr uint32_t MAX_BLOCK_LEN = 16 * 1024 * 1024;
constexpr size_t INITIAL_BUFSIZE = 2048;

constexpr uint64_t MICROS = 1000000;

struct block_cursor {
	unsigned char *data;
	size_t data_remaining;
	uint32_t block_type;
};

uint16_t get16(const trawl_t *p, const unsigned char *b)
{
	uint16_t v;
	memcpy(&v, b, sizeof(v));
	return p->sf.swapped ? __builtin_bswap16(v) : v;
}

uint32_t get32(const trawl_t *p, const unsigned char *b)
{
	uint32_t v;
	memcpy(&v, b, sizeof(v));
	return p->sf.swapped ? __builtin_bswap32(v) : v;
}

uint64_t get64(const trawl_t *p, const unsigned char *b)
{
	uint64_t v;
	memcpy(&v, b, sizeof(v));
	return p->sf.swapped ? __builtin_bswap64(v) : v;
}

// 1 read, 0 a clean end of file (nothing read, fail_on_eof 0), -1 error.
int read_bytes(trawl_t *p, FILE *fp, void *buf, size_t n, int fail_on_eof, char *errbuf)
{
	size_t amt = trawl_sf_read(p, fp, buf, n);
	if (amt == n)
		return 1;
	if (trawl_sf_read_failed(p, fp)) {
		trawl_sf_read_errmsg(p, errbuf);
		return -1;
	}
	if (amt == 0 && !fail_on_eof)
		return 0;
	trawl_fmt_errmsg(errbuf, "truncated dump file; tried to read %lu bytes, only got %lu",
	    (unsigned long)n, (unsigned long)amt);
	return -1;
}

// Reads the n bytes after the first `off` of a block into the handle's
// buffer, which grows with the bytes that really arrive. `already` bytes of
// the same read were taken before (counted in a truncation message).
int read_rest(trawl_t *p, FILE *fp, size_t off, size_t n, char *errbuf, size_t already = 0)
{
	size_t got;
	if (trawl_sf_read_grow(p, fp, &p->buffer, &p->sf.buffer_alloc, off, n, &got) == -1) {
		trawl_fmt_errmsg(errbuf, "out of memory");
		return -1;
	}
	p->bufsize = (int)p->sf.buffer_alloc;
	if (got == n)
		return 1;
	if (trawl_sf_read_failed(p, fp))
		trawl_sf_read_errmsg(p, errbuf);
	else
		trawl_fmt_errmsg(errbuf, "truncated dump file; tried to read %lu bytes, only got %lu",
		    (unsigned long)(already + n), (unsigned long)(already + got));
	return -1;
}

int check_block_len(uint32_t total_length, size_t minimum, const char *minmsg, char *errbuf)
{
	if (total_length > MAX_BLOCK_LEN) {
		trawl_fmt_errmsg(errbuf, "trawl-ng block size %u > maximum %u", total_length,
		    MAX_BLOCK_LEN);
		return -1;
	}
	if (total_length < minimum) {
		trawl_fmt_errmsg(errbuf, minmsg, total_length, (unsigned long)minimum);
		return -1;
	}
	// Writers pad blocks to a multiple of 4, but some do not: such blocks
	// read as well as any other (their data is counted by its own length).
	return 0;
}

// 1 a block in the cursor, 0 end of file before a block, -1 error.
int read_block(FILE *fp, trawl_t *p, block_cursor *cursor, char *errbuf)
{
	unsigned char bhdr[BLOCK_HEADER_LEN];
	int status = read_bytes(p, fp, bhdr, sizeof(bhdr), 0, errbuf);
	if (status <= 0)
		return status;
	uint32_t type = get32(p, bhdr);
	uint32_t total_length = get32(p, bhdr + 4);

	// A section header starts a new section, perhaps of the other byte
	// order, and then its length reads wrongly here: only the byte-order
	// magic behind it tells, so look at that before judging the length.
	unsigned char bom[4];
	size_t bom_got = 0;
	if (type == BT_SHB) {
		bom_got = trawl_sf_read(p, fp, bom, sizeof(bom));
		if (bom_got == sizeof(bom) && get32(p, bom) == BYTE_ORDER_MAGIC_SWAPPED) {
			trawl_fmt_errmsg(errbuf, "the file has sections with different byte orders");
			return -1;
		}
	}
	if (check_block_len(total_length, MIN_BLOCK_LEN,
		"block in trawl-ng dump file has a length of %u < %lu", errbuf) == -1)
		return -1;
	memcpy(p->buffer, bhdr, sizeof(bhdr)); // the buffer always holds 2048
	memcpy(p->buffer + BLOCK_HEADER_LEN, bom, bom_got);
	// total_length >= 12, so the rest is at least the four bytes read.
	size_t body_len = total_length - BLOCK_HEADER_LEN;
	if (read_rest(p, fp, BLOCK_HEADER_LEN + bom_got, body_len - bom_got, errbuf, bom_got) == -1)
		return -1;
	cursor->data = p->buffer + BLOCK_HEADER_LEN;
	cursor->data_remaining = total_length - MIN_BLOCK_LEN;
	cursor->block_type = type;
	return 1;
}

unsigned char *get_from_block_data(block_cursor *cursor, size_t n, char *errbuf)
{
	if (n > cursor->data_remaining) {
		trawl_fmt_errmsg(errbuf, "block of type %u in trawl-ng dump file is too short",
		    cursor->block_type);
		return NULL;
	}
	unsigned char *d = cursor->data;
	cursor->data += n;
	cursor->data_remaining -= n;
	return d;
}

struct option_header {
	uint16_t code;
	uint16_t length;
};

bool get_opthdr_from_block_data(const trawl_t *p, block_cursor *cursor, option_header *oh,
    char *errbuf)
{
	const unsigned char *b = get_from_block_data(cursor, 4, errbuf);
	if (b == NULL)
		return false;
	oh->code = get16(p, b);
	oh->length = get16(p, b + 2);
	return true;
}

unsigned char *get_optvalue_from_block_data(block_cursor *cursor, const option_header *oh,
    char *errbuf)
{
	size_t padded = ((size_t)oh->length + 3) & ~(size_t)3;
	return get_from_block_data(cursor, padded, errbuf);
}

int process_idb_options(const trawl_t *p, block_cursor *cursor, uint64_t *tsresol,
    uint64_t *tsoffset, char *errbuf)
{
	bool saw_tsresol = false, saw_tsoffset = false;
	while (cursor->data_remaining != 0) {
		option_header oh;
		if (!get_opthdr_from_block_data(p, cursor, &oh, errbuf))
			return -1;
		const unsigned char *value = get_optvalue_from_block_data(cursor, &oh, errbuf);
		if (value == NULL)
			return -1;
		switch (oh.code) {
		case OPT_ENDOFOPT:
			if (oh.length != 0) {
				trawl_fmt_errmsg(errbuf,
				    "Interface Description Block has opt_endofopt option with length %u != 0",
				    oh.length);
				return -1;
			}
			return 0;
		case IF_TSRESOL: {
			if (oh.length != 1) {
				trawl_fmt_errmsg(errbuf,
				    "Interface Description Block has if_tsresol option with length %u != 1",
				    oh.length);
				return -1;
			}
			if (saw_tsresol) {
				trawl_fmt_errmsg(errbuf,
				    "Interface Description Block has more than one if_tsresol option");
				return -1;
			}
			saw_tsresol = true;
			unsigned n = value[0] & 0x7f;
			if (value[0] & 0x80) {
				// 2^-n seconds
				if (n >= 32) {
					trawl_fmt_errmsg(errbuf,
					    "Interface Description Block if_tsresol option resolution 2^-%u is too high",
					    n);
					return -1;
				}
				*tsresol = (uint64_t)1 << n;
			} else {
				// 10^-n seconds
				if (n >= 10) {
					trawl_fmt_errmsg(errbuf,
					    "Interface Description Block if_tsresol option resolution 10^-%u is too high",
					    n);
					return -1;
				}
				*tsresol = 1;
				for (unsigned i = 0; i < n; i++)
					*tsresol *= 10;
			}
			break;
		}
		case IF_TSOFFSET:
			if (oh.length != 8) {
				trawl_fmt_errmsg(errbuf,
				    "Interface Description Block has if_tsoffset option with length %u != 8",
				    oh.length);
				return -1;
			}
			if (saw_tsoffset) {
				trawl_fmt_errmsg(errbuf,
				    "Interface Description Block has more than one if_tsoffset option");
				return -1;
			}
			saw_tsoffset = true;
			*tsoffset = get64(p, value);
			break;
		default:
			break; // options this reader has no use for
		}
	}
	return 0;
}

void free_block_buffer(trawl_t *p)
{
	free(p->buffer);
	p->buffer = NULL;
	p->bufsize = 0;
	p->sf.buffer_alloc = 0;
}

int check_header_body(trawl_t *p, uint32_t magic, FILE *fp, char *errbuf)
{
	unsigned char first[8];
	size_t amt = fread(first, 1, sizeof(first), fp);
	if (amt != sizeof(first)) {
		if (ferror(fp)) {
			trawl_sf_read_errmsg(p, errbuf);
			return -1;
		}
		return 0;
	}
	uint32_t total_length, byte_order_magic;
	memcpy(&total_length, first, 4);
	memcpy(&byte_order_magic, first + 4, 4);
	if (byte_order_magic == BYTE_ORDER_MAGIC_SWAPPED) {
		p->sf.swapped = 1;
		total_length = __builtin_bswap32(total_length);
	} else if (byte_order_magic != BYTE_ORDER_MAGIC) {
		return 0;
	}
	if (check_block_len(total_length, MIN_SHB_LEN,
		"Section Header Block in trawl-ng dump file has a length of %u < %lu", errbuf) == -1)
		return -1;

	p->buffer = (unsigned char *)malloc(INITIAL_BUFSIZE);
	if (p->buffer == NULL) {
		trawl_fmt_errmsg(errbuf, "out of memory");
		return -1;
	}
	p->sf.buffer_alloc = INITIAL_BUFSIZE;
	p->bufsize = (int)INITIAL_BUFSIZE;
	memcpy(p->buffer, &magic, 4);
	memcpy(p->buffer + 4, first, 8);
	if (read_rest(p, fp, 12, total_length - 12, errbuf) == -1)
		return -1;

	const unsigned char *shb = p->buffer + BLOCK_HEADER_LEN;
	uint16_t major = get16(p, shb + 4);
	uint16_t minor = get16(p, shb + 6);
	if (major != 1) {
		trawl_fmt_errmsg(errbuf, "unknown trawl-ng savefile major version number %u", major);
		return -1;
	}
	p->sf.version_major = major;
	p->sf.version_minor = minor;
	p->sf.tsresol = MICROS;
	p->sf.tsscale = 1;
	p->sf.tsoffset = 0;

	block_cursor cursor;
	for (;;) {
		int status = read_block(fp, p, &cursor, errbuf);
		if (status == 0) {
			trawl_fmt_errmsg(errbuf, "the capture file has no Interface Description Blocks");
			return -1;
		}
		if (status == -1)
			return -1;
		if (cursor.block_type == BT_IDB)
			break;
		if (cursor.block_type == BT_PB || cursor.block_type == BT_SPB ||
		    cursor.block_type == BT_EPB) {
			trawl_fmt_errmsg(errbuf,
			    "the capture file has a packet block before any Interface Description Blocks");
			return -1;
		}
	}

	const unsigned char *idb = get_from_block_data(&cursor, IDB_FIXED_LEN, errbuf);
	if (idb == NULL)
		return -1;
	uint16_t linktype = get16(p, idb);
	uint32_t snaplen = get32(p, idb + 4);
	p->sf.ifcount++;
	uint64_t tsresol = MICROS, tsoffset = 0;
	if (process_idb_options(p, &cursor, &tsresol, &tsoffset, errbuf) == -1)
		return -1;
	p->sf.tsresol = tsresol;
	p->sf.tsoffset = tsoffset;
	p->sf.tsscale = tsresol > MICROS ? tsresol / MICROS : MICROS / tsresol;

	p->tzoff = 0;
	p->snapshot = (int)snaplen;
	p->linktype = linktype_to_dlt(linktype);
	p->linktype_ext = 0;
	p->sf.next_packet_op = trawl_ng_next_packet;
	return 1;
}

} // namespace

extern "C" int trawl_ng_check_header(trawl_t *p, uint32_t magic, FILE *fp, char *errbuf)
{
	// The block type reads the same in both byte orders.
	if (magic != BT_SHB)
		return 0;
	int status = check_header_body(p, magic, fp, errbuf);
	if (status != 1) {
		free_block_buffer(p);
		p->sf.swapped = 0;
		p->sf.ifcount = 0;
	}
	return status;
}

extern "C" int trawl_ng_next_packet(trawl_t *p, struct trawl_pkthdr *hdr, unsigned char **data)
{
	FILE *fp = p->sf.rfile;
	char *errbuf = p->errbuf;
	block_cursor cursor;

	for (;;) {
		int status = read_block(fp, p, &cursor, errbuf);
		if (status == 0)
			return 1;
		if (status == -1)
			return -1;

		uint32_t interface_id, caplen, len;
		uint64_t t;
		switch (cursor.block_type) {
		case BT_EPB: {
			const unsigned char *b = get_from_block_data(&cursor, EPB_FIXED_LEN, errbuf);
			if (b == NULL)
				return -1;
			interface_id = get32(p, b);
			t = ((uint64_t)get32(p, b + 4) << 32) | get32(p, b + 8);
			caplen = get32(p, b + 12);
			len = get32(p, b + 16);
			break;
		}
		case BT_PB: {
			const unsigned char *b = get_from_block_data(&cursor, PB_FIXED_LEN, errbuf);
			if (b == NULL)
				return -1;
			interface_id = get16(p, b);
			t = ((uint64_t)get32(p, b + 4) << 32) | get32(p, b + 8);
			caplen = get32(p, b + 12);
			len = get32(p, b + 16);
			break;
		}
		case BT_SPB: {
			const unsigned char *b = get_from_block_data(&cursor, SPB_FIXED_LEN, errbuf);
			if (b == NULL)
				return -1;
			interface_id = 0;
			t = 0;
			len = get32(p, b);
			caplen = len;
			// A snapshot length of 0 means the interface kept whole packets.
			if (p->snapshot > 0 && caplen > (uint32_t)p->snapshot)
				caplen = (uint32_t)p->snapshot;
			break;
		}
		case BT_IDB: {
			const unsigned char *b = get_from_block_data(&cursor, IDB_FIXED_LEN, errbuf);
			if (b == NULL)
				return -1;
			uint16_t linktype = get16(p, b);
			uint32_t snaplen = get32(p, b + 4);
			if (linktype_to_dlt(linktype) != p->linktype) {
				trawl_fmt_errmsg(errbuf,
				    "an interface has a type %u different from the type of the first interface",
				    linktype);
				return -1;
			}
			if (snaplen != (uint32_t)p->snapshot) {
				trawl_fmt_errmsg(errbuf,
				    "an interface has a snapshot length %u different from the type of the first interface",
				    snaplen);
				return -1;
			}
			p->sf.ifcount++;
			uint64_t tsresol = MICROS, tsoffset = 0;
			if (process_idb_options(p, &cursor, &tsresol, &tsoffset, errbuf) == -1)
				return -1;
			if (tsresol != p->sf.tsresol) {
				trawl_fmt_errmsg(errbuf,
				    "an interface has a time stamp resolution different from the time stamp resolution of the first interface");
				return -1;
			}
			if (tsoffset != p->sf.tsoffset) {
				trawl_fmt_errmsg(errbuf,
				    "an interface has a time stamp offset different from the time stamp offset of the first interface");
				return -1;
			}
			continue;
		}
		case BT_SHB: {
			const unsigned char *b = get_from_block_data(&cursor, SHB_BODY_LEN, errbuf);
			if (b == NULL)
				return -1;
			uint32_t magic = get32(p, b);
			uint16_t major = get16(p, b + 4);
			if (magic == BYTE_ORDER_MAGIC_SWAPPED) {
				trawl_fmt_errmsg(errbuf, "the file has sections with different byte orders");
				return -1;
			}
			if (magic != BYTE_ORDER_MAGIC) {
				trawl_fmt_errmsg(errbuf,
				    "the file has a section with a bad byte order magic field");
				return -1;
			}
			if (major != 1) {
				trawl_fmt_errmsg(errbuf,
				    "unknown trawl-ng savefile major version number %u", major);
				return -1;
			}
			// A new section describes its interfaces afresh.
			p->sf.ifcount = 0;
			continue;
		}
		default:
			continue; // blocks this reader has no use for
		}

		if (interface_id >= p->sf.ifcount) {
			trawl_fmt_errmsg(errbuf,
			    "a packet arrived on interface %u, but there's no Interface Description Block for that interface",
			    interface_id);
			return -1;
		}

		const uint64_t tsresol = p->sf.tsresol;
		uint64_t sec = t / tsresol + p->sf.tsoffset;
		uint64_t frac = t % tsresol;
		uint64_t usec;
		if (tsresol <= MICROS) {
			usec = frac * p->sf.tsscale;
		} else {
			// frac < tsresol < 2^32, so the product cannot overflow; and
			// unlike dividing by the rounded scale it stays below a second
			// for resolutions that are not powers of ten.
			usec = frac * MICROS / tsresol;
		}
		hdr->ts.tv_sec = (time_t)sec;
		hdr->ts.tv_usec = (suseconds_t)usec;
		hdr->caplen = caplen;
		hdr->len = len;

		unsigned char *d = get_from_block_data(&cursor, caplen, errbuf);
		if (d == NULL)
			return -1;
		if (p->sf.swapped) {
			if (p->linktype == DLT_USB_LINUX)
				swap_linux_usb_header(hdr, d, 0);
			else if (p->linktype == DLT_USB_LINUX_MMAPPED)
				swap_linux_usb_header(hdr, d, 1);
		}
		*data = d;
		return 0;
	}
}

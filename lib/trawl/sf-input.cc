// libtrawl: the input buffer of an open savefile. Reading a record at a
// time through stdio costs a library call and a copy per record; instead
// the readers take their bytes from one large buffer, filled by reads as
// large as it has room for, and the classic reader hands records out where
// they lie. A read asks for what is free in the buffer but returns what has
// arrived, so a savefile coming down a pipe is decoded as its records come.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "trawl-int.h"

namespace {

constexpr size_t INPUT_BUFFER = 1 << 18;

// Reads at most `room` bytes into dst, at least one unless at the end of
// the file or on an error (-1, errno set); `need` bytes are wanted.
ssize_t read_some(trawl_t *p, unsigned char *dst, size_t room, size_t need)
{
	FILE *fp = p->sf.rfile;
	// A stream of the library's or the caller's own with no descriptor
	// (a decompressor, a memory stream) is read through stdio.
	if (p->sf.zs == NULL && fileno(fp) >= 0) {
#ifdef __GLIBC__
		// What stdio read ahead while the header was checked comes first;
		// then the descriptor itself.
		size_t buffered = (size_t)(fp->_IO_read_end - fp->_IO_read_ptr);
		if (fp->_IO_read_ptr != NULL && buffered > 0) {
			size_t n = fread(dst, 1, buffered < room ? buffered : room, fp);
			if (n == 0 && ferror(fp))
				return -1;
			return (ssize_t)n;
		}
		for (;;) {
			ssize_t r = read(fileno(fp), dst, room);
			if (r < 0 && errno == EINTR)
				continue;
			return r;
		}
#else
		// Without a way to see stdio's read-ahead, ask only for what is
		// needed, so that a pipe never waits for more.
		room = need;
#endif
	}
	(void)need;
	size_t n = fread(dst, 1, room, fp);
	if (n == 0 && ferror(fp))
		return -1;
	return (ssize_t)n;
}

// Makes n bytes available at in[pos], or as many as the file still has.
size_t fill(trawl_t *p, size_t n)
{
	trawl_sf &s = p->sf;
	size_t have = s.in_end - s.in_pos;
	if (have >= n)
		return n;
	// Records a writer still means to write from here must leave before
	// the bytes move.
	if (s.dumper != NULL)
		trawl_dumper_release_input(s.dumper);
	if (s.in_pos > 0) {
		memmove(s.in, s.in + s.in_pos, have);
		s.in_pos = 0;
		s.in_end = have;
	}
	if (n > s.in_cap) {
		unsigned char *b = (unsigned char *)realloc(s.in, n);
		if (b == NULL) {
			s.in_failed = 1;
			s.in_errno = ENOMEM;
			return have;
		}
		s.in = b;
		s.in_cap = n;
	}
	while (have < n && !s.in_eof && !s.in_failed) {
		ssize_t r = read_some(p, s.in + s.in_end, s.in_cap - s.in_end, n - have);
		if (r > 0) {
			s.in_end += (size_t)r;
			have += (size_t)r;
		} else if (r == 0) {
			s.in_eof = 1;
		} else {
			s.in_failed = 1;
			s.in_errno = errno != 0 ? errno : EIO;
		}
	}
	return have < n ? have : n;
}

} // namespace

extern "C" int trawl_sf_input_start(trawl_t *p, char *errbuf)
{
	p->sf.in = (unsigned char *)malloc(INPUT_BUFFER);
	if (p->sf.in == NULL) {
		trawl_fmt_errmsg(errbuf, "out of memory");
		return -1;
	}
	p->sf.in_cap = INPUT_BUFFER;
	p->sf.in_pos = p->sf.in_end = 0;
	p->sf.in_eof = p->sf.in_failed = p->sf.in_errno = 0;
	return 0;
}

extern "C" void trawl_sf_input_free(trawl_t *p)
{
	trawl_dumper_unlink(p);
	free(p->sf.in);
	p->sf.in = NULL;
	p->sf.in_cap = p->sf.in_pos = p->sf.in_end = 0;
}

extern "C" size_t trawl_sf_take(trawl_t *p, size_t n, unsigned char **where)
{
	trawl_sf &s = p->sf;
	if (s.in_end - s.in_pos >= n) {
		// The common case: the bytes are there already.
		*where = s.in + s.in_pos;
		s.in_pos += n;
		return n;
	}
	size_t got = fill(p, n);
	*where = p->sf.in + p->sf.in_pos;
	p->sf.in_pos += got;
	return got;
}

extern "C" size_t trawl_sf_read(trawl_t *p, FILE *fp, void *dst, size_t n)
{
	if (p->sf.in == NULL)
		return fread(dst, 1, n, fp);
	size_t done = 0;
	while (done < n) {
		// In pieces no larger than the buffer, so that a long block does
		// not make it grow.
		size_t chunk = n - done < p->sf.in_cap ? n - done : p->sf.in_cap;
		unsigned char *src;
		size_t got = trawl_sf_take(p, chunk, &src);
		memcpy((unsigned char *)dst + done, src, got);
		done += got;
		if (got < chunk)
			break;
	}
	return done;
}

extern "C" int trawl_sf_read_failed(trawl_t *p, FILE *fp)
{
	if (p->sf.in == NULL)
		return ferror(fp);
	if (!p->sf.in_failed)
		return 0;
	errno = p->sf.in_errno;
	return 1;
}

/*
 * The printers' fast output path: text written straight into standard
 * output's stdio buffer, and formatters for the fields every packet line
 * has (decimal numbers, IPv4 and IPv6 addresses in numeric form).
 *
 * Everything goes through the same FILE as printf, putchar and fwrite, so
 * text from either road comes out in the order it was written.  Where the C
 * library lets a caller see the buffer's write pointer (as its own putc
 * macro does), a field is formatted in place; where it does not, or the
 * buffer has less room than the field may take, or the stream is line
 * buffered or unbuffered (the library then keeps no room open), the field is
 * formatted on the stack and handed to fwrite.
 */
#ifndef ND_OUT_H
#define ND_OUT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Room for n bytes at standard output's write pointer, or null. */
static inline char *nd_out_room(size_t n)
{
#if defined(__GLIBC__)
	FILE *f = stdout;
	if (f->_IO_write_ptr != NULL && (size_t)(f->_IO_write_end - f->_IO_write_ptr) >= n)
		return f->_IO_write_ptr;
#else
	(void)n;
#endif
	return NULL;
}

/* The bytes up to p, written at the pointer nd_out_room gave, are output. */
static inline void nd_out_commit(char *p)
{
#if defined(__GLIBC__)
	stdout->_IO_write_ptr = p;
#else
	(void)p;
#endif
}

/* n bytes through stdio (the road when there is no room in place). */
void nd_out_write(const char *s, size_t n);

static inline void nd_out_bytes(const char *s, size_t n)
{
	char *p = nd_out_room(n);
	if (p == NULL) {
		nd_out_write(s, n);
		return;
	}
	memcpy(p, s, n);
	nd_out_commit(p + n);
}

/* A string literal, its length known when compiled. */
template <size_t N> static inline void nd_out_lit(const char (&s)[N])
{
	nd_out_bytes(s, N - 1);
}

static inline void nd_out_str(const char *s)
{
	nd_out_bytes(s, strlen(s));
}

/*
 * A field of at most N bytes, formatted by put(p), which writes at p and
 * returns the end of what it wrote.
 */
template <size_t N, class Put> static inline void nd_out_field(Put put)
{
	char *p = nd_out_room(N);
	if (p != NULL) {
		nd_out_commit(put(p));
		return;
	}
	char buf[N];
	nd_out_write(buf, (size_t)(put(buf) - buf));
}

/* ---- formatters (each writes at p, returns the end, no terminating NUL) ---- */

/* A string literal's bytes. */
template <size_t N> static inline char *nd_fmt_lit(char *p, const char (&s)[N])
{
	memcpy(p, s, N - 1);
	return p + N - 1;
}

/* The number of decimal digits of v. */
static inline int nd_digits10(uint32_t v)
{
	int n = 1;
	for (uint32_t limit = 10; n < 10 && v >= limit; limit *= 10)
		n++;
	return n;
}

/*
 * Digits by table: the pairs "00" to "99"; and the text of each byte value
 * followed by '.' (and filler to four bytes), with the length of its digits.
 */
struct nd_digit_tables {
	char pairs[200];
	char byte_text[256][4];
	unsigned char byte_len[256];
};
extern const struct nd_digit_tables nd_digits;

/* The decimal digits of v (at most 10). */
static inline char *nd_fmt_u32(char *p, uint32_t v)
{
	const int n = nd_digits10(v);
	char *q = p + n;
	while (v >= 100) {
		const uint32_t r = v % 100;
		v /= 100;
		q -= 2;
		memcpy(q, &nd_digits.pairs[2 * r], 2);
	}
	if (v >= 10) {
		q -= 2;
		memcpy(q, &nd_digits.pairs[2 * v], 2);
	} else {
		*--q = (char)('0' + v);
	}
	return p + n;
}

/* v as %06u prints it when v is below 1000000 (6 bytes). */
static inline char *nd_fmt_06u(char *p, uint32_t v)
{
	for (int i = 5; i >= 0; i--) {
		p[i] = (char)('0' + v % 10);
		v /= 10;
	}
	return p + 6;
}

/* v as %x prints it, or %0*x with width `min` (at most 8 bytes, or min). */
static inline char *nd_fmt_x32(char *p, uint32_t v, int min = 1)
{
	static const char hexdigits[] = "0123456789abcdef";
	int n = 1;
	while (n < 8 && (v >> (4 * n)) != 0)
		n++;
	for (int z = n; z < min; z++)
		*p++ = '0';
	for (int i = n - 1; i >= 0; i--)
		*p++ = hexdigits[(v >> (4 * i)) & 0xf];
	return p;
}

/* v as %d prints it (at most 11 bytes). */
static inline char *nd_fmt_i32(char *p, int32_t v)
{
	if (v < 0) {
		*p++ = '-';
		return nd_fmt_u32(p, 0u - (uint32_t)v);
	}
	return nd_fmt_u32(p, (uint32_t)v);
}

/*
 * The four bytes at a as a dotted quad (at most 15 bytes).  Bytes after the
 * text, up to 15 from p, may be overwritten.
 */
static inline char *nd_fmt_ipv4(char *p, const unsigned char *a)
{
	for (int i = 0; i < 3; i++) {
		memcpy(p, nd_digits.byte_text[a[i]], 4);
		p += nd_digits.byte_len[a[i]] + 1;
	}
	char last[4];
	memcpy(last, nd_digits.byte_text[a[3]], 4);
	memcpy(p, last, 3);
	return p + nd_digits.byte_len[a[3]];
}

#define ND_IPV6_TEXT_MAX 46 /* "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255" + 1 */

/*
 * The sixteen bytes at a as the C library's inet_ntop writes an IPv6
 * address (at most 45 bytes): groups in lower-case hex without leading
 * zeros, the first longest run of two or more zero groups as "::", and the
 * last four bytes as a dotted quad when that run is the first six groups
 * exactly, or the first five with ffff after them (IPv4-mapped).
 */
char *nd_fmt_ipv6(char *p, const unsigned char *a);

/*
 * Names written to the output, the text ipaddr_string, ip6addr_string,
 * tcpport_string, udpport_string and etheraddr_string give (addrtoname.cc).
 */
void ipaddr_print(const unsigned char *ap);
void ip6addr_print(const unsigned char *ap);
void etheraddr_print(const unsigned char *ep); /* etheraddr_string's text */
void tcpport_print(unsigned short port);
void udpport_print(unsigned short port);

/* Output helpers for the fields above. */
static inline void nd_out_u32(uint32_t v)
{
	nd_out_field<10>([v](char *p) { return nd_fmt_u32(p, v); });
}

static inline void nd_out_i32(int32_t v)
{
	nd_out_field<11>([v](char *p) { return nd_fmt_i32(p, v); });
}

#endif

/*
 * Formatting of the printers' text without the general printf machinery.
 *
 * Nearly every field a printer writes is a string, a decimal or hex number,
 * a character, padded to a width: the conversions %s %d %i %u %x %X %c and
 * %%, with the flags '-' and '0', a width (or '*'), a precision for %s, and
 * the length modifiers hh h l ll z.  Those are formatted here into a buffer
 * on the stack and written to standard output in one piece.  A format with
 * anything else (another conversion or flag, a precision on a number), or
 * text longer than the buffer, goes to the C library instead, from its
 * start, so the two ways give the same text.
 */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>

#include "nd-out.h"
#include "netdissect.h"

namespace {

constexpr int MAX_WIDTH = 256;

/* Digits of u in the given base, written backwards ending at `end`. */
char *digits(unsigned long long u, unsigned base, bool upper, char *end)
{
	const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
	char *p = end;
	if (base == 10) {
		do {
			*--p = (char)('0' + u % 10);
			u /= 10;
		} while (u != 0);
	} else {
		do {
			*--p = set[u & 15];
			u >>= 4;
		} while (u != 0);
	}
	return p;
}

} // namespace

int nd_vformat(char *out, size_t cap, const char *fmt, va_list ap)
{
	char *o = out;
	char *const end = out + cap;
	const char *f = fmt;

	while (*f != '\0') {
		if (*f != '%') {
			const char *q = f;
			while (*q != '\0' && *q != '%')
				q++;
			size_t n = (size_t)(q - f);
			if (n > (size_t)(end - o))
				return -1;
			memcpy(o, f, n);
			o += n;
			f = q;
			continue;
		}
		f++;
		bool left = false, zero = false;
		for (;; f++) {
			if (*f == '-')
				left = true;
			else if (*f == '0')
				zero = true;
			else
				break;
		}
		int width = 0;
		if (*f == '*') {
			width = va_arg(ap, int);
			if (width < 0) {
				left = true;
				width = width < -MAX_WIDTH ? MAX_WIDTH + 1 : -width;
			}
			f++;
		} else {
			while (*f >= '0' && *f <= '9' && width <= MAX_WIDTH)
				width = width * 10 + (*f++ - '0');
		}
		if (width > MAX_WIDTH)
			return -1;
		int prec = -1;
		if (*f == '.') {
			f++;
			if (*f == '*') {
				prec = va_arg(ap, int);
				if (prec < 0)
					prec = -1;
				f++;
			} else {
				prec = 0;
				while (*f >= '0' && *f <= '9' && prec <= 1 << 20)
					prec = prec * 10 + (*f++ - '0');
			}
		}
		enum { L_INT, L_CHAR, L_SHORT, L_LONG, L_LLONG, L_SIZE } len = L_INT;
		if (*f == 'h') {
			f++;
			len = L_SHORT;
			if (*f == 'h') {
				f++;
				len = L_CHAR;
			}
		} else if (*f == 'l') {
			f++;
			len = L_LONG;
			if (*f == 'l') {
				f++;
				len = L_LLONG;
			}
		} else if (*f == 'z') {
			f++;
			len = L_SIZE;
		}

		char num[24];
		char *const numend = num + sizeof(num);
		const char *s;
		size_t n;
		bool neg = false, numeric = false;
		switch (*f++) {
		case '%':
			if (left || zero || width != 0 || prec >= 0 || len != L_INT)
				return -1;
			num[0] = '%';
			s = num;
			n = 1;
			break;
		case 'c':
			if (zero || prec >= 0 || len != L_INT)
				return -1;
			num[0] = (char)(unsigned char)va_arg(ap, int);
			s = num;
			n = 1;
			break;
		case 's':
			if (zero || len != L_INT)
				return -1;
			s = va_arg(ap, const char *);
			if (s == NULL)
				s = prec < 0 || prec >= 6 ? "(null)" : "";
			n = prec < 0 ? strlen(s) : strnlen(s, (size_t)prec);
			break;
		case 'd':
		case 'i': {
			if (prec >= 0)
				return -1;
			long long v;
			switch (len) {
			case L_LLONG:
				v = va_arg(ap, long long);
				break;
			case L_LONG:
				v = va_arg(ap, long);
				break;
			case L_SIZE:
				v = va_arg(ap, ssize_t);
				break;
			default:
				v = va_arg(ap, int);
				if (len == L_SHORT)
					v = (short)v;
				else if (len == L_CHAR)
					v = (signed char)v;
				break;
			}
			neg = v < 0;
			unsigned long long u = neg ? 0ull - (unsigned long long)v : (unsigned long long)v;
			s = digits(u, 10, false, numend);
			n = (size_t)(numend - s);
			numeric = true;
			break;
		}
		case 'u':
		case 'x':
		case 'X': {
			if (prec >= 0)
				return -1;
			const char c = f[-1];
			unsigned long long u;
			switch (len) {
			case L_LLONG:
				u = va_arg(ap, unsigned long long);
				break;
			case L_LONG:
				u = va_arg(ap, unsigned long);
				break;
			case L_SIZE:
				u = va_arg(ap, size_t);
				break;
			default:
				u = va_arg(ap, unsigned int);
				if (len == L_SHORT)
					u = (unsigned short)u;
				else if (len == L_CHAR)
					u = (unsigned char)u;
				break;
			}
			s = digits(u, c == 'u' ? 10 : 16, c == 'X', numend);
			n = (size_t)(numend - s);
			numeric = true;
			break;
		}
		default:
			return -1;
		}

		const size_t body = n + (neg ? 1 : 0);
		const size_t pad = (size_t)width > body ? (size_t)width - body : 0;
		if (body + pad > (size_t)(end - o))
			return -1;
		if (left) {
			if (neg)
				*o++ = '-';
			memcpy(o, s, n);
			o += n;
			memset(o, ' ', pad);
			o += pad;
		} else if (zero && numeric) {
			if (neg)
				*o++ = '-';
			memset(o, '0', pad);
			o += pad;
			memcpy(o, s, n);
			o += n;
		} else {
			memset(o, ' ', pad);
			o += pad;
			if (neg)
				*o++ = '-';
			memcpy(o, s, n);
			o += n;
		}
	}
	return (int)(o - out);
}

/*
 * The text of one call is at most FORMAT_MAX bytes here; longer text goes to
 * the C library.  With that much room at standard output's write pointer it
 * is formatted in place, else on the stack and then copied.
 */
constexpr size_t FORMAT_MAX = 1024;

int nd_vprintf(const char *fmt, va_list ap)
{
	va_list copy;
	va_copy(copy, ap);
	char *room = nd_out_room(FORMAT_MAX);
	if (room != NULL) {
		const int n = nd_vformat(room, FORMAT_MAX, fmt, copy);
		va_end(copy);
		if (n < 0)
			return vfprintf(stdout, fmt, ap);
		nd_out_commit(room + n);
		return n;
	}
	char buf[FORMAT_MAX];
	int n = nd_vformat(buf, sizeof(buf), fmt, copy);
	va_end(copy);
	if (n < 0)
		return vfprintf(stdout, fmt, ap);
	if (n > 0 && fwrite_unlocked(buf, 1, (size_t)n, stdout) != (size_t)n)
		return -1;
	return n;
}

/* The tables of the field formatters (nd-out.h), made when compiled. */
static constexpr struct nd_digit_tables make_digit_tables(void)
{
	struct nd_digit_tables t{};
	for (int i = 0; i < 100; i++) {
		t.pairs[2 * i] = (char)('0' + i / 10);
		t.pairs[2 * i + 1] = (char)('0' + i % 10);
	}
	for (int v = 0; v < 256; v++) {
		int n = 0;
		if (v >= 100)
			t.byte_text[v][n++] = (char)('0' + v / 100);
		if (v >= 10)
			t.byte_text[v][n++] = (char)('0' + v / 10 % 10);
		t.byte_text[v][n++] = (char)('0' + v % 10);
		t.byte_len[v] = (unsigned char)n;
		while (n < 4)
			t.byte_text[v][n++] = '.';
	}
	return t;
}

constexpr struct nd_digit_tables nd_digits = make_digit_tables();

void nd_out_write(const char *s, size_t n)
{
	if (n > 0)
		fwrite_unlocked(s, 1, n, stdout);
}

char *nd_fmt_ipv6(char *p, const unsigned char *a)
{
	static const char hexdigits[] = "0123456789abcdef";
	unsigned words[8];
	for (int i = 0; i < 8; i++)
		words[i] = (unsigned)a[2 * i] << 8 | a[2 * i + 1];

	/* The first longest run of zero groups; runs of one group stay. */
	int best = -1, best_len = 0;
	for (int i = 0; i < 8;) {
		if (words[i] != 0) {
			i++;
			continue;
		}
		int j = i;
		while (j < 8 && words[j] == 0)
			j++;
		if (j - i > best_len) {
			best = i;
			best_len = j - i;
		}
		i = j;
	}
	if (best_len < 2)
		best = -1;

	for (int i = 0; i < 8; i++) {
		if (best >= 0 && i >= best && i < best + best_len) {
			if (i == best)
				*p++ = ':';
			continue;
		}
		if (i != 0)
			*p++ = ':';
		if (i == 6 && best == 0 && (best_len == 6 || (best_len == 5 && words[5] == 0xffff)))
			return nd_fmt_ipv4(p, a + 12);
		const unsigned w = words[i];
		if (w >= 0x1000)
			*p++ = hexdigits[w >> 12];
		if (w >= 0x100)
			*p++ = hexdigits[(w >> 8) & 0xf];
		if (w >= 0x10)
			*p++ = hexdigits[(w >> 4) & 0xf];
		*p++ = hexdigits[w & 0xf];
	}
	if (best >= 0 && best + best_len == 8)
		*p++ = ':';
	return p;
}

int nd_printf(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	int n = nd_vprintf(fmt, ap);
	va_end(ap);
	return n;
}

int nd_snprintf(char *buf, size_t size, const char *fmt, ...)
{
	va_list ap, copy;
	va_start(ap, fmt);
	va_copy(copy, ap);
	int n = size > 0 ? nd_vformat(buf, size - 1, fmt, copy) : -1;
	va_end(copy);
	if (n >= 0)
		buf[n] = '\0';
	else
		n = vsnprintf(buf, size, fmt, ap);
	va_end(ap);
	return n;
}

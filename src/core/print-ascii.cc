/*
 * Hex and ASCII dumps of raw bytes: hex only (-x), hex with an ASCII column
 * (-X and undecoded payloads) and ASCII only (-A).  Callers pass lengths
 * that lie within the captured bytes.
 */
#include "netdissect.h"

#include <string.h>

enum {
	HEX_GROUPS_PER_LINE = 8,  /* pairs of bytes on one line */
	HEX_COLUMN_WIDTH = 40,	  /* 8 x " xxxx" */
};

static inline int is_graph(u_char c)
{
	return c > 0x20 && c < 0x7f;
}

/*
 * Dumps run for every byte of every packet under -x and -X, so each line is
 * built in a buffer and written at once instead of one formatted print per
 * byte pair.
 */
static const char hexdigits[] = "0123456789abcdef";

/* "0x%04x: " of the offset: four hex digits at least, more when needed. */
static size_t put_offset(char *out, u_int oset)
{
	char digits[8];
	size_t n = 0;
	do {
		digits[n++] = hexdigits[oset & 0xf];
		oset >>= 4;
	} while (oset != 0);
	while (n < 4)
		digits[n++] = '0';
	size_t len = 0;
	out[len++] = '0';
	out[len++] = 'x';
	while (n > 0)
		out[len++] = digits[--n];
	out[len++] = ':';
	out[len++] = ' ';
	return len;
}

static inline size_t put_byte(char *out, u_char c)
{
	out[0] = hexdigits[c >> 4];
	out[1] = hexdigits[c & 0xf];
	return 2;
}

void hex_print_with_offset(const char *ident, const u_char *cp, u_int length, u_int oset)
{
	/* offset (up to 12) + 8 groups of 5 */
	char line[16 + HEX_COLUMN_WIDTH];

	while (length > 0) {
		u_int n = length < 16 ? length : 16;
		size_t len = put_offset(line, oset);
		for (u_int i = 0; i < n; i += 2) {
			line[len++] = ' ';
			len += put_byte(line + len, cp[i]);
			if (i + 1 < n)
				len += put_byte(line + len, cp[i + 1]);
		}
		fputs(ident, stdout);
		fwrite(line, 1, len, stdout);
		cp += n;
		length -= n;
		oset += 16;
	}
}

void hex_print(const char *ident, const u_char *cp, u_int length)
{
	hex_print_with_offset(ident, cp, length, 0);
}

void hex_and_ascii_print_with_offset(const char *ident, const u_char *cp, u_int length,
    u_int oset)
{
	/* offset, the hex column padded to its width, two blanks, 16 characters */
	char line[16 + HEX_COLUMN_WIDTH + 2 + 16];

	while (length > 0) {
		u_int n = length < 16 ? length : 16;
		size_t len = put_offset(line, oset);
		size_t hex_start = len;
		for (u_int i = 0; i < n; i += 2) {
			line[len++] = ' ';
			len += put_byte(line + len, cp[i]);
			if (i + 1 < n)
				len += put_byte(line + len, cp[i + 1]);
		}
		while (len - hex_start < HEX_COLUMN_WIDTH)
			line[len++] = ' ';
		line[len++] = ' ';
		line[len++] = ' ';
		for (u_int i = 0; i < n; i++)
			line[len++] = is_graph(cp[i]) ? (char)cp[i] : '.';
		fputs(ident, stdout);
		fwrite(line, 1, len, stdout);
		cp += n;
		length -= n;
		oset += 16;
	}
}

void hex_and_ascii_print(const char *ident, const u_char *cp, u_int length)
{
	hex_and_ascii_print_with_offset(ident, cp, length, 0);
}

void ascii_print(const u_char *cp, u_int length)
{
	putchar('\n');
	for (u_int i = 0; i < length; i++) {
		u_char c = cp[i];
		if (is_graph(c) || c == '\t' || c == '\n' || c == '\r' || c == ' ')
			putchar(c);
		else
			putchar('.');
	}
}

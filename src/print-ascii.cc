/*
 * Hex and ASCII dumps of raw bytes: hex only (-x), hex with an ASCII column
 * (-X and undecoded payloads) and ASCII only (-A).  Callers pass lengths
 * that lie within the captured bytes.
 */
#include "netdissect.h"

#include <string.h>

// Turns raw bytes into hex lines labelled with an offset, hex lines with a character column beside
// them, or plain characters. The hex printers take the bytes in pairs, 16 bytes to a line, and
// then handle an odd last byte on its own. hex_print and hex_and_ascii_print start at offset 0
// through their _with_offset counterparts. Nothing is kept between calls.
enum {
	HEX_GROUPS_PER_LINE = 8,  /* pairs of bytes on one line */
	HEX_COLUMN_WIDTH = 40,	  /* 8 x " xxxx" */
};

static inline int is_graph(u_char c)
{
	return c > 0x20 && c < 0x7f;
}

void hex_print_with_offset(const char *ident, const u_char *cp, u_int length, u_int oset)
{
	u_int npairs = length / 2;
	u_int i;

	for (i = 0; i < npairs; i++) {
		if (i % HEX_GROUPS_PER_LINE == 0) {
			printf("%s0x%04x: ", ident, oset);
			oset += 16;
		}
		printf(" %02x%02x", cp[0], cp[1]);
		cp += 2;
	}
	if (length & 1) {
		// With 17 bytes the eight pairs fill one line and leave i at 8, so the last byte opens a
		// second line, labelled 0x0010.
		if (i % HEX_GROUPS_PER_LINE == 0)
			printf("%s0x%04x: ", ident, oset);
		printf(" %02x", cp[0]);
	}
}

void hex_print(const char *ident, const u_char *cp, u_int length)
{
	hex_print_with_offset(ident, cp, length, 0);
}

void hex_and_ascii_print_with_offset(const char *ident, const u_char *cp, u_int length,
    u_int oset)
{
	char hex[HEX_COLUMN_WIDTH + 1];
	char ascii[2 * HEX_GROUPS_PER_LINE + 1];
	size_t hlen = 0, alen = 0;
	u_int npairs = length / 2;

	for (u_int i = 0; i < npairs; i++) {
		u_char s1 = cp[0], s2 = cp[1];
		cp += 2;
		hlen += (size_t)snprintf(hex + hlen, sizeof(hex) - hlen, " %02x%02x", s1, s2);
		ascii[alen++] = is_graph(s1) ? (char)s1 : '.';
		ascii[alen++] = is_graph(s2) ? (char)s2 : '.';
		if (i % HEX_GROUPS_PER_LINE == HEX_GROUPS_PER_LINE - 1) {
			ascii[alen] = '\0';
			printf("%s0x%04x: %-*s  %s", ident, oset, HEX_COLUMN_WIDTH, hex, ascii);
			oset += 16;
			hlen = alen = 0;
			hex[0] = '\0';
		}
	}
	if (length & 1) {
		u_char s1 = cp[0];
		hlen += (size_t)snprintf(hex + hlen, sizeof(hex) - hlen, " %02x", s1);
		ascii[alen++] = is_graph(s1) ? (char)s1 : '.';
	}
	// A full line resets hlen, so this prints only a partial one: 16 bytes give no extra line and
	// 0 bytes print nothing.
	if (hlen > 0) {
		hex[hlen] = '\0';
		ascii[alen] = '\0';
		printf("%s0x%04x: %-*s  %s", ident, oset, HEX_COLUMN_WIDTH, hex, ascii);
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

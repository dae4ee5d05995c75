/*
 * The SMB field-format language and its helpers: strings in ASCII or
 * UTF-16LE, NetBIOS names, DOS and NT times, bit names, hex dumps, and the
 * error texts of SMB and NT status codes.
 */
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "print/smb.h"

// Turns packet bytes into text under the control of a format string. smb_fdata walks the format,
// prints literal text, obeys the characters that repeat, skip or stop, and hands the inside of a
// bracket pair to smb_fdata1, which prints the fields and returns the advanced position. NULL
// comes back up when the captured bytes run out, after the warning is printed, and the walk ends
// there. startbuf must be set before formatting, because string padding and name offsets are
// measured from it. A string length read by one directive stays in shared state for later ones,
// even across brackets.
const u_char *startbuf;
int smb_request;
// The functions below take the mode as a parameter and do not read this variable, so a caller can
// choose a mode for one call.
int unicodestr;

/* The length set by the l directives, used by c and C; kept across messages. */
static uint32_t stringlen;
/* Nesting of smb_fdata: the trailing dump is printed at depth 0 only. */
static int depth;

// Counts characters of output, not bytes of input: a UTF-16 string may use up to 2000 bytes before
// its text is cut.
#define MAX_UNISTR_SIZE 1000

// Starts with a newline because the captured bytes may run out in the middle of a printed line.
static const char short_packet[] =
	"\nWARNING: Short packet. Try increasing the snap length\n";

// Tests the ASCII range directly, so the result does not depend on the locale as isprint() would.
static int is_print(int c)
{
	return c >= 0x20 && c < 0x7f;
}

// The flag comes from the r directive. Bytes 12 34 give 0x3412 when it is clear and 0x1234 when it
// is set.
static uint16_t rd16(const u_char *p, int reverse)
{
	return reverse ? get_be16(p) : get_le16(p);
}

static uint32_t rd32(const u_char *p, int reverse)
{
	return reverse ? get_be32(p) : get_le32(p);
}

/* ---- Text ------------------------------------------------------------------ */

static void print_asc(const u_char *buf, int len)
{
	for (int i = 0; i < len; i++)
		safeputchar(buf[i]);
}

/*
 * "%-*.*s" of packet bytes: at most `n` bytes, ending at a zero byte, padded
 * to `width`; bytes that are not printable are escaped, never sent raw.
 */
static void print_padded(const u_char *s, int n, int width)
{
	// The count is of source bytes, not columns: a byte that fn_printn expands to several
	// characters still uses up one of width.
	int i = 0;
	for (; i < n && s[i] != '\0'; i++) {
		if (is_print(s[i]))
			putchar(s[i]);
		else
			fn_printn(s + i, 1, NULL);
	}
	for (; i < width; i++)
		putchar(' ');
}

// Names the type byte that ends a 16-byte NetBIOS name. print_name prints the number as well, so
// an unlisted type such as 0x42 still shows as "NameType=0x42 (Unknown)".
const char *name_type_str(int name_type)
{
	switch (name_type) {
	case 0:
		return "Workstation";
	case 0x03:
		return "Client?";
	case 0x20:
		return "Server";
	case 0x1d:
		return "Master Browser";
	case 0x1b:
		return "Domain Controller";
	case 0x1e:
		return "Browser Server";
	default:
		return "Unknown";
	}
}

// Hex dump with 16 bytes to a row, in two groups of 8, followed by the same bytes as text. Capture
// is tested byte by byte, so a cut packet still shows what is there, then the warning; the text
// column of the unfinished row is then left out.
void print_data(const u_char *buf, int len)
{
	int i = 0;

	if (len <= 0)
		return;
	if (!have_bytes(buf, 1))
		goto trunc;
	nd_printf("[%03X] ", i);
	for (i = 0; i < len;) {
		if (!have_bytes(buf + i, 1))
			goto trunc;
		nd_printf("%02X ", buf[i] & 0xff);
		i++;
		if (i % 8 == 0)
			nd_printf(" ");
		if (i % 16 == 0) {
			print_asc(&buf[i - 16], 8);
			nd_printf(" ");
			print_asc(&buf[i - 8], 8);
			nd_printf("\n");
			// The offset of the next row is printed only if a byte follows. A dump of exactly 16
			// bytes would otherwise end with an empty row.
			if (i < len)
				nd_printf("[%03X] ", i);
		}
	}
	// Pads a partial last row so that its text lines up with the full rows. With len 20, i % 16 is
	// 4, so 12 places of three blanks are filled.
	if (i % 16) {
		int n = 16 - (i % 16);
		nd_printf(" ");
		// More than 8 missing bytes means the first group was not completed, so the loop did not
		// print the blank after it; it is made up here.
		if (n > 8)
			nd_printf(" ");
		while (n--)
			nd_printf("   ");
		// Splits the text at 8 as in a full row: 11 leftover bytes print as 8, a blank and 3.
		n = i % 16 < 8 ? i % 16 : 8;
		print_asc(&buf[i - (i % 16)], n);
		nd_printf(" ");
		n = (i % 16) - n;
		if (n > 0)
			print_asc(&buf[i - n], n);
		nd_printf("\n");
	}
	return;
trunc:
	nd_printf("%s", short_packet);
}

// Walks the names with the bit number, lowest bit first. A name counts only when a bar ends it, so
// the last one needs its bar too; an empty name skips a bit. With attrib_fmt, 0x12 has bits 1 and
// 4 set and prints "HIDDEN DIR ".
static void write_bits(unsigned int val, const char *fmt)
{
	const char *p = fmt;
	unsigned int i = 0;

	for (;;) {
		const char *q = strchr(p, '|');
		if (q == NULL)
			break;
		size_t l = (size_t)(q - p);
		if (l != 0 && (val & (1u << i)))
			nd_printf("%.*s ", (int)l, p);
		p = q + 1;
		i++;
	}
}

/*
 * A string at s: NUL-terminated when *len is 0 (and *len becomes the bytes
 * it takes), else *len bytes.  In Unicode mode a pad byte that puts the
 * string at an even offset from the message start comes first, and *len
 * counts it, so that the next field starts after the string.  Returns the
 * text (printable characters, others as "."), or NULL when cut short.
 */
static const char *unistr(const u_char *s, uint32_t *len, int use_unicode)
{
	// Shared by successive calls: the returned text must be printed before unistr is called again.
	static char buf[MAX_UNISTR_SIZE + 1];
	size_t l = 0;
	uint32_t strsize, pad = 0;

	// UTF-16 strings in SMB are aligned relative to the message, not to the field, so the parity
	// is taken from startbuf.
	if (use_unicode && ((s - startbuf) % 2) != 0) {
		if (!have_bytes(s, 1))
			return NULL;
		s++;
		pad = 1;
	}
	// Measures the string first. The count for the caller includes the terminator, while strsize
	// leaves it out: "AB" takes n = 3 and strsize = 2 in ASCII, n = 6 and strsize = 4 in UTF-16. A
	// pad byte then raises the UTF-16 count to 7.
	if (*len == 0) {
		const u_char *sp = s;
		uint32_t n = 0;
		if (!use_unicode) {
			for (;;) {
				if (!have_bytes(sp, 1))
					return NULL;
				n += 1;
				if (sp[0] == 0)
					break;
				sp++;
			}
			strsize = n - 1;
		} else {
			for (;;) {
				if (!have_bytes(sp, 2))
					return NULL;
				n += 2;
				if (sp[0] == 0 && sp[1] == 0)
					break;
				sp += 2;
			}
			strsize = n - 2;
		}
		*len = n;
	} else {
		// For a counted string the caller's length is trusted only as a bound; the copy loops
		// below test capture before each read.
		strsize = *len;
	}
	*len += pad;

	if (!use_unicode) {
		while (strsize != 0) {
			if (!have_bytes(s, 1))
				return NULL;
			// Stops copying but leaves *len alone, so the caller still steps over the whole
			// string.
			if (l >= MAX_UNISTR_SIZE)
				break;
			if (is_print(s[0])) {
				buf[l] = (char)s[0];
			} else {
				// A zero inside a counted string ends the text early. The field keeps its full
				// length, so fixed-size fields filled up with zeros are stepped over correctly.
				if (s[0] == 0)
					break;
				buf[l] = '.';
			}
			l++;
			s++;
			strsize--;
		}
	} else {
		while (strsize != 0) {
			// An odd byte at the end cannot form a UTF-16 unit. Without this stop, strsize would
			// wrap below zero on the next subtraction.
			if (strsize == 1)
				break;
			if (!have_bytes(s, 2))
				return NULL;
			if (l >= MAX_UNISTR_SIZE)
				break;
			// Only units in the printable ASCII range are shown as themselves: 41 00 becomes "A",
			// while 41 01 becomes ".".
			if (s[1] == 0 && is_print(s[0])) {
				buf[l] = (char)s[0];
			} else {
				if (s[0] == 0 && s[1] == 0)
					break;
				buf[l] = '.';
			}
			l++;
			s += 2;
			strsize -= 2;
		}
	}
	buf[l] = 0;
	return buf;
}

/* ---- NetBIOS names -------------------------------------------------------------- */

/* The name at buf + ofs, following one compression pointer. */
static const u_char *name_ptr(const u_char *buf, int ofs, const u_char *maxbuf)
{
	const u_char *p = buf + ofs;
	if (p >= maxbuf || !have_bytes(p, 1))
		return NULL;
	// Two high bits set mark a pointer; the other 14 bits are an offset from buf. Bytes C0 0C lead
	// to buf + 12. The target is checked against both the message end and the capture, since the
	// offset comes from the packet.
	if ((p[0] & 0xc0) == 0xc0) {
		if (!have_bytes(p, 2) || p + 1 >= maxbuf)
			return NULL;
		const u_int l = get_be16(p) & 0x3fff;
		if (l == 0)
			return NULL; /* a pointer to the start of the message: a loop */
		p = buf + l;
		if (p >= maxbuf || !have_bytes(p, 1))
			return NULL;
	}
	return p;
}

/* Decodes the first-level encoding; the type (last byte), or -1 when cut. */
static int name_interpret(const u_char *in, const u_char *maxbuf, char *out)
{
	if (in >= maxbuf || !have_bytes(in, 1))
		return -1;
	// The length byte counts encoded letters, two to a decoded byte: 32 letters give the usual 16
	// bytes.
	int len = in[0] / 2;
	in++;
	*out = 0;
	// Caps the output at 30 bytes plus the terminator. A length outside the range yields an empty
	// name of type 0, not a failure, so the caller goes on printing.
	if (len > 30 || len < 1)
		return 0;
	char *o = out;
	while (len--) {
		if (!have_bytes(in, 2) || in + 1 >= maxbuf)
			return -1;
		// Each letter from A to P carries four bits, the high half first: "CA" is (2 << 4) + 0 =
		// 0x20, a blank. Another letter gives up the whole name but is not treated as a cut
		// packet.
		if (in[0] < 'A' || in[0] > 'P' || in[1] < 'A' || in[1] > 'P') {
			*out = 0;
			return 0;
		}
		*o++ = (char)(((in[0] - 'A') << 4) + (in[1] - 'A'));
		in += 2;
	}
	*o = 0;
	// len was at least 1, so there is a byte before the terminator. The cast keeps types from 0x80
	// up from turning negative and being taken for the -1 of a cut name.
	return (u_char)o[-1];
}

static int name_extract(const u_char *buf, int ofs, const u_char *maxbuf, char *name)
{
	const u_char *p = name_ptr(buf, ofs, maxbuf);
	if (p == NULL)
		return -1;
	name[0] = '\0';
	return name_interpret(p, maxbuf, name);
}

/* The bytes a name takes where it stands, or -1 when cut. */
static int name_len(const u_char *s, const u_char *maxbuf)
{
	const u_char *s0 = s;
	if (s >= maxbuf || !have_bytes(s, 1))
		return -1;
	// A pointer takes two bytes in place, however long the name it leads to.
	if ((s[0] & 0xc0) == 0xc0)
		return 2;
	while (s[0] != 0) {
		// Steps over one label and its length byte. The position grows by at least 1 each time and
		// is checked against maxbuf, so the loop ends. A 32-letter name takes 1 + 32 + 1 = 34
		// bytes.
		s += s[0] + 1;
		if (s >= maxbuf || !have_bytes(s, 1))
			return -1;
	}
	return (int)(s - s0) + 1;
}

/* "%-15.15s NameType=0x%02X (%s)" */
static void print_name(const u_char *name, int type)
{
	// The 16th byte is the type, not text, so the name stops at 15.
	print_padded(name, 15, 15);
	nd_printf(" NameType=0x%02X (%s)", type, name_type_str(type));
}

/* ---- Times ------------------------------------------------------------------------ */

static void interpret_dos_date(uint32_t date, struct tm *tp)
{
	uint32_t p0 = date & 0xff, p1 = (date >> 8) & 0xff, p2 = (date >> 16) & 0xff,
		 p3 = (date >> 24) & 0xff;

	// Low half is the time and high half the date: seconds in steps of two, month from 1, years
	// from 1980. 0x2C216000 gives hour 0x60 >> 3 = 12, day 1, month 1 - 1 = 0 and year 22 + 80 =
	// 102, which is noon on 1 January 2002 in struct tm terms.
	tp->tm_sec = 2 * (int)(p0 & 0x1f);
	tp->tm_min = (int)(((p0 >> 5) & 0xff) + ((p1 & 0x7) << 3));
	tp->tm_hour = (int)((p1 >> 3) & 0xff);
	tp->tm_mday = (int)(p2 & 0x1f);
	tp->tm_mon = (int)(((p2 >> 5) & 0xff) + ((p3 & 0x1) << 3)) - 1;
	tp->tm_year = (int)(((p3 >> 1) & 0xff) + 80);
}

static time_t int_unix_date(uint32_t dos_date)
{
	struct tm t;

	// Zero has no valid day or month, so it is passed on as 0, which print_time shows as NULL.
	if (dos_date == 0)
		return 0;
	memset(&t, 0, sizeof(t));
	interpret_dos_date(dos_date, &t);
	t.tm_wday = 1;
	t.tm_yday = 1;
	// Lets mktime work out daylight saving time for that date. mktime ignores the weekday and day
	// of the year set above.
	t.tm_isdst = -1;
	return mktime(&t);
}

static time_t make_unix_date(const u_char *date_ptr)
{
	return int_unix_date(get_le32(date_ptr));
}

/* As make_unix_date, the date half first. */
static time_t make_unix_date2(const u_char *date_ptr)
{
	uint32_t x = get_le32(date_ptr);
	// Swaps the 16-bit halves: 0x60002C21 becomes 0x2C216000, the order interpret_dos_date
	// expects.
	uint32_t x2 = ((x & 0xffff) << 16) | ((x & 0xffff0000) >> 16);
	return int_unix_date(x2);
}

/* An NT time, 100 ns since 1601, from its upper 40 bits. */
static time_t interpret_long_date(const u_char *p)
{
	// Dropping the low 24 bits leaves units of 2^24 * 100 ns, about 1.68 seconds, so the printed
	// seconds are approximate.
	double d = ((double)get_le32(p + 4) * 256.0 + p[3]) * (1.0e-7 * (1 << 24));
	// 369 years of 365.25 days are 134777.25 days, but 1601 to 1970 has 134774; the next line
	// gives the extra 3 days and 6 hours back.
	d -= 369.0 * 365.25 * 24 * 60 * 60;
	d += (3 * 24 * 60 * 60 + 6 * 60 * 60 + 2);
	// Times before 1970 become 0 and so print as NULL.
	if (d < 0)
		return 0;
	return (time_t)d;
}

static void print_time(time_t t)
{
	if (t == 0) {
		// asctime_r ends its text with a newline, so the other outcomes print one too and a format
		// needs none after a T field.
		nd_printf("NULL\n");
		return;
	}
	struct tm tm;
	char buf[64];
	if (localtime_r(&t, &tm) == NULL || asctime_r(&tm, buf) == NULL) {
		nd_printf("(Can't convert time)\n");
		return;
	}
	nd_printf("%s", buf);
}

/* ---- The field printers ------------------------------------------------------------ */

static const char attrib_fmt[] = "READONLY|HIDDEN|SYSTEM|VOLUME|DIR|ARCHIVE|";

/*
 * The directives of one bracketed field list:
 *   a A      attribute bits of a byte / 16-bit value
 *   {..}     bit names of a byte, separated by vertical bars
 *   Pn       skip n bytes
 *   r        toggle big-endian reading
 *   b d D L M  numbers of 1, 2, 4 and 8 bytes, decimal and hex
 *   B w W    1, 2, 4 bytes in hex
 *   lb ld lD set the string length
 *   S R Z Y C  strings (Unicode, single-byte, buffer-format, counted)
 *   sn c     text of n / the set string length
 *   hn       n bytes in hex
 *   n1 n2    NetBIOS names, encoded and raw
 *   T1 T2 T3 DOS dates and NT times
 */
static const u_char *smb_fdata1(const u_char *buf, const char *fmt, const u_char *maxbuf,
    int unicode)
{
	// Local to one bracket pair: a later bracket starts little-endian again, whatever r did here.
	int reverse = 0;

	// The end of the data is tested between directives, while have_bytes guards the reads within
	// one. A field that starts before maxbuf may therefore finish beyond it, which is why the end
	// tests use >= and not ==.
	while (*fmt && buf < maxbuf) {
		switch (*fmt) {
		case 'a':
			if (!have_bytes(buf, 1))
				goto trunc;
			write_bits(buf[0], attrib_fmt);
			buf++;
			fmt++;
			break;
		case 'A':
			if (!have_bytes(buf, 2))
				goto trunc;
			write_bits(get_le16(buf), attrib_fmt);
			buf += 2;
			fmt++;
			break;
		case '{': {
			char bitfmt[128];
			// Copies the names out so that write_bits sees a terminated string. A missing brace
			// makes the rest of the format the name list, and text over 127 characters is cut.
			const char *p = strchr(++fmt, '}');
			size_t l = p != NULL ? (size_t)(p - fmt) : strlen(fmt);
			if (l > sizeof(bitfmt) - 1)
				l = sizeof(bitfmt) - 1;
			memcpy(bitfmt, fmt, l);
			bitfmt[l] = '\0';
			fmt = p != NULL ? p + 1 : fmt + strlen(fmt);
			if (!have_bytes(buf, 1))
				goto trunc;
			write_bits(buf[0], bitfmt);
			buf++;
			break;
		}
		case 'P': {
			int l = atoi(fmt + 1);
			// Checked before moving, so that buf does not pass the captured bytes. P without
			// digits skips nothing, as atoi gives 0.
			if (!have_bytes(buf, (size_t)l))
				goto trunc;
			buf += l;
			fmt++;
			while (isdigit((u_char)*fmt))
				fmt++;
			break;
		}
		case 'r':
			reverse = !reverse;
			fmt++;
			break;
		case 'b': {
			if (!have_bytes(buf, 1))
				goto trunc;
			unsigned int x = buf[0];
			nd_printf("%u (0x%x)", x, x);
			buf += 1;
			fmt++;
			break;
		}
		case 'd': {
			if (!have_bytes(buf, 2))
				goto trunc;
			unsigned int x = rd16(buf, reverse);
			nd_printf("%d (0x%x)", x, x);
			buf += 2;
			fmt++;
			break;
		}
		case 'D': {
			if (!have_bytes(buf, 4))
				goto trunc;
			unsigned int x = rd32(buf, reverse);
			nd_printf("%d (0x%x)", x, x);
			buf += 4;
			fmt++;
			break;
		}
		case 'L': {
			if (!have_bytes(buf, 8))
				goto trunc;
			uint64_t x = reverse ? get_be64(buf) : get_le64(buf);
			nd_printf("%llu (0x%llx)", (unsigned long long)x, (unsigned long long)x);
			buf += 8;
			fmt++;
			break;
		}
		case 'M': {
			if (!have_bytes(buf, 8))
				goto trunc;
			// The half that comes first is the high one, unlike L; r changes the byte order inside
			// the halves but not their order.
			uint64_t x = (uint64_t)rd32(buf, reverse) << 32 | rd32(buf + 4, reverse);
			nd_printf("%llu (0x%llx)", (unsigned long long)x, (unsigned long long)x);
			buf += 8;
			fmt++;
			break;
		}
		case 'B': {
			if (!have_bytes(buf, 1))
				goto trunc;
			nd_printf("0x%X", buf[0]);
			buf += 1;
			fmt++;
			break;
		}
		case 'w': {
			if (!have_bytes(buf, 2))
				goto trunc;
			nd_printf("0x%X", rd16(buf, reverse));
			buf += 2;
			fmt++;
			break;
		}
		case 'W': {
			if (!have_bytes(buf, 4))
				goto trunc;
			nd_printf("0x%X", rd32(buf, reverse));
			buf += 4;
			fmt++;
			break;
		}
		case 'l':
			fmt++;
			switch (*fmt) {
			case 'b':
				if (!have_bytes(buf, 1))
					goto trunc;
				stringlen = buf[0];
				nd_printf("%u", stringlen);
				buf += 1;
				break;
			case 'd':
				if (!have_bytes(buf, 2))
					goto trunc;
				stringlen = rd16(buf, reverse);
				nd_printf("%u", stringlen);
				buf += 2;
				break;
			case 'D':
				if (!have_bytes(buf, 4))
					goto trunc;
				stringlen = rd32(buf, reverse);
				nd_printf("%u", stringlen);
				buf += 4;
				break;
			default:
				break;
			}
			// An unknown letter after l is skipped without reading data; the test keeps fmt from
			// passing the terminator when l is the last character.
			if (*fmt)
				fmt++;
			break;
		case 'S':
		case 'R': {
			uint32_t len = 0;
			const char *s = unistr(buf, &len, *fmt == 'R' ? 0 : unicode);
			if (s == NULL)
				goto trunc;
			nd_printf("%s", s);
			buf += len;
			fmt++;
			break;
		}
		case 'Z':
		case 'Y': {
			if (!have_bytes(buf, 1))
				goto trunc;
			if (buf[0] != 4 && buf[0] != 2) {
				nd_printf("Error! ASCIIZ buffer of type %u", buf[0]);
				// Returning maxbuf makes the later brackets in smb_fdata find no data, and leaves
				// nothing for the trailing dump.
				return maxbuf; /* give up on the rest */
			}
			uint32_t len = 0;
			const char *s = unistr(buf + 1, &len, *fmt == 'Y' ? 0 : unicode);
			if (s == NULL)
				goto trunc;
			nd_printf("%s", s);
			// The 1 is the type byte; len already holds the terminator and a pad byte, if there
			// was one.
			buf += len + 1;
			fmt++;
			break;
		}
		case 's': {
			int l = atoi(fmt + 1);
			if (!have_bytes(buf, (size_t)l))
				goto trunc;
			print_padded(buf, l, l);
			buf += l;
			fmt++;
			while (isdigit((u_char)*fmt))
				fmt++;
			break;
		}
		case 'c': {
			// stringlen comes from the packet, so it is checked here before print_padded reads
			// that many bytes.
			if (!have_bytes(buf, stringlen))
				goto trunc;
			print_padded(buf, (int)stringlen, (int)stringlen);
			buf += stringlen;
			fmt++;
			while (isdigit((u_char)*fmt))
				fmt++;
			break;
		}
		case 'C': {
			// A copy, because unistr adds the pad byte to it. A stringlen of 0 makes unistr look
			// for a terminator instead, and the size it finds is then stored for later fields.
			uint32_t len = stringlen;
			const char *s = unistr(buf, &len, unicode);
			if (s == NULL)
				goto trunc;
			nd_printf("%s", s);
			if (stringlen == 0)
				stringlen = len;
			buf += len;
			fmt++;
			break;
		}
		case 'h': {
			int l = atoi(fmt + 1);
			if (!have_bytes(buf, (size_t)l))
				goto trunc;
			while (l-- > 0)
				nd_printf("%02x", *buf++);
			fmt++;
			while (isdigit((u_char)*fmt))
				fmt++;
			break;
		}
		case 'n': {
			int t = atoi(fmt + 1);
			char nbuf[255];
			switch (t) {
			case 1: {
				// The offset is taken from startbuf because compression pointers count from the
				// message start. nbuf is ample: name_interpret writes at most 31 bytes.
				int name_type = name_extract(startbuf, (int)(buf - startbuf), maxbuf, nbuf);
				if (name_type < 0)
					goto trunc;
				// Moves past the name where it stands, not where a pointer led, so the next field
				// starts in the right place.
				int len = name_len(buf, maxbuf);
				if (len < 0)
					goto trunc;
				buf += len;
				print_name((const u_char *)nbuf, name_type);
				break;
			}
			case 2:
				if (!have_bytes(buf, 16))
					goto trunc;
				print_name(buf, buf[15]);
				buf += 16;
				break;
			default:
				break;
			}
			fmt++;
			while (isdigit((u_char)*fmt))
				fmt++;
			break;
		}
		case 'T': {
			time_t t = 0;
			switch (atoi(fmt + 1)) {
			case 1:
			case 2: {
				if (!have_bytes(buf, 4))
					goto trunc;
				uint32_t x = get_le32(buf);
				// Zero and all ones leave t at 0, which prints as NULL instead of a made-up date.
				if (x != 0 && x != 0xffffffff)
					t = atoi(fmt + 1) == 1 ? make_unix_date(buf) : make_unix_date2(buf);
				buf += 4;
				break;
			}
			case 3:
				if (!have_bytes(buf, 8))
					goto trunc;
				t = interpret_long_date(buf);
				buf += 8;
				break;
			default:
				break;
			}
			print_time(t);
			fmt++;
			while (isdigit((u_char)*fmt))
				fmt++;
			break;
		}
		default:
			putchar(*fmt);
			fmt++;
			break;
		}
	}
	// Tells the reader that fields of this bracket were left unprinted. Brackets that follow stop
	// silently in smb_fdata.
	if (buf >= maxbuf && *fmt)
		nd_printf("END OF BUFFER\n");
	return buf;

trunc:
	nd_printf("%s", short_packet);
	return NULL;
}

// Prints one structure and returns the position after it, or NULL when a field was cut short.
// Bytes left over at the outermost level are dumped in hex, so data the format does not cover
// stays visible.
const u_char *smb_fdata(const u_char *buf, const char *fmt, const u_char *maxbuf,
    int unicode)
{
	while (*fmt) {
		switch (*fmt) {
		case '*':
			// The rest of the format is applied again and again until the data ends. Raising depth
			// keeps each round from dumping, and so consuming, what the next round has to read.
			fmt++;
			while (buf < maxbuf) {
				depth++;
				const u_char *buf2 = smb_fdata(buf, fmt, maxbuf, unicode);
				depth--;
				if (buf2 == NULL)
					return NULL;
				// A round that consumed nothing would repeat without end.
				if (buf2 == buf)
					return buf;
				buf = buf2;
			}
			return buf;
		// Marks a point where the data may end: with none left, the text after it is not printed
		// either.
		case '|':
			fmt++;
			if (buf >= maxbuf)
				return buf;
			break;
		case '%':
			fmt++;
			// Drops the remaining data, so the closing dump finds nothing; literal text after it
			// still prints.
			buf = maxbuf;
			break;
		case '#':
			fmt++;
			// Returns at once, without the dump, so the caller can go on parsing from here.
			return buf;
		case '[': {
			char s[128];
			fmt++;
			if (buf >= maxbuf)
				return buf;
			const char *p = strchr(fmt, ']');
			// The text and its terminator must fit in s, so at most 127 characters; a longer or
			// unclosed bracket ends the formatting.
			if (p == NULL || (size_t)(p - fmt + 1) > sizeof(s))
				return buf;
			memcpy(s, fmt, (size_t)(p - fmt));
			s[p - fmt] = '\0';
			fmt = p + 1;
			buf = smb_fdata1(buf, s, maxbuf, unicode);
			if (buf == NULL)
				return NULL;
			break;
		}
		default:
			putchar(*fmt);
			fmt++;
			break;
		}
	}
	if (depth == 0 && buf < maxbuf) {
		size_t len = (size_t)(maxbuf - buf);
		nd_printf("Data: (%lu bytes)\n", (unsigned long)len);
		print_data(buf, (int)len);
		// The dumped bytes count as consumed. This holds even if print_data met the end of the
		// capture, since it reports that only in its output.
		return buf + len;
	}
	return buf;
}

/* ---- Error texts ------------------------------------------------------------------- */

struct err_code_struct {
	// A NULL name ends a table. The search tests the name, not the code, so the -1 beside it
	// cannot match by accident.
	const char *name;
	int code;
	const char *message;
};

// Numbers have a meaning only within their class: 2 is ERRbadfile here but ERRbadpw in
// server_msgs.
static const struct err_code_struct dos_msgs[] = {
	{"ERRbadfunc", 1, "Invalid function."},
	{"ERRbadfile", 2, "File not found."},
	{"ERRbadpath", 3, "Directory invalid."},
	{"ERRnofids", 4, "No file descriptors available"},
	{"ERRnoaccess", 5, "Access denied."},
	{"ERRbadfid", 6, "Invalid file handle."},
	{"ERRbadmcb", 7, "Memory control blocks destroyed."},
	{"ERRnomem", 8, "Insufficient server memory to perform the requested function."},
	{"ERRbadmem", 9, "Invalid memory block address."},
	{"ERRbadenv", 10, "Invalid environment."},
	{"ERRbadformat", 11, "Invalid format."},
	{"ERRbadaccess", 12, "Invalid open mode."},
	{"ERRbaddata", 13, "Invalid data."},
	{"ERR", 14, "reserved."},
	{"ERRbaddrive", 15, "Invalid drive specified."},
	{"ERRremcd", 16, "A Delete Directory request attempted to remove the server's current directory."},
	{"ERRdiffdevice", 17, "Not same device."},
	{"ERRnofiles", 18, "A File Search command can find no more files matching the specified criteria."},
	{"ERRbadshare", 32, "The sharing mode specified for an Open conflicts with existing FIDs on the file."},
	{"ERRlock", 33, "A Lock request conflicted with an existing lock or specified an invalid mode, or an Unlock requested attempted to remove a lock held by another process."},
	{"ERRfilexists", 80, "The file named in a Create Directory, Make New File or Link request already exists."},
	{"ERRbadpipe", 230, "Pipe invalid."},
	{"ERRpipebusy", 231, "All instances of the requested pipe are busy."},
	{"ERRpipeclosing", 232, "Pipe close in progress."},
	{"ERRnotconnected", 233, "No process on other end of pipe."},
	{"ERRmoredata", 234, "There is more data to be returned."},
	{NULL, -1, NULL},
};
static const struct err_code_struct server_msgs[] = {
	{"ERRerror", 1, "Non-specific error code."},
	{"ERRbadpw", 2, "Bad password - name/password pair in a Tree Connect or Session Setup are invalid."},
	{"ERRbadtype", 3, "reserved."},
	{"ERRaccess", 4, "The requester does not have the necessary access rights within the specified context for the requested function. The context is defined by the TID or the UID."},
	{"ERRinvnid", 5, "The tree ID (TID) specified in a command was invalid."},
	{"ERRinvnetname", 6, "Invalid network name in tree connect."},
	{"ERRinvdevice", 7, "Invalid device - printer request made to non-printer connection or non-printer request made to printer connection."},
	{"ERRqfull", 49, "Print queue full (files) -- returned by open print file."},
	{"ERRqtoobig", 50, "Print queue full -- no space."},
	{"ERRqeof", 51, "EOF on print queue dump."},
	{"ERRinvpfid", 52, "Invalid print file FID."},
	{"ERRsmbcmd", 64, "The server did not recognize the command received."},
	{"ERRsrverror", 65, "The server encountered an internal error, e.g., system file unavailable."},
	{"ERRfilespecs", 67, "The file handle (FID) and pathname parameters contained an invalid combination of values."},
	{"ERRreserved", 68, "reserved."},
	{"ERRbadpermits", 69, "The access permissions specified for a file or directory are not a valid combination.  The server cannot set the requested attribute."},
	{"ERRreserved", 70, "reserved."},
	{"ERRsetattrmode", 71, "The attribute mode in the Set File Attribute request is invalid."},
	{"ERRpaused", 81, "Server is paused."},
	{"ERRmsgoff", 82, "Not receiving messages."},
	{"ERRnoroom", 83, "No room to buffer message."},
	{"ERRrmuns", 87, "Too many remote user names."},
	{"ERRtimeout", 88, "Operation timed out."},
	{"ERRnoresource", 89, "No resources currently available for request."},
	{"ERRtoomanyuids", 90, "Too many UIDs active on this session."},
	{"ERRbaduid", 91, "The UID is not known as a valid ID on this session."},
	{"ERRusempx", 250, "Temp unable to support Raw, use MPX mode."},
	{"ERRusestd", 251, "Temp unable to support Raw, use standard read/write."},
	{"ERRcontmpx", 252, "Continue in MPX mode."},
	{"ERRreserved", 253, "reserved."},
	{"ERRreserved", 254, "reserved."},
	{"ERRnosupport", 65535, "Function not supported."},
	{NULL, -1, NULL},
};
static const struct err_code_struct hard_msgs[] = {
	{"ERRnowrite", 19, "Attempt to write on write-protected diskette."},
	{"ERRbadunit", 20, "Unknown unit."},
	{"ERRnotready", 21, "Drive not ready."},
	{"ERRbadcmd", 22, "Unknown command."},
	{"ERRdata", 23, "Data error (CRC)."},
	{"ERRbadreq", 24, "Bad request structure length."},
	{"ERRseek", 25, "Seek error."},
	{"ERRbadmedia", 26, "Unknown media type."},
	{"ERRbadsector", 27, "Sector not found."},
	{"ERRnopaper", 28, "Printer out of paper."},
	{"ERRwrite", 29, "Write fault."},
	{"ERRread", 30, "Read fault."},
	{"ERRgeneral", 31, "General failure."},
	{"ERRbadshare", 32, "A open conflicts with an existing open."},
	{"ERRlock", 33, "A Lock request conflicted with an existing lock or specified an invalid mode, or an Unlock requested attempted to remove a lock held by another process."},
	{"ERRwrongdisk", 34, "The wrong disk was found in a drive."},
	{"ERRFCBUnavail", 35, "No FCBs are available to process request."},
	{"ERRsharebufexc", 36, "A sharing buffer has been exceeded."},
	{NULL, -1, NULL},
};

static const struct {
	int code;
	const char *e_class;
	// NULL for a class without a table of its own; its errors are printed by number.
	const struct err_code_struct *err_msgs;
} err_classes[] = {
	{0, "SUCCESS", NULL},
	{0x01, "ERRDOS", dos_msgs},
	{0x02, "ERRSRV", server_msgs},
	{0x03, "ERRHRD", hard_msgs},
	{0x04, "ERRXOS", NULL},
	{0xE1, "ERRRMX1", NULL},
	{0xE2, "ERRRMX2", NULL},
	{0xE3, "ERRRMX3", NULL},
	{0xFF, "ERRCMD", NULL},
	{-1, NULL, NULL},
};

// Finds the class, then the number in its table. (1, 2) gives "ERRDOS - ERRbadfile (File not
// found.)", (4, 5) gives "ERRXOS - 5", and an unlisted class such as 9 gives "ERROR: Unknown error
// (9,1)" for number 1. The result lies in a static buffer that the next call overwrites.
const char *smb_errstr(int classnum, int num)
{
	static char ret[128];

	for (int i = 0; err_classes[i].e_class != NULL; i++) {
		if (err_classes[i].code != classnum)
			continue;
		const struct err_code_struct *err = err_classes[i].err_msgs;
		if (err != NULL) {
			for (int j = 0; err[j].name != NULL; j++) {
				if (num == err[j].code) {
					nd_snprintf(ret, sizeof(ret), "%s - %s (%s)", err_classes[i].e_class,
					    err[j].name, err[j].message);
					return ret;
				}
			}
		}
		nd_snprintf(ret, sizeof(ret), "%s - %d", err_classes[i].e_class, num);
		return ret;
	}
	nd_snprintf(ret, sizeof(ret), "ERROR: Unknown error (%d,%d)", classnum, num);
	return ret;
}

// Searches nt_errors from the start up to its NULL name, so the table needs no order. An unlisted
// code is returned as eight hex digits in a static buffer, valid until the next unlisted code.
const char *nt_errstr(uint32_t err)
{
	static char ret[128];

	for (int i = 0; nt_errors[i].name != NULL; i++)
		if (err == nt_errors[i].code)
			return nt_errors[i].name;
	nd_snprintf(ret, sizeof(ret), "0x%08x", err);
	return ret;
}

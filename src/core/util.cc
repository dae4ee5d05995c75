/*
 * Printing helpers shared by every printer: safe text output, timestamps,
 * value-to-name tables, prefix lengths, diagnostics, the filter text from a
 * file or from the command line, and the one dissection context.
 */
#include "netdissect.h"
#include "nd-out.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Turns packet values into text and holds the state the printers share. Packet text goes to stdout
// through stdio and nd_printf, while every diagnostic passes through vdiag to stderr. The time and
// name formatters hand back static buffers or table strings, so a result must be printed or copied
// before later calls reuse its buffer. Time output depends on thiszone and gndo->ndo_tflag, and
// print_unknown_data on gndo->ndo_snapend, so these have to be set before a packet is printed.
netdissect_options Gndo;
netdissect_options *gndo = &Gndo;
char *program_name;
// Seconds to add to UTC to get local time, positive east of Greenwich, with the sign that
// gmt2local returns.
int32_t thiszone;

static const char *prog(void)
{
	return program_name != NULL ? program_name : "wiretale";
}

/* ---- Safe text output --------------------------------------------------- */

static inline int is_print7(int c)
{
	return c >= 0x20 && c < 0x7f;
}

/* High bit as "M-", control characters as "^X", then the character. */
static void put_escaped(u_char c)
{
	if (c & 0x80) {
		fputs("M-", stdout);
		c &= 0x7f;
	}
	if (!is_print7(c)) {
		putchar('^');
		// Flipping this bit maps a control code to its letter and DEL to '?': 0x8a prints as M-^J
		// and 0x7f as ^?.
		c ^= 0x40;
	}
	putchar(c);
}

// Returns 0 once a NUL is found and 1 if ep comes first, which callers can take as truncation.
// With a NULL ep nothing bounds the scan, so the string must then hold a NUL.
int fn_print(const u_char *s, const u_char *ep)
{
	for (;;) {
		if (ep != NULL && s >= ep)
			return 1;
		u_char c = *s++;
		if (c == '\0')
			return 0;
		put_escaped(c);
	}
}

// Unlike fn_print, a NUL does not end the text here: it is printed as ^@ and counts towards n.
int fn_printn(const u_char *s, u_int n, const u_char *ep)
{
	for (; n > 0; n--) {
		if (ep != NULL && s >= ep)
			return 1;
		put_escaped(*s++);
	}
	return 0;
}

// Stops at a NUL or after n bytes, whichever is first, and returns 0 for both; 1 means ep was
// reached before either.
int fn_printzp(const u_char *s, u_int n, const u_char *ep)
{
	for (; n > 0; n--) {
		if (ep != NULL && s >= ep)
			return 1;
		u_char c = *s++;
		if (c == '\0')
			return 0;
		put_escaped(c);
	}
	return 0;
}

void safeputchar(int c)
{
	// A sign-extended char is cut back to its byte, so -1 prints as \0xff.
	u_int ch = (u_int)c & 0xff;
	if (ch < 0x80 && is_print7((int)ch))
		putchar((int)ch);
	else
		nd_printf("\\0x%02x", ch);
}

void safeputs(const char *s, int maxlen)
{
	// The count is tested before the byte is read, so s needs no NUL when it holds maxlen bytes.
	for (int i = 0; i < maxlen && s[i] != '\0'; i++)
		safeputchar((u_char)s[i]);
}

/* ---- Timestamps ----------------------------------------------------------- */

/*
 * Hours are not bounded (a delta of days prints as 100:00:00.000000 and
 * more), so the buffer has room for the widest int.
 */
static const char *hms_format(int64_t sec, u_int usec)
{
	static char buf[40];
	nd_snprintf(buf, sizeof(buf), "%02lld:%02lld:%02lld.%06u", (long long)(sec / 3600),
	    (long long)((sec % 3600) / 60), (long long)(sec % 60), usec);
	return buf;
}

const char *ts_format(int sec, int usec)
{
	return hms_format(sec, (u_int)usec);
}

/* Seconds of the time of day, local by thiszone. */
static int time_of_day(time_t sec)
{
	// The sum is made in 64 bits, and a C remainder keeps the sign of the dividend. With sec 0 and
	// thiszone -3600 it is -3600, which the correction below turns into 82800, or 23:00:00.
	int64_t s = ((int64_t)sec + thiszone) % 86400;
	if (s < 0)
		s += 86400;
	return (int)s;
}

void ts_print(const struct timeval *tvp)
{
	/* Base of the deltas of -ttt and -ttttt; set by the first packet. */
	static int b_set;
	static int32_t b_sec;
	static int32_t b_usec;

	switch (gndo->ndo_tflag) {
	case 0: {
		/*
		 * "HH:MM:SS" changes once a second: it is formatted again only
		 * when the second of the day changes.  A damaged savefile's
		 * microseconds of a second or more take the general road.
		 */
		static int hms_sec = -1;
		// Holds exactly the eight characters without a NUL. The time of day is 0 to 86399, so the
		// starting hms_sec of -1 never matches and the first packet fills the buffer.
		static char hms[8];
		const int sec = time_of_day(tvp->tv_sec);
		// A negative value becomes a huge unsigned one, so the single comparison below catches it
		// along with values that are too large.
		const uint32_t usec = (uint32_t)(int)tvp->tv_usec;
		if (usec >= 1000000) {
			nd_printf("%s ", ts_format(sec, (int)tvp->tv_usec));
			break;
		}
		if (sec != hms_sec) {
			memcpy(hms, hms_format(sec, 0), sizeof(hms));
			hms_sec = sec;
		}
		// At most 16 bytes are written: eight for the time, the dot, six digits and the blank. The
		// range check above keeps the fraction to six digits.
		nd_out_field<sizeof(hms) + 8>([usec](char *p) {
			memcpy(p, hms, sizeof(hms));
			p += sizeof(hms);
			*p++ = '.';
			p = nd_fmt_06u(p, usec);
			*p++ = ' ';
			return p;
		});
		break;
	}
	case 1:
		break;
	case 2:
		nd_printf("%u.%06u ", (uint32_t)tvp->tv_sec, (uint32_t)tvp->tv_usec);
		break;
	case 3:
	case 5: {
		if (!b_set) {
			b_set = 1;
			b_sec = (int32_t)tvp->tv_sec;
			b_usec = (int32_t)tvp->tv_usec;
		}
		/*
		 * Seconds wrap as 32-bit values.  The microsecond part is brought
		 * into 0 to 999999 in 64 bits: any timestamp of a damaged
		 * savefile (microseconds of a second or more) yields the true
		 * difference, and nothing overflows.
		 */
		int64_t d_sec = (int32_t)((uint32_t)tvp->tv_sec - (uint32_t)b_sec);
		int64_t d_usec = (int64_t)(int32_t)tvp->tv_usec - b_usec;
		if (d_usec < 0 || d_usec >= 1000000) {
			// Number of whole seconds to move between the two parts, rounded so that d_usec ends
			// in range. A d_usec of -1 gives borrow 1 and becomes 999999 with one second less;
			// 2500000 gives borrow -2 and becomes 500000 with two seconds more.
			int64_t borrow = d_usec < 0 ? (999999 - d_usec) / 1000000 : -(d_usec / 1000000);
			d_usec += borrow * 1000000;
			d_sec -= borrow;
		}
		if (d_sec < 0) {
			/* Out of order: a minus sign and the size of the step back. */
			int64_t back = -(d_sec * 1000000 + d_usec);
			// A step back of one microsecond arrives as d_sec -1 and d_usec 999999; recombining
			// them gives back = 1, printed as -00:00:00.000001.
			nd_printf("-%s ", hms_format(back / 1000000, (u_int)(back % 1000000)));
		} else {
			nd_printf("%s ", hms_format(d_sec, (u_int)d_usec));
		}
		// Mode 3 measures from the previous packet, so the base moves on; mode 5 keeps the first
		// packet as its base.
		if (gndo->ndo_tflag == 3) {
			b_sec = (int32_t)tvp->tv_sec;
			b_usec = (int32_t)tvp->tv_usec;
		}
		break;
	}
	case 4: {
		// The zone is added before gmtime_r, so the date fields come out local. time_of_day adds
		// thiszone itself and is therefore given the plain tv_sec below.
		time_t t = (time_t)((int64_t)tvp->tv_sec + thiszone);
		struct tm tm;
		if (gmtime_r(&t, &tm) == NULL) {
			nd_printf("Date fail  ");
			break;
		}
		nd_printf("%04d-%02d-%02d %s ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
		    ts_format(time_of_day(tvp->tv_sec), (int)tvp->tv_usec));
		break;
	}
	default:
		break;
	}
}

void relts_print(int secs)
{
	static const char *const units[] = {"y", "w", "d", "h", "m", "s"};
	static const int64_t seconds[] = {31536000, 604800, 86400, 3600, 60, 1};

	if (secs == 0) {
		fputs("0s", stdout);
		return;
	}
	// Widened before the sign is flipped, because negating the smallest int would overflow.
	int64_t rest = secs;
	if (rest < 0) {
		putchar('-');
		rest = -rest;
	}
	// Takes the largest units first and leaves out those with a zero count: 90061 prints as
	// 1d1h1m1s and 3601 as 1h1s.
	for (size_t i = 0; rest > 0 && i < sizeof(seconds) / sizeof(seconds[0]); i++) {
		if (rest >= seconds[i]) {
			nd_printf("%d%s", (int)(rest / seconds[i]), units[i]);
			rest %= seconds[i];
		}
	}
}

int32_t gmt2local(time_t t)
{
	if (t == 0)
		t = time(NULL);
	struct tm gmt, loc;
	if (gmtime_r(&t, &gmt) == NULL || localtime_r(&t, &loc) == NULL)
		return 0;
	int dt = (loc.tm_min - gmt.tm_min) * 60 + (loc.tm_hour - gmt.tm_hour) * 3600;
	// Local time and UTC can fall on different days. At 23:00 UTC and 01:00 local the hours alone
	// give -79200, and one day forward makes it 7200. Across New Year tm_yday jumps by a whole
	// year, so the sign of the year difference is used instead.
	int dir = loc.tm_year - gmt.tm_year;
	if (dir == 0)
		dir = loc.tm_yday - gmt.tm_yday;
	else
		dir = dir > 0 ? 1 : -1;
	dt += dir * 24 * 3600;
	return dt;
}

/* ---- Value names ---------------------------------------------------------- */

const char *tok2strbuf(const struct tok *lp, const char *fmt, int v, char *buf, size_t bufsize)
{
	// A match returns the table's own string and leaves buf untouched, so callers must use the
	// returned pointer rather than buf.
	if (lp != NULL) {
		for (; lp->s != NULL; lp++)
			if (lp->v == v)
				return lp->s;
	}
	if (fmt == NULL)
		fmt = "#%d";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
	nd_snprintf(buf, bufsize, fmt, v);
#pragma GCC diagnostic pop
	return buf;
}

const char *tok2str(const struct tok *lp, const char *fmt, int v)
{
	// Four buffers are used in turn, so one print call can take up to four results. A slot is used
	// up even when the table has a match.
	static char buf[4][128];
	static int idx;
	char *ret = buf[idx];
	idx = (idx + 1) & 3;
	return tok2strbuf(lp, fmt, v, ret, sizeof(buf[0]));
}

/* Names of the rows that equal v masked by one of its 32 single bits. */
static const char *bittok2str_internal(const struct tok *lp, const char *fmt, int v,
    const char *sep)
{
	static char buf[256];
	size_t len = 0;
	int matched = 0;
	uint32_t uv = (uint32_t)v;

	buf[0] = '\0';
	for (; lp != NULL && lp->s != NULL; lp++) {
		for (int bit = 0; bit < 32; bit++) {
			uint32_t mask = (uint32_t)1 << bit;
			// With v = 5, rows 1, 2 and 4 yield the first and third names. A row with several bits
			// set never equals a single masked bit, and a row of 0 equals any clear bit. Stopping
			// at the first hit lists a row once.
			if ((uint32_t)lp->v != (uv & mask))
				continue;
			int n = nd_snprintf(buf + len, sizeof(buf) - len, "%s%s", matched ? sep : "", lp->s);
			if (n > 0)
				len += (size_t)n;
			// nd_snprintf returns the untruncated length, so len is held at the final NUL;
			// otherwise the next size calculation would wrap.
			if (len >= sizeof(buf))
				len = sizeof(buf) - 1;
			matched = 1;
			break;
		}
	}
	if (matched)
		return buf;
	if (*sep == '\0')
		return buf; /* empty */
	if (fmt == NULL)
		fmt = "#%d";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
	nd_snprintf(buf, sizeof(buf), fmt, v);
#pragma GCC diagnostic pop
	return buf;
}

const char *bittok2str(const struct tok *lp, const char *fmt, int v)
{
	return bittok2str_internal(lp, fmt, v, ", ");
}

const char *bittok2str_nosep(const struct tok *lp, const char *fmt, int v)
{
	return bittok2str_internal(lp, fmt, v, "");
}

const char *tok2strary_internal(const char **array, int count, const char *fmt, int i)
{
	static char buf[128];
	// Gaps in the array may be NULL; they are formatted as numbers, just like an index out of
	// range.
	if (i >= 0 && i < count && array[i] != NULL)
		return array[i];
	if (fmt == NULL)
		fmt = "#%d";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
	nd_snprintf(buf, sizeof(buf), fmt, i);
#pragma GCC diagnostic pop
	return buf;
}

int print_unknown_data(const u_char *cp, const char *ident, int len)
{
	if (len < 0) {
		nd_printf("%sDissector error: print_unknown_data called with negative length", ident);
		return 0;
	}
	const u_char *ep = gndo->ndo_snapend;
	// Has to come before the subtraction below, which would otherwise turn negative and become a
	// huge size. A cp equal to ep passes and dumps zero bytes.
	if (ep == NULL || cp > ep) {
		nd_printf("%sDissector error: print_unknown_data called with pointer past end of packet",
		    ident);
		return 0;
	}
	if ((size_t)(ep - cp) < (size_t)len)
		len = (int)(ep - cp);
	hex_print(ident, cp, (u_int)len);
	return 1;
}

/* ---- Prefix lengths ------------------------------------------------------- */

int mask2plen(uint32_t mask)
{
	for (int plen = 32; plen >= 0; plen--) {
		// Shifting a 32-bit value by 32 is undefined, so length 0 is handled apart. 0xffffff00
		// gives 24, while a mask with a gap such as 0xff00ff00 matches no length and gives -1.
		uint32_t m = plen == 0 ? 0 : 0xffffffffu << (32 - plen);
		if (mask == m)
			return plen;
	}
	return -1;
}

int mask62plen(const u_char *mask)
{
	// The index of each entry is its number of leading one bits, so ff ff e0 followed by zeros
	// adds 8, 8 and 3 to give 19.
	static const u_char bitmasks[9] = {0x00, 0x80, 0xc0, 0xe0, 0xf0, 0xf8, 0xfc, 0xfe, 0xff};
	int plen = 0;
	for (int byte = 0; byte < 16; byte++) {
		int bits;
		for (bits = 0; bits < 9; bits++)
			if (mask[byte] == bitmasks[bits])
				break;
		if (bits == 9)
			break;
		plen += bits;
		if (mask[byte] != 0xff)
			break;
	}
	return plen;
}

/* ---- Diagnostics ---------------------------------------------------------- */

static void vdiag(const char *prefix, const char *fmt, va_list ap)
{
	fprintf(stderr, "%s: %s", prog(), prefix);
	vfprintf(stderr, fmt, ap);
	// The format, not the finished text, decides whether a newline is added, so a newline that
	// comes from an argument is not noticed.
	size_t n = strlen(fmt);
	if (n > 0 && fmt[n - 1] != '\n')
		fputc('\n', stderr);
}

void error(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vdiag("", fmt, ap);
	va_end(ap);
	exit(1);
}

void warning(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vdiag("WARNING: ", fmt, ap);
	va_end(ap);
}

// Has the signature of the context's ndo_error member; ndo itself is not used. Like error, it
// never returns, so callers need no path after it.
void ndo_error(netdissect_options *ndo, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vdiag("", fmt, ap);
	va_end(ap);
	exit(1);
}

void ndo_warning(netdissect_options *ndo, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vdiag("WARNING: ", fmt, ap);
	va_end(ap);
}

int wiretale_printf(netdissect_options *ndo, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	int n = nd_vprintf(fmt, ap);
	va_end(ap);
	return n;
}

void nd_read_past_snapend(const void *p, size_t n)
{
	const u_char *ep = gndo->ndo_snapend;
	fprintf(stderr,
	    "%s: internal error: a printer read %zu byte(s) at %p past the captured data "
	    "(end %p) without checking have_bytes()\n",
	    prog(), n, p, (const void *)ep);
	abort();
}

/* ---- Filter text ---------------------------------------------------------- */

char *copy_argv(char **argv)
{
	if (argv == NULL || *argv == NULL)
		return NULL;
	// Each word counts one extra byte, a blank or, for the last, the NUL: "tcp", "port", "80" need
	// 4 + 5 + 3 = 12. The caller owns the returned buffer.
	size_t len = 0;
	for (char **p = argv; *p != NULL; p++)
		len += strlen(*p) + 1;
	char *buf = (char *)malloc(len);
	if (buf == NULL)
		error("copy_argv: malloc");
	char *dst = buf;
	for (char **p = argv; *p != NULL; p++) {
		if (p != argv)
			*dst++ = ' ';
		size_t n = strlen(*p);
		memcpy(dst, *p, n);
		dst += n;
	}
	*dst = '\0';
	return buf;
}

char *read_infile(const char *fname)
{
	int fd = open(fname, O_RDONLY);
	if (fd < 0)
		error("can't open %s: %s", fname, strerror(errno));
	struct stat st;
	if (fstat(fd, &st) < 0)
		error("can't stat %s: %s", fname, strerror(errno));
	size_t size = (size_t)st.st_size;
	char *cp = (char *)malloc(size + 1);
	if (cp == NULL)
		error("malloc(%d) for %s: %s", (int)(size + 1), fname, strerror(errno));
	ssize_t cc = read(fd, cp, size);
	if (cc < 0)
		error("read %s: %s", fname, strerror(errno));
	// A single read has to deliver the whole size; a partial filter ends the program instead of
	// being used.
	if ((size_t)cc != size)
		error("short read %s (%d != %d)", fname, (int)cc, (int)size);
	close(fd);
	cp[size] = '\0';

	/* Comments: from '#' up to the newline become blanks. */
	for (size_t i = 0; i < size; i++) {
		if (cp[i] != '#')
			continue;
		// The newline is kept, so text after a comment stays on its own line and the length does
		// not change.
		for (; i < size && cp[i] != '\n'; i++)
			cp[i] = ' ';
	}
	return cp;
}

int abort_on_misalignment(char *ebuf, size_t ebufsize)
{
	(void)ebuf;
	(void)ebufsize;
	return 0;
}

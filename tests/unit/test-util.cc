// The printing helpers: safe text output, timestamps, value names, prefix
// lengths, the filter text from a file and from the command line.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "netdissect.h"
#include "capture-stdout.h"

namespace {

const u_char *U(const char *s)
{
	return (const u_char *)s;
}

TEST(FnPrint, EscapesEveryByteClass)
{
	// Control bytes print as ^ and the byte with bit 0x40 flipped: 0x01 gives A, 0x7f gives ?, tab
	// (0x09) gives I. A set high bit prints M- first and the rest follows the same rules, so 0x81
	// becomes M-^A and 0xe1 becomes M-a.
	struct {
		const char *in;
		const char *out;
	} rows[] = {
	    {"plain", "plain"},
	    {"\x01", "^A"},
	    {"\x7f", "^?"},
	    {"\x81", "M-^A"},
	    {"\xe1", "M-a"},
	    {"\xff", "M-^?"},
	    {"a\tb", "a^Ib"},
	};
	for (const auto &r : rows) {
		// Starts at a value the function doesn't return in these tests, so an assignment that
		// didn't happen would show.
		int rc = -1;
		std::string out = capture_stdout([&] { rc = fn_print(U(r.in), NULL); });
		EXPECT_EQ(out, r.out) << "input " << r.in;
		EXPECT_EQ(rc, 0);
	}
}

TEST(FnPrint, StopsAtEndPointer)
{
	const u_char *s = U("abcdef");
	int rc = -1;
	// An end pointer equal to the start prints nothing and still returns 1, the sign that the text
	// was cut off by ep.
	EXPECT_EQ(capture_stdout([&] { rc = fn_print(s, s); }), "");
	EXPECT_EQ(rc, 1);
	EXPECT_EQ(capture_stdout([&] { rc = fn_print(s, s + 3); }), "abc");
	EXPECT_EQ(rc, 1);
	// Reaching the NUL before ep is not a stop by ep.
	const u_char z[] = {'a', 'b', 0, 'c', 'd'};
	EXPECT_EQ(capture_stdout([&] { rc = fn_print(z, z + 5); }), "ab");
	EXPECT_EQ(rc, 0);
}

TEST(FnPrintn, PrintsNulBytesAndStopsAtEp)
{
	const u_char s[] = {'a', 0, 'b', 'c'};
	int rc = -1;
	// The count decides here, not the NUL, which is printed as ^@ like any other control byte.
	EXPECT_EQ(capture_stdout([&] { rc = fn_printn(s, 3, NULL); }), std::string("a^@b"));
	EXPECT_EQ(rc, 0);
	// Four bytes are asked for but only two lie before ep, hence the result 1.
	EXPECT_EQ(capture_stdout([&] { rc = fn_printn(s, 4, s + 2); }), std::string("a^@"));
	EXPECT_EQ(rc, 1);
}

TEST(FnPrintzp, StopsAtNulCountOrEp)
{
	const u_char s[] = {'a', 'b', 0, 'c'};
	int rc = -1;
	// Count and end pointer are both exhausted from the start. The count wins, so this is a
	// complete field of length 0 and not a truncated one.
	EXPECT_EQ(capture_stdout([&] { rc = fn_printzp(s, 0, s); }), "");
	EXPECT_EQ(rc, 0);
	EXPECT_EQ(capture_stdout([&] { rc = fn_printzp(s, 4, NULL); }), "ab");
	EXPECT_EQ(rc, 0);
	EXPECT_EQ(capture_stdout([&] { rc = fn_printzp(s, 1, NULL); }), "a");
	EXPECT_EQ(rc, 0);
	// Neither the NUL nor the count of 4 is reached before ep, the only one of the three stops
	// that returns 1.
	EXPECT_EQ(capture_stdout([&] { rc = fn_printzp(s, 4, s + 1); }), "a");
	EXPECT_EQ(rc, 1);
}

TEST(SafePut, HexForUnprintable)
{
	EXPECT_EQ(capture_stdout([] { safeputchar('\n'); }), "\\0x0a");
	EXPECT_EQ(capture_stdout([] { safeputchar('A'); }), "A");
	EXPECT_EQ(capture_stdout([] { safeputchar(0xff); }), "\\0xff");
	// Only the low eight bits of the argument are used, so 0x1ff prints like 0xff.
	EXPECT_EQ(capture_stdout([] { safeputchar(0x1ff); }), "\\0xff");
	// The literal is split because "\x01cd" would be read as one long hex escape. The limit of 4
	// counts input bytes, not printed characters: a, b, 0x01 and c.
	EXPECT_EQ(capture_stdout([] { safeputs("ab\x01" "cd", 4); }), "ab\\0x01c");
	EXPECT_EQ(capture_stdout([] { safeputs("ab", 10); }), "ab");
}

TEST(TsFormat, FieldsAndLongDurations)
{
	EXPECT_STREQ(ts_format(0, 0), "00:00:00.000000");
	// 3661 is 3600 + 60 + 1, one of each unit, and the 42 microseconds are padded to six digits.
	EXPECT_STREQ(ts_format(3661, 42), "01:01:01.000042");
	// 100 hours and more keep every digit.
	EXPECT_STREQ(ts_format(360000, 1), "100:00:00.000001");
}

struct TsRow {
	long sec, usec;
	const char *out;
};

// Collects mismatches in *fail instead of checking them here, so one run reports every wrong row
// with its index. The rows are printed in order, which matters for the delta modes, where a row
// depends on earlier ones.
void ts_run(int mode, const TsRow *rows, size_t n, std::string *fail)
{
	gndo->ndo_tflag = mode;
	for (size_t i = 0; i < n; i++) {
		struct timeval tv;
		tv.tv_sec = rows[i].sec;
		tv.tv_usec = rows[i].usec;
		std::string got = capture_stdout([&] { ts_print(&tv); });
		if (got != rows[i].out)
			*fail += "row " + std::to_string(i) + ": got '" + got + "' want '" + rows[i].out + "'\n";
	}
	// The flag belongs to the shared gndo, so it is put back for the tests that follow.
	gndo->ndo_tflag = 0;
}

// The delta base is process-wide and set by the first packet, so each delta
// test runs in a forked child of its own.
void in_child(void (*fn)())
{
	// Text still in the stdio buffer would be copied into the child by fork and could then come
	// out twice.
	fflush(stdout);
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		fn();
		// The child's failures are recorded in its own memory and would be lost, so they travel
		// back as the exit status. _exit also keeps the child from running the exit handlers it
		// inherited.
		_exit(::testing::Test::HasFailure() ? 1 : 0);
	}
	int st = 0;
	waitpid(pid, &st, 0);
	EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "child failed";
}

TEST(TsPrint, AbsoluteModes)
{
	thiszone = 0;
	// The full day drops out: 86400 + 3600 + 61 seconds leave 01:01:01.
	const TsRow tod[] = {{86400 + 3600 + 61, 5, "01:01:01.000005 "}};
	std::string fail;
	ts_run(0, tod, 1, &fail);
	// Mode 1 prints nothing at all, not even the trailing blank.
	const TsRow none[] = {{5, 5, ""}};
	ts_run(1, none, 1, &fail);
	const TsRow epoch[] = {{1234567890, 12, "1234567890.000012 "}};
	ts_run(2, epoch, 1, &fail);
	const TsRow date[] = {{1234567890, 12, "2009-02-13 23:31:30.000012 "}};
	ts_run(4, date, 1, &fail);
	// East of UTC: the local date has already moved on.
	thiszone = 3600;
	// One hour on top of 23:31:30 passes midnight, so the date has to be worked out after the zone
	// offset is added.
	const TsRow date_east[] = {{1234567890, 12, "2009-02-14 00:31:30.000012 "}};
	ts_run(4, date_east, 1, &fail);
	thiszone = 0;
	EXPECT_EQ(fail, "");
}

// The default form keeps "HH:MM:SS" from one packet to the next while the
// second stays: against the general formatter, on packets in the same
// second, the next, back in time, across midnight, before the epoch, with
// the zone changed under it, and with damaged microseconds (a second or more,
// negative) that take the general road.
TEST(TsPrint, TimeOfDayMatchesTheGeneralFormat)
{
	struct Row {
		int32_t zone;
		long sec, usec;
	} rows[] = {
	    {0, 1000, 1}, {0, 1000, 999999}, {0, 1000, 0}, {0, 1001, 5}, {0, 1000, 7},
	    {0, 86399, 999999}, {0, 86400, 0}, {0, 86400 * 3 + 59, 10}, {0, -1, 3}, {0, -86401, 3},
	    {3600, 86400 * 3 + 59, 10}, {-7200, 86400 * 3 + 59, 10}, {-7200, 86400 * 3 + 59, 11},
	    {0, 5000, 1000000}, {0, 5000, 2345678}, {0, 5000, -1}, {0, 5000, 12},
	    {19800, 1234567890, 123456}, {19800, 1234567890, 123457}, {0, 2147483647, 999999},
	};
	std::string fail;
	gndo->ndo_tflag = 0;
	for (const Row &r : rows) {
		thiszone = r.zone;
		long tod = ((r.sec + r.zone) % 86400 + 86400) % 86400;
		const std::string want = std::string(ts_format((int)tod, (int)r.usec)) + " ";
		struct timeval tv;
		tv.tv_sec = r.sec;
		tv.tv_usec = r.usec;
		const std::string got = capture_stdout([&] { ts_print(&tv); });
		if (got != want)
			fail += std::to_string(r.sec) + "." + std::to_string(r.usec) + ": got '" + got +
			    "' want '" + want + "'\n";
	}
	thiszone = 0;
	EXPECT_EQ(fail, "");
}

TEST(TsPrint, DeltaSincePrevious)
{
	in_child([] {
		// Each row is measured from the one before it. From 101.500001 to 102.500000 the
		// microseconds come to -1, so a second must be borrowed, which gives 0.999999.
		const TsRow rows[] = {
		    {100, 0, "00:00:00.000000 "},
		    {101, 500000, "00:00:01.500000 "},
		    {101, 500001, "00:00:00.000001 "},
		    {102, 500000, "00:00:00.999999 "},
		    {103, 0, "00:00:00.500000 "},
		};
		std::string fail;
		ts_run(3, rows, sizeof(rows) / sizeof(rows[0]), &fail);
		EXPECT_EQ(fail, "");
	});
}

TEST(TsPrint, DeltaSinceFirst)
{
	in_child([] {
		// Every row is measured from the first: 101.0 - 100.25 is 0.75, and 3700.25 - 100.25 is
		// exactly one hour.
		const TsRow rows[] = {
		    {100, 250000, "00:00:00.000000 "},
		    {101, 0, "00:00:00.750000 "},
		    {3700, 250000, "01:00:00.000000 "},
		};
		std::string fail;
		ts_run(5, rows, sizeof(rows) / sizeof(rows[0]), &fail);
		EXPECT_EQ(fail, "");
	});
}

TEST(TsPrint, DeltaBaseAtTheEpoch)
{
	// A first packet at second 0 is a base like any other.
	in_child([] {
		// If a base of 0 seconds were taken to mean "not set yet", the second row would become the
		// new base and print zero instead of half a second.
		const TsRow rows[] = {
		    {0, 500000, "00:00:00.000000 "},
		    {1, 0, "00:00:00.500000 "},
		    {3, 0, "00:00:02.500000 "},
		};
		std::string fail;
		ts_run(5, rows, sizeof(rows) / sizeof(rows[0]), &fail);
		EXPECT_EQ(fail, "");
	});
}

TEST(RelTs, Units)
{
	// Units that come to zero are left out, and a year counts as 365 days. The last row is the
	// smallest int, whose size doesn't fit in an int: 2147483648 seconds are 68 years, 5 weeks, 3
	// hours, 14 minutes and 8 seconds.
	struct {
		int secs;
		const char *out;
	} rows[] = {
	    {0, "0s"},
	    {-61, "-1m1s"},
	    {604800, "1w"},
	    {86400 + 3600 + 61, "1d1h1m1s"},
	    {31536000 + 1, "1y1s"},
	    {-2147483647 - 1, "-68y5w3h14m8s"},
	};
	for (const auto &r : rows)
		EXPECT_EQ(capture_stdout([&] { relts_print(r.secs); }), r.out) << r.secs;
}

// The row with a NULL string ends the table. The lookups are given no length, so a table without
// it would be read past its end.
constexpr struct tok ab_values[] = {{0x01, "A"}, {0x02, "B"}, {0, NULL}};

TEST(Tok2Str, NamesAndFallbacks)
{
	EXPECT_STREQ(tok2str(ab_values, NULL, 2), "B");
	EXPECT_STREQ(tok2str(ab_values, "unknown (%u)", 7), "unknown (7)");
	EXPECT_STREQ(tok2str(NULL, NULL, 5), "#5");
	// Room for seven characters and the NUL, one less than "#1234567" needs.
	char buf[8];
	EXPECT_EQ(tok2strbuf(ab_values, NULL, 1234567, buf, sizeof(buf)), buf);
	EXPECT_STREQ(buf, "#123456"); // cut to the buffer
}

TEST(Tok2Str, FourRotatingBuffers)
{
	const char *r[5];
	// Five calls for four buffers: the fifth, for 14, overwrites the text of the first. Code that
	// uses several results in one statement can therefore rely on at most four of them.
	for (int i = 0; i < 5; i++)
		r[i] = tok2str(NULL, NULL, 10 + i);
	for (int i = 0; i < 4; i++)
		for (int j = i + 1; j < 4; j++)
			EXPECT_NE(r[i], r[j]);
	EXPECT_EQ(r[4], r[0]);
	EXPECT_STREQ(r[0], "#14");
	EXPECT_STREQ(r[1], "#11");
}

TEST(BitTok2Str, MatchesSingleBits)
{
	EXPECT_STREQ(bittok2str(ab_values, NULL, 0), "#0");
	EXPECT_STREQ(bittok2str(ab_values, NULL, 3), "A, B");
	EXPECT_STREQ(bittok2str(ab_values, "[%x]", 0x10), "[10]");
	// A bit without a row (0x10) is passed over silently when another bit matched; the fallback is
	// used only if none did.
	EXPECT_STREQ(bittok2str(ab_values, NULL, 0x12), "B");
	EXPECT_STREQ(bittok2str_nosep(ab_values, NULL, 3), "AB");
	EXPECT_STREQ(bittok2str_nosep(ab_values, NULL, 1), "A");
	// No match is the empty string, even right after a call that printed.
	EXPECT_STREQ(bittok2str_nosep(ab_values, NULL, 0x10), "");
}

TEST(BitTok2Str, ZeroRowsAndMultiBitRows)
{
	constexpr struct tok t[] = {{0, "none"}, {0x03, "both"}, {0x04, "C"}, {0, NULL}};
	// A zero row matches whenever some bit is clear; a two-bit row never.
	EXPECT_STREQ(bittok2str(t, NULL, 0x07), "none, C");
	// With all 32 bits set no bit is clear, so the zero row drops out and only C remains.
	EXPECT_STREQ(bittok2str(t, NULL, (int)0xffffffff), "C");
}

TEST(BitTok2Str, LongResultIsCut)
{
	static const char name[] = "abcdefghijklmnopqrstuvwxyz0123456789";
	// 32 names of 36 characters and 31 separators of two come to 1214 characters, far more than
	// the result can hold. The extra row is the terminator.
	struct tok t[33];
	for (int i = 0; i < 32; i++)
		t[i] = {(int)(1u << i), name};
	t[32] = {0, NULL};
	const char *s = bittok2str(t, NULL, -1);
	EXPECT_EQ(strlen(s), 255u);
	// 36 characters of the first name, 2 of the separator and 3 of the next name make the 41
	// compared, which shows that the cut is at the end only.
	EXPECT_EQ(strncmp(s, "abcdefghijklmnopqrstuvwxyz0123456789, abc", 41), 0);
}

TEST(Tok2StrAry, IndexAndFallback)
{
	// The NULL in the middle is a hole, not an end: index 2 still works, while 1, 3 and -1 all get
	// the fallback text.
	static const char *names[] = {"zero", NULL, "two"};
	EXPECT_STREQ(tok2strary(names, NULL, 0), "zero");
	EXPECT_STREQ(tok2strary(names, NULL, 1), "#1");
	EXPECT_STREQ(tok2strary(names, "v%d", 3), "v3");
	EXPECT_STREQ(tok2strary(names, NULL, -1), "#-1");
}

TEST(PrintUnknownData, CutsAtSnapendAndRefusesBadArguments)
{
	const u_char pkt[] = {0x45, 0x00, 0x54, 0x11};
	// The captured data ends one byte before the array does, so 0x11 must not be printed even
	// though 100 bytes are asked for.
	gndo->ndo_snapend = pkt + 3;
	int rc = -1;
	EXPECT_EQ(capture_stdout([&] { rc = print_unknown_data(pkt, "\n\t", 100); }),
	    "\n\t0x0000:  4500 54");
	EXPECT_EQ(rc, 1);
	EXPECT_EQ(capture_stdout([&] { rc = print_unknown_data(pkt, "\n\t", -1); }),
	    "\n\tDissector error: print_unknown_data called with negative length");
	EXPECT_EQ(rc, 0);
	// pkt + 4 lies beyond the end set at pkt + 3. It is refused with 0 and a message, unlike a
	// length that is merely too long, which is cut.
	EXPECT_EQ(capture_stdout([&] { rc = print_unknown_data(pkt + 4, "\n\t", 1); }),
	    "\n\tDissector error: print_unknown_data called with pointer past end of packet");
	EXPECT_EQ(rc, 0);
	// Must not keep pointing into pkt, which is gone once the test returns.
	gndo->ndo_snapend = NULL;
}

TEST(SnapendBound, LowersNeverRaisesAndRestores)
{
	u_char pkt[16] = {};
	struct {
		size_t off, len;  // the item
		size_t end_while; // the captured end inside the scope, from pkt
	} rows[] = {
	    {0, 4, 4},    // an item shorter than the capture lowers the end
	    {4, 12, 12},  // one ending exactly at the capture leaves it
	    {4, 100, 12}, // one claiming more never raises it
	    {12, 0, 12},  // an empty item at the end
	    {2, 0, 2},    // an empty item before it: nothing captured inside
	};
	for (const auto &r : rows) {
		gndo->ndo_snapend = pkt + 12;
		{
			const nd_snapend_bound bound(pkt + r.off, r.len);
			EXPECT_EQ(gndo->ndo_snapend, pkt + r.end_while) << r.off << "+" << r.len;
			{
				const nd_snapend_bound inner(pkt + r.off, r.len + 1);
				EXPECT_EQ(gndo->ndo_snapend, pkt + r.end_while) << "nested";
			}
			EXPECT_EQ(gndo->ndo_snapend, pkt + r.end_while) << "after nested";
		}
		EXPECT_EQ(gndo->ndo_snapend, pkt + 12) << "restored";
	}
	gndo->ndo_snapend = pkt + 12;
	{
		const nd_snapend_bound past(pkt + 14, 1); // starts past the capture
		EXPECT_EQ(gndo->ndo_snapend, pkt + 12);
	}
	gndo->ndo_snapend = NULL;
}

TEST(Mask2Plen, ContiguousMasksOnly)
{
	EXPECT_EQ(mask2plen(0xffffff00), 24);
	EXPECT_EQ(mask2plen(0xffffffff), 32);
	EXPECT_EQ(mask2plen(0), 0);
	EXPECT_EQ(mask2plen(0x80000000), 1);
	// -1 marks a mask with a gap. It can't be 0, since that is the valid length of the empty mask.
	EXPECT_EQ(mask2plen(0xff00ff00), -1);
	EXPECT_EQ(mask2plen(0x000000ff), -1);
}

TEST(Mask62Plen, LeadingOnes)
{
	u_char m[16] = {};
	memset(m, 0xff, 8);
	EXPECT_EQ(mask62plen(m), 64);
	// 0xe0 has three leading ones, which are added to the 64 from the eight full bytes.
	m[8] = 0xe0;
	EXPECT_EQ(mask62plen(m), 67);
	m[8] = 0x0f; // not a leading-ones byte: adds nothing, ends the scan
	EXPECT_EQ(mask62plen(m), 64);
	memset(m, 0xff, 16);
	EXPECT_EQ(mask62plen(m), 128);
	m[0] = 0xfe;
	EXPECT_EQ(mask62plen(m), 7); // the scan stops after the first non-0xff byte
}

TEST(CopyArgv, JoinsWords)
{
	// Laid out like argv, with a NULL after the last word. The joined string is allocated and
	// belongs to the caller.
	char a[] = "tcp", b[] = "port", c[] = "80";
	char *words[] = {a, b, c, NULL};
	char *s = copy_argv(words);
	EXPECT_STREQ(s, "tcp port 80");
	free(s);
	char *none[] = {NULL};
	// No words at all give null, not an empty string, so a caller has to check before using the
	// result.
	EXPECT_EQ(copy_argv(none), nullptr);
}

TEST(ReadInfile, CommentsBecomeBlanks)
{
	char path[] = "/tmp/test-util-filter-XXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	// Everything from # up to the newline turns into blanks, one for each character, so length and
	// line breaks stay the same: " #abc" becomes five blanks. The last line has no newline and
	// must come through whole.
	const char text[] = "tcp #abc\nport 80 # x\n#\nudp";
	ASSERT_EQ(write(fd, text, sizeof(text) - 1), (ssize_t)(sizeof(text) - 1));
	close(fd);
	char *s = read_infile(path);
	EXPECT_STREQ(s, "tcp     \nport 80    \n \nudp");
	free(s);
	unlink(path);
}

TEST(ReadInfileDeathTest, MissingFileIsFatal)
{
	program_name = (char *)"wiretale";
	// EXPECT_EXIT runs the call in a child process and matches the pattern against its stderr, so
	// the exit doesn't end the test run.
	EXPECT_EXIT(read_infile("/nonexistent/filter"), ::testing::ExitedWithCode(1),
	    "^wiretale: can't open /nonexistent/filter: No such file or directory\n$");
}

TEST(DiagnosticsDeathTest, ErrorAndWarningTexts)
{
	program_name = (char *)"wiretale";
	EXPECT_EXIT(error("bad %d", 7), ::testing::ExitedWithCode(1), "^wiretale: bad 7\n$");
	// A message that already ends in a newline must not get a second one.
	EXPECT_EXIT(error("ends in newline\n"), ::testing::ExitedWithCode(1),
	    "^wiretale: ends in newline\n$");
	// warning has to return: the status 0 comes from the exit call after it.
	EXPECT_EXIT(
	    {
		    warning("careful %s", "now");
		    exit(0);
	    },
	    ::testing::ExitedWithCode(0), "^wiretale: WARNING: careful now\n$");
}

TEST(CheckedReadsDeathTest, ReadPastSnapendAborts)
{
#ifdef WIRETALE_CHECKED_READS
	// The four-byte read starts inside the captured data and only its last byte lies past the end
	// at pkt + 3, so checking the start address alone would miss it.
	const u_char pkt[4] = {1, 2, 3, 4};
	EXPECT_DEATH(
	    {
		    gndo->ndo_snapend = pkt + 3;
		    (void)get_be32(pkt);
	    },
	    "past the captured data");
#else
	GTEST_SKIP() << "reads are checked only in the sanitizer build";
#endif
}

TEST(Gmt2Local, UtcIsZero)
{
	// The tests run with TZ=UTC.
	const char *tz = getenv("TZ");
	// Skips rather than fails when run by hand in another zone, where a result other than 0 may be
	// right.
	if (tz == NULL || strcmp(tz, "UTC") != 0)
		GTEST_SKIP() << "needs TZ=UTC";
	EXPECT_EQ(gmt2local(0), 0);
	EXPECT_EQ(gmt2local(1234567890), 0);
}

TEST(Gmt2Local, EastAndWestAcrossMidnight)
{
	const char *old = getenv("TZ");
	// A copy is needed, because the string getenv returned may change or vanish once setenv is
	// called below.
	std::string saved = old != NULL ? old : "";
	// POSIX zone strings count westwards, so EST5 lies behind UTC and JST-9 ahead of it. The New
	// Year row also changes the year between UTC and local time, which a plain comparison of the
	// day of the year would get wrong.
	struct {
		const char *tz;
		time_t t;
		int32_t off;
	} rows[] = {
	    {"EST5", 1234567890, -5 * 3600},  // 23:31 UTC, 18:31 local
	    {"JST-9", 1234567890, 9 * 3600},  // local date is the next day
	    {"EST5", 1230768000, -5 * 3600},  // 1 January UTC, 31 December local
	    {"NPT-5:45", 1234567890, 5 * 3600 + 45 * 60},
	};
	for (const auto &r : rows) {
		setenv("TZ", r.tz, 1);
		tzset();
		EXPECT_EQ(gmt2local(r.t), r.off) << r.tz;
	}
	// An unset TZ is not the same as an empty one, so it has to be removed again and not set to
	// "".
	if (old != NULL)
		setenv("TZ", saved.c_str(), 1);
	else
		unsetenv("TZ");
	tzset();
}

} // namespace

namespace {

// A type in two rows, or in both tables, would leave a row that is never
// used: lookups are linear and the context-taking table is searched first.
TEST(LinkTypeTables, EachTypeHasOneRow)
{
	std::vector<int> seen;
	for (const struct ndo_printer *p = ndo_printers; p->f != NULL; p++)
		seen.push_back(p->type);
	for (const struct printer *p = printers; p->f != NULL; p++)
		seen.push_back(p->type);
	// Without this, two empty tables would pass the comparison below unnoticed.
	ASSERT_FALSE(seen.empty());
	for (size_t i = 0; i < seen.size(); i++)
		for (size_t j = i + 1; j < seen.size(); j++)
			EXPECT_NE(seen[i], seen[j]) << "DLT " << seen[i] << " has two rows";
}

TEST(LinkTypeTables, LookupsAndPrintInfo)
{
	EXPECT_EQ(lookup_printer(DLT_FDDI), &fddi_if_print);
	EXPECT_EQ(lookup_ndo_printer(DLT_FDDI), nullptr);
	EXPECT_EQ(lookup_ndo_printer(DLT_IEEE802_15_4_NOFCS), &ieee802_15_4_if_print);
	struct print_info pi = get_print_info(DLT_PPI);
	EXPECT_EQ(pi.ndo, gndo);
	// ndo_type tells which member of p is in use: 1 for the printer that takes a context, 0 for
	// the plain one. Calling through the other member would use the wrong signature.
	EXPECT_EQ(pi.ndo_type, 1);
	EXPECT_EQ(pi.p.ndo_printer, &ppi_if_print);
	pi = get_print_info(DLT_IEEE802);
	EXPECT_EQ(pi.ndo_type, 0);
	EXPECT_EQ(pi.p.printer, &token_if_print);
}

TEST(LinkTypeTablesDeathTest, NoPrinterIsFatal)
{
	program_name = (char *)"wiretale";
	// The type appears by name if it has one and by number otherwise, as with 147 below.
	EXPECT_EXIT(get_print_info(DLT_USB), ::testing::ExitedWithCode(1),
	    "^wiretale: packet printing is not supported for link type USB: use -w\n$");
	EXPECT_EXIT(get_print_info(147), ::testing::ExitedWithCode(1),
	    "^wiretale: packet printing is not supported for link type 147: use -w\n$");
}

// The callback on a printer that claims more header than was captured, or
// reads nothing: dumps only from captured bytes, newline at the end.
u_int claims_everything(const struct trawl_pkthdr *h, const u_char *p)
{
	// Far more than the 4 bytes captured, so a dump that skipped this many bytes unchecked would
	// start outside the packet.
	return 1000;
}

TEST(PrintPacket, DumpChoiceAndHeaderLength)
{
	const u_char pkt[] = {0x50, 0xff, 0x41, 0x42};
	struct trawl_pkthdr h = {};
	h.ts.tv_sec = 2;
	h.caplen = 4;
	h.len = 60;
	// Zeroed, so ndo_type is 0 and print_packet goes through the plain printer set below.
	struct print_info pi = {};
	pi.ndo = gndo;
	pi.p.printer = claims_everything;
	gndo->ndo_tflag = 1;
	// With a value of 1 the dump starts after the link header. The header claimed here swallows
	// all that was captured, so only the newline is left.
	gndo->ndo_Xflag = 1;
	EXPECT_EQ(capture_stdout([&] { print_packet((u_char *)&pi, &h, pkt); }), "\n");
	// With a value of 2 the link header is dumped as well, so the output starts at byte 0 and ends
	// after the 4 captured bytes, not the 60 of the original length.
	gndo->ndo_Xflag = 2;
	EXPECT_EQ(capture_stdout([&] { print_packet((u_char *)&pi, &h, pkt); }),
	    "\n\t0x0000:  50ff 4142                                P.AB\n");
	gndo->ndo_Xflag = 0;
	gndo->ndo_xflag = 1;
	pi.p.printer = fddi_if_print; // 13 bytes of header: more than captured
	EXPECT_EQ(capture_stdout([&] { print_packet((u_char *)&pi, &h, pkt); }), "[|fddi]\n");
	gndo->ndo_xflag = 0;
	// The text dump with the header included: 0x50, 0x41 and 0x42 are P, A and B, and the
	// unprintable 0xff becomes a dot.
	gndo->ndo_Aflag = 2;
	EXPECT_EQ(capture_stdout([&] { print_packet((u_char *)&pi, &h, pkt); }), "[|fddi]\nP.AB\n");
	gndo->ndo_Aflag = 0;
	gndo->ndo_tflag = 0;
	// print_packet sets the end from caplen and leaves it set, so the test has to clear it before
	// pkt goes out of scope.
	EXPECT_EQ(gndo->ndo_snapend, pkt + 4);
	gndo->ndo_snapend = NULL;
}

TEST(DefaultPrint, DumpsOnlyCapturedBytes)
{
	const u_char pkt[] = {0x01, 0x02, 0x03};
	gndo->ndo_snapend = pkt + 2;
	EXPECT_EQ(capture_stdout([&] { default_print(pkt, 1500); }),
	    "\n\t0x0000:  0102                                     ..");
	// Starting exactly at the end leaves nothing to dump, and then not even the offset column is
	// printed.
	EXPECT_EQ(capture_stdout([&] { default_print(pkt + 2, 10); }), "");
	gndo->ndo_snapend = NULL;
}

} // namespace

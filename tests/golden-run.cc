/*
 * Golden-case runner.  Reads .case files (format: tests/golden/README.md),
 * writes each case's packets into savefiles with libtrawl's own writer, runs
 * wiretale on them and compares its standard output, standard error and
 * exit status exactly.
 *
 *   golden-run --wiretale PATH [--format F]... [--update] FILE.case...
 *   golden-run [--format F] --write-savefile OUT FILE.case
 *                                       (the first case's savefile)
 *   golden-run --dump-packets FILE.case...
 *                                       (every packet's bytes, prefix included)
 *
 * --update rewrites the expected blocks of each file from the actual output
 * (review the result by eye before keeping it).
 *
 * --format chooses how the input savefiles are written: "classic" (the
 * default, with libtrawl's writer), "ng" or "ng-be" (the block format, little-
 * or big-endian, written here).  Given more than once, every case runs in
 * each format.  In the block formats the same expected output must come out;
 * cases that depend on the classic file's own bytes are skipped and counted.
 */
#include "golden-prefix.h"
#include "hex.h"
#include "trawl.h"
#include "trawl-int.h" /* dlt_to_linktype */

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

// Turns text descriptions of test cases into capture files, runs a program on them and checks what
// it prints, its exit status and files it writes. parse_file reads one file into Case records and
// puts the prefix headers in front of the packets; run_case then writes the inputs into a fresh
// temporary directory, starts the program through run, compares and removes the directory.
// run_file does this for the cases of one file and adds to a Tally, and main repeats it per
// format. The program's path, the update mode and the current format are globals that main sets
// before it calls run_file. With --update the lines and cases from the parse and the results of
// the runs go to update_file, which needs all three in step.
extern char **environ;

namespace {

// bytes first holds just the hex digits of the case. When prefix is not empty, parse_file replaces
// it with the whole frame, so after parsing its size is the captured length and len, if given,
// counts the headers too.
struct Packet {
	long sec = 0;
	long usec = 0;
	long len = -1; /* wire length; -1: the number of bytes */
	long repeat = 1; /* records written for this packet */
	std::vector<unsigned char> bytes;
	std::vector<std::string> prefix; /* the prefix: words in force, if any */
	int line = 0;
};

// When raw is set, rawbytes is written unchanged and the packets, link type and snaplen are not
// used. A dlt of -1 means that no link: line was seen.
struct Savefile {
	std::string name; /* empty: the case's main file, @FILE@ */
	int dlt = -1;
	int snaplen = 65535;
	bool raw = false;
	std::vector<unsigned char> rawbytes;
	std::vector<Packet> packets;
	// Used only while parsing: each packet: line takes a copy, so a later prefix: line leaves the
	// packets before it alone.
	std::vector<std::string> prefix; /* for the packets that follow */
};

// The text keeps @FILE@ and @DIR@ as written; run_case replaces them when it writes the file.
struct TextFile {
	std::string name;
	std::string text;
};

// The paths stay as the case writes them, with their placeholders. compared() matches them in that
// form, and failure messages print them so.
struct Compare {
	std::string a, b;
	int line = 0;
};

// files[0] is the main file and exists from the === line on, even if the case describes no
// packets. Paths and arguments keep their placeholders, because the temporary directory is not
// known until the case runs.
struct Case {
	std::string name;
	std::string classic_only; /* why the case cannot run on a block-format file */
	int line = 0; /* of the === line */
	std::string args;
	std::vector<Savefile> files;
	std::vector<TextFile> texts;
	std::vector<Compare> compares;
	std::string stdin_path;
	std::string stdout_path; /* stdout-to: the child's stdout goes there */
	// Standard output is compared even without a block, against empty text, and a missing exit
	// block expects status 0. Standard error is compared only when has_stderr is set.
	bool has_stdout = false, has_stderr = false, has_exit = false;
	std::string exp_stdout, exp_stderr;
	int exp_exit = 0;
	/* Line ranges of the expected blocks in the file, for --update. */
	int end_line = 0; /* one past the case's last line */
};

// status stays -1 when the program could not be started. Otherwise it is the exit status, or 128
// plus the signal number.
struct Result {
	std::string out, err;
	int status = -1;
};

enum Format { CLASSIC, NG_LE, NG_BE };

const char *format_name(Format f)
{
	switch (f) {
	case NG_LE:
		return "ng";
	case NG_BE:
		return "ng-be";
	case CLASSIC:
		break;
	}
	return "classic";
}

std::string wiretale_path;
bool update_mode = false;
// main sets this before each pass over the files. run_case still writes a savefile named in a
// compare: line as classic.
Format cur_format = CLASSIC; /* of the cases being run */

/* "FAIL " with the format when it is not the classic one. */
std::string fail_tag()
{
	if (cur_format == CLASSIC)
		return "FAIL ";
	return std::string("FAIL [") + format_name(cur_format) + "] ";
}

// The result is false in each case, so a parser can report and give up in one return statement.
bool fail_parse(const std::string &file, int line, const std::string &msg)
{
	fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, msg.c_str());
	return false;
}

// A carriage return counts as blank, so directives read the same in a file with CRLF line ends.
std::string trim(const std::string &s)
{
	size_t b = s.find_first_not_of(" \t\r");
	if (b == std::string::npos)
		return "";
	size_t e = s.find_last_not_of(" \t\r");
	return s.substr(b, e - b + 1);
}

bool starts_with(const std::string &s, const char *p)
{
	return s.compare(0, strlen(p), p) == 0;
}

// There is no quoting, so a word cannot hold a blank. Leading and repeated blanks give no empty
// words.
std::vector<std::string> split_blanks(const std::string &s)
{
	std::vector<std::string> out;
	size_t i = 0;
	while (i < s.size()) {
		while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
			i++;
		size_t j = i;
		while (j < s.size() && s[j] != ' ' && s[j] != '\t')
			j++;
		if (j > i)
			out.push_back(s.substr(i, j - i));
		i = j;
	}
	return out;
}

/* "SEC.USEC" where USEC is a decimal fraction: 2.5 is 2 s 500000 us. */
bool parse_timestamp(const std::string &s, long &sec, long &usec)
{
	char *end;
	sec = strtol(s.c_str(), &end, 10);
	usec = 0;
	if (end == s.c_str())
		return false;
	if (*end == '\0')
		return true;
	if (*end != '.')
		return false;
	end++;
	int digits = 0;
	while (*end >= '0' && *end <= '9') {
		// A seventh digit is refused rather than rounded, since the fields hold whole
		// microseconds.
		if (digits == 6)
			return false;
		usec = usec * 10 + (*end - '0');
		digits++;
		end++;
	}
	if (*end != '\0')
		return false;
	// The missing digits count as zeros: for 2.5 usec is 5 after one digit, and five more
	// multiplications make it 500000. "2." passes as well, with usec 0.
	for (; digits < 6; digits++)
		usec *= 10;
	return true;
}

int parse_link(const std::string &s)
{
	char *end;
	long v = strtol(s.c_str(), &end, 10);
	// strtol stops at the end of an empty string too, so without the first test an empty value
	// would pass as link type 0. It goes to the name lookup instead, as does text with anything
	// behind the number.
	if (!s.empty() && *end == '\0')
		return (int)v;
	return trawl_datalink_name_to_val(s.c_str());
}

// Works line by line with a mode that tells what an indented or plain line belongs to. The first
// error ends the parse with a message and false. lines receives the file unchanged but for the
// newlines, because update_file copies from it by line number.
bool parse_file(const std::string &path, std::vector<std::string> &lines, std::vector<Case> &cases)
{
	FILE *fp = fopen(path.c_str(), "r");
	if (fp == NULL) {
		perror(path.c_str());
		return false;
	}
	char *buf = NULL;
	size_t cap = 0;
	ssize_t n;
	while ((n = getline(&buf, &cap, fp)) >= 0) {
		std::string l(buf, (size_t)n);
		if (!l.empty() && l.back() == '\n')
			l.pop_back();
		lines.push_back(l);
	}
	free(buf);
	fclose(fp);

	enum { NONE, HEADER, PACKET, RAW, TEXT, STDOUT, STDERR } mode = NONE;
	Case *c = NULL;
	std::string *block = NULL;
	// Carried from one hex line to the next. A value of 0 or more means that a digit still lacks
	// its partner, which end_bytes reports once the run of bytes is over.
	int pending = -1;
	auto cur_file = [&]() -> Savefile & { return c->files.back(); };
	// Must run before the vector of cases grows, because block points into the current case. An
	// expected text of "a", "b" and two empty lines is cut to "a" and "b", with the newline after
	// b kept; a text of empty lines alone becomes empty.
	auto close_block = [&]() {
		if (block == NULL)
			return;
		/* Blank lines between cases are separators, not expected output. */
		while (block->size() >= 1 && block->back() == '\n' &&
		    (block->size() == 1 || (*block)[block->size() - 2] == '\n'))
			block->pop_back();
		block = NULL;
	};
	auto end_bytes = [&](int ln) {
		if (pending >= 0)
			return fail_parse(path, ln, "odd number of hex digits");
		return true;
	};

	for (size_t i = 0; i < lines.size(); i++) {
		const std::string &l = lines[i];
		int ln = (int)i + 1;
		// Tested before the mode is looked at, so a line that begins with === starts a new case
		// even inside an expected block.
		if (starts_with(l, "===")) {
			if (!end_bytes(ln))
				return false;
			close_block();
			if (c != NULL)
				c->end_line = (int)i;
			// This may move the existing cases in memory. The old c and block are finished with by
			// now: end_line is stored, block is closed, and c is set again on the next line.
			cases.emplace_back();
			c = &cases.back();
			c->name = trim(l.substr(3));
			c->line = ln;
			c->files.emplace_back();
			mode = HEADER;
			continue;
		}
		// Lines of an expected block are taken as they stand, with their indentation, blank lines
		// and leading # signs, until a line begins with --- or ===.
		if (mode == STDOUT || mode == STDERR) {
			if (!starts_with(l, "---")) {
				*block += l;
				*block += '\n';
				continue;
			}
		}
		// Blank lines and # comments may come before the first case. Past this test c is never
		// null, which the code below and cur_file rely on.
		if (c == NULL) {
			if (trim(l).empty() || l[0] == '#')
				continue;
			return fail_parse(path, ln, "text before the first === line");
		}
		if (starts_with(l, "---")) {
			if (!end_bytes(ln))
				return false;
			close_block();
			std::string what = trim(l.substr(3));
			if (what == "stdout") {
				c->has_stdout = true;
				block = &c->exp_stdout;
				mode = STDOUT;
			} else if (what == "stderr") {
				c->has_stderr = true;
				block = &c->exp_stderr;
				mode = STDERR;
			} else if (starts_with(what, "exit")) {
				c->has_exit = true;
				// The number follows the four letters of the word: "exit 2" leaves " 2", and atoi
				// skips the blank. The block has no body, so the mode goes back to HEADER.
				c->exp_exit = atoi(what.c_str() + 4);
				mode = HEADER;
			} else {
				return fail_parse(path, ln, "unknown block " + what);
			}
			continue;
		}
		// An indented line continues the packet:, raw: or file: line above it. This comes before
		// the comment test, so an indented # is data here and not a comment.
		if ((mode == PACKET || mode == RAW || mode == TEXT) && !l.empty() &&
		    (l[0] == ' ' || l[0] == '\t')) {
			if (mode == TEXT) {
				// Indentation and trailing blanks are lost. A line of blanks alone gives an empty
				// line in the file, while a line with nothing on it is passed over further down
				// and adds nothing.
				c->texts.back().text += trim(l) + "\n";
				continue;
			}
			std::vector<unsigned char> &dst =
			    mode == RAW ? cur_file().rawbytes : cur_file().packets.back().bytes;
			if (!hex_append(l, dst, pending))
				return fail_parse(path, ln, "bad hex digit");
			continue;
		}
		// An unindented line, even a blank one or a comment, must not come between the two digits
		// of a byte. Blank lines and comments leave the mode as it is, so indented data may go on
		// after them.
		if (!end_bytes(ln))
			return false;
		if (trim(l).empty() || l[0] == '#') {
			continue;
		}
		// Only the first colon separates, so a value may hold more of them, as in MAC and IPv6
		// addresses.
		size_t colon = l.find(':');
		if (colon == std::string::npos)
			return fail_parse(path, ln, "expected a directive");
		std::string key = trim(l.substr(0, colon));
		std::string val = trim(l.substr(colon + 1));
		// Directives that take no data lines leave this as it is, so an indented line after args:,
		// for example, is read as a directive of its own.
		mode = HEADER;
		if (key == "args") {
			c->args = val;
		} else if (key == "link") {
			cur_file().dlt = parse_link(val);
			if (cur_file().dlt < 0)
				return fail_parse(path, ln, "unknown link type " + val);
		} else if (key == "snaplen") {
			cur_file().snaplen = atoi(val.c_str());
		} else if (key == "packet") {
			std::vector<std::string> w = split_blanks(val);
			Packet p;
			if (w.empty() || !parse_timestamp(w[0], p.sec, p.usec))
				return fail_parse(path, ln, "bad timestamp");
			for (size_t k = 1; k < w.size(); k++) {
				if (starts_with(w[k], "len="))
					p.len = atol(w[k].c_str() + 4);
				else if (starts_with(w[k], "repeat="))
					p.repeat = atol(w[k].c_str() + 7);
				else
					return fail_parse(path, ln, "unknown packet attribute " + w[k]);
			}
			// atol gives 0 for text that is no number, so such a repeat is refused here too.
			if (p.repeat < 1 || p.repeat > 1000000)
				return fail_parse(path, ln, "repeat must be 1 to 1000000");
			p.prefix = cur_file().prefix;
			p.line = ln;
			cur_file().packets.push_back(p);
			mode = PACKET;
		} else if (key == "prefix") {
			if (val.empty())
				return fail_parse(path, ln, "prefix needs layers, or none");
			cur_file().prefix.clear();
			if (val != "none")
				cur_file().prefix = split_blanks(val);
		} else if (key == "raw") {
			cur_file().raw = true;
			if (!hex_append(val, cur_file().rawbytes, pending))
				return fail_parse(path, ln, "bad hex digit");
			mode = RAW;
		} else if (key == "savefile") {
			// The name is joined to the case's temporary directory, in which no subdirectories are
			// made.
			if (val.empty() || val.find('/') != std::string::npos)
				return fail_parse(path, ln, "savefile needs a plain file name");
			// From here on link:, snaplen:, packet:, prefix: and raw: lines apply to the new file,
			// which starts with the defaults and no prefix.
			c->files.emplace_back();
			cur_file().name = val;
		} else if (key == "file") {
			if (val.empty() || val.find('/') != std::string::npos)
				return fail_parse(path, ln, "file needs a plain file name");
			c->texts.push_back({val, ""});
			mode = TEXT;
		} else if (key == "stdin") {
			c->stdin_path = val;
		} else if (key == "stdout-to") {
			c->stdout_path = val;
		} else if (key == "classic-only") {
			if (val.empty())
				return fail_parse(path, ln, "classic-only needs a reason");
			c->classic_only = val;
		} else if (key == "compare") {
			std::vector<std::string> w = split_blanks(val);
			if (w.size() != 2)
				return fail_parse(path, ln, "compare needs two paths");
			c->compares.push_back({w[0], w[1], ln});
		} else {
			return fail_parse(path, ln, "unknown directive " + key);
		}
	}
	if (!end_bytes((int)lines.size()))
		return false;
	close_block();
	if (c != NULL)
		c->end_line = (int)lines.size();

	/* The headers of prefix: lines go in front of the bytes given. */
	for (Case &cs : cases)
		for (Savefile &sf : cs.files)
			for (Packet &pk : sf.packets) {
				if (pk.prefix.empty())
					continue;
				std::vector<unsigned char> frame;
				std::string err;
				// pk.bytes may be changed in place, when l4sum fills in its checksum. With "ether
				// ipv4" and 20 bytes given, the frame is 14 + 20 + 20 = 54 bytes and the IPv4
				// total length 40; with len=1514 the frame has the same bytes but states a length
				// of 1500.
				if (!golden_prefix::build(pk.prefix, pk.bytes, pk.len, frame, err))
					return fail_parse(path, pk.line, err);
				pk.bytes = std::move(frame);
			}
	return true;
}

std::string replace_all(std::string s, const std::string &from, const std::string &to)
{
	// An empty pattern is found at each position again, so the loop below would not end.
	if (from.empty())
		return s;
	size_t pos = 0;
	while ((pos = s.find(from, pos)) != std::string::npos) {
		s.replace(pos, from.size(), to);
		// Continues behind the inserted text, so a replacement that contains the pattern is not
		// replaced again.
		pos += to.size();
	}
	return s;
}

bool write_bytes(const std::string &path, const std::vector<unsigned char> &b)
{
	FILE *fp = fopen(path.c_str(), "wb");
	if (fp == NULL)
		return false;
	bool ok = b.empty() || fwrite(b.data(), 1, b.size(), fp) == b.size();
	// fclose comes first so that the file is closed even after a short write, and so that an error
	// in its final flush counts as a failure.
	return fclose(fp) == 0 && ok;
}

/*
 * The block format, written here (the library only reads it): a section
 * header block, one interface description block and an enhanced packet
 * block per record.  Every block is
 *
 *   type (4) | total length (4) | body, zero-padded to 4 bytes | total length (4)
 *
 * with all numbers in the section's byte order.
 */
struct NgWriter {
	// Set it before the first block is added, since the put functions look at it for each number.
	// The calls then go section_header, interface, and packet once per record; the blocks gather
	// in out until the caller writes them.
	bool big_endian = false;
	std::vector<unsigned char> out;

	void put16(std::vector<unsigned char> &b, uint32_t v) const
	{
		if (big_endian) {
			b.push_back((unsigned char)(v >> 8));
			b.push_back((unsigned char)v);
		} else {
			b.push_back((unsigned char)v);
			b.push_back((unsigned char)(v >> 8));
		}
	}
	void put32(std::vector<unsigned char> &b, uint32_t v) const
	{
		// 0x1a2b3c4d comes out as 1a 2b 3c 4d in big-endian order and as 4d 3c 2b 1a in
		// little-endian order. The halves must be swapped here, as put16 swaps only the bytes
		// within each.
		if (big_endian) {
			put16(b, v >> 16);
			put16(b, v & 0xffff);
		} else {
			put16(b, v & 0xffff);
			put16(b, v >> 16);
		}
	}
	void put64(std::vector<unsigned char> &b, uint64_t v) const
	{
		if (big_endian) {
			put32(b, (uint32_t)(v >> 32));
			put32(b, (uint32_t)v);
		} else {
			put32(b, (uint32_t)v);
			put32(b, (uint32_t)(v >> 32));
		}
	}
	/* Appends one block holding the body (and the data behind it). */
	void block(uint32_t type, const std::vector<unsigned char> &body,
	    const unsigned char *data = NULL, size_t datalen = 0)
	{
		size_t content = body.size() + datalen;
		// The outer remainder turns a pad of 4 into 0 when the content is already aligned. A
		// packet block with 5 captured bytes has 20 + 5 = 25 bytes of content, so pad is 3 and
		// total 8 + 25 + 3 + 4 = 40.
		size_t pad = (4 - content % 4) % 4;
		uint32_t total = (uint32_t)(8 + content + pad + 4);
		put32(out, type);
		put32(out, total);
		out.insert(out.end(), body.begin(), body.end());
		if (datalen != 0)
			out.insert(out.end(), data, data + datalen);
		out.insert(out.end(), pad, 0);
		put32(out, total);
	}
	void section_header()
	{
		std::vector<unsigned char> b;
		put32(b, 0x1a2b3c4d);            /* byte-order magic */
		put16(b, 1);                     /* major version */
		put16(b, 0);                     /* minor version */
		put64(b, 0xffffffffffffffffULL); /* section length: not given */
		block(0x0a0d0d0a, b);
	}
	void interface(int linktype, uint32_t snaplen)
	{
		std::vector<unsigned char> b;
		put16(b, (uint32_t)linktype);
		put16(b, 0); /* reserved */
		put32(b, snaplen);
		block(1, b); /* no options: microsecond time stamps, no offset */
	}
	void packet(uint64_t ts_usec, uint32_t caplen, uint32_t len, const unsigned char *data)
	{
		std::vector<unsigned char> b;
		put32(b, 0); /* interface */
		// The time stamp is two 32-bit words with the high one first in either byte order. put64
		// would not do, because it puts the low word first in a little-endian file.
		put32(b, (uint32_t)(ts_usec >> 32));
		put32(b, (uint32_t)ts_usec);
		put32(b, caplen);
		put32(b, len);
		block(6, b, data, caplen);
	}
};

bool write_ng_savefile(const Savefile &sf, const std::string &path, bool big_endian,
    std::string &why)
{
	// The file format stores LINKTYPE numbers, which are not the same as the DLT value for some
	// link types.
	int linktype = dlt_to_linktype(sf.dlt);
	if (linktype < 0) {
		why = "link type " + std::to_string(sf.dlt) + " has no LINKTYPE value";
		return false;
	}
	NgWriter w;
	w.big_endian = big_endian;
	w.section_header();
	w.interface(linktype, (uint32_t)sf.snaplen);
	for (const Packet &pk : sf.packets) {
		// Microseconds since the epoch in one number: 2.5 seconds become 2500000.
		uint64_t ts = (uint64_t)pk.sec * 1000000 + (uint64_t)pk.usec;
		uint32_t caplen = (uint32_t)pk.bytes.size();
		uint32_t len = pk.len >= 0 ? (uint32_t)pk.len : caplen;
		size_t before = w.out.size();
		w.packet(ts, caplen, len, pk.bytes.data());
		/* Repeats are copies of the block just written. */
		std::vector<unsigned char> blk(w.out.begin() + (long)before, w.out.end());
		// The copy in blk is needed, because a vector must not insert a range of itself: growing
		// it would invalidate the iterators. The block from packet: counts as the first record, so
		// the loop starts at 1.
		for (long r = 1; r < pk.repeat; r++)
			w.out.insert(w.out.end(), blk.begin(), blk.end());
	}
	if (!write_bytes(path, w.out)) {
		why = "cannot write " + path;
		return false;
	}
	return true;
}

bool write_savefile(const Savefile &sf, const std::string &path, std::string &why,
    Format fmt = CLASSIC)
{
	// A raw file goes to the branch below in any format and keeps its own bytes. A file without a
	// link type falls through as well, to be refused there with the message about the missing
	// line.
	if (fmt != CLASSIC && !sf.raw && sf.dlt >= 0)
		return write_ng_savefile(sf, path, fmt == NG_BE, why);
	if (sf.raw) {
		if (!write_bytes(path, sf.rawbytes)) {
			why = "cannot write " + path;
			return false;
		}
		return true;
	}
	if (sf.dlt < 0) {
		why = "no link: line";
		return false;
	}
	trawl_t *p = trawl_open_dead(sf.dlt, sf.snaplen);
	if (p == NULL) {
		why = "trawl_open_dead failed";
		return false;
	}
	trawl_dumper_t *d = trawl_dump_open(p, path.c_str());
	if (d == NULL) {
		// The message is copied before the handle it came from is closed.
		why = std::string("trawl_dump_open: ") + trawl_geterr(p);
		trawl_close(p);
		return false;
	}
	for (const Packet &pk : sf.packets) {
		struct trawl_pkthdr h;
		memset(&h, 0, sizeof(h));
		h.ts.tv_sec = pk.sec;
		h.ts.tv_usec = pk.usec;
		h.caplen = (uint32_t)pk.bytes.size();
		h.len = pk.len >= 0 ? (uint32_t)pk.len : h.caplen;
		for (long r = 0; r < pk.repeat; r++)
			trawl_dump((unsigned char *)d, &h, pk.bytes.data());
	}
	// rc is kept until the handle is closed too, so both are released whether or not the dump
	// succeeded.
	int rc = trawl_dump_close(d);
	trawl_close(p);
	if (rc != 0) {
		why = "trawl_dump_close failed";
		return false;
	}
	return true;
}

/* Runs wiretale with argv, stdin from in_path; 30 s at most. */
Result run(const std::vector<std::string> &args, const std::string &in_path,
    const std::string &out_path)
{
	Result r;
	int outp[2], errp[2];
	if (pipe(outp) != 0 || pipe(errp) != 0) {
		r.err = "pipe failed";
		return r;
	}
	posix_spawn_file_actions_t fa;
	posix_spawn_file_actions_init(&fa);
	// These actions run in the child in the order added. The pipe ends must be duplicated onto 1
	// and 2 before the original descriptors are closed.
	posix_spawn_file_actions_addopen(&fa, 0, in_path.c_str(), O_RDONLY, 0);
	if (out_path.empty())
		posix_spawn_file_actions_adddup2(&fa, outp[1], 1);
	else
		posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
		    0644);
	posix_spawn_file_actions_adddup2(&fa, errp[1], 2);
	posix_spawn_file_actions_addclose(&fa, outp[0]);
	posix_spawn_file_actions_addclose(&fa, errp[0]);
	posix_spawn_file_actions_addclose(&fa, outp[1]);
	posix_spawn_file_actions_addclose(&fa, errp[1]);

	std::vector<char *> argv;
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(NULL);

	std::vector<std::string> env_store;
	// The time zone and locale of whoever runs the tests would change printed times and messages,
	// so they are dropped and fixed values added. The rest of the environment is passed on.
	for (char **e = environ; *e != NULL; e++) {
		if (starts_with(*e, "TZ=") || starts_with(*e, "LC_") || starts_with(*e, "LANG="))
			continue;
		env_store.push_back(*e);
	}
	env_store.push_back("TZ=UTC");
	env_store.push_back("LC_ALL=C");
	// The pointers are taken only after env_store is complete, since adding a string could move
	// the others and leave them dangling.
	std::vector<char *> envp;
	for (std::string &e : env_store)
		envp.push_back(const_cast<char *>(e.c_str()));
	envp.push_back(NULL);

	pid_t pid;
	int rc = posix_spawn(&pid, argv[0], &fa, NULL, argv.data(), envp.data());
	posix_spawn_file_actions_destroy(&fa);
	// The parent must give up its write ends, or the reads below would never see the end of the
	// output.
	close(outp[1]);
	close(errp[1]);
	if (rc != 0) {
		close(outp[0]);
		close(errp[0]);
		r.err = std::string("posix_spawn: ") + strerror(rc);
		return r;
	}

	struct pollfd fds[2] = {{outp[0], POLLIN, 0}, {errp[0], POLLIN, 0}};
	std::string *dst[2] = {&r.out, &r.err};
	int open_fds = 2;
	time_t deadline = time(NULL) + 30;
	bool killed = false;
	// Both pipes are read together, because a child blocked on a full pipe would never finish if
	// the parent waited on the other one. The loop ends when both have reached their end.
	while (open_fds > 0) {
		// The timeout of one second lets the deadline be checked even while the child prints
		// nothing.
		int pr = poll(fds, 2, 1000);
		if (pr < 0)
			break;
		if (time(NULL) > deadline && !killed) {
			kill(pid, SIGKILL);
			killed = true;
		}
		for (int k = 0; k < 2; k++) {
			// poll skips a negative descriptor, which is how a finished pipe is marked. A hang-up
			// still leads to a read, since the pipe may hold unread data; only a read that returns
			// nothing closes it.
			if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
				continue;
			char buf[65536];
			ssize_t n = read(fds[k].fd, buf, sizeof(buf));
			if (n > 0) {
				dst[k]->append(buf, (size_t)n);
			} else {
				close(fds[k].fd);
				fds[k].fd = -1;
				open_fds--;
			}
		}
	}
	int wst = 0;
	waitpid(pid, &wst, 0);
	// A signal is reported the way shells do it: a child killed by SIGKILL, signal 9, gives 137.
	if (WIFEXITED(wst))
		r.status = WEXITSTATUS(wst);
	else if (WIFSIGNALED(wst))
		r.status = 128 + WTERMSIG(wst);
	if (killed)
		r.err += "\n[golden-run: killed after 30 s]\n";
	return r;
}

std::vector<std::string> split_lines(const std::string &s)
{
	std::vector<std::string> v;
	size_t i = 0;
	while (i < s.size()) {
		size_t j = s.find('\n', i);
		if (j == std::string::npos) {
			// The mark makes the last line differ from the same line with a newline, so show_diff
			// can show a difference in nothing but the final newline. Empty text gives no lines at
			// all.
			v.push_back(s.substr(i) + "\\ (no newline at end)");
			break;
		}
		v.push_back(s.substr(i, j - i));
		i = j + 1;
	}
	return v;
}

/* A unified-style view of the first difference between the two texts. */
void show_diff(const char *what, const std::string &exp, const std::string &act)
{
	std::vector<std::string> e = split_lines(exp), a = split_lines(act);
	size_t k = 0;
	while (k < e.size() && k < a.size() && e[k] == a[k])
		k++;
	// Up to three equal lines are shown before the difference. The test keeps the unsigned
	// subtraction from wrapping when fewer exist.
	size_t from = k >= 3 ? k - 3 : 0;
	printf("  --- expected %s\n  +++ actual %s\n  @@ line %zu @@\n", what, what, k + 1);
	for (size_t i = from; i < k; i++)
		printf("   %s\n", e[i].c_str());
	/* Resynchronise on the next common line, if any, within a few lines. */
	size_t ee = e.size(), ae = a.size();
	// Looks for the first expected line, among eight, that also occurs in the next eight actual
	// ones. For expected a, b, c and actual a, x, b, c, k is 1 and b is found at 1 and 2, so only
	// "+x" is printed.
	for (size_t de = k; de < e.size() && de < k + 8; de++) {
		bool found = false;
		for (size_t da = k; da < a.size() && da < k + 8; da++) {
			if (e[de] == a[da]) {
				ee = de;
				ae = da;
				found = true;
				break;
			}
		}
		if (found)
			break;
	}
	// No common line was found, so each side is cut to eight lines instead of being printed to its
	// end.
	if (ee == e.size() && ae == a.size()) {
		ee = e.size() < k + 8 ? e.size() : k + 8;
		ae = a.size() < k + 8 ? a.size() : k + 8;
	}
	for (size_t i = k; i < ee; i++)
		printf("  -%s\n", e[i].c_str());
	for (size_t i = k; i < ae; i++)
		printf("  +%s\n", a[i].c_str());
}

bool files_equal(const std::string &a, const std::string &b, std::string &why)
{
	auto slurp = [](const std::string &p, std::string &out) {
		FILE *fp = fopen(p.c_str(), "rb");
		if (fp == NULL)
			return false;
		char buf[65536];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), fp)) > 0)
			out.append(buf, n);
		fclose(fp);
		return true;
	};
	std::string da, db;
	if (!slurp(a, da)) {
		why = "cannot read " + a;
		return false;
	}
	if (!slurp(b, db)) {
		why = "cannot read " + b;
		return false;
	}
	if (da == db)
		return true;
	size_t k = 0;
	// If one file is the beginning of the other, k stops at the shorter size, and the sizes in the
	// message show which one goes on. The offset counts from 0.
	while (k < da.size() && k < db.size() && da[k] == db[k])
		k++;
	char msg[128];
	snprintf(msg, sizeof(msg), "differ at byte %zu (sizes %zu and %zu)", k, da.size(), db.size());
	why = msg;
	return false;
}

void remove_tree(const std::string &dir)
{
	// A failure here is only reported; the result of the case stands.
	std::string cmd = "rm -rf '" + dir + "'";
	if (system(cmd.c_str()) != 0)
		fprintf(stderr, "golden-run: could not remove %s\n", dir.c_str());
}

/* The path a case's text uses for one of its savefiles. */
std::string savefile_ref(const Savefile &sf)
{
	return sf.name.empty() ? "@FILE@" : "@DIR@/" + sf.name;
}

bool compared(const Case &c, const Savefile &sf)
{
	std::string ref = savefile_ref(sf);
	for (const Compare &cmp : c.compares)
		if (cmp.a == ref || cmp.b == ref)
			return true;
	return false;
}

/*
 * Why the case cannot run on block-format input, or "".  A savefile named in
 * a compare: line is what wiretale is expected to write, and stays a classic
 * file; it must not also be one that wiretale reads.
 */
std::string ng_skip_reason(const Case &c, Format fmt)
{
	if (!c.classic_only.empty())
		return c.classic_only;
	const uint16_t one = 1;
	// The number 1 has a zero in its first byte in memory only on a big-endian host.
	const bool host_big_endian = *(const unsigned char *)&one == 0;
	for (const Savefile &sf : c.files) {
		if (sf.raw)
			return "raw savefile bytes";
		if (sf.dlt >= 0 && dlt_to_linktype(sf.dlt) < 0)
			return "link type " + std::to_string(sf.dlt) + " has no LINKTYPE value";
		/* Readers byte-reverse these headers in files of the other byte
		 * order; the case gives them in the host's. */
		if ((sf.dlt == DLT_USB_LINUX || sf.dlt == DLT_USB_LINUX_MMAPPED) &&
		    (fmt == NG_BE) != host_big_endian)
			return "Linux USB headers in host byte order";
		/* Classic records hold 32 bits of seconds; block-format time stamps
		 * are unsigned. */
		for (const Packet &pk : sf.packets)
			if (pk.sec < 0 || pk.sec > 0xffffffffL)
				return "time stamp outside the classic format's 32 bits";
		if (!compared(c, sf))
			continue;
		std::string ref = savefile_ref(sf);
		// The main file counts as read without a search. Other files count when their placeholder
		// path occurs in the arguments, the stdin: path or a text file, which may itself list
		// input files.
		bool read = sf.name.empty() || c.args.find(ref) != std::string::npos ||
			    c.stdin_path.find(ref) != std::string::npos;
		for (const TextFile &t : c.texts)
			if (t.text.find(ref) != std::string::npos)
				read = true;
		if (read)
			return "compares a copy with the classic input file";
	}
	return "";
}

/* Runs one case; fills actual for --update.  True when it passed. */
bool run_case(const std::string &path, const Case &c, Result &actual)
{
	const char *tmpbase = getenv("TMPDIR");
	std::string tmpl = std::string(tmpbase != NULL && *tmpbase ? tmpbase : "/tmp") +
			   "/golden-XXXXXX";
	// mkdtemp writes the chosen name over the X characters, so it needs a writable buffer with its
	// own terminating zero.
	std::vector<char> tb(tmpl.begin(), tmpl.end());
	tb.push_back('\0');
	if (mkdtemp(tb.data()) == NULL) {
		printf("%s%s: %s: mkdtemp failed\n", fail_tag().c_str(), path.c_str(), c.name.c_str());
		return false;
	}
	std::string dir = tb.data();
	std::string mainfile = dir + "/packets.sav";
	auto subst = [&](const std::string &s) {
		return replace_all(replace_all(s, "@FILE@", mainfile), "@DIR@", dir);
	};

	bool ok = true;
	std::string why;
	for (const Savefile &sf : c.files) {
		std::string p = sf.name.empty() ? mainfile : dir + "/" + sf.name;
		// Only the main file can be left out this way, because it exists in each Case whether
		// described or not. A named savefile without a link type is still an error.
		if (sf.name.empty() && sf.dlt < 0 && !sf.raw && sf.packets.empty())
			continue; /* a case without packets and without a link type */
		Format fmt = compared(c, sf) ? CLASSIC : cur_format;
		if (!write_savefile(sf, p, why, fmt)) {
			printf("%s%s:%d: %s: %s\n", fail_tag().c_str(), path.c_str(), c.line,
			    c.name.c_str(), why.c_str());
			remove_tree(dir);
			return false;
		}
	}
	for (const TextFile &t : c.texts) {
		std::string s = subst(t.text);
		if (!write_bytes(dir + "/" + t.name, std::vector<unsigned char>(s.begin(), s.end()))) {
			printf("%s%s: %s: cannot write %s\n", fail_tag().c_str(), path.c_str(),
			    c.name.c_str(), t.name.c_str());
			remove_tree(dir);
			return false;
		}
	}

	std::vector<std::string> args = {wiretale_path};
	std::vector<std::string> words = split_blanks(subst(c.args));
	bool own_source = false;
	for (const std::string &w : words)
		if (w == "-r" || w == "-V")
			own_source = true;
	if (!own_source) {
		args.push_back("-r");
		args.push_back(mainfile);
	}
	for (const std::string &w : words)
		args.push_back(w);

	// Without a stdin: line the child reads an immediate end of file instead of waiting on the
	// terminal.
	actual = run(args, c.stdin_path.empty() ? "/dev/null" : subst(c.stdin_path),
	    subst(c.stdout_path));
	// Undoes the substitution, so that expected text does not depend on the temporary name. The
	// main file must go first because its path begins with dir; the other way round it would come
	// out as @DIR@/packets.sav and never as @FILE@.
	actual.out = replace_all(replace_all(actual.out, mainfile, "@FILE@"), dir, "@DIR@");
	actual.err = replace_all(replace_all(actual.err, mainfile, "@FILE@"), dir, "@DIR@");
#ifdef WIRETALE_VERSION
	/* The release number lives in one place; the usage text's line names it. */
	actual.err = replace_all(actual.err, " version " WIRETALE_VERSION "\n", " version @VERSION@\n");
#endif

	std::string report;
	if (actual.out != c.exp_stdout) {
		ok = false;
		printf("%s%s:%d: %s: standard output differs\n", fail_tag().c_str(), path.c_str(),
		    c.line, c.name.c_str());
		show_diff("stdout", c.exp_stdout, actual.out);
	}
	if (c.has_stderr && actual.err != c.exp_stderr) {
		// ok also tells whether the FAIL line of this case has been printed, so the later checks
		// print it only if they are the first to fail.
		if (ok)
			printf("%s%s:%d: %s: standard error differs\n", fail_tag().c_str(),
			    path.c_str(), c.line, c.name.c_str());
		else
			printf("  and standard error differs\n");
		ok = false;
		show_diff("stderr", c.exp_stderr, actual.err);
	}
	if (actual.status != c.exp_exit) {
		if (ok)
			printf("%s%s:%d: %s\n", fail_tag().c_str(), path.c_str(), c.line,
			    c.name.c_str());
		ok = false;
		printf("  exit status %d, expected %d\n", actual.status, c.exp_exit);
		// Shown to help explain the wrong status. With a stderr block the comparison above has
		// already dealt with this text.
		if (!c.has_stderr && !actual.err.empty())
			printf("  stderr:\n%s", actual.err.c_str());
	}
	// Has to happen before remove_tree, since the compared files usually lie in the temporary
	// directory.
	for (const Compare &cmp : c.compares) {
		std::string cw;
		if (!files_equal(subst(cmp.a), subst(cmp.b), cw)) {
			if (ok)
				printf("%s%s:%d: %s\n", fail_tag().c_str(), path.c_str(), c.line,
				    c.name.c_str());
			ok = false;
			printf("  compare (line %d): %s and %s %s\n", cmp.line, cmp.a.c_str(),
			    cmp.b.c_str(), cw.c_str());
		}
	}
	remove_tree(dir);
	return ok;
}

/* Lines of an expected block, as the file holds them. */
void append_block(std::vector<std::string> &out, const char *title, const std::string &text)
{
	out.push_back(std::string("--- ") + title);
	std::vector<std::string> v = split_lines(text);
	for (std::string &l : v)
		out.push_back(l);
}

/*
 * Rewrites the file with each case's expected blocks taken from its actual
 * output.  Everything up to the case's first block is kept as written.
 */
bool update_file(const std::string &path, const std::vector<std::string> &lines,
    const std::vector<Case> &cases, const std::vector<Result> &results)
{
	std::vector<std::string> out;
	size_t next = 0;
	for (size_t ci = 0; ci < cases.size(); ci++) {
		const Case &c = cases[ci];
		const Result &r = results[ci];
		size_t start = (size_t)c.line - 1;
		for (; next < start; next++)
			out.push_back(lines[next]);
		/* The case's own lines up to its first block. */
		size_t k = start;
		// The old blocks run from the first --- line to end_line and are not copied; the new ones
		// are added in their place.
		for (; k < (size_t)c.end_line && !starts_with(lines[k], "---"); k++)
			out.push_back(lines[k]);
		while (!out.empty() && trim(out.back()).empty())
			out.pop_back();
		append_block(out, "stdout", r.out);
		if (c.has_stderr)
			append_block(out, "stderr", r.err);
		// A missing exit block means status 0, so another status needs one even if the case had
		// none.
		if (c.has_exit || r.status != 0)
			out.push_back("--- exit " + std::to_string(r.status));
		if (ci + 1 < cases.size())
			out.push_back("");
		next = (size_t)c.end_line;
	}
	for (; next < lines.size(); next++)
		out.push_back(lines[next]);
	// The new text goes to a second file that replaces the old one only once it is written and
	// closed, so the case file stays whole if writing fails.
	std::string tmp = path + ".new";
	FILE *fp = fopen(tmp.c_str(), "w");
	if (fp == NULL)
		return false;
	for (const std::string &l : out)
		fprintf(fp, "%s\n", l.c_str());
	if (fclose(fp) != 0)
		return false;
	return rename(tmp.c_str(), path.c_str()) == 0;
}

struct Tally {
	int passed = 0, failed = 0, skipped = 0;
};

/* Runs the cases of one file in the current format.  False on a fatal error. */
bool run_file(const std::string &f, Tally &t)
{
	std::vector<std::string> lines;
	std::vector<Case> cases;
	// A file that cannot be parsed, or has no cases, counts as one failure and the run goes on
	// with the next file. False is kept for a case file that cannot be rewritten.
	if (!parse_file(f, lines, cases)) {
		t.failed++;
		return true;
	}
	if (cases.empty()) {
		printf("FAIL %s: no cases\n", f.c_str());
		t.failed++;
		return true;
	}
	// One entry per case from the start, because update_file pairs cases and results by index.
	std::vector<Result> results(cases.size());
	for (size_t i = 0; i < cases.size(); i++) {
		std::string skip = cur_format == CLASSIC ? "" : ng_skip_reason(cases[i], cur_format);
		if (!skip.empty()) {
			printf("SKIP [%s] %s:%d: %s: %s\n", format_name(cur_format), f.c_str(),
			    cases[i].line, cases[i].name.c_str(), skip.c_str());
			t.skipped++;
			continue;
		}
		if (run_case(f, cases[i], results[i]))
			t.passed++;
		else
			t.failed++;
	}
	if (update_mode && !update_file(f, lines, cases, results)) {
		fprintf(stderr, "golden-run: cannot rewrite %s\n", f.c_str());
		return false;
	}
	return true;
}

} // namespace

int main(int argc, char **argv)
{
	std::vector<std::string> files;
	std::string write_to;
	bool dump_packets = false;
	std::vector<Format> formats;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--wiretale") == 0 && i + 1 < argc)
			wiretale_path = argv[++i];
		else if (strcmp(argv[i], "--format") == 0 && i + 1 < argc) {
			const char *f = argv[++i];
			if (strcmp(f, "classic") == 0)
				formats.push_back(CLASSIC);
			else if (strcmp(f, "ng") == 0)
				formats.push_back(NG_LE);
			else if (strcmp(f, "ng-be") == 0)
				formats.push_back(NG_BE);
			else {
				fprintf(stderr, "golden-run: unknown format %s (classic, ng, ng-be)\n", f);
				return 2;
			}
		}
		else if (strcmp(argv[i], "--write-savefile") == 0 && i + 1 < argc)
			write_to = argv[++i];
		else if (strcmp(argv[i], "--update") == 0)
			update_mode = true;
		else if (strcmp(argv[i], "--dump-packets") == 0)
			dump_packets = true;
		else
			files.push_back(argv[i]);
	}
	if (!write_to.empty() && files.size() == 1) {
		/* Only the savefile of the file's first case, e.g. a shipped sample. */
		std::vector<std::string> lines;
		std::vector<Case> cases;
		std::string why;
		if (!parse_file(files[0], lines, cases) || cases.empty())
			return 2;
		// Writes the main file of the first case. If several formats were given, only the first is
		// used.
		if (!write_savefile(cases[0].files[0], write_to, why,
			formats.empty() ? CLASSIC : formats[0])) {
			fprintf(stderr, "golden-run: %s\n", why.c_str());
			return 2;
		}
		return 0;
	}
	if (dump_packets) {
		/* What the savefiles will hold: for reviewing prefix: lines. */
		for (const std::string &f : files) {
			std::vector<std::string> lines;
			std::vector<Case> cases;
			if (!parse_file(f, lines, cases))
				return 2;
			for (const Case &cs : cases)
				for (const Savefile &sf : cs.files)
					for (const Packet &pk : sf.packets) {
						// Each packet is printed once, whatever its repeat count. The len is the
						// one from the case, so -1 means that it was not given.
						printf("%s:%d:", f.c_str(), pk.line);
						for (unsigned char b : pk.bytes)
							printf("%02x", b);
						printf(" len=%ld\n", pk.len);
					}
		}
		return 0;
	}
	if (wiretale_path.empty() || files.empty()) {
		fprintf(stderr,
		    "usage: golden-run --wiretale PATH [--format F]... [--update] FILE.case...\n"
		    "       golden-run [--format F] --write-savefile OUT FILE.case\n"
		    "       golden-run --dump-packets FILE.case...\n");
		return 2;
	}
	if (formats.empty())
		formats.push_back(CLASSIC);
	// The block formats skip some cases, whose empty results would then overwrite their expected
	// blocks.
	if (update_mode && (formats.size() != 1 || formats[0] != CLASSIC)) {
		fprintf(stderr, "golden-run: --update reads the classic format only\n");
		return 2;
	}

	Tally t;
	// The tally runs on across formats, so ten cases in two formats add up to twenty.
	for (Format fmt : formats) {
		cur_format = fmt;
		for (const std::string &f : files)
			if (!run_file(f, t))
				return 2;
	}
	printf("%d passed, %d failed, %d skipped\n", t.passed, t.failed, t.skipped);
	// Differences are expected when updating, so they do not make the run fail. Otherwise 1 means
	// failed cases, and 2 is used above for bad usage and fatal errors.
	if (update_mode)
		return 0;
	return t.failed == 0 ? 0 : 1;
}

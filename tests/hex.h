/*
 * Packet bytes written as hex in tests: any grouping, blanks ignored.  One
 * parser for the unit tests and the golden-case runner.
 */
#ifndef WIRETALE_TESTS_HEX_H
#define WIRETALE_TESTS_HEX_H

#include <string_view>
#include <vector>

inline int hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

/*
 * Appends the bytes of the hex digits in text to out; a digit left over at
 * the end waits in `pending` (-1: none) for the next piece of text.  False
 * on a character that is neither a digit nor a blank.
 */
inline bool hex_append(std::string_view text, std::vector<unsigned char> &out, int &pending)
{
	for (char c : text) {
		if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
			continue;
		const int v = hex_digit(c);
		if (v < 0)
			return false;
		if (pending < 0) {
			pending = v;
		} else {
			out.push_back((unsigned char)(pending << 4 | v));
			pending = -1;
		}
	}
	return true;
}

/* "45 00 ff" -> bytes; empty on a stray character or an odd number of digits. */
inline std::vector<unsigned char> from_hex(std::string_view text)
{
	std::vector<unsigned char> out;
	int pending = -1;
	if (!hex_append(text, out, pending) || pending >= 0)
		return {};
	return out;
}

#endif

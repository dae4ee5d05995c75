// The hex and ASCII dumps of -x, -X and -A.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "netdissect.h"
#include "capture-stdout.h"

namespace {

// The literal also has a terminating NUL, so sizeof is 17; the tests pass 16 explicitly to leave
// the NUL out of the dump.
const u_char http[] = "GET / HTTP/1.0\r\n"; // 16 bytes

// Byte i holds i, so each dumped value equals its own offset: with n = 17 the last byte is 0x10,
// at offset 0x0010.
std::vector<u_char> counting(size_t n)
{
	std::vector<u_char> v(n);
	for (size_t i = 0; i < n; i++)
		v[i] = (u_char)i;
	return v;
}

TEST(HexPrint, Layouts)
{
	const u_char three[] = {0x45, 0x00, 0x54};
	// Length 0 prints nothing at all, not even the line prefix.
	EXPECT_EQ(capture_stdout([&] { hex_print("\n\t", three, 0); }), "");
	EXPECT_EQ(capture_stdout([&] { hex_print("\n\t", three, 3); }), "\n\t0x0000:  4500 54");
	EXPECT_EQ(capture_stdout([&] { hex_print("\n\t", three, 1); }), "\n\t0x0000:  45");

	std::vector<u_char> v = counting(17);
	// One byte more than a 16-byte line, so the prefix must come again before the second offset.
	EXPECT_EQ(capture_stdout([&] { hex_print("\n\t", v.data(), 17); }),
	    "\n\t0x0000:  0001 0203 0405 0607 0809 0a0b 0c0d 0e0f"
	    "\n\t0x0010:  10");
	// Exactly one line: no empty second line.
	EXPECT_EQ(capture_stdout([&] { hex_print("|", v.data(), 16); }),
	    "|0x0000:  0001 0203 0405 0607 0809 0a0b 0c0d 0e0f");
}

TEST(HexPrint, WideOffsets)
{
	const u_char b[] = {0xde, 0xad, 0xbe};
	// Four digits is a minimum width: 0x12340 takes five and loses none.
	EXPECT_EQ(capture_stdout([&] { hex_print_with_offset("\n", b, 3, 0x12340); }),
	    "\n0x12340:  dead be");
	EXPECT_EQ(capture_stdout([&] { hex_print_with_offset("\n", b, 2, 0xfff0); }),
	    "\n0xfff0:  dead");
}

TEST(HexAndAscii, FullLineAndPaddedTail)
{
	EXPECT_EQ(capture_stdout([&] { hex_and_ascii_print("\n\t", http, 0); }), "");
	// In the text column the space (0x20) becomes a dot, like CR and LF.
	EXPECT_EQ(capture_stdout([&] { hex_and_ascii_print("\n\t", http, 16); }),
	    "\n\t0x0000:  4745 5420 2f20 4854 5450 2f31 2e30 0d0a  GET./.HTTP/1.0..");

	std::vector<u_char> v(17, 'a');
	v[16] = 'z';
	// A short line pads its hex to the full 39 columns (8 groups of 4 plus 7 spaces) and two more,
	// so the text columns line up.
	EXPECT_EQ(capture_stdout([&] { hex_and_ascii_print("\n\t", v.data(), 17); }),
	    "\n\t0x0000:  6161 6161 6161 6161 6161 6161 6161 6161  aaaaaaaaaaaaaaaa"
	    "\n\t0x0010:  7a                                       z");
	// An odd tail after full pairs on the same line.
	const u_char five[] = {'a', 'b', 'c', 0x00, 0x7f};
	EXPECT_EQ(capture_stdout([&] { hex_and_ascii_print("\n", five, 5); }),
	    "\n0x0000:  6162 6300 7f                             abc..");
}

TEST(HexAndAscii, OffsetForm)
{
	const u_char b[] = {'h', 'i'};
	EXPECT_EQ(capture_stdout([&] { hex_and_ascii_print_with_offset("\n", b, 2, 0x10000); }),
	    "\n0x10000:  6869                                     hi");
}

TEST(AsciiPrint, KeepsTextControlsOnly)
{
	// Unlike the hex dumps, an empty buffer still gives the leading newline.
	EXPECT_EQ(capture_stdout([&] { ascii_print(http, 0); }), "\n");
	EXPECT_EQ(capture_stdout([&] { ascii_print(http, 16); }), "\nGET / HTTP/1.0\r\n");
	// Tab survives, as CR and LF do above; NUL, 0x80 and DEL turn into dots.
	const u_char b[] = {'a', 0x00, '\t', 0x80, 0x7f, 'b'};
	EXPECT_EQ(capture_stdout([&] { ascii_print(b, 6); }), "\na.\t..b");
}

} // namespace

// The headers golden cases put in front of their packets with prefix: lines,
// checked against the system's own checksum routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden-prefix.h"
#include "netdissect.h"

namespace {

std::vector<std::string> words(const std::string &s)
{
	std::vector<std::string> w;
	size_t i = 0;
	while (i < s.size()) {
		size_t j = s.find(' ', i);
		if (j == std::string::npos)
			j = s.size();
		if (j > i)
			w.push_back(s.substr(i, j - i));
		i = j + 1;
	}
	return w;
}

struct Built {
	bool ok;
	std::vector<unsigned char> frame;
	std::string err;
};

Built build(const std::string &spec, const std::string &body_hex, long wire = -1)
{
	Built b;
	std::vector<unsigned char> body = from_hex(body_hex);
	b.ok = golden_prefix::build(words(spec), body, wire, b.frame, b.err);
	return b;
}

uint16_t be16(const std::vector<unsigned char> &f, size_t at)
{
	return (uint16_t)(f[at] << 8 | f[at + 1]);
}

TEST(GoldenPrefix, Ipv4HeaderIsFilledIn)
{
	// A UDP header and 4 bytes of payload behind the defaults.
	Built b = build("ether ipv4 proto=udp src=10.1.1.1 dst=10.1.1.2", "04010035000c0000 61626364");
	ASSERT_TRUE(b.ok) << b.err;
	ASSERT_EQ(b.frame.size(), 14u + 20 + 12);
	EXPECT_EQ(from_hex("00005e000002 00005e000001 0800"),
	    std::vector<unsigned char>(b.frame.begin(), b.frame.begin() + 14));
	EXPECT_EQ(b.frame[14], 0x45);
	EXPECT_EQ(be16(b.frame, 16), 32);  // total length: header and the 12 bytes
	EXPECT_EQ(be16(b.frame, 18), 1);   // id
	EXPECT_EQ(b.frame[22], 64);        // ttl
	EXPECT_EQ(b.frame[23], 17);
	struct cksum_vec v[1] = { { b.frame.data() + 14, 20 } };
	EXPECT_EQ(in_cksum(v, 1), 0) << "header checksum";
	EXPECT_EQ(be16(b.frame, 40), 0) << "the UDP checksum is left as given";
}

TEST(GoldenPrefix, FieldsAndLengths)
{
	struct {
		const char *spec;
		long wire;
		size_t at;       // offset of a 16-bit field in the frame
		uint16_t want;
	} cases[] = {
		// A cut capture: the total length is what the wire length leaves.
		{ "ether ipv4 proto=tcp src=10.0.0.1 dst=10.0.0.2", 100, 16, 86 },
		{ "ether ipv4 proto=tcp src=10.0.0.1 dst=10.0.0.2 len=40", 100, 16, 40 },
		// A case about a bad header checksum gives it.
		{ "ether ipv4 proto=tcp src=10.0.0.1 dst=10.0.0.2 sum=0x1234", -1, 24, 0x1234 },
		{ "ether ipv4 proto=6 src=10.0.0.1 dst=10.0.0.2 v=6 id=7 off=0x4000 ttl=1", -1, 14, 0x6500 },
		{ "ether ipv4 proto=6 src=10.0.0.1 dst=10.0.0.2 off=0x4000", -1, 20, 0x4000 },
		{ "ether dst=ff:ff:ff:ff:ff:ff type=0x0806", -1, 12, 0x0806 },
		{ "ether ipv6 nh=udp src=2001:db8::1 dst=2001:db8::2", 80, 18, 80 - 54 },
		{ "ether ipv6 nh=udp src=2001:db8::1 dst=2001:db8::2 class=0xb8", -1, 14, 0x6b80 },
	};
	for (const auto &c : cases) {
		Built b = build(c.spec, "0000000000000000", c.wire);
		ASSERT_TRUE(b.ok) << c.spec << ": " << b.err;
		ASSERT_GT(b.frame.size(), c.at + 1) << c.spec;
		EXPECT_EQ(be16(b.frame, c.at), c.want) << c.spec;
	}
}

TEST(GoldenPrefix, TransportChecksums)
{
	// Each filled-in sum verifies with the printers' own routines.
	Built u = build("ether ipv4 proto=udp src=192.0.2.1 dst=198.51.100.7 l4sum",
	    "04d20035000d0000 68656c6c6f");
	ASSERT_TRUE(u.ok) << u.err;
	EXPECT_NE(be16(u.frame, 40), 0);
	EXPECT_EQ(nextproto4_cksum((const struct ip *)(u.frame.data() + 14), u.frame.data() + 34, 13,
		      17), 0);

	Built t = build("ether ipv4 proto=tcp src=192.0.2.1 dst=198.51.100.7 opts=01010101 l4sum",
	    "04d21f90000000010000000050022000 00000000");
	ASSERT_TRUE(t.ok) << t.err;
	EXPECT_EQ(t.frame[14], 0x46);
	EXPECT_EQ(nextproto4_cksum((const struct ip *)(t.frame.data() + 14), t.frame.data() + 38, 20,
		      6), 0);

	Built i = build("ether ipv4 proto=icmp src=10.0.0.1 dst=10.0.0.2 l4sum", "0800000000010002");
	ASSERT_TRUE(i.ok) << i.err;
	struct cksum_vec iv[1] = { { i.frame.data() + 34, 8 } };
	EXPECT_EQ(in_cksum(iv, 1), 0);

	Built s = build("ether ipv6 nh=icmp6 src=fe80::1 dst=ff02::1 l4sum", "8000000000010001");
	ASSERT_TRUE(s.ok) << s.err;
	EXPECT_EQ(nextproto6_cksum((const struct ip6_hdr *)(s.frame.data() + 14), s.frame.data() + 54,
		      8, 58), 0);
}

TEST(GoldenPrefix, MistakesAreRefused)
{
	const char *bad[] = {
		"ipv4 proto=udp src=10.0.0.1",              // no dst
		"ether ipv4 proto=udp src=10.0.0.1 dst=10.0.0.300",
		"ether ipv4 proto=udp src=10.0.0.1 dst=10.0.0.2 colour=red",
		"ether",                                     // no type and no IP layer
		"ether dst=00:11:22",                        // short address
		"ipv4 proto=udp src=10.0.0.1 dst=10.0.0.2 ether",
		"proto=udp",                                 // no layer
		"ether ipv4 proto=50 src=10.0.0.1 dst=10.0.0.2 l4sum", // no known checksum
		"ether ipv4 proto=tcp src=10.0.0.1 dst=10.0.0.2 l4sum", // bytes end before it
	};
	for (const char *spec : bad) {
		Built b = build(spec, "0000");
		EXPECT_FALSE(b.ok) << spec;
		EXPECT_FALSE(b.err.empty()) << spec;
	}
}

} // namespace

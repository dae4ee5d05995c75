/*
 * The IPv4 pseudo-header checksum of the transport printers, the search for
 * the final destination of a source-routed datagram, and the raw-IP entry
 * that picks the printer by the version nibble.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "hex.h"
#include "netdissect.h"

namespace {

/* 192.0.2.1 > 198.51.100.2 UDP 1234 > 53 "hello", checksums correct. */
const char kUdp[] = "450000210001000040118e94c0000201c6336402"
		    "04d20035000dcac368656c6c6f";
/*
 * The same datagram loosely source-routed: ip_dst is the first hop
 * 10.9.9.9, the option (NOP, LSRR length 7) ends in 198.51.100.2, and the
 * UDP checksum was computed against that final destination.
 */
const char kUdpLsrr[] = "4700002900010000401170f3c00002010a090909"
			"01830704c6336402"
			"04d20035000dcac368656c6c6f";

class Ipv4Helpers : public ::testing::Test {
protected:
	void SetUp() override { saved_ = gndo->ndo_snapend; }
	void TearDown() override { gndo->ndo_snapend = saved_; }
	void capture(const std::vector<uint8_t> &pkt, size_t caplen)
	{
		gndo->ndo_snapend = pkt.data() + caplen;
	}
	const u_char *saved_ = nullptr;
};

TEST_F(Ipv4Helpers, CorrectSegmentSumsToZero)
{
	std::vector<uint8_t> pkt = from_hex(kUdp);
	capture(pkt, pkt.size());
	const struct ip *ip = (const struct ip *)pkt.data();
	EXPECT_EQ(nextproto4_cksum(ip, pkt.data() + 20, 13, 17), 0);
	/* the pseudo-header takes part: another protocol number fails */
	EXPECT_NE(nextproto4_cksum(ip, pkt.data() + 20, 13, 6), 0);

	pkt[pkt.size() - 1] ^= 0x01; /* one payload bit */
	EXPECT_NE(nextproto4_cksum(ip, pkt.data() + 20, 13, 17), 0);
}

TEST_F(Ipv4Helpers, SourceRouteUsesTheFinalDestination)
{
	std::vector<uint8_t> pkt = from_hex(kUdpLsrr);
	capture(pkt, pkt.size());
	const struct ip *ip = (const struct ip *)pkt.data();
	EXPECT_EQ(ip_finddst(ip), pkt.data() + 24);
	EXPECT_EQ(nextproto4_cksum(ip, pkt.data() + 28, 13, 17), 0);
}

/* Option areas after the fixed header, and where the walk ends. */
TEST_F(Ipv4Helpers, FindDstWalk)
{
	struct Row {
		const char *name;
		const char *options; /* a multiple of 4 bytes, hex */
		size_t want;	     /* offset of the address returned; 16 is ip_dst */
		size_t short_by;     /* header bytes left out of the capture (0: all captured) */
	};
	const Row rows[] = {
	    {"strict route", "8907040a0b0c0d00", 23, 0},
	    {"NOP, then a loose route ending the header", "0183070401020304", 24, 0},
	    {"a route shorter than 7 is passed over", "8303048307040a0b0c0d0000", 26, 0},
	    {"EOL ends the walk", "00830704c6336402", 16, 0},
	    {"record route is not a source route", "0707040a0b0c0d00", 16, 0},
	    {"a length below 2 ends the walk", "0701830704010203", 16, 0},
	    {"an option longer than the header", "01830b0401020304", 16, 0},
	    {"an option not captured whole", "0183070401020304", 16, 2},
	};
	for (const Row &r : rows) {
		size_t optlen = strlen(r.options) / 2;
		char vhl[3];
		snprintf(vhl, sizeof(vhl), "4%x", (unsigned)(5 + optlen / 4));
		/* eight payload bytes follow, captured unless the header is cut */
		std::string hex = std::string(vhl) + "00001c00010000401100000a0000010a000002" +
		    r.options + "0102030405060708";
		std::vector<uint8_t> pkt = from_hex(hex.c_str());
		ASSERT_EQ(pkt.size(), 20 + optlen + 8) << r.name;
		capture(pkt, r.short_by ? 20 + optlen - r.short_by : pkt.size());
		EXPECT_EQ(ip_finddst((const struct ip *)pkt.data()), pkt.data() + r.want) << r.name;
	}
}

/* ipN_print: the wire length, then the version nibble (when captured). */
TEST_F(Ipv4Helpers, IpNPicksByVersion)
{
	struct Row {
		const char *name;
		const char *hex;
		u_int length;
		size_t caplen;
		const char *want;
	};
	const Row rows[] = {
	    {"below 4 bytes on the wire", "45000014", 3, 4, "truncated-ip 3"},
	    {"first byte not captured", "45000014", 20, 0, "[|ip]"},
	    {"unknown version", "55000014", 20, 4, "unknown ip 5"},
	    {"IPv4, header cut", "45000014", 20, 4, "IP [|ip]"},
	};
	netdissect_options saved = *gndo;
	gndo->ndo_printf = wiretale_printf;
	gndo->ndo_eflag = 0;
	for (const Row &r : rows) {
		std::vector<uint8_t> pkt = from_hex(r.hex);
		capture(pkt, r.caplen);
		fflush(stdout);
		::testing::internal::CaptureStdout();
		ipN_print(pkt.data(), r.length);
		fflush(stdout);
		EXPECT_EQ(::testing::internal::GetCapturedStdout(), r.want) << r.name;
	}
	*gndo = saved;
}

/*
 * The TCP flags field, every one of its 256 values, against the general
 * bit-table formatter: "Flags [" the letters of the set bits in the order
 * of the protocol's table "]", or "none".
 */
TEST_F(Ipv4Helpers, TcpFlagsMatchTheBitTable)
{
	static const struct tok letters[] = {
	    {0x01, "F"}, {0x02, "S"}, {0x04, "R"}, {0x08, "P"}, {0x10, "."}, {0x20, "U"},
	    {0x40, "E"}, {0x80, "W"}, {0, NULL},
	};
	netdissect_options saved = *gndo;
	gndo->ndo_printf = wiretale_printf;
	gndo->ndo_eflag = gndo->ndo_vflag = 0;
	gndo->ndo_nflag = gndo->ndo_Sflag = 1;
	std::vector<uint8_t> pkt = from_hex("450000280001000040060000c0000201c6336402"
					    "04d2005000000001000000025000100000000000");
	std::string fail;
	for (int f = 0; f < 256; f++) {
		pkt[20 + 13] = (uint8_t)f;
		capture(pkt, pkt.size());
		fflush(stdout);
		::testing::internal::CaptureStdout();
		ip_print(gndo, pkt.data(), (u_int)pkt.size());
		fflush(stdout);
		const std::string out = ::testing::internal::GetCapturedStdout();
		const std::string want = std::string("IP 192.0.2.1.1234 > 198.51.100.2.80: Flags [") +
		    (f != 0 ? bittok2str_nosep(letters, "none", f) : "none") + "]";
		if (out.compare(0, want.size(), want) != 0)
			fail += out + "\n";
	}
	*gndo = saved;
	EXPECT_EQ(fail, "");
}

} // namespace

/*
 * The ICMP printer's MPLS extension walk when the ICMP length leaves no room
 * for an object: a caller of ip_print_inner may hand over a length shorter
 * than the captured bytes, and the walk must stay inside that length.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "netdissect.h"

namespace {

TEST(IcmpMplsExtension, LengthBelowFirstObjectPrintsNoObject)
{
	/*
	 * Time exceeded, RFC 4884 length field set, a quoted datagram, and at
	 * 136 a version-2 extension header followed by one MPLS stack entry
	 * object.  The ICMP length given is 138, but 160 bytes are captured.
	 */
	std::vector<uint8_t> pkt(160, 0);
	const uint8_t head[] = { 0x0b, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00,
		0x45, 0x00, 0x00, 0x80, 0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
		0x0a, 0x00, 0x00, 0x01, 0x0a, 0x00, 0x00, 0x63 };
	memcpy(pkt.data(), head, sizeof(head));
	const uint8_t ext[] = { 0x20, 0x00, 0x00, 0x00, 0x00, 0x08, 0x01, 0x01,
		0x03, 0xe8, 0x01, 0x01 };
	memcpy(pkt.data() + 136, ext, sizeof(ext));

	netdissect_options saved = *gndo;
	gndo->ndo_printf = wiretale_printf;
	gndo->ndo_vflag = 1;
	gndo->ndo_nflag = 1;
	gndo->ndo_eflag = 0;
	gndo->ndo_snapend = pkt.data() + pkt.size();

	fflush(stdout);
	::testing::internal::CaptureStdout();
	icmp_print(pkt.data(), 138, NULL, 0);
	fflush(stdout);
	std::string out = ::testing::internal::GetCapturedStdout();
	*gndo = saved;

	EXPECT_NE(out.find("ICMP time exceeded in-transit, length 138"), std::string::npos) << out;
	EXPECT_NE(out.find("MPLS extension v2"), std::string::npos) << out;
	EXPECT_EQ(out.find("Object"), std::string::npos) << out;
	EXPECT_EQ(out.find("label"), std::string::npos) << out;
}

} // namespace

// The filter compiler: expressions compiled for a link type and run on
// crafted packets, the compile operation's errors, and the flattening.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "trawl.h"

namespace {

// Hex text (blanks ignored) -> bytes.
std::vector<unsigned char> bytes_of(const std::string &s)
{
	// hi holds a high digit that waits for its partner, or -1 when none waits. Any character that
	// is not a hex digit is skipped without clearing hi, so blanks may fall anywhere, even inside
	// a byte: "4 5" still gives 0x45.
	std::vector<unsigned char> out;
	int hi = -1;
	for (char c : s) {
		int v;
		if (c >= '0' && c <= '9')
			v = c - '0';
		else if (c >= 'a' && c <= 'f')
			v = c - 'a' + 10;
		else if (c >= 'A' && c <= 'F')
			v = c - 'A' + 10;
		else
			continue;
		// Digits pair up in the order they come, the first one being the high half: '4' then '5'
		// gives 4 << 4 | 5 = 0x45.
		if (hi < 0) {
			hi = v;
		} else {
			out.push_back(static_cast<unsigned char>(hi << 4 | v));
			hi = -1;
		}
	}
	// A last digit without a partner is dropped without a word, so "45 0" yields the single byte
	// 0x45. Packet strings therefore need an even number of digits, or the packet ends up a byte
	// short and later offsets are wrong where strings are joined.
	return out;
}

// The 32-bit value v as the 8 hex digits of its bytes in host order.
std::string host_order_hex(uint32_t v)
{
	// Copying the memory of v, rather than shifting it, is what yields host order: 2 becomes
	// "02000000" on a little-endian machine and "00000002" on a big-endian one. The DLT_NULL rows
	// use it because a dead handle has no savefile whose byte order could apply.
	unsigned char b[4];
	memcpy(b, &v, 4);
	// Eight digits and the terminating NUL take 9 of the 16 bytes.
	char buf[16];
	snprintf(buf, sizeof(buf), "%02x%02x%02x%02x", b[0], b[1], b[2], b[3]);
	return buf;
}

// Compiles on a dead handle; returns the error text, or "" on success.
std::string compile(const char *expr, int dlt, bpf_program *prog, int optimize = 0,
    uint32_t netmask = 0xffffff00, int snaplen = 65535)
{
	// The handle lives only for this call, while the program in *prog outlives it and belongs to
	// the caller, who releases it with trawl_freecode. When no handle can be opened, *prog is left
	// untouched. The default snaplen of 65535 matters to callers: it is the value that an
	// accepting filter is later expected to return.
	trawl_t *p = trawl_open_dead(dlt, snaplen);
	if (p == nullptr)
		return "no handle";
	// The message is copied into err while the handle is still open, because trawl_geterr is asked
	// through that handle and the handle is closed before the return.
	std::string err;
	if (trawl_compile(p, prog, expr, optimize, netmask) < 0)
		err = trawl_geterr(p);
	trawl_close(p);
	// A compile that reports success but leaves no instructions is turned into the error "empty
	// program". Tests that compare the result with "" therefore also check that there is something
	// to run.
	return err.empty() && prog->bf_len == 0 ? "empty program" : err;
}

// ---- Packets -------------------------------------------------------------

const std::string ETH = "001122334455 66778899aabb ";
// IPv4 10.0.0.1 -> 10.0.0.2, TCP 1234 -> 80, SYN.
const std::string IP_TCP = "4500 0028 0001 0000 4006 0000 0a000001 0a000002 "
			   "04d2 0050 00000001 00000000 5002 2000 0000 0000";
// The same segment with only ACK set.
const std::string IP_TCP_ACK = "4500 0028 0001 0000 4006 0000 0a000001 0a000002 "
			       "04d2 0050 00000001 00000000 5010 2000 0000 0000";
// A later fragment (offset 8 bytes) whose data looks like port 80.
const std::string IP_FRAG = "4500 0028 0001 0001 4006 0000 0a000001 0a000002 "
			    "04d2 0050 00000001 00000000 5002 2000 0000 0000";
// IPv4 10.0.0.1 -> 10.0.0.255, UDP 53 -> 5353.
const std::string IP_UDP = "4500 001c 0001 0000 4011 0000 0a000001 0a0000ff 0035 14e9 0008 0000";
// IPv4 ICMP echo request 10.0.0.1 -> 224.0.0.1.
const std::string IP_ICMP = "4500 001c 0001 0000 4001 0000 0a000001 e0000001 0800 f7ff 0000 0000";
// IPv6 2001:db8::1 -> 2001:db8::2, hop-by-hop, destination options, TCP 1234 -> 80.
const std::string IP6_CHAIN = "6000 0000 0024 0040 20010db8000000000000000000000001 "
			      "20010db8000000000000000000000002 "
			      "3c00 0104 0000 0000 0600 0104 0000 0000 "
			      "04d2 0050 00000001 00000000 5002 2000 0000 0000";
// IPv6 UDP to ff02::1.
const std::string IP6_MCAST = "6000 0000 0008 1101 20010db8000000000000000000000001 "
			      "ff020000000000000000000000000001 0035 0035 0008 0000";

// Ethernet addresses (12 bytes), the type (2) and 40 bytes of IP and TCP make 54 bytes, the number
// the "len" rows test around. IP starts at offset 14, TCP at 34 and the destination port at 36.
// These strings must stay below the pieces they join, since objects at namespace scope are
// constructed in the order of their definitions.
const std::string E_TCP = ETH + "0800 " + IP_TCP;
// Byte 13 of the TCP header is 0x10 here and 0x02 in E_TCP, so masking it with tcp-syn (2) gives 0
// and the SYN row must reject this packet.
const std::string E_TCP_ACK = ETH + "0800 " + IP_TCP_ACK;
// The fragment offset is not zero, so the bytes after the IP header are not a TCP header. Both
// "port 80" and "tcp[0] = 4" must reject the packet although the bytes at those places would
// match: 0x0050 is 80 and the first byte of 04d2 is 4.
const std::string E_FRAG = ETH + "0800 " + IP_FRAG;
const std::string E_UDP = ETH + "0800 " + IP_UDP;
// The destination's first byte is 0xe0, or 224, where IPv4 multicast begins, so "ip multicast"
// accepts this packet.
const std::string E_ICMP = ETH + "0800 " + IP_ICMP;
// The fixed IPv6 header names hop-by-hop options (0) as the next header, and TCP comes only after
// two extension headers of 8 bytes each. This is why "ip6 proto 6" and "tcp" reject the packet
// while "ip6 protochain 6", which follows the chain 0, 60, 6, accepts it.
const std::string E_IP6 = ETH + "86dd " + IP6_CHAIN;
const std::string E_IP6_MCAST = "333300000001 66778899aabb 86dd " + IP6_MCAST;
// ARP who-has 10.0.0.2 tell 10.0.0.1, broadcast; its target hardware
// address has 0xef where an IPv4 header would hold the destination's first byte.
const std::string E_ARP = "ffffffffffff 001122334455 0806 0001 0800 0604 0001 "
			  "001122334455 0a000001 0000ef000000 0a000002";
// The tag 0x0064 is VLAN 100, and its four bytes move the IP header from offset 14 to 18. "vlan
// 100 and tcp port 80" passes only if what follows "vlan" is read at the moved offsets. "vlan 100
// and vlan 100" must fail, since the second test looks for an inner tag and finds type 0800.
const std::string E_VLAN = ETH + "8100 0064 0800 " + IP_TCP;
// MPLS label 5, bottom of stack, TTL 64.
const std::string E_MPLS = ETH + "8847 00005140 " + IP_TCP;
// Six bytes of PPPoE header and two of PPP protocol (0021, IPv4) follow the Ethernet header, so IP
// starts at offset 22. The length field 0x002a is 42: the 2 protocol bytes and the 40 bytes of IP.
const std::string E_PPPOES = ETH + "8864 1100 0001 002a 0021 " + IP_TCP;
const std::string E_PPPOED = "ffffffffffff 001122334455 8863 1109 0000 0000";
// 802.3 frame with LLC fe fe 03 carrying an IS-IS L1 LAN hello.
const std::string E_ISIS = "0180c2000014 001122334455 0018 fefe03 831b 0106 0f01 0000";
// 802.3 spanning-tree BPDU.
const std::string E_STP = "0180c2000000 001122334455 0026 424203 0000 0000";
// 802.3 SNAP AppleTalk.
const std::string E_ATALK = "090007ffffff 001122334455 0020 aaaa03 080007 809b 0000";
// DECnet 1.3 -> 1.2, long header with a pad byte, and without.
const std::string E_DN_PAD = ETH + "6003 1e00 81 26 0000 aa0004000204 0000 aa0004000304 0000";
// A DECnet address is area * 1024 + node, stored low byte first: 1.2 is 0x0402 and ends the
// destination as 0204, and 1.3 ends the source as 0304. Without the pad byte 81 the flags byte 26
// and both addresses lie one byte earlier than in E_DN_PAD, so a filter has to try both layouts.
const std::string E_DN_NOPAD = ETH + "6003 1d00 26 0000 aa0004000204 0000 aa0004000304 0000";

// Linux cooked: packet type, ARPHRD, address length, address, protocol.
const std::string SLL_BCAST_IN = "0001 0001 0006 001122334455 0000 0800 " + IP_TCP;
// The three cooked packets differ in the packet type, their first two bytes, and in nothing else,
// so differing results for "inbound" and "outbound" can come from that field alone.
const std::string SLL_HOST_IN = "0000 0001 0006 001122334455 0000 0800 " + IP_TCP;
const std::string SLL_OUT = "0004 0001 0006 001122334455 0000 0800 " + IP_TCP;

// 802.11 data frame from the DS: addr1 dst, addr2 BSSID, addr3 source.
const std::string WLAN_DATA = "0802 0000 111111111111 222222222222 333333333333 0000 "
			      "aaaa03 000000 0800 " + IP_TCP;
// 802.11 data frame between two DSes: four addresses, the source in addr4.
const std::string WLAN_WDS = "0803 0000 111111111111 222222222222 333333333333 0000 "
			     "444444444444 aaaa03 000000 0800 " + IP_TCP;
// 802.11 ACK (control): addr1 only.
const std::string WLAN_ACK = "d400 0000 222222222222";
// Radiotap (flags field present, data padding set) + QoS data frame, padded
// from 26 to 28 bytes before the LLC header.
const std::string RADIOTAP_QOS = "0000 0a00 02000000 2000 "
				 "8801 0000 111111111111 222222222222 333333333333 0000 0000 "
				 "0000 aaaa03 000000 0800 " + IP_TCP;
// Radiotap with a second present word (bits 29 and 31 of the first):
// flags (no padding) and one antenna-signal byte after the two words, so
// the byte where a one-word header keeps its flags holds 0x20.
const std::string RADIOTAP_EXT = "0000 0e00 020000a0 20000000 00 c4 "
				 "8801 0000 111111111111 222222222222 333333333333 0000 0000 "
				 "aaaa03 000000 0800 " + IP_TCP;
// The same with TSFT: aligned to 8 after the words, then flags with data
// padding set, so the QoS header is padded from 26 to 28 bytes.
const std::string RADIOTAP_EXT_TSFT = "0000 1a00 030000a0 20000000 00000000 0001020304050607 20 c4 "
				      "8801 0000 111111111111 222222222222 333333333333 0000 0000 "
				      "0000 aaaa03 000000 0800 " + IP_TCP;
// PPI header (8 bytes) whose link type is 802.11 (105), and one saying 1.
const std::string PPI_80211 = "0000 0800 69000000 " + WLAN_DATA;
// What follows this header is still a valid 802.11 frame carrying IPv4. The "ip" filter must
// reject it because of the link type in the PPI header, which is stored low byte first: 69000000
// is 105 and 01000000 is 1.
const std::string PPI_OTHER = "0000 0800 01000000 " + WLAN_DATA;

// A Prism header of 144 bytes as hex text: the message code 0x44 in the first word, then 140 zero
// bytes written as 280 digits. The 802.11 frame is appended right behind it, so the size has to be
// exact.
std::string prism_header()
{
	return "00000044" + std::string(2 * 140, '0');
}

// An AVS header (64 bytes, its length in the word at 4).
std::string avs_header()
{
	// The two words and 56 zero bytes make 64, which is the 0x40 given as the length; change one
	// and the other must follow. The rows put this header under DLT_PRISM_HEADER too, where the
	// filter has to tell it from a Prism header by the packet's own bytes.
	return "80211001 00000040" + std::string(2 * 56, '0');
}

// SLIP: the 16-byte pseudo-header (direction 0: received, then the
// compression bytes) before the IP packet.
const std::string SLIP_TCP = "00 000000000000000000000000000000 " + IP_TCP;

// SunATM: flags/protocol (2 = LLC), VPI, VCI.
const std::string ATM_VPI7 = "02 07 0020 aaaa03 000000 0800 " + IP_TCP;
// Only the VPI byte differs from ATM_VPI7. The VCI 0x0020 is the 32 that "vci 32 and ip" asks for.
const std::string ATM_VPI5 = "02 05 0020 aaaa03 000000 0800 " + IP_TCP;
// MTP2: BSN, FSN, length indicator 0 (FISU) and one with LI 5 and SIO 3.
const std::string MTP2_FISU = "8080 00";
const std::string MTP2_MSU = "8080 05 03 00000000";

// One row of the selection table: a filter, the link type it is compiled for, and a packet with
// the verdict expected for it.
struct Sel {
	const char *expr;
	int dlt;
	// Hex text that bytes_of decodes for each run, not raw bytes.
	std::string packet;
	// True also demands that the filter return exactly 65535, the snaplen it was compiled with;
	// false demands 0.
	bool accept;
	// Set where the length on the wire must differ from the bytes captured. "greater 64" on the 54
	// bytes of E_TCP with a wire length of 64 passes only if the filter looks at the wire length.
	unsigned int wirelen; // 0: the packet's size
};

// Every primitive family on at least one link type: a packet that must be
// accepted and, where the difference matters, one that must not.
const std::vector<Sel> &selection_cases()
{
	// Built at the first call, by which time the packet strings above are constructed; a table at
	// namespace scope would hang on its place in the file instead. Rows with the same expression
	// and opposite verdicts belong together: the accepting one shows that the filter can match,
	// the rejecting one that it does not match everything. A few rows pin less obvious rules, such
	// as "portrange 90-80" meaning the same as 80-90, or "tcp port 80 or 443" carrying its
	// qualifiers over to the bare number.
	static const std::vector<Sel> cases = {
		// link-layer protocol tests
		{"ip", DLT_EN10MB, E_TCP, true, 0},
		{"ip", DLT_EN10MB, E_ARP, false, 0},
		{"arp", DLT_EN10MB, E_ARP, true, 0},
		{"rarp", DLT_EN10MB, E_ARP, false, 0},
		{"ip6", DLT_EN10MB, E_IP6, true, 0},
		{"ip", DLT_RAW, IP_TCP, true, 0},
		{"ip6", DLT_RAW, IP_TCP, false, 0},
		{"ip6", DLT_RAW, IP6_CHAIN, true, 0},
		{"ip", DLT_IPV4, IP_TCP, true, 0},
		{"ip6", DLT_IPV4, IP_TCP, false, 0},
		{"ip", DLT_NULL, host_order_hex(2) + IP_TCP, true, 0},
		{"ip6", DLT_NULL, host_order_hex(2) + IP_TCP, false, 0},
		{"ip", DLT_LOOP, "00000002" + IP_TCP, true, 0},
		{"ip", DLT_PPP, "ff03 0021 " + IP_TCP, true, 0},
		{"ip6", DLT_PPP, "ff03 0021 " + IP_TCP, false, 0},
		{"ip", DLT_C_HDLC, "0f00 0800 " + IP_TCP, true, 0},
		{"ip", DLT_LINUX_SLL, SLL_OUT, true, 0},
		{"ip", DLT_JUNIPER_ETHER, "4d474301 0000", true, 0},
		{"ip", DLT_JUNIPER_ETHER, "4d474401 0000", false, 0},
		{"iso", DLT_EN10MB, E_ISIS, true, 0},
		{"isis", DLT_EN10MB, E_ISIS, true, 0},
		{"clnp", DLT_EN10MB, E_ISIS, false, 0},
		{"l1", DLT_EN10MB, E_ISIS, true, 0},
		{"iih", DLT_EN10MB, E_ISIS, true, 0},
		{"l2", DLT_EN10MB, E_ISIS, false, 0},
		{"stp", DLT_EN10MB, E_STP, true, 0},
		{"stp", DLT_EN10MB, E_ISIS, false, 0},
		{"atalk", DLT_EN10MB, E_ATALK, true, 0},
		{"atalk", DLT_EN10MB, E_STP, false, 0},
		{"ether proto 0x0806", DLT_EN10MB, E_ARP, true, 0},
		{"ether proto \\arp", DLT_EN10MB, E_ARP, true, 0},
		// transport protocols and protocol numbers
		{"tcp", DLT_EN10MB, E_TCP, true, 0},
		{"tcp", DLT_EN10MB, E_IP6, false, 0},
		{"udp", DLT_EN10MB, E_UDP, true, 0},
		{"icmp", DLT_EN10MB, E_ICMP, true, 0},
		{"icmp", DLT_EN10MB, E_UDP, false, 0},
		{"ip proto 6", DLT_EN10MB, E_TCP, true, 0},
		{"proto 17", DLT_EN10MB, E_UDP, true, 0},
		{"ip6 proto 6", DLT_EN10MB, E_IP6, false, 0},
		{"ip6 protochain 6", DLT_EN10MB, E_IP6, true, 0},
		{"ip6 protochain 17", DLT_EN10MB, E_IP6, false, 0},
		{"protochain 6", DLT_EN10MB, E_IP6, true, 0},
		{"ip protochain 6", DLT_EN10MB, E_TCP, true, 0},
		{"ip protochain 17", DLT_EN10MB, E_TCP, false, 0},
		// hosts and networks
		{"host 10.0.0.2", DLT_EN10MB, E_TCP, true, 0},
		{"src host 10.0.0.2", DLT_EN10MB, E_TCP, false, 0},
		{"dst host 10.0.0.2", DLT_EN10MB, E_TCP, true, 0},
		{"src and dst host 10.0.0.2", DLT_EN10MB, E_TCP, false, 0},
		{"host 10.0.0.2", DLT_EN10MB, E_ARP, true, 0},
		{"ip host 10.0.0.2", DLT_EN10MB, E_ARP, false, 0},
		{"arp src host 10.0.0.1", DLT_EN10MB, E_ARP, true, 0},
		{"host 10.0.0", DLT_EN10MB, E_TCP, true, 0},
		{"host 10.0.1", DLT_EN10MB, E_TCP, false, 0},
		{"net 10", DLT_EN10MB, E_TCP, true, 0},
		{"net 11", DLT_EN10MB, E_TCP, false, 0},
		{"net 10.0.0.0/24", DLT_EN10MB, E_TCP, true, 0},
		{"net 10.0.1.0/24", DLT_EN10MB, E_TCP, false, 0},
		{"dst net 10.0.0.0 mask 255.255.255.252", DLT_EN10MB, E_TCP, true, 0},
		{"src net 10.0.0.0 mask 255.255.255.255", DLT_EN10MB, E_TCP, false, 0},
		{"host 10.0.0.2", DLT_RAW, IP_TCP, true, 0},
		{"ip6 host 2001:db8::2", DLT_EN10MB, E_IP6, true, 0},
		{"ip6 src host 2001:db8::2", DLT_EN10MB, E_IP6, false, 0},
		{"host 2001:db8::1", DLT_EN10MB, E_IP6, true, 0},
		{"ip6 net 2001:db8::/32", DLT_EN10MB, E_IP6, true, 0},
		{"ip6 net 2001:db9::/32", DLT_EN10MB, E_IP6, false, 0},
		{"decnet dst host 1.2", DLT_EN10MB, E_DN_PAD, true, 0},
		{"decnet src host 1.2", DLT_EN10MB, E_DN_PAD, false, 0},
		{"decnet src host 1.3", DLT_EN10MB, E_DN_PAD, true, 0},
		{"decnet dst host 1.2", DLT_EN10MB, E_DN_NOPAD, true, 0},
		{"decnet src host 1.3", DLT_EN10MB, E_DN_NOPAD, true, 0},
		{"decnet host 1.4", DLT_EN10MB, E_DN_NOPAD, false, 0},
		// link-layer hosts, broadcast, multicast
		{"ether host 00:11:22:33:44:55", DLT_EN10MB, E_TCP, true, 0},
		{"ether src 00:11:22:33:44:55", DLT_EN10MB, E_TCP, false, 0},
		{"ether dst 0011.2233.4455", DLT_EN10MB, E_TCP, true, 0},
		{"ether src 66-77-88-99-aa-bb", DLT_EN10MB, E_TCP, true, 0},
		{"ether host 00:11:22:33:44:66", DLT_EN10MB, E_TCP, false, 0},
		{"ether broadcast", DLT_EN10MB, E_ARP, true, 0},
		{"broadcast", DLT_EN10MB, E_TCP, false, 0},
		{"ether multicast", DLT_EN10MB, E_IP6_MCAST, true, 0},
		{"ether multicast", DLT_EN10MB, E_TCP, false, 0},
		{"ip multicast", DLT_EN10MB, E_ICMP, true, 0},
		{"ip multicast", DLT_EN10MB, E_TCP, false, 0},
		{"ip multicast", DLT_EN10MB, E_ARP, false, 0},
		{"ip6 multicast", DLT_EN10MB, E_IP6_MCAST, true, 0},
		{"ip6 multicast", DLT_EN10MB, E_IP6, false, 0},
		{"ip broadcast", DLT_EN10MB, E_UDP, true, 0},
		{"ip broadcast", DLT_EN10MB, E_TCP, false, 0},
		{"fddi dst 01:02:03:04:05:06", DLT_FDDI, "50 010203040506 0a0b0c0d0e0f aaaa03", true, 0},
		{"fddi src 01:02:03:04:05:06", DLT_FDDI, "50 010203040506 0a0b0c0d0e0f aaaa03", false, 0},
		{"ether src $0a", DLT_ARCNET, "0a 0b d4 00 00 00", true, 0},
		{"ether dst $0a", DLT_ARCNET, "0a 0b d4 00 00 00", false, 0},
		{"ip", DLT_ARCNET, "0a 0b d4 00 00 00", true, 0},
		// ports and ranges
		{"tcp port 80", DLT_EN10MB, E_TCP, true, 0},
		{"tcp src port 80", DLT_EN10MB, E_TCP, false, 0},
		{"udp port 80", DLT_EN10MB, E_TCP, false, 0},
		{"port 80", DLT_EN10MB, E_TCP, true, 0},
		{"port 80", DLT_EN10MB, E_FRAG, false, 0},
		{"port 80", DLT_EN10MB, E_IP6, false, 0},
		{"tcp port 80 or 443", DLT_EN10MB, E_TCP, true, 0},
		{"tcp port 443 or 80", DLT_EN10MB, E_TCP, true, 0},
		{"udp src port 53", DLT_EN10MB, E_UDP, true, 0},
		{"portrange 80-90", DLT_EN10MB, E_TCP, true, 0},
		{"portrange 90-80", DLT_EN10MB, E_TCP, true, 0},
		{"tcp dst portrange 81-90", DLT_EN10MB, E_TCP, false, 0},
		{"tcp port 80", DLT_LINUX_SLL, SLL_OUT, true, 0},
		{"tcp port 80", DLT_RAW, IP_TCP, true, 0},
		// packet indexing and arithmetic
		{"tcp[tcpflags] & tcp-syn != 0", DLT_EN10MB, E_TCP, true, 0},
		{"tcp[tcpflags] & tcp-syn != 0", DLT_EN10MB, E_TCP_ACK, false, 0},
		{"tcp[13] = 2", DLT_EN10MB, E_TCP, true, 0},
		{"tcp[0:2] = 1234", DLT_EN10MB, E_TCP, true, 0},
		{"tcp[0] = 4", DLT_EN10MB, E_FRAG, false, 0},
		{"udp[2:2] = 5353", DLT_EN10MB, E_UDP, true, 0},
		{"icmp[icmptype] = icmp-echo", DLT_EN10MB, E_ICMP, true, 0},
		{"ip[0] & 0xf != 5", DLT_EN10MB, E_TCP, false, 0},
		{"ip[2:2] = 40", DLT_EN10MB, E_TCP, true, 0},
		{"ip[2:2] > 40", DLT_EN10MB, E_TCP, false, 0},
		{"ip[8] + 1 = 65", DLT_EN10MB, E_TCP, true, 0},
		{"ip[8] * 2 - 28 = 100", DLT_EN10MB, E_TCP, true, 0},
		{"ip[8] / 4 = 16", DLT_EN10MB, E_TCP, true, 0},
		{"ip[8] << 1 = 128 and ip[8] >> 6 = 1", DLT_EN10MB, E_TCP, true, 0},
		{"ip[8] | 1 = 65 and -ip[8] = -64", DLT_EN10MB, E_TCP, true, 0},
		{"ip6[6] = 0", DLT_EN10MB, E_IP6, true, 0},
		{"ether[12:2] = 0x0800", DLT_EN10MB, E_TCP, true, 0},
		{"link[0:4] = 0x00112233", DLT_EN10MB, E_TCP, true, 0},
		{"arp[7] = 1", DLT_EN10MB, E_ARP, true, 0},
		{"ip[100] = 0", DLT_EN10MB, E_TCP, false, 0},
		{"len = 54", DLT_EN10MB, E_TCP, true, 0},
		{"len >= 55", DLT_EN10MB, E_TCP, false, 0},
		{"len <= 54", DLT_EN10MB, E_TCP, true, 0},
		{"len < 54", DLT_EN10MB, E_TCP, false, 0},
		{"less 64", DLT_EN10MB, E_TCP, true, 64},
		{"greater 64", DLT_EN10MB, E_TCP, true, 64},
		{"less 63", DLT_EN10MB, E_TCP, false, 64},
		{"greater 65", DLT_EN10MB, E_TCP, false, 64},
		{"byte 0 & 1", DLT_EN10MB, E_ARP, true, 0},
		{"byte 0 & 1", DLT_EN10MB, E_TCP, false, 0},
		{"byte 13 = 0x55", DLT_RAW, IP_TCP, false, 0},
		{"byte 9 = 6", DLT_RAW, IP_TCP, true, 0},
		{"byte 9 < 7 and byte 9 > 5", DLT_RAW, IP_TCP, true, 0},
		{"byte 9 | 0", DLT_RAW, IP_TCP, true, 0},
		// VLAN, MPLS, PPPoE
		{"vlan", DLT_EN10MB, E_VLAN, true, 0},
		{"vlan", DLT_EN10MB, E_TCP, false, 0},
		{"vlan 100 and tcp port 80", DLT_EN10MB, E_VLAN, true, 0},
		{"vlan 200", DLT_EN10MB, E_VLAN, false, 0},
		{"vlan and host 10.0.0.1", DLT_EN10MB, E_VLAN, true, 0},
		{"vlan 100 and vlan 100", DLT_EN10MB, E_VLAN, false, 0},
		{"mpls", DLT_EN10MB, E_MPLS, true, 0},
		{"mpls 5 and host 10.0.0.1", DLT_EN10MB, E_MPLS, true, 0},
		{"mpls 5 and tcp port 80", DLT_EN10MB, E_MPLS, true, 0},
		{"mpls 6", DLT_EN10MB, E_MPLS, false, 0},
		{"mpls and mpls", DLT_EN10MB, E_MPLS, false, 0},
		{"mpls and ip6", DLT_EN10MB, E_MPLS, false, 0},
		{"pppoes and tcp port 80", DLT_EN10MB, E_PPPOES, true, 0},
		{"pppoes and host 10.0.0.2", DLT_EN10MB, E_PPPOES, true, 0},
		{"pppoes and ip6", DLT_EN10MB, E_PPPOES, false, 0},
		{"pppoed", DLT_EN10MB, E_PPPOED, true, 0},
		{"pppoed", DLT_EN10MB, E_PPPOES, false, 0},
		// direction of travel: on Linux cooked captures the packet type,
		// 0 (to this host) inbound, 4 (sent by it) outbound, others neither
		{"inbound", DLT_LINUX_SLL, SLL_HOST_IN, true, 0},
		{"outbound", DLT_LINUX_SLL, SLL_HOST_IN, false, 0},
		{"inbound", DLT_LINUX_SLL, SLL_BCAST_IN, false, 0},
		{"outbound", DLT_LINUX_SLL, SLL_BCAST_IN, false, 0},
		{"outbound", DLT_LINUX_SLL, SLL_OUT, true, 0},
		{"inbound", DLT_LINUX_SLL, SLL_OUT, false, 0},
		{"inbound", DLT_PPP_PPPD, "00 ff03 0021", true, 0},
		{"outbound", DLT_SLIP, "01 00", true, 0},
		// SLIP: the IP version is behind the pseudo-header
		{"ip", DLT_SLIP, SLIP_TCP, true, 0},
		{"ip6", DLT_SLIP, SLIP_TCP, false, 0},
		{"inbound and tcp port 80", DLT_SLIP, SLIP_TCP, true, 0},
		{"host 10.0.0.2", DLT_SLIP, SLIP_TCP, true, 0},
		// 802.11 addresses, types and offsets behind radio headers
		{"ip", DLT_IEEE802_11, WLAN_DATA, true, 0},
		{"tcp port 80", DLT_IEEE802_11, WLAN_DATA, true, 0},
		{"host 10.0.0.2", DLT_IEEE802_11, WLAN_DATA, true, 0},
		{"ip", DLT_IEEE802_11, WLAN_ACK, false, 0},
		{"tcp port 80", DLT_IEEE802_11, WLAN_WDS, true, 0},
		{"wlan src host 44:44:44:44:44:44", DLT_IEEE802_11, WLAN_WDS, true, 0},
		{"wlan dst host 33:33:33:33:33:33", DLT_IEEE802_11, WLAN_WDS, true, 0},
		{"wlan addr4 44:44:44:44:44:44", DLT_IEEE802_11, WLAN_WDS, true, 0},
		{"wlan src host 33:33:33:33:33:33", DLT_IEEE802_11, WLAN_DATA, true, 0},
		{"wlan src host 22:22:22:22:22:22", DLT_IEEE802_11, WLAN_DATA, false, 0},
		{"wlan dst host 11:11:11:11:11:11", DLT_IEEE802_11, WLAN_DATA, true, 0},
		{"wlan addr2 22:22:22:22:22:22", DLT_IEEE802_11, WLAN_DATA, true, 0},
		{"wlan addr3 33:33:33:33:33:33", DLT_IEEE802_11, WLAN_DATA, true, 0},
		{"wlan addr4 33:33:33:33:33:33", DLT_IEEE802_11, WLAN_DATA, false, 0},
		{"wlan addr1 22:22:22:22:22:22", DLT_IEEE802_11, WLAN_ACK, true, 0},
		{"wlan host 22:22:22:22:22:22", DLT_IEEE802_11, WLAN_ACK, false, 0},
		{"wlan broadcast", DLT_IEEE802_11, WLAN_DATA, false, 0},
		{"type data", DLT_IEEE802_11, WLAN_DATA, true, 0},
		{"type ctl", DLT_IEEE802_11, WLAN_ACK, true, 0},
		{"subtype ack", DLT_IEEE802_11, WLAN_ACK, true, 0},
		{"type mgt subtype beacon", DLT_IEEE802_11, WLAN_DATA, false, 0},
		{"dir fromds", DLT_IEEE802_11, WLAN_DATA, true, 0},
		{"dir tods", DLT_IEEE802_11, WLAN_DATA, false, 0},
		{"ip", DLT_IEEE802_11_RADIO, RADIOTAP_QOS, true, 0},
		{"tcp port 80", DLT_IEEE802_11_RADIO, RADIOTAP_QOS, true, 0},
		{"wlan src host 33:33:33:33:33:33", DLT_IEEE802_11_RADIO, RADIOTAP_QOS, false, 0},
		{"wlan src host 22:22:22:22:22:22", DLT_IEEE802_11_RADIO, RADIOTAP_QOS, true, 0},
		{"ip", DLT_PRISM_HEADER, prism_header() + WLAN_DATA, true, 0},
		{"tcp dst port 80", DLT_PRISM_HEADER, prism_header() + WLAN_DATA, true, 0},
		{"ip", DLT_PRISM_HEADER, avs_header() + WLAN_DATA, true, 0},
		{"ip", DLT_IEEE802_11_RADIO_AVS, avs_header() + WLAN_DATA, true, 0},
		{"ip", DLT_IEEE802_11_RADIO_AVS, avs_header() + WLAN_ACK, false, 0},
		{"ip", DLT_PPI, PPI_80211, true, 0},
		{"ip", DLT_PPI, PPI_OTHER, false, 0},
		{"radio[8] = 0x20", DLT_IEEE802_11_RADIO, RADIOTAP_QOS, true, 0},
		// arithmetic before the first use of a header length: its cells
		// are stored into after the lengths were computed at the start
		{"len > 10 and ip", DLT_IEEE802_11, WLAN_DATA, true, 0},
		{"len > 20 and tcp port 80", DLT_IEEE802_11_RADIO, RADIOTAP_QOS, true, 0},
		{"tcp port 80", DLT_IEEE802_11_RADIO, RADIOTAP_EXT, true, 0},
		{"tcp port 80", DLT_IEEE802_11_RADIO, RADIOTAP_EXT_TSFT, true, 0},
		// ATM and MTP2/MTP3
		{"vpi 7", DLT_SUNATM, ATM_VPI7, true, 0},
		{"vpi 7", DLT_SUNATM, ATM_VPI5, false, 0},
		{"vpi != 5", DLT_SUNATM, ATM_VPI7, true, 0},
		{"vpi != 5", DLT_SUNATM, ATM_VPI5, false, 0},
		{"vci 32 and ip", DLT_SUNATM, ATM_VPI7, true, 0},
		{"vpi > 6", DLT_SUNATM, ATM_VPI7, true, 0},
		{"bcc", DLT_SUNATM, "02 00 0002", true, 0},
		{"oam", DLT_SUNATM, "02 00 0004", true, 0},
		{"fisu", DLT_MTP2, MTP2_FISU, true, 0},
		{"msu", DLT_MTP2, MTP2_FISU, false, 0},
		{"msu", DLT_MTP2, MTP2_MSU, true, 0},
		{"sio 3", DLT_MTP2, MTP2_MSU, true, 0},
		{"sio != 3", DLT_MTP2, MTP2_MSU, false, 0},
		// combinations and the link-independent primitives on a link type
		// without a layout
		{"not ip", DLT_EN10MB, E_ARP, true, 0},
		{"ip and not tcp", DLT_EN10MB, E_UDP, true, 0},
		{"(tcp or udp) and host 10.0.0.255", DLT_EN10MB, E_UDP, true, 0},
		{"host 10.0.0.9 or host 10.0.0.1", DLT_EN10MB, E_TCP, true, 0},
		{"host 10.0.0.1 and (80 or 53)", DLT_EN10MB, E_TCP, false, 0},
		{"tcp port 80 and (443 or 80)", DLT_EN10MB, E_TCP, true, 0},
		{"less 100", DLT_IEEE802_15_4_NOFCS, "0102", true, 0},
		{"link[1] = 2", DLT_NETANALYZER, "0102", true, 0},
		{"len > 1", DLT_NETANALYZER_TRANSPARENT, "0102", true, 0},
	};
	return cases;
}

// Takes each row through the whole path: compile for the row's link type, validate, decode the
// packet, run the filter and compare the verdict. It does so first without the optimizer and then
// with it, so a row that fails only in the second round points to the optimizer.
TEST(GencodeSelect, EveryPrimitiveFamily)
{
	for (const Sel &c : selection_cases()) {
		for (int optimize = 0; optimize <= 1; optimize++) {
			bpf_program prog{};
			std::string err = compile(c.expr, c.dlt, &prog, optimize);
			// The optimizer may prove that a filter never matches; the
			// unoptimized program's rejection is checked in the first round.
			if (optimize && !c.accept && err == "expression rejects all packets")
				continue;
			// A failed assertion leaves the whole test, so the rows after it are not run. The
			// program check and the verdict below are expectations, which let the loop go on.
			ASSERT_EQ(err, "") << c.expr << " on DLT " << c.dlt;
			EXPECT_EQ(bpf_validate(prog.bf_insns, static_cast<int>(prog.bf_len)), 1)
			    << c.expr << " on DLT " << c.dlt;
			std::vector<unsigned char> pkt = bytes_of(c.packet);
			// The wire length and the captured size go to bpf_filter separately: the first is what
			// "len" sees, the second bounds the loads from the packet.
			unsigned int wirelen = c.wirelen ? c.wirelen : static_cast<unsigned int>(pkt.size());
			unsigned int r = bpf_filter(prog.bf_insns, pkt.data(), wirelen,
			    static_cast<unsigned int>(pkt.size()));
			// The filter's return value is the number of bytes to keep, with 0 for reject, so it
			// is reduced to a yes or no before it is compared.
			EXPECT_EQ(r != 0, c.accept) << c.expr << " on DLT " << c.dlt
						    << (optimize ? " (optimized)" : "");
			if (c.accept) {
				// An accepting program returns the snaplen it was compiled for, here compile()'s
				// default of 65535.
				EXPECT_EQ(r, 65535u) << c.expr;
			}
			// prog is a new object in each round, so its instructions have to be released before
			// it goes out of scope.
			trawl_freecode(&prog);
		}
	}
}

// A packet cut short of a field a test needs is rejected, never read past.
TEST(GencodeSelect, TruncatedPacketsAreRejected)
{
	// Each cut falls on a byte the filter needs. In E_TCP the destination port fills bytes 36 and
	// 37, so 36 loses both and 37 loses the second. In E_IP6 the second extension header starts at
	// 14 + 40 + 8 = 62, so its next-header byte is gone. The radiotap packet ends inside the
	// 802.11 header at 30, and at 4 right after the radiotap length field. Five bytes are one
	// short of a full Ethernet address.
	const struct {
		const char *expr;
		int dlt;
		std::string packet;
		// Bytes left after the cut; it must be smaller than the decoded packet.
		size_t captured;
	} cases[] = {
		{"tcp port 80", DLT_EN10MB, E_TCP, 36},
		{"tcp dst port 80", DLT_EN10MB, E_TCP, 37},
		{"ip6 protochain 6", DLT_EN10MB, E_IP6, 62},
		{"ip", DLT_IEEE802_11_RADIO, RADIOTAP_QOS, 30},
		{"ip", DLT_IEEE802_11_RADIO, RADIOTAP_QOS, 4},
		{"ether host 00:11:22:33:44:55", DLT_EN10MB, E_TCP, 5},
	};
	for (const auto &c : cases) {
		bpf_program prog{};
		ASSERT_EQ(compile(c.expr, c.dlt, &prog), "") << c.expr;
		std::vector<unsigned char> pkt = bytes_of(c.packet);
		// Guards the resize below: with a larger count it would lengthen the packet with zero
		// bytes instead of cutting it, and the row would test something else.
		ASSERT_LT(c.captured, pkt.size());
		// The whole packet passes; cut short of a needed byte it does not.
		EXPECT_NE(bpf_filter(prog.bf_insns, pkt.data(), 1500, static_cast<unsigned int>(pkt.size())), 0u)
		    << c.expr;
		// Only the captured size changes between the two runs. The wire length stays 1500 in both,
		// so a changed verdict can come only from the missing bytes.
		pkt.resize(c.captured);
		EXPECT_EQ(bpf_filter(prog.bf_insns, pkt.data(), 1500, static_cast<unsigned int>(pkt.size())), 0u)
		    << c.expr;
		trawl_freecode(&prog);
	}
}

// ---- Errors ------------------------------------------------------------------

TEST(GencodeErrors, Messages)
{
	// Messages are compared whole, so a change of wording in the compiler has to be made here as
	// well. Numbers within them are the decimal DLT values, such as 12 for DLT_RAW. The range rows
	// sit one past the largest value that fits the field: 4096 for the 12 bits of a VLAN ID, 16384
	// for the 14 bits of a point code and 1048576 for the 20 bits of an MPLS label.
	const struct {
		const char *expr;
		int dlt;
		const char *message;
	} cases[] = {
		{"ether[0:3] = 1", DLT_EN10MB, "data size must be 1, 2, or 4"},
		{"inbound", DLT_EN10MB, "inbound/outbound not supported on linktype 1"},
		{"sio 256", DLT_MTP2, "sio value 256 too big; max value = 255"},
		{"opc 16384", DLT_MTP2, "opc value 16384 too big; max value = 16383"},
		{"sio 1", DLT_EN10MB, "'sio' supported only on SS7"},
		{"tcp proto 6", DLT_EN10MB, "'tcp proto' is bogus"},
		{"arp proto 1", DLT_EN10MB, "arp does not encapsulate another protocol"},
		{"host 10.0.0.0/8", DLT_EN10MB, "Mask syntax for networks only"},
		{"net 10.0.0.1/8", DLT_EN10MB, "non-network bits set in \"10.0.0.1/8\""},
		{"net 10.0.0.1 mask 255.0.0.0", DLT_EN10MB,
		    "non-network bits set in \"10.0.0.1 mask 255.0.0.0\""},
		{"net 10.0.0.0/33", DLT_EN10MB, "mask length must be <= 32"},
		{"ip6 net 2001:db8::1/32", DLT_EN10MB, "non-network bits set in \"2001:db8::1/32\""},
		{"host 2001:db8::/32", DLT_EN10MB, "Mask syntax for networks only"},
		{"ether host 0:1:2:3:4:5", DLT_RAW,
		    "ethernet addresses supported only on ethernet/FDDI/token ring/802.11/ATM LANE/Fibre Channel"},
		{"host 0:1:2:3:4:5", DLT_EN10MB, "ethernet address used in non-ether expression"},
		{"ether host $01", DLT_EN10MB, "aid supported only on ARCnet"},
		{"tcp host 10.0.0.1", DLT_EN10MB, "'tcp' modifier applied to host"},
		{"udp net 10", DLT_EN10MB, "'udp' modifier applied to net"},
		{"ip6 host 10.0.0.1", DLT_EN10MB, "'ip6' modifier applied to ip host"},
		{"ip host 2001:db8::1", DLT_EN10MB, "'ip' modifier applied to ip6 host"},
		{"atalk host 10.0.0.1", DLT_EN10MB, "ATALK host filtering not implemented"},
		{"ether net 10", DLT_EN10MB, "illegal link layer address"},
		{"icmp port 80", DLT_EN10MB, "illegal qualifier of 'port'"},
		{"port 70000", DLT_EN10MB, "illegal port number 70000 > 65535"},
		{"ip proto 256", DLT_EN10MB, "protocol number 256 out of range (0-255)"},
		{"gateway 10.0.0.1", DLT_EN10MB, "'gateway' requires a name"},
		{"proto nosuchprotocolname", DLT_EN10MB, "unknown ip proto 'nosuchprotocolname'"},
		{"ether proto \\nosuchname", DLT_EN10MB, "unknown ether proto 'nosuchname'"},
		{"iso proto \\nosuch", DLT_EN10MB, "unknown osi proto 'nosuch'"},
		{"port nosuchservicename", DLT_EN10MB, "unknown port 'nosuchservicename'"},
		{"link", DLT_EN10MB, "link layer applied in wrong context"},
		{"radio", DLT_EN10MB, "'radio' is not a valid protocol type"},
		{"radio[0] = 1", DLT_EN10MB, "radio information not present in capture"},
		{"icmp6[0] = 1", DLT_EN10MB, "IPv6 upper-layer protocol is not supported by proto[x]"},
		{"broadcast", DLT_RAW, "not a broadcast link"},
		{"multicast", DLT_RAW,
		    "link-layer multicast filters supported only on ethernet/FDDI/token ring/ARCNET/802.11/ATM LANE/Fibre Channel"},
		{"tcp broadcast", DLT_EN10MB, "only link-layer/IP broadcast filters supported"},
		{"vlan 1", DLT_RAW, "no VLAN support for data link type 12"},
		{"vlan 4096", DLT_EN10MB, "VLAN ID 4096 out of range (0-4095)"},
		{"mpls", DLT_RAW, "no MPLS support for data link type 12"},
		{"mpls 1048576", DLT_EN10MB, "MPLS label 1048576 out of range (0-1048575)"},
		{"mpls and vlan", DLT_EN10MB, "no VLAN match after MPLS"},
		{"mpls and arp", DLT_EN10MB, "unsupported protocol over mpls"},
		{"ip", DLT_USB, "USB link-layer type filtering not implemented"},
		{"ip", DLT_MTP2, "MTP2 link-layer type filtering not implemented"},
		{"ip", DLT_IEEE802_15_4_NOFCS, "unknown data link type 230"},
		{"ether host 00:11:22:33:44:55", DLT_NETANALYZER, "unknown data link type 240"},
		{"ip", DLT_PFLOG, "unknown data link type 117"},
		{"ip host 10.0.0.1", DLT_JUNIPER_ES,
		    "network-layer filtering not supported on data link type 132"},
		{"isis", DLT_JUNIPER_PPP, "network-layer filtering not supported on data link type 179"},
		{"vpi 1", DLT_EN10MB, "'vpi' supported only on raw ATM"},
		{"lane", DLT_EN10MB, "'lane' supported only on raw ATM"},
		{"oam", DLT_EN10MB, "'oam' supported only on raw ATM"},
		{"fisu", DLT_EN10MB, "'fisu' supported only on MTP2"},
		{"type data", DLT_EN10MB, "802.11 link-layer types supported only on 802.11"},
		{"dir 1", DLT_EN10MB, "frame direction supported only with 802.11 headers"},
		{"protochain 6", DLT_IEEE802_11, "'protochain' not supported with 802.11"},
		{"tcp protochain 6", DLT_EN10MB, "bad protocol applied for 'protochain'"},
		{"ip addr1 10.0.0.1", DLT_EN10MB,
		    "'addr1' and 'address1' are supported only on 802.11 link-layer addresses"},
		{"ifname eth0", DLT_EN10MB, "libtrawl was compiled without pf support"},
		{"rnr 1", DLT_EN10MB, "libtrawl was compiled on a machine without pf support"},
	};
	for (const auto &c : cases) {
		bpf_program prog{};
		EXPECT_EQ(compile(c.expr, c.dlt, &prog), c.message) << c.expr;
		// A failed compile must leave the instruction pointer null. That is also why this loop has
		// nothing to release.
		EXPECT_EQ(prog.bf_insns, nullptr) << c.expr;
	}
	bpf_program prog{};
	// The netmask 0xffffffff stands for "not known". The other calls go with compile()'s default
	// of 0xffffff00, under which "ip broadcast" compiles, so this case needs a call of its own.
	EXPECT_EQ(compile("ip broadcast", DLT_EN10MB, &prog, 0, 0xffffffff),
	    "netmask not known, so 'ip broadcast' not supported");
}

TEST(GencodeErrors, SeventeenCellsAreTooMany)
{
	// Each constant of a right-nested sum holds a cell until the sums close.
	auto nested = [](int depth) {
		// nested(2) gives "1 + (1 + (1)) = 0". A depth of n means n + 1 constants waiting at once,
		// since no sum can be worked out before the innermost bracket is read.
		std::string e;
		for (int i = 0; i < depth; i++)
			e += "1 + (";
		e += "1";
		for (int i = 0; i < depth; i++)
			e += ")";
		return e + " = 0";
	};
	bpf_program prog{};
	// Depth 15 holds 16 constants and just fits; depth 16 below holds 17 and must fail. The
	// program is not run, so it does not matter that its sum is 16 and never 0.
	EXPECT_EQ(compile(nested(15).c_str(), DLT_EN10MB, &prog), "");
	trawl_freecode(&prog);
	EXPECT_EQ(compile(nested(16).c_str(), DLT_EN10MB, &prog),
	    "too many registers needed to evaluate expression");

	// Behind a radio header the header length takes a cell of its own,
	// never the cell an index is still read from.
	auto nested_link = [](int depth, int sum) {
		// Puts link[0] where nested has its innermost 1. nested_link(2, s) gives "1 + (1 +
		// (link[0])) = s", with the opening and closing brackets gathered in the same loop so that
		// they balance.
		std::string e, close;
		for (int i = 0; i < depth; i++) {
			e += "1 + (";
			close += ")";
		}
		return e + "link[0]" + close + " = " + std::to_string(sum);
	};
	// link[0] is the first byte behind the 10-byte radiotap header, 0x88 or 136, so 13 ones around
	// it add up to 149. Running the filter, and not just compiling it, shows that the header
	// length did not overwrite a cell still in use. Thirteen levels fit and fourteen do not,
	// against fifteen for plain constants.
	std::vector<unsigned char> pkt = bytes_of(RADIOTAP_QOS);
	ASSERT_EQ(compile(nested_link(13, 13 + 0x88).c_str(), DLT_IEEE802_11_RADIO, &prog), "");
	EXPECT_NE(bpf_filter(prog.bf_insns, pkt.data(), pkt.size(), pkt.size()), 0u);
	trawl_freecode(&prog);
	EXPECT_EQ(compile(nested_link(14, 14 + 0x88).c_str(), DLT_IEEE802_11_RADIO, &prog),
	    "too many registers needed to evaluate expression");
}

// A huge expression fails cleanly instead of exhausting memory; the compiler
// is usable again afterwards.
TEST(GencodeErrors, HugeExpressionRunsOutOfPool)
{
	// 20001 host terms in all. The first one is written outside the loop so that each later term
	// can begin with " or ".
	std::string e = "host 10.0.0.1";
	for (int i = 0; i < 20000; i++)
		e += " or host 10.0.0.1";
	bpf_program prog{};
	EXPECT_EQ(compile(e.c_str(), DLT_EN10MB, &prog), "out of memory");
	// The same prog is used again without being released, as the failed compile left no program in
	// it. Four instructions are enough for "ip" on Ethernet: load the type, compare it, and the
	// two returns.
	EXPECT_EQ(compile("ip", DLT_EN10MB, &prog), "");
	EXPECT_EQ(prog.bf_len, 4u);
	trawl_freecode(&prog);
}

// A program far longer than the kernel's 4096 instructions still compiles,
// with and without the optimizer, and validates.
TEST(GencodeErrors, ProgramLongerThanTheKernelTakesCompiles)
{
	// 600 equal terms, so passing 4096 instructions takes about seven for each term.
	std::string e = "ip6 net 2001:db8::/32";
	for (int i = 1; i < 600; i++)
		e += " or ip6 net 2001:db8::/32";
	for (int optimize = 0; optimize <= 1; optimize++) {
		bpf_program prog{};
		ASSERT_EQ(compile(e.c_str(), DLT_EN10MB, &prog, optimize), "") << optimize;
		// The length is checked only without the optimizer. With it, 600 copies of the same test
		// may shrink to far fewer, and just the validity of the result is asked for.
		if (!optimize)
			EXPECT_GT(prog.bf_len, (unsigned)BPF_MAXINSNS);
		EXPECT_EQ(bpf_validate(prog.bf_insns, (int)prog.bf_len), 1) << optimize;
		trawl_freecode(&prog);
	}
}

// ---- The compile operation ------------------------------------------------------

TEST(GencodeCompile, EmptyFilterAcceptsWithSnaplen)
{
	// The cast gives the null pointer the same type as the two strings; with a bare nullptr the
	// element type of the list could not be deduced.
	for (const char *expr : {"", "   ", static_cast<const char *>(nullptr)}) {
		bpf_program prog{};
		// The snaplen of 96 is unlike the 65535 used elsewhere, so finding it in k below shows
		// that the return value comes from this argument.
		ASSERT_EQ(trawl_compile_notrawl(96, DLT_EN10MB, &prog, expr, 1, 0), 0);
		ASSERT_EQ(prog.bf_len, 1u);
		EXPECT_EQ(prog.bf_insns[0].code, BPF_RET | BPF_K);
		EXPECT_EQ(prog.bf_insns[0].k, 96u);
		trawl_freecode(&prog);
		// trawl_freecode must also reset the length and the pointer. Other tests depend on this
		// when they compile into the same bpf_program again.
		EXPECT_EQ(prog.bf_len, 0u);
		EXPECT_EQ(prog.bf_insns, nullptr);
	}
	// Link types without a layout still take the empty filter.
	bpf_program prog{};
	// Only the empty filter is accepted here; GencodeErrors.Messages expects "ether host" on the
	// same link type to fail as unknown.
	EXPECT_EQ(trawl_compile_notrawl(65535, DLT_NETANALYZER, &prog, "", 0, 0), 0);
	trawl_freecode(&prog);
}

TEST(GencodeCompile, SnaplenZero)
{
	bpf_program prog{};
	// The three zeros are optimize, netmask and snaplen. Here the empty filter is an error too:
	// its one return instruction would hand back 0, which means reject.
	EXPECT_EQ(compile("", DLT_EN10MB, &prog, 0, 0, 0), "snaplen of 0 rejects all packets");
	EXPECT_EQ(trawl_compile_notrawl(0, DLT_EN10MB, &prog, "ip", 0, 0), -1);
}

TEST(GencodeCompile, ErrorsLeaveNoProgramAndCanRepeat)
{
	// One handle serves all the rounds, unlike in compile(), so a failure that left something
	// behind in it would show up in the next call.
	trawl_t *p = trawl_open_dead(DLT_EN10MB, 65535);
	ASSERT_NE(p, nullptr);
	bpf_program prog{};
	// Each round fails in three ways, with a bad qualifier, with host bits set in an IPv6 network
	// and with an unclosed bracket, and then compiles a good filter. The failures return no
	// program, so only the last one is released.
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(trawl_compile(p, &prog, "tcp proto 6", 0, 0), -1);
		EXPECT_STREQ(trawl_geterr(p), "'tcp proto' is bogus");
		EXPECT_EQ(trawl_compile(p, &prog, "ip6 net 2001:db8::1/32", 0, 0), -1);
		EXPECT_EQ(trawl_compile(p, &prog, "host 10.0.0.1 and (", 0, 0), -1);
		EXPECT_EQ(trawl_compile(p, &prog, "tcp port 80", 0, 0), 0);
		// More than the 4 instructions of a bare "ip", so the ports must be tested as well.
		EXPECT_GT(prog.bf_len, 4u);
		trawl_freecode(&prog);
	}
	trawl_close(p);
}

// Writes a classic savefile header (and no records) in the given byte order.
FILE *savefile_header(bool big_endian, uint32_t snaplen, uint32_t linktype)
{
	// The stream is temporary and has no name to clean up. The callers pass it to
	// trawl_fopen_offline and from then on close only the trawl_t, not the stream. Null means that
	// no temporary file could be made, which they assert against.
	FILE *fp = tmpfile();
	if (fp == nullptr)
		return nullptr;
	// Writes the low width bytes of v one at a time, so the result does not depend on the host.
	// For width 4 the shifts run 24, 16, 8, 0 in big-endian order and 0, 8, 16, 24 in
	// little-endian order: 0xa1b2c3d4 comes out as a1 b2 c3 d4 or as d4 c3 b2 a1.
	auto put = [&](uint32_t v, int width) {
		for (int i = 0; i < width; i++) {
			int shift = big_endian ? 8 * (width - 1 - i) : 8 * i;
			fputc(static_cast<int>(v >> shift & 0xff), fp);
		}
	};
	// The magic number is how a reader learns the byte order, so it goes through put like the
	// other fields. Version 2.4, two zero words, the snaplen and the link type complete the 24
	// bytes.
	put(0xa1b2c3d4, 4);
	put(2, 2);
	put(4, 2);
	put(0, 4);
	put(0, 4);
	put(snaplen, 4);
	put(linktype, 4);
	// The reader must start at the magic number, and C requires a repositioning between writing a
	// stream and reading from it.
	rewind(fp);
	return fp;
}

TEST(GencodeCompile, SavefileWithSnaplenZeroFilters)
{
	char errbuf[TRAWL_ERRBUF_SIZE];
	FILE *fp = savefile_header(false, 0, 1);
	ASSERT_NE(fp, nullptr);
	trawl_t *p = trawl_fopen_offline(fp, errbuf);
	ASSERT_NE(p, nullptr) << errbuf;
	bpf_program prog{};
	ASSERT_EQ(trawl_compile(p, &prog, "", 0, 0), 0) << trawl_geterr(p);
	ASSERT_EQ(prog.bf_len, 1u);
	// A snaplen of 0 in the file header turns into 32768 on the handle, so the compile succeeds. A
	// dead handle opened with 0 keeps it and refuses, as the SnaplenZero test shows.
	EXPECT_EQ(prog.bf_insns[0].k, 32768u);
	trawl_freecode(&prog);
	ASSERT_EQ(trawl_compile(p, &prog, "tcp port 80", 0, 0), 0) << trawl_geterr(p);
	std::vector<unsigned char> pkt = bytes_of(E_TCP);
	EXPECT_NE(bpf_filter(prog.bf_insns, pkt.data(), pkt.size(), pkt.size()), 0u);
	EXPECT_EQ(trawl_setfilter(p, &prog), 0) << trawl_geterr(p);
	trawl_freecode(&prog);
	trawl_close(p);
}

// DLT_NULL's family word is in the byte order of the capturing machine,
// which is the savefile's.
TEST(GencodeCompile, LoopbackFamilyFollowsSavefileByteOrder)
{
	// Both orders run on the same machine, so one of them always differs from the host's. A filter
	// built on host order would pass one round and fail the other.
	for (bool big_endian : {false, true}) {
		char errbuf[TRAWL_ERRBUF_SIZE];
		FILE *fp = savefile_header(big_endian, 65535, DLT_NULL);
		ASSERT_NE(fp, nullptr);
		trawl_t *p = trawl_fopen_offline(fp, errbuf);
		ASSERT_NE(p, nullptr) << errbuf;
		bpf_program prog{};
		ASSERT_EQ(trawl_compile(p, &prog, "ip", 0, 0), 0) << trawl_geterr(p);
		// The family value 2 (IPv4) as the capturing machine would have stored it. The swapped
		// form in other must be rejected, which shows that the filter compares with one order and
		// does not accept both.
		std::string af = big_endian ? "00000002" : "02000000";
		std::string other = big_endian ? "02000000" : "00000002";
		std::vector<unsigned char> yes = bytes_of(af + IP_TCP);
		std::vector<unsigned char> no = bytes_of(other + IP_TCP);
		EXPECT_NE(bpf_filter(prog.bf_insns, yes.data(), yes.size(), yes.size()), 0u) << big_endian;
		EXPECT_EQ(bpf_filter(prog.bf_insns, no.data(), no.size(), no.size()), 0u) << big_endian;
		trawl_freecode(&prog);
		trawl_close(p);
	}
}

TEST(GencodeCompile, InstallRejectsInvalidProgram)
{
	char errbuf[TRAWL_ERRBUF_SIZE];
	FILE *fp = savefile_header(false, 65535, 1);
	ASSERT_NE(fp, nullptr);
	trawl_t *p = trawl_fopen_offline(fp, errbuf);
	ASSERT_NE(p, nullptr) << errbuf;
	bpf_insn bad[] = {{BPF_LD | BPF_W | BPF_ABS, 0, 0, 0}};  // no return at the end
	// Length 1 and a pointer to the local array. The program was not allocated by the library, so
	// it must not be given to trawl_freecode.
	bpf_program prog{1, bad};
	EXPECT_EQ(trawl_setfilter(p, &prog), -1);
	EXPECT_STREQ(trawl_geterr(p), "BPF program is not valid");
	trawl_close(p);
}

// Every link type the library names, every primitive family: each either
// compiles to a program the validator accepts or fails with a message.
TEST(GencodeErrors, EveryLinkTypeGivesValidProgramOrMessage)
{
	// These need not make sense for a given link type: "vpi 1" on Ethernet is expected to fail,
	// and does so with a message. The table asks only that the outcome be one of the two allowed.
	const char *exprs[] = {
		"", "ip", "ip6", "arp", "tcp port 80", "udp portrange 1-1000", "host 10.0.0.1",
		"net 10.0.0.0/8", "ip6 net 2001:db8::/32", "ether host 00:11:22:33:44:55",
		"ether broadcast", "ether multicast", "ip multicast", "ip6 multicast", "ip broadcast",
		"proto 17", "protochain 6", "less 100", "greater 10", "ip[0] & 0xf = 5",
		"tcp[tcpflags] & tcp-syn != 0", "link[0] = 1", "radio[0] = 0", "len - 4 > 60",
		"vlan 10 and ip", "mpls 1 and ip", "pppoes and udp", "pppoed", "inbound",
		"outbound", "iso", "isis", "l1", "clnp", "stp", "ipx", "netbeui", "atalk", "aarp",
		"decnet host 1.2", "lat", "type data", "dir tods", "wlan addr2 0:1:2:3:4:5",
		"vpi 1", "lane and ip", "metaconnect", "fisu", "sio 3", "dpc 100",
		"not (ip or arp) and not tcp", "byte 0 & 1",
	};
	// Counts successes for the check at the end, because a compiler that refused everything with a
	// message would satisfy the loop.
	int compiled = 0;
	// The range takes in numbers that name no link type as well, and a handle must open for those
	// too. With 52 expressions the two loops make 13572 compiles.
	for (int dlt = 0; dlt <= 260; dlt++) {
		for (const char *e : exprs) {
			// A new handle for each expression makes sure that a message found below belongs to
			// this compile and is not left from an earlier one.
			trawl_t *p = trawl_open_dead(dlt, 65535);
			ASSERT_NE(p, nullptr);
			bpf_program prog{};
			if (trawl_compile(p, &prog, e, 0, 0xffffff00) == 0) {
				EXPECT_EQ(bpf_validate(prog.bf_insns, static_cast<int>(prog.bf_len)), 1)
				    << e << " on DLT " << dlt;
				compiled++;
				trawl_freecode(&prog);
			} else {
				EXPECT_STRNE(trawl_geterr(p), "") << e << " on DLT " << dlt;
			}
			trawl_close(p);
		}
	}
	// The empty filter alone could give at most 261 successes, one for each link type, so passing
	// 1000 takes real expressions.
	EXPECT_GT(compiled, 1000);
}

// Names resolved through the system databases (localhost, the services
// table); skipped where the system has no such entries.
TEST(GencodeSelect, NamesFromSystemDatabases)
{
	bpf_program prog{};
	std::string err = compile("host localhost", DLT_RAW, &prog);
	// rfind with position 0 looks only at the start of the string, which makes this a prefix test;
	// the host name that follows in the message does not matter. Skipping leaves the test here, so
	// the service names below are not tried either.
	if (err.rfind("unknown host", 0) == 0)
		GTEST_SKIP() << "no localhost entry";
	ASSERT_EQ(err, "");
	std::vector<unsigned char> lo = bytes_of("4500 0028 0001 0000 4006 0000 7f000001 7f000001");
	std::vector<unsigned char> other = bytes_of(IP_TCP);
	EXPECT_NE(bpf_filter(prog.bf_insns, lo.data(), lo.size(), lo.size()), 0u);
	EXPECT_EQ(bpf_filter(prog.bf_insns, other.data(), other.size(), other.size()), 0u);
	trawl_freecode(&prog);

	err = compile("tcp dst port http", DLT_EN10MB, &prog);
	if (err.rfind("unknown port", 0) == 0)
		GTEST_SKIP() << "no http service entry";
	ASSERT_EQ(err, "");
	std::vector<unsigned char> pkt = bytes_of(E_TCP);
	EXPECT_NE(bpf_filter(prog.bf_insns, pkt.data(), pkt.size(), pkt.size()), 0u);
	trawl_freecode(&prog);
	// The services table gives http as a tcp service, so asking for it under udp is a
	// contradiction that must be reported, not turned into a filter that looks for port 80.
	EXPECT_EQ(compile("udp port http", DLT_EN10MB, &prog), "port 'http' is tcp");
}

// ---- Flattening ----------------------------------------------------------------

// A long "or" list needs branches longer than 255 instructions: they are
// bridged by unconditional jumps, the program validates and still selects.
TEST(GencodeFlatten, LongBranchesGetJumps)
{
	std::string e = "host 10.0.0.200";
	for (int i = 1; i < 60; i++)
		e += " or host 10.0.0." + std::to_string(i + 100);
	e += " or host 10.0.0.2";
	bpf_program prog{};
	ASSERT_EQ(compile(e.c_str(), DLT_EN10MB, &prog), "");
	// Makes sure the program is long enough for the test to mean anything; in a short one each
	// branch would reach its target directly.
	ASSERT_GT(prog.bf_len, 300u);
	EXPECT_EQ(bpf_validate(prog.bf_insns, static_cast<int>(prog.bf_len)), 1);
	int ja = 0;
	for (unsigned int i = 0; i < prog.bf_len; i++)
		if (prog.bf_insns[i].code == (BPF_JMP | BPF_JA))
			ja++;
	// The unconditional jump keeps its distance in the 32-bit k field, so it can bridge what a
	// conditional one cannot. At least one has to be present.
	EXPECT_GT(ja, 0);
	std::vector<unsigned char> hit = bytes_of(E_TCP);
	std::vector<unsigned char> miss = bytes_of(E_UDP);
	EXPECT_NE(bpf_filter(prog.bf_insns, hit.data(), hit.size(), hit.size()), 0u);
	EXPECT_EQ(bpf_filter(prog.bf_insns, miss.data(), miss.size(), miss.size()), 0u);
	trawl_freecode(&prog);
}

}  // namespace

// The optimizer tests' corpus of expressions: primitives of every family,
// random combinations of them, and named shapes; shared by the semantic
// differential test (test-optimize.cc) and the instruction-for-instruction
// one (test-optimize-same.cc).
#ifndef WIRETALE_TESTS_OPTIMIZE_CORPUS_H
#define WIRETALE_TESTS_OPTIMIZE_CORPUS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "trawl.h"

namespace optcorpus {

// A small deterministic generator, so that a failure repeats.
struct Rng {
	uint64_t s;
	explicit Rng(uint64_t seed) : s(seed) {}
	uint32_t next()
	{
		s = s * 6364136223846793005ull + 1442695040888963407ull;
		return static_cast<uint32_t>(s >> 33);
	}
	uint32_t below(uint32_t n) { return next() % n; }
	template <typename T> const T &pick(const std::vector<T> &v) { return v[below(v.size())]; }
};

// Primitives of every family, for Ethernet; the other link types take those
// that make sense on them and fail cleanly on the rest.
inline const std::vector<std::string> ATOMS = {
	"ip", "ip6", "arp", "rarp", "tcp", "udp", "icmp", "icmp6", "igmp", "sctp", "pim", "vrrp",
	"ah", "esp", "host 10.0.0.1", "src host 10.0.0.1", "dst host 10.0.0.2",
	"ip host 10.0.0.255", "arp host 10.0.0.2", "net 10.0.0.0/24", "dst net 224.0.0.0/4",
	"src net 10.0.1.0 mask 255.255.255.0", "port 80", "src port 53", "dst port 80",
	"tcp port 80", "udp port 53", "tcp src port 1234", "portrange 50-90",
	"tcp dst portrange 1-1024", "sctp port 80", "ip proto 17", "ip6 proto 6",
	"proto \\udp", "ether host 00:11:22:33:44:55", "ether src 66:77:88:99:aa:bb",
	"ether dst ff:ff:ff:ff:ff:ff", "ether broadcast", "ether multicast", "ip broadcast",
	"ip multicast", "ip6 multicast", "less 60", "greater 100", "len > 70", "len = 60",
	"tcp[13] & 2 != 0", "tcp[tcpflags] & (tcp-syn|tcp-ack) = tcp-syn", "ip[8] > 32",
	"ip[6:2] & 0x1fff = 0", "ether[12:2] = 0x800", "udp[0:2] = 53",
	"icmp[icmptype] = icmp-echo", "vlan", "vlan 100", "mpls", "mpls 5", "pppoes", "pppoed",
	"host 2001:db8::1", "ip6 dst host 2001:db8::2", "ip6 net 2001:db8::/32",
	"ether proto 0x0806", "iso", "stp", "atalk", "aarp", "decnet", "ipx", "netbeui", "l1", "l2",
	"clnp", "esis", "1 + 1 = 2", "ip[0] & 0xf = 5", "ip[2:2] - 20 > 8", "len - 14 > 46",
	"ip[9] * 2 = 12", "ip[9] / 2 = 3", "ip[9] | 1 = 7", "ip[9] << 1 = 12", "ip[9] >> 1 = 3",
	"-ip[9] = -6", "ether[0:4] & 0xffffffff = 0", "ether[0] & 0 = 0", "ether[0] & 1 != 0",
	"ether[0] = 0x33 or ether[0] & 2 = 0", "ip[1] = 0", "tcp[0:2] > tcp[2:2]",
	"udp[2:2] = udp[0:2]", "len >= ip[2:2] + 14", "ip[9] = 6 and tcp[2:2] = 80",
	"ip[9] != 6", "link[0] = 0", "ether[6] & 0xfe = 0x66", "inbound", "outbound",
	"type mgt", "type data", "subtype beacon", "dir tods", "dir fromds",
	"wlan addr1 ff:ff:ff:ff:ff:ff", "wlan src 00:11:22:33:44:55", "ip6 protochain 17",
	"icmp6[0] = 128", "ip[0] = 0x45 and ip[0] = 0x46", "ip and not ip", "tcp and udp",
};

inline const std::vector<int> LINKS = {DLT_EN10MB, DLT_RAW, DLT_LINUX_SLL, DLT_IEEE802_11};

inline std::string random_expr(Rng &r, int depth)
{
	if (depth == 0 || r.below(3) == 0)
		return r.pick(ATOMS);
	switch (r.below(5)) {
	case 0:
		return "not " + random_expr(r, depth - 1);
	case 1:
	case 2:
		return "(" + random_expr(r, depth - 1) + " and " + random_expr(r, depth - 1) + ")";
	default:
		return "(" + random_expr(r, depth - 1) + " or " + random_expr(r, depth - 1) + ")";
	}
}

// Expressions that an optimizer following its passes too literally gets
// wrong, and some shapes for each pass.
inline const std::vector<std::pair<std::string, int>> NAMED = {
	{"type mgt and (subtype beacon or type mgt and dir tods)", DLT_IEEE802_11},
	{"(greater 100 or greater 60 or ip proto 17) and ip dst host 10.0.0.1 and greater 60",
	    DLT_EN10MB},
	{"(greater 100 or greater 60 or ip proto 17) and ip dst host 10.0.0.1 and greater 60",
	    DLT_RAW},
	{"ether[0:4] & 0xffffffff = 0", DLT_EN10MB},
	{"ip and ip", DLT_EN10MB},
	{"ip or ip6", DLT_EN10MB},
	{"tcp port 80 or udp port 53 or tcp port 22 or udp port 5353", DLT_EN10MB},
	{"not (host 10.0.0.1 or host 10.0.0.2) and (port 80 or port 53)", DLT_EN10MB},
	{"(ip proto 6 or ip proto 17) and (ip proto 17 or ip proto 1)", DLT_EN10MB},
	{"(tcp or udp) and (tcp or icmp) and (udp or icmp)", DLT_LINUX_SLL},
	{"ip[9] + 1 - 1 = 6 and ip[9] * 1 = 6", DLT_RAW},
	{"type data and not subtype null and (dir fromds or dir tods)", DLT_IEEE802_11},
	// A definition of X removed as dead at the end of a block, which the
	// next block took to be there.
	{"0 & 10 / 1 & 0 < 1 and 0 < 0 & 5", DLT_RAW},
	{"ip[0] & 10 / 1 & 0 < 1 and ip[1] < ip[1] & 5", DLT_RAW},
	// Decided branches below the root whose statements the new root needs.
	{"0 < 1 and 0 < 1000 & -01000 and 0 < 01000 & -3", DLT_EN10MB},
	{"3 < 10 and 0 & 0 < 5 and 0 < 01000 & 5000 and 0 & 01000 < 3", DLT_EN10MB},
};

} // namespace optcorpus

#endif

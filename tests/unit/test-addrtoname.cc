// Address and number names and their caches.  The lookups that leave the
// process go through a resolver the tests control (counting every call),
// so no result depends on the machine's hosts, ethers or services; the
// last test checks the system resolver itself against files it mounts in a
// private namespace (root only).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "capture-stdout.h"
#include "hex.h"
#include "nd-out.h"
#include "netdissect.h"
#include "tok-check.h"

namespace {

struct FakeDb {
	int host_calls = 0;
	int ether_calls = 0;
	int service_walks = 0;
};
FakeDb db;

// Hosts: 192.168.1.x and 10.9.9.9 have names with a domain; 2001:db8::53 too.
int fake_host(int family, const void *addr, char *name, size_t namelen)
{
	db.host_calls++;
	const uint8_t *a = (const uint8_t *)addr;
	if (family == AF_INET && a[0] == 192 && a[1] == 168 && a[2] == 1) {
		snprintf(name, namelen, "h%u.lan.example", a[3]);
		return 0;
	}
	if (family == AF_INET && a[0] == 10 && a[1] == 9 && a[2] == 9 && a[3] == 9) {
		snprintf(name, namelen, "nine.example.com");
		return 0;
	}
	static const uint8_t named6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0,
	    0, 0, 0, 0, 0, 0, 0, 0x53};
	if (family == AF_INET6 && memcmp(a, named6, 16) == 0) {
		snprintf(name, namelen, "ns.v6.example");
		return 0;
	}
	return -1;
}

// Ethers: one station, 02:00:00:00:00:01 "printer".
int fake_ether(const u_char *ea, char *name, size_t namelen)
{
	db.ether_calls++;
	static const u_char printer[6] = {0x02, 0, 0, 0, 0, 0x01};
	if (memcmp(ea, printer, 6) == 0) {
		snprintf(name, namelen, "printer");
		return 0;
	}
	return -1;
}

void fake_services(void (*add)(const char *, u_int, const char *))
{
	db.service_walks++;
	add("http", 80, "tcp");
	add("www", 80, "tcp"); // a second name for the port: the first wins
	add("domain", 53, "udp");
	add("domain", 53, "tcp");
	add("rtmp", 1, "ddp"); // neither tcp nor udp: skipped
	add("echo", 7, "udp");
}

const addrtoname_resolver fake = {fake_host, fake_ether, fake_services};

class Names : public ::testing::Test {
protected:
	void SetUp() override
	{
		saved = *gndo;
		gndo->ndo_nflag = gndo->ndo_Nflag = gndo->ndo_fflag = 0;
		gndo->ndo_snapend = NULL;
		addrtoname_reset();
		addrtoname_set_resolver(&fake);
		db = FakeDb();
	}
	void TearDown() override
	{
		addrtoname_set_resolver(NULL);
		addrtoname_reset();
		*gndo = saved;
	}
	void start(int nflag, uint32_t localnet = 0, uint32_t mask = 0, int fflag = 0)
	{
		gndo->ndo_nflag = nflag;
		gndo->ndo_fflag = fflag;
		init_addrtoname(localnet, mask);
	}
	netdissect_options saved;
};

std::string v4(const char *text)
{
	uint8_t a[4];
	EXPECT_EQ(inet_pton(AF_INET, text, a), 1);
	return getname(a);
}

std::string v6(const char *text)
{
	uint8_t a[16];
	EXPECT_EQ(inet_pton(AF_INET6, text, a), 1);
	return getname6(a);
}

const u_char bcast[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

} // namespace

TEST_F(Names, NumericModeReadsNoDatabase)
{
	start(1);
	EXPECT_EQ(v4("10.0.0.1"), "10.0.0.1");
	EXPECT_EQ(v4("192.168.1.5"), "192.168.1.5");
	EXPECT_EQ(v6("2001:db8::53"), "2001:db8::53");
	EXPECT_STREQ(tcpport_string(80), "80");
	EXPECT_STREQ(udpport_string(53), "53");
	EXPECT_STREQ(etheraddr_string(bcast), "ff:ff:ff:ff:ff:ff");
	const u_char cisco[6] = {0x00, 0x00, 0x0c, 0x12, 0x34, 0x56};
	EXPECT_STREQ(etheraddr_string(cisco), "00:00:0c:12:34:56");
	EXPECT_STREQ(etherproto_string(0x0800), "0800");
	EXPECT_STREQ(ipxsap_string(0x0004), "0004");
	const u_char cdp[5] = {0x00, 0x00, 0x0c, 0x20, 0x00};
	EXPECT_STREQ(protoid_string(cdp), "0:0:c:20:0");
	EXPECT_EQ(db.host_calls + db.ether_calls + db.service_walks, 0);
}

// The names written straight to the output are the cached strings, with -n
// (formatted without the cache) and without (names from the databases, -N
// cutting them), for IPv4 and IPv6 addresses and for ports with and without
// a services database.
TEST_F(Names, PrintedNamesAreTheStrings)
{
	const char *hosts4[] = {"0.0.0.0", "10.0.0.1", "192.168.1.5", "10.9.9.9", "255.255.255.255",
	    "1.22.133.4"};
	const char *hosts6[] = {"::", "::1", "2001:db8::53", "::ffff:10.1.2.3", "::10.1.2.3",
	    "fe80::1:0:0:1", "2001:db8:0:0:1:0:0:1", "1:2:3:4:5:6:7:8"};
	const u_short ports[] = {0, 1, 7, 53, 80, 1023, 40000, 65535};
	struct Mode {
		int nflag, Nflag;
	} modes[] = {{1, 0}, {0, 0}, {0, 1}};
	for (const Mode &m : modes) {
		SCOPED_TRACE(m.nflag * 10 + m.Nflag);
		addrtoname_reset();
		gndo->ndo_Nflag = m.Nflag;
		start(m.nflag);
		for (const char *h : hosts4) {
			uint8_t a[4];
			ASSERT_EQ(inet_pton(AF_INET, h, a), 1);
			EXPECT_EQ(capture_stdout([&a] { ipaddr_print(a); }), getname(a)) << h;
		}
		for (const char *h : hosts6) {
			uint8_t a[16];
			ASSERT_EQ(inet_pton(AF_INET6, h, a), 1);
			EXPECT_EQ(capture_stdout([&a] { ip6addr_print(a); }), getname6(a)) << h;
		}
		const u_char ethers[][6] = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, {0x02, 0, 0, 0, 0, 0x01},
		    {0x00, 0x00, 0x0c, 0x12, 0x34, 0x56}, {0, 0, 0, 0, 0, 0}, {0xa0, 0x0b, 0xc0, 0xd0, 0x0e, 0xf9}};
		for (const u_char *e : ethers)
			EXPECT_EQ(capture_stdout([e] { etheraddr_print(e); }), etheraddr_string(e));
		for (u_short p : ports) {
			EXPECT_EQ(capture_stdout([p] { tcpport_print(p); }), tcpport_string(p)) << p;
			EXPECT_EQ(capture_stdout([p] { udpport_print(p); }), udpport_string(p)) << p;
		}
	}
	// The databases were asked: names, not numbers, without -n.
	EXPECT_EQ(capture_stdout([] { tcpport_print(80); }), "http");
	const uint8_t named[4] = {10, 9, 9, 9};
	EXPECT_EQ(capture_stdout([&named] { ipaddr_print(named); }), "nine");
	const u_char printer[6] = {0x02, 0, 0, 0, 0, 0x01};
	EXPECT_EQ(capture_stdout([&printer] { etheraddr_print(printer); }), "printer");
}

TEST_F(Names, StartupTablesGiveNames)
{
	start(0);
	EXPECT_EQ(db.service_walks, 1);

	struct {
		const char *what, *got, *want;
	} cases[] = {
		{"ethertype ip", etherproto_string(0x0800), "ip"},
		{"ethertype decdns", etherproto_string(0x803c), "decdns"},
		{"ethertype unnamed", etherproto_string(0x88cc), "88cc"},
		{"ethertype small", etherproto_string(0x0042), "0042"},
		{"tcp 80, first name", tcpport_string(80), "http"},
		{"tcp 53", tcpport_string(53), "domain"},
		{"udp 53", udpport_string(53), "domain"},
		{"udp 7", udpport_string(7), "echo"},
		{"tcp 7 (udp only)", tcpport_string(7), "7"},
		{"tcp 1 (ddp skipped)", tcpport_string(1), "1"},
		{"udp 65535", udpport_string(65535), "65535"},
		{"ipx sap", ipxsap_string(0x0004), "FileServer"},
		{"ipx sap wildcard", ipxsap_string(0xffff), "AnyService/Wildcard"},
		{"ipx sap unnamed", ipxsap_string(0x1234), "1234"},
		{"broadcast", etheraddr_string(bcast), "Broadcast"},
	};
	for (const auto &c : cases)
		EXPECT_STREQ(c.got, c.want) << c.what;
}

TEST_F(Names, SnapIdentifiers)
{
	start(0);
	struct {
		u_char pi[5];
		const char *want;
	} cases[] = {
		{{0x00, 0x00, 0x0c, 0x20, 0x00}, "CiscoCDP"},
		{{0x00, 0x00, 0x0c, 0x01, 0x07}, "CiscoMLS"},
		{{0x00, 0xe0, 0x2b, 0x00, 0xbb}, "ExtremeEDP"},
		{{0x00, 0x00, 0x00, 0x08, 0x00}, "ip"},       // from the ethertype list
		{{0x00, 0x00, 0x00, 0x86, 0xdd}, "ip6"},
		{{0x00, 0x00, 0x0c, 0x20, 0x09}, "0:0:c:20:9"}, // one digit below 16
		{{0x08, 0x00, 0x07, 0x80, 0x9b}, "8:0:7:80:9b"},
		{{0xff, 0xff, 0xff, 0xff, 0xff}, "ff:ff:ff:ff:ff"},
	};
	for (const auto &c : cases)
		EXPECT_STREQ(protoid_string(c.pi), c.want) << c.want;
}

TEST_F(Names, EthernetNamesAndVendorPrefixes)
{
	start(0);
	struct {
		u_char ea[6];
		const char *want;
	} cases[] = {
		{{0x00, 0x00, 0x0c, 0x12, 0x34, 0x56}, "00:00:0c:12:34:56 (oui Cisco)"},
		{{0x00, 0x80, 0xc2, 0x00, 0x00, 0x0e}, "00:80:c2:00:00:0e (oui Ethernet bridged)"},
		{{0x00, 0x00, 0x00, 0xab, 0xcd, 0xef}, "00:00:00:ab:cd:ef (oui Ethernet)"},
		{{0x52, 0x54, 0x00, 0x12, 0x34, 0x56}, "52:54:00:12:34:56 (oui Unknown)"},
		{{0x02, 0x00, 0x00, 0x00, 0x00, 0x01}, "printer"}, // ethers name
	};
	for (const auto &c : cases)
		EXPECT_STREQ(etheraddr_string(c.ea), c.want) << c.want;
}

TEST_F(Names, EthersNameBeatsTheBuiltInBroadcast)
{
	static int calls;
	static const addrtoname_resolver named_bcast = {
		fake_host,
		[](const u_char *ea, char *name, size_t n) {
			calls++;
			if (ea[0] != 0xff)
				return -1;
			snprintf(name, n, "everyone");
			return 0;
		},
		fake_services,
	};
	calls = 0;
	addrtoname_set_resolver(&named_bcast);
	start(0);
	EXPECT_STREQ(etheraddr_string(bcast), "everyone");
	EXPECT_EQ(calls, 1); // asked once at start-up, never again
}

TEST_F(Names, HostNamesWithAndWithoutDomain)
{
	start(0);
	EXPECT_EQ(v4("192.168.1.5"), "h5.lan.example");
	EXPECT_EQ(v4("8.8.8.8"), "8.8.8.8"); // no name: dotted decimal
	EXPECT_EQ(v6("2001:db8::53"), "ns.v6.example");
	EXPECT_EQ(v6("2001:db8::1"), "2001:db8::1");
	EXPECT_EQ(v6("::ffff:10.1.2.3"), "::ffff:10.1.2.3");

	gndo->ndo_Nflag = 1; // new addresses only: the cache keeps the old texts
	EXPECT_EQ(v4("192.168.1.6"), "h6");
	EXPECT_EQ(v4("10.9.9.9"), "nine");
	EXPECT_EQ(v4("192.168.1.5"), "h5.lan.example");
	addrtoname_reset();
	EXPECT_EQ(v6("2001:db8::53"), "ns");
}

TEST_F(Names, NetworkFilterLimitsHostLookups)
{
	start(0, 0xc0a80100, 0xffffff00, 1); // -f on 192.168.1.0/24
	EXPECT_EQ(v4("192.168.1.5"), "h5.lan.example");
	EXPECT_EQ(db.host_calls, 1);
	EXPECT_EQ(v4("10.9.9.9"), "10.9.9.9"); // has a name, but off the network
	EXPECT_EQ(v4("8.8.8.8"), "8.8.8.8");
	EXPECT_EQ(db.host_calls, 1);
	EXPECT_EQ(v6("2001:db8::53"), "ns.v6.example"); // IPv6 is never filtered
}

TEST_F(Names, NetworkIsIgnoredWithoutTheFlag)
{
	start(0, 0xc0a80100, 0xffffff00, 0);
	EXPECT_EQ(v4("10.9.9.9"), "nine.example.com");
}

TEST_F(Names, EachValueIsLookedUpOnce)
{
	start(0);
	const u_char unnamed[6] = {0x52, 0x54, 0x00, 0x00, 0x00, 0x07};
	const char *first_v4 = nullptr, *first_v6 = nullptr, *first_e = nullptr;
	uint8_t a4[4] = {8, 8, 4, 4}, b4[4] = {192, 168, 1, 9};
	uint8_t a6[16];
	ASSERT_EQ(inet_pton(AF_INET6, "2001:db8::99", a6), 1);
	for (int i = 0; i < 5; i++) {
		const char *s4 = getname(a4), *s6 = getname6(a6), *se = etheraddr_string(unnamed);
		getname(b4);
		if (i == 0) {
			first_v4 = s4, first_v6 = s6, first_e = se;
			continue;
		}
		// Failed lookups are remembered too, and the text is the same object.
		EXPECT_EQ(s4, first_v4);
		EXPECT_EQ(s6, first_v6);
		EXPECT_EQ(se, first_e);
	}
	EXPECT_EQ(db.host_calls, 3); // 8.8.4.4, 192.168.1.9, 2001:db8::99
	EXPECT_EQ(db.ether_calls, 2); // the broadcast row at start-up, then this one
}

TEST_F(Names, ChainsKeepCollidingKeysApart)
{
	start(1);
	// Same low 12 bits: one bucket, several entries.
	EXPECT_EQ(v4("10.0.1.5"), "10.0.1.5");
	EXPECT_EQ(v4("10.0.17.5"), "10.0.17.5");
	EXPECT_EQ(v4("172.16.33.5"), "172.16.33.5");
	EXPECT_EQ(v4("10.0.1.5"), "10.0.1.5");
	// Ethernet: bytes 2-5 give the bucket.
	const u_char e1[6] = {0x00, 0x01, 0x12, 0x34, 0x56, 0x78};
	const u_char e2[6] = {0x00, 0x02, 0x12, 0x34, 0x56, 0x78};
	EXPECT_STREQ(etheraddr_string(e1), "00:01:12:34:56:78");
	EXPECT_STREQ(etheraddr_string(e2), "00:02:12:34:56:78");
	// IPv6: bytes 14-15 give the bucket.
	EXPECT_EQ(v6("fe80::1:2"), "fe80::1:2");
	EXPECT_EQ(v6("fe80::9:1:2"), "fe80::9:1:2");
	// Ports are their own key, and the TCP and UDP tables are apart.
	EXPECT_STREQ(tcpport_string(4096 + 80), "4176");
	EXPECT_STREQ(tcpport_string(80), "80");
	EXPECT_STREQ(udpport_string(80), "80");
	// Address 0 and port 0 are real keys, not empty placeholders.
	EXPECT_EQ(v4("0.0.0.0"), "0.0.0.0");
	EXPECT_STREQ(tcpport_string(0), "0");
}

// The host and number caches side by side with a plain map from key to
// name, on keys built to collide under the old bucket hashes (IPv4 addresses
// sharing their low 12 bits, IPv6 addresses sharing their last two bytes,
// ports and DECnet addresses 4096 apart), in an order that revisits them: the same text object for
// a key every time, its own name, and one database question per key.
TEST_F(Names, CachesMatchAPlainMapOnHostileKeys)
{
	start(0);
	std::map<std::string, const char *> seen;
	std::map<std::string, std::string> want_text;
	int want_calls = 0;
	uint64_t rng = 0x9e3779b97f4a7c15ull;
	auto next = [&rng]() {
		rng ^= rng << 13;
		rng ^= rng >> 7;
		rng ^= rng << 17;
		return (uint32_t)(rng >> 11);
	};
	auto check = [&](const std::string &key, const char *got, const std::string &text,
			 bool asks) {
		auto it = seen.find(key);
		if (it == seen.end()) {
			seen[key] = got;
			want_text[key] = text;
			want_calls += asks;
		} else {
			ASSERT_EQ(got, it->second) << key;
		}
		ASSERT_EQ(std::string(got), want_text[key]) << key;
	};
	for (int i = 0; i < 60000; i++) {
		const uint32_t k = next() % 20000;
		char text[64];
		switch (next() % 4) {
		case 0: { // IPv4, low 12 bits fixed; 192.168.1.x have names
			uint8_t a[4];
			const uint32_t addr = (k << 12) | 0x105;
			a[0] = (uint8_t)(addr >> 24), a[1] = (uint8_t)(addr >> 16);
			a[2] = (uint8_t)(addr >> 8), a[3] = (uint8_t)addr;
			if (k % 50 == 0)
				a[0] = 192, a[1] = 168, a[2] = 1;
			if (a[0] == 192 && a[1] == 168 && a[2] == 1)
				snprintf(text, sizeof(text), "h%u.lan.example", a[3]);
			else
				snprintf(text, sizeof(text), "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
			check("4/" + std::to_string(a[0] << 24 | a[1] << 16 | a[2] << 8 | a[3]),
			    getname(a), text, true);
			break;
		}
		case 1: { // IPv6, last two bytes fixed
			uint8_t a[16] = {0x20, 0x01, 0x0d, 0xb8};
			a[8] = (uint8_t)(k >> 8), a[9] = (uint8_t)k, a[15] = 0x53;
			char buf[INET6_ADDRSTRLEN];
			inet_ntop(AF_INET6, a, buf, sizeof(buf));
			check(std::string("6/") + buf, getname6(a),
			    k == 0 ? "ns.v6.example" : buf, true);
			break;
		}
		case 2: { // ports, 4096 apart and all of them
			const u_short port = (u_short)((k * 4096 + k / 16) & 0xffff);
			const bool udp = next() & 1;
			const char *named = !udp && port == 80 ? "http"
			    : port == 53		       ? "domain"
			    : udp && port == 7	       ? "echo"
						       : nullptr;
			snprintf(text, sizeof(text), "%u", port);
			check((udp ? "u/" : "t/") + std::to_string(port),
			    udp ? udpport_string(port) : tcpport_string(port),
			    named != nullptr ? named : text, false);
			break;
		}
		default: { // DECnet addresses, 4096 apart
			const u_short dn = (u_short)((k * 4096 + k / 16) & 0xffff);
			snprintf(text, sizeof(text), "%u.%u", dn >> 10, dn & 0x3ff);
			check("d/" + std::to_string(dn), dnaddr_string(dn), text, false);
			break;
		}
		}
	}
	EXPECT_EQ(db.host_calls, want_calls);
}

TEST_F(Names, LinkAddresses)
{
	start(1);
	struct {
		std::string bytes; // hex
		u_int type;
		const char *want;
	} cases[] = {
		{"", LINKADDR_ETHER, "<empty>"},
		{"", LINKADDR_FRELAY, "<empty>"},
		{"010203", LINKADDR_ETHER, "01:02:03"},
		{"ab", LINKADDR_ATM, "ab"},
		{"00000c123456", LINKADDR_ETHER, "00:00:0c:12:34:56"},  // through etheraddr
		{"00000c123456", LINKADDR_IEEE1394, "00:00:0c:12:34:56"},
		{"0011223344556677", LINKADDR_IEEE1394, "00:11:22:33:44:55:66:77"},
		{"1841", LINKADDR_FRELAY, "DLCI 100"},                 // 2-byte Q.922
		{"18410000", LINKADDR_FRELAY, "DLCI 100"},             // only the address is read
		{"fcf1", LINKADDR_FRELAY, "DLCI 1023"},
		{"1840c1", LINKADDR_FRELAY, "DLCI 6448"},              // 3 bytes, final EA
		{"184002c1", LINKADDR_FRELAY, "DLCI 819312"},          // 4 bytes
		{"1941", LINKADDR_FRELAY, ""},                         // EA set in byte 0
		{"184002c0", LINKADDR_FRELAY, ""},                     // 4th byte without EA
		{"18", LINKADDR_FRELAY, ""},                           // cut short
		{"1840", LINKADDR_FRELAY, ""},                         // needs a 3rd byte
	};
	for (const auto &c : cases) {
		const std::vector<unsigned char> b = from_hex(c.bytes);
		const u_int len = (u_int)b.size();
		EXPECT_EQ(std::string(linkaddr_string(b.data(), c.type, len)), c.want)
		    << c.bytes << " type " << c.type;
	}
	// A 6-byte Ethernet address without -n carries its vendor.
	gndo->ndo_nflag = 0;
	const u_char cisco[6] = {0x00, 0x00, 0x0c, 0x65, 0x43, 0x21};
	EXPECT_STREQ(linkaddr_string(cisco, LINKADDR_ETHER, 6), "00:00:0c:65:43:21 (oui Cisco)");
}

TEST_F(Names, Q922StopsAtTheCapture)
{
	start(1);
	// A 4-byte address of which only 3 bytes were captured.
	const u_char frame[4] = {0x18, 0x40, 0x02, 0xc1};
	gndo->ndo_snapend = frame + 3;
	EXPECT_STREQ(q922_string(frame), "");
	gndo->ndo_snapend = frame + 4;
	EXPECT_STREQ(q922_string(frame), "DLCI 819312");
	gndo->ndo_snapend = NULL;
}

TEST_F(Names, FrameRelayAddressesLiveOn)
{
	start(1);
	// Two Q.922 texts in one line: the first must not become the second.
	const u_char a[2] = {0x18, 0x41}, b[2] = {0xfc, 0xf1};
	const char *sa = linkaddr_string(a, LINKADDR_FRELAY, 2);
	const char *sb = linkaddr_string(b, LINKADDR_FRELAY, 2);
	EXPECT_STREQ(sa, "DLCI 100");
	EXPECT_STREQ(sb, "DLCI 1023");
	// A text made from a cut capture is not handed out for the whole address.
	const u_char c[4] = {0x18, 0x40, 0x02, 0xc1};
	gndo->ndo_snapend = c + 3;
	EXPECT_STREQ(linkaddr_string(c, LINKADDR_FRELAY, 4), "");
	gndo->ndo_snapend = c + 4;
	EXPECT_STREQ(linkaddr_string(c, LINKADDR_FRELAY, 4), "DLCI 819312");
	gndo->ndo_snapend = NULL;
}

TEST_F(Names, DatabaseNamesAreSafeToPrint)
{
	// Names as a hostile reverse zone or a careless hosts file gives them.
	static const addrtoname_resolver hostile = {
		[](int, const void *, char *name, size_t n) {
			snprintf(name, n, "a\x1b[2J\xae.evil\n.example");
			return 0;
		},
		[](const u_char *, char *name, size_t n) {
			snprintf(name, n, "st\ta\x7f");
			return 0;
		},
		[](void (*add)(const char *, u_int, const char *)) { add("x\r", 80, "tcp"); },
	};
	addrtoname_set_resolver(&hostile);
	start(0);
	EXPECT_EQ(v4("10.0.0.1"), "a^[[2JM-..evil^J.example");
	EXPECT_STREQ(etheraddr_string(bcast), "st^Ia^?"); // loaded at start-up
	const u_char station[6] = {0x02, 0, 0, 0, 0, 0x09};
	EXPECT_STREQ(etheraddr_string(station), "st^Ia^?");
	EXPECT_STREQ(tcpport_string(80), "x^M");
	gndo->ndo_Nflag = 1; // the domain goes at the real dot, not an escaped one
	EXPECT_EQ(v6("2001:db8::1"), "a^[[2JM-.");
}

// Well-formed UTF-8 from the hosts file prints as it is; what is not UTF-8,
// an overlong or surrogate form, a C1 control, a C0 control or DEL is escaped.
TEST_F(Names, DatabaseNamesKeepValidUtf8)
{
	static const struct {
		const char *name;
		const char *want;
	} cases[] = {
		{"caf\xc3\xa9.example.org", "caf\xc3\xa9.example.org"},
		{"\xe6\x97\xa5\xe6\x9c\xac.jp", "\xe6\x97\xa5\xe6\x9c\xac.jp"},
		{"\xf0\x9f\x98\x80.example", "\xf0\x9f\x98\x80.example"},
		{"caf\xe9.example", "cafM-i.example"},              // Latin-1, not UTF-8
		{"a\xc3", "aM-C"},                                   // cut sequence
		{"\xc0\xae", "M-@M-."},                               // overlong '.'
		{"\xed\xa0\x80", "M-mM- M-^@"},                       // a surrogate
		{"\xc2\x9b[2J", "M-BM-^[[2J"},                        // C1 CSI
		{"tab\there\x7f", "tab^Ihere^?"},
	};
	static const char *current;
	static const addrtoname_resolver one = {
		[](int, const void *, char *name, size_t n) {
			snprintf(name, n, "%s", current);
			return 0;
		},
		[](const u_char *, char *, size_t) { return -1; },
		[](void (*)(const char *, u_int, const char *)) {},
	};
	for (const auto &c : cases) {
		current = c.name;
		addrtoname_reset();
		addrtoname_set_resolver(&one);
		start(0);
		EXPECT_EQ(v4("10.0.0.1"), c.want) << c.name;
	}
}

TEST_F(Names, Le64AddressesAreReversed)
{
	start(1);
	const u_char a[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
	EXPECT_STREQ(le64addr_string(a), "08:07:06:05:04:03:02:01");
	// The same bytes as a generic link address read forwards: the two
	// share a table but not an entry.
	EXPECT_STREQ(linkaddr_string(a, LINKADDR_IEEE1394, 8), "01:02:03:04:05:06:07:08");
	EXPECT_STREQ(le64addr_string(a), "08:07:06:05:04:03:02:01");
}

TEST_F(Names, IsoNsapAddresses)
{
	start(1);
	const u_char nsap[20] = {0x49, 0x00, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x00,
	    0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x10, 0x20, 0x30, 0x40};
	struct {
		int len;
		const char *want;
	} cases[] = {
		{0, "isonsap_string: illegal length"},
		{21, "isonsap_string: illegal length"},
		{-1, "isonsap_string: illegal length"},
		{1, "49"},
		{2, "49.00"},
		{3, "49.0001"},
		{4, "49.0001.01"},
		{10, "49.0001.0102.0304.0506.00"},
		{11, "49.0001.0102.0304.0506.00aa"},
		{20, "49.0001.0102.0304.0506.00aa.bbcc.ddee.ff10.2030.40"},
		{10, "49.0001.0102.0304.0506.00"}, // cached, still right after the longer ones
	};
	for (const auto &c : cases)
		EXPECT_STREQ(isonsap_string(nsap, c.len), c.want) << c.len;
}

TEST_F(Names, DecnetAddresses)
{
	start(1);
	EXPECT_STREQ(dnaddr_string((1 << 10) | 5), "1.5");
	EXPECT_STREQ(dnaddr_string(0xffff), "63.1023");
	EXPECT_STREQ(dnaddr_string(0), "0.0");
	gndo->ndo_nflag = 0;
	EXPECT_STREQ(dnaddr_string((12 << 10) | 340), "12.340");
}

// The compile-time table checks, checked at compile time.
namespace {
constexpr struct tok uniq_rows[] = {{1, "a"}, {2, "b"}, {0, nullptr}};
constexpr struct tok dup_rows[] = {{1, "a"}, {2, "b"}, {1, "c"}, {2, "d"}, {0, nullptr}};
constexpr struct tok unterminated_rows[] = {{1, "a"}, {2, "b"}};
constexpr struct tok disjoint_bits[] = {{0x1, "a"}, {0x6, "b"}, {0x80, "c"}, {0, nullptr}};
constexpr struct tok overlapping_bits[] = {{0x3, "a"}, {0x2, "b"}, {0, nullptr}};
static_assert(tok_keys_unique(uniq_rows));
static_assert(!tok_keys_unique(dup_rows));
static_assert(!tok_keys_unique(unterminated_rows));
static_assert(tok_repeated_keys(uniq_rows) == 0 && tok_repeated_keys(dup_rows) == 2);
static_assert(tok_bits_disjoint(disjoint_bits) && !tok_bits_disjoint(overlapping_bits));
} // namespace

TEST_F(Names, SharedTablesKeepTheirFirstMatch)
{
	// Tables that repeat a key: the earlier row is the one shown.
	struct {
		const struct tok *table;
		int v;
		const char *want;
	} cases[] = {
		{oui_values, 0x0080c2, "Ethernet bridged"},
		{oui_values, 0x001b21, "DCBX"},
		{ethertype_values, 0x9100, "802.1Q-9100"},
		{ethertype_values, 0x88ca, "TIPC"},
		{ipproto_values, 112, "VRRP"},
		{ipproto_values, 135, "Mobility"},
		{bsd_af_values, 30, "IPv6"},
		{af_values, 25, "VPLS"},
		{nlpid_values, 0x8e, "IPv6"},
		{smi_values, 14122, "Wi-Fi Alliance"},
		{l2vpn_encaps_values, 64, "IP-interworking"},
		{gmpls_payload_values, 58, "Fiber Channel"},
		{gmpls_switch_cap_values, 200, "Fiber-Switch Capable"},
		{diffserv_te_bc_values, 254, "Maximum allocation with E-LSP support"},
		{lmp_sd_service_config_cpsa_signal_type_sonet_values, 12, "STM-768"},
	};
	for (const auto &c : cases) {
		const char *got = nullptr;
		for (const struct tok *t = c.table; t->s != nullptr; t++)
			if (t->v == c.v) {
				got = t->s;
				break;
			}
		EXPECT_STREQ(got, c.want) << c.v;
	}
}

// The system resolver against hosts and ethers files this test writes: in
// a forked child with its own mount namespace, /etc is replaced by a
// tmpfs holding only what the lookups need.
TEST(NamesSystem, HostsAndEthersFiles)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root for a private mount namespace";

	int pipefd[2];
	ASSERT_EQ(pipe(pipefd), 0);
	const pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		close(pipefd[0]);
		auto fail = [&](const char *why) {
			(void)!write(pipefd[1], why, strlen(why));
			_exit(2);
		};
		if (unshare(CLONE_NEWNS) != 0)
			_exit(3);
		if (mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0 ||
		    mount("tmpfs", "/etc", "tmpfs", 0, "size=1m") != 0)
			_exit(3);
		auto put = [&](const char *path, const char *text) {
			FILE *f = fopen(path, "w");
			if (f == NULL)
				fail("cannot write /etc");
			fputs(text, f);
			fclose(f);
		};
		put("/etc/nsswitch.conf", "hosts: files\nethers: files\nservices: files\n");
		put("/etc/hosts", "192.0.2.7 seven.test.example seven\n"
				  "2001:db8::7 six.test.example\n");
		put("/etc/ethers", "02:00:5e:10:00:07 ethseven\n");
		put("/etc/services", "wtest 6553/tcp\nwtest-u 6553/udp\n");

		*gndo = netdissect_options();
		addrtoname_reset();
		init_addrtoname(0, 0);
		const uint8_t h4[4] = {192, 0, 2, 7}, other4[4] = {192, 0, 2, 8};
		uint8_t h6[16];
		inet_pton(AF_INET6, "2001:db8::7", h6);
		const u_char e[6] = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x07};
		std::string got = std::string(getname(h4)) + "|" + getname(other4) + "|" +
		    getname6(h6) + "|" + etheraddr_string(e) + "|" + tcpport_string(6553) + "|" +
		    udpport_string(6553);
		gndo->ndo_Nflag = 1;
		const uint8_t h4b[4] = {192, 0, 2, 7};
		addrtoname_reset();
		got += std::string("|") + getname(h4b);
		(void)!write(pipefd[1], got.data(), got.size());
		_exit(0);
	}
	close(pipefd[1]);
	std::string out;
	char buf[256];
	ssize_t n;
	while ((n = read(pipefd[0], buf, sizeof(buf))) > 0)
		out.append(buf, (size_t)n);
	close(pipefd[0]);
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status));
	if (WEXITSTATUS(status) == 3)
		GTEST_SKIP() << "cannot make a private mount namespace here";
	ASSERT_EQ(WEXITSTATUS(status), 0) << out;
	EXPECT_EQ(out, "seven.test.example|192.0.2.8|six.test.example|ethseven|wtest|wtest-u|seven");
}

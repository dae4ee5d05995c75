// The optimizer against the code as generated: for a corpus of expressions
// over every primitive family, combined with and, or and not, and a corpus
// of varied packets, the optimized program accepts exactly the packets the
// unoptimized one accepts, with the same result (packets cut short before a
// byte that the unoptimized program loads aside, see run()).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "trawl.h"
#include "bpf-trace.h"
#include "optimize-corpus.h"

namespace {

using namespace optcorpus;

// An empty err means prog holds a compiled program, which the caller must release with
// trawl_freecode.
struct Compiled {
	std::string err;
	bpf_program prog{};
};

Compiled compile(const std::string &expr, int dlt, int optimize)
{
	Compiled c;
	trawl_t *p = trawl_open_dead(dlt, 65535);
	if (p == nullptr) {
		c.err = "no handle";
		return c;
	}
	// The error text is copied into a std::string here, before the handle it came from is closed.
	// The program is used after that close.
	if (trawl_compile(p, &c.prog, expr.c_str(), optimize, 0xffffff00) < 0)
		c.err = trawl_geterr(p);
	trawl_close(p);
	return c;
}

// The size of bytes is the captured length. wirelen is kept apart because make_packet() can
// shorten the one or lengthen the other.
struct Packet {
	std::vector<unsigned char> bytes;
	unsigned int wirelen;
};

using Bytes = std::vector<unsigned char>;

// Appends the low 16 bits in network order and drops anything above them: 0x0806 becomes the bytes
// 08 06.
void put16(Bytes &b, uint32_t v)
{
	b.push_back(static_cast<unsigned char>(v >> 8));
	b.push_back(static_cast<unsigned char>(v));
}

void put32(Bytes &b, uint32_t v)
{
	put16(b, v >> 16);
	put16(b, v & 0xffff);
}

void put(Bytes &b, const Bytes &more)
{
	b.insert(b.end(), more.begin(), more.end());
}

const std::vector<uint32_t> V4_ADDRS = {0x0a000001, 0x0a000002, 0x0a0000ff, 0xe0000001,
	0xffffffff, 0xc0a80101, 0x0a000101};
const std::vector<uint32_t> PORTS = {80, 53, 22, 443, 1234, 5353, 0, 65535};
const std::vector<Bytes> MACS = {
	{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, {0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb},
	{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, {0x01, 0x00, 0x5e, 0x00, 0x00, 0x01},
	{0x33, 0x33, 0x00, 0x00, 0x00, 0x01}};

// Returns a 20-byte header for TCP (6), 8 bytes starting with two ports for UDP (17) and SCTP
// (132), and 8 filler bytes for other protocols. ipv4() and ipv6() take their length fields from
// the size of this result.
Bytes transport(Rng &r, int proto)
{
	Bytes t;
	switch (proto) {
	case 6:
		put16(t, r.pick(PORTS));
		put16(t, r.pick(PORTS));
		put32(t, r.next());
		put32(t, r.next());
		// Data offset of 5 words, matching the 20 bytes this case writes.
		t.push_back(0x50);
		t.push_back(static_cast<unsigned char>(r.next()));
		put16(t, 0x2000);
		put32(t, 0);
		break;
	case 17:
	case 132:
		put16(t, r.pick(PORTS));
		put16(t, r.pick(PORTS));
		put32(t, 0x00080000);
		break;
	default:
		// Each byte is its own index unless a draw of one in four makes it random, so low type and
		// code values turn up often.
		for (int i = 0; i < 8; i++)
			t.push_back(static_cast<unsigned char>(r.below(4) == 0 ? r.next() : i));
		break;
	}
	return t;
}

const std::vector<int> PROTOS = {6, 17, 1, 2, 132, 103, 112, 58, 50, 51, 0};

Bytes ipv4(Rng &r)
{
	int proto = r.pick(PROTOS);
	int ihl = r.below(5) == 0 ? 6 : 5;
	// Built before the header because the total length needs its size: a TCP header behind a
	// 24-byte IP header gives 6 * 4 + 20 = 44.
	Bytes t = transport(r, proto);
	Bytes h;
	h.push_back(static_cast<unsigned char>(0x40 | ihl));
	h.push_back(0);
	put16(h, static_cast<uint32_t>(ihl * 4 + t.size()));
	put16(h, 1);
	uint32_t frag = 0;
	// Draws 3 to 5 leave frag at 0, an unfragmented packet. Case 1 sets a non-zero offset, which
	// marks a later fragment, yet the same transport bytes still follow; case 2 sets only "don't
	// fragment".
	switch (r.below(6)) {
	case 0:
		frag = 0x2000; // more fragments, first
		break;
	case 1:
		frag = 0x0001 | (r.below(2) ? 0x2000 : 0);
		break;
	case 2:
		frag = 0x4000;
		break;
	}
	put16(h, frag);
	h.push_back(static_cast<unsigned char>(r.below(3) == 0 ? r.next() : 64));
	h.push_back(static_cast<unsigned char>(proto));
	put16(h, 0);
	put32(h, r.pick(V4_ADDRS));
	put32(h, r.pick(V4_ADDRS));
	// The sixth header word: three no-operation options and an end-of-options byte. It has to be
	// present whenever ihl is 6, or the transport header would not start where the header length
	// says.
	if (ihl == 6)
		put32(h, 0x01010100);
	put(h, t);
	return h;
}

Bytes ipv6_addr(Rng &r)
{
	static const std::vector<Bytes> addrs = {
		{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
		{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
		{0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
		{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}};
	return r.pick(addrs);
}

// One packet in four or so carries a hop-by-hop header between the fixed header and the transport.
// The fixed header then names 0 as next header and the real protocol moves into the extension.
Bytes ipv6(Rng &r)
{
	int proto = r.pick(PROTOS);
	bool hop = r.below(4) == 0;
	Bytes t = transport(r, proto);
	Bytes h;
	put32(h, 0x60000000);
	// The payload length counts the extension too: TCP behind a hop-by-hop header gives 20 + 8 =
	// 28.
	put16(h, static_cast<uint32_t>(t.size() + (hop ? 8 : 0)));
	h.push_back(static_cast<unsigned char>(hop ? 0 : proto));
	h.push_back(64);
	put(h, ipv6_addr(r));
	put(h, ipv6_addr(r));
	if (hop) {
		h.push_back(static_cast<unsigned char>(proto));
		// An extension length of 0 means 8 bytes in total, filled up by a PadN option with four
		// bytes of data.
		h.push_back(0);
		put16(h, 0x0104);
		put32(h, 0);
	}
	put(h, t);
	return h;
}

Bytes arp(Rng &r)
{
	Bytes h;
	put16(h, 1);
	put16(h, 0x0800);
	// Two one-byte fields written together: hardware address length 6 and protocol address length
	// 4.
	put16(h, 0x0604);
	// Operations 1 to 4 cover ARP and RARP requests and replies. The operation is drawn
	// independently of the ethertype that network() chooses.
	put16(h, 1 + r.below(4));
	put(h, r.pick(MACS));
	put32(h, r.pick(V4_ADDRS));
	put(h, r.pick(MACS));
	put32(h, r.pick(V4_ADDRS));
	return h;
}

// A network-layer payload with its ethertype.
Bytes network(Rng &r, uint32_t *type)
{
	// Draws 6 to 9 reach the default. Each branch must store *type, because callers pass an
	// uninitialised variable and may read it afterwards.
	switch (r.below(10)) {
	case 0:
	case 1:
	case 2:
		*type = 0x0800;
		return ipv4(r);
	case 3:
	case 4:
		*type = 0x86dd;
		return ipv6(r);
	case 5:
		*type = r.below(2) ? 0x0806 : 0x8035;
		return arp(r);
	default: {
		// The list includes the IPv4 and IPv6 ethertypes, so random bytes are sometimes labelled
		// as IP and header fields such as the version or header length can be nonsense.
		static const std::vector<uint32_t> others = {0x809b, 0x6003, 0x8137, 0x80f3, 0x8863,
			0x0800, 0x86dd};
		*type = r.pick(others);
		Bytes b;
		for (int i = 0; i < 40; i++)
			b.push_back(static_cast<unsigned char>(r.next()));
		return b;
	}
	}
}

Bytes ethernet(Rng &r)
{
	Bytes f;
	put(f, r.pick(MACS));
	put(f, r.pick(MACS));
	uint32_t type;
	Bytes payload = network(r, &type);
	// Draws 4 to 7 match no case and give a plain frame. Cases that break only insert bytes ahead
	// of the type and payload written at the end.
	switch (r.below(8)) {
	case 0: // 802.1Q
		put16(f, 0x8100);
		put16(f, r.below(2) ? 100 : 200);
		break;
	case 1: // MPLS, one label
		put16(f, 0x8847);
		put32(f, (5u << 12) | 0x100 | 64);
		break;
	case 2: // PPPoE session carrying PPP
		put16(f, 0x8864);
		put32(f, 0x11000001);
		// The PPPoE length includes the two-byte PPP protocol field, hence the 2. That field is
		// the type replaced below, where anything but IPv6 is labelled as IPv4.
		put16(f, static_cast<uint32_t>(payload.size() + 2));
		type = type == 0x86dd ? 0x0057 : 0x0021;
		break;
	case 3: { // 802.3 with LLC (IS-IS, STP, SNAP, IPX, NetBEUI)
		static const std::vector<Bytes> llcs = {{0xfe, 0xfe, 0x03, 0x83, 0x1b, 0x01, 0x0f},
			{0xfe, 0xfe, 0x03, 0x81}, {0x42, 0x42, 0x03, 0x00, 0x00},
			{0xaa, 0xaa, 0x03, 0x08, 0x00, 0x07, 0x80, 0x9b},
			{0xaa, 0xaa, 0x03, 0x00, 0x00, 0x00, 0x81, 0x37}, {0xe0, 0xe0, 0x03},
			{0xff, 0xff}, {0xf0, 0xf0, 0x03}, {0x06, 0x06, 0x03}};
		Bytes llc = r.pick(llcs);
		// This field is a length, not an ethertype; the payloads built here keep it far below
		// 0x0600, where ethertypes begin. The early return keeps the payload's type out of the
		// frame.
		put16(f, static_cast<uint32_t>(llc.size() + payload.size()));
		put(f, llc);
		put(f, payload);
		return f;
	}
	}
	put16(f, type);
	put(f, payload);
	return f;
}

Bytes wlan(Rng &r)
{
	static const std::vector<unsigned char> fc0 = {0x80, 0x00, 0x40, 0x50, 0x08, 0x88, 0xd4,
		0xb4, 0x10, 0xc8};
	Bytes f;
	f.push_back(r.below(8) == 0 ? static_cast<unsigned char>(r.next()) : r.pick(fc0));
	f.push_back(static_cast<unsigned char>(r.below(4)));
	put16(f, 0);
	for (int i = 0; i < 4; i++)
		put(f, r.pick(MACS));
	put16(f, 0);
	// Tests the type bits of the byte actually written, since it may be random. 0x08, 0x88 and
	// 0xc8 are data frames and get a SNAP header and payload; 0x80 masks to 0 and ends here.
	if ((f[0] & 0x0c) == 0x08) {
		uint32_t type;
		Bytes payload = network(r, &type);
		put(f, {0xaa, 0xaa, 0x03, 0, 0, 0});
		put16(f, type);
		put(f, payload);
	}
	return f;
}

// A packet for a link type: its header, then often a cut or a wire length
// other than the bytes captured.
Packet make_packet(Rng &r, int dlt)
{
	Bytes b;
	uint32_t type;
	switch (dlt) {
	case DLT_EN10MB:
		b = ethernet(r);
		break;
	case DLT_RAW:
		b = network(r, &type);
		break;
	case DLT_LINUX_SLL: {
		put16(b, r.below(5));
		put16(b, 1);
		put16(b, 6);
		put(b, r.pick(MACS));
		// Pads the six-byte address to the eight bytes the cooked header reserves for it.
		put16(b, 0);
		// The payload is generated before the protocol field is written, because its type goes
		// into that field. One time in eight the field says 4, the 802.2 marker, over an unchanged
		// payload.
		Bytes payload = network(r, &type);
		put16(b, r.below(8) == 0 ? 4 : type);
		put(b, payload);
		break;
	}
	case DLT_IEEE802_11:
		b = wlan(r);
		break;
	default:
		b = network(r, &type);
		break;
	}
	Packet p{b, static_cast<unsigned int>(b.size())};
	switch (r.below(8)) {
	case 0:
		// The + 1 lets the cut keep anything from no bytes to the whole packet. wirelen was set
		// from the full size and stays there, as in a capture with a short snapshot length.
		p.bytes.resize(r.below(static_cast<uint32_t>(p.bytes.size()) + 1));
		break;
	case 1:
		p.wirelen += r.below(1500);
		break;
	case 2: { // a random byte changed
		// An empty packet has no byte to change, and the guard also avoids a draw below zero. The
		// new value may equal the old one.
		if (!p.bytes.empty())
			p.bytes[r.below(static_cast<uint32_t>(p.bytes.size()))] =
			    static_cast<unsigned char>(r.next());
		break;
	}
	}
	return p;
}


// Compiles expr both ways and runs both programs over the packets. The count comes back through a
// pointer because gtest's ASSERT macros need a function returning void.
void expect_same(const std::string &expr, int dlt, const std::vector<Packet> &packets,
    int *compared)
{
	Compiled plain = compile(expr, dlt, 0);
	Compiled opt = compile(expr, dlt, 1);
	if (!plain.err.empty()) {
		// What the generator refuses, the optimizer never sees.
		EXPECT_EQ(opt.err, plain.err) << expr << " on DLT " << dlt;
		return;
	}
	// The optimizer may prove that nothing can match and report an error instead of a program. The
	// unoptimized program must then return 0 for each packet; these runs do not add to *compared.
	if (opt.err == "expression rejects all packets") {
		for (const Packet &p : packets)
			ASSERT_EQ(bpf_trace_run(plain.prog, p.bytes.data(), static_cast<uint32_t>(p.bytes.size()), p.wirelen).result, 0u)
			    << expr << " on DLT " << dlt << ": the optimizer says it never matches";
		trawl_freecode(&plain.prog);
		return;
	}
	ASSERT_EQ(opt.err, "") << expr << " on DLT " << dlt;
	ASSERT_EQ(bpf_validate(opt.prog.bf_insns, static_cast<int>(opt.prog.bf_len)), 1) << expr;
	for (size_t i = 0; i < packets.size(); i++) {
		const Packet &p = packets[i];
		unsigned int caplen = static_cast<unsigned int>(p.bytes.size());
		unsigned int a = bpf_filter(plain.prog.bf_insns, p.bytes.data(), p.wirelen, caplen);
		unsigned int b = bpf_filter(opt.prog.bf_insns, p.bytes.data(), p.wirelen, caplen);
		// The trace has to agree with bpf_filter before its cut flag is used to leave a packet
		// out. A load past the captured bytes makes the filter return 0, so dropping an unneeded
		// load can change the result; such packets are neither compared nor counted.
		BpfTrace traced = bpf_trace_run(plain.prog, p.bytes.data(), static_cast<uint32_t>(p.bytes.size()), p.wirelen);
		ASSERT_EQ(traced.result, a) << expr << ": the tracing run disagrees with the machine";
		if (traced.cut)
			continue;
		if (a != b) {
			std::string hex;
			for (unsigned char c : p.bytes) {
				char buf[4];
				snprintf(buf, sizeof(buf), "%02x", c);
				hex += buf;
			}
			// ADD_FAILURE does not return, so the break stops at the first difference for this
			// expression and still reaches the two trawl_freecode calls.
			ADD_FAILURE() << expr << " on DLT " << dlt << ": unoptimized " << a
				      << ", optimized " << b << " for packet " << i << " (wire "
				      << p.wirelen << ") " << hex;
			break;
		}
		(*compared)++;
	}
	trawl_freecode(&plain.prog);
	trawl_freecode(&opt.prog);
}

std::vector<Packet> packets_for(int dlt, int n)
{
	// The seed depends only on the link type, so a link gets the same packets in each test, and a
	// shorter list is the beginning of a longer one.
	Rng r(0x5eed0000u + static_cast<uint32_t>(dlt));
	std::vector<Packet> v;
	for (int i = 0; i < n; i++)
		v.push_back(make_packet(r, dlt));
	return v;
}

TEST(OptimizeDifferential, NamedExpressions)
{
	int compared = 0;
	for (const auto &[expr, dlt] : NAMED)
		expect_same(expr, dlt, packets_for(dlt, 3000), &compared);
	// Expressions refused both ways, rejected outright or run only on cut packets pass without a
	// comparison. This lower bound keeps the test from succeeding on those alone.
	EXPECT_GT(compared, 20000);
}

TEST(OptimizeDifferential, EveryAtomOnEveryLink)
{
	int compared = 0;
	for (int dlt : LINKS) {
		// Generated once per link and shared, so an atom and its negation are judged on identical
		// packets.
		std::vector<Packet> packets = packets_for(dlt, 1500);
		for (const std::string &a : ATOMS) {
			expect_same(a, dlt, packets, &compared);
			expect_same("not " + a, dlt, packets, &compared);
		}
	}
	EXPECT_GT(compared, 200000);
}

TEST(OptimizeDifferential, RandomCombinations)
{
	int compared = 0;
	// One generator runs on across the links, so each link continues the sequence of expressions
	// instead of repeating it. Packets come from a separate generator and do not disturb it.
	Rng r(27);
	for (int dlt : LINKS) {
		std::vector<Packet> packets = packets_for(dlt, 800);
		for (int i = 0; i < 250; i++)
			expect_same(random_expr(r, 4), dlt, packets, &compared);
	}
	EXPECT_GT(compared, 200000);
}

} // namespace

namespace {

// Ethernet IPv4 UDP from src to dst, or an ARP request from src for dst.
std::vector<unsigned char> frame(uint32_t src, uint32_t dst, bool is_arp)
{
	// Destination MAC, then source MAC. Both kinds of frame come to 42 bytes: 14 + 28 for ARP, 14
	// + 20 + 8 for IPv4 with UDP.
	Bytes f = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb};
	if (is_arp) {
		put16(f, 0x0806);
		put(f, {0x00, 0x01, 0x08, 0x00, 0x06, 0x04, 0x00, 0x01});
		put(f, {0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb});
		put32(f, src);
		// The target's hardware address is zero, since a request is asking for it.
		put(f, {0, 0, 0, 0, 0, 0});
		put32(f, dst);
		return f;
	}
	put16(f, 0x0800);
	put(f, {0x45, 0x00, 0x00, 0x1c, 0x00, 0x01, 0x00, 0x00, 0x40, 0x11, 0x00, 0x00});
	put32(f, src);
	put32(f, dst);
	put(f, {0x00, 0x35, 0x00, 0x35, 0x00, 0x08, 0x00, 0x00});
	return f;
}

// user must point to a std::vector<long>. The seconds field carries the index of the case, so the
// vector ends up listing which cases passed the filter, in file order.
void collect(unsigned char *user, const struct trawl_pkthdr *h, const unsigned char *)
{
	reinterpret_cast<std::vector<long> *>(user)->push_back(h->ts.tv_sec);
}

// A filter of 2000 hosts joined by "or" runs far past 255 instructions per
// jump and past the kernel's 4096 instructions; with and without the
// optimizer it validates and keeps exactly the packets of listed hosts.
TEST(OptimizeLongFilters, OrListOfHostsSelectsFromSavefile)
{
	const int terms = 2000;
	auto listed = [](int i) { return 0x0a000000u | static_cast<uint32_t>(i * 7 + 1); };
	std::string expr;
	for (int i = 0; i < terms; i++) {
		char buf[48];
		uint32_t a = listed(i);
		snprintf(buf, sizeof(buf), "%shost %u.%u.%u.%u", i ? " or " : "", a >> 24,
		    (a >> 16) & 255, (a >> 8) & 255, a & 255);
		expr += buf;
	}
	const uint32_t other = 0xc0a80101;
	// (source, destination, ARP, accepted)
	struct Case {
		uint32_t src, dst;
		bool is_arp, accept;
	};
	const std::vector<Case> cases = {
		{listed(0), other, false, true},
		{other, listed(terms - 1), false, true},
		{other, listed(terms / 2), false, true},
		{other, other, false, false},
		{listed(3) + 1, other, false, false},
		{other, listed(1234), true, true},
		{other, other, true, false},
		{other, listed(terms) , false, false},
	};

	char path[] = "/tmp/wiretale-optimize-XXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	// mkstemp is needed only for a unique name; the dump opens the file again by path.
	close(fd);
	trawl_t *dead = trawl_open_dead(DLT_EN10MB, 65535);
	trawl_dumper_t *d = trawl_dump_open(dead, path);
	ASSERT_NE(d, nullptr);
	for (size_t i = 0; i < cases.size(); i++) {
		std::vector<unsigned char> f = frame(cases[i].src, cases[i].dst, cases[i].is_arp);
		struct trawl_pkthdr h = {};
		// The index is stored as the timestamp, where collect() reads it back.
		h.ts.tv_sec = static_cast<long>(i);
		h.caplen = h.len = static_cast<uint32_t>(f.size());
		trawl_dump(reinterpret_cast<unsigned char *>(d), &h, f.data());
	}
	trawl_dump_close(d);
	trawl_close(dead);

	// For the cases above this gives 0, 1, 2 and 5.
	std::vector<long> expected;
	for (size_t i = 0; i < cases.size(); i++)
		if (cases[i].accept)
			expected.push_back(static_cast<long>(i));

	for (int optimize = 0; optimize <= 1; optimize++) {
		char errbuf[TRAWL_ERRBUF_SIZE];
		// Reopened for each pass, because reading to the end uses up the handle.
		trawl_t *p = trawl_open_offline(path, errbuf);
		ASSERT_NE(p, nullptr) << errbuf;
		bpf_program prog{};
		ASSERT_EQ(trawl_compile(p, &prog, expr.c_str(), optimize, 0), 0) << trawl_geterr(p);
		EXPECT_GT(prog.bf_len, 4096u) << optimize;
		EXPECT_EQ(bpf_validate(prog.bf_insns, static_cast<int>(prog.bf_len)), 1);
		int long_jumps = 0;
		// Conditional jumps hold their offsets in eight bits, so a target more than 255
		// instructions away needs a BPF_JA, whose offset is the 32-bit k.
		for (unsigned int i = 0; i < prog.bf_len; i++)
			long_jumps += prog.bf_insns[i].code == (BPF_JMP | BPF_JA);
		EXPECT_GT(long_jumps, 0) << optimize;
		ASSERT_EQ(trawl_setfilter(p, &prog), 0) << trawl_geterr(p);
		std::vector<long> got;
		EXPECT_EQ(trawl_loop(p, -1, collect, reinterpret_cast<unsigned char *>(&got)), 0);
		// Comparing whole vectors also catches a packet delivered twice or out of order.
		EXPECT_EQ(got, expected) << (optimize ? "optimized" : "unoptimized");
		trawl_freecode(&prog);
		trawl_close(p);
	}
	unlink(path);
}

} // namespace

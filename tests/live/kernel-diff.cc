// The filter machine against the Linux kernel's own classic-BPF interpreter.
//
// As root only.  A forked child enters a fresh network namespace, makes a
// veth pair there, and for each program attaches it (SO_ATTACH_FILTER) to a
// packet socket on one end, sends a corpus of frames from the other end, and
// checks that the kernel delivers exactly the frames bpf_filter accepts, cut
// to the length bpf_filter returns.  A second, unfiltered socket on the
// receiving end tells when each frame has passed the receive path.  No
// traffic leaves the namespace; it disappears with the child.
//
// Frames carry no VLAN tag: the kernel strips tags before packet sockets see
// them.  Programs avoid what the kernel refuses and this machine allows
// (backward jumps, constant shifts of 32 or more) and the kernel's ancillary
// loads at offsets of 0x80000000 and above.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "trawl.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The kernel's struct sock_fprog; its instructions have the layout of bpf_insn.
struct kernel_fprog {
	// Counts instructions, not bytes.
	unsigned short len;
	struct bpf_insn *filter;
};

// ---- The corpus ------------------------------------------------------------

void put16(Bytes &b, uint16_t v)
{
	// High byte first, whatever the host's byte order: 0x0800 becomes 08 00. The packet loads of
	// the filter machine read in the same order.
	b.push_back(v >> 8);
	b.push_back(v & 0xff);
}

void put32(Bytes &b, uint32_t v)
{
	put16(b, v >> 16);
	put16(b, v & 0xffff);
}

void append(Bytes &b, const Bytes &more)
{
	b.insert(b.end(), more.begin(), more.end());
}

const Bytes MAC_A = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const Bytes MAC_B = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
const Bytes MAC_BCAST = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
const Bytes MAC_MCAST = {0x01, 0x00, 0x5e, 0x00, 0x00, 0xfb};

Bytes eth(const Bytes &dst, const Bytes &src, uint16_t type, const Bytes &payload)
{
	// Destination comes first, as on the wire, so eth(MAC_B, MAC_A, ...) is a frame from A to B.
	// Nothing is padded to the Ethernet minimum: short frames stay short, so filters can run off
	// their end.
	Bytes b = dst;
	append(b, src);
	put16(b, type);
	append(b, payload);
	return b;
}

Bytes tcp(uint16_t sport, uint16_t dport, uint8_t flags, size_t data = 0)
{
	Bytes b;
	put16(b, sport);
	put16(b, dport);
	put32(b, 0x01020304);
	put32(b, 0);
	// The high nibble is the header length in 32-bit words: 5, so 20 bytes and no options. Data
	// therefore starts 20 bytes into the segment.
	b.push_back(0x50);
	b.push_back(flags);
	put16(b, 8192);
	put32(b, 0);
	b.resize(b.size() + data, 0x61);
	return b;
}

Bytes udp(uint16_t sport, uint16_t dport, size_t data = 8)
{
	Bytes b;
	put16(b, sport);
	put16(b, dport);
	// The UDP length field covers its own 8-byte header: 40 bytes of data give 48.
	put16(b, (uint16_t)(8 + data));
	put16(b, 0);
	b.resize(b.size() + data, 0x62);
	return b;
}

// IPv4 header with `optwords` 32-bit words of options, then the payload.
Bytes ipv4(uint8_t proto, uint32_t src, uint32_t dst, const Bytes &payload, int optwords = 0,
    uint16_t frag = 0, uint8_t ttl = 64)
{
	Bytes b;
	// Version 4 in the high nibble, header length in words in the low one. With 10 option words
	// this is 0x4f, a 60-byte header; more than 10 would carry into the version.
	b.push_back((uint8_t)(0x40 | (5 + optwords)));
	b.push_back(0);
	put16(b, (uint16_t)(20 + 4 * optwords + payload.size()));
	put16(b, 0x1234);
	put16(b, frag);
	b.push_back(ttl);
	b.push_back(proto);
	// The checksum stays zero. Packet sockets get the frame before the IP layer would check it, so
	// the kernel still delivers it.
	put16(b, 0);
	put32(b, src);
	put32(b, dst);
	// Four one-byte no-operation options per word, so the options need no padding of their own.
	for (int i = 0; i < optwords; i++)
		put32(b, 0x01010101);
	append(b, payload);
	return b;
}

Bytes ipv6(uint8_t nh, const Bytes &src, const Bytes &dst, const Bytes &payload)
{
	Bytes b = {0x60, 0, 0, 0};
	// Unlike the IPv4 total length, this leaves out the fixed 40-byte header but includes any
	// extension headers passed in as payload.
	put16(b, (uint16_t)payload.size());
	b.push_back(nh);
	b.push_back(64);
	append(b, src);
	append(b, dst);
	append(b, payload);
	return b;
}

Bytes v6(uint16_t first, uint16_t last)
{
	// Sets the first and last 16-bit groups and leaves the rest zero: v6(0xfe80, 1) is fe80::1.
	Bytes b(16, 0);
	b[0] = first >> 8;
	b[1] = first & 0xff;
	b[14] = last >> 8;
	b[15] = last & 0xff;
	return b;
}

// An 802.3 frame: length field, then the LLC payload.
Bytes llc_frame(const Bytes &dst, const Bytes &payload)
{
	// The field at offset 12 holds the payload size here, so callers must bring the payload to its
	// final size first. Values up to 1500 are read as a length, not as an EtherType.
	return eth(dst, MAC_A, (uint16_t)payload.size(), payload);
}

std::vector<Bytes> corpus()
{
	const uint32_t h1 = 0x0a000001, h2 = 0x0a000002;
	std::vector<Bytes> c;
	c.push_back(eth(MAC_B, MAC_A, 0x0800, ipv4(6, h1, h2, tcp(1234, 80, 0x02))));
	c.push_back(eth(MAC_A, MAC_B, 0x0800, ipv4(6, h2, h1, tcp(80, 1234, 0x12, 100))));
	c.push_back(eth(MAC_B, MAC_A, 0x0800, ipv4(17, 0xc0a80101, h1, udp(53, 5353, 40))));
	c.push_back(eth(MAC_B, MAC_A, 0x0800, ipv4(1, 0x0a010203, 0x08080808, {8, 0, 0, 0, 0, 1, 0, 1})));
	// One option word moves the TCP header from offset 34 to 38, so a filter that takes the IP
	// header as 20 bytes reads the wrong ports.
	c.push_back(eth(MAC_B, MAC_A, 0x0800, ipv4(6, h1, h2, tcp(22, 40000, 0x18, 30), 1)));
	// Fragment offset 16, in units of 8 bytes: the payload belongs to the middle of a datagram, so
	// the bytes where ports would stand are not ports.
	c.push_back(eth(MAC_B, MAC_A, 0x0800, ipv4(6, h1, h2, tcp(1, 2, 0), 0, 0x0010)));
	// More-fragments bit with offset 0: a first fragment, which does carry the ports. Masking with
	// 0x1fff gives 0 here and 0x10 for the frame above.
	c.push_back(eth(MAC_B, MAC_A, 0x0800, ipv4(6, h1, h2, tcp(1234, 80, 0x02), 0, 0x2000)));
	// The one call that passes a TTL, 1, to satisfy "ip[8] < 10"; the other IPv4 headers keep the
	// default of 64.
	c.push_back(eth(MAC_BCAST, MAC_A, 0x0800, ipv4(17, 0, 0xffffffff, udp(68, 67, 300), 0, 0, 1)));
	c.push_back(eth(MAC_MCAST, MAC_A, 0x0800, ipv4(17, h1, 0xe00000fb, udp(5353, 5353, 20))));
	c.push_back(eth(MAC_B, MAC_A, 0x0800, ipv4(6, h1, h2, tcp(1, 443, 0x01), 10)));
	// Ports 1000 and 2000 are the two ends of "portrange 1000-2000", which includes both.
	c.push_back(eth(MAC_B, MAC_A, 0x0800, ipv4(17, 0xac100001, 0x0a0000ff, udp(1000, 2000))));
	c.push_back(eth(MAC_B, MAC_A, 0x86dd, ipv6(6, v6(0xfe80, 1), v6(0xfe80, 2), tcp(5000, 443, 0x02))));
	c.push_back(eth(MAC_B, MAC_A, 0x86dd, ipv6(17, v6(0x2001, 1), v6(0xff02, 1), udp(547, 546, 12))));
	c.push_back(eth(MAC_B, MAC_A, 0x86dd, ipv6(58, v6(0xfe80, 1), v6(0xfe80, 2), {128, 0, 0, 0, 0, 1, 0, 1})));
	{
		Bytes ext = {6, 0, 1, 4, 0, 0, 0, 0};  // destination options, then TCP
		append(ext, tcp(80, 8080, 0x10));
		Bytes hbh = {60, 0, 1, 4, 0, 0, 0, 0};  // hop-by-hop, then destination options
		append(hbh, ext);
		// Next header 0 is hop-by-hop. The two 8-byte extension headers put TCP at offset 14 + 40
		// + 16 = 70 instead of 54.
		c.push_back(eth(MAC_B, MAC_A, 0x86dd, ipv6(0, v6(0x2001, 5), v6(0x2001, 6), hbh)));
	}
	{
		Bytes arp = {0, 1, 8, 0, 6, 4, 0, 1};
		append(arp, MAC_A);
		put32(arp, h1);
		append(arp, Bytes(6, 0));
		put32(arp, h2);
		c.push_back(eth(MAC_BCAST, MAC_A, 0x0806, arp));
		// Low byte of the operation field: 1 was an ARP request, 3 is a reverse-ARP request. The
		// frame already in the corpus holds its own copy of the bytes and keeps 1.
		arp[7] = 3;
		c.push_back(eth(MAC_BCAST, MAC_A, 0x8035, arp));
	}
	{
		Bytes stp = {0x42, 0x42, 0x03, 0, 0, 0, 0, 0};
		// Must come before llc_frame, which takes the length field from the size: 38 here.
		stp.resize(38, 0);
		c.push_back(llc_frame({0x01, 0x80, 0xc2, 0, 0, 0}, stp));
		Bytes iso = {0xfe, 0xfe, 0x03, 0x83, 0x1b, 0x01};
		iso.resize(30, 0);
		c.push_back(llc_frame({0x09, 0x00, 0x2b, 0, 0, 0x05}, iso));
		// SNAP with a zero organisation code and type 0x0800: an IPv4 packet inside an 802.3
		// frame. Offset 12 holds the length 44 (8 + 36), so a plain EtherType test for IP does not
		// match.
		Bytes snap = {0xaa, 0xaa, 0x03, 0, 0, 0, 0x08, 0x00};
		append(snap, ipv4(17, h1, h2, udp(7, 7)));
		c.push_back(llc_frame(MAC_B, snap));
		// IPX directly after the length field, without an LLC header: ff ff is its checksum field,
		// and the length 30 agrees with the resize below.
		Bytes ipx = {0xff, 0xff, 0, 30, 0, 0x11};
		ipx.resize(30, 0);
		c.push_back(llc_frame(MAC_BCAST, ipx));
		Bytes netbeui = {0xf0, 0xf0, 0x03};
		netbeui.resize(40, 0);
		c.push_back(llc_frame(MAC_B, netbeui));
		Bytes atalk = {0xaa, 0xaa, 0x03, 0x08, 0x00, 0x07, 0x80, 0x9b};
		atalk.resize(40, 0);
		c.push_back(llc_frame(MAC_B, atalk));
	}
	c.push_back(eth(MAC_B, MAC_A, 0x0800, {}));                   // no IP header at all
	c.push_back(eth(MAC_B, MAC_A, 0x0800, {0x45, 0, 0, 40, 0, 0})); // IP header cut short
	{
		Bytes ip = ipv4(6, h1, h2, {});
		c.push_back(eth(MAC_B, MAC_A, 0x0800, ip));                // no TCP header
	}
	// The longest frame: 14 + 20 + 8 + 1400 = 1442 bytes, within the usual Ethernet MTU of 1500
	// plus the link header. Larger ones could make send fail.
	c.push_back(eth(MAC_B, MAC_A, 0x0800, ipv4(17, h1, h2, udp(9999, 9999, 1400))));
	c.push_back(eth(MAC_B, MAC_A, 0x0800, ipv4(6, h1, h2, tcp(3, 4, 0x3f), 10)));  // ihl 15
	{
		Bytes odd = ipv4(6, h1, h2, tcp(80, 80, 0x02));
		// A length nibble of 1 makes ldxb set X to 4, so the destination-port load at [x + 16]
		// reads offset 20, inside the IP header, and finds 0 instead of 80.
		odd[0] = 0x41;  // header length below the minimum
		c.push_back(eth(MAC_B, MAC_A, 0x0800, odd));
	}
	c.push_back(eth(MAC_B, MAC_A, 0x86dd, {0x60, 1, 2}));         // IPv6 cut short
	c.push_back(eth(MAC_BCAST, MAC_A, 0x8863, {0x11, 0x09, 0, 0, 0, 0}));
	// The PPPoE length of 22 counts the 2-byte PPP protocol and a 20-byte IP header, of which 4
	// bytes are present.
	c.push_back(eth(MAC_B, MAC_A, 0x8864, {0x11, 0, 0, 1, 0, 22, 0, 0x21, 0x45, 0, 0, 20}));
	// One label entry: label 20, bottom-of-stack bit set, TTL 64, followed by the start of an IPv4
	// header.
	c.push_back(eth(MAC_B, MAC_A, 0x8847, {0, 0x01, 0x41, 64, 0x45, 0, 0, 20}));
	c.push_back(eth(MAC_B, MAC_A, 0x809b, Bytes(30, 1)));
	c.push_back(eth(MAC_B, MAC_A, 0x6003, Bytes(30, 2)));
	c.push_back(eth(MAC_B, MAC_A, 0x88cc, Bytes(40, 0xff)));
	c.push_back(eth(MAC_A, MAC_A, 0xffff, Bytes(46, 0x80)));
	c.push_back(Bytes(MAC_B.begin(), MAC_B.end()));                // 14 bytes below
	c.back().insert(c.back().end(), MAC_A.begin(), MAC_A.end());
	put16(c.back(), 0x0800);
	return c;
}

// ---- Hand-written programs, one or more per instruction class --------------

struct Program {
	std::string name;
	std::vector<bpf_insn> insns;
};

bpf_insn S(uint16_t code, uint32_t k) { return bpf_insn{code, 0, 0, k}; }
// jt and jf count the instructions to skip after this one: 0 falls through, 1 skips one. Inserting
// an instruction into a program below means adjusting the jumps that cross it.
bpf_insn J(uint16_t code, uint32_t k, uint8_t jt, uint8_t jf) { return bpf_insn{code, jt, jf, k}; }

// ABS loads read at k, IND loads at X + k. LDX_MSH sets X to four times the low nibble of the byte
// at k, so 0x45 gives 20, the IPv4 header length.
constexpr uint16_t LD_W = BPF_LD | BPF_W | BPF_ABS, LD_H = BPF_LD | BPF_H | BPF_ABS,
		   LD_B = BPF_LD | BPF_B | BPF_ABS, LD_WI = BPF_LD | BPF_W | BPF_IND,
		   LD_HI = BPF_LD | BPF_H | BPF_IND, LD_BI = BPF_LD | BPF_B | BPF_IND,
		   LD_IMM = BPF_LD | BPF_IMM, LDX_IMM = BPF_LDX | BPF_IMM, LD_LEN = BPF_LD | BPF_LEN,
		   LDX_LEN = BPF_LDX | BPF_LEN, LDX_MSH = BPF_LDX | BPF_B | BPF_MSH,
		   LD_MEM = BPF_LD | BPF_MEM, LDX_MEM = BPF_LDX | BPF_MEM, RET_K = BPF_RET | BPF_K,
		   RET_A = BPF_RET | BPF_A, TAX = BPF_MISC | BPF_TAX, TXA = BPF_MISC | BPF_TXA;
// With BPF_K the operand is the instruction's k; with BPF_X it is the X register, and the programs
// below leave k at 0.
constexpr uint16_t alu(uint16_t op, uint16_t src) { return BPF_ALU | op | src; }
constexpr uint16_t jmp(uint16_t op, uint16_t src) { return BPF_JMP | op | src; }

std::vector<Program> hand_programs()
{
	// A load past the end of the frame, or a division by a zero X, ends the program with 0, a
	// rejection; several programs are here for that. "ld [k] near the end" needs bytes 56 to 59,
	// so frames under 60 bytes are rejected. In the shift program byte 20 is the count: the
	// more-fragments frame has 0x20 there, a shift by 32.
	return {
		{"ret #0", {S(RET_K, 0)}},
		{"ret #0xffffffff", {S(RET_K, 0xffffffff)}},
		{"ret #20 truncates", {S(RET_K, 20)}},
		{"ethertype ip", {S(LD_H, 12), J(jmp(BPF_JEQ, BPF_K), 0x0800, 0, 1), S(RET_K, 0xffff), S(RET_K, 0)}},
		{"ip proto tcp, word and byte loads",
		 {S(LD_H, 12), J(jmp(BPF_JEQ, BPF_K), 0x0800, 0, 5), S(LD_B, 23), J(jmp(BPF_JEQ, BPF_K), 6, 0, 3),
		  S(LD_W, 26), J(jmp(BPF_JEQ, BPF_K), 0x0a000001, 0, 1), S(RET_K, 1000), S(RET_K, 0)}},
		{"tcp dst port through ldxb and ldh [x+k]",
		 {S(LDX_MSH, 14), S(LD_HI, 16), J(jmp(BPF_JEQ, BPF_K), 80, 0, 1), S(RET_K, 96), S(RET_K, 0)}},
		{"ld [x+k] and ldb [x+k]",
		 {S(LDX_MSH, 14), S(LD_WI, 14), S(TAX, 0), S(LDX_MSH, 14), S(LD_BI, 27), S(RET_A, 0)}},
		{"ldb [x+k] far past the end", {S(LDX_IMM, 2000), S(LD_BI, 0), S(RET_K, 1)}},
		{"ld [k] near the end", {S(LD_W, 56), S(RET_K, 77)}},
		{"ret a of a packet byte", {S(LD_B, 14), S(RET_A, 0)}},
		{"ld #pktlen, jgt", {S(LD_LEN, 0), J(jmp(BPF_JGT, BPF_K), 100, 0, 1), S(RET_K, 50), S(RET_K, 0)}},
		{"ldx len, txa, ret a", {S(LDX_LEN, 0), S(TXA, 0), S(alu(BPF_SUB, BPF_K), 10), S(RET_A, 0)}},
		{"ld #k, ldx #k, add x", {S(LD_IMM, 30), S(LDX_IMM, 12), S(alu(BPF_ADD, BPF_X), 0), S(RET_A, 0)}},
		{"header length arithmetic",
		 {S(LD_B, 14), S(alu(BPF_AND, BPF_K), 0xf), S(alu(BPF_LSH, BPF_K), 2), S(alu(BPF_ADD, BPF_K), 14),
		  S(TAX, 0), S(LD_BI, 0), S(alu(BPF_OR, BPF_K), 0x100), S(RET_A, 0)}},
		{"sub, mul, jge",
		 {S(LD_H, 12), S(alu(BPF_SUB, BPF_K), 0x800), S(alu(BPF_MUL, BPF_K), 3),
		  J(jmp(BPF_JGE, BPF_K), 0x100, 0, 1), S(RET_K, 11), S(RET_K, 22)}},
		{"div #k", {S(LD_H, 16), S(alu(BPF_DIV, BPF_K), 7), S(alu(BPF_ADD, BPF_K), 1), S(RET_A, 0)}},
		{"div x, x may be 0",
		 {S(LD_B, 14), S(alu(BPF_AND, BPF_K), 0x0f), S(TAX, 0), S(LD_H, 16), S(alu(BPF_DIV, BPF_X), 0),
		  S(alu(BPF_ADD, BPF_K), 1), S(RET_A, 0)}},
		{"mul x, sub x, and x, or x",
		 {S(LD_B, 23), S(TAX, 0), S(LD_B, 22), S(alu(BPF_MUL, BPF_X), 0), S(alu(BPF_SUB, BPF_X), 0),
		  S(alu(BPF_AND, BPF_X), 0), S(alu(BPF_OR, BPF_X), 0), S(alu(BPF_AND, BPF_K), 0x3ff),
		  S(alu(BPF_ADD, BPF_K), 1), S(RET_A, 0)}},
		{"lsh x, rsh x with counts from the packet",
		 {S(LD_B, 20), S(TAX, 0), S(LD_IMM, 0xdeadbeef), S(alu(BPF_LSH, BPF_X), 0), S(LDX_MSH, 21),
		  S(alu(BPF_RSH, BPF_X), 0), S(alu(BPF_AND, BPF_K), 0xfff), S(alu(BPF_ADD, BPF_K), 1), S(RET_A, 0)}},
		{"rsh #k, lsh #k", {S(LD_W, 12), S(alu(BPF_RSH, BPF_K), 20), S(alu(BPF_LSH, BPF_K), 1), S(RET_A, 0)}},
		{"neg", {S(LD_B, 14), S(BPF_ALU | BPF_NEG, 0), S(alu(BPF_RSH, BPF_K), 22), S(RET_A, 0)}},
		{"jset #k on tcp flags",
		 {S(LD_H, 12), J(jmp(BPF_JEQ, BPF_K), 0x800, 0, 3), S(LD_B, 47), J(jmp(BPF_JSET, BPF_K), 0x02, 0, 1),
		  S(RET_K, 200), S(RET_K, 0)}},
		{"jgt x, jge x, jeq x, jset x",
		 {S(LD_B, 13), S(TAX, 0), S(LD_B, 12), J(jmp(BPF_JGT, BPF_X), 0, 0, 1), S(RET_K, 1),
		  J(jmp(BPF_JGE, BPF_X), 0, 0, 1), S(RET_K, 2), J(jmp(BPF_JEQ, BPF_X), 0, 0, 1), S(RET_K, 3),
		  J(jmp(BPF_JSET, BPF_X), 0, 1, 0), S(RET_K, 4), S(RET_K, 5)}},
		{"st, stx, ld M[], ldx M[]",
		 {S(LD_H, 12), S(BPF_ST, 3), S(LDX_MSH, 14), S(BPF_STX, 15), S(LD_IMM, 0), S(LDX_IMM, 0),
		  S(LD_MEM, 3), J(jmp(BPF_JEQ, BPF_K), 0x800, 0, 4), S(LDX_MEM, 15), S(TXA, 0),
		  J(jmp(BPF_JEQ, BPF_K), 20, 0, 1), S(RET_K, 1), S(RET_K, 2), S(RET_K, 3)}},
		{"ja forward", {S(BPF_JMP | BPF_JA, 2), S(RET_K, 0), S(RET_K, 1), S(LD_B, 0), S(RET_A, 0)}},
		{"ldxb near the end", {S(LDX_MSH, 59), S(TXA, 0), S(alu(BPF_ADD, BPF_K), 1), S(RET_A, 0)}},
	};
}

// ---- Compiled programs -------------------------------------------------------

const char *const expressions[] = {
	"ip", "ip6", "arp", "rarp", "tcp", "udp", "icmp", "icmp6",
	"host 10.0.0.1", "src host 10.0.0.1", "dst net 10.0.0.0/8", "net 192.168.1",
	"tcp port 80", "udp port 53", "port 443", "tcp src port 22", "portrange 1000-2000",
	"ether broadcast", "ether multicast", "ether host 00:11:22:33:44:55", "ether src 00:11:22:33:44:66",
	"ip proto 17", "ether proto 0x88cc", "ip6 host fe80::1", "ip6 net 2001::/16",
	"tcp[13] & 2 != 0", "tcp[tcpflags] & (tcp-syn|tcp-ack) = tcp-syn", "ip[8] < 10",
	"icmp[icmptype] = icmp-echo", "len > 100", "less 60", "greater 200",
	"ip[2:2] - ((ip[0] & 0xf) << 2) > 30", "ip[6:2] & 0x1fff != 0",
	"stp", "iso", "ipx", "netbeui", "atalk", "decnet", "pppoed", "pppoes", "mpls",
	"ip and not tcp", "not ip and not ip6", "tcp or udp and not port 53", "ip broadcast",
	"byte 23 = 6", "byte 14 & 0x0f", "ether[0] & 1 != 0", "ip[0] & 0xf > 5",
	"ip6 and tcp port 443", "udp dst port 546 and ip6 multicast",
};

// ---- Running in a namespace ----------------------------------------------------

bool run(const char *cmd)
{
	// The shell inherits the caller's network namespace, so this must run after unshare to leave
	// the host's interfaces alone. A missing command counts as failure too.
	return system(cmd) == 0;
}

void write_all(int fd, const std::string &s)
{
	size_t off = 0;
	while (off < s.size()) {
		// A pipe may take just part of a long report; off marks where the next write resumes.
		ssize_t n = write(fd, s.data() + off, s.size() - off);
		if (n <= 0)
			return;
		off += (size_t)n;
	}
}

// Returns a descriptor, -2 if the kernel refuses the filter, or -1 for other failures. With insns
// null the socket is unfiltered.
int packet_socket(int ifindex, int protocol, const bpf_insn *insns, size_t n)
{
	// Protocol 0 keeps the socket from receiving until bind names a protocol. The filter is
	// attached in between, so no frame can be queued unfiltered. With protocol 0 in bind as well,
	// the socket just sends.
	int fd = socket(AF_PACKET, SOCK_RAW, 0);
	if (fd < 0)
		return -1;
	if (insns != nullptr) {
		struct kernel_fprog fprog;
		fprog.len = (unsigned short)n;
		fprog.filter = const_cast<struct bpf_insn *>(insns);
		if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &fprog, sizeof fprog) < 0) {
			close(fd);
			return -2;
		}
	}
	struct sockaddr_ll sll;
	memset(&sll, 0, sizeof sll);
	sll.sll_family = AF_PACKET;
	sll.sll_protocol = (uint16_t)htons((uint16_t)protocol);
	sll.sll_ifindex = ifindex;
	if (bind(fd, (struct sockaddr *)&sll, sizeof sll) < 0) {
		close(fd);
		return -1;
	}
	return fd;
}

// Receives one frame within `ms` milliseconds; -1 if none.
ssize_t recv_within(int fd, uint8_t *buf, size_t size, int ms)
{
	// A timeout of 0 looks at the queue without waiting. Time-out and poll error both give -1.
	struct pollfd pfd = {fd, POLLIN, 0};
	if (poll(&pfd, 1, ms) <= 0)
		return -1;
	// Returns the length the kernel's filter let through, provided buf holds the whole frame;
	// check_program compares that length.
	return recv(fd, buf, size, MSG_DONTWAIT);
}

// tx sends on one end of the pair and ref receives unfiltered on the other; both serve all
// programs. rx_ifindex is the receiving end, where each program gets a fresh socket of its own.
struct Env {
	int tx = -1;
	int ref = -1;
	int rx_ifindex = 0;
};

// Runs one program over the corpus; appends a line per disagreement.
void check_program(const Env &env, const Program &prog, const std::vector<Bytes> &frames, std::string &report)
{
	int rx = packet_socket(env.rx_ifindex, ETH_P_ALL, prog.insns.data(), prog.insns.size());
	if (rx == -2) {
		report += prog.name + ": the kernel refused the program (" + strerror(errno) + ")\n";
		return;
	}
	if (rx < 0) {
		report += prog.name + ": no receive socket (" + strerror(errno) + ")\n";
		return;
	}
	static uint8_t buf[65536];
	// Empties the shared socket of frames left by an earlier program, so that the wait below
	// starts with this program's frames.
	while (recv_within(env.ref, buf, sizeof buf, 0) >= 0) {
	}

	for (size_t i = 0; i < frames.size(); i++) {
		const Bytes &f = frames[i];
		// Packet length and captured length are the same: the machine sees the frame whole, as the
		// kernel does.
		const unsigned ours = bpf_filter(prog.insns.data(), f.data(), (unsigned)f.size(), (unsigned)f.size());
		// The return value is a limit, not a length: 0xffffffff on a 54-byte frame means 54, 20
		// means 20, and 0 is a rejection.
		const size_t want = ours < f.size() ? ours : f.size();

		if (send(env.tx, f.data(), f.size(), 0) != (ssize_t)f.size()) {
			report += prog.name + ": send failed (" + strerror(errno) + ")\n";
			break;
		}
		// Wait for the frame to pass the unfiltered socket.
		bool seen = false;
		// Up to 50 reads of at most 100 ms each. A frame that is not byte for byte the one sent is
		// dropped and the wait goes on.
		for (int tries = 0; tries < 50 && !seen; tries++) {
			ssize_t n = recv_within(env.ref, buf, sizeof buf, 100);
			seen = n == (ssize_t)f.size() && memcmp(buf, f.data(), f.size()) == 0;
		}
		if (!seen) {
			report += prog.name + ": frame " + std::to_string(i) + " never arrived\n";
			continue;
		}
		// An expected frame gets 200 ms more; an unwanted one gets no wait, which keeps rejections
		// quick. One that still comes late is left for later reads and the check after the loop.
		ssize_t got = recv_within(rx, buf, sizeof buf, want ? 200 : 0);
		// A cut frame must be a prefix of the one sent, so just the received bytes are compared. A
		// mismatch is reported apart from a wrong length.
		if (got >= 0 && ((size_t)got > f.size() || memcmp(buf, f.data(), (size_t)got) != 0)) {
			report += prog.name + ": frame " + std::to_string(i) + ": kernel delivered another frame\n";
			continue;
		}
		const size_t kernel = got < 0 ? 0 : (size_t)got;
		if (kernel != want) {
			report += prog.name + ": frame " + std::to_string(i) + ": bpf_filter " +
				  (ours ? "accepts " + std::to_string(want) + " bytes" : std::string("rejects")) +
				  ", kernel " +
				  (got >= 0 ? "accepts " + std::to_string(kernel) + " bytes" : std::string("rejects")) + "\n";
		}
	}
	// Nothing should be left once each frame has been accounted for; the 20 ms leave room for a
	// delivery still under way.
	if (recv_within(rx, buf, sizeof buf, 20) >= 0)
		report += prog.name + ": kernel delivered a frame bpf_filter rejected, late\n";
	close(rx);
}

// In the child: a namespace, a veth pair, and every program over the corpus.
std::string child_run(const std::vector<Program> &programs)
{
	// Must come first: the interfaces and sockets made below belong to the namespace current at
	// that moment. A result starting with SKIP skips the test; any other text fails it.
	if (unshare(CLONE_NEWNET) != 0)
		return std::string("SKIP cannot make a network namespace: ") + strerror(errno);
	if (!run("ip link add kd0 type veth peer name kd1 >/dev/null 2>&1"))
		return "SKIP cannot make a veth pair (no ip command or no veth support)";
	// No addresses and no IPv6 on the pair: the kernel sends nothing of its own.
	for (const char *dev : {"kd0", "kd1"}) {
		// Has to happen before the links come up, since IPv6 sends its own discovery packets on a
		// new link and they would mix with the corpus.
		const std::string path = std::string("/proc/sys/net/ipv6/conf/") + dev + "/disable_ipv6";
		int fd = open(path.c_str(), O_WRONLY);
		// The file is absent where the kernel has no IPv6, and then there is nothing to turn off.
		if (fd >= 0) {
			(void)!write(fd, "1", 1);
			close(fd);
		}
	}
	// Both ends must be up: a veth end has no carrier while its peer is down.
	if (!run("ip link set kd0 up && ip link set kd1 up"))
		return "FAIL cannot bring the veth pair up";

	Env env;
	const int tx_ifindex = (int)if_nametoindex("kd0");
	env.rx_ifindex = (int)if_nametoindex("kd1");
	env.tx = packet_socket(tx_ifindex, 0, nullptr, 0);
	env.ref = packet_socket(env.rx_ifindex, ETH_P_ALL, nullptr, 0);
	if (env.tx < 0 || env.ref < 0)
		return std::string("FAIL no packet sockets: ") + strerror(errno);

	const std::vector<Bytes> frames = corpus();
	std::string report;
	for (const Program &p : programs)
		check_program(env, p, frames, report);
	// Empty when kernel and bpf_filter agreed on every frame of every program.
	return report;
}

// Forks, runs the programs in the child's namespace, returns its report.
std::string run_in_namespace(const std::vector<Program> &programs)
{
	int fds[2];
	if (pipe(fds) != 0)
		return "FAIL pipe";
	// Writes out buffered output before the fork, so the child does not inherit a copy of it.
	fflush(nullptr);
	pid_t pid = fork();
	if (pid < 0)
		return "FAIL fork";
	if (pid == 0) {
		// Gone with the test, also when the test is killed on its time-out.
		prctl(PR_SET_PDEATHSIG, SIGKILL);
		close(fds[0]);
		write_all(fds[1], child_run(programs));
		close(fds[1]);
		// Ends the child here, without exit handlers, so it never returns into the test framework
		// and runs the remaining tests a second time.
		_exit(0);
	}
	// The parent's copy of the write end has to go, or the read loop would never see end of file.
	close(fds[1]);
	std::string out;
	char buf[4096];
	// Reading to the end comes before waitpid: a report larger than the pipe's buffer would
	// otherwise block the child in write while the parent waits for it to exit.
	for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
		out.append(buf, (size_t)n);
	close(fds[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	// Turns a crash into a failure even when the child wrote nothing, which would otherwise read
	// as full agreement.
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		out += "FAIL the child did not finish cleanly\n";
	return out;
}

// A macro because GTEST_SKIP returns from the enclosing function; inside a helper it would leave
// the helper and the test would run on.
#define SKIP_UNLESS_ROOT()                                              \
	do {                                                            \
		if (geteuid() != 0)                                     \
			GTEST_SKIP() << "needs root (network namespaces)"; \
	} while (0)

// The argument is evaluated once, into r_, as it is the whole run in the child. rfind at position
// 0 tests just the prefix, so "SKIP" later in a report does not hide a disagreement.
#define CHECK_REPORT(report)                                              \
	do {                                                              \
		const std::string r_ = (report);                          \
		if (r_.rfind("SKIP", 0) == 0)                             \
			GTEST_SKIP() << r_;                               \
		EXPECT_EQ(r_, "");                                        \
	} while (0)

} // namespace

TEST(KernelDiff, HandWrittenPrograms)
{
	SKIP_UNLESS_ROOT();
	std::vector<Program> programs = hand_programs();
	// Malformed programs stop the test here, by name, before a child is forked; a refusal reported
	// later is then the kernel's own.
	for (const Program &p : programs)
		ASSERT_EQ(bpf_validate(p.insns.data(), (int)p.insns.size()), 1) << p.name;
	CHECK_REPORT(run_in_namespace(programs));
}

TEST(KernelDiff, CompiledPrograms)
{
	SKIP_UNLESS_ROOT();
	std::vector<Program> programs;
	for (const char *e : expressions) {
		// Each expression is run both unoptimized and optimized, so a fault in either form shows
		// up under its own name, "-O " marking the second.
		for (int optimize : {0, 1}) {
			struct bpf_program prog = {0, nullptr};
			const std::string name = std::string(optimize ? "-O " : "") + e;
			// The snapshot length of 262144 is far above the longest frame, so an accepting
			// program returns the frame whole.
			ASSERT_EQ(trawl_compile_notrawl(262144, DLT_EN10MB, &prog, e, optimize, 0xffffff00), 0) << name;
			ASSERT_EQ(bpf_validate(prog.bf_insns, (int)prog.bf_len), 1) << name;
			// The instructions are copied because trawl_freecode releases the originals before the
			// programs run.
			programs.push_back({name, std::vector<bpf_insn>(prog.bf_insns, prog.bf_insns + prog.bf_len)});
			trawl_freecode(&prog);
		}
	}
	CHECK_REPORT(run_in_namespace(programs));
}

// The corpus must draw at least two different results from every program
// but the five whose result is a constant, or agreement would prove little.
TEST(KernelDiff, CorpusSplitsThePrograms)
{
	// Uses bpf_filter alone, so this test needs neither root nor a namespace.
	const std::vector<Bytes> frames = corpus();
	int varied = 0;
	const std::vector<Program> programs = hand_programs();
	for (const Program &p : programs) {
		std::vector<unsigned> results;
		for (const Bytes &f : frames)
			results.push_back(bpf_filter(p.insns.data(), f.data(), (unsigned)f.size(), (unsigned)f.size()));
		bool differ = false;
		for (unsigned r : results)
			differ = differ || r != results[0];
		varied += differ;
	}
	// The five are the three bare returns, the load at offset 2000, beyond every frame, and the
	// sum 30 + 12 = 42. Adding another constant program means changing this number.
	EXPECT_EQ(varied, (int)programs.size() - 5);
}

// Every opcode of the machine appears in the hand-written programs.
TEST(KernelDiff, HandWrittenProgramsUseEveryOpcode)
{
	const std::vector<Program> programs = hand_programs();
	// The table is generated from bpf-ops.def, so an opcode added there fails this test until a
	// hand-written program uses it.
	struct Op {
		const char *name;
		uint16_t code;
	} ops[] = {
#define BPF_OPCODE(name, code, mnem, form) {#name, code},
#include "bpf-ops.def"
#undef BPF_OPCODE
	};
	for (const Op &op : ops) {
		bool used = false;
		for (const Program &p : programs)
			for (const bpf_insn &i : p.insns)
				used = used || i.code == op.code;
		EXPECT_TRUE(used) << op.name;
	}
}

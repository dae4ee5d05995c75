// The translated filter machine (bpf_xprog_*) against bpf_filter: for every
// valid program and every packet both must return the same value.  Programs
// come from the compiler over the optimizer corpus on several link types and
// from a generator of random valid instruction sequences; packets are random,
// planted with the constants the program compares with, cut short at every
// length and given wire lengths other than the captured one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bpf-jit.h"
#include "optimize-corpus.h"
#include "test-savefile.h"
#include "trawl-int.h"
#include "trawl.h"

namespace {

using optcorpus::Rng;

// S fills an instruction that has no branch offsets. The unconditional jump uses it too, because
// its distance sits in k, and a backward distance is a negative number cast to uint32_t.
bpf_insn S(uint16_t code, uint32_t k) { return bpf_insn{code, 0, 0, k}; }
// The distances jt and jf count from the instruction after the jump, so 0 falls through and 1
// skips one instruction.
bpf_insn J(uint16_t code, uint32_t k, uint8_t jt, uint8_t jf) { return bpf_insn{code, jt, jf, k}; }

// Every code the machine executes.
const std::vector<uint16_t> CODES = {
	0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0c, 0x14, 0x15, 0x16, 0x1c, 0x1d, 0x20,
	0x24, 0x25, 0x28, 0x2c, 0x2d, 0x30, 0x34, 0x35, 0x3c, 0x3d, 0x40, 0x44, 0x45, 0x48, 0x4c,
	0x4d, 0x50, 0x54, 0x5c, 0x60, 0x61, 0x64, 0x6c, 0x74, 0x7c, 0x80, 0x81, 0x84, 0x87, 0xb1,
};

// Lets unique_ptr release a translation through bpf_xprog_free, so a test that leaves early on a
// failed ASSERT still frees it.
struct XprogDeleter {
	void operator()(bpf_xprog *x) const { bpf_xprog_free(x); }
};
using Xprog = std::unique_ptr<bpf_xprog, XprogDeleter>;

// Whether this machine has a native form of the filter machine.
#if defined(__x86_64__) && defined(__linux__)
constexpr bool HAVE_NATIVE = true;
#else
// Elsewhere the tests still run, but a build with the native form asked for is then expected to
// report that it is not native.
constexpr bool HAVE_NATIVE = false;
#endif

// Builds one translation with the native knob forced on or off. The result is null when
// bpf_xprog_build refuses the program, and the caller has to check for that before running it.
Xprog translate_as(const std::vector<bpf_insn> &prog, bool native)
{
	// The knob outlives this call, so the setting it had is kept and put back after the build.
	// Otherwise one test's choice would leak into the next.
	int was = bpf_xprog_set_native(native);
	Xprog xp(bpf_xprog_build(prog.data(), (unsigned)prog.size()));
	bpf_xprog_set_native(was);
	return xp;
}

// Both translations of one program: the threaded operations alone, and the
// native code where there is one.
struct Machines {
	Xprog threaded, native;
};

// Builds both forms and checks that each is of the kind asked for. A null form is passed on
// without a failure here, since whether a refusal is right is for the caller to judge.
Machines translate_both(const std::vector<bpf_insn> &prog)
{
	Machines m{translate_as(prog, false), translate_as(prog, true)};
	if (m.threaded != nullptr)
		EXPECT_FALSE(bpf_xprog_is_native(m.threaded.get()));
	if (m.native != nullptr)
		EXPECT_EQ(bpf_xprog_is_native(m.native.get()), HAVE_NATIVE);
	return m;
}

// Compares the machines on one packet; returns false (with a message) on a
// difference.
::testing::AssertionResult same_result(const std::vector<bpf_insn> &prog, const Machines &m,
    const std::vector<uint8_t> &pkt, uint32_t caplen, uint32_t wirelen)
{
	// The bytes past caplen are there (the loads must not look at them).
	unsigned want = bpf_filter(prog.data(), pkt.data(), wirelen, caplen);
	unsigned got = bpf_xprog_run(m.threaded.get(), pkt.data(), wirelen, caplen);
	unsigned native = bpf_xprog_run(m.native.get(), pkt.data(), wirelen, caplen);
	// All three results must agree. The text below is built only on a mismatch, which keeps the
	// many passing runs cheap.
	if (want == got && want == native)
		return ::testing::AssertionSuccess();
	std::string hex;
	// The dump stops at caplen, since the bytes behind it must not influence any result.
	for (uint32_t i = 0; i < caplen && i < pkt.size(); i++) {
		char b[4];
		snprintf(b, sizeof b, "%02x", pkt[i]);
		hex += b;
	}
	std::string text;
	for (const bpf_insn &i : prog) {
		char b[64];
		// The longest text one instruction gives is 28 characters, as in
		// {0xffff,255,255,0xffffffff} with its space, so the 64 bytes are enough.
		snprintf(b, sizeof b, "{0x%x,%u,%u,0x%x} ", i.code, i.jt, i.jf, i.k);
		text += b;
	}
	return ::testing::AssertionFailure() << "bpf_filter " << want << ", translated " << got
	                                     << ", native " << native
	                                     << " caplen " << caplen << " wirelen " << wirelen
	                                     << "\nprogram " << text << "\npacket " << hex;
}

// Writes the low size bytes of v at off, highest byte first as packet loads read them. With size 2
// and v 0x7f10, the shifts are 8 and 0, giving 0x7f then 0x10. Bytes that fall outside the packet
// are dropped, and the sum is taken in 64 bits so that an offset near 2^32 cannot wrap round to
// the front.
void put_be(std::vector<uint8_t> &pkt, uint32_t off, uint32_t size, uint32_t v)
{
	for (uint32_t i = 0; i < size; i++)
		if ((uint64_t)off + i < pkt.size())
			pkt[off + i] = (uint8_t)(v >> (8 * (size - 1 - i)));
}

// A packet that follows the program some way: random bytes, with the
// constants of load-then-compare pairs written where the loads read (for
// indexed loads, at the X an ldxb just before gives), each with chance 3/4.
std::vector<uint8_t> planted_packet(Rng &r, const std::vector<bpf_insn> &prog, size_t len)
{
	std::vector<uint8_t> pkt(len);
	for (auto &b : pkt)
		b = (uint8_t)r.next();
	// Follows X only through ldxb instructions, in program order and ignoring jumps. Other writes
	// to X are not tracked, so a constant may land in the wrong place; that costs coverage, not
	// correctness, since the machines are only compared with each other.
	uint32_t x = 0;
	for (size_t i = 0; i < prog.size(); i++) {
		const bpf_insn &in = prog[i];
		// The planted byte looks like the first byte of an IPv4 header with a length field of 5, 6
		// or 7, which makes X 20, 24 or 28. Left random, the field could put later indexed loads
		// anywhere from 0 to 60.
		if (in.code == (BPF_LDX | BPF_B | BPF_MSH)) {
			if (r.below(4) != 0 && in.k < pkt.size())
				pkt[in.k] = (uint8_t)(0x40 | (5 + r.below(3)));
			x = in.k < pkt.size() ? 4u * (pkt[in.k] & 0xf) : 0;
			continue;
		}
		// Only a load with an instruction behind it can be half of a load-then-compare pair.
		if (BPF_CLASS(in.code) != BPF_LD || i + 1 >= prog.size())
			continue;
		unsigned mode = BPF_MODE(in.code);
		if (mode != BPF_ABS && mode != BPF_IND)
			continue;
		const bpf_insn &next = prog[i + 1];
		// A compare with X has no constant to plant, and the k of an unconditional jump is a
		// distance, not a value.
		if (BPF_CLASS(next.code) != BPF_JMP || BPF_SRC(next.code) != BPF_K ||
		    BPF_OP(next.code) == BPF_JA || r.below(4) == 0)
			continue;
		uint32_t size = BPF_SIZE(in.code) == BPF_W ? 4 : BPF_SIZE(in.code) == BPF_H ? 2 : 1;
		// The 32-bit sum wraps as the filter's own indexed address does: X = 8 with k = 0xfffffffd
		// reads offset 5.
		uint32_t off = mode == BPF_ABS ? in.k : x + in.k;
		// One plant in four is off by one, so that an equality test also sees a near miss and its
		// false branch gets taken.
		put_be(pkt, off, size, next.k + (r.below(4) == 0 ? 1 : 0));
	}
	return pkt;
}

// Runs a program on packets of several lengths, each cut at several
// captured lengths with several wire lengths.
void check_program(Rng &r, const std::vector<bpf_insn> &prog, int packets, size_t maxlen,
    bool every_cut)
{
	// A failed ASSERT returns from this function only. Callers that loop over programs therefore
	// test HasFatalFailure after each call.
	ASSERT_TRUE(bpf_validate(prog.data(), (int)prog.size()));
	Machines m = translate_both(prog);
	ASSERT_NE(m.threaded, nullptr);
	ASSERT_NE(m.native, nullptr);
	for (int n = 0; n < packets; n++) {
		// The length runs from 0 to maxlen inclusive, so empty packets occur as well.
		size_t len = r.below((uint32_t)maxlen + 1);
		std::vector<uint8_t> pkt = planted_packet(r, prog, len);
		// The full length is tried each time. With every_cut, all shorter lengths from 0 up
		// follow; without it, one random cut does. The packet itself is not shortened, so a load
		// that ignored caplen would read real bytes and could give a different answer.
		std::vector<uint32_t> cuts = {(uint32_t)len};
		if (every_cut)
			for (uint32_t c = 0; c < len; c++)
				cuts.push_back(c);
		else
			cuts.push_back(r.below((uint32_t)len + 1));
		for (uint32_t caplen : cuts) {
			// The wire length is what the len loads return, while caplen bounds the packet loads.
			// The four values are equal to the capture, at least the full length, a small one that
			// may lie below caplen, and the largest possible, so mixing up the two lengths shows.
			const uint32_t wires[] = {caplen, (uint32_t)len + r.below(1500), r.below(64),
			    0xffffffffu};
			for (uint32_t wirelen : wires) {
				ASSERT_TRUE(same_result(prog, m, pkt, caplen, wirelen));
			}
		}
	}
}

// Compiles an expression for a link type into a vector the caller owns. An empty result means that
// the handle could not be opened or the expression does not compile there.
std::vector<bpf_insn> compile(int link, const std::string &expr, int optimize)
{
	std::vector<bpf_insn> out;
	trawl_t *p = trawl_open_dead(link, 262144);
	if (p == nullptr)
		return out;
	bpf_program prog = {0, nullptr};
	if (trawl_compile(p, &prog, expr.c_str(), optimize, 0) == 0) {
		// The instructions are copied out before trawl_freecode is called on the program that
		// holds them.
		out.assign(prog.bf_insns, prog.bf_insns + prog.bf_len);
		trawl_freecode(&prog);
	}
	trawl_close(p);
	return out;
}

// Hand-written programs, each aimed at one rule. The expected values are written out rather than
// taken from bpf_filter, so an error shared by all three machines would still be seen.
TEST(BpfTranslated, EdgeCases)
{
	// Scans for a 0xff byte with a backward jump; ends by the bounds rule.
	const std::vector<bpf_insn> scan_ff = {
		S(BPF_LDX | BPF_IMM, 0), S(BPF_LD | BPF_B | BPF_IND, 0), J(BPF_JMP | BPF_JEQ | BPF_K, 0xff, 4, 0),
		S(BPF_MISC | BPF_TXA, 0), S(BPF_ALU | BPF_ADD | BPF_K, 1), S(BPF_MISC | BPF_TAX, 0),
		S(BPF_JMP | BPF_JA, (uint32_t)-6), S(BPF_RET | BPF_K, 1),
	};
	// A loop that never advances: cut off after caplen + 1 backward jumps.
	const std::vector<bpf_insn> spin = {
		S(BPF_LD | BPF_IMM, 1), S(BPF_ALU | BPF_ADD | BPF_K, 1), S(BPF_JMP | BPF_JA, (uint32_t)-2),
		S(BPF_RET | BPF_A, 0),
	};
	// Counts passes in M[3] and returns it when the packet runs out.
	const std::vector<bpf_insn> counted = {
		S(BPF_LDX | BPF_IMM, 0),                         // 0
		S(BPF_LD | BPF_MEM, 3),                          // 1: cell never stored: 0
		S(BPF_ALU | BPF_ADD | BPF_K, 1),                 // 2
		S(BPF_ST, 3),                                    // 3
		J(BPF_JMP | BPF_JGT | BPF_X, 0, 0, 0),           // 4: A > X always here
		S(BPF_LD | BPF_B | BPF_IND, 0),                  // 5
		S(BPF_MISC | BPF_TXA, 0), S(BPF_ALU | BPF_ADD | BPF_K, 1), S(BPF_MISC | BPF_TAX, 0),
		J(BPF_JMP | BPF_JGE | BPF_K, 0x6, 1, 0),         // 9: X >= 6 -> 11
		S(BPF_JMP | BPF_JA, (uint32_t)-10),              // 10: back to 1
		S(BPF_LD | BPF_MEM, 3), S(BPF_RET | BPF_A, 0),   // 11, 12
	};
	// Counts to k in X without touching the packet: k - 1 backward jumps.
	auto count_to = [](uint32_t k) {
		// Pass n leaves n in A, and the jump at 5 goes back to 1 (5 + 1 - 5) until A reaches k. On
		// an 8-byte capture, count_to(10) makes 9 backward jumps, just the caplen + 1 allowed, and
		// returns 1. count_to(11) needs a tenth and returns 0.
		return std::vector<bpf_insn>{
			S(BPF_LDX | BPF_IMM, 0), S(BPF_MISC | BPF_TXA, 0), S(BPF_ALU | BPF_ADD | BPF_K, 1),
			S(BPF_MISC | BPF_TAX, 0), J(BPF_JMP | BPF_JGE | BPF_K, k, 1, 0),
			S(BPF_JMP | BPF_JA, (uint32_t)-5), S(BPF_RET | BPF_K, 1),
		};
	};
	const uint16_t LDW = BPF_LD | BPF_W | BPF_ABS, LDH = BPF_LD | BPF_H | BPF_ABS,
	               LDB = BPF_LD | BPF_B | BPF_ABS, JEQ = BPF_JMP | BPF_JEQ | BPF_K,
	               JSET = BPF_JMP | BPF_JSET | BPF_K, RETK = BPF_RET | BPF_K,
	               MSH = BPF_LDX | BPF_B | BPF_MSH;
	// One row of the table. There is no capture length: the run takes the whole of pkt as
	// captured, and only wirelen can differ from it.
	struct Case {
		const char *name;
		std::vector<bpf_insn> prog;
		std::vector<uint8_t> pkt;
		uint32_t wirelen;
		unsigned expect;
	};
	// Values the rows rely on: the word at 4 is 0xff807f10, the half word at 6 is 0x7f10, ldxb at
	// 1 gives X = 0 and ldxb at 3 gives X = 4 * 2 = 8.
	const std::vector<uint8_t> p8 = {0x45, 0x00, 0x01, 0x02, 0xff, 0x80, 0x7f, 0x10};
	// Some results traced: shifting 0x81 left by 33 shifts by 1 and gives 0x102, and the right
	// shift by 0xffffffe2 shifts by 2, leaving 0x40. In the wrapping row, 0xffffffff / 0x10 is
	// 0x0fffffff, times 0x10000 keeps 0xffff0000, and negated that is 0x10000. The scratch cell
	// row leaves its loop once X + 1 reaches 6, on the sixth pass, so the cell holds 6.
	const std::vector<Case> cases = {
		{"fused word load at caplen-4", {S(LDW, 4), J(JEQ, 0xff807f10, 0, 1), S(RETK, 7), S(RETK, 9)}, p8, 8, 7},
		{"fused word load at caplen-3 rejects", {S(LDW, 5), J(JEQ, 0, 0, 1), S(RETK, 7), S(RETK, 9)}, p8, 8, 0},
		{"fused half word at caplen-2", {S(LDH, 6), J(JEQ, 0x7f10, 0, 1), S(RETK, 7), S(RETK, 9)}, p8, 8, 7},
		{"fused byte at caplen rejects", {S(LDB, 8), J(JSET, 1, 0, 1), S(RETK, 7), S(RETK, 9)}, p8, 8, 0},
		{"word load ending past 2^32 rejects", {S(LDW, 0xfffffffd), S(RETK, 1)}, p8, 8, 0},
		{"byte load at 0xffffffff rejects", {S(LDB, 0xffffffff), J(JEQ, 0, 0, 0), S(RETK, 1)}, p8, 8, 0},
		{"ldxb at 0xffffffff rejects", {S(BPF_LDX | BPF_B | BPF_MSH, 0xffffffff), S(RETK, 1)}, p8, 8, 0},
		{"jump onto the compare of a fused pair",
		    {S(BPF_LD | BPF_IMM, 0x45), J(JEQ, 0x45, 1, 0), S(LDB, 0), J(JEQ, 0x45, 0, 1), S(RETK, 3), S(RETK, 4)},
		    p8, 8, 3},
		{"fused pair then the compare on its own",
		    {S(LDB, 1), J(JEQ, 0, 0, 3), S(LDB, 0), J(JEQ, 0x44, 0, 1), S(RETK, 3), S(RETK, 4)}, p8, 8, 4},
		{"ldxb, indexed load and compare in one",
		    {S(MSH, 1), S(BPF_LD | BPF_H | BPF_IND, 6), J(JEQ, 0x7f10, 0, 1), S(RETK, 5), S(RETK, 6)}, p8, 8, 5},
		{"ldxb then an indexed load past the capture rejects",
		    {S(MSH, 1), S(BPF_LD | BPF_H | BPF_IND, 7), J(JEQ, 0, 0, 1), S(RETK, 5), S(RETK, 6)}, p8, 8, 0},
		{"ldxb then an indexed load with the X it gave",
		    {S(MSH, 3), S(BPF_LD | BPF_B | BPF_IND, 0xfffffff8 + 5), J(JSET, 0x80, 0, 1), S(RETK, 5), S(RETK, 6)},
		    p8, 8, 5},
		{"jump onto the indexed load behind an ldxb",
		    {S(BPF_LDX | BPF_IMM, 2), S(BPF_JMP | BPF_JA, 1), S(MSH, 1), S(BPF_LD | BPF_H | BPF_IND, 4),
		        J(JEQ, 0x7f10, 0, 1), S(RETK, 5), S(RETK, 6)},
		    p8, 8, 5},
		{"indexed word straddling 2^32 rejects",
		    {S(BPF_LDX | BPF_IMM, 0xfffffffe), S(BPF_LD | BPF_W | BPF_IND, 0), J(JEQ, 0, 0, 0), S(RETK, 1)}, p8, 8, 0},
		{"indexed load wrapping to offset 2",
		    {S(BPF_LDX | BPF_IMM, 0xffffffff), S(BPF_LD | BPF_B | BPF_IND, 3), J(JEQ, 1, 0, 1), S(RETK, 5), S(RETK, 6)}, p8, 8, 5},
		{"division by x = 0 rejects",
		    {S(BPF_LD | BPF_IMM, 9), S(BPF_ALU | BPF_DIV | BPF_X, 0), S(RETK, 1)}, p8, 8, 0},
		{"ldx len and ld len give the wire length",
		    {S(BPF_LDX | BPF_LEN, 0), S(BPF_LD | BPF_LEN, 0), S(BPF_ALU | BPF_ADD | BPF_X, 0), S(BPF_RET | BPF_A, 0)}, p8, 1000, 2000},
		{"backward scan finds 0xff", scan_ff, p8, 8, 1},
		{"backward scan runs off the capture", scan_ff, {1, 2, 3}, 60, 0},
		{"endless loop is cut off", spin, p8, 8, 0},
		{"caplen + 1 backward jumps are allowed", count_to(10), p8, 8, 1},
		{"the next one is cut off", count_to(11), p8, 8, 0},
		{"loop passes counted in a scratch cell", counted, p8, 8, 6},
		{"word load at 2^31 rejects", {S(LDW, 0x80000000), S(RETK, 1)}, p8, 8, 0},
		{"byte load at 2^31 - 1 rejects", {S(LDB, 0x7fffffff), S(RETK, 1)}, p8, 8, 0},
		{"ldxb at 2^31 rejects", {S(MSH, 0x80000000), S(RETK, 1)}, p8, 8, 0},
		{"shifts by X take it modulo 32",
		    {S(BPF_LD | BPF_IMM, 0x81), S(BPF_LDX | BPF_IMM, 33), S(BPF_ALU | BPF_LSH | BPF_X, 0),
		        S(BPF_LDX | BPF_IMM, 0xffffffe2), S(BPF_ALU | BPF_RSH | BPF_X, 0), S(BPF_RET | BPF_A, 0)},
		    p8, 8, 0x40},
		{"shifts by k take it modulo 32",
		    {S(BPF_LD | BPF_IMM, 3), S(BPF_ALU | BPF_LSH | BPF_K, 63), S(BPF_ALU | BPF_RSH | BPF_K, 32),
		        S(BPF_RET | BPF_A, 0)},
		    p8, 8, 0x80000000},
		{"a cell never stored reads 0 beside one that was",
		    {S(BPF_LD | BPF_IMM, 7), S(BPF_ST, 5), S(BPF_LDX | BPF_MEM, 6), S(BPF_LD | BPF_MEM, 5),
		        S(BPF_ALU | BPF_ADD | BPF_X, 0), S(BPF_STX, 15), S(BPF_LDX | BPF_MEM, 15),
		        S(BPF_ALU | BPF_ADD | BPF_X, 0), S(BPF_RET | BPF_A, 0)},
		    p8, 8, 7},
		{"comparisons are unsigned",
		    {S(BPF_LD | BPF_IMM, 0x80000000), J(BPF_JMP | BPF_JGT | BPF_K, 1, 0, 1), S(RETK, 5), S(RETK, 6)},
		    p8, 8, 5},
		{"jset on X, division and product wrap",
		    {S(BPF_LD | BPF_IMM, 0xffffffff), S(BPF_ALU | BPF_DIV | BPF_K, 0x10), S(BPF_LDX | BPF_IMM, 0x10000),
		        S(BPF_ALU | BPF_MUL | BPF_X, 0), S(BPF_ALU | BPF_NEG, 0), S(BPF_MISC | BPF_TAX, 0),
		        J(BPF_JMP | BPF_JSET | BPF_X, 0, 0, 1), S(BPF_RET | BPF_A, 0), S(RETK, 6)},
		    p8, 8, 0x10000},
		{"a jump whose two targets are one",
		    {S(LDB, 0), J(JEQ, 0x45, 1, 1), S(RETK, 5), S(RETK, 6)}, p8, 8, 6},
		{"division of the packet word by a large constant",
		    {S(LDW, 4), S(BPF_ALU | BPF_DIV | BPF_K, 0x80000001), S(BPF_RET | BPF_A, 0)}, p8, 8, 1},
	};
	for (const Case &c : cases) {
		// Puts the row's name into any failure message, as the rows share the same checks.
		SCOPED_TRACE(c.name);
		// The rows must be valid programs: a 0 has to come from running them, not from a refusal.
		ASSERT_TRUE(bpf_validate(c.prog.data(), (int)c.prog.size()));
		Machines m = translate_both(c.prog);
		ASSERT_NE(m.threaded, nullptr);
		ASSERT_NE(m.native, nullptr);
		EXPECT_EQ(bpf_xprog_run(m.threaded.get(), c.pkt.data(), c.wirelen, (uint32_t)c.pkt.size()), c.expect);
		EXPECT_EQ(bpf_xprog_run(m.native.get(), c.pkt.data(), c.wirelen, (uint32_t)c.pkt.size()), c.expect);
		EXPECT_EQ(bpf_filter(c.prog.data(), c.pkt.data(), c.wirelen, (uint32_t)c.pkt.size()), c.expect);
	}
}

// The builders must refuse by themselves what bpf_validate refuses, in both forms, since a bad
// jump or cell number would otherwise become part of a translation.
TEST(BpfTranslated, RefusesWhatValidationWould)
{
	// The jump distances miss by one. From index 0, jt = 1 lands on 2 in a program of two
	// instructions, and a distance of -2 lands on -1.
	const std::vector<std::vector<bpf_insn>> refused = {
		{S(0x0d, 0), S(BPF_RET | BPF_K, 1)},                                // unknown code
		{J(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0), S(BPF_RET | BPF_K, 1)},     // jump past the end
		{S(BPF_JMP | BPF_JA, (uint32_t)-2), S(BPF_RET | BPF_K, 1)},          // jump before the start
		{S(BPF_ST, 16), S(BPF_RET | BPF_K, 1)},                             // no cell 16
		{S(BPF_LD | BPF_IMM, 1)},                                           // no return at the end
	};
	for (const auto &prog : refused) {
		ASSERT_FALSE(bpf_validate(prog.data(), (int)prog.size()));
		EXPECT_EQ(translate_as(prog, false), nullptr);
		EXPECT_EQ(translate_as(prog, true), nullptr);
		bpf_native n;
		// The native builder is called directly too. Its refusal is a return of 0 together with a
		// null fn.
		EXPECT_EQ(bpf_native_build(prog.data(), (unsigned)prog.size(), &n), 0);
		EXPECT_EQ(n.fn, nullptr);
	}
	EXPECT_EQ(bpf_xprog_build(nullptr, 2), nullptr);
	// The pointer is to a real return instruction, so the zero length alone has to cause the
	// refusal.
	EXPECT_EQ(bpf_xprog_build(refused[0].data() + 1, 0), nullptr);
}

TEST(BpfTranslated, CorpusProgramsOnEveryLink)
{
	Rng r(24);
	// A copy of the named pairs, since the list grows here: every atom is paired with every link
	// type, and the 150 random expressions take the link types in turn.
	std::vector<std::pair<std::string, int>> exprs = optcorpus::NAMED;
	for (int link : optcorpus::LINKS)
		for (const std::string &a : optcorpus::ATOMS)
			exprs.push_back({a, link});
	for (int i = 0; i < 150; i++)
		exprs.push_back({optcorpus::random_expr(r, 4), optcorpus::LINKS[i % optcorpus::LINKS.size()]});
	int compiled = 0;
	for (const auto &[expr, link] : exprs) {
		// Both settings are run because the optimizer changes the instruction sequences the
		// translator gets to see.
		for (int optimize = 0; optimize <= 1; optimize++) {
			// Not every expression makes sense on every link type, so one that does not compile is
			// skipped, not failed. The count at the end keeps these skips from hiding a corpus
			// that hardly compiles at all.
			std::vector<bpf_insn> prog = compile(link, expr, optimize);
			if (prog.empty())
				continue;
			// Counts programs, not expressions: one that compiles with and without the optimizer
			// adds two.
			compiled++;
			SCOPED_TRACE(expr + " on link " + std::to_string(link));
			check_program(r, prog, 12, 128, false);
			if (HasFatalFailure())
				return;
		}
	}
	// Most of the corpus compiles on its link types.
	EXPECT_GT(compiled, 600);
}

// Few programs, but each packet is tried at every capture length from 0 to its full size, so each
// load in them meets the edge of the capture at some cut.
TEST(BpfTranslated, CorpusProgramsCutAtEveryLength)
{
	Rng r(7);
	const char *const exprs[] = {"tcp port 80 or udp port 53", "ip6 and tcp dst port 22",
	    "vlan and ip host 10.0.0.1", "ip[2:2] > 100 and icmp", "ip proto \\tcp and len >= 60"};
	for (const char *expr : exprs) {
		SCOPED_TRACE(expr);
		check_program(r, compile(DLT_EN10MB, expr, 1), 20, 96, true);
		if (HasFatalFailure())
			return;
	}
}

// A random instruction: offsets and constants near the small lengths of the
// packets, the bounds, and values the wraparound rules care about.
bpf_insn random_insn(Rng &r, uint32_t index, uint32_t len)
{
	static const uint32_t special[] = {0, 1, 2, 3, 4, 31, 32, 33, 0x7fffffff, 0x80000000,
	    0xfffffffc, 0xfffffffd, 0xfffffffe, 0xffffffff};
	bpf_insn in{};
	// The code is one the machine knows, but the operands may still make the program invalid. The
	// caller drops such programs with bpf_validate.
	in.code = r.pick(CODES);
	// Small offsets, boundary values and arbitrary words are equally likely. Purely random 32-bit
	// offsets would nearly all miss packets this short.
	switch (r.below(3)) {
	case 0:
		in.k = r.below(40);
		break;
	case 1:
		in.k = special[r.below(sizeof special / sizeof special[0])];
		break;
	default:
		in.k = r.next();
		break;
	}
	// The number of instructions behind this one. The caller puts a return last and never asks for
	// that slot, so room is at least 1 and r.below gets a nonzero bound.
	uint32_t room = len - index - 1;
	if (BPF_CLASS(in.code) == BPF_LD || BPF_CLASS(in.code) == BPF_LDX || BPF_CLASS(in.code) == BPF_ST ||
	    BPF_CLASS(in.code) == BPF_STX) {
		// Scratch accesses are folded into the valid cells. Without this, most random values of k
		// would make the program invalid.
		if (BPF_MODE(in.code) == BPF_MEM || BPF_CLASS(in.code) == BPF_ST || BPF_CLASS(in.code) == BPF_STX)
			in.k %= BPF_MEMWORDS;
	} else if (BPF_CLASS(in.code) == BPF_JMP) {
		// A forward distance is at most room - 1, which reaches the last instruction: at index 1
		// of 5, distances 0 to 2 lead to 2 to 4. A backward one is 0 to index + 1, and the largest
		// leads to index 0.
		if (BPF_OP(in.code) == BPF_JA) {
			// Forward, or now and then backward as far as the start.
			in.k = r.below(5) == 0 ? (uint32_t)-(int32_t)r.below(index + 2) : r.below(room);
		} else {
			// The conditional distances are 8 bits wide, so the bound is capped at 256 to keep the
			// cast from cutting off a larger value.
			in.jt = (uint8_t)r.below(room < 256 ? room : 256);
			in.jf = (uint8_t)r.below(room < 256 ? room : 256);
		}
	}
	return in;
}

TEST(BpfTranslated, RandomValidPrograms)
{
	Rng r(2024);
	int kept = 0, tries = 0;
	// The cap on tries ends the loop even if hardly any program is valid, and the check on kept
	// afterwards reports that case.
	while (kept < 3000 && tries < 200000) {
		tries++;
		// Programs have 2 to 15 instructions, counting the return added at the end.
		uint32_t len = 2 + r.below(14);
		std::vector<bpf_insn> prog;
		for (uint32_t i = 0; i + 1 < len; i++)
			prog.push_back(random_insn(r, i, len));
		// Returning A exposes the computed value itself, whereas a constant shows only whether the
		// return was reached.
		prog.push_back(r.below(2) ? S(BPF_RET | BPF_A, 0) : S(BPF_RET | BPF_K, r.next()));
		if (!bpf_validate(prog.data(), (int)prog.size()))
			continue;
		kept++;
		// Every fiftieth kept program is tried at all cuts, 60 of the 3000, to bound the running
		// time.
		check_program(r, prog, 6, 48, kept % 50 == 0);
		if (HasFatalFailure())
			return;
	}
	EXPECT_EQ(kept, 3000);
}

// The savefile read loop runs the installed program's translation: the
// packets it hands out are those bpf_filter accepts; a new program replaces
// the old one, and an invalid one leaves it in place.
TEST(BpfTranslated, InstalledFilterInTheReadLoop)
{
	using namespace savefile_test;
	Rng r(5);
	Bytes b;
	classic_header(b);
	std::vector<std::vector<uint8_t>> frames;
	for (int i = 0; i < 200; i++) {
		// Room for an Ethernet header of 14 bytes, an IPv4 header of 20 and 8 bytes of transport
		// header, plus up to 29 more: 42 to 71 bytes.
		std::vector<uint8_t> f(14 + 20 + 8 + r.below(30));
		for (auto &c : f)
			c = (uint8_t)r.next();
		// Makes the frame IPv4 with a 20-byte header and a zero fragment offset, so that the port
		// tests apply to it and read at offsets 34 and 36.
		f[12] = 0x08, f[13] = 0x00, f[14] = 0x45, f[20] = 0, f[21] = 0;
		f[23] = r.below(2) ? 6 : 17;
		// The port goes into the source field at 34 or the destination field at 36, since the
		// expressions match either one.
		put_be(f, 34 + r.below(2) * 2, 2, r.below(3) == 0 ? 53 : 80);
		// About a quarter of the frames are cut at a random point, often before the ports, where
		// the filter has to reject.
		uint32_t caplen = r.below(4) == 0 ? r.below((uint32_t)f.size()) : (uint32_t)f.size();
		f.resize(caplen);
		frames.push_back(f);
		classic_record(b, 1, 0, caplen, caplen + 4, f);
	}
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	std::string path = dir.write("filtered.pcap", b.v);

	const char *const exprs[] = {"tcp port 80", "udp port 53"};
	std::vector<bpf_insn> progs[2];
	for (int i = 0; i < 2; i++) {
		progs[i] = compile(DLT_EN10MB, exprs[i], 1);
		ASSERT_FALSE(progs[i].empty());
	}
	// Counts the frames bpf_filter accepts. The wire length is the captured size plus 4, as
	// written in the records, so that both sides judge the same input.
	auto expected = [&](const std::vector<bpf_insn> &prog) {
		size_t n = 0;
		for (const auto &f : frames)
			n += bpf_filter(prog.data(), f.data(), (unsigned)f.size() + 4, (unsigned)f.size()) != 0;
		return n;
	};
	size_t want0 = expected(progs[0]), want1 = expected(progs[1]);
	// If both programs accepted equally many frames, the count at the end could not tell which of
	// them was in force.
	ASSERT_NE(want0, want1);
	ASSERT_GT(want0, 0u);

	char errbuf[TRAWL_ERRBUF_SIZE];
	// Install 1, then 0, then an invalid program (refused: 0 stays).
	trawl_t *p = trawl_open_offline(path.c_str(), errbuf);
	ASSERT_NE(p, nullptr) << errbuf;
	// These structures only point into the vectors, which keep ownership, so trawl_freecode must
	// not be called on them.
	bpf_program fp1 = {(unsigned)progs[1].size(), progs[1].data()};
	bpf_program fp0 = {(unsigned)progs[0].size(), progs[0].data()};
	// A lone load without a return at the end, which makes the program invalid.
	std::vector<bpf_insn> bad = {S(BPF_LD | BPF_IMM, 0)};
	bpf_program fpbad = {1, bad.data()};
	ASSERT_EQ(trawl_setfilter(p, &fp1), 0);
	ASSERT_EQ(trawl_setfilter(p, &fp0), 0);
	ASSERT_NE(p->fxcode, nullptr);
	EXPECT_EQ(bpf_xprog_is_native(p->fxcode), HAVE_NATIVE);
	EXPECT_EQ(trawl_setfilter(p, &fpbad), -1);
	EXPECT_STREQ(trawl_geterr(p), "BPF program is not valid");
	std::vector<Packet> got;
	EXPECT_EQ(trawl_loop(p, -1, collect, (unsigned char *)&got), 0);
	trawl_close(p);
	// The count and the loop below work together: every packet handed out is one the filter
	// accepts, and there are as many as it accepts in the whole file, so none is missing.
	EXPECT_EQ(got.size(), want0);
	for (const Packet &pk : got)
		EXPECT_NE(bpf_filter(progs[0].data(), pk.data.data(), pk.len, pk.caplen), 0u);
}

// The native code lives in pages that are executable and never writable,
// and the knob switches it off.
TEST(BpfTranslated, NativeCodePages)
{
	if (!HAVE_NATIVE)
		GTEST_SKIP() << "no native form on this machine";
	const std::vector<bpf_insn> prog = compile(DLT_EN10MB, "tcp port 80 or udp port 53", 1);
	ASSERT_FALSE(prog.empty());
	Machines m = translate_both(prog);
	ASSERT_NE(m.native, nullptr);
	ASSERT_TRUE(bpf_xprog_is_native(m.native.get()));
	EXPECT_FALSE(bpf_xprog_is_native(m.threaded.get()));
	bpf_native n;
	// Builds the native form directly, because the entry address is needed below to find its
	// mapping.
	ASSERT_EQ(bpf_native_build(prog.data(), (unsigned)prog.size(), &n), 1);
	ASSERT_NE(n.fn, nullptr);
	// A TCP packet from port 0x3039 to port 80, cut right behind the ports at 38 bytes, so the
	// first half of the expression matches.
	const std::vector<uint8_t> pkt = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0x08, 0x00, 0x45, 0, 0, 40,
	    0, 0, 0, 0, 64, 6, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2, 0x30, 0x39, 0, 80};
	EXPECT_EQ(n.fn(pkt.data(), 60, (unsigned)pkt.size()),
	    bpf_filter(prog.data(), pkt.data(), 60, (unsigned)pkt.size()));
	// Without this, two results of 0 would count as agreement even though no accepting path had
	// run.
	EXPECT_NE(n.fn(pkt.data(), 60, (unsigned)pkt.size()), 0u);
	// The mapping that holds the entry, from the process's own map.
	const uintptr_t entry = reinterpret_cast<uintptr_t>(n.fn);
	FILE *maps = fopen("/proc/self/maps", "r");
	ASSERT_NE(maps, nullptr);
	char line[512];
	// Stays empty if no mapping holds the entry, and the comparison below then fails.
	std::string perms;
	while (fgets(line, sizeof line, maps) != nullptr) {
		unsigned long lo, hi;
		char pr[8];
		// Each line starts with the range and its permissions. The upper address is exclusive, and
		// %7s leaves room for the terminator in the 8 bytes.
		if (sscanf(line, "%lx-%lx %7s", &lo, &hi, pr) == 3 && entry >= lo && entry < hi) {
			perms = pr;
			break;
		}
	}
	fclose(maps);
	// Readable, not writable, executable and private.
	EXPECT_EQ(perms, "r-xp");
	// Freed only after the map has been read, since the entry address must still belong to live
	// code there. Freeing also has to clear fn.
	bpf_native_free(&n);
	EXPECT_EQ(n.fn, nullptr);
	// Off, the knob gives the threaded form alone.
	int was = bpf_xprog_set_native(0);
	Xprog off(bpf_xprog_build(prog.data(), (unsigned)prog.size()));
	bpf_xprog_set_native(was);
	ASSERT_NE(off, nullptr);
	EXPECT_FALSE(bpf_xprog_is_native(off.get()));
}

} // namespace

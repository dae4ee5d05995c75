// The filter machine: evaluator, validator and the program listings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hex.h"
#include "trawl.h"

namespace {

// Checks the classic BPF routines bpf_validate, bpf_filter, bpf_image and bpf_dump against fixed
// answers. Small builders assemble instructions into programs, and the table pairs each program
// with a packet and one expected number. The table test validates first and runs only what
// validation accepts, so one row covers both routines. Further tests feed the evaluator and the
// validator directly with null programs, bad counts and unknown codes. The remaining tests compare
// the printed text exactly, with stdout captured for the dumps. The cases share only constant
// data, so the tests can run in any order.
constexpr int64_t INVALID = -1;

// For instructions that don't branch on a condition, so both branch offsets are 0. JA is built
// with this too, because its distance sits in the 32-bit k and not in jt or jf.
bpf_insn S(uint16_t code, uint32_t k) { return bpf_insn{code, 0, 0, k}; }
// The offsets count from the following instruction: a jump at index 2 with jt 0 and jf 3 goes to 3
// or 6. They are 8 bits wide, so a conditional jump reaches at most 255 instructions past the next
// one.
bpf_insn J(uint16_t code, uint32_t k, uint8_t jt, uint8_t jf) { return bpf_insn{code, jt, jf, k}; }

// Shorthands for the codes used below.
enum : uint16_t {
	LD_IMM = BPF_LD | BPF_IMM, LDX_IMM = BPF_LDX | BPF_IMM,
	LD_W = BPF_LD | BPF_W | BPF_ABS, LD_H = BPF_LD | BPF_H | BPF_ABS, LD_B = BPF_LD | BPF_B | BPF_ABS,
	LD_WI = BPF_LD | BPF_W | BPF_IND, LD_HI = BPF_LD | BPF_H | BPF_IND, LD_BI = BPF_LD | BPF_B | BPF_IND,
	LD_MEM = BPF_LD | BPF_MEM, LDX_MEM = BPF_LDX | BPF_MEM,
	LD_LEN = BPF_LD | BPF_LEN, LDX_LEN = BPF_LDX | BPF_LEN, LDX_MSH = BPF_LDX | BPF_B | BPF_MSH,
	ST = BPF_ST, STX = BPF_STX,
	RET_K = BPF_RET | BPF_K, RET_A = BPF_RET | BPF_A,
	TAX = BPF_MISC | BPF_TAX, TXA = BPF_MISC | BPF_TXA,
	JA = BPF_JMP | BPF_JA,
	JEQ_K = BPF_JMP | BPF_JEQ | BPF_K, JGT_K = BPF_JMP | BPF_JGT | BPF_K,
	JGE_K = BPF_JMP | BPF_JGE | BPF_K, JSET_K = BPF_JMP | BPF_JSET | BPF_K,
	JEQ_X = BPF_JMP | BPF_JEQ | BPF_X, JGT_X = BPF_JMP | BPF_JGT | BPF_X,
	JGE_X = BPF_JMP | BPF_JGE | BPF_X, JSET_X = BPF_JMP | BPF_JSET | BPF_X,
};
// Joins an operation with its operand source, BPF_K for the constant k or BPF_X for the index
// register. BPF_NEG takes no operand, so its rows spell the code out instead.
constexpr uint16_t alu(uint16_t op, uint16_t src) { return BPF_ALU | op | src; }

// The loads read these offsets: 45 at 0, ff at 4, 10 at 7. A word at 3 is therefore 0x02ff807f,
// and the last offset where a word fits is 4.
const char *const PKT8 = "45 00 01 02 ff 80 7f 10";  // 8 bytes

struct Case {
	const char *name;
	std::vector<bpf_insn> prog;
	const char *packet;  // hex
	// Setting this apart from the packet's size shows which length an instruction uses: with 1514
	// here and 8 bytes captured, ld #pktlen gives 1514 while loads still stop at 8.
	unsigned wirelen;    // 0: the packet's own length
	// Signed and 64 bits wide so that it holds each 32-bit result and still has room for INVALID:
	// a run returning 0xffffffff is 4294967295 here, not -1.
	int64_t expect;      // result of the run, or INVALID for bpf_validate
};

// A program that computes A op= operand and returns A.
std::vector<bpf_insn> arith(uint32_t a, uint16_t code, uint32_t k, uint32_t x = 0)
{
	// X is set before A, and both before the tested operation, so the same four instructions serve
	// constant and register operands. For arith(100, div x, 0, 7), X is 7, A is 100 and the run
	// returns 14. A division by X = 0 returns 0 without reaching the final return.
	return {S(LDX_IMM, x), S(LD_IMM, a), S(code, k), S(RET_A, 0)};
}

// Jump test: returns 1 when the condition holds, 2 otherwise.
std::vector<bpf_insn> cond(uint32_t a, uint16_t code, uint32_t k, uint32_t x = 0)
{
	// The jump is at index 2, so a true condition goes to 3 and a false one to 4. Returning 2 and
	// not 0 for false keeps a failed comparison distinct from a rejected packet.
	return {S(LDX_IMM, x), S(LD_IMM, a), J(code, k, 0, 1), S(RET_K, 1), S(RET_K, 2)};
}

// The run ends at the first return, so a long program made this way tests only whether the
// validator accepts its length.
std::vector<bpf_insn> repeat_ret(size_t n)
{
	return std::vector<bpf_insn>(n, S(RET_K, 1));
}

// Scans the packet for a 0xff byte with a backward loop; ends by the bounds rule.
const std::vector<bpf_insn> scan_ff = {
	S(LDX_IMM, 0),              // 0
	S(LD_BI, 0),                // 1: loop head
	J(JEQ_K, 0xff, 4, 0),       // 2: found -> 7
	S(TXA, 0),                  // 3
	S(alu(BPF_ADD, BPF_K), 1),  // 4
	S(TAX, 0),                  // 5
	S(JA, (uint32_t)-6),        // 6: back to 1
	S(RET_K, 1),                // 7
};

// Must stay below scan_ff: both are initialized at start-up in order of definition, and two rows
// copy that program. Jump distances in k wrap as signed numbers: at index 5, 0xfffffffa is -6 and
// lands on 5 + 1 - 6 = 0, while 0xfffffff9 lands on -1 and is refused. Index sums wrap too: X =
// 0xffffffff plus 3 is offset 2, which holds 0x01. Some rows rely on A starting at 0, such as the
// jeq #0 that skips to the last return.
const std::vector<Case> cases = {
	// Returns.
	{"ret #0 rejects", {S(RET_K, 0)}, PKT8, 0, 0},
	{"ret #96 accepts with 96", {S(RET_K, 96)}, PKT8, 0, 96},
	{"ret a", {S(LD_IMM, 1234), S(RET_A, 0)}, PKT8, 0, 1234},

	// Packet loads: big-endian, unaligned, bounded by the captured length.
	{"ld word at 0", {S(LD_W, 0), S(RET_A, 0)}, PKT8, 0, 0x45000102},
	{"ld word unaligned", {S(LD_W, 3), S(RET_A, 0)}, PKT8, 0, 0x02ff807f},
	{"ld word at caplen-4", {S(LD_W, 4), S(RET_A, 0)}, PKT8, 0, 0xff807f10},
	{"ld word at caplen-3 rejects", {S(LD_W, 5), S(RET_K, 1)}, PKT8, 0, 0},
	{"ldh at caplen-2", {S(LD_H, 6), S(RET_A, 0)}, PKT8, 0, 0x7f10},
	{"ldh at caplen-1 rejects", {S(LD_H, 7), S(RET_K, 1)}, PKT8, 0, 0},
	{"ldb last byte", {S(LD_B, 7), S(RET_A, 0)}, PKT8, 0, 0x10},
	{"ldb at caplen rejects", {S(LD_B, 8), S(RET_K, 1)}, PKT8, 0, 0},
	{"ld at 0xffffffff rejects", {S(LD_W, 0xffffffff), S(RET_K, 1)}, PKT8, 0, 0},
	{"ldb at 0xffffffff rejects", {S(LD_B, 0xffffffff), S(RET_K, 1)}, PKT8, 0, 0},
	{"ldb on empty capture rejects", {S(LD_B, 0), S(RET_K, 1)}, "", 60, 0},
	{"wire length beyond capture does not widen loads", {S(LD_B, 8), S(RET_K, 1)}, PKT8, 1500, 0},
	{"ld [x+k]", {S(LDX_IMM, 2), S(LD_WI, 1), S(RET_A, 0)}, PKT8, 0, 0x02ff807f},
	{"ldh [x+k]", {S(LDX_IMM, 4), S(LD_HI, 2), S(RET_A, 0)}, PKT8, 0, 0x7f10},
	{"ldb [x+k]", {S(LDX_IMM, 3), S(LD_BI, 2), S(RET_A, 0)}, PKT8, 0, 0x80},
	{"ld [x+k] past end rejects", {S(LDX_IMM, 3), S(LD_WI, 2), S(RET_K, 1)}, PKT8, 0, 0},
	{"x+k wrapping to 0xffffffff rejects", {S(LDX_IMM, 0xfffffffe), S(LD_BI, 1), S(RET_K, 1)}, PKT8, 0, 0},
	{"x+k wrapping past 2^32 reads offset 2", {S(LDX_IMM, 0xffffffff), S(LD_BI, 3), S(RET_A, 0)}, PKT8, 0, 0x01},
	{"x+k wrapping, word straddles 2^32 rejects", {S(LDX_IMM, 0xfffffffe), S(LD_WI, 0), S(RET_K, 1)}, PKT8, 0, 0},
	{"ldxb 4*([0]&0xf)", {S(LDX_MSH, 0), S(TXA, 0), S(RET_A, 0)}, PKT8, 0, 20},
	{"ldxb uses low nibble only", {S(LDX_MSH, 4), S(TXA, 0), S(RET_A, 0)}, PKT8, 0, 60},
	{"ldxb at caplen rejects", {S(LDX_MSH, 8), S(RET_K, 1)}, PKT8, 0, 0},
	{"ld #pktlen is the wire length", {S(LD_LEN, 0), S(RET_A, 0)}, PKT8, 1514, 1514},
	{"ldx len is the wire length", {S(LDX_LEN, 0), S(TXA, 0), S(RET_A, 0)}, PKT8, 60, 60},
	{"ld #k / ldx #k", {S(LDX_IMM, 7), S(LD_IMM, 0x80000000), S(alu(BPF_ADD, BPF_X), 0), S(RET_A, 0)}, PKT8, 0, 0x80000007},

	// Scratch cells.
	{"st / ld M[]", {S(LD_IMM, 11), S(ST, 15), S(LD_IMM, 0), S(LD_MEM, 15), S(RET_A, 0)}, PKT8, 0, 11},
	{"stx / ldx M[]", {S(LDX_IMM, 12), S(STX, 0), S(LDX_IMM, 0), S(LDX_MEM, 0), S(TXA, 0), S(RET_A, 0)}, PKT8, 0, 12},
	{"a cell never stored reads 0", {S(LD_MEM, 5), S(alu(BPF_ADD, BPF_K), 7), S(RET_A, 0)}, PKT8, 0, 7},
	{"ld M[16] is invalid", {S(LD_MEM, 16), S(RET_A, 0)}, PKT8, 0, INVALID},
	{"ldx M[16] is invalid", {S(LDX_MEM, 16), S(RET_A, 0)}, PKT8, 0, INVALID},
	{"st M[16] is invalid", {S(ST, 16), S(RET_A, 0)}, PKT8, 0, INVALID},
	{"stx M[0x80000000] is invalid", {S(STX, 0x80000000), S(RET_A, 0)}, PKT8, 0, INVALID},

	// Arithmetic: unsigned, modulo 2^32.
	{"add #k", arith(5, alu(BPF_ADD, BPF_K), 3), PKT8, 0, 8},
	{"add wraps", arith(0xffffffff, alu(BPF_ADD, BPF_K), 2), PKT8, 0, 1},
	{"sub #k wraps", arith(0, alu(BPF_SUB, BPF_K), 1), PKT8, 0, 0xffffffff},
	{"sub x", arith(10, alu(BPF_SUB, BPF_X), 0, 4), PKT8, 0, 6},
	{"mul keeps low 32 bits", arith(0x10001, alu(BPF_MUL, BPF_K), 0x10001), PKT8, 0, 0x20001},
	{"mul x", arith(6, alu(BPF_MUL, BPF_X), 0, 7), PKT8, 0, 42},
	{"div #k truncates, unsigned", arith(0xfffffff0, alu(BPF_DIV, BPF_K), 3), PKT8, 0, 0x55555550},
	{"div x", arith(100, alu(BPF_DIV, BPF_X), 0, 7), PKT8, 0, 14},
	{"div by x = 0 rejects", arith(100, alu(BPF_DIV, BPF_X), 0, 0), PKT8, 0, 0},
	{"div by #0 is invalid", arith(100, alu(BPF_DIV, BPF_K), 0), PKT8, 0, INVALID},
	{"or #k", arith(0xf0, alu(BPF_OR, BPF_K), 0x0f), PKT8, 0, 0xff},
	{"or x", arith(0x100, alu(BPF_OR, BPF_X), 0, 1), PKT8, 0, 0x101},
	{"and #k", arith(0xabcd, alu(BPF_AND, BPF_K), 0xff0), PKT8, 0, 0xbc0},
	{"and x", arith(0xabcd, alu(BPF_AND, BPF_X), 0, 0xf), PKT8, 0, 0xd},
	{"lsh #k", arith(3, alu(BPF_LSH, BPF_K), 4), PKT8, 0, 48},
	{"lsh #33 shifts by 1", arith(3, alu(BPF_LSH, BPF_K), 33), PKT8, 0, 6},
	{"lsh x = 32 shifts by 0", arith(3, alu(BPF_LSH, BPF_X), 0, 32), PKT8, 0, 3},
	{"rsh #k is logical", arith(0x80000000, alu(BPF_RSH, BPF_K), 31), PKT8, 0, 1},
	{"rsh x", arith(0x80000000, alu(BPF_RSH, BPF_X), 0, 4), PKT8, 0, 0x08000000},
	{"neg", arith(1, BPF_ALU | BPF_NEG, 0), PKT8, 0, 0xffffffff},
	{"tax / txa", {S(LD_IMM, 9), S(TAX, 0), S(LD_IMM, 0), S(TXA, 0), S(RET_A, 0)}, PKT8, 0, 9},

	// Jumps: unsigned comparisons, both branches.
	{"jeq #k holds", cond(5, JEQ_K, 5), PKT8, 0, 1},
	{"jeq #k fails", cond(5, JEQ_K, 6), PKT8, 0, 2},
	{"jgt #k is unsigned", cond(0xffffffff, JGT_K, 1), PKT8, 0, 1},
	{"jgt #k equal fails", cond(5, JGT_K, 5), PKT8, 0, 2},
	{"jge #k equal holds", cond(5, JGE_K, 5), PKT8, 0, 1},
	{"jge #k fails", cond(4, JGE_K, 5), PKT8, 0, 2},
	{"jset #k holds", cond(0x12, JSET_K, 0x02), PKT8, 0, 1},
	{"jset #k fails", cond(0x12, JSET_K, 0x01), PKT8, 0, 2},
	{"jeq x", cond(7, JEQ_X, 0, 7), PKT8, 0, 1},
	{"jgt x is unsigned", cond(1, JGT_X, 0, 0x80000000), PKT8, 0, 2},
	{"jge x", cond(8, JGE_X, 0, 8), PKT8, 0, 1},
	{"jset x", cond(8, JSET_X, 0, 7), PKT8, 0, 2},
	{"ja forward", {S(JA, 1), S(RET_K, 1), S(RET_K, 2)}, PKT8, 0, 2},
	{"backward loop finds 0xff", scan_ff, PKT8, 0, 1},
	{"backward loop ends by the bounds rule", scan_ff, "01 02 03", 0, 0},
	{"loop that never ends is cut off", {S(JA, 0xffffffff), S(RET_K, 1)}, PKT8, 0, 0},

	// Validation.
	{"empty program is invalid", {}, PKT8, 0, INVALID},
	{"last instruction not a return", {S(LD_IMM, 1)}, PKT8, 0, INVALID},
	{"4096 instructions are allowed", repeat_ret(BPF_MAXINSNS), PKT8, 0, 1},
	{"4097 instructions are allowed too", repeat_ret(BPF_MAXINSNS + 1), PKT8, 0, 1},
	{"100000 instructions are allowed", repeat_ret(100000), PKT8, 0, 1},
	{"jt past the end", {J(JEQ_K, 0, 1, 0), S(RET_K, 1)}, PKT8, 0, INVALID},
	{"jf past the end", {J(JGT_K, 0, 0, 1), S(RET_K, 1)}, PKT8, 0, INVALID},
	{"jt to the last instruction", {J(JEQ_K, 0, 1, 0), S(RET_K, 1), S(RET_K, 2)}, PKT8, 0, 2},
	{"ja past the end", {S(JA, 1), S(RET_K, 1)}, PKT8, 0, INVALID},
	{"ja far past the end", {S(JA, 0x7fffffff), S(RET_K, 1)}, PKT8, 0, INVALID},
	{"ja at 5 to index -1", {S(LD_IMM, 0), S(LD_IMM, 0), S(LD_IMM, 0), S(LD_IMM, 0), S(LD_IMM, 0),
	                         S(JA, 0xfffffff9), S(RET_K, 1)}, PKT8, 0, INVALID},
	{"ja at 5 to index 0", {J(JEQ_K, 0, 5, 0), S(LD_IMM, 0), S(LD_IMM, 0), S(LD_IMM, 0), S(LD_IMM, 0),
	                        S(JA, 0xfffffffa), S(RET_K, 1)}, PKT8, 0, 1},
	{"unknown code 0x18 (ld with size 0x18)", {S(0x18, 0), S(RET_K, 1)}, PKT8, 0, INVALID},
	{"unknown code 0xc0 (load mode 0xc0)", {S(0xc0, 0), S(RET_K, 1)}, PKT8, 0, INVALID},
	{"unknown code 0x0e (ret x)", {S(RET_K, 1), S(0x0e, 0)}, PKT8, 0, INVALID},
	{"unknown code 0x94 (alu op 0x90)", {S(0x94, 3), S(RET_K, 1)}, PKT8, 0, INVALID},
	{"unknown code 0x55 (jump op 0x50)", {S(0x55, 0), S(RET_K, 1)}, PKT8, 0, INVALID},
	{"unknown code 0x106 (beyond 8 bits)", {S(0x106, 1)}, PKT8, 0, INVALID},
	{"unknown code 0x0f (misc op 0x08)", {S(0x0f, 0), S(RET_K, 1)}, PKT8, 0, INVALID},
};

TEST(BpfFilter, Table)
{
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// An empty vector's data() may or may not be null, so the empty program is passed as an
		// explicit null with count 0.
		const int valid = bpf_validate(c.prog.empty() ? nullptr : c.prog.data(), (int)c.prog.size());
		if (c.expect == INVALID) {
			EXPECT_EQ(valid, 0);
			// A refused program must not go on to bpf_filter: its jumps or cell numbers may be out
			// of range.
			continue;
		}
		// A fatal check, since running a program the validator refused would be unsound. It ends
		// the whole test, so the rows after it are not tried.
		ASSERT_EQ(valid, 1);
		std::vector<unsigned char> pkt = from_hex(c.packet);
		// Keep a guard byte after the capture so a read past caplen would be
		// seen (and caught by the sanitizer if it went further).
		std::vector<unsigned char> buf = pkt;
		// The value differs from 0xff, so scan_ff can't take the guard for a match. It also leaves
		// the buffer non-empty when the packet is "", so data() points at real storage.
		buf.push_back(0xee);
		// Taken from pkt, not buf, so that the guard byte lies outside the captured length.
		const unsigned caplen = (unsigned)pkt.size();
		const unsigned wirelen = c.wirelen ? c.wirelen : caplen;
		// The wire length comes before the captured length; swapping them would let loads run past
		// the buffer in rows with a large wire length. The unsigned result widens without sign
		// extension, so it compares correctly with expect.
		EXPECT_EQ((int64_t)bpf_filter(c.prog.data(), buf.data(), wirelen, caplen), c.expect);
	}
}

TEST(BpfFilter, NullProgramAcceptsEverything)
{
	const unsigned char pkt[4] = {1, 2, 3, 4};
	EXPECT_EQ(bpf_filter(nullptr, pkt, 4, 4), 0xffffffffu);
	// With no packet and zero lengths the answer is the same, so accepting must not depend on
	// reading any data.
	EXPECT_EQ(bpf_filter(nullptr, nullptr, 0, 0), 0xffffffffu);
}

TEST(BpfFilter, ValidateRefusesBadCounts)
{
	// A valid one-instruction program, so in the checks below the count alone decides the result.
	const bpf_insn ret = S(RET_K, 1);
	EXPECT_EQ(bpf_validate(&ret, 1), 1);
	EXPECT_EQ(bpf_validate(&ret, 0), 0);
	EXPECT_EQ(bpf_validate(&ret, -1), 0);
}

// Codes outside the instruction set never reach the evaluator through a
// validated program; fed directly, they reject instead of misbehaving.
TEST(BpfFilter, UnknownCodeRejects)
{
	const unsigned char pkt[4] = {1, 2, 3, 4};
	for (uint16_t code : {0x18, 0x0e, 0x94, 0xc0, 0x55, 0x0f}) {
		SCOPED_TRACE(code);
		// The return of 1 behind the unknown code tells rejecting from skipping: an evaluator that
		// ignored the code would go on and return 1 instead of 0.
		const bpf_insn prog[] = {S(code, 0), S(RET_K, 1)};
		EXPECT_EQ(bpf_filter(prog, pkt, 4, 4), 0u);
	}
}

// The validator accepts exactly the 45 codes: each code 0..0xffff is valid
// alone before a return iff it is one of them (operands chosen harmless).
TEST(BpfFilter, ValidatorKnowsExactlyTheInstructionSet)
{
	int known = 0;
	// The counter is wider than the code, because a 16-bit one would wrap from 0xffff to 0 and
	// never leave the loop.
	for (unsigned code = 0; code <= 0xffff; code++) {
		// An operand of 1 suits each kind of code: it is a nonzero divisor, a scratch cell below
		// 16 and a short jump. JA with 1 goes from index 0 to index 2, which is why a second
		// return follows.
		bpf_insn prog[] = {S((uint16_t)code, 1), S(RET_K, 1), S(RET_K, 1)};
		if (bpf_validate(prog, 3))
			known++;
	}
	// The sum is 9 ld, 4 ldx, 2 stores, 17 arithmetic (eight operations with two sources each,
	// plus neg), 9 jumps (ja, and four comparisons with two sources each), 2 returns, and tax and
	// txa.
	EXPECT_EQ(known, 45);
}

struct ImageCase {
	bpf_insn insn;
	// The instruction's index in its program, not a count. It is printed in parentheses, and jump
	// targets are worked out from it.
	int n;
	const char *text;
};

TEST(BpfImage, Forms)
{
	// Jumps print absolute targets, index + 1 + offset: ja 2 at index 3 shows 6, and offset 255 at
	// index 1000 shows 1256. The number format depends on the operation: add shows 0xffffffff as
	// #-1, while and, or and the comparisons use hex, so jgt 1500 reads #0x5dc. The ldx length
	// load prints as unimp although the evaluator runs it.
	const ImageCase images[] = {
		{S(LD_IMM, 0x800), 0, "(000) ld       #0x800"},
		{S(LDX_IMM, 0xffffffff), 1, "(001) ldx      #0xffffffff"},
		{S(ST, 3), 2, "(002) st       M[3]"},
		{S(STX, 15), 3, "(003) stx      M[15]"},
		{S(LD_MEM, 1), 4, "(004) ld       M[1]"},
		{S(LDX_MEM, 2), 5, "(005) ldx      M[2]"},
		{S(alu(BPF_ADD, BPF_K), 0xffffffff), 6, "(006) add      #-1"},
		{S(alu(BPF_SUB, BPF_X), 0), 7, "(007) sub      x"},
		{S(alu(BPF_AND, BPF_K), 0x1fff), 8, "(008) and      #0x1fff"},
		{S(alu(BPF_OR, BPF_K), 0x10), 9, "(009) or       #0x10"},
		{S(alu(BPF_LSH, BPF_K), 2), 10, "(010) lsh      #2"},
		{S(alu(BPF_RSH, BPF_X), 0), 11, "(011) rsh      x"},
		{S(alu(BPF_MUL, BPF_K), 4), 12, "(012) mul      #4"},
		{S(alu(BPF_DIV, BPF_K), 8), 13, "(013) div      #8"},
		{S(BPF_ALU | BPF_NEG, 0), 14, "(014) neg      "},
		{S(RET_K, 262144), 15, "(015) ret      #262144"},
		{S(RET_A, 0), 16, "(016) ret      "},
		{S(TAX, 0), 17, "(017) tax      "},
		{S(TXA, 0), 18, "(018) txa      "},
		{S(LD_H, 12), 19, "(019) ldh      [12]"},
		{S(LD_W, 26), 20, "(020) ld       [26]"},
		{S(LD_B, 23), 21, "(021) ldb      [23]"},
		{S(LD_HI, 14), 22, "(022) ldh      [x + 14]"},
		{S(LD_WI, 16), 23, "(023) ld       [x + 16]"},
		{S(LD_BI, 13), 24, "(024) ldb      [x + 13]"},
		{S(LDX_MSH, 14), 25, "(025) ldxb     4*([14]&0xf)"},
		{S(LD_LEN, 0), 26, "(026) ld       #pktlen"},
		{S(LDX_LEN, 0), 27, "(027) unimp    0x81"},
		{S(0x18, 0), 28, "(028) unimp    0x18"},
		{S(JA, 2), 3, "(003) ja       6"},
		{S(JA, 0xfffffffa), 5, "(005) ja       0"},
		{J(JEQ_K, 0x800, 0, 3), 2, "(002) jeq      #0x800           jt 3\tjf 6"},
		{J(JGT_K, 1500, 1, 0), 4, "(004) jgt      #0x5dc           jt 6\tjf 5"},
		{J(JGE_X, 0, 2, 2), 7, "(007) jge      x                jt 10\tjf 10"},
		{J(JSET_K, 0x1fff, 4, 0), 20, "(020) jset     #0x1fff          jt 25\tjf 21"},
		{J(JEQ_X, 0, 255, 255), 1000, "(1000) jeq      x                jt 1256\tjf 1256"},
	};
	// The comparison is exact, so the padding after operand-less names such as "ret" and "tax" is
	// part of the expected text.
	for (const ImageCase &c : images)
		EXPECT_STREQ(bpf_image(&c.insn, c.n), c.text);
}

std::string dump(const std::vector<bpf_insn> &insns, int option)
{
	// The program only borrows the vector's storage, so it must not outlive insns. The cast is
	// needed because bpf_program holds a non-const pointer.
	bpf_program prog{(unsigned)insns.size(), const_cast<bpf_insn *>(insns.data())};
	testing::internal::CaptureStdout();
	bpf_dump(&prog, option);
	// bpf_dump's output may still sit in the stdio buffer, so it is flushed while stdout is still
	// redirected.
	fflush(stdout);
	return testing::internal::GetCapturedStdout();
}

TEST(BpfDump, ThreeForms)
{
	const std::vector<bpf_insn> prog = {
		S(LD_H, 12), J(JEQ_K, 0x800, 0, 1), S(RET_K, 96), S(RET_K, 0),
	};
	const char *listing =
		"(000) ldh      [12]\n"
		"(001) jeq      #0x800           jt 2\tjf 3\n"
		"(002) ret      #96\n"
		"(003) ret      #0\n";
	EXPECT_EQ(dump(prog, 0), listing);
	// Options 0 and 1 give the same listing, where the jump's offsets 0 and 1 at index 1 appear as
	// targets 2 and 3.
	EXPECT_EQ(dump(prog, 1), listing);
	// Here the jump keeps its raw offsets 0 and 1. Each row has the field order of bpf_insn: code,
	// jt, jf, k.
	const char *array =
		"{ 0x28, 0, 0, 0x0000000c },\n"
		"{ 0x15, 0, 1, 0x00000800 },\n"
		"{ 0x6, 0, 0, 0x00000060 },\n"
		"{ 0x6, 0, 0, 0x00000000 },\n";
	EXPECT_EQ(dump(prog, 2), array);
	// The same fields in decimal, after a first line with the instruction count: 0x28 becomes 40,
	// 0x15 becomes 21 and 0x800 becomes 2048.
	const char *decimal =
		"4\n"
		"40 0 0 12\n"
		"21 0 1 2048\n"
		"6 0 0 96\n"
		"6 0 0 0\n";
	EXPECT_EQ(dump(prog, 3), decimal);
	// A value above 3 gives the decimal form as well, not an error or empty output.
	EXPECT_EQ(dump(prog, 5), decimal);
}

}  // namespace

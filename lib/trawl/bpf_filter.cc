/*
 * The filter machine: the evaluator that runs a classic BPF program over one
 * packet, and the validator every program passes before it is installed.
 *
 * Machine state for one run: accumulator A, index register X and 16 scratch
 * cells, all 32-bit.  Packet loads are big-endian, need no alignment and end
 * the run with 0 (reject) when any byte lies past the captured length.
 */
#include <stdint.h>
#include <string.h>

#include "trawl.h"

namespace {

enum bpf_opcode : uint16_t {
#define BPF_OPCODE(name, code, mnem, form) OP_##name = code,
#include "bpf-ops.def"
#undef BPF_OPCODE
};

constexpr bool is_known_code(unsigned code)
{
	switch (code) {
#define BPF_OPCODE(name, code, mnem, form) case code:
#include "bpf-ops.def"
#undef BPF_OPCODE
		return true;
	default:
		return false;
	}
}

constexpr int count_codes()
{
	int n = 0;
#define BPF_OPCODE(name, code, mnem, form) ++n;
#include "bpf-ops.def"
#undef BPF_OPCODE
	return n;
}
static_assert(count_codes() == 45, "the machine executes exactly 45 opcodes");

/* Reads `size` bytes at offset `o`, if all of them were captured. */
inline bool load_bytes(const unsigned char *p, uint32_t buflen, uint32_t o, uint32_t size,
    uint32_t *out)
{
	if (o > buflen || size > buflen - o)
		return false;
	// Sizes are constants at every call: one load and a byte swap.
	if (size == 4) {
		uint32_t w;
		memcpy(&w, p + o, 4);
		*out = __builtin_bswap32(w);
	} else if (size == 2) {
		uint16_t h;
		memcpy(&h, p + o, 2);
		*out = __builtin_bswap16(h);
	} else {
		*out = p[o];
	}
	return true;
}

} // namespace

/*
 * Runs the program over one packet.  Every failure inside the run (a load past
 * the captured bytes, a division by a zero X, a code the machine does not
 * know) rejects the packet with 0.
 *
 * Scratch cells start at 0 in every run, so a load from a cell no instruction
 * stored reads 0, never a value left over from somewhere else.
 *
 * Unconditional jumps may go backward (the protocol-chain loop).  Such a loop
 * that advances through the packet ends through the bounds rule within
 * buflen + 1 passes; a run that takes more backward jumps than that can only
 * be a loop that never ends, and is cut off with 0.
 */
extern "C" unsigned int bpf_filter(const struct bpf_insn *pc, const unsigned char *p,
    unsigned int wirelen, unsigned int buflen)
{
	if (pc == nullptr)
		return 0xffffffffu;

	uint32_t A = 0, X = 0;
	uint32_t mem[BPF_MEMWORDS];
	memset(mem, 0, sizeof mem);
	uint64_t back_jumps_left = (uint64_t)buflen + 1;
	uint32_t v;

#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
	for (;; ++pc) {
		const uint32_t k = pc->k;
		switch (static_cast<bpf_opcode>(pc->code)) {
		case OP_RET_K:
			return k;
		case OP_RET_A:
			return A;

		case OP_LD_W_ABS:
			if (!load_bytes(p, buflen, k, 4, &v))
				return 0;
			A = v;
			continue;
		case OP_LD_H_ABS:
			if (!load_bytes(p, buflen, k, 2, &v))
				return 0;
			A = v;
			continue;
		case OP_LD_B_ABS:
			if (!load_bytes(p, buflen, k, 1, &v))
				return 0;
			A = v;
			continue;
		case OP_LD_W_IND:
			if (!load_bytes(p, buflen, X + k, 4, &v))
				return 0;
			A = v;
			continue;
		case OP_LD_H_IND:
			if (!load_bytes(p, buflen, X + k, 2, &v))
				return 0;
			A = v;
			continue;
		case OP_LD_B_IND:
			if (!load_bytes(p, buflen, X + k, 1, &v))
				return 0;
			A = v;
			continue;
		case OP_LDX_MSH:
			if (!load_bytes(p, buflen, k, 1, &v))
				return 0;
			X = (v & 0x0f) << 2;
			continue;
		case OP_LD_LEN:
			A = wirelen;
			continue;
		case OP_LDX_LEN:
			X = wirelen;
			continue;
		case OP_LD_IMM:
			A = k;
			continue;
		case OP_LDX_IMM:
			X = k;
			continue;
		case OP_LD_MEM:
			if (k >= BPF_MEMWORDS)
				return 0;
			A = mem[k];
			continue;
		case OP_LDX_MEM:
			if (k >= BPF_MEMWORDS)
				return 0;
			X = mem[k];
			continue;
		case OP_ST:
			if (k >= BPF_MEMWORDS)
				return 0;
			mem[k] = A;
			continue;
		case OP_STX:
			if (k >= BPF_MEMWORDS)
				return 0;
			mem[k] = X;
			continue;

		case OP_JA:
			if ((int32_t)k < 0 && back_jumps_left-- == 0)
				return 0;
			pc += (int32_t)k;
			continue;
		case OP_JGT_K:
			pc += (A > k) ? pc->jt : pc->jf;
			continue;
		case OP_JGE_K:
			pc += (A >= k) ? pc->jt : pc->jf;
			continue;
		case OP_JEQ_K:
			pc += (A == k) ? pc->jt : pc->jf;
			continue;
		case OP_JSET_K:
			pc += (A & k) ? pc->jt : pc->jf;
			continue;
		case OP_JGT_X:
			pc += (A > X) ? pc->jt : pc->jf;
			continue;
		case OP_JGE_X:
			pc += (A >= X) ? pc->jt : pc->jf;
			continue;
		case OP_JEQ_X:
			pc += (A == X) ? pc->jt : pc->jf;
			continue;
		case OP_JSET_X:
			pc += (A & X) ? pc->jt : pc->jf;
			continue;

		case OP_ADD_X:
			A += X;
			continue;
		case OP_SUB_X:
			A -= X;
			continue;
		case OP_MUL_X:
			A *= X;
			continue;
		case OP_DIV_X:
			if (X == 0)
				return 0;
			A /= X;
			continue;
		case OP_AND_X:
			A &= X;
			continue;
		case OP_OR_X:
			A |= X;
			continue;
		case OP_LSH_X:
			A <<= (X & 31);
			continue;
		case OP_RSH_X:
			A >>= (X & 31);
			continue;
		case OP_ADD_K:
			A += k;
			continue;
		case OP_SUB_K:
			A -= k;
			continue;
		case OP_MUL_K:
			A *= k;
			continue;
		case OP_DIV_K:
			if (k == 0)
				return 0;
			A /= k;
			continue;
		case OP_AND_K:
			A &= k;
			continue;
		case OP_OR_K:
			A |= k;
			continue;
		case OP_LSH_K:
			A <<= (k & 31);
			continue;
		case OP_RSH_K:
			A >>= (k & 31);
			continue;
		case OP_NEG:
			A = 0u - A;
			continue;

		case OP_TAX:
			X = A;
			continue;
		case OP_TXA:
			A = X;
			continue;
		}
		/* A code outside the instruction set. */
		return 0;
	}
#pragma GCC diagnostic pop
}

/*
 * Answers whether a program may be run: 1 if so, 0 if not.  Refused are an
 * empty program, a code outside the instruction set, a scratch
 * cell past the 16, a division by the constant 0, a jump that leaves the
 * program, and a program whose last instruction is not a return.
 */
extern "C" int bpf_validate(const struct bpf_insn *f, int len)
{
	if (f == nullptr || len < 1)
		return 0;

	const uint32_t count = (uint32_t)len;
	for (uint32_t i = 0; i < count; i++) {
		const struct bpf_insn *p = &f[i];
		if (!is_known_code(p->code))
			return 0;
		switch (BPF_CLASS(p->code)) {
		case BPF_LD:
		case BPF_LDX:
			if (BPF_MODE(p->code) == BPF_MEM && p->k >= BPF_MEMWORDS)
				return 0;
			break;
		case BPF_ST:
		case BPF_STX:
			if (p->k >= BPF_MEMWORDS)
				return 0;
			break;
		case BPF_ALU:
			if (BPF_OP(p->code) == BPF_DIV && BPF_SRC(p->code) == BPF_K && p->k == 0)
				return 0;
			break;
		case BPF_JMP:
			if (BPF_OP(p->code) == BPF_JA) {
				/* Modulo 2^32: a negative k may go back as far as index 0. */
				if (i + 1 + p->k >= count)
					return 0;
			} else if (i + 1 + p->jt >= count || i + 1 + p->jf >= count) {
				return 0;
			}
			break;
		default:
			break;
		}
	}
	return BPF_CLASS(f[len - 1].code) == BPF_RET;
}

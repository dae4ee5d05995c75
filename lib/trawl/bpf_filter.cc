/*
 * The filter machine: the evaluator that runs a classic BPF program over one
 * packet, and the validator every program passes before it is installed.
 *
 * Machine state for one run: accumulator A, index register X and 16 scratch
 * cells, all 32-bit.  Packet loads are big-endian, need no alignment and end
 * the run with 0 (reject) when any byte lies past the captured length.
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "bpf-jit.h"
#include "trawl-int.h"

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

/*
 * The translated machine.  A program installed on a handle has passed
 * bpf_validate; it is translated once, then, into an array of decoded
 * operations that the read loops run instead of the instructions:
 *
 * - one operation per instruction, at the same index, so that every jump
 *   target keeps its meaning; jump targets become byte offsets into the
 *   array;
 * - absolute loads carry the end of their bytes (k + size), so that the
 *   bounds test is one comparison with the captured length; a load whose end
 *   passes 2^32 can never succeed and becomes "return 0";
 * - a packet load followed by a conditional jump on a constant (the
 *   "ldh [12]; jeq #0x800" shape most compiled filters are made of) becomes
 *   one operation at the load's index that loads, compares and jumps as the
 *   jump would.  The jump keeps its own plain operation at the next index,
 *   for the jumps that land on it;
 * - the checks that validation made for good (scratch cell numbers, division
 *   by a constant 0, codes outside the set, targets past the end) are gone.
 *
 * Dispatch is threaded: each operation holds the address of the code that
 * carries it out, and each such piece of code ends by jumping to the next
 * one's.  The results are those of bpf_filter for every packet, scratch
 * cells reading 0 until stored and backward jumps bounded as there.
 */
namespace {

#define XOP_FUSED_JUMPS(LOAD) LOAD(JEQ) LOAD(JGT) LOAD(JGE) LOAD(JSET)
#define XOP_FUSED(J) \
	J(W_ABS) J(H_ABS) J(B_ABS) J(W_IND) J(H_IND) J(B_IND) J(MSH_W_IND) J(MSH_H_IND) J(MSH_B_IND)

enum xop_code : uint32_t {
	X_RET_K, X_RET_A,
	X_LD_W_ABS, X_LD_H_ABS, X_LD_B_ABS, X_LD_W_IND, X_LD_H_IND, X_LD_B_IND, X_LDX_MSH,
	X_LD_LEN, X_LDX_LEN, X_LD_IMM, X_LDX_IMM, X_LD_MEM, X_LDX_MEM, X_ST, X_STX,
	X_JA, X_JA_BACK,
	X_JGT_K, X_JGE_K, X_JEQ_K, X_JSET_K, X_JGT_X, X_JGE_X, X_JEQ_X, X_JSET_X,
	X_ADD_X, X_SUB_X, X_MUL_X, X_DIV_X, X_AND_X, X_OR_X, X_LSH_X, X_RSH_X,
	X_ADD_K, X_SUB_K, X_MUL_K, X_DIV_K, X_AND_K, X_OR_K, X_LSH_K, X_RSH_K, X_NEG,
	X_TAX, X_TXA,
#define XOP_ENUM_J(LD) XOP_FUSED_JUMPS(XOP_ENUM_LD_##LD)
#define XOP_FUSED_ENUM(LD, J) X_##LD##_##J,
#define XOP_ENUM_LD_W_ABS(J) XOP_FUSED_ENUM(W_ABS, J)
#define XOP_ENUM_LD_H_ABS(J) XOP_FUSED_ENUM(H_ABS, J)
#define XOP_ENUM_LD_B_ABS(J) XOP_FUSED_ENUM(B_ABS, J)
#define XOP_ENUM_LD_W_IND(J) XOP_FUSED_ENUM(W_IND, J)
#define XOP_ENUM_LD_H_IND(J) XOP_FUSED_ENUM(H_IND, J)
#define XOP_ENUM_LD_B_IND(J) XOP_FUSED_ENUM(B_IND, J)
#define XOP_ENUM_LD_MSH_W_IND(J) XOP_FUSED_ENUM(MSH_W_IND, J)
#define XOP_ENUM_LD_MSH_H_IND(J) XOP_FUSED_ENUM(MSH_H_IND, J)
#define XOP_ENUM_LD_MSH_B_IND(J) XOP_FUSED_ENUM(MSH_B_IND, J)
	XOP_FUSED(XOP_ENUM_J)
	X_COUNT
};

/*
 * One decoded operation.  h: where the machine carries it out (its
 * label); op: which operation it is.  k: the constant operand; for absolute
 * loads (ldxb included) the end of the loaded bytes instead.  k2: the offset
 * of the indexed load fused with an ldxb before it.  c: the constant a fused
 * jump compares with.  jt, jf: byte offsets of the jump targets from the first operation
 * (for an unconditional jump, jt).
 */
struct xop {
	const void *h; /* the label that carries out op */
	uint32_t op;
	uint32_t k;
	uint32_t k2;
	uint32_t c;
	uint32_t jt;
	uint32_t jf;
};

inline uint32_t rd32(const unsigned char *q)
{
	uint32_t w;
	memcpy(&w, q, 4);
	return __builtin_bswap32(w);
}

inline uint32_t rd16(const unsigned char *q)
{
	uint16_t h;
	memcpy(&h, q, 2);
	return __builtin_bswap16(h);
}

inline uint32_t rd8(const unsigned char *q) { return *q; }

/* The plain operation of one valid instruction, and its load size (0 when
 * it is no packet load at a constant or indexed offset). */
xop_code plain_op(uint16_t code, uint32_t *size, bool *absolute)
{
	*size = 0;
	*absolute = false;
	switch (static_cast<bpf_opcode>(code)) {
	case OP_RET_K: return X_RET_K;
	case OP_RET_A: return X_RET_A;
	case OP_LD_W_ABS: *size = 4; *absolute = true; return X_LD_W_ABS;
	case OP_LD_H_ABS: *size = 2; *absolute = true; return X_LD_H_ABS;
	case OP_LD_B_ABS: *size = 1; *absolute = true; return X_LD_B_ABS;
	case OP_LD_W_IND: *size = 4; return X_LD_W_IND;
	case OP_LD_H_IND: *size = 2; return X_LD_H_IND;
	case OP_LD_B_IND: *size = 1; return X_LD_B_IND;
	case OP_LDX_MSH: *absolute = true; return X_LDX_MSH;
	case OP_LD_LEN: return X_LD_LEN;
	case OP_LDX_LEN: return X_LDX_LEN;
	case OP_LD_IMM: return X_LD_IMM;
	case OP_LDX_IMM: return X_LDX_IMM;
	case OP_LD_MEM: return X_LD_MEM;
	case OP_LDX_MEM: return X_LDX_MEM;
	case OP_ST: return X_ST;
	case OP_STX: return X_STX;
	case OP_JA: return X_JA;
	case OP_JGT_K: return X_JGT_K;
	case OP_JGE_K: return X_JGE_K;
	case OP_JEQ_K: return X_JEQ_K;
	case OP_JSET_K: return X_JSET_K;
	case OP_JGT_X: return X_JGT_X;
	case OP_JGE_X: return X_JGE_X;
	case OP_JEQ_X: return X_JEQ_X;
	case OP_JSET_X: return X_JSET_X;
	case OP_ADD_X: return X_ADD_X;
	case OP_SUB_X: return X_SUB_X;
	case OP_MUL_X: return X_MUL_X;
	case OP_DIV_X: return X_DIV_X;
	case OP_AND_X: return X_AND_X;
	case OP_OR_X: return X_OR_X;
	case OP_LSH_X: return X_LSH_X;
	case OP_RSH_X: return X_RSH_X;
	case OP_ADD_K: return X_ADD_K;
	case OP_SUB_K: return X_SUB_K;
	case OP_MUL_K: return X_MUL_K;
	case OP_DIV_K: return X_DIV_K;
	case OP_AND_K: return X_AND_K;
	case OP_OR_K: return X_OR_K;
	case OP_LSH_K: return X_LSH_K;
	case OP_RSH_K: return X_RSH_K;
	case OP_NEG: return X_NEG;
	case OP_TAX: return X_TAX;
	case OP_TXA: return X_TXA;
	}
	return X_COUNT;
}

/* The fused form of a load (plain operation `load`) followed by the
 * conditional jump on a constant `jump`, or X_COUNT when there is none. */
xop_code fused_op(xop_code load, xop_code jump)
{
	int j;
	switch (jump) {
	case X_JEQ_K: j = 0; break;
	case X_JGT_K: j = 1; break;
	case X_JGE_K: j = 2; break;
	case X_JSET_K: j = 3; break;
	default: return X_COUNT;
	}
	int l;
	switch (load) {
	case X_LD_W_ABS: l = 0; break;
	case X_LD_H_ABS: l = 1; break;
	case X_LD_B_ABS: l = 2; break;
	case X_LD_W_IND: l = 3; break;
	case X_LD_H_IND: l = 4; break;
	case X_LD_B_IND: l = 5; break;
	case X_LDX_MSH: l = 6; break; // with the indexed load that follows it
	default: return X_COUNT;
	}
	// The fused codes follow XOP_FUSED's order of loads, each with its four
	// jumps in XOP_FUSED_JUMPS's order.
	static_assert(X_H_ABS_JEQ == X_W_ABS_JEQ + 4 && X_W_IND_JEQ == X_W_ABS_JEQ + 12 &&
	    X_MSH_W_IND_JEQ == X_W_ABS_JEQ + 24 && X_MSH_B_IND_JSET == X_COUNT - 1 &&
	    X_W_ABS_JGT == X_W_ABS_JEQ + 1 && X_W_ABS_JSET == X_W_ABS_JEQ + 3 &&
	    X_MSH_H_IND_JEQ == X_MSH_W_IND_JEQ + 4 && X_MSH_B_IND_JEQ == X_MSH_W_IND_JEQ + 8 &&
	    X_LD_H_IND == X_LD_W_IND + 1 && X_LD_B_IND == X_LD_W_IND + 2);
	return static_cast<xop_code>(X_W_ABS_JEQ + 4 * l + j);
}

} // namespace

struct bpf_xprog {
	struct bpf_native native; /* the program in native code, when there is one */
	uint32_t len;
	int loads_mem; /* whether any operation reads a scratch cell */
	xop ops[];
};

/* Whether bpf_xprog_build also makes native code (tests that compare the
 * machines switch it off). */
static std::atomic<bool> build_native{true};

extern "C" int bpf_xprog_set_native(int on)
{
	return build_native.exchange(on != 0, std::memory_order_relaxed) ? 1 : 0;
}

extern "C" int bpf_xprog_is_native(const struct bpf_xprog *xp)
{
	return xp->native.fn != nullptr;
}

unsigned int xrun(const struct bpf_xprog *xp, const unsigned char *p, unsigned int wirelen,
    unsigned int buflen, const void *const **labels_out);

extern "C" struct bpf_xprog *bpf_xprog_build(const struct bpf_insn *f, unsigned int len)
{
	if (len > UINT32_MAX / sizeof(xop) || !bpf_validate(f, (int)len))
		return nullptr;
	struct bpf_xprog *xp = static_cast<struct bpf_xprog *>(
	    malloc(sizeof(struct bpf_xprog) + (size_t)len * sizeof(xop)));
	if (xp == nullptr)
		return nullptr;
	xp->native.fn = nullptr;
	xp->native.size = 0;
	xp->len = len;
	xp->loads_mem = 0;
	auto at = [](uint64_t index) { return static_cast<uint32_t>(index * sizeof(xop)); };
	for (uint32_t i = 0; i < len; i++) {
		const struct bpf_insn &in = f[i];
		xop &o = xp->ops[i];
		uint32_t size;
		bool absolute;
		xop_code code = plain_op(in.code, &size, &absolute);
		if (code == X_COUNT) { // not after bpf_validate
			free(xp);
			return nullptr;
		}
		o.op = code;
		o.k = in.k;
		o.k2 = 0;
		o.c = 0;
		o.jt = o.jf = 0;
		if (code == X_LD_MEM || code == X_LDX_MEM)
			xp->loads_mem = 1;
		if (code == X_JA) {
			if ((int32_t)in.k < 0)
				o.op = X_JA_BACK;
			o.jt = at((uint32_t)(i + 1 + in.k));
		} else if (BPF_CLASS(in.code) == BPF_JMP) {
			o.jt = at((uint64_t)i + 1 + in.jt);
			o.jf = at((uint64_t)i + 1 + in.jf);
		}
		if (absolute) {
			const uint32_t need = code == X_LDX_MSH ? 1 : size;
			if (in.k > UINT32_MAX - need) {
				// Never inside a capture: the run ends with 0.
				o.op = X_RET_K;
				o.k = 0;
				continue;
			}
			o.k = in.k + need;
		}
		if (code == X_LDX_MSH && i + 2 < len) {
			// "ldxb 4*([k]&0xf); ld [x + k2]; jcond #c": the transport
			// header's fields behind an IPv4 header of any length.
			const struct bpf_insn &load = f[i + 1], &jump = f[i + 2];
			uint32_t load_size, unused;
			bool abs_load, abs_jump;
			xop_code l = plain_op(load.code, &load_size, &abs_load);
			if (load_size != 0 && !abs_load) {
				xop_code fused = fused_op(code, plain_op(jump.code, &unused, &abs_jump));
				if (fused != X_COUNT) {
					// The indexed loads follow each other W, H, B.
					o.op = fused + 4 * (uint32_t)(l - X_LD_W_IND);
					o.k2 = load.k;
					o.c = jump.k;
					o.jt = at((uint64_t)i + 3 + jump.jt);
					o.jf = at((uint64_t)i + 3 + jump.jf);
				}
			}
			continue;
		}
		if (size != 0 && i + 1 < len) {
			const struct bpf_insn &next = f[i + 1];
			uint32_t unused;
			bool abs_next;
			xop_code fused = fused_op(code, plain_op(next.code, &unused, &abs_next));
			if (fused != X_COUNT) {
				o.op = fused;
				o.c = next.k;
				o.jt = at((uint64_t)i + 2 + next.jt);
				o.jf = at((uint64_t)i + 2 + next.jf);
			}
		}
	}
	const void *const *labels;
	xrun(nullptr, nullptr, 0, 0, &labels);
	for (uint32_t i = 0; i < len; i++)
		xp->ops[i].h = labels[xp->ops[i].op];
	// Native code where it can be had; the operations stay for the rest.
	if (build_native.load(std::memory_order_relaxed))
		bpf_native_build(f, len, &xp->native);
	return xp;
}

extern "C" void bpf_xprog_free(struct bpf_xprog *xp)
{
	if (xp == nullptr)
		return;
	bpf_native_free(&xp->native);
	free(xp);
}

extern "C" unsigned int bpf_xprog_run(const struct bpf_xprog *xp, const unsigned char *p,
    unsigned int wirelen, unsigned int buflen)
{
	if (xp->native.fn != nullptr)
		return xp->native.fn(p, wirelen, buflen);
	return xrun(xp, p, wirelen, buflen, nullptr);
}

/* Runs xp over one packet; or, when labels_out is set, only tells where the
 * labels of the operations are (for bpf_xprog_build).  Each operation ends
 * in its own indirect jump, so that the branch predictor learns what
 * follows each one: GCC must not merge those common tails. */
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-crossjumping", "no-gcse")))
#endif
unsigned int xrun(const struct bpf_xprog *xp, const unsigned char *p, unsigned int wirelen,
    unsigned int buflen, const void *const **labels_out)
{
	static const void *const labels[X_COUNT] = {
		&&L_RET_K, &&L_RET_A,
		&&L_LD_W_ABS, &&L_LD_H_ABS, &&L_LD_B_ABS, &&L_LD_W_IND, &&L_LD_H_IND, &&L_LD_B_IND,
		&&L_LDX_MSH,
		&&L_LD_LEN, &&L_LDX_LEN, &&L_LD_IMM, &&L_LDX_IMM, &&L_LD_MEM, &&L_LDX_MEM, &&L_ST,
		&&L_STX,
		&&L_JA, &&L_JA_BACK,
		&&L_JGT_K, &&L_JGE_K, &&L_JEQ_K, &&L_JSET_K, &&L_JGT_X, &&L_JGE_X, &&L_JEQ_X,
		&&L_JSET_X,
		&&L_ADD_X, &&L_SUB_X, &&L_MUL_X, &&L_DIV_X, &&L_AND_X, &&L_OR_X, &&L_LSH_X, &&L_RSH_X,
		&&L_ADD_K, &&L_SUB_K, &&L_MUL_K, &&L_DIV_K, &&L_AND_K, &&L_OR_K, &&L_LSH_K, &&L_RSH_K,
		&&L_NEG,
		&&L_TAX, &&L_TXA,
#define XOP_LABEL_J(LD) XOP_FUSED_JUMPS(XOP_LABEL_LD_##LD)
#define XOP_FUSED_LABEL(LD, J) &&L_##LD##_##J,
#define XOP_LABEL_LD_W_ABS(J) XOP_FUSED_LABEL(W_ABS, J)
#define XOP_LABEL_LD_H_ABS(J) XOP_FUSED_LABEL(H_ABS, J)
#define XOP_LABEL_LD_B_ABS(J) XOP_FUSED_LABEL(B_ABS, J)
#define XOP_LABEL_LD_W_IND(J) XOP_FUSED_LABEL(W_IND, J)
#define XOP_LABEL_LD_H_IND(J) XOP_FUSED_LABEL(H_IND, J)
#define XOP_LABEL_LD_B_IND(J) XOP_FUSED_LABEL(B_IND, J)
#define XOP_LABEL_LD_MSH_W_IND(J) XOP_FUSED_LABEL(MSH_W_IND, J)
#define XOP_LABEL_LD_MSH_H_IND(J) XOP_FUSED_LABEL(MSH_H_IND, J)
#define XOP_LABEL_LD_MSH_B_IND(J) XOP_FUSED_LABEL(MSH_B_IND, J)
		XOP_FUSED(XOP_LABEL_J)
	};
	if (labels_out != nullptr) {
		*labels_out = labels;
		return 0;
	}
	const xop *ip = xp->ops;
	const char *const base = reinterpret_cast<const char *>(xp->ops);
	uint32_t A = 0, X = 0, o;
	uint32_t mem[BPF_MEMWORDS];
	if (xp->loads_mem)
		memset(mem, 0, sizeof mem);
	uint64_t back_jumps_left = (uint64_t)buflen + 1;
#define DISPATCH() goto *ip->h
#define NEXT() \
	do { \
		++ip; \
		DISPATCH(); \
	} while (0)
#define JUMP_IF(cond) \
	do { \
		ip = reinterpret_cast<const xop *>(base + ((cond) ? ip->jt : ip->jf)); \
		DISPATCH(); \
	} while (0)
/* A load at X + k of `size` bytes, or the end of the run with 0. */
#define LOAD_IND(size, rd) \
	do { \
		o = X + ip->k; \
		if (o > buflen || (size) > buflen - o) \
			return 0; \
		A = rd(p + o); \
	} while (0)
/* X from the header length byte that ends at k, then a load at X + k2. */
#define LOAD_MSH_IND(size, rd) \
	do { \
		if (ip->k > buflen) \
			return 0; \
		X = (p[ip->k - 1] & 0x0f) << 2; \
		o = X + ip->k2; \
		if (o > buflen || (size) > buflen - o) \
			return 0; \
		A = rd(p + o); \
	} while (0)
/* A load of the bytes that end at k. */
#define LOAD_ABS(size, rd) \
	do { \
		if (ip->k > buflen) \
			return 0; \
		A = rd(p + (ip->k - (size))); \
	} while (0)

	DISPATCH();

L_RET_K:
	return ip->k;
L_RET_A:
	return A;

L_LD_W_ABS:
	LOAD_ABS(4, rd32);
	NEXT();
L_LD_H_ABS:
	LOAD_ABS(2, rd16);
	NEXT();
L_LD_B_ABS:
	LOAD_ABS(1, rd8);
	NEXT();
L_LD_W_IND:
	LOAD_IND(4, rd32);
	NEXT();
L_LD_H_IND:
	LOAD_IND(2, rd16);
	NEXT();
L_LD_B_IND:
	LOAD_IND(1, rd8);
	NEXT();
L_LDX_MSH:
	if (ip->k > buflen)
		return 0;
	X = (p[ip->k - 1] & 0x0f) << 2;
	NEXT();
L_LD_LEN:
	A = wirelen;
	NEXT();
L_LDX_LEN:
	X = wirelen;
	NEXT();
L_LD_IMM:
	A = ip->k;
	NEXT();
L_LDX_IMM:
	X = ip->k;
	NEXT();
L_LD_MEM:
	A = mem[ip->k];
	NEXT();
L_LDX_MEM:
	X = mem[ip->k];
	NEXT();
L_ST:
	mem[ip->k] = A;
	NEXT();
L_STX:
	mem[ip->k] = X;
	NEXT();

L_JA_BACK:
	if (back_jumps_left-- == 0)
		return 0;
	ip = reinterpret_cast<const xop *>(base + ip->jt);
	DISPATCH();
L_JA:
	ip = reinterpret_cast<const xop *>(base + ip->jt);
	DISPATCH();
L_JGT_K:
	JUMP_IF(A > ip->k);
L_JGE_K:
	JUMP_IF(A >= ip->k);
L_JEQ_K:
	JUMP_IF(A == ip->k);
L_JSET_K:
	JUMP_IF(A & ip->k);
L_JGT_X:
	JUMP_IF(A > X);
L_JGE_X:
	JUMP_IF(A >= X);
L_JEQ_X:
	JUMP_IF(A == X);
L_JSET_X:
	JUMP_IF(A & X);

L_ADD_X:
	A += X;
	NEXT();
L_SUB_X:
	A -= X;
	NEXT();
L_MUL_X:
	A *= X;
	NEXT();
L_DIV_X:
	if (X == 0)
		return 0;
	A /= X;
	NEXT();
L_AND_X:
	A &= X;
	NEXT();
L_OR_X:
	A |= X;
	NEXT();
L_LSH_X:
	A <<= (X & 31);
	NEXT();
L_RSH_X:
	A >>= (X & 31);
	NEXT();
L_ADD_K:
	A += ip->k;
	NEXT();
L_SUB_K:
	A -= ip->k;
	NEXT();
L_MUL_K:
	A *= ip->k;
	NEXT();
L_DIV_K:
	A /= ip->k; // validation refused a constant 0
	NEXT();
L_AND_K:
	A &= ip->k;
	NEXT();
L_OR_K:
	A |= ip->k;
	NEXT();
L_LSH_K:
	A <<= (ip->k & 31);
	NEXT();
L_RSH_K:
	A >>= (ip->k & 31);
	NEXT();
L_NEG:
	A = 0u - A;
	NEXT();
L_TAX:
	X = A;
	NEXT();
L_TXA:
	A = X;
	NEXT();

	/* Fused loads and jumps on constants. */
#define XOP_BODY(LD, J, load, size, rd) \
	L_##LD##_##J : load(size, rd); \
	JUMP_IF(XOP_TEST_##J);
#define XOP_TEST_JEQ (A == ip->c)
#define XOP_TEST_JGT (A > ip->c)
#define XOP_TEST_JGE (A >= ip->c)
#define XOP_TEST_JSET (A & ip->c)
#define XOP_BODY_W_ABS(J) XOP_BODY(W_ABS, J, LOAD_ABS, 4, rd32)
#define XOP_BODY_H_ABS(J) XOP_BODY(H_ABS, J, LOAD_ABS, 2, rd16)
#define XOP_BODY_B_ABS(J) XOP_BODY(B_ABS, J, LOAD_ABS, 1, rd8)
#define XOP_BODY_W_IND(J) XOP_BODY(W_IND, J, LOAD_IND, 4, rd32)
#define XOP_BODY_H_IND(J) XOP_BODY(H_IND, J, LOAD_IND, 2, rd16)
#define XOP_BODY_B_IND(J) XOP_BODY(B_IND, J, LOAD_IND, 1, rd8)
#define XOP_BODY_MSH_W_IND(J) XOP_BODY(MSH_W_IND, J, LOAD_MSH_IND, 4, rd32)
#define XOP_BODY_MSH_H_IND(J) XOP_BODY(MSH_H_IND, J, LOAD_MSH_IND, 2, rd16)
#define XOP_BODY_MSH_B_IND(J) XOP_BODY(MSH_B_IND, J, LOAD_MSH_IND, 1, rd8)
#define XOP_BODY_J(LD) XOP_FUSED_JUMPS(XOP_BODY_##LD)
	XOP_FUSED(XOP_BODY_J)
}

extern "C" void trawl_free_installed_filter(trawl_t *p)
{
	trawl_freecode(&p->fcode);
	bpf_xprog_free(p->fxcode);
	p->fxcode = nullptr;
}

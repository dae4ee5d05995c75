// A tracing run of a filter program, for the tests that compare optimized
// and unoptimized programs (the unit tests and the compiler fuzz target).
#ifndef WIRETALE_BPF_TRACE_H
#define WIRETALE_BPF_TRACE_H

#include <cstdint>

#include "trawl.h"

// Runs a program as the machine does and tells whether the run ended at a
// load past the captured bytes.  The optimizer removes loads whose values it
// does not need, so on a packet cut short before such a byte an optimized
// program may decide where the unoptimized one fails; on every other packet
// the two must agree.
struct BpfTrace {
	unsigned int result;
	bool cut;
};

inline BpfTrace bpf_trace_run(const bpf_program &prog, const unsigned char *p, uint32_t caplen,
    uint32_t wirelen)
{
	const bpf_insn *pc = prog.bf_insns;
	uint32_t A = 0, X = 0, M[BPF_MEMWORDS] = {};
	auto load = [&](uint32_t off, uint32_t size, uint32_t *v) {
		if (off > caplen || size > caplen - off)
			return false;
		*v = 0;
		for (uint32_t i = 0; i < size; i++)
			*v = *v << 8 | p[off + i];
		return true;
	};
	for (int steps = 0; steps < 1000000; steps++, pc++) {
		uint32_t k = pc->k, v;
		uint32_t size = BPF_SIZE(pc->code) == BPF_W ? 4 : BPF_SIZE(pc->code) == BPF_H ? 2 : 1;
		int cls = BPF_CLASS(pc->code);
		if (cls == BPF_RET)
			return {BPF_RVAL(pc->code) == BPF_A ? A : k, false};
		if (pc->code == (BPF_LDX | BPF_MSH | BPF_B)) {
			if (!load(k, 1, &v))
				return {0, true};
			X = (v & 0xf) * 4;
			continue;
		}
		if (cls == BPF_LD || cls == BPF_LDX) {
			switch (BPF_MODE(pc->code)) {
			case BPF_IMM:
				v = k;
				break;
			case BPF_ABS:
				if (!load(k, size, &v))
					return {0, true};
				break;
			case BPF_IND:
				if (!load(X + k, size, &v))
					return {0, true};
				break;
			case BPF_MEM:
				v = M[k];
				break;
			default:
				v = wirelen;
				break;
			}
			(cls == BPF_LD ? A : X) = v;
			continue;
		}
		uint32_t src = BPF_SRC(pc->code) == BPF_X ? X : k;
		switch (cls) {
		case BPF_ST:
			M[k] = A;
			break;
		case BPF_STX:
			M[k] = X;
			break;
		case BPF_MISC:
			if (BPF_MISCOP(pc->code) == BPF_TAX)
				X = A;
			else
				A = X;
			break;
		case BPF_ALU:
			switch (BPF_OP(pc->code)) {
			case BPF_ADD: A += src; break;
			case BPF_SUB: A -= src; break;
			case BPF_MUL: A *= src; break;
			case BPF_DIV:
				if (src == 0)
					return {0, false};
				A /= src;
				break;
			case BPF_OR: A |= src; break;
			case BPF_AND: A &= src; break;
			case BPF_LSH: A <<= (src & 31); break;
			case BPF_RSH: A >>= (src & 31); break;
			default: A = -A; break;
			}
			break;
		case BPF_JMP: {
			bool c;
			switch (BPF_OP(pc->code)) {
			case BPF_JA: pc += static_cast<int32_t>(k); continue;
			case BPF_JEQ: c = A == src; break;
			case BPF_JGT: c = A > src; break;
			case BPF_JGE: c = A >= src; break;
			default: c = (A & src) != 0; break;
			}
			pc += c ? pc->jt : pc->jf;
			break;
		}
		}
	}
	return {0, false};
}

#endif

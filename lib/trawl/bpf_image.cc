/*
 * bpf_image: one filter-machine instruction as a line of assembly-like text,
 * as the -d listing prints it.
 */
#include <stdint.h>
#include <stdio.h>

#include "trawl.h"

namespace {

enum operand_form { HEXK, DECK, MEMK, ABSK, INDK, MSHK, TARGET, REGX, PKTLEN, NONE, UNIMP };

struct opcode_text {
	const char *mnemonic;
	operand_form form;
};

/* Looks a code up in the one opcode list; codes outside it print as "unimp". */
constexpr opcode_text text_of(unsigned code)
{
	switch (code) {
#define BPF_OPCODE(name, c, mnem, form) \
	case c:                           \
		return opcode_text{mnem, form};
#include "bpf-ops.def"
#undef BPF_OPCODE
	default:
		return opcode_text{"unimp", UNIMP};
	}
}

static_assert(text_of(0x81).form == UNIMP, "ldx len has no mnemonic");

} // namespace

extern "C" char *bpf_image(const struct bpf_insn *p, int n)
{
	static char image[256];
	char operand[64];
	const opcode_text t = text_of(p->code);
	const int k = (int)p->k;

	switch (t.form) {
	case HEXK:
		snprintf(operand, sizeof operand, "#0x%x", (unsigned)k);
		break;
	case DECK:
		snprintf(operand, sizeof operand, "#%d", k);
		break;
	case MEMK:
		snprintf(operand, sizeof operand, "M[%d]", k);
		break;
	case ABSK:
		snprintf(operand, sizeof operand, "[%d]", k);
		break;
	case INDK:
		snprintf(operand, sizeof operand, "[x + %d]", k);
		break;
	case MSHK:
		snprintf(operand, sizeof operand, "4*([%d]&0xf)", k);
		break;
	case TARGET:
		/* The absolute index the jump lands on; wraps as the machine does. */
		snprintf(operand, sizeof operand, "%d", (int)((uint32_t)n + 1u + p->k));
		break;
	case REGX:
		snprintf(operand, sizeof operand, "x");
		break;
	case PKTLEN:
		snprintf(operand, sizeof operand, "#pktlen");
		break;
	case NONE:
		operand[0] = '\0';
		break;
	case UNIMP:
		snprintf(operand, sizeof operand, "0x%x", (unsigned)p->code);
		break;
	}

	if (BPF_CLASS(p->code) == BPF_JMP && BPF_OP(p->code) != BPF_JA)
		snprintf(image, sizeof image, "(%03d) %-8s %-16s jt %d\tjf %d", n, t.mnemonic,
		    operand, n + 1 + p->jt, n + 1 + p->jf);
	else
		snprintf(image, sizeof image, "(%03d) %-8s %s", n, t.mnemonic, operand);
	return image;
}

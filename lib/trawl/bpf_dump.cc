/*
 * bpf_dump: a whole filter program on standard output, in the three forms of
 * the -d option (given once, twice, three times or more).
 */
#include <stdio.h>

#include "trawl.h"

extern "C" void bpf_dump(const struct bpf_program *p, int option)
{
	const struct bpf_insn *insn = p->bf_insns;
	const int n = (int)p->bf_len;

	if (option > 2) {
		printf("%d\n", n);
		for (int i = 0; i < n; ++insn, ++i)
			printf("%u %u %u %u\n", insn->code, insn->jt, insn->jf, insn->k);
		return;
	}
	if (option > 1) {
		for (int i = 0; i < n; ++insn, ++i)
			printf("{ 0x%x, %d, %d, 0x%08x },\n", insn->code, insn->jt, insn->jf,
			    insn->k);
		return;
	}
	for (int i = 0; i < n; ++insn, ++i)
		puts(bpf_image(insn, i));
}

// The reference optimizer and flattening (optimize-reference.cc).
#ifndef WIRETALE_TESTS_OPTIMIZE_REFERENCE_H
#define WIRETALE_TESTS_OPTIMIZE_REFERENCE_H

struct block;
struct bpf_insn;

namespace optref {
void bpf_optimize(struct block **rootp);
void opt_cleanup(void);
struct bpf_insn *icode_to_fcode(struct block *root, unsigned int *lenp);
} // namespace optref

#endif

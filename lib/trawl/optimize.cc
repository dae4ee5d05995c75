/*
 * Filter compiler back end: flattening the block graph into the filter
 * machine's instruction array (with extra unconditional jumps for branches
 * longer than 8 bits allow), and installing a program on a handle.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "gencode.h"
#include "trawl-int.h"

/* Each flattening walk marks blocks with two fresh negative values, so that
 * its marks never collide with those of earlier walks nor with the
 * optimizer's (which count up from 0). */
static int flat_mark;

/* Orders the blocks reachable from root as the program lays them out: each
 * block before its true subtree, which comes before its false subtree (the
 * reverse of a post-order walk visiting the false successor first). The
 * walk keeps its stack in the blocks' link fields, so it needs no memory and
 * no recursion however deep the graph. Returns the first block; the rest
 * follow through link. */
static struct block *layout_blocks(struct block *root)
{
	if (flat_mark < -0x3fffffff)
		flat_mark = 0;
	const int entered = --flat_mark;
	const int done = --flat_mark;
	struct block *top = root;
	struct block *order = nullptr;

	root->mark = entered;
	root->link = nullptr;
	while (top != nullptr) {
		struct block *b = top;
		struct block *kids[2] = { JF(b), JT(b) };
		bool pushed = false;
		for (struct block *k : kids) {
			if (k != nullptr && k->mark != entered && k->mark != done) {
				k->mark = entered;
				k->link = top;
				top = k;
				pushed = true;
				break;
			}
		}
		if (pushed)
			continue;
		top = b->link;
		b->mark = done;
		b->link = order;
		order = b;
	}
	return order;
}

static bool is_real(const struct slist *s)
{
	return s->s.code != NOP;
}

static int count_real(const struct slist *s)
{
	int n = 0;
	for (; s != nullptr; s = s->next)
		if (is_real(s))
			n++;
	return n;
}

/* Position (among the emitted statements of the list) of target; a no-op
 * stands for the next instruction emitted after it. -1 if not in the list. */
static int stmt_position(const struct slist *list, const struct slist *target)
{
	int pos = 0;
	for (const struct slist *s = list; s != nullptr; s = s->next) {
		if (s == target)
			return pos;
		if (is_real(s))
			pos++;
	}
	return -1;
}

static bool is_cond_jump(int code)
{
	return BPF_CLASS(code) == BPF_JMP && BPF_OP(code) != BPF_JA;
}

/* Resolves a jump inside a statement list into its jt/jf distances. */
static void local_jump(const struct block *b, const struct slist *s, int pos, int *jt, int *jf)
{
	const struct slist *targets[2] = { s->s.jt, s->s.jf };
	int d[2];
	for (int i = 0; i < 2; i++) {
		if (targets[i] == nullptr)
			bpf_error("%s for block-local relative jump: off=%d", "no jmp destination", pos);
		int t = stmt_position(b->stmts, targets[i]);
		if (t < 0)
			bpf_error("%s for block-local relative jump: off=%d", "no destination found", pos);
		d[i] = t - pos - 1;
		if (d[i] < 0 || d[i] > 255)
			bpf_error("%s for block-local relative jump: off=%d", "no destination found", pos);
	}
	*jt = d[0];
	*jf = d[1];
}

struct bpf_insn *icode_to_fcode(struct block *root, unsigned int *lenp)
{
	for (;;) {
		struct block *order = layout_blocks(root);

		/* Offsets, and every block-local jump checked before anything is
		 * allocated, so that an error leaves nothing behind. */
		unsigned long total = 0;
		for (struct block *b = order; b != nullptr; b = b->link) {
			b->offset = static_cast<int>(total);
			int pos = 0;
			for (struct slist *s = b->stmts; s != nullptr; s = s->next) {
				if (!is_real(s))
					continue;
				if (is_cond_jump(s->s.code)) {
					int jt, jf;
					local_jump(b, s, pos, &jt, &jf);
				}
				pos++;
			}
			total += static_cast<unsigned long>(pos) + 1 + b->longjt + b->longjf;
			if (total > INT_MAX / 2)
				bpf_error("out of memory");
		}

		/* Long branches: flag them and lay out again. */
		bool relayout = false;
		for (struct block *b = order; b != nullptr; b = b->link) {
			if (BPF_CLASS(b->s.code) != BPF_JMP)
				continue;
			int branch = b->offset + count_real(b->stmts);
			if (JT(b) != nullptr && !b->longjt && JT(b)->offset - branch - 1 > 255) {
				b->longjt = 1;
				relayout = true;
			}
			if (JF(b) != nullptr && !b->longjf && JF(b)->offset - branch - 1 > 255) {
				b->longjf = 1;
				relayout = true;
			}
		}
		if (relayout)
			continue;

		struct bpf_insn *f =
		    static_cast<struct bpf_insn *>(calloc(total ? total : 1, sizeof(struct bpf_insn)));
		if (f == nullptr)
			bpf_error("malloc");

		for (struct block *b = order; b != nullptr; b = b->link) {
			struct bpf_insn *dst = &f[b->offset];
			int pos = 0;
			for (struct slist *s = b->stmts; s != nullptr; s = s->next) {
				if (!is_real(s))
					continue;
				dst->code = static_cast<uint16_t>(s->s.code);
				dst->k = static_cast<uint32_t>(s->s.k);
				if (is_cond_jump(s->s.code)) {
					int jt, jf;
					local_jump(b, s, pos, &jt, &jf);
					dst->jt = static_cast<uint8_t>(jt);
					dst->jf = static_cast<uint8_t>(jf);
				}
				dst++;
				pos++;
			}
			dst->code = static_cast<uint16_t>(b->s.code);
			dst->k = static_cast<uint32_t>(b->s.k);
			if (BPF_CLASS(b->s.code) == BPF_JMP) {
				int branch = b->offset + pos;
				int extra = branch + 1;
				if (JT(b) != nullptr) {
					int d = JT(b)->offset - branch - 1;
					if (b->longjt) {
						dst->jt = static_cast<uint8_t>(extra - branch - 1);
						f[extra].code = BPF_JMP | BPF_JA;
						f[extra].k = static_cast<uint32_t>(JT(b)->offset - extra - 1);
						extra++;
					} else {
						dst->jt = static_cast<uint8_t>(d);
					}
				}
				if (JF(b) != nullptr) {
					int d = JF(b)->offset - branch - 1;
					if (b->longjf) {
						dst->jf = static_cast<uint8_t>(extra - branch - 1);
						f[extra].code = BPF_JMP | BPF_JA;
						f[extra].k = static_cast<uint32_t>(JF(b)->offset - extra - 1);
					} else {
						dst->jf = static_cast<uint8_t>(d);
					}
				}
			}
		}
		*lenp = static_cast<unsigned int>(total);
		return f;
	}
}

extern "C" int install_bpf_program(trawl_t *p, struct bpf_program *fp)
{
	if (fp == nullptr || fp->bf_len > static_cast<unsigned int>(INT_MAX) ||
	    !bpf_validate(fp->bf_insns, static_cast<int>(fp->bf_len))) {
		trawl_fmt_errmsg(p->errbuf, "BPF program is not valid");
		return -1;
	}
	size_t size = fp->bf_len * sizeof(*fp->bf_insns);
	struct bpf_insn *copy = static_cast<struct bpf_insn *>(malloc(size));
	if (copy == nullptr) {
		trawl_fmt_errmsg(p->errbuf, "malloc: %s", strerror(errno));
		return -1;
	}
	memcpy(copy, fp->bf_insns, size);
	trawl_freecode(&p->fcode);
	p->fcode.bf_len = fp->bf_len;
	p->fcode.bf_insns = copy;
	return 0;
}

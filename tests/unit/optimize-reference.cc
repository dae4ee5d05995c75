// The optimizer and flattening as they were before their analyses became
// sparse: plain bit sets over blocks and edges, quadratic in the number of
// blocks. Kept unchanged as the reference the library's optimizer is held
// to, instruction for instruction (test-optimize-same.cc); only wrapped in a
// namespace so that its names stay apart from the library's.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "gencode.h"
#include "gencode-int.h"
#include "trawl-int.h"

#include "optimize-reference.h"

namespace optref {

/* ---- Optimizer state ---------------------------------------------------- */

/* Atom number standing for "both A and X" in atomuse(). */
static constexpr int AX_ATOM = N_ATOMS;

static int done;     /* no pass changed anything */
static int cur_mark; /* blocks are marked when their mark equals this */

static int n_blocks;
static struct block **blocks;
static int n_edges;
static struct edge **edges;
static struct block **levels;

static int nodewords;
static int edgewords;
static uint32_t *space;
static uint32_t *all_dom_sets;
static uint32_t *all_closure_sets;
static uint32_t *all_edge_sets;

/*
 * Dominators recomputed for the graph as the pull-ups find it.  The jump
 * optimizer and every pull-up change edges after the pass computed its
 * dominator sets, so a block may no longer be dominated by one its set still
 * names; a pull-up trusts a dominator only when both the pass's set and this
 * one agree.
 *
 * A pull-up only reorders the blocks of one chain (from the block it pulls
 * in front of down to the pulled one), and keeps the exits each entry into
 * the chain can reach; so afterwards the only dominator facts that may have
 * become false are those about the chain's blocks or by them.  Those blocks
 * are marked (taint); a question about a marked block needs the sets
 * recomputed, which a pass does only a few times (the pull-ups left then
 * wait for the next pass, which starts from fresh sets anyway).
 */
static uint32_t *cur_dom_sets;
static bool cur_dom_stale;
static int *dom_taint;
static int taint_round;
static int dom_recomputes;
static constexpr int MAX_DOM_RECOMPUTES = 4;
/* Blocks whose incoming-edge lists an earlier pull-up of this pass changed. */
static int *pull_touched;
static int pull_round;
/* Number of edges into each block, kept up to date through the pull-ups: a
 * block with one incoming edge is dominated by whatever dominates its
 * predecessor, which spares most recomputations of cur_dom_sets. */
static int *pred_count;
static struct block **order_buf; /* scratch for the walks of cur_dom */
static struct block **stack_buf;

static constexpr int BITS_PER_WORD = 32;

static inline bool set_member(const uint32_t *p, int a)
{
	return (p[static_cast<unsigned>(a) / BITS_PER_WORD] >>
	           (static_cast<unsigned>(a) % BITS_PER_WORD)) & 1u;
}

static inline void set_insert(uint32_t *p, int a)
{
	p[static_cast<unsigned>(a) / BITS_PER_WORD] |= 1u << (static_cast<unsigned>(a) % BITS_PER_WORD);
}

static inline void set_intersect(uint32_t *a, const uint32_t *b, int n)
{
	while (--n >= 0)
		*a++ &= *b++;
}

static inline void set_union(uint32_t *a, const uint32_t *b, int n)
{
	while (--n >= 0)
		*a++ |= *b++;
}

/* Value numbering. */
struct valnode {
	int code;
	int v0, v1;
	int val;
	struct valnode *next;
};

struct vmapinfo {
	int is_const;
	int32_t const_val;
};

static constexpr unsigned MODULUS = 213;
static struct valnode *hashtbl[MODULUS];
static int curval;
static int maxval;
static struct vmapinfo *vmap;
static struct valnode *vnode_base;
static struct valnode *next_vnode;

static void *opt_calloc(size_t n, size_t size)
{
	if (n != 0 && size > SIZE_MAX / n)
		bpf_error("malloc");
	void *p = calloc(n ? n : 1, size);
	if (p == nullptr)
		bpf_error("malloc");
	return p;
}

void opt_cleanup(void)
{
	free(vnode_base);
	free(vmap);
	free(space);
	free(cur_dom_sets);
	free(pull_touched);
	free(dom_taint);
	free(pred_count);
	free(order_buf);
	free(stack_buf);
	free(levels);
	free(edges);
	free(blocks);
	vnode_base = nullptr;
	vmap = nullptr;
	space = nullptr;
	cur_dom_sets = nullptr;
	pull_touched = nullptr;
	dom_taint = nullptr;
	pred_count = nullptr;
	order_buf = nullptr;
	stack_buf = nullptr;
	levels = nullptr;
	edges = nullptr;
	blocks = nullptr;
	n_blocks = 0;
	n_edges = 0;
}

/* ---- Graph walks -------------------------------------------------------- */

/*
 * Depth-first walk of the blocks reachable from root, true branch first:
 * pre(b) when b is first reached, post(b) once both of its subtrees are
 * done.  The walk keeps its stack in the blocks' link fields (post may
 * overwrite b->link), so it needs neither memory nor recursion however deep
 * the graph.  Every block reached ends with the returned mark.
 */
template <typename Pre, typename Post>
static int walk(struct block *root, Pre pre, Post post)
{
	const int entered = ++cur_mark;
	const int finished = ++cur_mark;
	root->mark = entered;
	root->link = nullptr;
	pre(root);
	struct block *top = root;
	while (top != nullptr) {
		struct block *b = top;
		struct block *kid = nullptr;
		if (JT(b) != nullptr && JT(b)->mark != entered && JT(b)->mark != finished)
			kid = JT(b);
		else if (JF(b) != nullptr && JF(b)->mark != entered && JF(b)->mark != finished)
			kid = JF(b);
		if (kid != nullptr) {
			kid->mark = entered;
			kid->link = top;
			top = kid;
			pre(kid);
			continue;
		}
		top = b->link;
		b->mark = finished;
		post(b);
	}
	return finished;
}

static int mark_code(struct block *root)
{
	return walk(root, [](struct block *) {}, [](struct block *) {});
}

/* Real (not no-op) statements of a list. */
static int slength(const struct slist *s)
{
	int n = 0;
	for (; s != nullptr; s = s->next)
		if (s->s.code != NOP)
			n++;
	return n;
}

static int count_blocks(struct block *root)
{
	int n = 0;

	walk(root, [&n](struct block *) { n++; }, [](struct block *) {});
	return n;
}

/* Numbers the reachable blocks in depth-first order, true branch first. */
static void number_blks(struct block *root)
{
	n_blocks = 0;
	walk(root,
	    [](struct block *b) {
		    b->id = n_blocks;
		    blocks[n_blocks++] = b;
	    },
	    [](struct block *) {});
}

/* ---- Analyses ----------------------------------------------------------- */

/* Level of each block (0 for leaves, else one more than its higher
 * successor), and the list of the blocks of each level. */
static void find_levels(struct block *root)
{
	memset(levels, 0, static_cast<size_t>(n_blocks) * sizeof(*levels));
	walk(root, [](struct block *) {},
	    [](struct block *b) {
		    int level = 0;
		    if (JT(b) != nullptr) {
			    level = JT(b)->level > JF(b)->level ? JT(b)->level : JF(b)->level;
			    level++;
		    }
		    b->level = level;
		    b->link = levels[level];
		    levels[level] = b;
	    });
}

static void find_dom(struct block *root)
{
	uint32_t *x = all_dom_sets;
	for (long i = static_cast<long>(n_blocks) * nodewords; --i >= 0;)
		*x++ = ~0u;
	for (int i = nodewords; --i >= 0;)
		root->dom[i] = 0;

	for (int i = root->level; i >= 0; --i) {
		for (struct block *b = levels[i]; b != nullptr; b = b->link) {
			set_insert(b->dom, b->id);
			if (JT(b) == nullptr)
				continue;
			set_intersect(JT(b)->dom, b->dom, nodewords);
			set_intersect(JF(b)->dom, b->dom, nodewords);
		}
	}
}

static void propedom(struct edge *ep)
{
	set_insert(ep->edom, ep->id);
	if (ep->succ != nullptr) {
		set_intersect(ep->succ->et.edom, ep->edom, edgewords);
		set_intersect(ep->succ->ef.edom, ep->edom, edgewords);
	}
}

static void find_edom(struct block *root)
{
	uint32_t *x = all_edge_sets;
	for (long i = static_cast<long>(n_edges) * edgewords; --i >= 0;)
		x[i] = ~0u;
	memset(root->et.edom, 0, static_cast<size_t>(edgewords) * sizeof(uint32_t));
	memset(root->ef.edom, 0, static_cast<size_t>(edgewords) * sizeof(uint32_t));
	for (int i = root->level; i >= 0; --i) {
		for (struct block *b = levels[i]; b != nullptr; b = b->link) {
			propedom(&b->et);
			propedom(&b->ef);
		}
	}
}

static void find_closure(struct block *root)
{
	memset(all_closure_sets, 0,
	    static_cast<size_t>(n_blocks) * nodewords * sizeof(*all_closure_sets));
	for (int i = root->level; i >= 0; --i) {
		for (struct block *b = levels[i]; b != nullptr; b = b->link) {
			set_insert(b->closure, b->id);
			if (JT(b) == nullptr)
				continue;
			set_union(JT(b)->closure, b->closure, nodewords);
			set_union(JF(b)->closure, b->closure, nodewords);
		}
	}
}

/* The atom a statement reads (AX_ATOM: both A and X), or -1. */
static int atomuse(const struct stmt *s)
{
	int c = s->code;
	if (c == NOP)
		return -1;
	switch (BPF_CLASS(c)) {
	case BPF_RET:
		return BPF_RVAL(c) == BPF_A ? A_ATOM : BPF_RVAL(c) == BPF_X ? X_ATOM : -1;
	case BPF_LD:
	case BPF_LDX:
		return BPF_MODE(c) == BPF_IND ? X_ATOM : BPF_MODE(c) == BPF_MEM ? s->k : -1;
	case BPF_ST:
		return A_ATOM;
	case BPF_STX:
		return X_ATOM;
	case BPF_JMP:
	case BPF_ALU:
		return BPF_SRC(c) == BPF_X ? AX_ATOM : A_ATOM;
	case BPF_MISC:
		return BPF_MISCOP(c) == BPF_TXA ? X_ATOM : A_ATOM;
	}
	return -1;
}

/* The atom a statement writes, or -1. */
static int atomdef(const struct stmt *s)
{
	if (s->code == NOP)
		return -1;
	switch (BPF_CLASS(s->code)) {
	case BPF_LD:
	case BPF_ALU:
		return A_ATOM;
	case BPF_LDX:
		return X_ATOM;
	case BPF_ST:
	case BPF_STX:
		return s->k;
	case BPF_MISC:
		return BPF_MISCOP(s->code) == BPF_TAX ? X_ATOM : A_ATOM;
	}
	return -1;
}

/* An atom number that is safe to index the atom tables with. */
static inline bool atom_ok(int atom)
{
	return atom >= 0 && atom < N_ATOMS;
}

static void add_use(int atom, atomset def, atomset *use)
{
	if (atom == AX_ATOM) {
		if (!ATOMELEM(def, X_ATOM))
			*use |= ATOMMASK(X_ATOM);
		if (!ATOMELEM(def, A_ATOM))
			*use |= ATOMMASK(A_ATOM);
	} else if (atom_ok(atom)) {
		if (!ATOMELEM(def, atom))
			*use |= ATOMMASK(atom);
	}
}

static void compute_local_ud(struct block *b)
{
	atomset def = 0, use = 0, kill = 0;
	for (struct slist *s = b->stmts; s != nullptr; s = s->next) {
		if (s->s.code == NOP)
			continue;
		add_use(atomuse(&s->s), def, &use);
		int atom = atomdef(&s->s);
		if (atom_ok(atom)) {
			if (!ATOMELEM(use, atom))
				kill |= ATOMMASK(atom);
			def |= ATOMMASK(atom);
		}
	}
	if (BPF_CLASS(b->s.code) == BPF_JMP)
		add_use(atomuse(&b->s), def, &use);
	b->def = def;
	b->kill = kill;
	b->in_use = use;
}

static void find_ud(struct block *root)
{
	int maxlevel = root->level;
	for (int i = maxlevel; i >= 0; --i)
		for (struct block *p = levels[i]; p != nullptr; p = p->link) {
			compute_local_ud(p);
			p->out_use = 0;
		}
	for (int i = 1; i <= maxlevel; ++i)
		for (struct block *p = levels[i]; p != nullptr; p = p->link) {
			p->out_use |= JT(p)->in_use | JF(p)->in_use;
			p->in_use |= p->out_use & ~p->kill;
		}
}

static void link_inedge(struct edge *parent, struct block *child)
{
	parent->next = child->in_edges;
	child->in_edges = parent;
}

static void find_inedges(struct block *root)
{
	for (int i = 0; i < n_blocks; ++i)
		blocks[i]->in_edges = nullptr;
	for (int i = 1; i <= root->level; ++i)
		for (struct block *b = levels[i]; b != nullptr; b = b->link) {
			link_inedge(&b->et, JT(b));
			link_inedge(&b->ef, JF(b));
		}
}

/* ---- Value numbering ---------------------------------------------------- */

static void init_val(void)
{
	curval = 0;
	next_vnode = vnode_base;
	memset(vmap, 0, static_cast<size_t>(maxval) * sizeof(*vmap));
	memset(hashtbl, 0, sizeof(hashtbl));
}

/* The value number of (code, v0, v1), a new one the first time. */
static int F(int code, int v0, int v1)
{
	unsigned hash = static_cast<unsigned>(code) ^ (static_cast<unsigned>(v0) << 4) ^
	    (static_cast<unsigned>(v1) << 8);
	hash %= MODULUS;

	for (struct valnode *p = hashtbl[hash]; p != nullptr; p = p->next)
		if (p->code == code && p->v0 == v0 && p->v1 == v1)
			return p->val;

	/* More values than a pass makes (see opt_init); never reached. */
	if (curval + 1 >= maxval)
		bpf_error("malloc");
	int val = ++curval;
	if (BPF_MODE(code) == BPF_IMM && (BPF_CLASS(code) == BPF_LD || BPF_CLASS(code) == BPF_LDX)) {
		vmap[val].const_val = v0;
		vmap[val].is_const = 1;
	}
	struct valnode *p = next_vnode++;
	p->val = val;
	p->code = code;
	p->v0 = v0;
	p->v1 = v1;
	p->next = hashtbl[hash];
	hashtbl[hash] = p;
	return val;
}

/* The value number of the constant i. */
static inline int K(int32_t i)
{
	return F(BPF_LD | BPF_IMM | BPF_W, i, 0);
}

static inline void vstore(struct stmt *s, int *valp, int newval, int alter)
{
	if (alter && *valp == newval)
		s->code = NOP;
	else
		*valp = newval;
}

/* Folds an operation on two known constants into an immediate load. */
static void fold_op(struct stmt *s, int v0, int v1)
{
	uint32_t a = static_cast<uint32_t>(vmap[v0].const_val);
	uint32_t b = static_cast<uint32_t>(vmap[v1].const_val);

	switch (BPF_OP(s->code)) {
	case BPF_ADD:
		a += b;
		break;
	case BPF_SUB:
		a -= b;
		break;
	case BPF_MUL:
		a *= b;
		break;
	case BPF_DIV:
		if (b == 0)
			bpf_error("division by zero");
		a /= b;
		break;
	case BPF_AND:
		a &= b;
		break;
	case BPF_OR:
		a |= b;
		break;
	case BPF_LSH:
		a <<= (b & 31);
		break;
	case BPF_RSH:
		a >>= (b & 31);
		break;
	case BPF_NEG:
		a = -a;
		break;
	default:
		return;
	}
	s->k = static_cast<int32_t>(a);
	s->code = BPF_LD | BPF_IMM;
	done = 0;
}

/* ---- Statements --------------------------------------------------------- */

static void opt_stmt(struct stmt *s, int val[], int alter)
{
	int op;
	int v;

	switch (s->code) {
	case BPF_LD | BPF_ABS | BPF_W:
	case BPF_LD | BPF_ABS | BPF_H:
	case BPF_LD | BPF_ABS | BPF_B:
		v = F(s->code, s->k, 0);
		vstore(s, &val[A_ATOM], v, alter);
		break;

	case BPF_LD | BPF_IND | BPF_W:
	case BPF_LD | BPF_IND | BPF_H:
	case BPF_LD | BPF_IND | BPF_B:
		v = val[X_ATOM];
		if (alter && vmap[v].is_const) {
			s->code = BPF_LD | BPF_ABS | BPF_SIZE(s->code);
			s->k = static_cast<int32_t>(static_cast<uint32_t>(s->k) +
			    static_cast<uint32_t>(vmap[v].const_val));
			v = F(s->code, s->k, 0);
			done = 0;
		} else {
			v = F(s->code, s->k, v);
		}
		vstore(s, &val[A_ATOM], v, alter);
		break;

	case BPF_LD | BPF_LEN:
		v = F(s->code, 0, 0);
		vstore(s, &val[A_ATOM], v, alter);
		break;

	case BPF_LD | BPF_IMM:
		v = K(s->k);
		vstore(s, &val[A_ATOM], v, alter);
		break;

	case BPF_LDX | BPF_IMM:
		v = K(s->k);
		vstore(s, &val[X_ATOM], v, alter);
		break;

	case BPF_LDX | BPF_MSH | BPF_B:
		v = F(s->code, s->k, 0);
		vstore(s, &val[X_ATOM], v, alter);
		break;

	case BPF_ALU | BPF_NEG:
		if (alter && vmap[val[A_ATOM]].is_const) {
			s->code = BPF_LD | BPF_IMM;
			s->k = static_cast<int32_t>(-static_cast<uint32_t>(vmap[val[A_ATOM]].const_val));
			val[A_ATOM] = K(s->k);
		} else {
			val[A_ATOM] = F(s->code, val[A_ATOM], 0);
		}
		break;

	case BPF_ALU | BPF_ADD | BPF_K:
	case BPF_ALU | BPF_SUB | BPF_K:
	case BPF_ALU | BPF_MUL | BPF_K:
	case BPF_ALU | BPF_DIV | BPF_K:
	case BPF_ALU | BPF_AND | BPF_K:
	case BPF_ALU | BPF_OR | BPF_K:
	case BPF_ALU | BPF_LSH | BPF_K:
	case BPF_ALU | BPF_RSH | BPF_K:
		op = BPF_OP(s->code);
		if (alter) {
			if (s->k == 0) {
				/* A subtraction of 0 stays: the arithmetic code
				 * may still be rewritten around it. */
				if (op == BPF_ADD || op == BPF_LSH || op == BPF_RSH || op == BPF_OR) {
					s->code = NOP;
					break;
				}
				if (op == BPF_MUL || op == BPF_AND) {
					s->code = BPF_LD | BPF_IMM;
					val[A_ATOM] = K(s->k);
					break;
				}
			}
			if (vmap[val[A_ATOM]].is_const) {
				fold_op(s, val[A_ATOM], K(s->k));
				val[A_ATOM] = K(s->k);
				break;
			}
		}
		val[A_ATOM] = F(s->code, val[A_ATOM], K(s->k));
		break;

	case BPF_ALU | BPF_ADD | BPF_X:
	case BPF_ALU | BPF_SUB | BPF_X:
	case BPF_ALU | BPF_MUL | BPF_X:
	case BPF_ALU | BPF_DIV | BPF_X:
	case BPF_ALU | BPF_AND | BPF_X:
	case BPF_ALU | BPF_OR | BPF_X:
	case BPF_ALU | BPF_LSH | BPF_X:
	case BPF_ALU | BPF_RSH | BPF_X:
		op = BPF_OP(s->code);
		if (alter && vmap[val[X_ATOM]].is_const) {
			if (vmap[val[A_ATOM]].is_const) {
				fold_op(s, val[A_ATOM], val[X_ATOM]);
				val[A_ATOM] = K(s->k);
			} else {
				/* X is a known 0: the division the program makes is by 0. */
				if (op == BPF_DIV && vmap[val[X_ATOM]].const_val == 0)
					bpf_error("division by zero");
				s->code = BPF_ALU | BPF_K | op;
				s->k = vmap[val[X_ATOM]].const_val;
				done = 0;
				val[A_ATOM] = F(s->code, val[A_ATOM], K(s->k));
			}
			break;
		}
		/* Arithmetic on an accumulator known to be 0. */
		if (alter && vmap[val[A_ATOM]].is_const && vmap[val[A_ATOM]].const_val == 0) {
			if (op == BPF_ADD || op == BPF_OR) {
				s->code = BPF_MISC | BPF_TXA;
				vstore(s, &val[A_ATOM], val[X_ATOM], alter);
				break;
			}
			if (op == BPF_MUL || op == BPF_DIV || op == BPF_AND || op == BPF_LSH ||
			    op == BPF_RSH) {
				s->code = BPF_LD | BPF_IMM;
				s->k = 0;
				vstore(s, &val[A_ATOM], K(s->k), alter);
				break;
			}
		}
		val[A_ATOM] = F(s->code, val[A_ATOM], val[X_ATOM]);
		break;

	case BPF_MISC | BPF_TXA:
		vstore(s, &val[A_ATOM], val[X_ATOM], alter);
		break;

	case BPF_LD | BPF_MEM:
		v = val[s->k];
		if (alter && vmap[v].is_const) {
			s->code = BPF_LD | BPF_IMM;
			s->k = vmap[v].const_val;
			done = 0;
		}
		vstore(s, &val[A_ATOM], v, alter);
		break;

	case BPF_MISC | BPF_TAX:
		vstore(s, &val[X_ATOM], val[A_ATOM], alter);
		break;

	case BPF_LDX | BPF_MEM:
		v = val[s->k];
		if (alter && vmap[v].is_const) {
			s->code = BPF_LDX | BPF_IMM;
			s->k = vmap[v].const_val;
			done = 0;
		}
		vstore(s, &val[X_ATOM], v, alter);
		break;

	case BPF_ST:
		vstore(s, &val[s->k], val[A_ATOM], alter);
		break;

	case BPF_STX:
		vstore(s, &val[s->k], val[X_ATOM], alter);
		break;
	}
}

/* The first real statement from s on. */
static struct slist *this_op(struct slist *s)
{
	while (s != nullptr && s->s.code == NOP)
		s = s->next;
	return s;
}

/*
 * Exchanges the successors of b, for a branch whose test was negated.  The
 * edges' identifiers and edge-dominator sets go with the successors, so that
 * the edge-dominator bits of the blocks below, computed before the exchange,
 * still name the edge they were computed for.
 */
static void opt_not(struct block *b)
{
	std::swap(JT(b), JF(b));
	std::swap(b->et.id, b->ef.id);
	std::swap(b->et.edom, b->ef.edom);
	edges[b->et.id] = &b->et;
	edges[b->ef.id] = &b->ef;
}

static void opt_peep(struct block *b)
{
	struct slist *s = b->stmts;
	struct slist *next, *last;
	int val;

	if (s == nullptr)
		return;

	last = s;
	for (;; s = next) {
		s = this_op(s);
		if (s == nullptr)
			break;
		next = this_op(s->next);
		if (next == nullptr)
			break;
		last = next;

		/* st M[k]; ldx M[k]  ->  st M[k]; tax */
		if (s->s.code == BPF_ST && next->s.code == (BPF_LDX | BPF_MEM) && s->s.k == next->s.k) {
			done = 0;
			next->s.code = BPF_MISC | BPF_TAX;
		}
		/* ld #k; tax  ->  ldx #k; txa */
		if (s->s.code == (BPF_LD | BPF_IMM) && next->s.code == (BPF_MISC | BPF_TAX)) {
			s->s.code = BPF_LDX | BPF_IMM;
			next->s.code = BPF_MISC | BPF_TXA;
			done = 0;
		}
		/*
		 * ld #k; [ldxb 4*([n]&0xf);] add x; tax; ld [x + m]
		 *   ->  [ldxb 4*([n]&0xf);] ld [x + m + k]
		 * (a constant index into a transport header), when nothing
		 * after the block needs the X this leaves.
		 */
		if (s->s.code == (BPF_LD | BPF_IMM)) {
			if (ATOMELEM(b->out_use, X_ATOM))
				continue;
			struct slist *add;
			if (next->s.code != (BPF_LDX | BPF_MSH | BPF_B))
				add = next;
			else
				add = this_op(next->next);
			if (add == nullptr || add->s.code != (BPF_ALU | BPF_ADD | BPF_X))
				continue;
			struct slist *tax = this_op(add->next);
			if (tax == nullptr || tax->s.code != (BPF_MISC | BPF_TAX))
				continue;
			struct slist *ild = this_op(tax->next);
			if (ild == nullptr || BPF_CLASS(ild->s.code) != BPF_LD ||
			    BPF_MODE(ild->s.code) != BPF_IND)
				continue;
			ild->s.k = static_cast<int32_t>(static_cast<uint32_t>(ild->s.k) +
			    static_cast<uint32_t>(s->s.k));
			s->s.code = NOP;
			add->s.code = NOP;
			tax->s.code = NOP;
			done = 0;
		}
	}

	/* An equality test against a constant, with A unused afterwards, may
	 * absorb the arithmetic before it. */
	if (b->s.code == (BPF_JMP | BPF_JEQ | BPF_K) && !ATOMELEM(b->out_use, A_ATOM)) {
		if (last->s.code == (BPF_ALU | BPF_SUB | BPF_X)) {
			val = b->val[X_ATOM];
			if (vmap[val].is_const) {
				/* sub x; jeq #y  ->  jeq #(x + y) */
				b->s.k = static_cast<int32_t>(static_cast<uint32_t>(b->s.k) +
				    static_cast<uint32_t>(vmap[val].const_val));
				last->s.code = NOP;
				done = 0;
			} else if (b->s.k == 0) {
				/* sub x; jeq #0  ->  jeq x */
				last->s.code = NOP;
				b->s.code = BPF_JMP | BPF_JEQ | BPF_X;
				done = 0;
			}
		} else if (last->s.code == (BPF_ALU | BPF_SUB | BPF_K)) {
			/* sub #x; jeq #y  ->  jeq #(x + y) */
			last->s.code = NOP;
			b->s.k = static_cast<int32_t>(static_cast<uint32_t>(b->s.k) +
			    static_cast<uint32_t>(last->s.k));
			done = 0;
		} else if (last->s.code == (BPF_ALU | BPF_AND | BPF_K) && b->s.k == 0) {
			/* and #k; jeq #0  ->  jset #k, successors exchanged */
			b->s.k = last->s.k;
			b->s.code = BPF_JMP | BPF_K | BPF_JSET;
			last->s.code = NOP;
			done = 0;
			opt_not(b);
		}
	}
	/* jset #0 never holds.  (jset #0xffffffff holds for every A but 0, so
	 * it stays a test.) */
	if (b->s.code == (BPF_JMP | BPF_K | BPF_JSET) && b->s.k == 0)
		JT(b) = JF(b);
	/* A test against X, with X a known constant, tests that constant. */
	val = b->val[X_ATOM];
	if (vmap[val].is_const && BPF_SRC(b->s.code) == BPF_X) {
		b->s.code &= ~BPF_X;
		b->s.k = vmap[val].const_val;
	}
	/* A test of a known A is decided. */
	val = b->val[A_ATOM];
	if (vmap[val].is_const && BPF_SRC(b->s.code) == BPF_K) {
		uint32_t v = static_cast<uint32_t>(vmap[val].const_val);
		uint32_t k = static_cast<uint32_t>(b->s.k);
		bool taken;
		switch (BPF_OP(b->s.code)) {
		case BPF_JEQ:
			taken = v == k;
			break;
		case BPF_JGT:
			taken = v > k;
			break;
		case BPF_JGE:
			taken = v >= k;
			break;
		case BPF_JSET:
			taken = (v & k) != 0;
			break;
		default:
			return;
		}
		if (JF(b) != JT(b))
			done = 0;
		if (taken)
			JF(b) = JT(b);
		else
			JT(b) = JF(b);
	}
}

static void deadstmt(struct stmt *s, struct stmt *last[])
{
	int atom = atomuse(s);
	if (atom == AX_ATOM) {
		last[X_ATOM] = nullptr;
		last[A_ATOM] = nullptr;
	} else if (atom_ok(atom)) {
		last[atom] = nullptr;
	}
	atom = atomdef(s);
	if (atom_ok(atom)) {
		if (last[atom] != nullptr) {
			done = 0;
			last[atom]->code = NOP;
		}
		last[atom] = s;
	}
}

/* Removes definitions overwritten before any use, and those at the end of
 * the block that nothing after it reads. */
static void opt_deadstores(struct block *b)
{
	struct stmt *last[N_ATOMS] = {};

	for (struct slist *s = b->stmts; s != nullptr; s = s->next)
		deadstmt(&s->s, last);
	deadstmt(&b->s, last);

	for (int atom = 0; atom < N_ATOMS; ++atom)
		if (last[atom] != nullptr && !ATOMELEM(b->out_use, atom)) {
			last[atom]->code = NOP;
			done = 0;
		}
}

static void opt_blk(struct block *b, int do_stmts)
{
	/* Atom values on entry: those all predecessors agree on. */
	struct edge *p = b->in_edges;
	if (p == nullptr) {
		memset(b->val, 0, sizeof(b->val));
	} else {
		memcpy(b->val, p->pred->val, sizeof(b->val));
		while ((p = p->next) != nullptr)
			for (int i = 0; i < N_ATOMS; ++i)
				if (b->val[i] != p->pred->val[i])
					b->val[i] = 0;
	}
	int entry[N_ATOMS];
	memcpy(entry, b->val, sizeof(entry));
	int aval = b->val[A_ATOM];
	int xval = b->val[X_ATOM];
	for (struct slist *s = b->stmts; s != nullptr; s = s->next)
		opt_stmt(&s->s, b->val, do_stmts);

	/* A block whose statements leave A and X as they were and feed nothing
	 * after it, or a return (the machine has no side effects), needs no
	 * statements. */
	if (do_stmts &&
	    ((b->out_use == 0 && aval != 0 && b->val[A_ATOM] == aval && xval != 0 &&
	         b->val[X_ATOM] == xval) ||
	        BPF_CLASS(b->s.code) == BPF_RET)) {
		if (b->stmts != nullptr) {
			b->stmts = nullptr;
			done = 0;
		}
	} else {
		opt_peep(b);
		opt_deadstores(b);
	}
	/*
	 * The values the block leaves are those of the statements it kept:
	 * dropped statements, removed dead definitions and the peephole
	 * rewrites above all change them, and the blocks after this one take
	 * them for what their own loads and stores would repeat.
	 */
	memcpy(b->val, entry, sizeof(entry));
	for (struct slist *s = b->stmts; s != nullptr; s = s->next)
		opt_stmt(&s->s, b->val, 0);
	/* For the branch optimizer. */
	if (BPF_SRC(b->s.code) == BPF_K)
		b->oval = K(b->s.k);
	else
		b->oval = b->val[X_ATOM];
	b->et.code = b->s.code;
	b->ef.code = -b->s.code;
}

/* Whether moving an edge out of b to succ would let succ's successors see
 * atom values other than those they were computed with. */
static int use_conflict(struct block *b, struct block *succ)
{
	atomset use = succ->out_use;
	if (use == 0)
		return 0;
	for (int atom = 0; atom < N_ATOMS; ++atom)
		if (ATOMELEM(use, atom) && b->val[atom] != succ->val[atom])
			return 1;
	return 0;
}

/* Where child's branch goes when it is reached through edge ep, if ep's test
 * decides it; else null. */
static struct block *fold_edge(struct block *child, struct edge *ep)
{
	int sense;
	int code = ep->code;

	if (code < 0) {
		code = -code;
		sense = 0;
	} else {
		sense = 1;
	}
	if (child->s.code != code)
		return nullptr;
	if (child->val[A_ATOM] != ep->pred->val[A_ATOM])
		return nullptr;
	if (child->oval == ep->pred->oval)
		/* The same test of the same value. */
		return sense ? JT(child) : JF(child);
	if (sense && code == (BPF_JMP | BPF_JEQ | BPF_K))
		/* A was found equal to another constant, so it is not this
		 * one (distinct constants have distinct value numbers). */
		return JF(child);
	return nullptr;
}

static void opt_j(struct edge *ep)
{
	if (JT(ep->succ) == nullptr)
		return;

	if (JT(ep->succ) == JF(ep->succ)) {
		/* Both branches of the successor go to the same block. */
		if (!use_conflict(ep->pred, ep->succ->et.succ)) {
			done = 0;
			ep->succ = JT(ep->succ);
		}
	}
	/* Follow the successor's branch when an edge dominating this one
	 * already decided it. */
top:
	for (int i = 0; i < edgewords; ++i) {
		uint32_t x = ep->edom[i];
		while (x != 0) {
			int k = __builtin_ctz(x);
			x &= ~(1u << k);
			k += i * BITS_PER_WORD;
			if (k >= n_edges)
				break;
			struct block *target = fold_edge(ep->succ, edges[k]);
			if (target != nullptr && !use_conflict(ep->pred, target)) {
				done = 0;
				ep->succ = target;
				if (JT(target) != nullptr)
					goto top;
				return;
			}
		}
	}
}

/* ---- Pull-ups ----------------------------------------------------------- */

/* Dominator sets of the graph as it is now, over the reachable blocks
 * (the unreachable keep full sets and so never contradict the pass's). */
static void find_cur_dom(struct block *root)
{
	uint32_t *x = cur_dom_sets;
	for (long i = static_cast<long>(n_blocks) * nodewords; --i >= 0;)
		*x++ = ~0u;
	/* A depth-first walk with its own stack: the pull-ups that call this
	 * are walking the level lists, which live in the blocks' links. */
	int n = 0;
	int depth = 0;
	const int entered = ++cur_mark;
	const int finished = ++cur_mark;
	root->mark = entered;
	stack_buf[depth++] = root;
	while (depth > 0) {
		struct block *b = stack_buf[depth - 1];
		struct block *kid = nullptr;
		if (JT(b) != nullptr && JT(b)->mark != entered && JT(b)->mark != finished)
			kid = JT(b);
		else if (JF(b) != nullptr && JF(b)->mark != entered && JF(b)->mark != finished)
			kid = JF(b);
		if (kid != nullptr) {
			kid->mark = entered;
			stack_buf[depth++] = kid;
			continue;
		}
		depth--;
		b->mark = finished;
		order_buf[n++] = b;
	}
	uint32_t *rootset = &cur_dom_sets[static_cast<long>(root->id) * nodewords];
	memset(rootset, 0, static_cast<size_t>(nodewords) * sizeof(uint32_t));
	/* Reverse post-order is a topological order of the graph. */
	for (int i = n - 1; i >= 0; --i) {
		struct block *b = order_buf[i];
		uint32_t *d = &cur_dom_sets[static_cast<long>(b->id) * nodewords];
		set_insert(d, b->id);
		if (JT(b) == nullptr)
			continue;
		set_intersect(&cur_dom_sets[static_cast<long>(JT(b)->id) * nodewords], d, nodewords);
		set_intersect(&cur_dom_sets[static_cast<long>(JF(b)->id) * nodewords], d, nodewords);
	}
	cur_dom_stale = false;
	taint_round++;
}

static struct block *opt_root_block; /* the root of the graph being optimized */

/*
 * Whether x is dominated by b, by the pass's sets and by the graph's.
 * in_line tells that x is reached from b along a chain of blocks each with
 * a single incoming edge, which settles it without the graph's sets.
 */
static bool dominated_by(const struct block *x, const struct block *b, bool in_line)
{
	if (!set_member(x->dom, b->id))
		return false;
	if (in_line)
		return true;
	if (!cur_dom_stale && (dom_taint[x->id] == taint_round || dom_taint[b->id] == taint_round)) {
		if (dom_recomputes >= MAX_DOM_RECOMPUTES)
			return false;
		dom_recomputes++;
		cur_dom_stale = true;
	}
	if (cur_dom_stale)
		find_cur_dom(opt_root_block);
	return set_member(&cur_dom_sets[static_cast<long>(x->id) * nodewords], b->id);
}

/* Points an edge at a new successor, keeping the edge counts. */
static void set_succ(struct block **edge, struct block *to)
{
	if (*edge != nullptr)
		pred_count[(*edge)->id]--;
	*edge = to;
	if (to != nullptr)
		pred_count[to->id]++;
}

static void count_preds(struct block *root)
{
	memset(pred_count, 0, static_cast<size_t>(n_blocks) * sizeof(int));
	for (int i = 1; i <= root->level; ++i)
		for (struct block *b = levels[i]; b != nullptr; b = b->link) {
			pred_count[JT(b)->id]++;
			pred_count[JF(b)->id]++;
		}
}

static bool pull_is_touched(const struct block *b)
{
	return pull_touched[b->id] == pull_round;
}

/*
 * After a pull-up of pull in front of diff: the incoming edges of diff, pull
 * and the block after pull changed, and so may the dominators of the chain's
 * blocks from diff down to pull.
 */
static void pull_changed(struct block *diff, struct block *pull, struct block *after, int sense)
{
	pull_touched[diff->id] = pull_round;
	pull_touched[pull->id] = pull_round;
	if (after != nullptr)
		pull_touched[after->id] = pull_round;
	dom_taint[pull->id] = taint_round;
	/* diff now follows pull; the chain runs from diff to after. */
	for (struct block *c = diff; c != nullptr && c != after; c = sense ? JF(c) : JT(c))
		dom_taint[c->id] = taint_round;
	done = 0;
}

/*
 * Shared by or_pullup (sense 1: a chain of false edges whose blocks share
 * b's true successor) and and_pullup (sense 0: true edges, false successor).
 */
static void pullup(struct block *b, int sense)
{
	struct edge *ep = b->in_edges;
	if (ep == nullptr || pull_is_touched(b))
		return;

	/* Each predecessor must leave the same value in A. */
	int val = ep->pred->val[A_ATOM];
	for (ep = ep->next; ep != nullptr; ep = ep->next)
		if (val != ep->pred->val[A_ATOM])
			return;

	auto same_exit = [sense](struct block *x) -> struct block ** {
		return sense ? &JT(x) : &JF(x);
	};
	auto chain_next = [sense](struct block *x) -> struct block ** {
		return sense ? &JF(x) : &JT(x);
	};

	struct block *first = b->in_edges->pred;
	struct block **diffp;
	if (JT(first) == b)
		diffp = &JT(first);
	else if (JF(first) == b)
		diffp = &JF(first);
	else
		return;

	int at_top = 1;
	bool in_line = true;
	for (;;) {
		if (*diffp == nullptr)
			return;
		if (*diffp != b)
			in_line = in_line && pred_count[(*diffp)->id] == 1;
		if (*same_exit(*diffp) != *same_exit(b))
			return;
		if (!dominated_by(*diffp, b, in_line))
			return;
		if ((*diffp)->val[A_ATOM] != val)
			break;
		diffp = chain_next(*diffp);
		at_top = 0;
	}
	struct block **samep = chain_next(*diffp);
	for (;;) {
		if (*samep == nullptr)
			return;
		in_line = in_line && pred_count[(*samep)->id] == 1;
		if (*same_exit(*samep) != *same_exit(b))
			return;
		if (!dominated_by(*samep, b, in_line))
			return;
		if ((*samep)->val[A_ATOM] == val)
			break;
		samep = chain_next(*samep);
	}

	/* Pull the block up in front of diff. */
	struct block *diff = *diffp;
	struct block *pull = *samep;
	set_succ(samep, *chain_next(pull));
	set_succ(chain_next(pull), diff);
	if (at_top) {
		/* At the top of the chain every predecessor of b moves. */
		for (ep = b->in_edges; ep != nullptr; ep = ep->next) {
			if (JT(ep->pred) == b)
				set_succ(&JT(ep->pred), pull);
			else if (JF(ep->pred) == b)
				set_succ(&JF(ep->pred), pull);
		}
	} else {
		set_succ(diffp, pull);
	}
	pull_changed(diff, pull, *samep, sense);
}

static void or_pullup(struct block *b)
{
	pullup(b, 1);
}

static void and_pullup(struct block *b)
{
	pullup(b, 0);
}

static void opt_blks(struct block *root, int do_stmts)
{
	init_val();
	int maxlevel = root->level;

	find_inedges(root);
	for (int i = maxlevel; i >= 0; --i)
		for (struct block *p = levels[i]; p != nullptr; p = p->link)
			opt_blk(p, do_stmts);

	/* Moving branches cannot help once the statements are being changed. */
	if (do_stmts)
		return;

	for (int i = 1; i <= maxlevel; ++i)
		for (struct block *p = levels[i]; p != nullptr; p = p->link) {
			opt_j(&p->et);
			opt_j(&p->ef);
		}

	find_inedges(root);
	count_preds(root);
	pull_round++;
	cur_dom_stale = true;
	dom_recomputes = 0;
	for (int i = 1; i <= maxlevel; ++i)
		for (struct block *p = levels[i]; p != nullptr; p = p->link) {
			or_pullup(p);
			and_pullup(p);
		}
}

static void opt_loop(struct block *root, int do_stmts)
{
	do {
		done = 1;
		find_levels(root);
		find_dom(root);
		find_closure(root);
		find_ud(root);
		find_edom(root);
		opt_blks(root, do_stmts);
	} while (!done);
}

/* ---- Merging equal blocks, the root ------------------------------------- */

static int eq_slist(const struct slist *x, const struct slist *y)
{
	for (;;) {
		while (x != nullptr && x->s.code == NOP)
			x = x->next;
		while (y != nullptr && y->s.code == NOP)
			y = y->next;
		if (x == nullptr)
			return y == nullptr;
		if (y == nullptr)
			return 0;
		if (x->s.code != y->s.code || x->s.k != y->s.k)
			return 0;
		x = x->next;
		y = y->next;
	}
}

static inline int eq_blk(const struct block *b0, const struct block *b1)
{
	if (b0->s.code == b1->s.code && b0->s.k == b1->s.k && b0->et.succ == b1->et.succ &&
	    b0->ef.succ == b1->ef.succ)
		return eq_slist(b0->stmts, b1->stmts);
	return 0;
}

static uint64_t blk_hash(const struct block *b)
{
	uint64_t h = 1469598103934665603ull;
	auto mix = [&h](uint64_t v) {
		h ^= v;
		h *= 1099511628211ull;
	};
	mix(static_cast<uint32_t>(b->s.code));
	mix(static_cast<uint32_t>(b->s.k));
	mix(reinterpret_cast<uintptr_t>(b->et.succ));
	mix(reinterpret_cast<uintptr_t>(b->ef.succ));
	for (const struct slist *s = b->stmts; s != nullptr; s = s->next)
		if (s->s.code != NOP) {
			mix(static_cast<uint32_t>(s->s.code));
			mix(static_cast<uint32_t>(s->s.k));
		}
	return h;
}

/*
 * Repeatedly points every edge at the last (highest-numbered) reachable block
 * equal to its successor, until no edge moves.  Each block of a class of
 * equal blocks is linked to the first equal block after it, which is in turn
 * linked further on, so all end at the last one; a hash table over the
 * blocks finds it without comparing every pair.
 */
static void intern_blocks(struct block *root)
{
	size_t size = 16;
	while (size < 2 * static_cast<size_t>(n_blocks))
		size *= 2;
	struct block **table = static_cast<struct block **>(opt_calloc(size, sizeof(*table)));
	int changed;
	do {
		changed = 0;
		int marked = mark_code(root);
		for (int i = 0; i < n_blocks; ++i)
			blocks[i]->link = nullptr;
		memset(table, 0, size * sizeof(*table));

		for (int i = n_blocks - 1; i >= 0; --i) {
			struct block *b = blocks[i];
			if (b->mark != marked)
				continue;
			size_t slot = blk_hash(b) & (size - 1);
			for (;; slot = (slot + 1) & (size - 1)) {
				struct block *t = table[slot];
				if (t == nullptr) {
					table[slot] = b;
					break;
				}
				if (eq_blk(b, t)) {
					b->link = t;
					break;
				}
			}
		}
		for (int i = 0; i < n_blocks; ++i) {
			struct block *p = blocks[i];
			if (JT(p) == nullptr)
				continue;
			if (JT(p)->link != nullptr) {
				changed = 1;
				JT(p) = JT(p)->link;
			}
			if (JF(p)->link != nullptr) {
				changed = 1;
				JF(p) = JF(p)->link;
			}
		}
	} while (changed);
	free(table);
}

/*
 * Skips root branches whose two successors are the same block, carrying the
 * root's statements down to the new root.  A skipped block below the root
 * whose results are still read after it keeps its statements too, in front
 * of the new root's (each ran on the way down whatever its branch decided).
 */
static void opt_root(struct block **b)
{
	struct slist *s = (*b)->stmts;
	(*b)->stmts = nullptr;
	while (BPF_CLASS((*b)->s.code) == BPF_JMP && JT(*b) == JF(*b)) {
		*b = JT(*b);
		if (BPF_CLASS((*b)->s.code) == BPF_JMP && JT(*b) == JF(*b) && (*b)->out_use != 0 &&
		    (*b)->stmts != nullptr) {
			struct slist *kept = (*b)->stmts;
			(*b)->stmts = nullptr;
			if (s == nullptr)
				s = kept;
			else
				sappend(s, kept);
		}
	}

	struct slist *tmp = (*b)->stmts;
	if (s == nullptr)
		s = tmp;
	else if (tmp != nullptr)
		sappend(s, tmp);
	(*b)->stmts = s;

	/* A return needs no statements before it. */
	if (BPF_CLASS((*b)->s.code) == BPF_RET)
		(*b)->stmts = nullptr;
}

/* ---- Set-up and the optimizer's entry ----------------------------------- */

static void opt_init(struct block *root)
{
	int n = count_blocks(root);
	blocks = static_cast<struct block **>(opt_calloc(static_cast<size_t>(n), sizeof(*blocks)));
	number_blks(root);

	n_edges = 2 * n_blocks;
	edges = static_cast<struct edge **>(opt_calloc(static_cast<size_t>(n_edges), sizeof(*edges)));
	/* There are never more levels than blocks. */
	levels = static_cast<struct block **>(opt_calloc(static_cast<size_t>(n_blocks), sizeof(*levels)));

	edgewords = n_edges / BITS_PER_WORD + 1;
	nodewords = n_blocks / BITS_PER_WORD + 1;

	size_t node_set_words = static_cast<size_t>(n_blocks) * static_cast<size_t>(nodewords);
	size_t edge_set_words = static_cast<size_t>(n_edges) * static_cast<size_t>(edgewords);
	space = static_cast<uint32_t *>(
	    opt_calloc(2 * node_set_words + edge_set_words, sizeof(*space)));
	cur_dom_sets = static_cast<uint32_t *>(opt_calloc(node_set_words, sizeof(*cur_dom_sets)));
	pull_touched = static_cast<int *>(opt_calloc(static_cast<size_t>(n_blocks), sizeof(int)));
	pred_count = static_cast<int *>(opt_calloc(static_cast<size_t>(n_blocks), sizeof(int)));
	dom_taint = static_cast<int *>(opt_calloc(static_cast<size_t>(n_blocks), sizeof(int)));
	taint_round = 0;
	order_buf = static_cast<struct block **>(
	    opt_calloc(static_cast<size_t>(n_blocks), sizeof(*order_buf)));
	stack_buf = static_cast<struct block **>(
	    opt_calloc(static_cast<size_t>(n_blocks), sizeof(*stack_buf)));
	pull_round = 0;

	uint32_t *p = space;
	all_dom_sets = p;
	for (int i = 0; i < n; ++i) {
		blocks[i]->dom = p;
		p += nodewords;
	}
	all_closure_sets = p;
	for (int i = 0; i < n; ++i) {
		blocks[i]->closure = p;
		p += nodewords;
	}
	all_edge_sets = p;
	for (int i = 0; i < n; ++i) {
		struct block *b = blocks[i];
		b->et.edom = p;
		p += edgewords;
		b->ef.edom = p;
		p += edgewords;
		b->et.id = i;
		edges[i] = &b->et;
		b->ef.id = n_blocks + i;
		edges[n_blocks + i] = &b->ef;
		b->et.pred = b;
		b->ef.pred = b;
	}

	/* At most three value numbers per statement and block in one pass, and
	 * as many again for the values recomputed after the rewrites. */
	long max_stmts = 0;
	for (int i = 0; i < n; ++i)
		max_stmts += slength(blocks[i]->stmts) + 1;
	if (max_stmts > INT_MAX / 6)
		bpf_error("malloc");
	maxval = static_cast<int>(6 * max_stmts);
	vmap = static_cast<struct vmapinfo *>(opt_calloc(static_cast<size_t>(maxval), sizeof(*vmap)));
	vnode_base = static_cast<struct valnode *>(
	    opt_calloc(static_cast<size_t>(maxval), sizeof(*vnode_base)));
}

void bpf_optimize(struct block **rootp)
{
	struct block *root = *rootp;

	cur_mark = 0;
	opt_root_block = root;
	opt_init(root);
	opt_loop(root, 0);
	opt_loop(root, 1);
	intern_blocks(root);
	/* The use sets as they are now, for opt_root (a pass may end with
	 * loads it removed counted in them). */
	find_levels(root);
	find_ud(root);
	opt_root(rootp);
	opt_cleanup();
}

/* ---- Flattening --------------------------------------------------------- */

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

} // namespace optref

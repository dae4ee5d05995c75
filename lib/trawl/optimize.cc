/*
 * Filter compiler back end.
 *
 * The optimizer rewrites the block graph of a compiled expression in place:
 * value numbering of the machine's 18 atoms (the 16 scratch cells, A and X)
 * inside each block folds constants and removes redundant loads and stores,
 * and a branch optimizer, driven by dominators and edge dominators over the
 * graph, threads jumps past tests whose outcome is already known, pulls
 * repeated tests of the same value up a chain, and finally merges equal
 * blocks.  Then the graph is flattened into the filter machine's instruction
 * array (with extra unconditional jumps for branches longer than 8 bits
 * allow), and a program is installed on a handle.
 *
 * The analyses keep everything in arrays of a few ints per block and edge:
 *
 * - Dominators form a tree over the reachable blocks: a block's dominators
 *   are itself and the common dominators of its predecessors, which are the
 *   ancestors of the predecessors' nearest common ancestor.  Blocks are
 *   added in level order (predecessors first), each under that ancestor,
 *   found through skew-binary jump pointers in O(log n); "b dominates x" is
 *   "b is an ancestor of x".  A block the walk did not reach counts as
 *   dominated by every block.
 * - Edge dominators form a forest the same way: the edges out of a block
 *   hang under the nearest common ancestor of the block's incoming edges
 *   (the root's two edges, and edges whose incoming edges share no
 *   dominator, start trees of their own).
 * - The jump optimizer asks, for an edge and the block it leads to, for the
 *   lowest-numbered dominating edge whose test decides the block's branch.
 *   Those edges are the ones of a few "colours" (branch code, value of A,
 *   branch operand) among the edge's ancestors; per colour the forest's
 *   nodes form a smaller forest of their own, carrying minimum edge numbers
 *   from its roots down, so a question costs a binary search and a climb.
 * - Value numbers come from an open-addressed table keyed by the whole
 *   (code, operand, operand) triple.
 *
 * All tables are malloc'd for one optimization and freed at its end, or by
 * opt_cleanup() when a compile error abandons it.
 */
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "gencode.h"
#include "gencode-int.h"
#include "trawl-int.h"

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

/*
 * A forest over small integers with skew-binary jump pointers: each node
 * keeps its parent, its depth and a jump to an ancestor whose depth depends
 * only on its own, which finds an ancestor at a given depth, the nearest
 * common ancestor of two nodes or the first ancestor passing a monotone
 * test in O(log n).  Depth -1: the node is not in the forest.
 */
struct forest {
	int *parent;
	int *depth;
	int *jump;
	int *in, *out; /* depth-first numbers, for the dominator trees */
};

/* Dominators of the pass's graph (block ids). */
static struct forest dom_tree;
/* Dominators of the graph as the pull-ups find it (block ids). */
static struct forest cur_dom_tree;
/* Edge dominators of the pass's graph (edge ids). */
static struct forest edom_tree;
/* Per block: the nearest common ancestor of its incoming edges (or of its
 * predecessors) seen so far while a forest is built. */
static int *pending;
static constexpr int PENDING_NONE = -1;  /* no common ancestor */
static constexpr int PENDING_UNSET = -2; /* nothing came in yet */

/*
 * The jump optimizer's view of the edge-dominator forest, rebuilt once the
 * pass has set every edge's code and its block's values: DFS entry and
 * exit numbers of each edge, and per colour its nodes in entry order and
 * its own forest.  Family 1 colours every edge by (code, A value, branch
 * operand value), family 2 the true edges of "A == k" tests by their A
 * value alone.
 */
static int *edge_in, *edge_out;     /* DFS numbers, -1 outside the forest */
static int *edge_kid, *edge_next;   /* children lists */
static int *edge_stack;             /* DFS stack */
static int *colour1, *colour2;      /* colour of each edge (-1: none) */
static struct forest col1_tree, col2_tree;
static int *min1;                   /* family 1: least edge id from the root */
static int *min2_id, *min2_oval;    /* family 2: least edge id and its operand */
static int *min2_other;             /* and the least with another operand */
static int n_colours;
static int *colour_key;             /* 3 ints per colour */
static int *colour_start;           /* CSR of the colours' nodes */
static int *colour_fill;
static int *colour_nodes;
static int *colour_top;             /* DFS: deepest open node of the colour */
static int *colour_slots;           /* hash table: colour + 1, 0 empty */
static size_t colour_mask;
/* intern_blocks: a chained hash table over the blocks, their state, and
 * the lists of one round. */
static int *intern_head, *intern_next, *intern_bucket;
static int *intern_gone, *intern_link, *intern_seen;
static int *intern_dirty, *intern_links;
static int *tree_kid, *tree_next, *tree_stack; /* numbering a block tree */
static int *ispace;                 /* storage of all the int arrays above */

/*
 * Dominators recomputed for the graph as the pull-ups find it
 * (cur_dom_tree).  The jump optimizer and every pull-up change edges after
 * the pass computed its dominators, so a block may no longer be dominated by
 * one the pass's tree still names; a pull-up trusts a dominator only when
 * both trees agree.
 *
 * A pull-up only reorders the blocks of one chain (from the block it pulls
 * in front of down to the pulled one), and keeps the exits each entry into
 * the chain can reach; so afterwards the only dominator facts that may have
 * become false are those about the chain's blocks or by them.  Those blocks
 * are marked (taint); a question about a marked block needs the tree
 * recomputed, which a pass does only a few times (the pull-ups left then
 * wait for the next pass, which starts from a fresh tree anyway).
 *
 * The chain a pull-up reorders can be as long as the runs its walk stepped
 * over, and few pull-ups are ever followed by a question about a marked
 * block, so the chains are marked lazily: each pull-up logs the edges it
 * moves and the chain it leaves to be marked, and the first question after
 * them takes the edges back to where they were when the log began and moves
 * them forward again one pull-up at a time, marking each chain as that
 * pull-up left it.  The log starts afresh with each tree and each pass.
 */
static bool cur_dom_stale;
static int *dom_taint;
static int taint_round;
struct edge_move {
	struct block **edge;
	struct block *from, *to;
};
struct chain_mark {
	struct block *first, *after; /* marks first up to, not including, after */
	int sense;
	size_t moves; /* edge moves logged when the pull-up ended */
};
static struct edge_move *move_log;
static size_t move_len, move_cap;
static struct chain_mark *mark_log;
static size_t mark_len, mark_cap;
static int dom_recomputes;
static constexpr int MAX_DOM_RECOMPUTES = 4;
/* Blocks whose incoming-edge lists an earlier pull-up of this pass changed. */
static int *pull_touched;
static int pull_round;
/* Number of edges into each block, kept up to date through the pull-ups: a
 * block with one incoming edge is dominated by whatever dominates its
 * predecessor, which spares most recomputations of cur_dom_tree. */
static int *pred_count;
/*
 * Runs along a pull-up chain, per sense (0: true edges, 1: false edges):
 * for a block x, the blocks after x that a walk starting at x passes
 * without a question, each with one incoming edge, x's exit and x's value
 * of A.  run_last is the last of them (x itself when there are none),
 * run_lo/run_hi the least and greatest depth-first number of those in the
 * pass's dominator tree, so that b dominates them all when its interval
 * holds both.  A memo is valid while its stamp is the phase's; computed
 * from the next block's memo, whose run_from names x.  An edge moved by a
 * pull-up clears the memos whose runs it cut, from the block up.
 */
static int *run_last[2], *run_lo[2], *run_hi[2], *run_stamp[2], *run_from[2];
static int run_epoch;
static struct block **run_buf;
static struct block **order_buf; /* scratch for the walks of cur_dom */
static struct block **stack_buf;

/* Value numbering. */
struct valnode {
	int code;
	int v0, v1;
	int val;
};

struct vmapinfo {
	int is_const;
	int32_t const_val;
};

static int *val_slots; /* open-addressed: node index + 1, 0 empty */
static size_t val_mask;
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
	free(val_slots);
	free(ispace);
	free(colour_slots);
	free(pull_touched);
	free(dom_taint);
	free(pred_count);
	free(order_buf);
	free(stack_buf);
	free(run_buf);
	free(move_log);
	free(mark_log);
	free(levels);
	free(edges);
	free(blocks);
	vnode_base = nullptr;
	vmap = nullptr;
	val_slots = nullptr;
	ispace = nullptr;
	colour_slots = nullptr;
	pull_touched = nullptr;
	dom_taint = nullptr;
	pred_count = nullptr;
	order_buf = nullptr;
	stack_buf = nullptr;
	run_buf = nullptr;
	move_log = nullptr;
	mark_log = nullptr;
	move_len = move_cap = mark_len = mark_cap = 0;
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

/* ---- Forests ------------------------------------------------------------ */

static void forest_clear(struct forest *f, int n)
{
	for (int i = 0; i < n; ++i)
		f->depth[i] = -1;
}

/* Adds v under p (-1: as a root). p must be in the forest. */
static void forest_add(struct forest *f, int v, int p)
{
	f->parent[v] = p;
	if (p < 0) {
		f->depth[v] = 0;
		f->jump[v] = v;
		return;
	}
	f->depth[v] = f->depth[p] + 1;
	int j = f->jump[p];
	if (f->depth[p] - f->depth[j] == f->depth[j] - f->depth[f->jump[j]])
		f->jump[v] = f->jump[j];
	else
		f->jump[v] = p;
}

/* The ancestor-or-self of v at depth d (d <= v's depth). */
static int forest_up(const struct forest *f, int v, int d)
{
	while (f->depth[v] > d)
		v = f->depth[f->jump[v]] >= d ? f->jump[v] : f->parent[v];
	return v;
}

/* The nearest common ancestor of u and v, or -1 when they lie in different
 * trees. */
static int forest_nca(const struct forest *f, int u, int v)
{
	if (f->depth[u] > f->depth[v])
		u = forest_up(f, u, f->depth[v]);
	else
		v = forest_up(f, v, f->depth[u]);
	while (u != v) {
		if (f->depth[u] == 0)
			return -1;
		if (f->jump[u] != f->jump[v]) {
			u = f->jump[u];
			v = f->jump[v];
		} else {
			u = f->parent[u];
			v = f->parent[v];
		}
	}
	return u;
}

/* Numbers a tree of blocks depth first, so that ancestry is a comparison. */
static void forest_number(struct forest *f, int root)
{
	for (int i = 0; i < n_blocks; ++i)
		tree_kid[i] = -1;
	for (int i = 0; i < n_blocks; ++i)
		if (f->depth[i] > 0) {
			tree_next[i] = tree_kid[f->parent[i]];
			tree_kid[f->parent[i]] = i;
		}
	int clock = 0, sp = 0;
	f->in[root] = clock++;
	tree_stack[sp++] = root;
	while (sp > 0) {
		int v = tree_stack[sp - 1];
		int k = tree_kid[v];
		if (k >= 0) {
			tree_kid[v] = tree_next[k];
			f->in[k] = clock++;
			tree_stack[sp++] = k;
			continue;
		}
		f->out[v] = clock - 1;
		sp--;
	}
}

/* Whether block a is an ancestor-or-self of block v in a numbered tree; a
 * block outside the tree stands for a full set: everything is among its
 * ancestors. */
static bool forest_dominates(const struct forest *f, int a, int v)
{
	if (f->depth[v] < 0)
		return true;
	if (f->depth[a] < 0)
		return false;
	return f->in[a] <= f->in[v] && f->in[v] <= f->out[a];
}

/* Folds node v into block b's pending common ancestor. */
static void pend(const struct forest *f, const struct block *b, int v)
{
	int *x = &pending[b->id];
	if (*x == PENDING_UNSET)
		*x = v;
	else if (*x != PENDING_NONE)
		*x = forest_nca(f, *x, v);
}

static int pending_parent(const struct block *b)
{
	int x = pending[b->id];
	return x < 0 ? -1 : x;
}

/* ---- Dominators and edge dominators -------------------------------------- */

/* Dominators: from the highest level down, each block goes under the common
 * dominator of its predecessors. */
static void find_dom(struct block *root)
{
	forest_clear(&dom_tree, n_blocks);
	for (int i = 0; i < n_blocks; ++i)
		pending[i] = PENDING_UNSET;
	for (int i = root->level; i >= 0; --i) {
		for (struct block *b = levels[i]; b != nullptr; b = b->link) {
			forest_add(&dom_tree, b->id, pending_parent(b));
			if (JT(b) == nullptr)
				continue;
			pend(&dom_tree, JT(b), b->id);
			pend(&dom_tree, JF(b), b->id);
		}
	}
	forest_number(&dom_tree, root->id);
}

/* Edge dominators: both edges of a block go under the common dominator of
 * the block's incoming edges. */
static void find_edom(struct block *root)
{
	forest_clear(&edom_tree, n_edges);
	for (int i = 0; i < n_blocks; ++i)
		pending[i] = PENDING_UNSET;
	for (int i = root->level; i >= 0; --i) {
		for (struct block *b = levels[i]; b != nullptr; b = b->link) {
			int p = pending_parent(b);
			forest_add(&edom_tree, b->et.id, p);
			forest_add(&edom_tree, b->ef.id, p);
			for (struct edge *e : { &b->et, &b->ef })
				if (e->succ != nullptr)
					pend(&edom_tree, e->succ, e->id);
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
	memset(val_slots, 0, (val_mask + 1) * sizeof(*val_slots));
}

static inline size_t triple_hash(int code, int v0, int v1)
{
	uint64_t h = static_cast<uint32_t>(code);
	h = h * 0x9e3779b97f4a7c15ull + static_cast<uint32_t>(v0);
	h = h * 0x9e3779b97f4a7c15ull + static_cast<uint32_t>(v1);
	h ^= h >> 29;
	h *= 0xbf58476d1ce4e5b9ull;
	h ^= h >> 32;
	return static_cast<size_t>(h);
}

/* The value number of (code, v0, v1), a new one the first time. */
static int F(int code, int v0, int v1)
{
	size_t slot = triple_hash(code, v0, v1) & val_mask;
	for (; val_slots[slot] != 0; slot = (slot + 1) & val_mask) {
		const struct valnode *p = &vnode_base[val_slots[slot] - 1];
		if (p->code == code && p->v0 == v0 && p->v1 == v1)
			return p->val;
	}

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
	val_slots[slot] = static_cast<int>(p - vnode_base) + 1;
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
 * edges' identifiers go with the successors, so that the edge dominators
 * of the blocks below, computed before the exchange, still name the edge
 * they were computed for.
 */
static void opt_not(struct block *b)
{
	std::swap(JT(b), JF(b));
	std::swap(b->et.id, b->ef.id);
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

/* ---- The jump optimizer's colours ----------------------------------------- */

/* Family 2's colours have this code, which no edge has. */
static constexpr int JEQ_FAMILY = INT_MIN;

/* The colour of (code, a, o); with add, a new one the first time, else -1
 * when there is none. */
static int colour_of(int code, int a, int o, bool add)
{
	size_t slot = triple_hash(code, a, o) & colour_mask;
	for (; colour_slots[slot] != 0; slot = (slot + 1) & colour_mask) {
		int c = colour_slots[slot] - 1;
		const int *k = &colour_key[3 * c];
		if (k[0] == code && k[1] == a && k[2] == o)
			return c;
	}
	if (!add)
		return -1;
	int c = n_colours++;
	colour_key[3 * c] = code;
	colour_key[3 * c + 1] = a;
	colour_key[3 * c + 2] = o;
	colour_slots[slot] = c + 1;
	return c;
}

static void enter_edge(int v, int *clock)
{
	edge_in[v] = (*clock)++;
	int c = colour1[v];
	int up = colour_top[c];
	forest_add(&col1_tree, v, up);
	colour_top[c] = v;
	min1[v] = up < 0 || v < min1[up] ? v : min1[up];
	colour_nodes[colour_fill[c]++] = v;

	c = colour2[v];
	if (c < 0)
		return;
	up = colour_top[c];
	forest_add(&col2_tree, v, up);
	colour_top[c] = v;
	int oval = edges[v]->pred->oval;
	if (up < 0) {
		min2_id[v] = v;
		min2_oval[v] = oval;
		min2_other[v] = INT_MAX;
	} else if (v < min2_id[up]) {
		min2_id[v] = v;
		min2_oval[v] = oval;
		min2_other[v] = oval != min2_oval[up] ? min2_id[up] : min2_other[up];
	} else {
		min2_id[v] = min2_id[up];
		min2_oval[v] = min2_oval[up];
		min2_other[v] = oval != min2_oval[up] && v < min2_other[up] ? v : min2_other[up];
	}
	colour_nodes[colour_fill[c]++] = v;
}

static void leave_edge(int v, int clock)
{
	edge_out[v] = clock - 1;
	colour_top[colour1[v]] = col1_tree.parent[v];
	if (colour2[v] >= 0)
		colour_top[colour2[v]] = col2_tree.parent[v];
}

/*
 * Colours the edges of the edge-dominator forest by what their tests
 * decide, now that the pass has set every edge's code and its block's
 * values, and numbers the forest depth first; each colour's own forest
 * (parent: the nearest proper ancestor of the same colour) comes out of the
 * same walk.
 */
static void colour_edges(void)
{
	n_colours = 0;
	memset(colour_slots, 0, (colour_mask + 1) * sizeof(*colour_slots));
	for (int v = 0; v < n_edges; ++v) {
		colour1[v] = -1;
		colour2[v] = -1;
		edge_in[v] = -1;
		edge_kid[v] = -1;
	}
	for (int v = n_edges - 1; v >= 0; --v) {
		if (edom_tree.depth[v] < 0)
			continue;
		const struct edge *e = edges[v];
		int a = e->pred->val[A_ATOM];
		colour1[v] = colour_of(e->code, a, e->pred->oval, true);
		if (e->code == (BPF_JMP | BPF_JEQ | BPF_K))
			colour2[v] = colour_of(JEQ_FAMILY, a, 0, true);
		int p = edom_tree.parent[v];
		if (p >= 0) {
			edge_next[v] = edge_kid[p];
			edge_kid[p] = v;
		}
	}
	for (int c = 0; c <= n_colours; ++c)
		colour_start[c] = 0;
	for (int v = 0; v < n_edges; ++v) {
		if (colour1[v] >= 0)
			colour_start[colour1[v] + 1]++;
		if (colour2[v] >= 0)
			colour_start[colour2[v] + 1]++;
	}
	for (int c = 0; c < n_colours; ++c) {
		colour_start[c + 1] += colour_start[c];
		colour_fill[c] = colour_start[c];
		colour_top[c] = -1;
	}

	int clock = 0;
	for (int r = 0; r < n_edges; ++r) {
		if (edom_tree.depth[r] != 0)
			continue;
		int sp = 0;
		enter_edge(r, &clock);
		edge_stack[sp++] = r;
		while (sp > 0) {
			int v = edge_stack[sp - 1];
			int k = edge_kid[v];
			if (k >= 0) {
				edge_kid[v] = edge_next[k];
				enter_edge(k, &clock);
				edge_stack[sp++] = k;
				continue;
			}
			leave_edge(v, clock);
			sp--;
		}
	}
}

static inline bool edge_contains(int x, int t)
{
	return edge_in[x] <= t && t <= edge_out[x];
}

/* The deepest ancestor-or-self of edge v of colour c (whose own forest is
 * f), or -1. */
static int deepest_of_colour(int c, const struct forest *f, int v)
{
	int t = edge_in[v];
	int lo = colour_start[c], hi = colour_fill[c];
	/* The last node of the colour entered no later than v. */
	while (lo < hi) {
		int mid = lo + (hi - lo) / 2;
		if (edge_in[colour_nodes[mid]] <= t)
			lo = mid + 1;
		else
			hi = mid;
	}
	if (lo == colour_start[c])
		return -1;
	/* Of its colour's ancestors, those that contain v are v's. */
	int u = colour_nodes[lo - 1];
	while (u >= 0 && !edge_contains(u, t)) {
		int j = f->jump[u];
		u = j != u && !edge_contains(j, t) ? j : f->parent[u];
	}
	return u;
}

/*
 * Where child's branch goes when it is reached through edge ep, decided by
 * the lowest-numbered edge dominating ep whose test settles it and whose
 * outcome ep's block may jump to without a data conflict; else null.  An
 * edge with child's code, A value and operand decides it its own way (the
 * true successor for a true edge, the false one for a false edge); a true
 * edge of "A == k" with child's A value and another constant sends an
 * "A == k" test to its false successor (distinct constants have distinct
 * value numbers).
 */
static struct block *fold_target(struct edge *ep, struct block *child)
{
	int v = ep->id;
	int code = child->s.code;
	int a = child->val[A_ATOM];
	int o = child->oval;
	int to_true = INT_MAX, to_false = INT_MAX;

	int c = colour_of(code, a, o, false);
	int u = c < 0 ? -1 : deepest_of_colour(c, &col1_tree, v);
	if (u >= 0)
		to_true = min1[u];
	c = colour_of(-code, a, o, false);
	u = c < 0 ? -1 : deepest_of_colour(c, &col1_tree, v);
	if (u >= 0)
		to_false = min1[u];
	if (code == (BPF_JMP | BPF_JEQ | BPF_K)) {
		c = colour_of(JEQ_FAMILY, a, 0, false);
		u = c < 0 ? -1 : deepest_of_colour(c, &col2_tree, v);
		if (u >= 0) {
			int m = min2_oval[u] != o ? min2_id[u] : min2_other[u];
			if (m < to_false)
				to_false = m;
		}
	}
	struct block *first = JT(child), *second = JF(child);
	if (to_false < to_true) {
		std::swap(first, second);
		std::swap(to_true, to_false);
	}
	if (to_true != INT_MAX && !use_conflict(ep->pred, first))
		return first;
	if (to_false != INT_MAX && !use_conflict(ep->pred, second))
		return second;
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
	/* Follow the successor's branch while an edge dominating this one
	 * already decided it. */
	for (;;) {
		struct block *target = fold_target(ep, ep->succ);
		if (target == nullptr)
			return;
		done = 0;
		ep->succ = target;
		if (JT(target) == nullptr)
			return;
	}
}

/* ---- Pull-ups ----------------------------------------------------------- */

/* Grows one of the logs by doubling (they are bounded by a few entries per
 * edge and pass, and kept from pass to pass). */
template <typename T> static T *log_room(T *log, size_t len, size_t *cap)
{
	if (len < *cap)
		return log;
	size_t n = *cap ? 2 * *cap : 256;
	if (n > SIZE_MAX / sizeof(T))
		bpf_error("malloc");
	T *p = static_cast<T *>(realloc(log, n * sizeof(T)));
	if (p == nullptr)
		bpf_error("malloc");
	*cap = n;
	return p;
}

static void taint_log_clear(void)
{
	move_len = 0;
	mark_len = 0;
}

/* Marks the chains the logged pull-ups left, each as it stood right after
 * its pull-up; the edges end as they are now. */
static void taint_log_apply(void)
{
	if (mark_len == 0) {
		move_len = 0;
		return;
	}
	for (size_t i = move_len; i-- > 0;)
		*move_log[i].edge = move_log[i].from;
	size_t j = 0;
	for (size_t m = 0; m < mark_len; ++m) {
		const struct chain_mark &cm = mark_log[m];
		for (; j < cm.moves; ++j)
			*move_log[j].edge = move_log[j].to;
		for (struct block *c = cm.first; c != nullptr && c != cm.after;
		     c = cm.sense ? JF(c) : JT(c))
			dom_taint[c->id] = taint_round;
	}
	for (; j < move_len; ++j)
		*move_log[j].edge = move_log[j].to;
	taint_log_clear();
}

static inline bool tainted(const struct block *x)
{
	return dom_taint[x->id] == taint_round;
}

/* Dominators of the graph as it is now, over the reachable blocks (the
 * unreachable stay out of the tree, dominated by everything, and so never
 * contradict the pass's). */
static void find_cur_dom(struct block *root)
{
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
	forest_clear(&cur_dom_tree, n_blocks);
	for (int i = 0; i < n_blocks; ++i)
		pending[i] = PENDING_UNSET;
	/* Reverse post-order is a topological order of the graph. */
	for (int i = n - 1; i >= 0; --i) {
		struct block *b = order_buf[i];
		forest_add(&cur_dom_tree, b->id, pending_parent(b));
		if (JT(b) == nullptr)
			continue;
		pend(&cur_dom_tree, JT(b), b->id);
		pend(&cur_dom_tree, JF(b), b->id);
	}
	forest_number(&cur_dom_tree, root->id);
	cur_dom_stale = false;
	taint_round++;
	taint_log_clear();
}

static struct block *opt_root_block; /* the root of the graph being optimized */

/*
 * Whether x is dominated by b, by the pass's dominators and by the graph's.
 * in_line tells that x is reached from b along a chain of blocks each with
 * a single incoming edge, which settles it without the graph's tree.
 */
static bool dominated_by(const struct block *x, const struct block *b, bool in_line)
{
	if (!forest_dominates(&dom_tree, b->id, x->id))
		return false;
	if (in_line)
		return true;
	if (!cur_dom_stale)
		taint_log_apply();
	if (!cur_dom_stale && (tainted(x) || tainted(b))) {
		if (dom_recomputes >= MAX_DOM_RECOMPUTES)
			return false;
		dom_recomputes++;
		cur_dom_stale = true;
	}
	if (cur_dom_stale)
		find_cur_dom(opt_root_block);
	return forest_dominates(&cur_dom_tree, b->id, x->id);
}

/* Points an edge at a new successor, keeping the edge counts and the log
 * of moves. */
static void set_succ(struct block **edge, struct block *to)
{
	move_log = log_room(move_log, move_len, &move_cap);
	move_log[move_len++] = { edge, *edge, to };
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

static inline struct block *chain_succ(const struct block *x, int sense)
{
	return sense ? JF(x) : JT(x);
}

static inline struct block *exit_succ(const struct block *x, int sense)
{
	return sense ? JT(x) : JF(x);
}

static inline bool run_valid(int sense, const struct block *x)
{
	return run_stamp[sense][x->id] == run_epoch;
}

/* Whether n, the block after x along the chain, is in x's run. */
static inline bool run_goes_on(const struct block *x, const struct block *n, int sense)
{
	return n != nullptr && pred_count[n->id] == 1 && exit_succ(n, sense) == exit_succ(x, sense) &&
	    n->val[A_ATOM] == x->val[A_ATOM];
}

/* Fills in x's run memo, and those below it that it needs. */
static void run_memo(struct block *x, int sense)
{
	if (run_valid(sense, x))
		return;
	int k = 0;
	for (struct block *y = x;;) {
		run_buf[k++] = y;
		struct block *n = chain_succ(y, sense);
		if (!run_goes_on(y, n, sense) || run_valid(sense, n))
			break;
		y = n;
	}
	while (k > 0) {
		struct block *y = run_buf[--k];
		struct block *n = chain_succ(y, sense);
		int id = y->id;
		if (run_goes_on(y, n, sense)) {
			int lo = run_lo[sense][n->id], hi = run_hi[sense][n->id];
			if (dom_tree.depth[n->id] >= 0) {
				int in = dom_tree.in[n->id];
				lo = in < lo ? in : lo;
				hi = in > hi ? in : hi;
			}
			run_last[sense][id] = run_last[sense][n->id];
			run_lo[sense][id] = lo;
			run_hi[sense][id] = hi;
			run_from[sense][n->id] = id;
		} else {
			run_last[sense][id] = id;
			run_lo[sense][id] = INT_MAX;
			run_hi[sense][id] = INT_MIN;
		}
		run_stamp[sense][id] = run_epoch;
	}
}

/* Clears the memos of sense whose runs hold x, from x up. */
static void run_clear(struct block *x, int sense)
{
	int id = x->id;
	while (run_stamp[sense][id] == run_epoch) {
		run_stamp[sense][id] = 0;
		int p = run_from[sense][id];
		if (p < 0 || run_stamp[sense][p] != run_epoch || run_last[sense][p] == p ||
		    chain_succ(blocks[p], sense) != blocks[id])
			return;
		id = p;
	}
}

/*
 * Before an edge of x moves: for the sense it is the chain of, the memos
 * whose runs go through it (none when the run of x ends at x); for the
 * sense it is the exit of, every memo whose run holds x.
 */
static void run_edge_moves(struct block *x, bool true_edge)
{
	int chain = true_edge ? 0 : 1;
	if (run_valid(chain, x) && run_last[chain][x->id] != x->id)
		run_clear(x, chain);
	run_clear(x, 1 - chain);
}

/*
 * The step of a walk past x (which the walk has just examined and goes on
 * from) over the rest of x's run, when the walk would pass each of them
 * without a question: the walk is in line, and b dominates them all in the
 * pass's tree.  Returns the last block of the run, or x.
 */
static struct block *run_skip(struct block *x, const struct block *b, int sense)
{
	run_memo(x, sense);
	int id = x->id;
	/* A pull-up may have joined runs behind a memo's end: follow the
	 * memos of the ends, and shorten the path for the next walk. */
	int k = 0;
	for (int y = id;;) {
		int l = run_last[sense][y];
		if (l == y || run_stamp[sense][l] != run_epoch || run_last[sense][l] == l)
			break;
		run_buf[k++] = blocks[y];
		y = l;
	}
	while (k > 0) {
		int y = run_buf[--k]->id;
		int l = run_last[sense][y];
		run_last[sense][y] = run_last[sense][l];
		run_lo[sense][y] = run_lo[sense][l] < run_lo[sense][y] ? run_lo[sense][l] : run_lo[sense][y];
		run_hi[sense][y] = run_hi[sense][l] > run_hi[sense][y] ? run_hi[sense][l] : run_hi[sense][y];
	}
	int last = run_last[sense][id];
	if (last == id)
		return x;
	int lo = run_lo[sense][id], hi = run_hi[sense][id];
	if (lo <= hi) {
		int bid = b->id;
		if (dom_tree.depth[bid] < 0 || lo < dom_tree.in[bid] || hi > dom_tree.out[bid])
			return x;
	}
	return blocks[last];
}

/* After an edge of x along the chain moved: when x's run ended at x and
 * now goes on into the new successor, x's memo takes in the successor's. */
static void run_join(struct block *x, int sense)
{
	struct block *n = chain_succ(x, sense);
	if (!run_valid(sense, x) || run_last[sense][x->id] != x->id || !run_goes_on(x, n, sense))
		return;
	run_memo(n, sense);
	int lo = run_lo[sense][n->id], hi = run_hi[sense][n->id];
	if (dom_tree.depth[n->id] >= 0) {
		int in = dom_tree.in[n->id];
		lo = in < lo ? in : lo;
		hi = in > hi ? in : hi;
	}
	run_last[sense][x->id] = run_last[sense][n->id];
	run_lo[sense][x->id] = lo;
	run_hi[sense][x->id] = hi;
	run_from[sense][n->id] = x->id;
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
	mark_log = log_room(mark_log, mark_len, &mark_cap);
	mark_log[mark_len++] = { diff, after, sense, move_len };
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
	struct block *diff_owner = first;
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
		diff_owner = in_line ? run_skip(*diffp, b, sense) : *diffp;
		diffp = chain_next(diff_owner);
		at_top = 0;
	}
	struct block *same_owner = *diffp;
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
		same_owner = in_line ? run_skip(*samep, b, sense) : *samep;
		samep = chain_next(same_owner);
	}

	/* Pull the block up in front of diff. */
	struct block *diff = *diffp;
	struct block *pull = *samep;
	run_edge_moves(same_owner, sense == 0);
	run_edge_moves(pull, sense == 0);
	if (at_top) {
		for (ep = b->in_edges; ep != nullptr; ep = ep->next) {
			if (JT(ep->pred) == b)
				run_edge_moves(ep->pred, true);
			else if (JF(ep->pred) == b)
				run_edge_moves(ep->pred, false);
		}
		/* Their numbers of incoming edges change. */
		for (int s2 = 0; s2 < 2; ++s2) {
			run_clear(pull, s2);
			run_clear(b, s2);
		}
	} else {
		run_edge_moves(diff_owner, sense == 0);
	}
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
		run_join(diff_owner, sense);
	}
	run_join(same_owner, sense);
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

	colour_edges();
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
	run_epoch++;
	taint_log_clear();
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
 * Points every edge at the last (highest-numbered) reachable block equal to
 * its successor, round after round until no edge moves: merging the blocks
 * of one round makes their predecessors equal in the next.
 *
 * A round's merges leave each class of equal reachable blocks with one
 * member (the others lose every incoming edge, and whatever they reached is
 * still reached through the kept block, which has the same successors), so
 * a class with two reachable members in the next round holds a block whose
 * edges that round moved.  The rounds therefore look only at those blocks:
 * a chained hash table holds every reachable block under its current
 * contents, and each block keeps the list of its incoming edges.
 */
static void intern_blocks(struct block *root)
{
	const int n = n_blocks;
	size_t size = 16;
	while (size < 2 * static_cast<size_t>(n))
		size *= 2;
	for (size_t i = 0; i < size; ++i)
		intern_head[i] = -1;
	for (int i = 0; i < n; ++i) {
		intern_gone[i] = 1;
		intern_link[i] = -1;
		intern_seen[i] = 0;
		blocks[i]->in_edges = nullptr;
	}
	int n_dirty = 0;
	walk(root, [](struct block *) {},
	    [&n_dirty](struct block *b) {
		    intern_gone[b->id] = 0;
		    intern_dirty[n_dirty++] = b->id;
		    if (JT(b) != nullptr) {
			    link_inedge(&b->et, JT(b));
			    link_inedge(&b->ef, JF(b));
		    }
	    });

	auto unhash = [](int id) {
		int *p = &intern_head[intern_bucket[id]];
		while (*p != id)
			p = &intern_next[*p];
		*p = intern_next[id];
	};
	int round = 0;
	for (;;) {
		round++;
		/* The blocks whose edges moved go (back) into the table. */
		for (int i = 0; i < n_dirty; ++i) {
			int id = intern_dirty[i];
			size_t bucket = blk_hash(blocks[id]) & (size - 1);
			intern_bucket[id] = static_cast<int>(bucket);
			intern_next[id] = intern_head[bucket];
			intern_head[bucket] = id;
		}
		/* Their classes: every member but the last links to it. */
		int n_links = 0;
		for (int i = 0; i < n_dirty; ++i) {
			int id = intern_dirty[i];
			if (intern_seen[id] == round)
				continue;
			struct block *b = blocks[id];
			int last = id, members = 0;
			for (int m = intern_head[intern_bucket[id]]; m >= 0; m = intern_next[m])
				if (eq_blk(blocks[m], b)) {
					members++;
					intern_seen[m] = round;
					if (m > last)
						last = m;
				}
			if (members < 2)
				continue;
			for (int m = intern_head[intern_bucket[id]]; m >= 0; m = intern_next[m])
				if (m != last && eq_blk(blocks[m], b)) {
					intern_link[m] = last;
					intern_links[n_links++] = m;
				}
		}
		if (n_links == 0)
			break;
		/* Every edge into a linked block moves to the class's last one;
		 * the blocks the moved edges leave change. */
		n_dirty = 0;
		for (int i = 0; i < n_links; ++i) {
			int id = intern_links[i];
			struct block *to = blocks[intern_link[id]];
			struct edge *e = blocks[id]->in_edges;
			blocks[id]->in_edges = nullptr;
			while (e != nullptr) {
				struct edge *next = e->next;
				int p = e->pred->id;
				if (!intern_gone[p] && intern_link[p] < 0) {
					e->succ = to;
					link_inedge(e, to);
					if (intern_seen[p] != -round) {
						intern_seen[p] = -round;
						unhash(p);
						intern_dirty[n_dirty++] = p;
					}
				}
				e = next;
			}
		}
		for (int i = 0; i < n_links; ++i) {
			int id = intern_links[i];
			intern_gone[id] = 1;
			unhash(id);
		}
	}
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

	pull_touched = static_cast<int *>(opt_calloc(static_cast<size_t>(n_blocks), sizeof(int)));
	pred_count = static_cast<int *>(opt_calloc(static_cast<size_t>(n_blocks), sizeof(int)));
	dom_taint = static_cast<int *>(opt_calloc(static_cast<size_t>(n_blocks), sizeof(int)));
	taint_round = 0;
	order_buf = static_cast<struct block **>(
	    opt_calloc(static_cast<size_t>(n_blocks), sizeof(*order_buf)));
	stack_buf = static_cast<struct block **>(
	    opt_calloc(static_cast<size_t>(n_blocks), sizeof(*stack_buf)));
	run_buf = static_cast<struct block **>(
	    opt_calloc(static_cast<size_t>(n_blocks), sizeof(*run_buf)));
	pull_round = 0;
	run_epoch = 0;

	/* Every edge has one colour of the first family, and each true edge
	 * at most one of the second. */
	size_t nb = static_cast<size_t>(n_blocks);
	size_t ne = static_cast<size_t>(n_edges);
	size_t max_colours = ne + nb;
	size_t intern_size = 16;
	while (intern_size < 2 * nb)
		intern_size *= 2;
	size_t ints = 7 * nb + 20 * ne + 8 * max_colours + 1 + 8 * nb + intern_size + 7 * nb + 10 * nb;
	int *q = ispace = static_cast<int *>(opt_calloc(ints, sizeof(int)));
	auto take = [&q](size_t k) {
		int *r = q;
		q += k;
		return r;
	};
	for (struct forest *f : { &dom_tree, &cur_dom_tree }) {
		f->parent = take(nb);
		f->depth = take(nb);
		f->jump = take(nb);
	}
	pending = take(nb);
	for (struct forest *f : { &dom_tree, &cur_dom_tree }) {
		f->in = take(nb);
		f->out = take(nb);
	}
	tree_kid = take(nb);
	tree_next = take(nb);
	tree_stack = take(nb);
	for (struct forest *f : { &edom_tree, &col1_tree, &col2_tree }) {
		f->parent = take(ne);
		f->depth = take(ne);
		f->jump = take(ne);
	}
	edge_in = take(ne);
	edge_out = take(ne);
	edge_kid = take(ne);
	edge_next = take(ne);
	edge_stack = take(ne);
	colour1 = take(ne);
	colour2 = take(ne);
	min1 = take(ne);
	min2_id = take(ne);
	min2_oval = take(ne);
	min2_other = take(ne);
	colour_key = take(3 * max_colours);
	colour_start = take(max_colours + 1);
	colour_fill = take(max_colours);
	colour_nodes = take(max_colours);
	colour_top = take(max_colours);
	intern_head = take(intern_size);
	intern_next = take(nb);
	intern_bucket = take(nb);
	intern_gone = take(nb);
	intern_link = take(nb);
	intern_seen = take(nb);
	intern_dirty = take(nb);
	intern_links = take(nb);
	for (int sense = 0; sense < 2; ++sense) {
		run_last[sense] = take(nb);
		run_lo[sense] = take(nb);
		run_hi[sense] = take(nb);
		run_stamp[sense] = take(nb);
		run_from[sense] = take(nb);
	}
	size_t slots = 16;
	while (slots < 2 * max_colours)
		slots *= 2;
	colour_slots = static_cast<int *>(opt_calloc(slots, sizeof(int)));
	colour_mask = slots - 1;
	forest_clear(&dom_tree, n_blocks);
	forest_clear(&cur_dom_tree, n_blocks);
	forest_clear(&edom_tree, n_edges);

	for (int i = 0; i < n; ++i) {
		struct block *b = blocks[i];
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
	size_t vslots = 16;
	while (vslots < 2 * static_cast<size_t>(maxval))
		vslots *= 2;
	val_slots = static_cast<int *>(opt_calloc(vslots, sizeof(int)));
	val_mask = vslots - 1;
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
	struct bpf_xprog *xcode = bpf_xprog_build(copy, fp->bf_len);
	if (xcode == nullptr) {
		free(copy);
		trawl_fmt_errmsg(p->errbuf, "malloc: %s", strerror(ENOMEM));
		return -1;
	}
	trawl_free_installed_filter(p);
	p->fcode.bf_len = fp->bf_len;
	p->fcode.bf_insns = copy;
	p->fxcode = xcode;
	return 0;
}

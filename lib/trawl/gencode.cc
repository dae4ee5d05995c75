/*
 * Filter compiler: the compile operation, the compiler's memory pool, the
 * block graph and its boolean combination, the per-link-type header offsets,
 * loads relative to the link, MAC-payload, network and transport headers, the
 * link-layer protocol tests, arithmetic and the scratch-cell allocator.
 *
 * The protocol, host and port primitives built on top of these live in
 * gencode-proto.cc; both share the state declared in gencode-int.h.
 */
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>

#include "gencode.h"
#include "gencode-int.h"
#include "trawl-int.h"

#include "grammar-int.h"

/* ---- Compile state ------------------------------------------------------ */

int n_errors;
// Cleared at the start of each compilation and set by insert_compute_vloffsets while the
// expression is being finished. trawl_compile reads it only after parsing, so it overrides the
// caller's optimize argument.
int no_optimize;

// The link type, header offsets, snapshot length and reserved cells of the filter being compiled.
// It is a single global, like the pool and the cell tables, so two compilations must not overlap.
struct gen_state gs;

// Where bpf_error jumps to. It is valid only while trawl_compile is running, so code that can
// raise an error must be called from within that function.
static jmp_buf top_ctx;
static trawl_t *bpf_trawl;
static struct block *root;

/* A savefile whose header gives a snapshot length of 0 is read into the
 * reader's default buffer; filters for it accept with that length. */
static constexpr int SAVEFILE_DEFAULT_SNAPLEN = 32768;

/* ---- The pool ------------------------------------------------------------ */

/* Slot k holds 1024 << k bytes; slot 0 is never used, so the pool holds
 * about 64 MB in all before an expression fails with "out of memory". */
static constexpr int NCHUNKS = 16;
static constexpr int CHUNK0SIZE = 1024;
static constexpr int MAX_CHUNK = NCHUNKS - 1;

// One slot of the pool. Space is handed out from the top downwards, so n_left is both the number
// of free bytes and the offset at which the last piece handed out begins.
struct chunk {
	size_t n_left;
	void *m;
};

static chunk chunks[NCHUNKS];
static int cur_chunk;

// Returns n zeroed bytes from the current slot, or opens the next slot, twice the size, when they
// do not fit. What was left in the old slot is not used again. There is no way to free a single
// piece: everything goes at once in freechunks. Failure does not return null but leaves through
// bpf_error, so callers need no check.
void *newchunk(size_t n)
{
	// Rounding up to a multiple of 8 keeps every piece aligned, since the slots are powers of two
	// and are carved from the end. A request for 13 bytes takes 16.
	n = (n + 7) & ~static_cast<size_t>(7);
	chunk *cp = &chunks[cur_chunk];
	if (n > cp->n_left) {
		// Slot 0 keeps n_left at 0, so the first request of a compilation lands here and opens
		// slot 1 with 2048 bytes.
		int k = cur_chunk + 1;
		if (k > MAX_CHUNK)
			bpf_error("out of memory");
		// Only the next slot is considered. A request larger than that slot is refused even if a
		// later slot could hold it.
		size_t size = static_cast<size_t>(CHUNK0SIZE) << k;
		if (n > size)
			bpf_error("out of memory");
		// calloc matters: new_block, new_stmt and new_arth set only a few fields and rely on the
		// rest being zero, such as null links, null exits and a sense of 0.
		void *m = calloc(1, size);
		if (m == nullptr)
			bpf_error("out of memory");
		// The slot becomes current only after its memory exists, so an error raised above leaves
		// the pool consistent for freechunks.
		cur_chunk = k;
		cp = &chunks[k];
		cp->m = m;
		cp->n_left = size;
	}
	cp->n_left -= n;
	return static_cast<char *>(cp->m) + cp->n_left;
}

// Releases every slot and returns to the initial state. All blocks, statements, arithmetic nodes
// and copied strings become invalid here, so it may run only once the instructions have been
// copied out or the compilation has been given up.
static void freechunks(void)
{
	for (chunk &c : chunks) {
		free(c.m);
		c.m = nullptr;
		c.n_left = 0;
	}
	cur_chunk = 0;
}

// Copies a string into the pool. The copy lasts until the compilation ends and must not be passed
// to free.
char *sdup(const char *s)
{
	size_t n = strlen(s) + 1;
	char *cp = static_cast<char *>(newchunk(n));
	memcpy(cp, s, n);
	return cp;
}

/* ---- Errors and the compile operation -------------------------------------- */

void bpf_error(const char *fmt, ...)
{
	// The message is formatted before the jump, while the arguments are still alive, and is cut
	// off at TRAWL_ERRBUF_SIZE.
	if (bpf_trawl != nullptr) {
		va_list ap;
		va_start(ap, fmt);
		vsnprintf(bpf_trawl->errbuf, TRAWL_ERRBUF_SIZE, fmt, ap);
		va_end(ap);
	}
	// The jump drops the frames in between without running any cleanup in them. Whatever they hold
	// must therefore lie in the pool, be reachable through gs as gs.ai is, or be freed before
	// bpf_error is called.
	longjmp(top_ctx, 1);
}

static const struct back_end library_back_end = { bpf_optimize, opt_cleanup, icode_to_fcode };
static struct back_end back = library_back_end;

void gen_set_back_end(const struct back_end *be)
{
	back = library_back_end;
	if (be == nullptr)
		return;
	if (be->optimize != nullptr)
		back.optimize = be->optimize;
	if (be->cleanup != nullptr)
		back.cleanup = be->cleanup;
	if (be->flatten != nullptr)
		back.flatten = be->flatten;
}

// Frees an address list that was still in use when an error jumped out. Code that keeps a
// getaddrinfo result in gs.ai must clear the pointer after freeing the list itself, or it would be
// freed twice here.
static void release_pending(void)
{
	if (gs.ai != nullptr) {
		freeaddrinfo(gs.ai);
		gs.ai = nullptr;
	}
}

static void cleanup_lexer(void)
{
	lex_cleanup();
}

extern "C" int trawl_compile(trawl_t *p, struct bpf_program *program, const char *buf,
    int optimize, uint32_t mask)
{
	if (p == nullptr || program == nullptr)
		return -1;

	no_optimize = 0;
	n_errors = 0;
	root = nullptr;
	bpf_trawl = p;
	gs.ai = nullptr;
	init_regs();

	if (setjmp(top_ctx)) {
		back.cleanup();
		release_pending();
		cleanup_lexer();
		freechunks();
		root = nullptr;
		return -1;
	}

	gs.netmask = mask;
	gs.snaplen = p->snapshot;
	if (gs.snaplen <= 0 && p->sf.rfile != nullptr)
		gs.snaplen = SAVEFILE_DEFAULT_SNAPLEN;
	if (gs.snaplen == 0) {
		trawl_fmt_errmsg(p->errbuf, "snaplen of 0 rejects all packets");
		return -1;
	}

	init_linktype(p);
	lex_init(buf != nullptr ? buf : "");
	(void)trawl_parse();
	if (n_errors)
		bpf_error("syntax error in filter expression");

	if (root == nullptr)
		root = gen_retblk(gs.snaplen);

	if (optimize && !no_optimize) {
		back.optimize(&root);
		if (root == nullptr ||
		    (root->s.code == (BPF_RET | BPF_K) && root->s.k == 0))
			bpf_error("expression rejects all packets");
	}

	unsigned int len = 0;
	struct bpf_insn *insns = back.flatten(root, &len);
	program->bf_insns = insns;
	program->bf_len = len;

	cleanup_lexer();
	freechunks();
	root = nullptr;
	return 0;
}

// Compiles without an open capture by making a temporary handle that carries only the link type
// and the snapshot length. The error text is written into that handle and goes away with it, so
// the caller learns only the return value.
extern "C" int trawl_compile_notrawl(int snaplen, int linktype, struct bpf_program *program,
    const char *buf, int optimize, uint32_t mask)
{
	trawl_t *p = trawl_open_dead(linktype, snaplen);
	if (p == nullptr)
		return -1;
	int ret = trawl_compile(p, program, buf, optimize, mask);
	trawl_close(p);
	return ret;
}

// Frees the array and resets both fields, so calling it again on the same program has no effect.
// bf_insns must be null or come from trawl_compile.
extern "C" void trawl_freecode(struct bpf_program *program)
{
	if (program == nullptr)
		return;
	program->bf_len = 0;
	free(program->bf_insns);
	program->bf_insns = nullptr;
}

/* ---- Blocks and statements ---------------------------------------------- */

struct block *new_block(int code)
{
	// A new block is its own entry point. Its sense is 0 and both exits are null, which makes it a
	// list of one element for its true exits and likewise for its false exits.
	struct block *p = static_cast<struct block *>(newchunk(sizeof(*p)));
	p->s.code = code;
	p->head = p;
	return p;
}

// The jump targets s.jt and s.jf stay null, so the creator of a conditional jump inside a
// statement list has to fill in both.
struct slist *new_stmt(int code)
{
	struct slist *p = static_cast<struct slist *>(newchunk(sizeof(*p)));
	p->s.code = code;
	return p;
}

struct slist *new_stmt_k(int code, int32_t k)
{
	struct slist *p = new_stmt(code);
	p->s.k = k;
	return p;
}

struct block *gen_retblk(int v)
{
	struct block *b = new_block(BPF_RET | BPF_K);
	b->s.k = v;
	return b;
}

// Joins two lists by walking to the end of s0, which must not be null. s1 is linked, not copied,
// so it must not be appended to a second list; a null s1 leaves s0 as it was.
void sappend(struct slist *s0, struct slist *s1)
{
	while (s0->next != nullptr)
		s0 = s0->next;
	s0->next = s1;
}

/* Points each pending exit of the list at target. */
static void backpatch(struct block *list, struct block *target)
{
	// Exits not yet decided are chained through the very fields that will later hold their
	// targets. The sense says which field carries the chain: JT when it is 0, JF when it is 1. The
	// link has to be read before it is overwritten with the target.
	while (list != nullptr) {
		struct block *next;
		if (!list->sense) {
			next = JT(list);
			JT(list) = target;
		} else {
			next = JF(list);
			JF(list) = target;
		}
		list = next;
	}
}

/* Appends exit list b1 to the end of exit list b0. */
static void merge(struct block *b0, struct block *b1)
{
	// Each element is followed through the field its own sense selects, as blocks with different
	// senses can sit in one chain.
	struct block **p = &b0;
	while (*p != nullptr)
		p = !(*p)->sense ? &JT(*p) : &JF(*p);
	*p = b1;
}

// Makes b1 stand for "b0 and b1", with b0 evaluated first. The true exits of b0 lead to the entry
// of b1, and the false exits of both are joined. From here on only b1 may be used, which is why
// callers write gen_and(b0, b1) and then return b1.
void gen_and(struct block *b0, struct block *b1)
{
	backpatch(b0, b1->head);
	// Flipping the sense of both blocks makes merge walk the false exits instead of the true ones.
	// Only b1 is flipped back: b0 is now a member of the false chain and must keep the sense that
	// chain is followed by.
	b0->sense = !b0->sense;
	b1->sense = !b1->sense;
	merge(b1, b0);
	b1->sense = !b1->sense;
	b1->head = b0->head;
}

// Makes b1 stand for "b0 or b1": the false exits of b0 lead to the entry of b1 and the true exits
// of both are joined. As with gen_and, b0 runs first and only b1 may be used afterwards.
void gen_or(struct block *b0, struct block *b1)
{
	b0->sense = !b0->sense;
	backpatch(b0, b1->head);
	b0->sense = !b0->sense;
	merge(b1, b0);
	b1->head = b0->head;
}

// Negation costs no instruction. It swaps which of the two pending chains counts as the true one.
void gen_not(struct block *b)
{
	b->sense = !b->sense;
}

// A constant is expressed as an ordinary test so that it can be combined like any other block: it
// loads 0 for true or 1 for false and compares with 0. The optimizer may fold it later.
static struct block *gen_uncond(int sense)
{
	struct block *b = new_block(JMP(BPF_JEQ));
	b->stmts = new_stmt_k(BPF_LD | BPF_IMM, sense ? 0 : 1);
	b->s.k = 0;
	return b;
}

struct block *gen_true(void)
{
	return gen_uncond(1);
}

struct block *gen_false(void)
{
	return gen_uncond(0);
}

// Closes the graph of the whole expression b: the header length code goes in front, then the
// pending exits get their final targets. It must run after the last load has been generated,
// because only then is it known which length cells are in use.
void finish_parse(struct block *b)
{
	insert_compute_vloffsets(b->head);

	if (gs.linktype == DLT_PPI) {
		/* The PPI header's link type (little-endian) must be 802.11. */
		struct block *ppi = gen_cmp(OR_PACKET, 4, BPF_W, 0x69000000);
		// The test goes in front of everything, including the length code just inserted, and uses
		// an absolute load because no cell has been filled at that point. The value reads bytes 69
		// 00 00 00 in the big-endian order of BPF loads, which is 105 in little-endian.
		gen_and(ppi, b);
	}

	// Packets leaving through a true exit are accepted with gs.snaplen bytes. After the sense is
	// flipped, the same walk covers the false exits and sends them to "return 0".
	backpatch(b, gen_retblk(gs.snaplen));
	b->sense = !b->sense;
	backpatch(b, gen_retblk(0));
	root = b->head;
}

/* ---- Scratch cells ------------------------------------------------------- */

static int regused[BPF_MEMWORDS];
// Unlike regused, this is not cleared by free_reg, which is how alloc_reg_fresh can tell a cell
// that was freed from one that was never used.
static int regtouched[BPF_MEMWORDS]; /* ever handed out in this compilation */
static int curreg;

void init_regs(void)
{
	curreg = 0;
	memset(regused, 0, sizeof(regused));
	memset(regtouched, 0, sizeof(regtouched));
}

// Hands out a free scratch cell, starting at the cell given out last and moving round the array.
// With cells 0 and 1 in use and curreg at 0, it steps to 2 and returns that. A cell that has just
// been freed can be returned at once. When all BPF_MEMWORDS cells are in use, the compilation
// fails.
int alloc_reg(void)
{
	for (int n = 0; n < BPF_MEMWORDS; n++) {
		if (regused[curreg]) {
			curreg = (curreg + 1) % BPF_MEMWORDS;
			continue;
		}
		regused[curreg] = 1;
		regtouched[curreg] = 1;
		return curreg;
	}
	bpf_error("too many registers needed to evaluate expression");
}

/* A cell for a header length computed once at the start of the program and
 * read anywhere after: it must be one that no code generated so far writes
 * (a freed arithmetic cell is still stored into by its expression, which
 * may run after the length was computed), and it is never freed. */
static int alloc_reg_fresh(void)
{
	for (int n = 0; n < BPF_MEMWORDS; n++) {
		if (!regused[n] && !regtouched[n]) {
			regused[n] = 1;
			regtouched[n] = 1;
			return n;
		}
	}
	bpf_error("too many registers needed to evaluate expression");
}

void free_reg(int n)
{
	// Marks the cell as reusable only. Statements already generated still write to it, so it stays
	// marked in regtouched. Numbers out of range, such as the -1 of an unreserved cell, are
	// ignored.
	if (n >= 0 && n < BPF_MEMWORDS)
		regused[n] = 0;
}

/* ---- Link-type table ----------------------------------------------------- */

static bool is_80211_type(int lt)
{
	return lt == DLT_IEEE802_11 || lt == DLT_PRISM_HEADER || lt == DLT_IEEE802_11_RADIO ||
	    lt == DLT_IEEE802_11_RADIO_AVS || lt == DLT_PPI;
}

bool linktype_is_80211(void)
{
	return is_80211_type(gs.linktype);
}

bool linktype_is_juniper(void)
{
	switch (gs.linktype) {
	case DLT_JUNIPER_MLPPP:
	case DLT_JUNIPER_MLFR:
	case DLT_JUNIPER_ES:
	case DLT_JUNIPER_GGSN:
	case DLT_JUNIPER_MFR:
	case DLT_JUNIPER_ATM2:
	case DLT_JUNIPER_SERVICES:
	case DLT_JUNIPER_ATM1:
	case DLT_JUNIPER_MONITOR:
	case DLT_JUNIPER_PPPOE:
	case DLT_JUNIPER_PPPOE_ATM:
	case DLT_JUNIPER_ETHER:
	case DLT_JUNIPER_PPP:
	case DLT_JUNIPER_FRELAY:
	case DLT_JUNIPER_CHDLC:
	case DLT_JUNIPER_VP:
	case DLT_JUNIPER_ISM:
	case DLT_JUNIPER_ST:
		return true;
	default:
		return false;
	}
}

// The first two offsets count from the start of the link header, the last two from the MAC
// payload; -1 means the link type has no such field. Ethernet gives 12, 14, 0, 3: the type is at
// byte 12, the payload at 14, the network header at 14 + 0, or at 14 + 3 = 17 behind an LLC header
// without SNAP.
static void set_offsets(int linktype_off, int macpl, int nl, int nl_nosnap)
{
	gs.off_linktype = linktype_off;
	gs.off_macpl = macpl;
	gs.off_nl = nl;
	gs.off_nl_nosnap = nl_nosnap;
}

static void set_mtp(int li, int sio, int opc, int dpc, int sls)
{
	gs.off_li = li;
	gs.off_sio = sio;
	gs.off_opc = opc;
	gs.off_dpc = dpc;
	gs.off_sls = sls;
}

/*
 * The header layout of each link type the compiler knows: the offsets of
 * the link-layer type field, of the MAC payload and of the network layer
 * behind it (with and without an 802.2 SNAP header), -1 where the link type
 * has none, and the few extras some need.  A link type without a row
 * compiles only the primitives that need no header layout.
 */
enum { LT_MACPL_VARIABLE = 1, LT_SUNATM = 2 };

struct linktype_layout {
	int dlt;
	int off_linktype, off_macpl, off_nl, off_nl_nosnap;
	int off_mac;
	int flags;
	int mtp[5]; /* li, sio, opc, dpc, sls of MTP2 and its relatives */
};

static constexpr struct linktype_layout linktype_layouts[] = {
	{ DLT_NULL, 0, 4, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_LOOP, 0, 4, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_EN10MB, 12, 14, 0, 3, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_IEEE802, 14, 14, 8, 3, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_ARCNET, 2, 6, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_SLIP, -1, 16, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_PPP, 2, 4, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_PPP_SERIAL, 2, 4, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_C_HDLC, 2, 4, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_PPP_PPPD, 2, 4, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_FDDI, 13, 13, 8, 3, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_ATM_RFC1483, 0, 0, 8, 3, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_ATM_CLIP, 0, 0, 8, 3, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_RAW, -1, 0, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_IPV4, -1, 0, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_IPV6, -1, 0, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_SLIP_BSDOS, -1, 24, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_PPP_BSDOS, 5, 24, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_PPP_ETHER, 6, 8, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_SYMANTEC_FIREWALL, 6, 44, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_IEEE802_11, 24, 0, 8, 3, 0, LT_MACPL_VARIABLE, { -1, -1, -1, -1, -1 } },
	{ DLT_PRISM_HEADER, 24, 0, 8, 3, 0, LT_MACPL_VARIABLE, { -1, -1, -1, -1, -1 } },
	{ DLT_IEEE802_11_RADIO, 24, 0, 8, 3, 0, LT_MACPL_VARIABLE, { -1, -1, -1, -1, -1 } },
	{ DLT_IEEE802_11_RADIO_AVS, 24, 0, 8, 3, 0, LT_MACPL_VARIABLE, { -1, -1, -1, -1, -1 } },
	{ DLT_PPI, 24, 0, 8, 3, 0, LT_MACPL_VARIABLE, { -1, -1, -1, -1, -1 } },
	{ DLT_FRELAY, -1, 0, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_LTALK, -1, 0, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_ENC, 0, 12, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_LINUX_SLL, 14, 16, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_IP_OVER_FC, 16, 16, 8, 3, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_SUNATM, 4, 4, 8, 3, -1, LT_SUNATM, { -1, -1, -1, -1, -1 } },
	{ DLT_ARCNET_LINUX, 4, 8, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_JUNIPER_MLPPP, 4, 4, 0, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_JUNIPER_MLFR, 4, 4, 0, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_JUNIPER_MFR, 4, 4, 0, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_JUNIPER_PPP, 4, 4, 0, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_JUNIPER_FRELAY, 4, 4, 0, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_JUNIPER_CHDLC, 4, 4, 0, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_JUNIPER_ES, 6, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_JUNIPER_GGSN, 6, 12, 0, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_JUNIPER_ATM2, 8, 8, 0, 10, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_JUNIPER_SERVICES, 12, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_JUNIPER_ATM1, 4, 4, 0, 10, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_APPLE_IP_OVER_IEEE1394, 16, 18, 0, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_MTP2_WITH_PHDR, -1, -1, -1, -1, 0, 0, { 6, 7, 8, 8, 11 } },
	{ DLT_MTP2, -1, -1, -1, -1, 0, 0, { 2, 3, 4, 4, 7 } },
	{ DLT_ERF, -1, -1, -1, -1, 0, 0, { 22, 23, 24, 24, 27 } },
	{ DLT_JUNIPER_MONITOR, 12, 12, 0, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_JUNIPER_PPPOE, 16, 14, 18, 21, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_JUNIPER_ETHER, 16, 14, 18, 21, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_JUNIPER_PPPOE_ATM, 4, 6, 0, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_MFR, -1, 0, 4, 0, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_JUNIPER_VP, 18, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_JUNIPER_ST, 18, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_JUNIPER_ISM, 8, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_AX25_KISS, -1, -1, -1, -1, 1, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_IPNET, 1, 24, 0, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_DOCSIS, -1, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_LINUX_IRDA, -1, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_LINUX_LAPD, -1, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_USB, -1, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_BLUETOOTH_HCI_H4, -1, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_USB_LINUX, -1, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_CAN20B, -1, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_IEEE802_15_4_LINUX, -1, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_IEEE802_16_MAC_CPS_RADIO, -1, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_IEEE802_15_4, -1, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_SITA, -1, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_RAIF1, -1, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_IPMB, -1, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_BLUETOOTH_HCI_H4_WITH_PHDR, -1, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_IEEE802_15_4_NONASK_PHY, -1, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_MPLS, -1, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_USB_LINUX_MMAPPED, -1, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
	{ DLT_CAN_SOCKETCAN, -1, -1, -1, -1, 0, 0, { -1, -1, -1, -1, -1 } },
};

static constexpr bool linktype_layouts_unique()
{
	for (const linktype_layout &a : linktype_layouts) {
		int n = 0;
		for (const linktype_layout &b : linktype_layouts)
			n += a.dlt == b.dlt;
		if (n != 1)
			return false;
	}
	return true;
}
static_assert(linktype_layouts_unique(), "each link type has one layout");

void init_linktype(trawl_t *p)
{
	gs.linktype = p->linktype;
	gs.is_savefile = p->sf.rfile != nullptr;
	gs.swapped = p->sf.swapped;
	gs.linktype_known = true;

	gs.off_ll = 0;
	gs.off_macpl = 0;
	gs.off_macpl_is_variable = 0;
	gs.off_mac = 0;
	gs.is_atm = 0;
	gs.is_lane = 0;
	gs.off_vpi = gs.off_vci = gs.off_atm_proto = gs.off_payload = -1;
	set_mtp(-1, -1, -1, -1, -1);
	gs.is_pppoe_session = 0;
	gs.label_stack_depth = 0;
	gs.orig_linktype = -1;
	gs.orig_nl = -1;
	gs.reg_off_ll = -1;
	gs.reg_off_macpl = -1;

	for (const linktype_layout &lt : linktype_layouts) {
		if (lt.dlt != gs.linktype)
			continue;
		set_offsets(lt.off_linktype, lt.off_macpl, lt.off_nl, lt.off_nl_nosnap);
		set_mtp(lt.mtp[0], lt.mtp[1], lt.mtp[2], lt.mtp[3], lt.mtp[4]);
		gs.off_mac = lt.off_mac;
		if (lt.flags & LT_MACPL_VARIABLE)
			gs.off_macpl_is_variable = 1;
		if (lt.flags & LT_SUNATM) {
			gs.is_atm = 1;
			gs.off_vpi = 1;
			gs.off_vci = 2;
			gs.off_atm_proto = 0;
			gs.off_payload = 4;
		}
		return;
	}
	/* No header layout known: only primitives that need none (length
	 * tests, link-relative indexing, constants) compile; the others
	 * fail through need_linktype(). */
	set_offsets(-1, -1, -1, -1);
	gs.linktype_known = false;
}

void need_linktype(void)
{
	if (!gs.linktype_known)
		bpf_error("unknown data link type %d", gs.linktype);
}

/* Loads relative to a MAC payload or network header the link type does not
 * have (an offset of -1 in the table) would read bytes of something else. */
static void need_payload(int nl_offset)
{
	// The unknown type is reported first, as it has -1 in every offset and would otherwise produce
	// the less precise message below.
	need_linktype();
	if ((!gs.off_macpl_is_variable && gs.off_macpl < 0) || nl_offset < 0)
		bpf_error("network-layer filtering not supported on data link type %d", gs.linktype);
}

void need_netlayer(void)
{
	need_payload(gs.off_nl);
}

/* ---- Variable-length headers --------------------------------------------- */

static bool has_radio_prefix(void)
{
	switch (gs.linktype) {
	case DLT_PRISM_HEADER:
	case DLT_IEEE802_11_RADIO:
	case DLT_IEEE802_11_RADIO_AVS:
	case DLT_PPI:
		return true;
	default:
		return false;
	}
}

/* X = the radio prefix length, or nothing when the link has no prefix. */
static struct slist *gen_llprefixlen(void)
{
	if (!has_radio_prefix())
		return nullptr;
	// The cell is reserved at the first use and shared by all later loads. It has no value yet:
	// the code that fills it is put at the start of the program by insert_compute_vloffsets, and
	// so runs before this load.
	if (gs.reg_off_ll == -1)
		gs.reg_off_ll = alloc_reg_fresh();
	return new_stmt_k(BPF_LDX | BPF_MEM, gs.reg_off_ll);
}

/* X = the MAC payload's offset, or nothing when it is fixed. */
static struct slist *gen_off_macpl(void)
{
	if (!gs.off_macpl_is_variable)
		return nullptr;
	// Reserved on first use in the same way. A cell other than -1 is also the sign by which
	// insert_compute_vloffsets knows that the 802.11 header length has to be computed.
	if (gs.reg_off_macpl == -1)
		gs.reg_off_macpl = alloc_reg_fresh();
	return new_stmt_k(BPF_LDX | BPF_MEM, gs.reg_off_macpl);
}

/* Code filling reg_off_ll with the radio header's length; ends with X = A. */
static struct slist *gen_prefix_code(void)
{
	int reg = gs.reg_off_ll;
	struct slist *s;

	switch (gs.linktype) {
	case DLT_PRISM_HEADER: {
		/* An AVS header inside a Prism capture carries its own length. */
		s = new_stmt_k(BPF_LD | BPF_W | BPF_ABS, 0);
		// The low 12 bits are masked off so that any revision of the AVS header matches:
		// 0x80211001 becomes 0x80211000.
		sappend(s, new_stmt_k(BPF_ALU | BPF_AND | BPF_K, static_cast<int32_t>(0xfffff000)));
		struct slist *jeq = new_stmt_k(JMP(BPF_JEQ), static_cast<int32_t>(0x80211000));
		sappend(s, jeq);
		struct slist *avs_len = new_stmt_k(BPF_LD | BPF_W | BPF_ABS, 4);
		sappend(s, avs_len);
		// Skips exactly one instruction, the load of the fixed Prism length 144. Nothing may be
		// inserted between this jump and that load, or behind the load ahead of the store, without
		// adjusting the count.
		sappend(s, new_stmt_k(BPF_JMP | BPF_JA, 1));
		struct slist *prism_len = new_stmt_k(BPF_LD | BPF_IMM, 144);
		sappend(s, prism_len);
		jeq->s.jt = avs_len;
		jeq->s.jf = prism_len;
		break;
	}
	case DLT_IEEE802_11_RADIO:
	case DLT_PPI:
		/* 16-bit little-endian length at offset 2. */
		s = new_stmt_k(BPF_LD | BPF_B | BPF_ABS, 3);
		// The high byte is shifted and parked in X while the low byte is loaded, then both are
		// ORed. Bytes 12 00 at offsets 2 and 3 give 0 << 8 | 0x12 = 18.
		sappend(s, new_stmt_k(BPF_ALU | BPF_LSH | BPF_K, 8));
		sappend(s, new_stmt(BPF_MISC | BPF_TAX));
		sappend(s, new_stmt_k(BPF_LD | BPF_B | BPF_ABS, 2));
		sappend(s, new_stmt(BPF_ALU | BPF_OR | BPF_X));
		break;
	case DLT_IEEE802_11_RADIO_AVS:
		s = new_stmt_k(BPF_LD | BPF_W | BPF_ABS, 4);
		break;
	default:
		return nullptr;
	}
	sappend(s, new_stmt_k(BPF_ST, reg));
	// The length is left in X as well as in the cell, because gen_80211_macpl_code continues from
	// X without reloading it.
	sappend(s, new_stmt(BPF_MISC | BPF_TAX));
	return s;
}

/* Present words of a radiotap header whose flags field is looked for. */
static constexpr int RADIOTAP_MAX_PRESENT_WORDS = 8;

/* Code filling reg_off_macpl with the 802.11 header's end, given X = the
 * radio prefix length (or nothing loaded, when prefix is null). */
static struct slist *gen_80211_macpl_code(struct slist *prefix)
{
	int reg = gs.reg_off_macpl;
	struct slist *s = prefix;
	struct slist *end = new_stmt(NOP);

	if (s == nullptr)
		s = new_stmt_k(BPF_LDX | BPF_IMM, gs.off_ll);

	// Starts from the 24 bytes of the basic 802.11 header behind the prefix. The value is stored
	// at once so that the paths which skip the additions below still leave a valid offset in the
	// cell. X keeps the prefix length, which the indexed loads that follow depend on.
	sappend(s, new_stmt(BPF_MISC | BPF_TXA));
	sappend(s, new_stmt_k(BPF_ALU | BPF_ADD | BPF_K, 24));
	sappend(s, new_stmt_k(BPF_ST, reg));
	sappend(s, new_stmt_k(BPF_LD | BPF_B | BPF_IND, 0));

	/* A data frame sent from one DS to another carries a fourth address
	 * (6 bytes more); one with QoS a 2-byte control field. */
	struct slist *j_data = new_stmt_k(JMP(BPF_JSET), 0x08);
	struct slist *j_ctl = new_stmt_k(JMP(BPF_JSET), 0x04);
	struct slist *ld_flags = new_stmt_k(BPF_LD | BPF_B | BPF_IND, 1);
	struct slist *j_wds = new_stmt_k(JMP(BPF_JEQ), 0x03);
	struct slist *wds_add = new_stmt_k(BPF_LD | BPF_MEM, reg);
	// The first byte is read again because the address test and the addition have overwritten A.
	struct slist *ld_fc = new_stmt_k(BPF_LD | BPF_B | BPF_IND, 0);
	struct slist *j_qos = new_stmt_k(JMP(BPF_JSET), 0x80);
	struct slist *qos_add = new_stmt_k(BPF_LD | BPF_MEM, reg);
	sappend(s, j_data);
	sappend(s, j_ctl);
	sappend(s, ld_flags);
	sappend(s, new_stmt_k(BPF_ALU | BPF_AND | BPF_K, 0x03));
	sappend(s, j_wds);
	sappend(s, wds_add);
	sappend(s, new_stmt_k(BPF_ALU | BPF_ADD | BPF_K, 6));
	sappend(s, new_stmt_k(BPF_ST, reg));
	sappend(s, ld_fc);
	sappend(s, j_qos);
	sappend(s, qos_add);
	sappend(s, new_stmt_k(BPF_ALU | BPF_ADD | BPF_K, 2));
	sappend(s, new_stmt_k(BPF_ST, reg));
	// Only frames with bit 0x08 set and 0x04 clear reach the additions; others leave through
	// after_qos, set further down. For a first byte of 0x88, a second byte of 0x03 and no prefix,
	// the result is 24 + 6 + 2 = 32.
	j_data->s.jt = j_ctl;
	j_ctl->s.jf = ld_flags;
	j_wds->s.jt = wds_add;
	j_wds->s.jf = ld_fc;
	j_qos->s.jt = qos_add;

	struct slist *after_qos = end;
	if (gs.linktype == DLT_IEEE802_11_RADIO) {
		/* Radiotap: with the flags field present and its data-padding
		 * bit set, the 802.11 header is padded to a multiple of 4.
		 * The flags field follows the present words (each with bit 31
		 * set has another after it) and, when present, the TSFT field,
		 * which is aligned to 8 bytes from the start of the header. */
		struct slist *present = new_stmt_k(BPF_LD | BPF_W | BPF_ABS, 4);
		// The flags bit is 0x02 in byte 4 of the header. A word load takes that byte as the most
		// significant one, hence 0x02000000.
		struct slist *j_flags = new_stmt_k(JMP(BPF_JSET), 0x02000000);
		struct slist *fields = new_stmt(NOP); /* X = end of the present words */
		struct slist *j_tsft = new_stmt_k(JMP(BPF_JSET), 0x01);
		struct slist *after_tsft = new_stmt(BPF_MISC | BPF_TXA);
		struct slist *ld_rflags = new_stmt_k(BPF_LD | BPF_B | BPF_IND, 0);
		struct slist *j_pad = new_stmt_k(JMP(BPF_JSET), 0x20);
		struct slist *pad = new_stmt_k(BPF_LDX | BPF_MEM, gs.reg_off_ll);
		sappend(s, present);
		sappend(s, j_flags);
		struct slist *j_ext = nullptr;
		// The search is unrolled, one group of statements per present word, as BPF has no backward
		// jumps. For word 0, X is 8 and byte 7 is tested; for word 1, X is 12 and byte 11 is
		// tested. The first word without a successor jumps to "fields" with X just behind it.
		for (int word = 0; word < RADIOTAP_MAX_PRESENT_WORDS; word++) {
			struct slist *ldx = new_stmt_k(BPF_LDX | BPF_IMM, 8 + 4 * word);
			if (j_ext != nullptr)
				j_ext->s.jt = ldx;
			else
				j_flags->s.jt = ldx;
			sappend(s, ldx);
			/* Bit 31 of the little-endian word: its last byte's top bit. */
			sappend(s, new_stmt_k(BPF_LD | BPF_B | BPF_ABS, 4 + 4 * word + 3));
			j_ext = new_stmt_k(JMP(BPF_JSET), 0x80);
			j_ext->s.jf = fields;
			sappend(s, j_ext);
		}
		/* More present words than this: the flags are not looked for. */
		j_ext->s.jt = end;
		sappend(s, fields);
		sappend(s, new_stmt_k(BPF_LD | BPF_B | BPF_ABS, 4));
		sappend(s, j_tsft);
		sappend(s, after_tsft);
		// Rounds the end of the present words up to 8 and steps over the 8-byte field. With one
		// present word, 8 stays 8 and the flags are at 16; with two, 12 becomes 16 and they are at
		// 24.
		sappend(s, new_stmt_k(BPF_ALU | BPF_ADD | BPF_K, 7));
		sappend(s, new_stmt_k(BPF_ALU | BPF_AND | BPF_K, static_cast<int32_t>(0xfffffff8)));
		sappend(s, new_stmt_k(BPF_ALU | BPF_ADD | BPF_K, 8));
		sappend(s, new_stmt(BPF_MISC | BPF_TAX));
		sappend(s, ld_rflags);
		sappend(s, j_pad);
		/* The padding aligns the payload relative to the start of the
		 * 802.11 header (X = the radiotap length), not to the start of
		 * the packet. */
		sappend(s, pad);
		// Takes off the prefix, rounds up to 4 and adds the prefix again. With an 18-byte radiotap
		// header and a QoS data frame the cell holds 18 + 24 + 2 = 44; 44 - 18 = 26 is rounded to
		// 28, and 28 + 18 = 46 is stored.
		sappend(s, new_stmt_k(BPF_LD | BPF_MEM, reg));
		sappend(s, new_stmt(BPF_ALU | BPF_SUB | BPF_X));
		sappend(s, new_stmt_k(BPF_ALU | BPF_ADD | BPF_K, 3));
		sappend(s, new_stmt_k(BPF_ALU | BPF_AND | BPF_K, static_cast<int32_t>(0xfffffffc)));
		sappend(s, new_stmt(BPF_ALU | BPF_ADD | BPF_X));
		sappend(s, new_stmt_k(BPF_ST, reg));
		j_flags->s.jf = end;
		j_tsft->s.jt = after_tsft;
		j_tsft->s.jf = ld_rflags;
		j_pad->s.jt = pad;
		j_pad->s.jf = end;
		after_qos = present;
	}
	// These three exits could not be set earlier, since their target is either the common end or,
	// for radiotap, the first statement of the padding test.
	j_data->s.jf = after_qos;
	j_ctl->s.jt = after_qos;
	j_qos->s.jf = after_qos;
	sappend(s, end);
	return s;
}

// Puts the code that computes the variable header lengths in front of the statements of b, which
// must be the entry block so that all loads find their cells filled. It generates only what was
// asked for: with no cell reserved, b is unchanged.
void insert_compute_vloffsets(struct block *b)
{
	// The prefix code for this type contains jumps inside a statement list, as does the 802.11
	// length code further down. Both cases turn the optimizer off for the whole filter.
	if (gs.linktype == DLT_PRISM_HEADER)
		no_optimize = 1;

	bool want_macpl = linktype_is_80211() && gs.reg_off_macpl != -1;
	// The payload offset is built on top of the prefix length, so the prefix is needed here even
	// if no load referred to it directly.
	if (want_macpl && has_radio_prefix() && gs.reg_off_ll == -1)
		gs.reg_off_ll = alloc_reg_fresh();

	struct slist *s = nullptr;
	if (gs.reg_off_ll != -1)
		s = gen_prefix_code();
	if (want_macpl) {
		no_optimize = 1;
		s = gen_80211_macpl_code(s);
	}
	if (s == nullptr)
		return;
	if (b->stmts != nullptr)
		sappend(s, b->stmts);
	b->stmts = s;
}

/* ---- Loads and comparisons ------------------------------------------------- */

static struct slist *gen_load_llrel(int offset, int size)
{
	struct slist *s = gen_llprefixlen();
	if (s != nullptr) {
		sappend(s, new_stmt_k(BPF_LD | BPF_IND | size, offset));
		return s;
	}
	return new_stmt_k(BPF_LD | BPF_ABS | size, gs.off_ll + offset);
}

// The same choice for offsets from the MAC payload: indexed by the cell on 802.11 links, and a
// constant elsewhere. Byte 9 of the payload on Ethernet becomes an absolute load from 14 + 9 = 23.
static struct slist *gen_load_macplrel(int offset, int size)
{
	struct slist *s = gen_off_macpl();
	if (s != nullptr) {
		sappend(s, new_stmt_k(BPF_LD | BPF_IND | size, offset));
		return s;
	}
	return new_stmt_k(BPF_LD | BPF_ABS | size, gs.off_macpl + offset);
}

// Leaves in X what a caller must add to off_macpl + off_nl to reach the transport header. On fixed
// links that is the IPv4 header length alone; on variable ones the payload offset is included in
// X, and off_macpl is 0. One indexed load therefore serves both cases.
struct slist *gen_loadx_iphdrlen(void)
{
	need_netlayer();
	struct slist *s = gen_off_macpl();
	if (s != nullptr) {
		sappend(s, new_stmt_k(BPF_LD | BPF_IND | BPF_B, gs.off_nl));
		// The low four bits count 32-bit words: a first byte of 0x45 gives 5 << 2 = 20. The MSH
		// load used on fixed links does the same in one instruction but takes no index, so here it
		// is spelled out.
		sappend(s, new_stmt_k(BPF_ALU | BPF_AND | BPF_K, 0xf));
		sappend(s, new_stmt_k(BPF_ALU | BPF_LSH | BPF_K, 2));
		sappend(s, new_stmt(BPF_ALU | BPF_ADD | BPF_X));
		sappend(s, new_stmt(BPF_MISC | BPF_TAX));
		return s;
	}
	return new_stmt_k(BPF_LDX | BPF_MSH | BPF_B, gs.off_macpl + gs.off_nl);
}

// Every load of a packet field goes through this choice of base. OR_PACKET ignores all header
// offsets; the network bases check first that the link type has such a header. The result lands in
// A, and X may be overwritten, so a value the caller still needs has to be in a cell.
struct slist *gen_load_a(int base, int offset, int size)
{
	switch (base) {
	case OR_PACKET:
		return new_stmt_k(BPF_LD | BPF_ABS | size, offset);
	case OR_LINK:
		return gen_load_llrel(offset, size);
	case OR_MACPL:
		// Passing 0 as the network offset limits the check to the payload itself, which may exist
		// where no network offset is defined.
		need_payload(0);
		return gen_load_macplrel(offset, size);
	case OR_NET:
		need_payload(gs.off_nl);
		return gen_load_macplrel(gs.off_nl + offset, size);
	case OR_NET_NOSNAP:
		need_payload(gs.off_nl_nosnap);
		return gen_load_macplrel(gs.off_nl_nosnap + offset, size);
	case OR_TRAN_IPV4: {
		struct slist *s = gen_loadx_iphdrlen();
		// On Ethernet with a 20-byte IPv4 header, offset 2 is loaded from X + 14 + 0 + 2, which is
		// byte 36.
		sappend(s, new_stmt_k(BPF_LD | BPF_IND | size, gs.off_macpl + gs.off_nl + offset));
		return s;
	}
	case OR_TRAN_IPV6:
		need_payload(gs.off_nl);
		// The IPv6 header has a fixed length of 40, so no length has to be computed. On Ethernet
		// the load starts at 14 + 0 + 40 = 54.
		return gen_load_macplrel(gs.off_nl + 40 + offset, size);
	default:
		bpf_error("internal error: bad offset base %d", base);
	}
}

// The common form of all field tests: load, mask if needed, then one conditional jump against v.
// The comparison functions below differ only in the jump type and in reverse. The value v is
// compared with the masked field, so it must not have bits outside the mask if it is to match.
struct block *gen_ncmp(int base, int offset, int size, uint32_t mask, int jtype, int reverse,
    uint32_t v)
{
	struct slist *s = gen_load_a(base, offset, size);
	if (mask != 0xffffffff)
		sappend(s, new_stmt_k(BPF_ALU | BPF_AND | BPF_K, static_cast<int32_t>(mask)));
	struct block *b = new_block(JMP(jtype));
	b->stmts = s;
	b->s.k = static_cast<int32_t>(v);
	/* "Reverse" turns the test into its opposite: for the ordered
	 * comparisons that gives < and <=, for equality "not equal". */
	if (reverse)
		gen_not(b);
	return b;
}

struct block *gen_cmp(int base, int offset, int size, uint32_t v)
{
	return gen_ncmp(base, offset, size, 0xffffffff, BPF_JEQ, 0, v);
}

struct block *gen_cmp_gt(int base, int offset, int size, uint32_t v)
{
	return gen_ncmp(base, offset, size, 0xffffffff, BPF_JGT, 0, v);
}

struct block *gen_cmp_ge(int base, int offset, int size, uint32_t v)
{
	return gen_ncmp(base, offset, size, 0xffffffff, BPF_JGE, 0, v);
}

// BPF has no "less than" jump, so the test is "not (field >= v)".
struct block *gen_cmp_lt(int base, int offset, int size, uint32_t v)
{
	return gen_ncmp(base, offset, size, 0xffffffff, BPF_JGE, 1, v);
}

struct block *gen_cmp_le(int base, int offset, int size, uint32_t v)
{
	return gen_ncmp(base, offset, size, 0xffffffff, BPF_JGT, 1, v);
}

struct block *gen_mcmp(int base, int offset, int size, uint32_t v, uint32_t mask)
{
	return gen_ncmp(base, offset, size, mask, BPF_JEQ, 0, v);
}

/* True when any bit of mask is set in the field. */
struct block *gen_jset(int base, int offset, int size, uint32_t mask)
{
	// This differs from gen_mcmp, which needs an exact value under the mask. For mask 0x03, a
	// field of 0x01 passes here.
	struct block *b = new_block(JMP(BPF_JSET));
	b->stmts = gen_load_a(base, offset, size);
	b->s.k = static_cast<int32_t>(mask);
	return b;
}

// Compares size bytes with v using as few loads as possible, from the end of the field towards its
// start: words first, then a halfword, then a byte. For 6 bytes, v[2..5] is tested at offset + 2
// and then v[0..1] at offset. All parts are ANDed. With a size of 0 the result is null, so callers
// must pass at least 1.
struct block *gen_bcmp(int base, int offset, int size, const unsigned char *v)
{
	struct block *b = nullptr;
	while (size >= 4) {
		const unsigned char *p = &v[size - 4];
		// Assembled by hand in network order, the order in which BPF loads deliver a word, so the
		// result does not depend on the machine's own byte order.
		uint32_t w = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
		struct block *tmp = gen_cmp(base, offset + size - 4, BPF_W, w);
		if (b != nullptr)
			gen_and(b, tmp);
		b = tmp;
		size -= 4;
	}
	while (size >= 2) {
		const unsigned char *p = &v[size - 2];
		uint32_t w = (uint32_t)p[0] << 8 | p[1];
		struct block *tmp = gen_cmp(base, offset + size - 2, BPF_H, w);
		if (b != nullptr)
			gen_and(b, tmp);
		b = tmp;
		size -= 2;
	}
	if (size > 0) {
		struct block *tmp = gen_cmp(base, offset, BPF_B, v[0]);
		if (b != nullptr)
			gen_and(b, tmp);
		b = tmp;
	}
	return b;
}

/* ---- Link-layer protocol tests -------------------------------------------- */

int ethertype_to_ppptype(int proto)
{
	switch (proto) {
	case ETHERTYPE_IP:
		return PPP_IP;
	case ETHERTYPE_IPV6:
		return PPP_IPV6;
	case ETHERTYPE_DN:
		return PPP_DECNET;
	case ETHERTYPE_ATALK:
		return PPP_APPLE;
	case ETHERTYPE_NS:
		return PPP_NS;
	case LLCSAP_ISONS:
		return PPP_OSI;
	case LLCSAP_8021D:
		return PPP_BRPDU;
	case LLCSAP_IPX:
		return PPP_IPX;
	// Numbers without a mapping pass through unchanged, so a caller can also give a PPP protocol
	// number directly.
	default:
		return proto;
	}
}

// Matches the 8 bytes of an LLC and SNAP header at the MAC payload. orgcode supplies three bytes
// and ptype two: 0x080007 becomes 08 00 07. Higher bits of either argument are dropped.
struct block *gen_snap(uint32_t orgcode, uint32_t ptype)
{
	unsigned char snapblock[8] = {
		0xaa, 0xaa, 0x03,
		static_cast<unsigned char>(orgcode >> 16),
		static_cast<unsigned char>(orgcode >> 8),
		static_cast<unsigned char>(orgcode),
		static_cast<unsigned char>(ptype >> 8),
		static_cast<unsigned char>(ptype),
	};
	return gen_bcmp(OR_MACPL, 0, 8, snapblock);
}

/* The Ethernet type/length field holds a length (an 802.3 frame). */
static struct block *gen_ether_is_length(void)
{
	struct block *b = gen_cmp_gt(OR_LINK, gs.off_linktype, BPF_H, ETHERMTU);
	gen_not(b);
	return b;
}

// Ethernet carries a protocol either by type or, when the field is a length of at most ETHERMTU,
// by the LLC header in the payload. Each case combines the forms that its protocol can take. As
// gen_and and gen_or leave the result in their second argument, b0 and b1 trade roles from one
// step to the next.
struct block *gen_ether_linktype(int proto)
{
	struct block *b0, *b1;

	switch (proto) {
	case LLCSAP_ISONS:
	case LLCSAP_IP:
	case LLCSAP_NETBEUI:
		b0 = gen_ether_is_length();
		// The destination and source SAP are tested with a single load; a SAP of 0xfe is compared
		// as 0xfefe.
		b1 = gen_cmp(OR_MACPL, 0, BPF_H, static_cast<uint32_t>(proto << 8 | proto));
		gen_and(b0, b1);
		return b1;
	case LLCSAP_IPX:
		/* 802.2 with the IPX SAP, raw 802.3 (0xffff), or SNAP IPX, all
		 * in length frames; or Ethernet II with the IPX type. */
		b0 = gen_cmp(OR_MACPL, 0, BPF_B, LLCSAP_IPX);
		b1 = gen_cmp(OR_MACPL, 0, BPF_H, 0xffff);
		gen_or(b0, b1);
		b0 = gen_snap(0x000000, ETHERTYPE_IPX);
		gen_or(b1, b0);
		// The length test is placed in front of all three payload tests, and only then is the
		// Ethernet II alternative ORed in, so that one is not subject to the length test.
		b1 = gen_ether_is_length();
		gen_and(b1, b0);
		b1 = gen_cmp(OR_LINK, gs.off_linktype, BPF_H, ETHERTYPE_IPX);
		gen_or(b0, b1);
		return b1;
	case ETHERTYPE_ATALK:
	case ETHERTYPE_AARP:
		b0 = gen_ether_is_length();
		if (proto == ETHERTYPE_ATALK)
			b1 = gen_snap(0x080007, ETHERTYPE_ATALK);
		else
			b1 = gen_snap(0x000000, ETHERTYPE_AARP);
		gen_and(b0, b1);
		b0 = gen_cmp(OR_LINK, gs.off_linktype, BPF_H, static_cast<uint32_t>(proto));
		gen_or(b1, b0);
		return b0;
	default:
		if (proto <= ETHERMTU) {
			/* An LLC SAP: a length frame whose DSAP is proto. */
			b0 = gen_ether_is_length();
			b1 = gen_cmp(OR_LINK, gs.off_linktype + 2, BPF_B, static_cast<uint32_t>(proto));
			gen_and(b0, b1);
			return b1;
		}
		return gen_cmp(OR_LINK, gs.off_linktype, BPF_H, static_cast<uint32_t>(proto));
	}
}

// Follows the Ethernet rules, but the cooked header says outright that 802.2 data follows, through
// the value LINUX_SLL_P_802_2, so that test takes the place of the length test.
struct block *gen_linux_sll_linktype(int proto)
{
	struct block *b0, *b1;

	switch (proto) {
	case LLCSAP_ISONS:
	case LLCSAP_IP:
	case LLCSAP_NETBEUI:
		b0 = gen_cmp(OR_LINK, gs.off_linktype, BPF_H, LINUX_SLL_P_802_2);
		b1 = gen_cmp(OR_MACPL, 0, BPF_H, static_cast<uint32_t>(proto << 8 | proto));
		gen_and(b0, b1);
		return b1;
	case LLCSAP_IPX:
		b0 = gen_cmp(OR_MACPL, 0, BPF_B, LLCSAP_IPX);
		b1 = gen_snap(0x000000, ETHERTYPE_IPX);
		gen_or(b0, b1);
		b0 = gen_cmp(OR_LINK, gs.off_linktype, BPF_H, LINUX_SLL_P_802_2);
		gen_and(b0, b1);
		// Here LINUX_SLL_P_802_3 alone is taken as IPX, without a look at the payload.
		b0 = gen_cmp(OR_LINK, gs.off_linktype, BPF_H, LINUX_SLL_P_802_3);
		gen_or(b1, b0);
		b1 = gen_cmp(OR_LINK, gs.off_linktype, BPF_H, ETHERTYPE_IPX);
		gen_or(b0, b1);
		return b1;
	case ETHERTYPE_ATALK:
	case ETHERTYPE_AARP:
		b0 = gen_cmp(OR_LINK, gs.off_linktype, BPF_H, LINUX_SLL_P_802_2);
		if (proto == ETHERTYPE_ATALK)
			b1 = gen_snap(0x080007, ETHERTYPE_ATALK);
		else
			b1 = gen_snap(0x000000, ETHERTYPE_AARP);
		gen_and(b0, b1);
		b0 = gen_cmp(OR_LINK, gs.off_linktype, BPF_H, static_cast<uint32_t>(proto));
		gen_or(b1, b0);
		return b0;
	default:
		if (proto <= ETHERMTU) {
			b0 = gen_cmp(OR_LINK, gs.off_linktype, BPF_H, LINUX_SLL_P_802_2);
			b1 = gen_cmp(OR_MACPL, 0, BPF_B, static_cast<uint32_t>(proto));
			gen_and(b0, b1);
			return b1;
		}
		return gen_cmp(OR_LINK, gs.off_linktype, BPF_H, static_cast<uint32_t>(proto));
	}
}

// For links where an LLC header always starts the payload, so no type or length field is
// consulted. The ranges of proto decide the form: values above ETHERMTU are compared with the SNAP
// type at offset 6, behind three LLC bytes and three organisation bytes; smaller ones are compared
// with the first SAP.
struct block *gen_llc_linktype(int proto)
{
	switch (proto) {
	case LLCSAP_ISONS:
	case LLCSAP_IP:
	case LLCSAP_NETBEUI:
		return gen_cmp(OR_MACPL, 0, BPF_H, static_cast<uint32_t>(proto << 8 | proto));
	case LLCSAP_IPX:
		return gen_cmp(OR_MACPL, 0, BPF_B, LLCSAP_IPX);
	case ETHERTYPE_ATALK:
		return gen_snap(0x080007, ETHERTYPE_ATALK);
	default:
		if (proto > ETHERMTU)
			return gen_cmp(OR_MACPL, 6, BPF_H, static_cast<uint32_t>(proto));
		return gen_cmp(OR_MACPL, 0, BPF_B, static_cast<uint32_t>(proto));
	}
}

// True for frames whose first byte has 0x08 set and 0x04 clear: 0x88 passes and 0x80 does not.
// Other frames have no LLC header, so this test must come before one that reads the payload as
// LLC.
struct block *gen_check_802_11_data_frame(void)
{
	struct block *b0 = gen_jset(OR_LINK, 0, BPF_B, 0x08);
	struct block *b1 = gen_jset(OR_LINK, 0, BPF_B, 0x04);
	gen_not(b1);
	gen_and(b0, b1);
	return b1;
}

// A label stack has no protocol field, so the protocol is inferred from the packet behind it. The
// first test needs the bottom-of-stack bit, the low bit of the third byte in the last 4-byte
// label, which is at -2 from the network header. The second needs the IP version in the high four
// bits. off_nl must already point behind the last label.
struct block *gen_mpls_linktype(int proto)
{
	uint32_t version = proto == Q_IPV6 ? 0x60 : 0x40;
	struct block *b0 = gen_mcmp(OR_NET, -2, BPF_B, 0x01, 0x01);
	struct block *b1 = gen_mcmp(OR_NET, 0, BPF_B, version, 0xf0);
	gen_and(b0, b1);
	return b1;
}

/* The address-family word of loopback headers: DLT_NULL and DLT_ENC hold it
 * in the byte order of the machine that captured (the savefile's order),
 * DLT_LOOP in network order. */
static uint32_t loopback_family(uint32_t af)
{
	if (gs.linktype == DLT_LOOP)
		return af;
	const uint16_t probe = 1;
	// The order of this machine is found at run time by looking at the first byte of a 16-bit 1. A
	// live capture has that order, and a savefile has the opposite one when its header was found
	// swapped.
	bool host_le = *reinterpret_cast<const unsigned char *>(&probe) == 1;
	bool file_le = host_le;
	if (gs.is_savefile && gs.swapped)
		file_le = !host_le;
	if (!file_le)
		return af;
	// BPF loads are big-endian, so a family written in little-endian order has to be reversed in
	// the constant: 2 is compared as 0x02000000.
	return (af & 0xff) << 24 | (af & 0xff00) << 8 | (af >> 8 & 0xff00) | af >> 24;
}

// Builds the test "this packet carries proto" for the current link type. Labels and PPPoE sessions
// seen earlier in the expression come first, because they decide what precedes the network header
// whatever the link is. An answer known at compile time becomes a constant block, so the result
// can be combined like any other.
struct block *gen_linktype(int proto)
{
	need_linktype();

	if (gs.label_stack_depth > 0) {
		switch (proto) {
		case ETHERTYPE_IP:
		case PPP_IP:
			return gen_mpls_linktype(Q_IP);
		case ETHERTYPE_IPV6:
		case PPP_IPV6:
			return gen_mpls_linktype(Q_IPV6);
		default:
			bpf_error("unsupported protocol over mpls");
		}
	}

	// Inside a PPPoE session the protocol field is a PPP one and is located relative to the MAC
	// payload, not to the link header.
	if (gs.is_pppoe_session)
		return gen_cmp(OR_MACPL, gs.off_linktype, BPF_H,
		    static_cast<uint32_t>(ethertype_to_ppptype(proto)));

	struct block *b0, *b1;

	/* Juniper pseudo-headers: only the presence of the magic can be tested. */
	if (linktype_is_juniper())
		return gen_mcmp(OR_LINK, 0, BPF_W, 0x4d474300, 0xffffff00);

	switch (gs.linktype) {
	case DLT_EN10MB:
		return gen_ether_linktype(proto);

	case DLT_C_HDLC:
		if (proto == LLCSAP_ISONS)
			proto = (LLCSAP_ISONS << 8) | LLCSAP_ISONS;
		return gen_cmp(OR_LINK, gs.off_linktype, BPF_H, static_cast<uint32_t>(proto));

	case DLT_IEEE802_11:
	case DLT_PRISM_HEADER:
	case DLT_IEEE802_11_RADIO:
	case DLT_IEEE802_11_RADIO_AVS:
	case DLT_PPI:
		// gen_and runs its first argument first, so the payload is looked at only in data frames.
		b0 = gen_check_802_11_data_frame();
		b1 = gen_llc_linktype(proto);
		gen_and(b0, b1);
		return b1;

	case DLT_IEEE802:
	case DLT_FDDI:
	case DLT_ATM_RFC1483:
	case DLT_ATM_CLIP:
	case DLT_IP_OVER_FC:
		return gen_llc_linktype(proto);

	case DLT_SUNATM:
		if (gs.is_lane) {
			/* Not a LE Control frame, then Ethernet rules. */
			b0 = gen_cmp(OR_LINK, gs.off_payload, BPF_H, 0xff00);
			gen_not(b0);
			b1 = gen_ether_linktype(proto);
			gen_and(b0, b1);
			return b1;
		}
		// The payload is read as LLC only for cells whose prototype field says so.
		b0 = gen_atmfield_code(A_PROTOTYPE, PT_LLC, BPF_JEQ, 0);
		b1 = gen_llc_linktype(proto);
		gen_and(b0, b1);
		return b1;

	case DLT_LINUX_SLL:
		return gen_linux_sll_linktype(proto);

	case DLT_SLIP:
	case DLT_SLIP_BSDOS:
	case DLT_RAW:
		/* The IP version nibble, behind the SLIP pseudo-header (whose
		 * first byte is the direction, not part of the packet). */
		if (proto == ETHERTYPE_IP)
			return gen_mcmp(OR_MACPL, 0, BPF_B, 0x40, 0xf0);
		if (proto == ETHERTYPE_IPV6)
			return gen_mcmp(OR_MACPL, 0, BPF_B, 0x60, 0xf0);
		return gen_false();

	case DLT_IPV4:
		// The link type allows one protocol only, so no byte of the packet has to be read.
		return proto == ETHERTYPE_IP ? gen_true() : gen_false();
	case DLT_IPV6:
		return proto == ETHERTYPE_IPV6 ? gen_true() : gen_false();

	case DLT_PPP:
	case DLT_PPP_SERIAL:
	case DLT_PPP_ETHER:
	case DLT_PPP_PPPD:
		return gen_cmp(OR_LINK, gs.off_linktype, BPF_H,
		    static_cast<uint32_t>(ethertype_to_ppptype(proto)));

	case DLT_PPP_BSDOS:
		if (proto == ETHERTYPE_IP) {
			/* IP, or Van Jacobson compressed and uncompressed TCP. */
			b0 = gen_cmp(OR_LINK, gs.off_linktype, BPF_H, PPP_IP);
			b1 = gen_cmp(OR_LINK, gs.off_linktype, BPF_H, PPP_VJC);
			gen_or(b0, b1);
			b0 = gen_cmp(OR_LINK, gs.off_linktype, BPF_H, PPP_VJNC);
			gen_or(b1, b0);
			return b0;
		}
		return gen_cmp(OR_LINK, gs.off_linktype, BPF_H,
		    static_cast<uint32_t>(ethertype_to_ppptype(proto)));

	case DLT_NULL:
	case DLT_LOOP:
	case DLT_ENC:
		if (proto == ETHERTYPE_IP)
			return gen_cmp(OR_LINK, 0, BPF_W, loopback_family(2));
		if (proto == ETHERTYPE_IPV6)
			return gen_cmp(OR_LINK, 0, BPF_W, loopback_family(26));
		return gen_false();

	case DLT_ARCNET:
	case DLT_ARCNET_LINUX:
		switch (proto) {
		case ETHERTYPE_IPV6:
			return gen_cmp(OR_LINK, gs.off_linktype, BPF_B, ARCTYPE_INET6);
		case ETHERTYPE_IP:
			b0 = gen_cmp(OR_LINK, gs.off_linktype, BPF_B, ARCTYPE_IP);
			b1 = gen_cmp(OR_LINK, gs.off_linktype, BPF_B, ARCTYPE_IP_OLD);
			gen_or(b0, b1);
			return b1;
		case ETHERTYPE_ARP:
			b0 = gen_cmp(OR_LINK, gs.off_linktype, BPF_B, ARCTYPE_ARP);
			b1 = gen_cmp(OR_LINK, gs.off_linktype, BPF_B, ARCTYPE_ARP_OLD);
			gen_or(b0, b1);
			return b1;
		case ETHERTYPE_REVARP:
			return gen_cmp(OR_LINK, gs.off_linktype, BPF_B, ARCTYPE_REVARP);
		case ETHERTYPE_ATALK:
			return gen_cmp(OR_LINK, gs.off_linktype, BPF_B, ARCTYPE_ATALK);
		default:
			return gen_false();
		}

	case DLT_LTALK:
		return proto == ETHERTYPE_ATALK ? gen_true() : gen_false();

	case DLT_FRELAY:
		switch (proto) {
		case ETHERTYPE_IP:
			return gen_cmp(OR_LINK, 2, BPF_H, 0x03cc);
		case ETHERTYPE_IPV6:
			return gen_cmp(OR_LINK, 2, BPF_H, 0x038e);
		case LLCSAP_ISONS:
			b0 = gen_cmp(OR_LINK, 2, BPF_H, 0x0381);
			b1 = gen_cmp(OR_LINK, 2, BPF_H, 0x0382);
			gen_or(b0, b1);
			b0 = gen_cmp(OR_LINK, 2, BPF_H, 0x0383);
			gen_or(b1, b0);
			return b0;
		default:
			return gen_false();
		}

	case DLT_IPNET:
		if (proto == ETHERTYPE_IP)
			return gen_cmp(OR_LINK, gs.off_linktype, BPF_B, 2);
		if (proto == ETHERTYPE_IPV6)
			return gen_cmp(OR_LINK, gs.off_linktype, BPF_B, 26);
		return gen_false();

	// bpf_error ends in a jump out of the compiler, so none of these cases runs on into the next,
	// although they have no break.
	case DLT_MTP2:
	case DLT_MTP2_WITH_PHDR:
		bpf_error("MTP2 link-layer type filtering not implemented");
	case DLT_DOCSIS:
		bpf_error("DOCSIS link-layer type filtering not implemented");
	case DLT_LINUX_IRDA:
		bpf_error("IrDA link-layer type filtering not implemented");
	case DLT_LINUX_LAPD:
		bpf_error("LAPD link-layer type filtering not implemented");
	case DLT_MFR:
		bpf_error("Multi-link Frame Relay link-layer type filtering not implemented");
	case DLT_USB:
	case DLT_USB_LINUX:
	case DLT_USB_LINUX_MMAPPED:
		bpf_error("USB link-layer type filtering not implemented");
	case DLT_BLUETOOTH_HCI_H4:
	case DLT_BLUETOOTH_HCI_H4_WITH_PHDR:
		bpf_error("Bluetooth link-layer type filtering not implemented");
	case DLT_CAN20B:
	case DLT_CAN_SOCKETCAN:
		bpf_error("CAN link-layer type filtering not implemented");
	case DLT_IEEE802_15_4:
	case DLT_IEEE802_15_4_LINUX:
	case DLT_IEEE802_15_4_NONASK_PHY:
		bpf_error("IEEE 802.15.4 link-layer type filtering not implemented");
	case DLT_IEEE802_16_MAC_CPS_RADIO:
		bpf_error("IEEE 802.16 link-layer type filtering not implemented");
	case DLT_SITA:
		bpf_error("SITA link-layer type filtering not implemented");
	case DLT_ERF:
		bpf_error("ERF link-layer type filtering not implemented");
	case DLT_RAIF1:
		bpf_error("RAIF1 link-layer type filtering not implemented");
	case DLT_IPMB:
		bpf_error("IPMB link-layer type filtering not implemented");
	case DLT_AX25_KISS:
		bpf_error("AX.25 link-layer type filtering not implemented");
	case DLT_MPLS:
		bpf_error("MPLS link-layer type filtering not implemented");
	default:
		break;
	}

	// Types without a case of their own end here, such as DLT_SYMANTEC_FIREWALL with its type
	// field at offset 6. They get a plain 16-bit comparison if the table gives an offset, and an
	// error if it does not.
	if (gs.off_linktype < 0)
		bpf_error("unknown data link type %d", gs.linktype);
	return gen_cmp(OR_LINK, gs.off_linktype, BPF_H, static_cast<uint32_t>(proto));
}

/* ---- Arithmetic ------------------------------------------------------------ */

static struct slist *xfer_to_x(struct arth *a)
{
	return new_stmt_k(BPF_LDX | BPF_MEM, a->regno);
}

static struct slist *xfer_to_a(struct arth *a)
{
	return new_stmt_k(BPF_LD | BPF_MEM, a->regno);
}

static struct arth *new_arth(void)
{
	return static_cast<struct arth *>(newchunk(sizeof(struct arth)));
}

// Every arithmetic node follows the same contract: s is the code that computes the value, the last
// statement stores it in cell regno, and b is the test that must hold for the value to exist, or
// null. The node owns its cell until another operation consumes it.
struct arth *gen_loadi(int val)
{
	struct arth *a = new_arth();
	int reg = alloc_reg();
	a->s = new_stmt_k(BPF_LD | BPF_IMM, val);
	sappend(a->s, new_stmt_k(BPF_ST, reg));
	a->regno = reg;
	return a;
}

struct arth *gen_loadlen(void)
{
	struct arth *a = new_arth();
	int reg = alloc_reg();
	a->s = new_stmt(BPF_LD | BPF_LEN);
	sappend(a->s, new_stmt_k(BPF_ST, reg));
	a->regno = reg;
	return a;
}

struct arth *gen_neg(struct arth *a)
{
	// Works in place: the value is read from the node's cell and stored back in it, so no second
	// cell is needed.
	sappend(a->s, xfer_to_a(a));
	sappend(a->s, new_stmt(BPF_ALU | BPF_NEG));
	sappend(a->s, new_stmt_k(BPF_ST, a->regno));
	return a;
}

/* The protocol tests guarding a0 and a1, ANDed (either may be absent). */
static struct block *and_guards(struct block *b0, struct block *b1)
{
	if (b0 == nullptr)
		return b1;
	if (b1 == nullptr)
		return b0;
	gen_and(b0, b1);
	return b1;
}

// Applies a binary operation with a0 on the left. The code runs in the order a0, a1, load X from
// a1, load A from a0, operate, store. The result takes over the node a0; a1 is absorbed and must
// not be used again.
struct arth *gen_arth(int code, struct arth *a0, struct arth *a1)
{
	struct slist *s0 = xfer_to_x(a1);
	struct slist *s1 = xfer_to_a(a0);
	sappend(s1, new_stmt(BPF_ALU | BPF_X | code));
	sappend(s0, s1);
	sappend(a1->s, s0);
	sappend(a0->s, a1->s);

	// Both cells are released before the result gets one, so the result may reuse either. That
	// works because the operands have been loaded into A and X before the store. It keeps long
	// expressions within the few cells there are.
	free_reg(a0->regno);
	free_reg(a1->regno);

	int reg = alloc_reg();
	sappend(a0->s, new_stmt_k(BPF_ST, reg));
	a0->regno = reg;
	a0->b = and_guards(a0->b, a1->b);
	return a0;
}

// Turns two values into a block that compares a0 with a1. Equality is tested by subtracting and
// comparing with 0, the others by a jump against X. With reversed set, "greater or equal" serves
// as "less". Both nodes are used up and their cells released.
struct block *gen_relation(int code, struct arth *a0, struct arth *a1, int reversed)
{
	struct slist *s0 = xfer_to_x(a1);
	struct slist *s1 = xfer_to_a(a0);
	struct block *b;

	if (code == BPF_JEQ) {
		sappend(s1, new_stmt(BPF_ALU | BPF_SUB | BPF_X));
		b = new_block(JMP(code));
		b->s.k = 0;
	} else {
		b = new_block(BPF_JMP | code | BPF_X);
	}
	if (reversed)
		gen_not(b);

	sappend(s0, s1);
	sappend(a1->s, s0);
	sappend(a0->s, a1->s);
	b->stmts = a0->s;

	free_reg(a0->regno);
	free_reg(a1->regno);

	// The guards are added after the negation, so reversing affects the comparison only. A packet
	// that fails a guard makes the relation false in either direction. As the guard runs first,
	// the loads are not reached for such a packet.
	struct block *guard = and_guards(a0->b, a1->b);
	if (guard != nullptr)
		gen_and(guard, b);
	return b;
}

// Builds proto[index] with a size of 1, 2 or 4 bytes. The index node inst is extended with code
// that adds the header's position to the index and loads from there, and is returned holding the
// loaded value in a new cell. For protocols above the link, a test for the protocol is added to
// its guard.
struct arth *gen_load(int proto, struct arth *inst, int size)
{
	switch (size) {
	case 1:
		size = BPF_B;
		break;
	case 2:
		size = BPF_H;
		break;
	case 4:
		size = BPF_W;
		break;
	default:
		bpf_error("data size must be 1, 2, or 4");
	}

	/* The index's cell is released only at the end: a cell for a
	 * variable header length allocated below must not be the one the
	 * index value is still read from. */
	int regno = alloc_reg();

	struct slist *s;
	struct block *b;

	switch (proto) {
	case Q_RADIO:
		if (gs.linktype != DLT_PRISM_HEADER && gs.linktype != DLT_IEEE802_11_RADIO &&
		    gs.linktype != DLT_IEEE802_11_RADIO_AVS)
			bpf_error("radio information not present in capture");
		sappend(inst->s, xfer_to_x(inst));
		sappend(inst->s, new_stmt_k(BPF_LD | BPF_IND | size, 0));
		break;

	case Q_LINK:
		s = gen_llprefixlen();
		if (s != nullptr) {
			// X already holds the prefix length, so the index is added to it in A and moved back
			// to X for the load.
			sappend(s, xfer_to_a(inst));
			sappend(s, new_stmt(BPF_ALU | BPF_ADD | BPF_X));
			sappend(s, new_stmt(BPF_MISC | BPF_TAX));
		} else {
			s = xfer_to_x(inst);
		}
		sappend(s, new_stmt_k(BPF_LD | BPF_IND | size, gs.off_ll));
		sappend(inst->s, s);
		break;

	case Q_IP:
	case Q_ARP:
	case Q_RARP:
	case Q_ATALK:
	case Q_DECNET:
	case Q_SCA:
	case Q_LAT:
	case Q_MOPRC:
	case Q_MOPDL:
	case Q_IPV6:
		need_netlayer();
		s = gen_off_macpl();
		if (s != nullptr) {
			sappend(s, xfer_to_a(inst));
			sappend(s, new_stmt(BPF_ALU | BPF_ADD | BPF_X));
			sappend(s, new_stmt(BPF_MISC | BPF_TAX));
		} else {
			s = xfer_to_x(inst);
		}
		sappend(s, new_stmt_k(BPF_LD | BPF_IND | size, gs.off_macpl + gs.off_nl));
		sappend(inst->s, s);
		b = gen_proto_abbrev(proto);
		// The index may itself come from a packet load with its own guard, which has to hold
		// before this protocol is tested.
		if (inst->b != nullptr)
			gen_and(inst->b, b);
		inst->b = b;
		break;

	case Q_SCTP:
	case Q_TCP:
	case Q_UDP:
	case Q_ICMP:
	case Q_IGMP:
	case Q_IGRP:
	case Q_PIM:
	case Q_VRRP:
		s = gen_loadx_iphdrlen();
		// For tcp[13] on Ethernet with a 20-byte IP header, X is 20, the sum with the index is 33,
		// and the load is from 33 + 14 + 0 = byte 47.
		sappend(s, xfer_to_a(inst));
		sappend(s, new_stmt(BPF_ALU | BPF_ADD | BPF_X));
		sappend(s, new_stmt(BPF_MISC | BPF_TAX));
		sappend(s, new_stmt_k(BPF_LD | BPF_IND | size, gs.off_macpl + gs.off_nl));
		sappend(inst->s, s);
		/* IPv4, the index's own tests, the protocol, a first fragment. */
		b = gen_ipfrag();
		// Since gen_and puts its first argument in front, the tests are added from last to first:
		// the one added last, for IPv4, is the first to run.
		gen_and(gen_proto_abbrev(proto), b);
		if (inst->b != nullptr)
			gen_and(inst->b, b);
		gen_and(gen_proto_abbrev(Q_IP), b);
		inst->b = b;
		break;

	case Q_ICMPV6:
		bpf_error("IPv6 upper-layer protocol is not supported by proto[x]");

	default:
		bpf_error("unsupported index operation");
	}

	// The index has been read by now, so its cell can go, and the node switches to the cell
	// reserved at the top.
	free_reg(inst->regno);
	inst->regno = regno;
	sappend(inst->s, new_stmt_k(BPF_ST, regno));
	return inst;
}

static struct block *gen_len(int jmp, int n)
{
	struct block *b = new_block(JMP(jmp));
	b->stmts = new_stmt(BPF_LD | BPF_LEN);
	b->s.k = n;
	return b;
}

// Includes the limit itself: with n = 100, a packet of 100 bytes passes.
struct block *gen_greater(int n)
{
	return gen_len(BPF_JGE, n);
}

struct block *gen_less(int n)
{
	// Also includes the limit: "not greater than n" lets a packet of n bytes through.
	struct block *b = gen_len(BPF_JGT, n);
	gen_not(b);
	return b;
}

// Tests one byte at idx from the start of the link header. The operators '=', '<' and '>' compare
// it with val, while '|' and '&' combine it with val and are true when the result is not 0. Byte
// 0x12 with '&' and 0x10 gives 0x10, so it passes; with 0x01 it gives 0 and fails.
struct block *gen_byteop(int op, int idx, int val)
{
	struct block *b;
	struct slist *s;

	switch (op) {
	case '=':
		return gen_cmp(OR_LINK, idx, BPF_B, static_cast<uint32_t>(val));
	case '<':
		return gen_cmp_lt(OR_LINK, idx, BPF_B, static_cast<uint32_t>(val));
	case '>':
		return gen_cmp_gt(OR_LINK, idx, BPF_B, static_cast<uint32_t>(val));
	case '|':
		s = new_stmt_k(BPF_ALU | BPF_OR | BPF_K, val);
		break;
	case '&':
		s = new_stmt_k(BPF_ALU | BPF_AND | BPF_K, val);
		break;
	default:
		bpf_error("unsupported byte operator '%c'", op);
	}
	b = new_block(JMP(BPF_JEQ));
	b->stmts = gen_load_a(OR_LINK, idx, BPF_B);
	sappend(b->stmts, s);
	b->s.k = 0;
	// The jump tests for equality with 0, so it has to be negated to mean "some bit is left".
	gen_not(b);
	return b;
}

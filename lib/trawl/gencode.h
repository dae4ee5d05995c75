/*
 * The filter compiler's code generator: the control-flow graph that every
 * filter expression becomes, the qualifier codes the grammar hands over, and
 * the gen_* operations the grammar calls, one per primitive.
 *
 * C++ only (included by the library's .cc files and the generated grammar).
 * Every object here lives in the compiler's pool and is never freed one by
 * one; errors leave the compiler through bpf_error(), a longjmp, so nothing
 * here may own a resource or have a destructor.
 */
#ifndef TRAWL_GENCODE_H
#define TRAWL_GENCODE_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "trawl.h"

/* ---- Qualifier codes -------------------------------------------------- */

/* Address kinds. */
#define Q_HOST 1
#define Q_NET 2
#define Q_PORT 3
#define Q_GATEWAY 4
#define Q_PROTO 5
#define Q_PROTOCHAIN 6
#define Q_PORTRANGE 7

/* Protocols. */
#define Q_LINK 1
#define Q_IP 2
#define Q_ARP 3
#define Q_RARP 4
#define Q_SCTP 5
#define Q_TCP 6
#define Q_UDP 7
#define Q_ICMP 8
#define Q_IGMP 9
#define Q_IGRP 10
#define Q_ATALK 11
#define Q_DECNET 12
#define Q_LAT 13
#define Q_SCA 14
#define Q_MOPRC 15
#define Q_MOPDL 16
#define Q_IPV6 17
#define Q_ICMPV6 18
#define Q_AH 19
#define Q_ESP 20
#define Q_PIM 21
#define Q_VRRP 22
#define Q_AARP 23
#define Q_ISO 24
#define Q_ESIS 25
#define Q_ISIS 26
#define Q_CLNP 27
#define Q_STP 28
#define Q_IPX 29
#define Q_NETBEUI 30
#define Q_ISIS_L1 31
#define Q_ISIS_L2 32
#define Q_ISIS_IIH 33
/* 34 and 35 are not produced by the language. */
#define Q_ISIS_SNP 36
#define Q_ISIS_CSNP 37
#define Q_ISIS_PSNP 38
#define Q_ISIS_LSP 39
#define Q_RADIO 40

/* Directions. */
#define Q_SRC 1
#define Q_DST 2
#define Q_OR 3
#define Q_AND 4
#define Q_ADDR1 5
#define Q_ADDR2 6
#define Q_ADDR3 7
#define Q_ADDR4 8

/* Any of the three fields. */
#define Q_DEFAULT 0
#define Q_UNDEF 255

/* ATM primitive codes. */
#define A_METAC 22
#define A_BCC 23
#define A_OAMF4SC 24
#define A_OAMF4EC 25
#define A_SC 26
#define A_ILMIC 27
#define A_OAM 28
#define A_OAMF4 29
#define A_LANE 30
#define A_LLC 31
/* ATM field kinds. */
#define A_VPI 51
#define A_VCI 52
#define A_PROTOTYPE 53
#define A_MSGTYPE 54
#define A_CALLREFTYPE 55
/* ATM multi-message primitives. */
#define A_CONNECTMSG 70
#define A_METACONNECT 71

/* Q.2931 message types used by connectmsg/metaconnect. */
#define UNI_SETUP 0x05
#define UNI_CALL_PROCEED 0x02
#define UNI_CONNECT 0x07
#define UNI_CONNECT_ACK 0x0f
#define UNI_RELEASE 0x4d
#define UNI_RELEASE_DONE 0x5a

/* MTP2 signal-unit types. */
#define M_FISU 22
#define M_LSSU 23
#define M_MSU 24
/* MTP3 field kinds. */
#define M_SIO 1
#define M_OPC 2
#define M_DPC 3
#define M_SLS 4

/* The qualifier every operand carries (255 in a field: undefined). */
struct qual {
	unsigned char addr;
	unsigned char proto;
	unsigned char dir;
	unsigned char pad;
};

/* ---- The control-flow graph --------------------------------------------- */

/* Atoms of the machine for the optimizer: 16 cells, then A and X. */
#define N_ATOMS (BPF_MEMWORDS + 2)
#define A_ATOM BPF_MEMWORDS
#define X_ATOM (BPF_MEMWORDS + 1)

/* Statement code of a statement the optimizer turned into a no-op. */
#define NOP (-1)

typedef uint32_t atomset;
#define ATOMMASK(n) (1u << (n))
#define ATOMELEM(d, n) ((d) & ATOMMASK(n))

/* A bit set over blocks or edges (the optimizer sizes them). */
typedef uint32_t *uset;

struct slist;

/* One instruction; jt/jf are used only by jumps inside a statement list. */
struct stmt {
	int code;
	struct slist *jt;
	struct slist *jf;
	int32_t k;
};

struct slist {
	struct stmt s;
	struct slist *next;
};

struct block;

struct edge {
	int id;
	int code;
	uset edom;
	struct block *succ;
	struct block *pred;
	struct edge *next; /* next incoming edge of succ */
};

struct block {
	int id;
	struct slist *stmts; /* straight-line code on entry */
	struct stmt s;       /* the branch (or return, for leaves) */
	int mark;
	unsigned int longjt; /* true branch needs an extra long jump */
	unsigned int longjf;
	int level;
	int offset;
	int sense;
	struct edge et;
	struct edge ef;
	struct block *head;
	struct block *link; /* optimizer chaining */
	uset dom;
	uset closure;
	struct edge *in_edges;
	atomset def, kill;
	atomset in_use;
	atomset out_use;
	int oval;
	int val[N_ATOMS];
};

#define JT(b) ((b)->et.succ)
#define JF(b) ((b)->ef.succ)

/* An arithmetic value: protocol tests that guard it, the code computing it,
 * and the scratch cell holding the result. */
struct arth {
	struct block *b;
	struct slist *s;
	int regno;
};

static_assert(std::is_trivially_destructible_v<qual>);
static_assert(std::is_trivially_destructible_v<stmt>);
static_assert(std::is_trivially_destructible_v<slist>);
static_assert(std::is_trivially_destructible_v<edge>);
static_assert(std::is_trivially_destructible_v<block>);
static_assert(std::is_trivially_destructible_v<arth>);

/* ---- Compiler state shared with the grammar and the optimizer ---------- */

/* Number of errors the parser reported (the grammar's error hook counts). */
extern int n_errors;
/* Set when generated code holds jumps inside statement lists. */
extern int no_optimize;

/* Formats the message into the handle's error buffer and abandons the
 * compilation; never returns. */
[[noreturn]] void bpf_error(const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/* Pool allocation: zeroed memory that lives until the compilation ends. */
void *newchunk(size_t n);
char *sdup(const char *s);

/* ---- Entry points called by the grammar --------------------------------- */

void finish_parse(struct block *b);

void gen_and(struct block *b0, struct block *b1);
void gen_or(struct block *b0, struct block *b1);
void gen_not(struct block *b);

struct block *gen_scode(const char *name, struct qual q);
struct block *gen_ecode(const unsigned char *eaddr, struct qual q);
struct block *gen_acode(const unsigned char *aaddr, struct qual q);
struct block *gen_mcode(const char *s1, const char *s2, unsigned int masklen, struct qual q);
struct block *gen_mcode6(const char *s1, const char *s2, unsigned int masklen, struct qual q);
struct block *gen_ncode(const char *s, uint32_t v, struct qual q);

struct block *gen_proto_abbrev(int proto);
struct block *gen_relation(int code, struct arth *a0, struct arth *a1, int reversed);
struct block *gen_less(int n);
struct block *gen_greater(int n);
struct block *gen_byteop(int op, int idx, int val);
struct block *gen_broadcast(int proto);
struct block *gen_multicast(int proto);
struct block *gen_inbound(int dir);

struct block *gen_vlan(int vlan_num);
struct block *gen_mpls(int label_num);
struct block *gen_pppoed(void);
struct block *gen_pppoes(void);

struct block *gen_atmfield_code(int atmfield, uint32_t val, uint32_t jtype, int reverse);
struct block *gen_atmtype_abbrev(int type);
struct block *gen_atmmulti_abbrev(int type);

struct block *gen_mtp2type_abbrev(int type);
struct block *gen_mtp3field_code(int mtp3field, uint32_t val, uint32_t jtype, int reverse);

/* Packet-filter log fields: not supported here, each fails. */
struct block *gen_pf_ifname(const char *ifname);
struct block *gen_pf_rnr(int rnr);
struct block *gen_pf_srnr(int srnr);
struct block *gen_pf_ruleset(const char *ruleset);
struct block *gen_pf_reason(int reason);
struct block *gen_pf_action(int action);

struct block *gen_p80211_type(int type, int mask);
struct block *gen_p80211_fcdir(int fcdir);

struct arth *gen_loadi(int val);
struct arth *gen_load(int proto, struct arth *index, int size);
struct arth *gen_loadlen(void);
struct arth *gen_neg(struct arth *a);
struct arth *gen_arth(int code, struct arth *a0, struct arth *a1);

/* ---- For the optimizer and the flattening ------------------------------ */

/* Optimizes the graph in place (may replace the root). */
void bpf_optimize(struct block **rootp);
/* Frees the optimizer's tables; safe when none are allocated (a compile
 * error may abandon an optimization half-way). */
void opt_cleanup(void);

/* Flattens the graph into a newly allocated (malloc) instruction array. */
struct bpf_insn *icode_to_fcode(struct block *root, unsigned int *lenp);

#endif

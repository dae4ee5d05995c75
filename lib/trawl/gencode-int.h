/*
 * Internals shared by the two halves of the code generator (gencode.cc and
 * gencode-proto.cc): per-compilation state, offset bases, protocol constants
 * and the building blocks below the grammar's entry points.
 */
#ifndef TRAWL_GENCODE_INT_H
#define TRAWL_GENCODE_INT_H

#include <cstdint>

#include "gencode.h"

/* Holds what both halves of the code generator build on: one global record of link offsets and
   compile parameters, the protocol numbers that tests compare with, and the functions that build
   statements and blocks. A packet test names one of the offset bases and a distance from it, so
   the same primitive works on different links. The offsets in gs change while an expression is
   being compiled, for instance after a VLAN tag or MPLS label, so the order in which tests are
   generated matters. */
struct addrinfo;

/* Offset bases of packet loads. */
enum {
	OR_PACKET = 0,
	OR_LINK = 1,
	OR_MACPL = 2,
	OR_NET = 3,
	OR_NET_NOSNAP = 4,
	OR_TRAN_IPV4 = 5,
	OR_TRAN_IPV6 = 6,
};

#define JMP(c) (BPF_JMP | BPF_K | (c))

#define ETHERMTU 1500

#define ETHERTYPE_PUP 0x0200
#define ETHERTYPE_NS 0x0600
#define ETHERTYPE_IP 0x0800
#define ETHERTYPE_ARP 0x0806
#define ETHERTYPE_REVARP 0x8035
#define ETHERTYPE_MOPDL 0x6001
#define ETHERTYPE_MOPRC 0x6002
#define ETHERTYPE_DN 0x6003
#define ETHERTYPE_LAT 0x6004
#define ETHERTYPE_SCA 0x6007
#define ETHERTYPE_ATALK 0x809b
#define ETHERTYPE_AARP 0x80f3
#define ETHERTYPE_8021Q 0x8100
#define ETHERTYPE_IPX 0x8137
#define ETHERTYPE_IPV6 0x86dd
#define ETHERTYPE_MPLS 0x8847
#define ETHERTYPE_PPPOED 0x8863
#define ETHERTYPE_PPPOES 0x8864

#define LLCSAP_IP 0x06
#define LLCSAP_8021D 0x42
#define LLCSAP_IPX 0xe0
#define LLCSAP_NETBEUI 0xf0
#define LLCSAP_ISONS 0xfe

#define PPP_IP 0x0021
#define PPP_OSI 0x0023
#define PPP_NS 0x0025
#define PPP_DECNET 0x0027
#define PPP_APPLE 0x0029
#define PPP_IPX 0x002b
#define PPP_VJC 0x002d
#define PPP_VJNC 0x002f
#define PPP_BRPDU 0x0031
#define PPP_IPV6 0x0057
#define PPP_MPLS_UCAST 0x0281

#define ARCTYPE_INET6 196
#define ARCTYPE_IP 212
#define ARCTYPE_ARP 213
#define ARCTYPE_REVARP 214
#define ARCTYPE_ATALK 221
#define ARCTYPE_IP_OLD 240
#define ARCTYPE_ARP_OLD 241

#define LINUX_SLL_P_802_3 0x0001
#define LINUX_SLL_P_802_2 0x0004

/* SunATM pseudo-header protocol types. */
#define PT_LANE 0x01
#define PT_LLC 0x02

#ifndef PROTO_UNDEF
#define PROTO_UNDEF (-1)
#endif

/* Per-compilation state: link-type offsets and compile parameters. */
struct gen_state {
	int linktype;
	bool linktype_known;
	bool is_savefile;
	int swapped;

	int snaplen;
	uint32_t netmask;
	struct addrinfo *ai; /* pending resolver result, released on error */

	int off_ll;
	/* Is -1 on a link without a type field; gen_scode() then narrows an unqualified host name to
	   IP and IPv6. */
	int off_linktype;
	int off_macpl;
	int off_macpl_is_variable;
	/* Counted from off_macpl, not from the start of the packet: gen_protochain_one() adds the two
	   for an absolute offset. */
	int off_nl;
	int off_nl_nosnap;
	int off_mac;
	int is_atm;
	int is_lane;
	/* Negative when the link has no such field. gen_atmfield_code() checks for that before it
	   builds a test, as gen_mtp3field_code() does for off_sio, off_opc, off_dpc and off_sls. */
	int off_vpi;
	int off_vci;
	int off_atm_proto;
	int off_payload;
	int off_li;
	int off_sio;
	int off_opc;
	int off_dpc;
	int off_sls;
	int is_pppoe_session;
	/* Raised by each gen_mpls(); above 0 it bars a later VLAN test and limits unqualified hosts to
	   IP. */
	int label_stack_depth;
	int orig_linktype;
	int orig_nl;
	int reg_off_ll;
	int reg_off_macpl;
};

extern struct gen_state gs;

void init_linktype(trawl_t *p);
void need_linktype(void);
void need_netlayer(void);
bool linktype_is_80211(void);
bool linktype_is_juniper(void);
void insert_compute_vloffsets(struct block *b);

struct block *new_block(int code);
struct slist *new_stmt(int code);
struct slist *new_stmt_k(int code, int32_t k);
struct block *gen_retblk(int v);
void sappend(struct slist *s0, struct slist *s1);
struct block *gen_true(void);
struct block *gen_false(void);

void init_regs(void);
int alloc_reg(void);
void free_reg(int n);

struct slist *gen_load_a(int base, int offset, int size);
struct slist *gen_loadx_iphdrlen(void);
/* A nonzero reverse negates the comparison: BPF_JGT reversed with v 2 tests for at most 2. */
struct block *gen_ncmp(int base, int offset, int size, uint32_t mask, int jtype, int reverse,
    uint32_t v);
struct block *gen_cmp(int base, int offset, int size, uint32_t v);
struct block *gen_cmp_gt(int base, int offset, int size, uint32_t v);
struct block *gen_cmp_ge(int base, int offset, int size, uint32_t v);
struct block *gen_cmp_lt(int base, int offset, int size, uint32_t v);
struct block *gen_cmp_le(int base, int offset, int size, uint32_t v);
/* Takes the value before the mask, while gen_ncmp() takes the mask first; both are uint32_t, so
   the compiler does not notice a swap. */
struct block *gen_mcmp(int base, int offset, int size, uint32_t v, uint32_t mask);
struct block *gen_jset(int base, int offset, int size, uint32_t mask);
struct block *gen_bcmp(int base, int offset, int size, const unsigned char *v);

int ethertype_to_ppptype(int proto);
struct block *gen_linktype(int proto);
struct block *gen_ether_linktype(int proto);
struct block *gen_llc_linktype(int proto);
struct block *gen_linux_sll_linktype(int proto);
struct block *gen_snap(uint32_t orgcode, uint32_t ptype);
struct block *gen_mpls_linktype(int proto);
struct block *gen_check_802_11_data_frame(void);

/* From gencode-proto.cc, used by the loads of gen_load(). */
struct block *gen_ipfrag(void);

/*
 * For tests: the optimizer, its clean-up on an error exit, and the
 * flattening that trawl_compile() calls, so that another implementation can
 * be run through the whole compile operation beside the library's. A null
 * pointer (and gen_set_back_end(nullptr)) restores the library's own.
 */
struct back_end {
	void (*optimize)(struct block **rootp);
	void (*cleanup)(void);
	struct bpf_insn *(*flatten)(struct block *root, unsigned int *lenp);
};
void gen_set_back_end(const struct back_end *be);

#endif

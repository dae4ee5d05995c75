/*
 * The filter language: an LALR(1) grammar whose actions call the code
 * generator, one gen_* operation per primitive, and combine the blocks with
 * and, or and not.
 *
 * Qualifiers are inherited: an operand without qualifiers of its own takes
 * those of the symbol just before it on the parser stack ($<blk>0), so that
 * "host a and b" tests host b and "port 80 or 81" tests port 81.  The
 * and/or/not/open symbols copy the value below them to carry it forward.
 *
 * Semantic values are plain data and blocks live in the compiler's pool.  The
 * parser's stacks, once they outgrow their first 200 entries, are malloc'd
 * blocks the parser tracks, so that lex_cleanup() can release them when
 * bpf_error() (a longjmp) leaves the parser half-way.
 */

%define api.prefix {trawl_}

%code requires {
#include <stdint.h>
#include "gencode.h"
}

%code top {
#include <stdlib.h>
#include <string.h>
}

%code {
#include "grammar-int.h"

/* The stack starts at 200 entries and may double up to 10000; beyond that
 * the parse fails with "memory exhausted". */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYMALLOC parser_stack_alloc
#define YYFREE parser_stack_free

namespace {

/* Grown stacks still allocated: while growing, the parser holds at most the
 * old and the new one. */
void *live_stacks[4];

void *parser_stack_alloc(size_t n)
{
	for (void *&slot : live_stacks) {
		if (slot == nullptr) {
			slot = malloc(n);
			return slot;
		}
	}
	return nullptr;
}

void parser_stack_free(void *p)
{
	for (void *&slot : live_stacks) {
		if (slot == p) {
			free(p);
			slot = nullptr;
			return;
		}
	}
}

const struct qual qerr = {Q_UNDEF, Q_UNDEF, Q_UNDEF, Q_UNDEF};

/* IEEE 802.11 frame-control type and subtype values. */
#define WLAN_TYPE_MGT 0x00
#define WLAN_TYPE_CTL 0x04
#define WLAN_TYPE_DATA 0x08
#define WLAN_TYPE_MASK 0x0c
#define WLAN_TYPE_SUBTYPE_MASK 0xfc

const struct trawl_tok ieee80211_types[] = {
	{WLAN_TYPE_DATA, "data"},
	{WLAN_TYPE_MGT, "mgt"},
	{WLAN_TYPE_MGT, "management"},
	{WLAN_TYPE_CTL, "ctl"},
	{WLAN_TYPE_CTL, "control"},
	{0, nullptr},
};

const struct trawl_tok ieee80211_mgt_subtypes[] = {
	{0x00, "assocreq"},  {0x00, "assoc-req"},
	{0x10, "assocresp"}, {0x10, "assoc-resp"},
	{0x20, "reassocreq"}, {0x20, "reassoc-req"},
	{0x30, "reassocresp"}, {0x30, "reassoc-resp"},
	{0x40, "probereq"},  {0x40, "probe-req"},
	{0x50, "proberesp"}, {0x50, "probe-resp"},
	{0x80, "beacon"},
	{0x90, "atim"},
	{0xa0, "disassoc"},  {0xa0, "disassociation"},
	{0xb0, "auth"},      {0xb0, "authentication"},
	{0xc0, "deauth"},    {0xc0, "deauthentication"},
	{0, nullptr},
};

const struct trawl_tok ieee80211_ctl_subtypes[] = {
	{0xa0, "ps-poll"}, {0xb0, "rts"}, {0xc0, "cts"}, {0xd0, "ack"},
	{0xe0, "cf-end"}, {0xf0, "cf-end-ack"},
	{0, nullptr},
};

const struct trawl_tok ieee80211_data_subtypes[] = {
	{0x00, "data"},
	{0x10, "data-cf-ack"},
	{0x20, "data-cf-poll"},
	{0x30, "data-cf-ack-poll"},
	{0x40, "null"},
	{0x50, "cf-ack"},
	{0x60, "cf-poll"},
	{0x70, "cf-ack-poll"},
	{0x80, "qos-data"},
	{0x90, "qos-data-cf-ack"},
	{0xa0, "qos-data-cf-poll"},
	{0xb0, "qos-data-cf-ack-poll"},
	{0xc0, "qos"},
	{0xe0, "qos-cf-poll"},
	{0xf0, "qos-cf-ack-poll"},
	{0, nullptr},
};

struct type2tok {
	int type;
	const struct trawl_tok *tok;
};

/* The subtype tables by type, in the order names are tried without a type. */
const struct type2tok ieee80211_type_subtypes[] = {
	{WLAN_TYPE_MGT, ieee80211_mgt_subtypes},
	{WLAN_TYPE_CTL, ieee80211_ctl_subtypes},
	{WLAN_TYPE_DATA, ieee80211_data_subtypes},
	{0, nullptr},
};

int wlan_subtype_of_type(int type, const char *name)
{
	const struct type2tok *t;
	for (t = ieee80211_type_subtypes; t->tok != nullptr; t++)
		if (t->type == type)
			break;
	if (t->tok == nullptr)
		bpf_error("unknown 802.11 type");
	const int v = str2tok(name, t->tok);
	if (v == -1)
		bpf_error("unknown 802.11 subtype name");
	return v;
}

int wlan_type_subtype(const char *name)
{
	for (const struct type2tok *t = ieee80211_type_subtypes; t->tok != nullptr; t++) {
		const int v = str2tok(name, t->tok);
		if (v != -1)
			return v | t->type;
	}
	bpf_error("unknown 802.11 type name");
}

int wlan_direction(const char *name)
{
	static const struct trawl_tok dirs[] = {
		{0, "nods"}, {1, "tods"}, {2, "fromds"}, {3, "dstods"}, {0, nullptr},
	};
	const int v = str2tok(name, dirs);
	if (v == -1)
		bpf_error("unknown 802.11 direction");
	return v;
}

/* An IPv4 host operand under a port-like address kind is an error. */
void check_ip_host_qualifier(int addr)
{
	switch (addr) {
	case Q_PORT:
		bpf_error("'port' modifier applied to ip host");
	case Q_PORTRANGE:
		bpf_error("'portrange' modifier applied to ip host");
	case Q_PROTO:
		bpf_error("'proto' modifier applied to ip host");
	case Q_PROTOCHAIN:
		bpf_error("'protochain' modifier applied to ip host");
	default:
		break;
	}
}

struct qual make_qual(int addr, int proto, int dir)
{
	struct qual q;
	q.addr = (unsigned char)addr;
	q.proto = (unsigned char)proto;
	q.dir = (unsigned char)dir;
	q.pad = 0;
	return q;
}

} // namespace
}

%union {
	int i;
	char *s;
	unsigned char *e;
	struct arth *a;
	struct {
		struct qual q;
		int atmfieldtype;
		int mtp3fieldtype;
		struct block *b;
	} blk;
	struct block *rblk;
}

%token <s> NAME DOTTED_ADDR IPV6_ADDR
%token <e> MAC_ADDR ARCNET_ADDR
%token <i> NUMBER

%token K_DST K_SRC K_HOST K_GATEWAY K_NET K_MASK K_PORT K_PORTRANGE
%token K_LESS K_GREATER K_PROTO K_PROTOCHAIN K_BYTE
%token K_LINK K_ARP K_RARP K_IP K_SCTP K_TCP K_UDP K_ICMP K_IGMP K_IGRP K_PIM K_VRRP
%token K_RADIO K_IPV6 K_ICMPV6 K_AH K_ESP K_ATALK K_AARP K_DECNET K_LAT K_SCA
%token K_MOPRC K_MOPDL K_ISO K_ESIS K_ISIS K_L1 K_L2 K_IIH K_LSP K_SNP K_CSNP K_PSNP
%token K_CLNP K_STP K_IPX K_NETBEUI
%token K_TYPE K_SUBTYPE K_DIR K_ADDR1 K_ADDR2 K_ADDR3 K_ADDR4
%token K_BROADCAST K_MULTICAST
%token K_AND K_OR K_NOT
%token K_LEN K_INBOUND K_OUTBOUND K_VLAN K_MPLS K_PPPOED K_PPPOES
%token K_LANE K_LLC K_METAC K_BCC K_OAM K_OAMF4 K_OAMF4EC K_OAMF4SC K_SC K_ILMIC
%token K_VPI K_VCI K_CONNECTMSG K_METACONNECT
%token K_PF_IFNAME K_PF_RSET K_PF_RNR K_PF_SRNR K_PF_REASON K_PF_ACTION
%token K_FISU K_LSSU K_MSU K_SIO K_OPC K_DPC K_SLS
%token T_GEQ T_LEQ T_NEQ T_LSH T_RSH

%type <blk> start expression term primitive operand address operand_list list_head
%type <blk> and_op or_op not_op open qualifiers
%type <blk> atm_field atm_test atm_value atm_value_list
%type <blk> mtp3_field mtp3_test mtp3_value mtp3_value_list
%type <rblk> special pf_field wlan_field
%type <a> value computed_value
%type <i> protocol_name protocol_qual direction_qual address_qual gateway_qual
%type <i> relation inverse_relation byte_op number
%type <i> atm_type atm_multi_type mtp2_type
%type <i> pf_reason pf_action wlan_type wlan_subtype wlan_type_subtype wlan_dir

/* "and" and "or" bind equally and from left to right, looser than "not",
 * by the shape of the expression rules.  The arithmetic operators, loosest
 * first: */
%left '|'
%left '&'
%left T_LSH T_RSH
%left '+' '-'
%left '*' '/'
%precedence UMINUS

%%

filter:	  start expression		{ finish_parse($2.b); }
	| start				{ }
	;

start:	  %empty			{
					  $$.q = qerr;
					  $$.atmfieldtype = 0;
					  $$.mtp3fieldtype = 0;
					  $$.b = nullptr;
					}
	;

expression: term
	| expression and_op term	{ gen_and($1.b, $3.b); $$ = $3; }
	| expression and_op operand	{ gen_and($1.b, $3.b); $$ = $3; }
	| expression or_op term		{ gen_or($1.b, $3.b); $$ = $3; }
	| expression or_op operand	{ gen_or($1.b, $3.b); $$ = $3; }
	;

and_op:	  K_AND				{ $$ = $<blk>0; }
	;
or_op:	  K_OR				{ $$ = $<blk>0; }
	;
not_op:	  '!'				{ $$ = $<blk>0; }
	;
open:	  '('				{ $$ = $<blk>0; }
	;

operand:  address
	| number			{ $$.q = $<blk>0.q; $$.b = gen_ncode(nullptr, (uint32_t)$1, $$.q); }
	| open operand_list ')'		{ $$ = $2; }
	;

address:  NAME				{ $$.q = $<blk>0.q; $$.b = gen_scode($1, $$.q); }
	| DOTTED_ADDR '/' NUMBER	{ $$.q = $<blk>0.q; $$.b = gen_mcode($1, nullptr, (unsigned int)$3, $$.q); }
	| DOTTED_ADDR K_MASK DOTTED_ADDR
					{ $$.q = $<blk>0.q; $$.b = gen_mcode($1, $3, 0, $$.q); }
	| DOTTED_ADDR			{
					  $$.q = $<blk>0.q;
					  check_ip_host_qualifier($$.q.addr);
					  $$.b = gen_ncode($1, 0, $$.q);
					}
	| IPV6_ADDR '/' NUMBER		{ $$.q = $<blk>0.q; $$.b = gen_mcode6($1, nullptr, (unsigned int)$3, $$.q); }
	| IPV6_ADDR			{ $$.q = $<blk>0.q; $$.b = gen_mcode6($1, nullptr, 128, $$.q); }
	| MAC_ADDR			{ $$.q = $<blk>0.q; $$.b = gen_ecode($1, $$.q); }
	| ARCNET_ADDR			{ $$.q = $<blk>0.q; $$.b = gen_acode($1, $$.q); }
	| not_op operand		{ gen_not($2.b); $$ = $2; }
	;

operand_list: address
	| list_head and_op operand	{ gen_and($1.b, $3.b); $$ = $3; }
	| list_head or_op operand	{ gen_or($1.b, $3.b); $$ = $3; }
	;

list_head: number			{ $$.q = $<blk>0.q; $$.b = gen_ncode(nullptr, (uint32_t)$1, $$.q); }
	| operand_list
	;

term:	  primitive
	| not_op term			{ gen_not($2.b); $$ = $2; }
	;

qualifiers: protocol_qual direction_qual address_qual
					{ $$.q = make_qual($3, $1, $2); }
	| protocol_qual direction_qual	{ $$.q = make_qual(Q_DEFAULT, $1, $2); }
	| protocol_qual address_qual	{ $$.q = make_qual($2, $1, Q_DEFAULT); }
	| protocol_qual K_PROTO		{ $$.q = make_qual(Q_PROTO, $1, Q_DEFAULT); }
	| protocol_qual K_PROTOCHAIN	{ $$.q = make_qual(Q_PROTOCHAIN, $1, Q_DEFAULT); }
	| protocol_qual gateway_qual	{ $$.q = make_qual($2, $1, Q_DEFAULT); }
	;

primitive: qualifiers operand		{ $$ = $2; }
	| open expression ')'		{ $$.b = $2.b; $$.q = $1.q; }
	| protocol_name			{ $$.b = gen_proto_abbrev($1); $$.q = qerr; }
	| value relation value		{ $$.b = gen_relation($2, $1, $3, 0); $$.q = qerr; }
	| value inverse_relation value	{ $$.b = gen_relation($2, $1, $3, 1); $$.q = qerr; }
	| special			{ $$.b = $1; $$.q = qerr; }
	| atm_type			{ $$.b = gen_atmtype_abbrev($1); $$.q = qerr; }
	| atm_multi_type		{ $$.b = gen_atmmulti_abbrev($1); $$.q = qerr; }
	| atm_field atm_test		{ $$.b = $2.b; $$.q = qerr; }
	| mtp2_type			{ $$.b = gen_mtp2type_abbrev($1); $$.q = qerr; }
	| mtp3_field mtp3_test		{ $$.b = $2.b; $$.q = qerr; }
	;

protocol_qual: protocol_name
	| %empty			{ $$ = Q_DEFAULT; }
	;

direction_qual: K_SRC			{ $$ = Q_SRC; }
	| K_DST				{ $$ = Q_DST; }
	| K_SRC K_OR K_DST		{ $$ = Q_OR; }
	| K_DST K_OR K_SRC		{ $$ = Q_OR; }
	| K_SRC K_AND K_DST		{ $$ = Q_AND; }
	| K_DST K_AND K_SRC		{ $$ = Q_AND; }
	| K_ADDR1			{ $$ = Q_ADDR1; }
	| K_ADDR2			{ $$ = Q_ADDR2; }
	| K_ADDR3			{ $$ = Q_ADDR3; }
	| K_ADDR4			{ $$ = Q_ADDR4; }
	;

address_qual: K_HOST			{ $$ = Q_HOST; }
	| K_NET				{ $$ = Q_NET; }
	| K_PORT			{ $$ = Q_PORT; }
	| K_PORTRANGE			{ $$ = Q_PORTRANGE; }
	;

gateway_qual: K_GATEWAY			{ $$ = Q_GATEWAY; }
	;

protocol_name: K_LINK			{ $$ = Q_LINK; }
	| K_IP				{ $$ = Q_IP; }
	| K_ARP				{ $$ = Q_ARP; }
	| K_RARP			{ $$ = Q_RARP; }
	| K_SCTP			{ $$ = Q_SCTP; }
	| K_TCP				{ $$ = Q_TCP; }
	| K_UDP				{ $$ = Q_UDP; }
	| K_ICMP			{ $$ = Q_ICMP; }
	| K_IGMP			{ $$ = Q_IGMP; }
	| K_IGRP			{ $$ = Q_IGRP; }
	| K_PIM				{ $$ = Q_PIM; }
	| K_VRRP			{ $$ = Q_VRRP; }
	| K_RADIO			{ $$ = Q_RADIO; }
	| K_ATALK			{ $$ = Q_ATALK; }
	| K_AARP			{ $$ = Q_AARP; }
	| K_DECNET			{ $$ = Q_DECNET; }
	| K_LAT				{ $$ = Q_LAT; }
	| K_SCA				{ $$ = Q_SCA; }
	| K_MOPDL			{ $$ = Q_MOPDL; }
	| K_MOPRC			{ $$ = Q_MOPRC; }
	| K_IPV6			{ $$ = Q_IPV6; }
	| K_ICMPV6			{ $$ = Q_ICMPV6; }
	| K_AH				{ $$ = Q_AH; }
	| K_ESP				{ $$ = Q_ESP; }
	| K_ISO				{ $$ = Q_ISO; }
	| K_ESIS			{ $$ = Q_ESIS; }
	| K_ISIS			{ $$ = Q_ISIS; }
	| K_L1				{ $$ = Q_ISIS_L1; }
	| K_L2				{ $$ = Q_ISIS_L2; }
	| K_IIH				{ $$ = Q_ISIS_IIH; }
	| K_LSP				{ $$ = Q_ISIS_LSP; }
	| K_SNP				{ $$ = Q_ISIS_SNP; }
	| K_PSNP			{ $$ = Q_ISIS_PSNP; }
	| K_CSNP			{ $$ = Q_ISIS_CSNP; }
	| K_CLNP			{ $$ = Q_CLNP; }
	| K_STP				{ $$ = Q_STP; }
	| K_IPX				{ $$ = Q_IPX; }
	| K_NETBEUI			{ $$ = Q_NETBEUI; }
	;

special:  protocol_qual K_BROADCAST	{ $$ = gen_broadcast($1); }
	| protocol_qual K_MULTICAST	{ $$ = gen_multicast($1); }
	| K_LESS NUMBER			{ $$ = gen_less($2); }
	| K_GREATER NUMBER		{ $$ = gen_greater($2); }
	| K_BYTE NUMBER byte_op NUMBER	{ $$ = gen_byteop($3, $2, $4); }
	| K_INBOUND			{ $$ = gen_inbound(0); }
	| K_OUTBOUND			{ $$ = gen_inbound(1); }
	| K_VLAN number			{ $$ = gen_vlan($2); }
	| K_VLAN			{ $$ = gen_vlan(-1); }
	| K_MPLS number			{ $$ = gen_mpls($2); }
	| K_MPLS			{ $$ = gen_mpls(-1); }
	| K_PPPOED			{ $$ = gen_pppoed(); }
	| K_PPPOES			{ $$ = gen_pppoes(); }
	| pf_field			{ $$ = $1; }
	| protocol_qual wlan_field	{ $$ = $2; }
	;

pf_field: K_PF_IFNAME NAME		{ $$ = gen_pf_ifname($2); }
	| K_PF_RSET NAME		{ $$ = gen_pf_ruleset($2); }
	| K_PF_RNR NUMBER		{ $$ = gen_pf_rnr($2); }
	| K_PF_SRNR NUMBER		{ $$ = gen_pf_srnr($2); }
	| K_PF_REASON pf_reason		{ $$ = gen_pf_reason($2); }
	| K_PF_ACTION pf_action		{ $$ = gen_pf_action($2); }
	;

pf_reason: NUMBER
	| NAME				{ $$ = pfreason_to_num($1); }
	;

pf_action: NAME				{ $$ = pfaction_to_num($1); }
	;

wlan_field: K_TYPE wlan_type K_SUBTYPE wlan_subtype
					{ $$ = gen_p80211_type($2 | $4, WLAN_TYPE_SUBTYPE_MASK); }
	| K_TYPE wlan_type		{ $$ = gen_p80211_type($2, WLAN_TYPE_MASK); }
	| K_SUBTYPE wlan_type_subtype	{ $$ = gen_p80211_type($2, WLAN_TYPE_SUBTYPE_MASK); }
	| K_DIR wlan_dir		{ $$ = gen_p80211_fcdir($2); }
	;

wlan_type: NUMBER
	| NAME				{
					  $$ = str2tok($1, ieee80211_types);
					  if ($$ == -1)
						bpf_error("unknown 802.11 type name");
					}
	;

wlan_subtype: NUMBER
	| NAME				{ $$ = wlan_subtype_of_type($<i>-1, $1); }
	;

wlan_type_subtype: NAME			{ $$ = wlan_type_subtype($1); }
	;

wlan_dir: NUMBER
	| NAME				{ $$ = wlan_direction($1); }
	;

relation: '>'				{ $$ = BPF_JGT; }
	| T_GEQ				{ $$ = BPF_JGE; }
	| '='				{ $$ = BPF_JEQ; }
	;

inverse_relation: T_LEQ			{ $$ = BPF_JGT; }
	| '<'				{ $$ = BPF_JGE; }
	| T_NEQ				{ $$ = BPF_JEQ; }
	;

value:	  number			{ $$ = gen_loadi($1); }
	| computed_value
	;

computed_value: protocol_name '[' value ']'
					{ $$ = gen_load($1, $3, 1); }
	| protocol_name '[' value ':' NUMBER ']'
					{ $$ = gen_load($1, $3, $5); }
	| value '+' value		{ $$ = gen_arth(BPF_ADD, $1, $3); }
	| value '-' value		{ $$ = gen_arth(BPF_SUB, $1, $3); }
	| value '*' value		{ $$ = gen_arth(BPF_MUL, $1, $3); }
	| value '/' value		{ $$ = gen_arth(BPF_DIV, $1, $3); }
	| value '&' value		{ $$ = gen_arth(BPF_AND, $1, $3); }
	| value '|' value		{ $$ = gen_arth(BPF_OR, $1, $3); }
	| value T_LSH value		{ $$ = gen_arth(BPF_LSH, $1, $3); }
	| value T_RSH value		{ $$ = gen_arth(BPF_RSH, $1, $3); }
	| '-' value %prec UMINUS	{ $$ = gen_neg($2); }
	| open computed_value ')'	{ $$ = $2; }
	| K_LEN				{ $$ = gen_loadlen(); }
	;

byte_op:  '&'				{ $$ = '&'; }
	| '|'				{ $$ = '|'; }
	| '<'				{ $$ = '<'; }
	| '>'				{ $$ = '>'; }
	| '='				{ $$ = '='; }
	;

number:	  NUMBER
	| open number ')'		{ $$ = $2; }
	;

atm_type: K_LANE			{ $$ = A_LANE; }
	| K_LLC				{ $$ = A_LLC; }
	| K_METAC			{ $$ = A_METAC; }
	| K_BCC				{ $$ = A_BCC; }
	| K_OAMF4EC			{ $$ = A_OAMF4EC; }
	| K_OAMF4SC			{ $$ = A_OAMF4SC; }
	| K_SC				{ $$ = A_SC; }
	| K_ILMIC			{ $$ = A_ILMIC; }
	;

atm_multi_type: K_OAM			{ $$ = A_OAM; }
	| K_OAMF4			{ $$ = A_OAMF4; }
	| K_CONNECTMSG			{ $$ = A_CONNECTMSG; }
	| K_METACONNECT			{ $$ = A_METACONNECT; }
	;

atm_field: K_VPI			{ $$.atmfieldtype = A_VPI; }
	| K_VCI				{ $$.atmfieldtype = A_VCI; }
	;

atm_test: atm_value
	| relation NUMBER		{ $$.b = gen_atmfield_code($<blk>0.atmfieldtype, (uint32_t)$2, (uint32_t)$1, 0); }
	| inverse_relation NUMBER	{ $$.b = gen_atmfield_code($<blk>0.atmfieldtype, (uint32_t)$2, (uint32_t)$1, 1); }
	| open atm_value_list ')'	{ $$.b = $2.b; $$.q = qerr; }
	;

atm_value: NUMBER			{
					  $$.atmfieldtype = $<blk>0.atmfieldtype;
					  $$.b = nullptr;
					  if ($$.atmfieldtype == A_VPI || $$.atmfieldtype == A_VCI)
						$$.b = gen_atmfield_code($$.atmfieldtype, (uint32_t)$1, BPF_JEQ, 0);
					}
	;

atm_value_list: atm_value
	| atm_value_list or_op atm_value	{ gen_or($1.b, $3.b); $$ = $3; }
	;

mtp2_type: K_FISU			{ $$ = M_FISU; }
	| K_LSSU			{ $$ = M_LSSU; }
	| K_MSU				{ $$ = M_MSU; }
	;

mtp3_field: K_SIO			{ $$.mtp3fieldtype = M_SIO; }
	| K_OPC				{ $$.mtp3fieldtype = M_OPC; }
	| K_DPC				{ $$.mtp3fieldtype = M_DPC; }
	| K_SLS				{ $$.mtp3fieldtype = M_SLS; }
	;

mtp3_test: mtp3_value
	| relation NUMBER		{ $$.b = gen_mtp3field_code($<blk>0.mtp3fieldtype, (uint32_t)$2, (uint32_t)$1, 0); }
	| inverse_relation NUMBER	{ $$.b = gen_mtp3field_code($<blk>0.mtp3fieldtype, (uint32_t)$2, (uint32_t)$1, 1); }
	| open mtp3_value_list ')'	{ $$.b = $2.b; $$.q = qerr; }
	;

mtp3_value: NUMBER			{
					  $$.mtp3fieldtype = $<blk>0.mtp3fieldtype;
					  $$.b = nullptr;
					  if ($$.mtp3fieldtype >= M_SIO && $$.mtp3fieldtype <= M_SLS)
						$$.b = gen_mtp3field_code($$.mtp3fieldtype, (uint32_t)$1, BPF_JEQ, 0);
					}
	;

mtp3_value_list: mtp3_value
	| mtp3_value_list or_op mtp3_value	{ gen_or($1.b, $3.b); $$ = $3; }
	;

%%

void parser_release_stacks(void)
{
	for (void *&slot : live_stacks) {
		free(slot);
		slot = nullptr;
	}
}

void trawl_error(const char *msg)
{
	++n_errors;
	bpf_error("%s", msg);
}

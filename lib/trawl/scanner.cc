/*
 * The filter language's scanner.  At each position it takes the longest
 * prefix of the remaining text that one of the lexical rules matches; when
 * two rules match the same length the earlier rule wins.  The rules, in
 * order:
 *
 *   keywords (lower case, whole tokens)     operators  + - * / : [ ] ! < > ( ) & | =
 *   $ and 1-2 hex digits (ARCNET_ADDR)      >= <= != << >> == && ||
 *   link-layer addresses (MAC_ADDR)         numbers (NUMBER)
 *   dotted numbers (DOTTED_ADDR)            IPv6 addresses (IPV6_ADDR)
 *   broken link-layer addresses (error)     named numbers (icmp-echo, tcp-syn, ...)
 *   names (NAME)                            \ and any text (NAME)
 *   runs of odd characters (error)          any other character (error)
 *
 * Blanks, tabs, carriage returns and newlines separate tokens.  Token texts
 * and addresses are copied into the compiler's pool.
 */
#include <initializer_list>
#include <netdb.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>

#include "gencode.h"
#include "grammar-int.h"
#include "grammar.hh"
#include "nametoaddr.h"
#include "trawl-int.h"

namespace {

const char *lex_pos; /* next character to scan, or null before lex_init */

struct keyword {
	const char *text;
	int token;
};

constexpr keyword keywords[] = {
	{"dst", K_DST}, {"src", K_SRC},

	{"link", K_LINK}, {"ether", K_LINK}, {"ppp", K_LINK}, {"slip", K_LINK},
	{"fddi", K_LINK}, {"tr", K_LINK}, {"wlan", K_LINK},

	{"arp", K_ARP}, {"rarp", K_RARP}, {"ip", K_IP}, {"sctp", K_SCTP}, {"tcp", K_TCP},
	{"udp", K_UDP}, {"icmp", K_ICMP}, {"igmp", K_IGMP}, {"igrp", K_IGRP}, {"pim", K_PIM},
	{"vrrp", K_VRRP}, {"radio", K_RADIO}, {"ip6", K_IPV6}, {"icmp6", K_ICMPV6},
	{"ah", K_AH}, {"esp", K_ESP}, {"atalk", K_ATALK}, {"aarp", K_AARP},
	{"decnet", K_DECNET}, {"lat", K_LAT}, {"sca", K_SCA}, {"moprc", K_MOPRC},
	{"mopdl", K_MOPDL}, {"iso", K_ISO}, {"esis", K_ESIS}, {"es-is", K_ESIS},
	{"isis", K_ISIS}, {"is-is", K_ISIS}, {"l1", K_L1}, {"l2", K_L2}, {"iih", K_IIH},
	{"lsp", K_LSP}, {"snp", K_SNP}, {"csnp", K_CSNP}, {"psnp", K_PSNP},
	{"clnp", K_CLNP}, {"stp", K_STP}, {"ipx", K_IPX}, {"netbeui", K_NETBEUI},

	{"host", K_HOST}, {"net", K_NET}, {"mask", K_MASK}, {"port", K_PORT},
	{"portrange", K_PORTRANGE}, {"proto", K_PROTO}, {"protochain", K_PROTOCHAIN},
	{"gateway", K_GATEWAY},

	{"type", K_TYPE}, {"subtype", K_SUBTYPE}, {"dir", K_DIR}, {"direction", K_DIR},
	{"addr1", K_ADDR1}, {"address1", K_ADDR1}, {"addr2", K_ADDR2}, {"address2", K_ADDR2},
	{"addr3", K_ADDR3}, {"address3", K_ADDR3}, {"addr4", K_ADDR4}, {"address4", K_ADDR4},

	{"less", K_LESS}, {"greater", K_GREATER}, {"byte", K_BYTE},
	{"broadcast", K_BROADCAST}, {"multicast", K_MULTICAST},

	{"and", K_AND}, {"or", K_OR}, {"not", '!'},

	{"len", K_LEN}, {"length", K_LEN}, {"inbound", K_INBOUND}, {"outbound", K_OUTBOUND},
	{"vlan", K_VLAN}, {"mpls", K_MPLS}, {"pppoed", K_PPPOED}, {"pppoes", K_PPPOES},

	{"lane", K_LANE}, {"llc", K_LLC}, {"metac", K_METAC}, {"bcc", K_BCC}, {"oam", K_OAM},
	{"oamf4", K_OAMF4}, {"oamf4ec", K_OAMF4EC}, {"oamf4sc", K_OAMF4SC}, {"sc", K_SC},
	{"ilmic", K_ILMIC}, {"vpi", K_VPI}, {"vci", K_VCI}, {"connectmsg", K_CONNECTMSG},
	{"metaconnect", K_METACONNECT},

	{"ifname", K_PF_IFNAME}, {"on", K_PF_IFNAME}, {"rset", K_PF_RSET},
	{"ruleset", K_PF_RSET}, {"rnr", K_PF_RNR}, {"rulenum", K_PF_RNR},
	{"srnr", K_PF_SRNR}, {"subrulenum", K_PF_SRNR}, {"reason", K_PF_REASON},
	{"action", K_PF_ACTION},

	{"fisu", K_FISU}, {"lssu", K_LSSU}, {"lsu", K_LSSU}, {"msu", K_MSU}, {"sio", K_SIO},
	{"opc", K_OPC}, {"dpc", K_DPC}, {"sls", K_SLS},
};

struct named_number {
	const char *text;
	int value;
};

constexpr named_number named_numbers[] = {
	{"icmptype", 0}, {"icmpcode", 1},
	{"icmp-echoreply", 0}, {"icmp-unreach", 3}, {"icmp-sourcequench", 4},
	{"icmp-redirect", 5}, {"icmp-echo", 8}, {"icmp-routeradvert", 9},
	{"icmp-routersolicit", 10}, {"icmp-timxceed", 11}, {"icmp-paramprob", 12},
	{"icmp-tstamp", 13}, {"icmp-tstampreply", 14}, {"icmp-ireq", 15},
	{"icmp-ireqreply", 16}, {"icmp-maskreq", 17}, {"icmp-maskreply", 18},
	{"tcpflags", 13}, {"tcp-fin", 0x01}, {"tcp-syn", 0x02}, {"tcp-rst", 0x04},
	{"tcp-push", 0x08}, {"tcp-ack", 0x10}, {"tcp-urg", 0x20},
};

/* The rules, in priority order (a tie in length goes to the lower value). */
enum rule {
	R_KEYWORD,
	R_OPERATOR,
	R_ARCNET,
	R_MAC,
	R_NUMBER,
	R_DOTTED,
	R_IPV6,
	R_BOGUS_MAC,
	R_NAMED_NUMBER,
	R_NAME,
	R_ESCAPED_NAME,
	R_ILLEGAL_TOKEN,
	R_ILLEGAL_CHAR,
	N_RULES
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t hex_run(const char *s, size_t max)
{
	size_t n = 0;
	while (n < max && is_hex(s[n]))
		n++;
	return n;
}

/* The row of a table whose text is exactly [s, s+len), or null. */
template <typename T, size_t N>
const T *find_word(const T (&table)[N], const char *s, size_t len)
{
	for (const T &w : table)
		if (strlen(w.text) == len && memcmp(w.text, s, len) == 0)
			return &w;
	return nullptr;
}

size_t match_operator(const char *s, int *token)
{
	static constexpr struct {
		char a, b;
		int token;
	} pairs[] = {
		{'>', '=', T_GEQ}, {'<', '=', T_LEQ}, {'!', '=', T_NEQ}, {'<', '<', T_LSH},
		{'>', '>', T_RSH}, {'=', '=', '='},   {'&', '&', K_AND}, {'|', '|', K_OR},
	};
	for (const auto &p : pairs) {
		if (s[0] == p.a && s[1] == p.b) {
			*token = p.token;
			return 2;
		}
	}
	if (s[0] != '\0' && strchr("+-*/:[]!<>()&|=", s[0]) != nullptr) {
		*token = (unsigned char)s[0];
		return 1;
	}
	return 0;
}

size_t match_arcnet(const char *s)
{
	if (s[0] != '$')
		return 0;
	const size_t n = hex_run(s + 1, 2);
	return n ? 1 + n : 0;
}

/* Six groups of 1-2 hex digits, all separated by the same one of ':' '-' '.'. */
size_t match_mac_groups(const char *s, char sep)
{
	size_t i = 0;
	for (int g = 0; g < 6; g++) {
		if (g > 0) {
			if (s[i] != sep)
				return 0;
			i++;
		}
		const size_t n = hex_run(s + i, 2);
		if (n == 0)
			return 0;
		i += n;
	}
	return i;
}

size_t match_mac(const char *s)
{
	size_t best = 0;
	for (char sep : {':', '-', '.'}) {
		const size_t n = match_mac_groups(s, sep);
		if (n > best)
			best = n;
	}
	/* xxxx.xxxx.xxxx */
	if (best < 14 && hex_run(s, 4) == 4 && s[4] == '.' && hex_run(s + 5, 4) == 4 && s[9] == '.' &&
	    hex_run(s + 10, 4) == 4)
		best = 14;
	/* Twelve hex digits with no separator. */
	if (best < 12 && hex_run(s, 12) == 12)
		best = 12;
	return best;
}

/* A number: 0x/0X and hex digits, or decimal digits. */
size_t match_number(const char *s)
{
	if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && is_hex(s[2]))
		return 2 + hex_run(s + 2, SIZE_MAX);
	size_t n = 0;
	while (is_digit(s[n]))
		n++;
	return n;
}

/* Two to four numbers separated by dots. */
size_t match_dotted(const char *s)
{
	size_t i = match_number(s);
	if (i == 0)
		return 0;
	int parts = 1;
	while (parts < 4 && s[i] == '.') {
		const size_t n = match_number(s + i + 1);
		if (n == 0)
			break;
		i += 1 + n;
		parts++;
	}
	return parts >= 2 ? i : 0;
}

/* Four dot-separated runs of decimal digits, exactly filling [s, s+len). */
bool is_ipv4_tail(const char *s, size_t len)
{
	size_t i = 0;
	for (int part = 0; part < 4; part++) {
		if (part > 0) {
			if (i >= len || s[i] != '.')
				return false;
			i++;
		}
		const size_t start = i;
		while (i < len && is_digit(s[i]))
			i++;
		if (i == start)
			return false;
	}
	return i == len;
}

/*
 * Whether [s, s+len) has the shape of a textual IPv6 address: groups of 1-4
 * hex digits separated by ':', at most one "::" standing for a run of zero
 * groups, optionally a dotted IPv4 address as the last 32 bits.
 */
bool is_ipv6_shape(const char *s, size_t len)
{
	size_t i = 0;
	int groups = 0;
	bool compressed = false;

	if (len >= 2 && s[0] == ':' && s[1] == ':') {
		compressed = true;
		i = 2;
		if (i == len)
			return true;
	} else if (len >= 1 && s[0] == ':') {
		return false;
	}
	for (;;) {
		/* A group, or the IPv4 tail. */
		size_t end = i;
		while (end < len && s[end] != ':')
			end++;
		if (end == len && memchr(s + i, '.', len - i) != nullptr) {
			if (!is_ipv4_tail(s + i, len - i))
				return false;
			groups += 2;
			break;
		}
		const size_t n = end - i;
		if (n < 1 || n > 4 || hex_run(s + i, n) != n)
			return false;
		groups++;
		i = end;
		if (i == len)
			break;
		/* i is at ':' */
		if (i + 1 < len && s[i + 1] == ':') {
			if (compressed)
				return false;
			compressed = true;
			i += 2;
			if (i == len)
				break;
		} else {
			i++;
			if (i == len)
				return false; /* a single trailing ':' */
		}
	}
	return compressed ? groups <= 7 : groups == 8;
}

size_t match_ipv6(const char *s)
{
	/* The longest IPv6 text is 45 characters; look no further than that. */
	size_t run = 0;
	while (run < 46 && (is_hex(s[run]) || s[run] == ':' || s[run] == '.'))
		run++;
	if (memchr(s, ':', run) == nullptr)
		return 0;
	for (size_t len = run; len >= 2; len--)
		if (is_ipv6_shape(s, len))
			return len;
	return 0;
}

/* One or two hex digits and one or more colons, at least twice. */
size_t match_bogus_mac(const char *s)
{
	size_t i = 0, end = 0;
	int reps = 0;
	for (;;) {
		const size_t n = hex_run(s + i, 2);
		if (n == 0 || s[i + n] != ':')
			break;
		i += n;
		while (s[i] == ':')
			i++;
		reps++;
		end = i;
	}
	return reps >= 2 ? end : 0;
}

/* A letter or digit, then letters, digits, '-', '_', '.', ending in a letter,
 * digit or '.'. */
size_t match_name(const char *s)
{
	if (!is_alnum(s[0]))
		return 0;
	size_t n = 1;
	while (is_alnum(s[n]) || s[n] == '-' || s[n] == '_' || s[n] == '.')
		n++;
	while (n > 1 && (s[n - 1] == '-' || s[n - 1] == '_'))
		n--;
	return n;
}

size_t match_escaped_name(const char *s)
{
	if (s[0] != '\\')
		return 0;
	size_t n = 1;
	while (s[n] != '\0' && strchr(" \t\n!()", s[n]) == nullptr)
		n++;
	return n > 1 ? n : 0;
}

/* Characters that cannot begin a token of their own. */
bool is_odd_char(char c)
{
	if (c == '\0' || is_space(c) || is_alnum(c))
		return false;
	return strchr("[]-_.!<>()&|=", c) == nullptr;
}

size_t match_illegal_token(const char *s)
{
	size_t n = 0;
	while (is_odd_char(s[n]))
		n++;
	return n;
}

char *pool_copy(const char *s, size_t n)
{
	char *p = (char *)newchunk(n + 1);
	memcpy(p, s, n);
	p[n] = '\0';
	return p;
}

void check_ipv6(const char *text)
{
	struct addrinfo hints;
	struct addrinfo *res = nullptr;

	memset(&hints, 0, sizeof hints);
	hints.ai_family = AF_INET6;
	hints.ai_flags = AI_NUMERICHOST;
	if (getaddrinfo(text, nullptr, &hints, &res) != 0)
		bpf_error("bogus IPv6 address %s", text);
	freeaddrinfo(res);
}

} // namespace

void lex_init(const char *text)
{
	lex_pos = text != nullptr ? text : "";
}

void lex_cleanup(void)
{
	lex_pos = nullptr;
	parser_release_stacks();
}

int xdtoi(int c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return c - 'A' + 10;
}

int stoi(const char *s)
{
	uint32_t base = 10;
	uint32_t n = 0;

	if (*s == '0') {
		if (s[1] == 'x' || s[1] == 'X') {
			s += 2;
			base = 16;
		} else {
			base = 8;
			s += 1;
		}
	}
	while (*s != '\0')
		n = n * base + (uint32_t)xdtoi((unsigned char)*s++);
	return (int)n;
}

int str2tok(const char *name, const struct trawl_tok *table)
{
	for (const struct trawl_tok *t = table; t->s != nullptr; t++)
		if (trawl_strcasecmp(t->s, name) == 0)
			return t->v;
	return -1;
}

int pfreason_to_num(const char *name)
{
	bpf_error("libtrawl was compiled on a machine without pf support");
}

int pfaction_to_num(const char *name)
{
	bpf_error("libtrawl was compiled on a machine without pf support");
}

int trawl_lex(void)
{
	if (lex_pos == nullptr)
		return 0;
	while (is_space(*lex_pos))
		lex_pos++;
	const char *s = lex_pos;
	if (*s == '\0')
		return 0;

	size_t len[N_RULES] = {};
	int op_token = 0;
	const size_t name_len = match_name(s);
	const keyword *kw = find_word(keywords, s, name_len);
	const named_number *nn = find_word(named_numbers, s, name_len);

	len[R_KEYWORD] = kw ? name_len : 0;
	len[R_OPERATOR] = match_operator(s, &op_token);
	len[R_ARCNET] = match_arcnet(s);
	len[R_MAC] = match_mac(s);
	len[R_NUMBER] = match_number(s);
	len[R_DOTTED] = match_dotted(s);
	len[R_IPV6] = match_ipv6(s);
	len[R_BOGUS_MAC] = match_bogus_mac(s);
	len[R_NAMED_NUMBER] = nn ? name_len : 0;
	len[R_NAME] = name_len;
	len[R_ESCAPED_NAME] = match_escaped_name(s);
	len[R_ILLEGAL_TOKEN] = match_illegal_token(s);
	len[R_ILLEGAL_CHAR] = 1;

	int best = 0;
	for (int r = 1; r < N_RULES; r++)
		if (len[r] > len[best])
			best = r;
	const size_t n = len[best];
	lex_pos = s + n;

	switch (best) {
	case R_KEYWORD:
		return kw->token;
	case R_OPERATOR:
		return op_token;
	case R_ARCNET: {
		unsigned char *a = (unsigned char *)newchunk(6);
		trawl_ether_parse(pool_copy(s + 1, n - 1), a);
		trawl_lval.e = a;
		return ARCNET_ADDR;
	}
	case R_MAC: {
		unsigned char *e = (unsigned char *)newchunk(6);
		trawl_ether_parse(pool_copy(s, n), e);
		trawl_lval.e = e;
		return MAC_ADDR;
	}
	case R_NUMBER:
		trawl_lval.i = stoi(pool_copy(s, n));
		return NUMBER;
	case R_DOTTED:
		trawl_lval.s = pool_copy(s, n);
		return DOTTED_ADDR;
	case R_IPV6:
		trawl_lval.s = pool_copy(s, n);
		check_ipv6(trawl_lval.s);
		return IPV6_ADDR;
	case R_BOGUS_MAC:
		bpf_error("bogus ethernet address %.*s", (int)n, s);
	case R_NAMED_NUMBER:
		trawl_lval.i = nn->value;
		return NUMBER;
	case R_NAME:
		trawl_lval.s = pool_copy(s, n);
		return NAME;
	case R_ESCAPED_NAME:
		trawl_lval.s = pool_copy(s + 1, n - 1);
		return NAME;
	case R_ILLEGAL_TOKEN: {
		/* The text of a bad run goes on over carriage returns (only blanks,
		 * tabs and newlines end it).  A CR after an operator still just
		 * separates tokens, so a filter file with CRLF line ends reads. */
		size_t bad = n;
		while (is_odd_char(s[bad]) || s[bad] == '\r')
			bad++;
		bpf_error("illegal token: %.*s", (int)bad, s);
	}
	default:
		bpf_error("illegal char '%c'", *s);
	}
}

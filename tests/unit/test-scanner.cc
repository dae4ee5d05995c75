// The filter language: the scanner's tokens, the grammar through the
// compiler (errors, qualifier inheritance, precedence, deep nesting, huge
// expressions), and the name and address conversions the compiler uses.
#include <gtest/gtest.h>

#include <netdb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gencode.h"
#include "grammar-int.h"
#include "grammar.hh"
#include "nametoaddr.h"
#include "trawl.h"

namespace {

// One expected token: its kind and, for valued kinds, its value as text
// (numbers in decimal, link-layer addresses as six hex bytes).
struct Tok {
	int kind;
	std::string value;
};

// Reads the value from the global trawl_lval, so it must be called right after the trawl_lex()
// that returned this kind; the next token may overwrite it.
std::string value_of(int kind)
{
	char buf[64];
	switch (kind) {
	// Printed as a signed int, which is why the table expects 0xffffffff to read as -1 and
	// 4294967297, one past 32 bits, as 1.
	case NUMBER:
		snprintf(buf, sizeof buf, "%d", trawl_lval.i);
		return buf;
	case NAME:
	// The text is copied into the returned string, so the collected tokens don't depend on the
	// scanner's own storage after lex_cleanup().
	case DOTTED_ADDR:
	case IPV6_ADDR:
		return trawl_lval.s;
	// The bytes are printed in one fixed form, so 0011.2233.4455 and 00-11-22-33-44-55 both come
	// out as 00:11:22:33:44:55 whatever separators the filter used.
	case MAC_ADDR: {
		const unsigned char *e = trawl_lval.e;
		snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", e[0], e[1], e[2], e[3], e[4], e[5]);
		return buf;
	}
	// Only the first byte is meaningful here: $5 gives "05".
	case ARCNET_ADDR:
		snprintf(buf, sizeof buf, "%02x", trawl_lval.e[0]);
		return buf;
	// Keywords and operators carry no value, so trawl_lval is not looked at for them.
	default:
		return "";
	}
}

// Runs the scanner alone, without the parser. lex_init() has to come before the first trawl_lex(),
// and lex_cleanup() ends the run so that the next case starts fresh.
std::vector<Tok> scan(const char *text)
{
	std::vector<Tok> out;
	lex_init(text);
	// Kind 0 marks the end of the text. The limit of 100 tokens keeps a scanner that never reaches
	// the end from looping forever; it is tested after trawl_lex(), so a 101st token would be read
	// and dropped.
	for (int kind; (kind = trawl_lex()) != 0 && out.size() < 100;)
		out.push_back({kind, value_of(kind)});
	lex_cleanup();
	return out;
}

// Turns a token list into one string, so a failed comparison prints both lists in readable form. A
// '/' token, for example, becomes "47() " and an address keeps its text between the parentheses.
std::string show(const std::vector<Tok> &toks)
{
	std::string s;
	for (const Tok &t : toks)
		s += std::to_string(t.kind) + "(" + t.value + ") ";
	return s;
}

struct ScanCase {
	const char *text;
	std::vector<Tok> tokens;
};

// Each row gives a text and the exact tokens expected from it. A leading 0 selects base 8 even
// when a digit doesn't fit: 019 is 1 * 8 + 9 = 17. Length matters too: twelve hex digits form a
// link-layer address, while thirteen digits fall back to a number.
const std::vector<ScanCase> scan_cases = {
	// Numbers in every base; digits are not checked against the base.
	{"16 0x10 0X10 020", {{NUMBER, "16"}, {NUMBER, "16"}, {NUMBER, "16"}, {NUMBER, "16"}}},
	{"08 019 0", {{NUMBER, "8"}, {NUMBER, "17"}, {NUMBER, "0"}}},
	{"0xffffffff 4294967297", {{NUMBER, "-1"}, {NUMBER, "1"}}},
	// Link-layer addresses in all their forms.
	{"00:11:22:33:44:55", {{MAC_ADDR, "00:11:22:33:44:55"}}},
	{"00-11-22-33-44-55", {{MAC_ADDR, "00:11:22:33:44:55"}}},
	{"0011.2233.4455", {{MAC_ADDR, "00:11:22:33:44:55"}}},
	{"001122334455", {{MAC_ADDR, "00:11:22:33:44:55"}}},
	{"0:1:2:3:4:5 a:B:c:D:e:F", {{MAC_ADDR, "00:01:02:03:04:05"}, {MAC_ADDR, "0a:0b:0c:0d:0e:0f"}}},
	{"1.2.3.4.5.6", {{MAC_ADDR, "01:02:03:04:05:06"}}},
	{"0011223344556", {{NUMBER, "1246611822"}}},  // 13 digits: a number (octal)
	// Dotted numbers, and names that look like them.
	{"10.1 1.2.3 10.0.0.1 0x0a.1.2.3", {{DOTTED_ADDR, "10.1"}, {DOTTED_ADDR, "1.2.3"},
	                                    {DOTTED_ADDR, "10.0.0.1"}, {DOTTED_ADDR, "0x0a.1.2.3"}}},
	{"1.2.3.4.5 1.2.3.4.", {{NAME, "1.2.3.4.5"}, {NAME, "1.2.3.4."}}},
	// IPv6.
	{"fe80::1 :: ::ffff:1.2.3.4", {{IPV6_ADDR, "fe80::1"}, {IPV6_ADDR, "::"}, {IPV6_ADDR, "::ffff:1.2.3.4"}}},
	{"1:2:3:4:5:6:7:8 2001:db8::/32", {{IPV6_ADDR, "1:2:3:4:5:6:7:8"}, {IPV6_ADDR, "2001:db8::"}, {'/', ""},
	                                   {NUMBER, "32"}}},
	// ARCnet.
	{"$1f $5", {{ARCNET_ADDR, "1f"}, {ARCNET_ADDR, "05"}}},
	// Keywords are lower case and whole tokens.
	{"host hosts Host host1", {{K_HOST, ""}, {NAME, "hosts"}, {NAME, "Host"}, {NAME, "host1"}}},
	{"ether fddi tr wlan ppp slip link", {{K_LINK, ""}, {K_LINK, ""}, {K_LINK, ""}, {K_LINK, ""},
	                                      {K_LINK, ""}, {K_LINK, ""}, {K_LINK, ""}}},
	{"es-is is-is esis isis", {{K_ESIS, ""}, {K_ISIS, ""}, {K_ESIS, ""}, {K_ISIS, ""}}},
	{"ip ip6 icmp icmp6", {{K_IP, ""}, {K_IPV6, ""}, {K_ICMP, ""}, {K_ICMPV6, ""}}},
	{"len length direction address3 lsu on ruleset", {{K_LEN, ""}, {K_LEN, ""}, {K_DIR, ""}, {K_ADDR3, ""},
	                                                 {K_LSSU, ""}, {K_PF_IFNAME, ""}, {K_PF_RSET, ""}}},
	{"and && or || not !", {{K_AND, ""}, {K_AND, ""}, {K_OR, ""}, {K_OR, ""}, {'!', ""}, {'!', ""}}},
	// Named numbers.
	{"icmp-echo icmp-echoreply tcpflags tcp-syn tcp-urg icmptype",
	 {{NUMBER, "8"}, {NUMBER, "0"}, {NUMBER, "13"}, {NUMBER, "2"}, {NUMBER, "32"}, {NUMBER, "0"}}},
	{"tcp-synx icmp-", {{NAME, "tcp-synx"}, {K_ICMP, ""}, {'-', ""}}},
	// Names.
	{"a.b-c_d 1e3 len-2 abc-", {{NAME, "a.b-c_d"}, {NAME, "1e3"}, {NAME, "len-2"}, {NAME, "abc"}, {'-', ""}}},
	{"\\host \\a+b", {{NAME, "host"}, {NAME, "a+b"}}},
	// Operators.
	{">= <= != << >> == =", {{T_GEQ, ""}, {T_LEQ, ""}, {T_NEQ, ""}, {T_LSH, ""}, {T_RSH, ""}, {'=', ""}, {'=', ""}}},
	{"+ - * / : []!<>()&|", {{'+', ""}, {'-', ""}, {'*', ""}, {'/', ""}, {':', ""}, {'[', ""}, {']', ""}, {'!', ""},
	                    {'<', ""}, {'>', ""}, {'(', ""}, {')', ""}, {'&', ""}, {'|', ""}}},
	{"ip[0:2]", {{K_IP, ""}, {'[', ""}, {NUMBER, "0"}, {':', ""}, {NUMBER, "2"}, {']', ""}}},
	// Blanks of every kind separate tokens.
	{" \t\r\n host\r\n\r\n", {{K_HOST, ""}}},
	{"", {}},
};

TEST(Scanner, Tokens)
{
	for (const ScanCase &c : scan_cases) {
		SCOPED_TRACE(c.text);
		const std::vector<Tok> got = scan(c.text);
		EXPECT_EQ(show(got), show(c.tokens));
	}
}

// A null text must behave like an empty one, and asking for a token after the cleanup must report
// the end of input as well.
TEST(Scanner, NullTextIsEmpty)
{
	lex_init(nullptr);
	EXPECT_EQ(trawl_lex(), 0);
	lex_cleanup();
	lex_cleanup();  // safe twice
	EXPECT_EQ(trawl_lex(), 0);
}

// The prefix picks the base: 0x1F is 1 * 16 + 15 = 31 and 017 is 8 + 7 = 15. Values above the int
// range wrap, so 4294967295 becomes -1.
TEST(Scanner, Stoi)
{
	EXPECT_EQ(stoi("0"), 0);
	EXPECT_EQ(stoi("0x1F"), 31);
	EXPECT_EQ(stoi("017"), 15);
	EXPECT_EQ(stoi("4294967295"), -1);
	EXPECT_EQ(xdtoi('a'), 10);
	EXPECT_EQ(xdtoi('F'), 15);
	EXPECT_EQ(xdtoi('7'), 7);
}

// ---- The grammar, through the compiler ---------------------------------

struct Compiled {
	// 0 when the text compiled, -1 when the compiler refused it, -2 when no handle could be
	// opened. The separate -2 keeps a failed open from passing as an expected compile error.
	int status;
	std::string error;
	// Filled only on success; after a failure it stays empty, so check status before comparing
	// programs.
	std::vector<bpf_insn> insns;
};

// Compiles one filter on a handle of its own and returns copies of everything, so callers have
// nothing to release. The optimizer is off by default, which lets the tests compare the code as
// the grammar actions produced it.
Compiled compile(const std::string &text, int linktype = DLT_EN10MB, int optimize = 0)
{
	Compiled c;
	// The snapshot length given here comes back as the return value of an accepting program;
	// EmptyFilterAcceptsEverything relies on this number.
	trawl_t *p = trawl_open_dead(linktype, 262144);
	if (p == nullptr) {
		c.status = -2;
		return c;
	}
	// Starts out empty because trawl_freecode() below runs after a failed compile too.
	bpf_program prog{0, nullptr};
	c.status = trawl_compile(p, &prog, text.c_str(), optimize, 0xffffff00);
	// Both results must be taken now: the instructions belong to prog, which is freed next, and
	// the error text is asked from the handle, which is closed after it.
	if (c.status == 0)
		c.insns.assign(prog.bf_insns, prog.bf_insns + prog.bf_len);
	else
		c.error = trawl_geterr(p);
	trawl_freecode(&prog);
	trawl_close(p);
	return c;
}

// Compares instruction by instruction, which is stricter than equal behavior: two filters that
// accept the same packets through differently ordered code count as different.
bool same_program(const std::vector<bpf_insn> &a, const std::vector<bpf_insn> &b)
{
	// Must come first, since the loop uses the length of a to index b as well.
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); i++)
		if (a[i].code != b[i].code || a[i].jt != b[i].jt || a[i].jf != b[i].jf || a[i].k != b[i].k)
			return false;
	return true;
}

struct ErrorCase {
	const char *text;
	const char *message;
};

TEST(Grammar, Errors)
{
	const ErrorCase cases[] = {
		// The scanner's.
		{"#", "illegal token: #"},
		{"host 10.0.0.1#b", "illegal token: #"},
		{"host 10.0.0.1 #\r\n", "illegal token: #\r"},  // a bad run takes a CR along
		{"ip[0]*+1 = 3", "illegal token: *+"},
		{"_a", "illegal char '_'"},
		{"host .", "illegal char '.'"},
		{"host 1:2:", "bogus ethernet address 1:2:"},
		{"host ::1.2.3.456", "bogus IPv6 address ::1.2.3.456"},
		// Token sequences the grammar does not accept.
		{"foo", "syntax error"},
		{"(foo)", "syntax error"},
		{"80", "syntax error"},
		{"(80)", "syntax error"},
		{"host", "syntax error"},
		{"host 10.0.0.1 and", "syntax error"},
		{"len = len = len", "syntax error"},
		{"ip[0][1] = 1", "syntax error"},
		{"(host 10.0.0.1", "syntax error"},
		{"host 10.0.0.1)", "syntax error"},
		{"ip proto tcp", "syntax error"},
		{"len-2 > 0", "syntax error"},
		// The grammar actions'.
		{"tcp port 80 and 1.2.3.4", "'port' modifier applied to ip host"},
		{"portrange 1-2 or 10.0.0.1", "'portrange' modifier applied to ip host"},
		{"ip proto 1.2.3.4", "'proto' modifier applied to ip host"},
		{"ip protochain 1.2", "'protochain' modifier applied to ip host"},
		{"subtype foo", "unknown 802.11 type name"},
		{"type foo", "unknown 802.11 type name"},
		{"type mgt subtype rts", "unknown 802.11 subtype name"},
		{"type 3 subtype rts", "unknown 802.11 type"},
		{"dir sideways", "unknown 802.11 direction"},
		{"reason foo", "libtrawl was compiled on a machine without pf support"},
		{"action pass", "libtrawl was compiled on a machine without pf support"},
	};
	for (const ErrorCase &c : cases) {
		SCOPED_TRACE(c.text);
		// One link type serves the whole table; it is 802.11 because the type, subtype and dir
		// rows test 802.11 names.
		const Compiled r = compile(c.text, DLT_IEEE802_11);
		EXPECT_EQ(r.status, -1);
		EXPECT_EQ(r.error, c.message);
	}
}

TEST(Grammar, EmptyFilterAcceptsEverything)
{
	for (const char *text : {"", "   ", " \t\n"}) {
		SCOPED_TRACE(text);
		const Compiled r = compile(text);
		ASSERT_EQ(r.status, 0) << r.error;
		// The whole program is a single return of a constant, the snapshot length that compile()
		// gives its handle, so no packet is examined.
		ASSERT_EQ(r.insns.size(), 1u);
		EXPECT_EQ(r.insns[0].code, BPF_RET | BPF_K);
		EXPECT_EQ(r.insns[0].k, 262144u);
	}
}

// Pairs of expressions that must compile to the same program (and, as a
// check that the comparison can fail, pairs that must not).
struct SameCase {
	const char *a;
	const char *b;
	// Whether the two programs must match. The false rows guard against a comparison that always
	// succeeds and against a wrong grouping that would go unnoticed.
	bool same;
	int linktype;
};

TEST(Grammar, QualifiersAndPrecedence)
{
	// Precedence is tested by adding the parentheses the grammar should imply: "1 + 2 * 3 = 7"
	// must give the code of 1 + (2 * 3) and not that of (1 + 2) * 3. For inheritance, a bare 443
	// after "tcp port 80 or" means tcp port 443, whereas writing "port 443" drops the tcp.
	const SameCase cases[] = {
		// Qualifier inheritance.
		{"tcp port 80 or 443", "tcp port 80 or tcp port 443", true, DLT_EN10MB},
		{"host 1.1.1.1 and not 2.2.2.2", "host 1.1.1.1 and not host 2.2.2.2", true, DLT_EN10MB},
		{"tcp port 80 and (81 or 82)", "tcp port 80 and (tcp port 81 or tcp port 82)", true, DLT_EN10MB},
		{"src host 1.1.1.1 or 2.2.2.2", "src host 1.1.1.1 or src host 2.2.2.2", true, DLT_EN10MB},
		{"tcp port 80 or 443", "tcp port 80 or port 443", false, DLT_EN10MB},
		{"src host 1.1.1.1 or 2.2.2.2", "src host 1.1.1.1 or host 2.2.2.2", false, DLT_EN10MB},
		// Direction forms.
		{"src or dst host 1.1.1.1", "src || dst host 1.1.1.1", true, DLT_EN10MB},
		{"src and dst net 10.0.0.0/8", "dst && src net 10.0.0.0/8", true, DLT_EN10MB},
		{"src and dst net 10.0.0.0/8", "src or dst net 10.0.0.0/8", false, DLT_EN10MB},
		// and/or bind equally, from the left; not binds tighter.
		{"host 1.1.1.1 or host 2.2.2.2 and host 3.3.3.3",
		 "(host 1.1.1.1 or host 2.2.2.2) and host 3.3.3.3", true, DLT_EN10MB},
		{"host 1.1.1.1 or host 2.2.2.2 and host 3.3.3.3",
		 "host 1.1.1.1 or (host 2.2.2.2 and host 3.3.3.3)", false, DLT_EN10MB},
		{"not tcp and udp", "(not tcp) and udp", true, DLT_EN10MB},
		{"! tcp", "not tcp", true, DLT_EN10MB},
		// Arithmetic precedence.
		{"ip[0] & 0xf != 5", "(ip[0] & 0xf) != 5", true, DLT_EN10MB},
		{"1 + 2 * 3 = 7", "1 + (2 * 3) = 7", true, DLT_EN10MB},
		{"1 + 2 * 3 = 7", "(1 + 2) * 3 = 7", false, DLT_EN10MB},
		{"-len + 1 > 0", "(-len) + 1 > 0", true, DLT_EN10MB},
		{"ip[0] | 1 & 2 = 3", "ip[0] | (1 & 2) = 3", true, DLT_EN10MB},
		{"1 << 2 + 1 = 8", "1 << (2 + 1) = 8", true, DLT_EN10MB},
		{"len - 2 - 1 > 0", "(len - 2) - 1 > 0", true, DLT_EN10MB},
		// Same values spelled differently.
		{"ip[0x10] = 020", "ip[16] = 16", true, DLT_EN10MB},
		{"host 0x0a.0.0.1", "host 10.0.0.1", true, DLT_EN10MB},
		{"net 0x0a.1", "net 10.1", true, DLT_EN10MB},
		{"tcp[tcpflags] & tcp-syn != 0", "tcp[13] & 2 != 0", true, DLT_EN10MB},
		{"icmp[icmptype] = icmp-echo", "icmp[0] = 8", true, DLT_EN10MB},
		{"ether host 00:11:22:33:44:55", "ether host 0011.2233.4455", true, DLT_EN10MB},
		{"ether host 00-11-22-33-44-55", "ether host 001122334455", true, DLT_EN10MB},
		{"ether src 0:1:2:3:4:5", "link src 00:01:02:03:04:05", true, DLT_EN10MB},
		{"len >= 100", "length >= 100", true, DLT_EN10MB},
		{"vlan (100)", "vlan 100", true, DLT_EN10MB},
		{"ip[(1)] = (2)", "ip[1] = 2", true, DLT_EN10MB},
		{"ip and tcp", "ip && tcp", true, DLT_EN10MB},
		{"ip[0] +\r\n1 = 2 and\r\ntcp", "ip[0] + 1 = 2 and tcp", true, DLT_EN10MB},  // CRLF line ends
		// 802.11 names.
		{"subtype ack", "type ctl subtype ack", true, DLT_IEEE802_11},
		{"subtype data", "type data subtype data", true, DLT_IEEE802_11},
		{"subtype beacon", "type mgt subtype 0x80", true, DLT_IEEE802_11},
		{"type mgt", "type 0", true, DLT_IEEE802_11},
		{"dir tods", "dir 1", true, DLT_IEEE802_11},
		{"dir FromDS", "dir 2", true, DLT_IEEE802_11},
	};
	for (const SameCase &c : cases) {
		SCOPED_TRACE(std::string(c.a) + "  vs  " + c.b);
		const Compiled a = compile(c.a, c.linktype);
		const Compiled b = compile(c.b, c.linktype);
		// Both must have compiled before the comparison means anything: two failures would leave
		// two empty programs, which same_program() calls equal.
		ASSERT_EQ(a.status, 0) << a.error;
		ASSERT_EQ(b.status, 0) << b.error;
		EXPECT_EQ(same_program(a.insns, b.insns), c.same);
	}
}

// Nesting deeper than the parser's stack allows fails cleanly; nesting
// within it compiles.
TEST(Grammar, DeepNesting)
{
	// 2000 levels must fit and 20000 must not, whether they come from parentheses, "not" or unary
	// minus. The row of 100000 unclosed parentheses expects the stack to run out before the
	// missing ones can be reported as a syntax error.
	struct Case {
		std::string text;
		const char *error;  // null: must compile
	} cases[] = {
		{std::string(2000, '(') + "tcp" + std::string(2000, ')'), nullptr},
		{std::string(20000, '(') + "tcp" + std::string(20000, ')'), "memory exhausted"},
		{std::string(100000, '('), "memory exhausted"},
		{[] { std::string s; for (int i = 0; i < 20000; i++) s += "not "; return s + "tcp"; }(), "memory exhausted"},
		{std::string(20000, '-') + "1 = 1", "memory exhausted"},
	};
	for (const Case &c : cases) {
		// Only the start of the text is traced, as some of these run to 100000 characters.
		SCOPED_TRACE(c.text.substr(0, 40));
		const Compiled r = compile(c.text);
		if (c.error == nullptr) {
			EXPECT_EQ(r.status, 0) << r.error;
		} else {
			EXPECT_EQ(r.status, -1);
			EXPECT_EQ(r.error, c.error);
		}
	}
}

// A long flat expression keeps the parser's stack shallow and compiles.
TEST(Grammar, HugeExpression)
{
	// The bare numbers inherit "tcp port" from the first term, giving ports 1 to 100. Since "or"
	// groups from the left, each term can be reduced before the next one is read.
	std::string text = "tcp port 1";
	for (int i = 2; i <= 100; i++)
		text += " or " + std::to_string(i);
	const Compiled r = compile(text);
	ASSERT_EQ(r.status, 0) << r.error;
	EXPECT_GT(r.insns.size(), 100u);
	// A program of this length has many jumps, so it is also checked for being well formed, not
	// just for having compiled.
	EXPECT_EQ(bpf_validate(r.insns.data(), (int)r.insns.size()), 1);

	// One too big for the compiler's memory fails cleanly.
	std::string huge = "len > 1";
	// Flat like the expression above, so the parser's stack is not what gives out. The expected
	// text is therefore the compiler's "out of memory" and not the parser's "memory exhausted".
	for (int i = 0; i < 400000; i++)
		huge += " and len > 1";
	const Compiled h = compile(huge);
	EXPECT_EQ(h.status, -1);
	EXPECT_EQ(h.error, "out of memory");
}

// The compiler can be used again after every kind of failure.
TEST(Grammar, RecoversAfterErrors)
{
	// The scanner works on global state, so something left behind by a failed run could spoil the
	// next one even on a new handle. The texts fail in the scanner, in the grammar and in a
	// grammar action, and each is followed by a filter that must compile.
	for (const char *bad : {"#", "host (", "subtype foo", "host 1:2:"}) {
		SCOPED_TRACE(bad);
		EXPECT_EQ(compile(bad).status, -1);
		const Compiled ok = compile("tcp");
		EXPECT_EQ(ok.status, 0) << ok.error;
	}
}

// ---- Name and address conversions ----------------------------------------

TEST(NameToAddr, DottedText)
{
	// The address is built from the parts present and is not shifted up to 32 bits; the return
	// value is 8 bits per part. "1.2" thus gives 0x0102 and 16. In "400.1" the first part is 400 -
	// 256 = 144, or 0x90.
	struct Case {
		const char *text;
		uint32_t addr;
		int bits;
	} cases[] = {
		{"1.2.3.4", 0x01020304, 32},
		{"1.2", 0x0102, 16},
		{"10.1.2", 0x0a0102, 24},
		{"10", 0x0a, 8},
		{"400.1", 0x9001, 16},  // each part modulo 256
		{"0x0a.1.2.3", 0x0a010203, 32},
		{"0XfF.0", 0xff00, 16},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		// A recognizable filler, so an address that was never stored can't pass for a result.
		uint32_t a = 0xdeadbeef;
		EXPECT_EQ(__trawl_atoin(c.text, &a), c.bits);
		EXPECT_EQ(a, c.addr);
	}
	uint32_t dn = 0;
	// A DECnet address has its area above a 10-bit node number: 1.2 is 1 * 1024 + 2 = 0x0402, and
	// 63.1023, the largest, fills all 16 bits.
	EXPECT_EQ(__trawl_atodn("1.2", &dn), 32);
	EXPECT_EQ(dn, 0x0402u);
	EXPECT_EQ(__trawl_atodn("63.1023", &dn), 32);
	EXPECT_EQ(dn, 0xffffu);
}

TEST(NameToAddr, EtherText)
{
	const unsigned char want[6] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
	for (const char *text : {"0:1:2:3:4:5", "00-01-02-03-04-05", "0001.0203.0405", "000102030405", "0.1.2.3.4.5"}) {
		SCOPED_TRACE(text);
		// The six bytes are allocated for the caller, who frees them.
		unsigned char *e = trawl_ether_aton(text);
		ASSERT_NE(e, nullptr);
		EXPECT_EQ(memcmp(e, want, 6), 0);
		free(e);
	}
	// More than six groups never writes past the six bytes.
	unsigned char out[8];
	// The filler shows how far the parser writes: with eight groups given, byte 5 must hold the
	// sixth group and byte 6 must still be 0xee.
	memset(out, 0xee, sizeof out);
	trawl_ether_parse("1:2:3:4:5:6:7:8", out);
	EXPECT_EQ(out[5], 6);
	EXPECT_EQ(out[6], 0xee);
	// One or two digits, as an ARCnet address gives them.
	trawl_ether_parse("f", out);
	EXPECT_EQ(out[0], 0x0f);
	// This byte held 2 from the previous parse, so the zero shows that a short address clears it
	// and doesn't leave old data behind.
	EXPECT_EQ(out[1], 0);
}

// Ethernet types and LLC numbers are looked up in separate tables: "ip" is known only to the first
// and "stp" only to the second. A name that isn't found gives PROTO_UNDEF.
TEST(NameToAddr, OwnTables)
{
	EXPECT_EQ(trawl_nametoeproto("ip"), 0x0800);
	EXPECT_EQ(trawl_nametoeproto("ip6"), 0x86dd);
	EXPECT_EQ(trawl_nametoeproto("decdns"), 0x803c);
	EXPECT_EQ(trawl_nametoeproto("IP"), PROTO_UNDEF);  // case matters
	EXPECT_EQ(trawl_nametoeproto("stp"), PROTO_UNDEF);
	EXPECT_EQ(trawl_nametollc("stp"), 0x42);
	EXPECT_EQ(trawl_nametollc("netbeui"), 0xf0);
	EXPECT_EQ(trawl_nametollc("ip"), PROTO_UNDEF);
}

TEST(NameToAddr, NumericHosts)
{
	uint32_t **list = trawl_nametoaddr("192.0.2.7");
	ASSERT_NE(list, nullptr);
	ASSERT_NE(list[0], nullptr);
	EXPECT_EQ(*list[0], 0xc0000207u);
	EXPECT_EQ(list[1], nullptr);

	struct addrinfo *ai = trawl_nametoaddrinfo("2001:db8::1");
	ASSERT_NE(ai, nullptr);
	EXPECT_EQ(ai->ai_family, AF_INET6);
	freeaddrinfo(ai);
}

TEST(NameToAddr, Ports)
{
	// The expected numbers come from the system's services database, so without one the test is
	// skipped and doesn't fail.
	if (getservbyname("domain", "tcp") == nullptr || getservbyname("bootps", "udp") == nullptr)
		GTEST_SKIP() << "no services database";
	struct Case {
		const char *name;
		int ok, port, proto;
	} cases[] = {
		{"domain", 1, 53, PROTO_UNDEF},  // TCP and UDP on one port
		{"ssh", 1, 22, 6},
		{"bootps", 1, 67, 17},
		{"no-such-service", 0, 0, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Neither output may keep this value after a success; after a failure the outputs are not
		// checked at all.
		int port = -5, proto = -5;
		ASSERT_EQ(trawl_nametoport(c.name, &port, &proto), c.ok);
		if (c.ok) {
			EXPECT_EQ(port, c.port);
			EXPECT_EQ(proto, c.proto);
		}
	}

	// A range has one protocol for both ends. It stays TCP for ssh-smtp, where both are TCP, but
	// becomes PROTO_UNDEF for ssh-domain, because domain alone already stands for both TCP and
	// UDP. A name without a hyphen is not a range.
	struct RangeCase {
		const char *name;
		int ok, port1, port2, proto;
	} ranges[] = {
		{"8000-8080", 1, 8000, 8080, PROTO_UNDEF},
		{"ssh-smtp", 1, 22, 25, 6},
		{"ssh-domain", 1, 22, 53, PROTO_UNDEF},
		{"ftp-data-smtp", 0, 0, 0, 0},  // split at the first hyphen: "ftp", "data-smtp"
		{"ssh", 0, 0, 0, 0},
	};
	for (const RangeCase &c : ranges) {
		SCOPED_TRACE(c.name);
		int p1 = -5, p2 = -5, proto = -5;
		ASSERT_EQ(trawl_nametoportrange(c.name, &p1, &p2, &proto), c.ok);
		if (c.ok) {
			EXPECT_EQ(p1, c.port1);
			EXPECT_EQ(p2, c.port2);
			EXPECT_EQ(proto, c.proto);
		}
	}
}

TEST(NameToAddr, Protocols)
{
	// As with the ports, the names come from a system database that may be absent.
	if (getprotobyname("tcp") == nullptr)
		GTEST_SKIP() << "no protocols database";
	EXPECT_EQ(trawl_nametoproto("tcp"), 6);
	EXPECT_EQ(trawl_nametoproto("udp"), 17);
	EXPECT_EQ(trawl_nametoproto("no-such-protocol"), PROTO_UNDEF);
}

TEST(NameToAddr, DecnetErrors)
{
	// Hex parts are accepted in IPv4 addresses, and the scanner passes 0x0a.1.2.3 as a dotted
	// address, but the DECnet conversion refuses them.
	EXPECT_EQ(compile("decnet host 0x1.2").error, "malformed decnet address '0x1.2'");
	EXPECT_EQ(compile("decnet host 1.2").status, 0);
	// The trailing newline is part of the expected message.
	EXPECT_EQ(compile("decnet host foo").error,
	          "decnet name support not included, 'foo' cannot be translated\n");
}

}  // namespace

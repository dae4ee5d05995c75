// The library's optimizer against the reference kept in the tests (the
// straightforward bit-set version, optimize-reference.cc): every expression
// of the corpus, compiled through the whole compile operation once with each,
// gives the same error text or the same program, instruction for
// instruction. The corpus is the semantic differential test's (named shapes,
// every primitive on every link type, random combinations) and long filters
// of the shapes that make the analyses deep: or-lists of hosts and ports,
// and-lists of negated hosts, byte comparisons, arithmetic, and random nests
// of those, long enough that the flattening needs long jumps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gencode-int.h"
#include "optimize-corpus.h"
#include "optimize-reference.h"
#include "trawl.h"

namespace {

using namespace optcorpus;

struct Result {
	std::string err;
	std::vector<bpf_insn> insns;
};

const back_end REFERENCE = { optref::bpf_optimize, optref::opt_cleanup, optref::icode_to_fcode };

Result compile_with(const back_end *be, const std::string &expr, int dlt, int optimize)
{
	Result r;
	trawl_t *p = trawl_open_dead(dlt, 65535);
	if (p == nullptr) {
		r.err = "no handle";
		return r;
	}
	bpf_program prog{};
	gen_set_back_end(be);
	int rc = trawl_compile(p, &prog, expr.c_str(), optimize, 0xffffff00);
	gen_set_back_end(nullptr);
	if (rc < 0) {
		r.err = trawl_geterr(p);
	} else {
		r.insns.assign(prog.bf_insns, prog.bf_insns + prog.bf_len);
		trawl_freecode(&prog);
	}
	trawl_close(p);
	return r;
}

std::string insn_text(const bpf_insn &i)
{
	char buf[64];
	snprintf(buf, sizeof(buf), "(%#06x, %u, %u, %#x)", i.code, i.jt, i.jf, i.k);
	return buf;
}

// Compiles expr with both optimizers; counts the programs compared (and
// those of them with long jumps) and reports the first difference.
struct Tally {
	int programs = 0;
	int errors = 0;
	int long_jumps = 0;
};

void expect_same_program(const std::string &expr, int dlt, Tally *t, int optimize = 1)
{
	Result ref = compile_with(&REFERENCE, expr, dlt, optimize);
	Result lib = compile_with(nullptr, expr, dlt, optimize);
	std::string what = (expr.size() > 160 ? expr.substr(0, 160) + "..." : expr) + " on DLT " +
	    std::to_string(dlt) + (optimize ? "" : " (unoptimized)");
	ASSERT_EQ(lib.err, ref.err) << what;
	if (!ref.err.empty()) {
		t->errors++;
		return;
	}
	ASSERT_EQ(lib.insns.size(), ref.insns.size()) << what;
	bool long_jump = false;
	for (size_t i = 0; i < ref.insns.size(); i++) {
		const bpf_insn &a = ref.insns[i], &b = lib.insns[i];
		ASSERT_TRUE(a.code == b.code && a.jt == b.jt && a.jf == b.jf && a.k == b.k)
		    << what << ": instruction " << i << " is " << insn_text(b) << ", the reference's "
		    << insn_text(a);
		long_jump = long_jump || a.code == (BPF_JMP | BPF_JA);
	}
	t->programs++;
	t->long_jumps += long_jump;
}

TEST(OptimizeSameProgram, NamedExpressions)
{
	Tally t;
	for (const auto &[expr, dlt] : NAMED)
		expect_same_program(expr, dlt, &t);
	EXPECT_EQ(t.programs + t.errors, static_cast<int>(NAMED.size()));
	EXPECT_GT(t.programs, 10);
}

TEST(OptimizeSameProgram, EveryAtomOnEveryLink)
{
	Tally t;
	for (int dlt : LINKS)
		for (const std::string &a : ATOMS) {
			expect_same_program(a, dlt, &t);
			expect_same_program("not " + a, dlt, &t);
		}
	EXPECT_GT(t.programs, 400);
}

TEST(OptimizeSameProgram, RandomCombinations)
{
	Tally t;
	Rng r(27);
	for (int dlt : LINKS)
		for (int i = 0; i < 250; i++)
			expect_same_program(random_expr(r, 4), dlt, &t);
	Rng deep(2024);
	for (int dlt : LINKS)
		for (int i = 0; i < 60; i++)
			expect_same_program(random_expr(deep, 7), dlt, &t);
	EXPECT_GT(t.programs, 600);
}

std::string v4(uint32_t a)
{
	char buf[24];
	snprintf(buf, sizeof(buf), "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
	return buf;
}

// Terms made by term(i) for i < n, joined by op.
template <typename Term> std::string joined(int n, const char *op, Term term)
{
	std::string e;
	for (int i = 0; i < n; i++) {
		if (i)
			e += op;
		e += term(i);
	}
	return e;
}

// A random nest of the long filters' kinds of terms, with repeats (so that
// tests recur along the paths).
std::string random_long(Rng &r, int terms)
{
	if (terms <= 1) {
		switch (r.below(11)) {
		case 0:
			return "host " + v4(0x0a000000u + r.below(24));
		case 1:
			return "port " + std::to_string(1 + r.below(20));
		case 2:
			return "not ip host " + v4(0x0a000100u + r.below(24));
		case 3:
			return "ether[" + std::to_string(r.below(16)) + "] = " + std::to_string(r.below(4));
		case 4:
			return "ip[" + std::to_string(r.below(20)) + "] + " + std::to_string(r.below(3)) +
			    " > " + std::to_string(r.below(40));
		case 5:
			return r.below(2) ? "tcp" : "udp";
		case 6:
			return "ip[9] = " + std::to_string(r.below(3) ? 6 : 17);
		case 7:
			return "tcp[" + std::to_string(r.below(14)) + "] = " + std::to_string(r.below(3));
		case 8:
			return "tcp dst port " + std::to_string(1 + r.below(4));
		case 9:
			return "ip[ip[0] & 0xf] = " + std::to_string(r.below(3));
		default:
			return "udp[" + std::to_string(r.below(8)) + ":2] - ip[2:2] > " +
			    std::to_string(r.below(50));
		}
	}
	int left = 1 + static_cast<int>(r.below(static_cast<uint32_t>(terms - 1)));
	std::string a = random_long(r, left), b = random_long(r, terms - left);
	switch (r.below(5)) {
	case 0:
		return "not (" + a + " or " + b + ")";
	case 1:
	case 2:
		return "(" + a + " and " + b + ")";
	default:
		return "(" + a + " or " + b + ")";
	}
}

TEST(OptimizeSameProgram, LongFilters)
{
	const std::vector<int> links = { DLT_EN10MB, DLT_RAW, DLT_LINUX_SLL, DLT_IEEE802_11 };
	auto host = [](int i) { return "host " + v4(0x0a000000u + static_cast<uint32_t>(i * 7 + 1)); };
	auto port = [](int i) { return "port " + std::to_string(1 + i * 3); };
	auto not_host = [](int i) {
		return "not ip host " + v4(0xc0a80000u + static_cast<uint32_t>(i));
	};
	auto ether_byte = [](int i) {
		return "ether[" + std::to_string(i % 40) + "] = " + std::to_string(i / 40);
	};
	auto arith = [](int i) {
		return "ip[" + std::to_string(i % 20) + "] + " + std::to_string(i % 7) + " > " +
		    std::to_string(i);
	};
	Tally t;
	for (int n : { 10, 60, 150, 400 })
		expect_same_program(joined(n, " or ", host), DLT_EN10MB, &t);
	for (int n : { 10, 90 })
		for (int dlt : links)
			expect_same_program(joined(n, " or ", host), dlt, &t);
	for (int n : { 10, 40, 120 })
		expect_same_program(joined(n, " or ", port), DLT_EN10MB, &t);
	expect_same_program(joined(40, " or ", port), DLT_LINUX_SLL, &t);
	for (int n : { 10, 100, 300 })
		expect_same_program(joined(n, " and ", not_host), DLT_EN10MB, &t);
	for (int n : { 20, 200, 400 })
		expect_same_program(joined(n, " or ", ether_byte), DLT_EN10MB, &t);
	for (int n : { 20, 150 })
		for (int dlt : { DLT_EN10MB, DLT_RAW })
			expect_same_program(joined(n, " or ", arith), dlt, &t);
	expect_same_program("(" + joined(60, " or ", host) + ") and (" + joined(30, " or ", port) +
		") and not (" + joined(40, " or ", not_host) + ")",
	    DLT_EN10MB, &t);
	Rng r(0x10ad);
	for (int i = 0; i < 80; i++)
		expect_same_program(random_long(r, 20 + static_cast<int>(r.below(100))), links[i % 4], &t);
	// The flattening alone, long jumps included.
	for (int n : { 60, 400 })
		expect_same_program(joined(n, " or ", host), DLT_EN10MB, &t, 0);
	EXPECT_GT(t.programs, 60);
	EXPECT_GT(t.long_jumps, 8);
}

// Shapes that keep the pull-ups busy: long chains whose tests load the same
// few values in changing orders, so that runs of equal values form, break
// and join again pass after pass; chains joined so that blocks have several
// predecessors; lists under "not"; and/or nests of or-lists.
TEST(OptimizeSameProgram, PullUpChains)
{
	auto addr = [](int i) { return v4(0x0a000000u + static_cast<uint32_t>(i % 37 + 1)); };
	auto mixed_host = [&addr](int i) {
		static const char *const dir[] = { "host ", "src host ", "dst host ", "src host ",
			"host " };
		return dir[(i * 7 + i / 3) % 5] + addr(i);
	};
	auto mixed_port = [](int i) {
		static const char *const kind[] = { "port ", "src port ", "tcp dst port ",
			"udp port " };
		return kind[(i / 2 + i) % 4] + std::to_string(1 + (i * 5) % 23);
	};
	auto ip_byte = [](int i) {
		return "ip[" + std::to_string((i * 3 + i / 4) % 5) + "] = " + std::to_string(i % 9);
	};
	auto ip0 = [](int i) { return "ip[0] = " + std::to_string((i * 11) % 13); };
	auto grouped = [&addr](int i) {
		// groups of or-ed hosts and-ed with a protocol, so chains rejoin
		return "(" + std::string(i % 2 ? "tcp" : "udp") + " and (host " + addr(i) +
		    " or host " + addr(i + 5) + " or dst host " + addr(i * 3) + "))";
	};
	struct Shape {
		std::string expr;
		int dlt;
	};
	const std::vector<Shape> shapes = {
		{ joined(300, " or ", mixed_host), DLT_EN10MB },
		{ joined(120, " or ", mixed_host), DLT_RAW },
		{ joined(200, " or ", mixed_port), DLT_EN10MB },
		{ joined(250, " or ", ip_byte), DLT_RAW },
		{ joined(300, " or ", ip0), DLT_RAW },
		{ joined(200, " and ", [&ip_byte](int i) { return "not " + ip_byte(i); }), DLT_RAW },
		{ "not (" + joined(200, " or ", mixed_host) + ")", DLT_EN10MB },
		{ "not (" + joined(150, " or ", ip0) + ")", DLT_RAW },
		{ joined(80, " or ", grouped), DLT_EN10MB },
		{ joined(60, " and ", [&](int i) { return "not " + grouped(i); }), DLT_RAW },
		{ "(" + joined(80, " or ", mixed_host) + ") and (" + joined(60, " or ", ip_byte) +
			  ") or not (" + joined(70, " or ", mixed_port) + ")",
		    DLT_EN10MB },
		{ "((" + joined(40, " or ", ip0) + ") and (" + joined(40, " or ", ip_byte) + ")) or ((" +
			  joined(40, " or ", mixed_host) + ") and not (" + joined(40, " or ", ip0) + "))",
		    DLT_RAW },
	};
	Tally t;
	for (const Shape &s : shapes)
		expect_same_program(s.expr, s.dlt, &t);
	// Random nests of or-lists of few values.
	Rng r(0x5eed);
	for (int i = 0; i < 24; i++) {
		int n = 20 + static_cast<int>(r.below(60));
		uint32_t pick = r.below(4);
		auto term = [&](int j) {
			switch (pick) {
			case 0:
				return mixed_host(j + i);
			case 1:
				return ip0(j * (i + 1));
			case 2:
				return ip_byte(j + i);
			default:
				return mixed_port(j * 3 + i);
			}
		};
		std::string a = joined(n, " or ", term);
		std::string b = joined(n / 2 + 1, " or ", [&](int j) { return ip_byte(j * 7 + i); });
		std::string e = r.below(2) ? "(" + a + ") and (" + b + ")" : "not (" + a + ") or (" + b + ")";
		expect_same_program(e, i % 2 ? DLT_RAW : DLT_EN10MB, &t);
	}
	EXPECT_EQ(t.programs, static_cast<int>(shapes.size()) + 24);
}

// Pull-ups whose reordered chains a later question about the dominators of
// the graph as it now stands comes back to: hosts of every direction and
// link family (so that chains mix blocks with one and with several
// predecessors), groups that rejoin, and-lists, and short random nests.
TEST(OptimizeSameProgram, PullUpChainsRevisited)
{
	auto addr = [](int i) { return v4(0x0a000000u + static_cast<uint32_t>(i % (7 + i % 31) + 1)); };
	auto host = [&addr](int i) {
		static const char *const dir[] = { "host ", "src host ", "dst host ", "src host ",
			"host ", "ip host ", "arp host " };
		return dir[(i * 7 + i / 3) % 7] + addr(i);
	};
	auto ip_byte = [](int i) {
		return "ip[" + std::to_string((i * 3 + i / 4) % 5) + "] = " + std::to_string(i % 9);
	};
	auto ip0 = [](int i) { return "ip[0] = " + std::to_string((i * 11) % 13); };
	auto grouped = [&addr](int i) {
		return "(" + std::string(i % 2 ? "tcp" : "udp") + " and (host " + addr(i) +
		    " or host " + addr(i + 5) + " or dst host " + addr(i * 3) + "))";
	};
	const std::vector<int> links = { DLT_EN10MB, DLT_RAW, DLT_LINUX_SLL, DLT_IEEE802_11 };
	Tally t;
	Rng r(7);
	const int count = 64;
	for (int i = 0; i < count; i++) {
		int n = 20 + static_cast<int>(r.below(100));
		uint32_t pick = r.below(5);
		int step = static_cast<int>(r.below(9));
		auto term = [&](int j) {
			switch (pick) {
			case 0:
				return host(j * step + i);
			case 1:
				return ip0(j * (i + 1));
			case 2:
				return ip_byte(j + i);
			case 3:
				return grouped(j + step);
			default:
				return random_long(r, 1 + static_cast<int>(r.below(4)));
			}
		};
		std::string a = joined(n, r.below(4) ? " or " : " and ", term);
		std::string b = joined(n / 2 + 1, " or ",
		    [&](int j) { return r.below(2) ? ip_byte(j * 7 + i) : host(j * 3); });
		std::string e = r.below(2) ? "(" + a + ") and (" + b + ")" : "not (" + a + ") or (" + b + ")";
		expect_same_program(e, links[i % 4], &t);
	}
	EXPECT_EQ(t.programs + t.errors, count);
	EXPECT_GT(t.programs, count / 2);
}

} // namespace

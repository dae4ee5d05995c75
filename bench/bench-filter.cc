// Compiles one long filter and reports its length, for the compile-time
// benchmark (bench/filter.sh runs it under bench-measure for time and peak
// memory).
//
//   bench-filter host|port TERMS [-O]
// host: TERMS "host 10.a.b.c" joined by "or"; port: TERMS "port N".
// -O compiles without the optimizer.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "trawl.h"

int main(int argc, char **argv)
{
	if (argc < 3 || (strcmp(argv[1], "host") != 0 && strcmp(argv[1], "port") != 0)) {
		fprintf(stderr, "usage: bench-filter host|port TERMS [-O]\n");
		return 2;
	}
	bool hosts = strcmp(argv[1], "host") == 0;
	long terms = strtol(argv[2], nullptr, 10);
	int optimize = !(argc > 3 && strcmp(argv[3], "-O") == 0);
	std::string expr;
	for (long i = 0; i < terms; i++) {
		if (i)
			expr += " or ";
		char buf[64];
		if (hosts)
			snprintf(buf, sizeof(buf), "host 10.%ld.%ld.%ld", (i >> 16) & 255, (i >> 8) & 255,
			    i & 255);
		else
			snprintf(buf, sizeof(buf), "port %ld", 1 + i % 65535);
		expr += buf;
	}
	trawl_t *p = trawl_open_dead(DLT_EN10MB, 65535);
	struct bpf_program prog = {0, nullptr};
	if (p == nullptr || trawl_compile(p, &prog, expr.c_str(), optimize, 0) < 0) {
		fprintf(stderr, "bench-filter: %s\n", p ? trawl_geterr(p) : "no handle");
		return 1;
	}
	printf("%u instructions, valid %d\n", prog.bf_len, bpf_validate(prog.bf_insns, (int)prog.bf_len));
	trawl_freecode(&prog);
	trawl_close(p);
	return 0;
}

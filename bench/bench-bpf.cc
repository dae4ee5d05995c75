// The filter machine alone: loads a savefile into memory, compiles one
// expression for its link type and runs the program over every packet,
// REPS times with bpf_filter and REPS times with the translated form the
// read loops use, and prints nanoseconds per packet for each and the
// number of packets accepted (which must agree).
//
//   bench-bpf TRACE EXPRESSION [REPS]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <vector>

#include "trawl-int.h"
#include "trawl.h"

namespace {

struct Rec {
	size_t off;
	unsigned caplen, len;
};

double now()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 3) {
		fprintf(stderr, "usage: bench-bpf TRACE EXPRESSION [REPS]\n");
		return 2;
	}
	int reps = argc > 3 ? atoi(argv[3]) : 5;
	char errbuf[TRAWL_ERRBUF_SIZE];
	trawl_t *p = trawl_open_offline(argv[1], errbuf);
	if (p == nullptr) {
		fprintf(stderr, "bench-bpf: %s\n", errbuf);
		return 1;
	}
	std::vector<unsigned char> bytes;
	std::vector<Rec> recs;
	struct trawl_pkthdr *h;
	const unsigned char *data;
	while (trawl_next_ex(p, &h, &data) == 1) {
		recs.push_back(Rec{bytes.size(), h->caplen, h->len});
		bytes.insert(bytes.end(), data, data + h->caplen);
	}
	struct bpf_program prog = {0, nullptr};
	if (trawl_compile(p, &prog, argv[2], 1, 0) < 0) {
		fprintf(stderr, "bench-bpf: %s\n", trawl_geterr(p));
		return 1;
	}
	struct bpf_xprog *xp = bpf_xprog_build(prog.bf_insns, prog.bf_len);
	if (xp == nullptr) {
		fprintf(stderr, "bench-bpf: no translation\n");
		return 1;
	}
	// The trace runs through both machines in blocks small enough to stay
	// in the cache, each block read once before each timed pass, as the
	// read loop hands out packets it has just read.
	const unsigned char *base = bytes.data();
	const size_t block = 1024;
	volatile unsigned sink = 0;
	auto warm = [&](size_t from, size_t to) {
		unsigned s = 0;
		for (size_t i = from; i < to; i++)
			for (unsigned o = 0; o < recs[i].caplen; o += 64)
				s += base[recs[i].off + o];
		sink = sink + s;
	};
	double best_plain = 1e30, best_x = 1e30;
	size_t acc_plain = 0, acc_x = 0;
	for (int r = 0; r < reps; r++) {
		double plain = 0, x = 0;
		size_t n = 0, m = 0;
		for (size_t from = 0; from < recs.size(); from += block) {
			size_t to = from + block < recs.size() ? from + block : recs.size();
			warm(from, to);
			double t0 = now();
			for (size_t i = from; i < to; i++)
				n += bpf_filter(prog.bf_insns, base + recs[i].off, recs[i].len, recs[i].caplen) != 0;
			double t1 = now();
			warm(from, to);
			double t2 = now();
			for (size_t i = from; i < to; i++)
				m += bpf_xprog_run(xp, base + recs[i].off, recs[i].len, recs[i].caplen) != 0;
			double t3 = now();
			plain += t1 - t0;
			x += t3 - t2;
		}
		acc_plain = n, acc_x = m;
		if (plain < best_plain)
			best_plain = plain;
		if (x < best_x)
			best_x = x;
	}
	double k = 1e9 / (double)(recs.empty() ? 1 : recs.size());
	printf("%zu packets, %u instructions; bpf_filter %.2f ns/packet (%zu accepted), "
	       "translated %.2f ns/packet (%zu accepted)\n",
	    recs.size(), prog.bf_len, best_plain * k, acc_plain, best_x * k, acc_x);
	bpf_xprog_free(xp);
	trawl_freecode(&prog);
	trawl_close(p);
	return acc_plain == acc_x ? 0 : 1;
}

// The filter compiler on arbitrary expression text.  Input layout:
//   byte 0      link type (row of the table below)
//   byte 1      bit 0: optimize, and compare with the unoptimized program
//   byte 2      length n of the packet that follows (at most what is left)
//   n bytes     a packet to run the compiled program on
//   the rest    the expression text (up to the first NUL)
// Every program the compiler produces must pass bpf_validate; running it
// must stay inside the packet.  Compilation errors are expected and fine.
// An optimized program must give the packet the result the unoptimized one
// gives (unless that one stopped at a byte the capture lacks, a load the
// optimizer may have proved useless), and "expression rejects all packets"
// must be true of the unoptimized program.
//
// Name lookups that could reach the network (host names through the
// resolver) are answered "not found" here: only numeric conversions go to
// the system's resolver, which needs no network for them.
#include <dlfcn.h>
#include <netdb.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "trawl.h"
#include "../tests/bpf-trace.h"

extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
    struct addrinfo **res)
{
	using real_fn = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
	static real_fn real = (real_fn)dlsym(RTLD_NEXT, "getaddrinfo");
	if (real == nullptr || hints == nullptr || !(hints->ai_flags & AI_NUMERICHOST))
		return EAI_NONAME;
	return real(node, service, hints, res);
}

namespace {

const int linktypes[] = {
	DLT_EN10MB, DLT_RAW, DLT_NULL, DLT_LINUX_SLL, DLT_PPP, DLT_FDDI, DLT_IEEE802,
	DLT_IEEE802_11, DLT_IEEE802_11_RADIO, DLT_PRISM_HEADER, DLT_PPI, DLT_SUNATM,
	DLT_MTP2, DLT_ARCNET, DLT_C_HDLC, DLT_IPNET,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 3)
		return 0;
	const int linktype = linktypes[data[0] % (sizeof linktypes / sizeof linktypes[0])];
	const int optimize = data[1] & 1;
	size_t n = data[2];
	if (n > size - 3)
		n = size - 3;
	const uint8_t *packet = data + 3;
	const std::string text((const char *)data + 3 + n, strnlen((const char *)data + 3 + n, size - 3 - n));

	struct bpf_program prog = {0, nullptr};
	trawl_t *p = trawl_open_dead(linktype, 65535);
	if (p == nullptr)
		return 0;
	int failed = trawl_compile(p, &prog, text.c_str(), optimize, 0xffffff00);
	bool rejects_all = failed && strcmp(trawl_geterr(p), "expression rejects all packets") == 0;
	trawl_close(p);
	struct bpf_program plain = {0, nullptr};
	if (optimize && trawl_compile_notrawl(65535, linktype, &plain, text.c_str(), 0, 0xffffff00) != 0) {
		// What the generator refuses, the optimizer never sees.
		if (!failed)
			abort();
		return 0;
	}
	if (failed && !rejects_all) {
		trawl_freecode(&plain);
		return 0;
	}
	if (!failed && bpf_validate(prog.bf_insns, (int)prog.bf_len) != 1)
		abort();
	if (optimize && bpf_validate(plain.bf_insns, (int)plain.bf_len) != 1)
		abort();
	// A copy of exactly n bytes, so that any read past them is caught.
	uint8_t *copy = (uint8_t *)malloc(n ? n : 1);
	memcpy(copy, packet, n);
	unsigned int result = 0;
	if (!failed)
		result = bpf_filter(prog.bf_insns, copy, (unsigned)n + 100, (unsigned)n);
	if (optimize) {
		BpfTrace traced = bpf_trace_run(plain, copy, (uint32_t)n, (uint32_t)n + 100);
		if (traced.result != bpf_filter(plain.bf_insns, copy, (unsigned)n + 100, (unsigned)n))
			abort();
		if (!traced.cut && traced.result != result)
			abort();
	}
	free(copy);
	trawl_freecode(&plain);
	trawl_freecode(&prog);
	return 0;
}

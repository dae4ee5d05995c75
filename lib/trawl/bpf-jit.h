/*
 * The filter machine in native code: a valid program translated once into
 * x86-64 instructions that return exactly what bpf_filter returns.  Built
 * only on x86-64 Linux; elsewhere bpf_native_build always fails and the
 * threaded form runs.
 */
#ifndef TRAWL_BPF_JIT_H
#define TRAWL_BPF_JIT_H

#include <stddef.h>

#include "trawl.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int (*bpf_native_fn)(const unsigned char *p, unsigned int wirelen,
    unsigned int buflen);

/* A program's native code: fn is its entry, the mapping is size bytes. */
struct bpf_native {
	bpf_native_fn fn;
	size_t size;
};

/* Translates a valid program into code pages that are readable and
 * executable, never writable.  Returns 1 on success; 0 for a program
 * bpf_validate refuses, when there is no native form here, or when the
 * pages cannot be had (out->fn is then null). */
int bpf_native_build(const struct bpf_insn *insns, unsigned int len, struct bpf_native *out);
/* Unmaps the code; harmless on one that failed to build. */
void bpf_native_free(struct bpf_native *n);

#ifdef __cplusplus
}
#endif

#endif

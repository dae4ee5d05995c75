// The translated filter machines (the threaded operations, and the native
// code where there is one) against bpf_filter on one program and one
// packet.  Input layout:
//   byte 0        n - 1: the program has n instructions (1 to 64)
//   8 bytes each  the instructions: code (row of the table below, modulo
//                 its size), jt, jf, k (4 bytes, little-endian), bent
//                 towards validity: jump offsets taken modulo the room left,
//                 scratch cell numbers modulo 16, the last instruction a
//                 return
//   4 bytes       the wire length (little-endian)
//   the rest      the captured packet
// A program bpf_validate refuses is skipped; for every other the two
// machines must return the same value, and a valid program must get its
// native code wherever there is a native form.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "trawl-int.h"
#include "trawl.h"

namespace {

const uint16_t CODES[] = {
	0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0c, 0x14, 0x15, 0x16, 0x1c, 0x1d, 0x20,
	0x24, 0x25, 0x28, 0x2c, 0x2d, 0x30, 0x34, 0x35, 0x3c, 0x3d, 0x40, 0x44, 0x45, 0x48, 0x4c,
	0x4d, 0x50, 0x54, 0x5c, 0x60, 0x61, 0x64, 0x6c, 0x74, 0x7c, 0x80, 0x81, 0x84, 0x87, 0xb1,
};
constexpr size_t NCODES = sizeof CODES / sizeof CODES[0];

uint32_t le32(const uint8_t *p)
{
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	const uint32_t n = (uint32_t)(data[0] % 64) + 1;
	if (size < 1 + 8 * (size_t)n + 4)
		return 0;
	std::vector<bpf_insn> prog(n);
	const uint8_t *q = data + 1;
	for (uint32_t i = 0; i < n; i++, q += 8) {
		bpf_insn &in = prog[i];
		in.code = CODES[q[0] % NCODES];
		in.k = le32(q + 4);
		const uint32_t room = n - i - 1;
		if (i + 1 == n) {
			in.code = (q[0] & 1) ? (BPF_RET | BPF_A) : (BPF_RET | BPF_K);
		} else if (BPF_CLASS(in.code) == BPF_JMP) {
			if (BPF_OP(in.code) == BPF_JA)
				in.k = (q[1] & 0x80) ? (uint32_t)-(int32_t)(in.k % (i + 1) + 1)
				                     : in.k % (room ? room : 1);
			else {
				in.jt = (uint8_t)(room ? q[1] % (room < 256 ? room : 256) : 0);
				in.jf = (uint8_t)(room ? q[2] % (room < 256 ? room : 256) : 0);
			}
		} else if (BPF_CLASS(in.code) == BPF_ST || BPF_CLASS(in.code) == BPF_STX ||
		    BPF_MODE(in.code) == BPF_MEM) {
			in.k %= BPF_MEMWORDS;
		}
	}
	const uint32_t wirelen = le32(q);
	q += 4;
	const size_t caplen = size - (size_t)(q - data);
	if (!bpf_validate(prog.data(), (int)n))
		return 0;
	bpf_xprog_set_native(0);
	struct bpf_xprog *xp = bpf_xprog_build(prog.data(), n);
	bpf_xprog_set_native(1);
	struct bpf_xprog *xn = bpf_xprog_build(prog.data(), n);
	if (xp == nullptr || xn == nullptr)
		abort(); // a valid program always translates
#if defined(__x86_64__) && defined(__linux__)
	if (!bpf_xprog_is_native(xn))
		abort();
#endif
	// The packet in a buffer of its own size, so that any read past it is
	// caught by the address sanitizer.
	std::vector<uint8_t> pkt(q, q + caplen);
	const unsigned char *bytes = caplen ? pkt.data() : q;
	unsigned want = bpf_filter(prog.data(), bytes, wirelen, (unsigned)caplen);
	unsigned got = bpf_xprog_run(xp, bytes, wirelen, (unsigned)caplen);
	unsigned native = bpf_xprog_run(xn, bytes, wirelen, (unsigned)caplen);
	bpf_xprog_free(xp);
	bpf_xprog_free(xn);
	if (want != got || want != native)
		abort();
	return 0;
}

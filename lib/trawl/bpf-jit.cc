/*
 * The filter machine in native x86-64 code.
 *
 * One fixed template per instruction, in program order, so that every jump
 * target is the start of its instruction's template.  The code is a leaf
 * function with the signature of bpf_filter minus the program:
 *
 *   rdi  packet pointer          eax  A
 *   esi  wire length             ecx  X (shifts by X take it in cl)
 *   r8d  captured length         edx, r10  scratch (division, offsets)
 *   r9   backward jumps left     [rsp - 64, rsp)  the 16 scratch cells,
 *                                in the red zone of the leaf function
 *
 * Every rule of bpf_filter holds: a load of any byte past the captured
 * length ends the run with 0 through the shared "return 0" exit, and so does
 * a division by a zero X; shifts take their count modulo 32; an indexed
 * offset X + k wraps modulo 2^32 before the bounds test; a scratch cell reads
 * 0 until stored (the prologue zeroes the cells some instruction loads); a
 * run that takes more than caplen + 1 backward jumps ends with 0.  Checks
 * that validation made for good (codes, cell numbers, division by a
 * constant 0, targets) are not repeated.
 *
 * Two passes over the program: the first lays out the code and learns the
 * offset of every instruction and of the exit, the second writes it with
 * the jumps resolved.  Every jump is a rel32 one, so both passes emit the
 * same sizes.  The pages are mapped writable, filled, then made read-only
 * and executable: never both writable and executable.
 */
#include "bpf-jit.h"

#include <stdint.h>
#include <stdlib.h>

#include <initializer_list>

#if defined(__x86_64__) && defined(__linux__)

#include <sys/mman.h>

namespace {

/* Condition codes of jcc (0x0f 0x80 + cc). */
enum cc : uint8_t { CC_B = 0x2, CC_AE = 0x3, CC_E = 0x4, CC_NE = 0x5, CC_BE = 0x6, CC_A = 0x7 };

/* Register numbers in ModRM. */
enum reg : uint8_t { R_EAX = 0, R_ECX = 1, R_EDX = 2 };

constexpr int32_t CELL_BASE = -64; /* cell k at [rsp + CELL_BASE + 4k] */

/* Writes code bytes, or only counts them when buf is null. */
struct emitter {
	uint8_t *buf;
	size_t pos;

	void b(uint8_t v)
	{
		if (buf != nullptr)
			buf[pos] = v;
		pos++;
	}
	void bytes(std::initializer_list<uint8_t> vs)
	{
		for (uint8_t v : vs)
			b(v);
	}
	void u32(uint32_t v)
	{
		for (int i = 0; i < 4; i++)
			b((uint8_t)(v >> (8 * i)));
	}
	/* A rel32 to `target`, the field ending at pos + 4. */
	void rel32(size_t target) { u32((uint32_t)((int64_t)target - (int64_t)(pos + 4))); }
	void jmp(size_t target)
	{
		b(0xe9);
		rel32(target);
	}
	void jcc(uint8_t c, size_t target)
	{
		b(0x0f);
		b((uint8_t)(0x80 | c));
		rel32(target);
	}
	/* ModRM (and SIB) of [rdi + disp32], or of [rdi + rdx] when indexed. */
	void packet_addr(uint8_t r, bool indexed, uint32_t disp)
	{
		if (indexed) {
			b((uint8_t)(0x04 | r << 3));
			b(0x17);
		} else {
			b((uint8_t)(0x87 | r << 3));
			u32(disp);
		}
	}
	/* ModRM, SIB and disp8 of scratch cell k. */
	void cell_addr(uint8_t r, uint32_t k)
	{
		b((uint8_t)(0x44 | r << 3));
		b(0x24);
		b((uint8_t)(int8_t)(CELL_BASE + 4 * (int32_t)k));
	}
};

/*
 * A packet load of `size` bytes into eax, big-endian, from [rdi + k] or,
 * when indexed, [rdi + rdx].  An offset past 2^31 - 1 does not fit a
 * displacement: it goes through edx.
 */
void load_a(emitter &e, uint32_t size, bool indexed, uint32_t k)
{
	if (!indexed && k > INT32_MAX) {
		e.b(0xba); // mov edx, k
		e.u32(k);
		indexed = true;
	}
	if (size == 4)
		e.b(0x8b); // mov eax, [...]
	else
		e.bytes({0x0f, (uint8_t)(size == 2 ? 0xb7 : 0xb6)}); // movzx eax, word/byte [...]
	e.packet_addr(R_EAX, indexed, k);
	if (size == 4)
		e.bytes({0x0f, 0xc8}); // bswap eax
	else if (size == 2)
		e.bytes({0x66, 0xc1, 0xc0, 0x08}); // rol ax, 8
}

/* The bounds test of bytes [k, k + size) at a constant offset. */
void check_abs(emitter &e, uint32_t k, uint32_t size, size_t ret0)
{
	if (k > UINT32_MAX - size) {
		e.jmp(ret0); // never inside a capture
		return;
	}
	e.bytes({0x41, 0x81, 0xf8}); // cmp r8d, k + size
	e.u32(k + size);
	e.jcc(CC_B, ret0);
}

uint32_t load_size(uint16_t code)
{
	return BPF_SIZE(code) == BPF_W ? 4 : BPF_SIZE(code) == BPF_H ? 2 : 1;
}

/* The comparison of a conditional jump, and the condition that is true. */
uint8_t emit_compare(emitter &e, uint16_t code, uint32_t k)
{
	const bool x = BPF_SRC(code) == BPF_X;
	const bool test = BPF_OP(code) == BPF_JSET;
	if (x) {
		e.bytes({(uint8_t)(test ? 0x85 : 0x39), 0xc8}); // test/cmp eax, ecx
	} else {
		e.b(test ? 0xa9 : 0x3d); // test/cmp eax, k
		e.u32(k);
	}
	switch (BPF_OP(code)) {
	case BPF_JGT: return CC_A;
	case BPF_JGE: return CC_AE;
	case BPF_JEQ: return CC_E;
	default: return CC_NE; // jset
	}
}

/* Emits instruction i; off[] holds instruction offsets, off[len] the exit
 * (only meaningful in the second pass). */
void emit_insn(emitter &e, const struct bpf_insn *f, uint32_t i, uint32_t len, const size_t *off)
{
	const struct bpf_insn &in = f[i];
	const uint32_t k = in.k;
	const size_t ret0 = off[len];
	switch (BPF_CLASS(in.code)) {
	case BPF_RET:
		if (BPF_RVAL(in.code) == BPF_K) {
			e.b(0xb8); // mov eax, k
			e.u32(k);
		}
		e.b(0xc3); // ret
		return;

	case BPF_LD:
		switch (BPF_MODE(in.code)) {
		case BPF_ABS: {
			const uint32_t size = load_size(in.code);
			check_abs(e, k, size, ret0);
			if (k <= UINT32_MAX - size)
				load_a(e, size, false, k);
			return;
		}
		case BPF_IND: {
			const uint32_t size = load_size(in.code);
			e.b(0x8d); // lea edx, [rcx + k]: X + k modulo 2^32
			e.b(0x91);
			e.u32(k);
			e.bytes({0x4c, 0x8d, 0x52, (uint8_t)size}); // lea r10, [rdx + size]
			e.bytes({0x4d, 0x39, 0xc2});                 // cmp r10, r8
			e.jcc(CC_A, ret0);
			load_a(e, size, true, 0);
			return;
		}
		case BPF_LEN:
			e.bytes({0x89, 0xf0}); // mov eax, esi
			return;
		case BPF_IMM:
			e.b(0xb8); // mov eax, k
			e.u32(k);
			return;
		default: // BPF_MEM
			e.b(0x8b); // mov eax, cell
			e.cell_addr(R_EAX, k);
			return;
		}

	case BPF_LDX:
		switch (BPF_MODE(in.code)) {
		case BPF_MSH:
			check_abs(e, k, 1, ret0);
			if (k == UINT32_MAX)
				return;
			if (k > INT32_MAX) {
				e.b(0xba); // mov edx, k
				e.u32(k);
			}
			e.bytes({0x0f, 0xb6}); // movzx ecx, byte [...]
			e.packet_addr(R_ECX, k > INT32_MAX, k);
			e.bytes({0x83, 0xe1, 0x0f}); // and ecx, 0xf
			e.bytes({0xc1, 0xe1, 0x02}); // shl ecx, 2
			return;
		case BPF_LEN:
			e.bytes({0x89, 0xf1}); // mov ecx, esi
			return;
		case BPF_IMM:
			e.b(0xb9); // mov ecx, k
			e.u32(k);
			return;
		default: // BPF_MEM
			e.b(0x8b); // mov ecx, cell
			e.cell_addr(R_ECX, k);
			return;
		}

	case BPF_ST:
		e.b(0x89); // mov cell, eax
		e.cell_addr(R_EAX, k);
		return;
	case BPF_STX:
		e.b(0x89); // mov cell, ecx
		e.cell_addr(R_ECX, k);
		return;

	case BPF_JMP: {
		if (BPF_OP(in.code) == BPF_JA) {
			const uint32_t t = i + 1 + k; // modulo 2^32: back as far as 0
			if ((int32_t)k < 0) {
				e.bytes({0x49, 0x83, 0xe9, 0x01}); // sub r9, 1
				e.jcc(CC_B, ret0);                 // none were left
			}
			if (t != i + 1)
				e.jmp(off[t]);
			return;
		}
		const uint32_t t = i + 1 + in.jt, fl = i + 1 + in.jf;
		if (t == fl) {
			if (t != i + 1)
				e.jmp(off[t]);
			return;
		}
		const uint8_t c = emit_compare(e, in.code, k);
		if (t == i + 1) {
			e.jcc((uint8_t)(c ^ 1), off[fl]); // the inverse condition
		} else {
			e.jcc(c, off[t]);
			if (fl != i + 1)
				e.jmp(off[fl]);
		}
		return;
	}

	case BPF_ALU: {
		const bool x = BPF_SRC(in.code) == BPF_X;
		switch (BPF_OP(in.code)) {
		case BPF_ADD:
			if (x)
				e.bytes({0x01, 0xc8}); // add eax, ecx
			else
				e.b(0x05), e.u32(k); // add eax, k
			return;
		case BPF_SUB:
			if (x)
				e.bytes({0x29, 0xc8}); // sub eax, ecx
			else
				e.b(0x2d), e.u32(k); // sub eax, k
			return;
		case BPF_MUL:
			if (x)
				e.bytes({0x0f, 0xaf, 0xc1}); // imul eax, ecx
			else
				e.bytes({0x69, 0xc0}), e.u32(k); // imul eax, eax, k
			return;
		case BPF_DIV:
			if (x) {
				e.bytes({0x85, 0xc9}); // test ecx, ecx
				e.jcc(CC_E, ret0);
				e.bytes({0x31, 0xd2, 0xf7, 0xf1}); // xor edx, edx; div ecx
			} else {
				e.bytes({0x41, 0xba}), e.u32(k);          // mov r10d, k (never 0)
				e.bytes({0x31, 0xd2, 0x41, 0xf7, 0xf2}); // xor edx, edx; div r10d
			}
			return;
		case BPF_AND:
			if (x)
				e.bytes({0x21, 0xc8}); // and eax, ecx
			else
				e.b(0x25), e.u32(k); // and eax, k
			return;
		case BPF_OR:
			if (x)
				e.bytes({0x09, 0xc8}); // or eax, ecx
			else
				e.b(0x0d), e.u32(k); // or eax, k
			return;
		case BPF_LSH:
			if (x)
				e.bytes({0xd3, 0xe0}); // shl eax, cl (the count modulo 32)
			else
				e.bytes({0xc1, 0xe0, (uint8_t)(k & 31)}); // shl eax, k & 31
			return;
		case BPF_RSH:
			if (x)
				e.bytes({0xd3, 0xe8}); // shr eax, cl
			else
				e.bytes({0xc1, 0xe8, (uint8_t)(k & 31)}); // shr eax, k & 31
			return;
		default: // BPF_NEG
			e.bytes({0xf7, 0xd8}); // neg eax
			return;
		}
	}

	default: // BPF_MISC
		if (BPF_MISCOP(in.code) == BPF_TAX)
			e.bytes({0x89, 0xc1}); // mov ecx, eax
		else
			e.bytes({0x89, 0xc8}); // mov eax, ecx
		return;
	}
}

/* The prologue: A = X = 0, the captured length out of edx, the loaded cells
 * zeroed, the backward jump budget when there are backward jumps. */
void emit_prologue(emitter &e, const struct bpf_insn *f, uint32_t len)
{
	e.bytes({0x41, 0x89, 0xd0}); // mov r8d, edx (zero-extends into r8)
	e.bytes({0x31, 0xc0, 0x31, 0xc9}); // xor eax, eax; xor ecx, ecx
	uint32_t loaded = 0; // cells some instruction loads
	bool back = false;
	for (uint32_t i = 0; i < len; i++) {
		const uint16_t c = f[i].code;
		if ((BPF_CLASS(c) == BPF_LD || BPF_CLASS(c) == BPF_LDX) && BPF_MODE(c) == BPF_MEM)
			loaded |= 1u << f[i].k;
		if (BPF_CLASS(c) == BPF_JMP && BPF_OP(c) == BPF_JA && (int32_t)f[i].k < 0)
			back = true;
	}
	for (uint32_t k = 0; k < BPF_MEMWORDS; k++) {
		if (loaded & (1u << k)) {
			e.b(0x89); // mov cell, ecx (0)
			e.cell_addr(R_ECX, k);
		}
	}
	if (back)
		e.bytes({0x4d, 0x8d, 0x48, 0x01}); // lea r9, [r8 + 1]
}

/* Lays out (buf null) or writes the whole program; off has len + 1 slots. */
size_t emit_program(uint8_t *buf, const struct bpf_insn *f, uint32_t len, size_t *off)
{
	emitter e{buf, 0};
	emit_prologue(e, f, len);
	for (uint32_t i = 0; i < len; i++) {
		if (buf == nullptr)
			off[i] = e.pos;
		emit_insn(e, f, i, len, off);
	}
	if (buf == nullptr)
		off[len] = e.pos;
	e.bytes({0x31, 0xc0, 0xc3}); // the exit: xor eax, eax; ret
	return e.pos;
}

} // namespace

extern "C" int bpf_native_build(const struct bpf_insn *f, unsigned int len, struct bpf_native *out)
{
	out->fn = nullptr;
	out->size = 0;
	// The templates lean on what validation proves (known codes, cells
	// below 16, no division by a constant 0, targets inside the program).
	if (len == 0 || len > (1u << 24) || !bpf_validate(f, (int)len))
		return 0;
	size_t *off = static_cast<size_t *>(calloc((size_t)len + 1, sizeof(size_t)));
	if (off == nullptr)
		return 0;
	const size_t size = emit_program(nullptr, f, len, off);
	void *mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (mem == MAP_FAILED) {
		free(off);
		return 0;
	}
	const size_t written = emit_program(static_cast<uint8_t *>(mem), f, len, off);
	free(off);
	if (written != size || mprotect(mem, size, PROT_READ | PROT_EXEC) != 0) {
		munmap(mem, size);
		return 0;
	}
	out->fn = reinterpret_cast<bpf_native_fn>(mem);
	out->size = size;
	return 1;
}

extern "C" void bpf_native_free(struct bpf_native *n)
{
	if (n->fn != nullptr)
		munmap(reinterpret_cast<void *>(n->fn), n->size);
	n->fn = nullptr;
	n->size = 0;
}

#else

extern "C" int bpf_native_build(const struct bpf_insn *, unsigned int, struct bpf_native *out)
{
	out->fn = nullptr;
	out->size = 0;
	return 0;
}

extern "C" void bpf_native_free(struct bpf_native *n)
{
	n->fn = nullptr;
	n->size = 0;
}

#endif

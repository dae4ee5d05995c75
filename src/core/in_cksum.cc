/*
 * The Internet checksum (RFC 1071, with the incremental-update arithmetic of
 * RFC 1624 for the expected field value).
 *
 * The data is a list of pieces taken in order as if they were one string, so
 * a pseudo-header built on the caller's stack can stand in front of the
 * payload.  An odd-length piece leaves its last byte to pair with the first
 * byte of the next piece.  The caller guarantees every byte was captured.
 */
#include <stdint.h>

#include "netdissect.h"

/*
 * Sum of the big-endian 16-bit words of n bytes (n even).  Words go into a
 * 64-bit accumulator, so no carry is lost however long the piece; the sum
 * is folded once at the end.
 */
static uint64_t sum_words(const uint8_t *p, size_t n)
{
	uint64_t sum = 0;

	while (n >= 32) {
		sum += (uint32_t)(p[0] << 8 | p[1]) + (uint32_t)(p[2] << 8 | p[3]) +
		    (uint32_t)(p[4] << 8 | p[5]) + (uint32_t)(p[6] << 8 | p[7]) +
		    (uint32_t)(p[8] << 8 | p[9]) + (uint32_t)(p[10] << 8 | p[11]) +
		    (uint32_t)(p[12] << 8 | p[13]) + (uint32_t)(p[14] << 8 | p[15]);
		sum += (uint32_t)(p[16] << 8 | p[17]) + (uint32_t)(p[18] << 8 | p[19]) +
		    (uint32_t)(p[20] << 8 | p[21]) + (uint32_t)(p[22] << 8 | p[23]) +
		    (uint32_t)(p[24] << 8 | p[25]) + (uint32_t)(p[26] << 8 | p[27]) +
		    (uint32_t)(p[28] << 8 | p[29]) + (uint32_t)(p[30] << 8 | p[31]);
		p += 32;
		n -= 32;
	}
	while (n >= 8) {
		sum += (uint32_t)(p[0] << 8 | p[1]) + (uint32_t)(p[2] << 8 | p[3]) +
		    (uint32_t)(p[4] << 8 | p[5]) + (uint32_t)(p[6] << 8 | p[7]);
		p += 8;
		n -= 8;
	}
	while (n >= 2) {
		sum += (uint32_t)(p[0] << 8 | p[1]);
		p += 2;
		n -= 2;
	}
	return sum;
}

static uint16_t fold(uint64_t sum)
{
	while (sum >> 16)
		sum = (sum & 0xffff) + (sum >> 16);
	return (uint16_t)sum;
}

uint16_t in_cksum(const struct cksum_vec *vec, int veclen)
{
	uint64_t sum = 0;
	int pending = -1; /* byte left over from the previous piece, or -1 */

	for (int i = 0; i < veclen; i++) {
		const uint8_t *p = vec[i].ptr;
		size_t n = vec[i].len > 0 ? (size_t)vec[i].len : 0;

		if (n == 0)
			continue;
		if (pending >= 0) {
			sum += (uint32_t)pending << 8 | p[0];
			pending = -1;
			p++;
			n--;
		}
		sum += sum_words(p, n & ~(size_t)1);
		if (n & 1)
			pending = p[n - 1];
	}
	if (pending >= 0)
		sum += (uint32_t)pending << 8;
	return (uint16_t)~fold(sum);
}

/*
 * The value the checksum field should have held, given the value it held
 * (`sum`) and the non-zero result of in_cksum over the data including it
 * (`computed_sum`).  With c the correct field value, the data summed to
 * ~computed_sum = sum(rest) + sum, and a correct packet sums to 0xffff,
 * so c = sum + computed_sum in one's-complement arithmetic.
 */
uint16_t in_cksum_shouldbe(uint16_t sum, uint16_t computed_sum)
{
	uint32_t shouldbe = (uint32_t)sum + computed_sum;

	shouldbe = (shouldbe & 0xffff) + (shouldbe >> 16);
	shouldbe = (shouldbe & 0xffff) + (shouldbe >> 16);
	return (uint16_t)shouldbe;
}

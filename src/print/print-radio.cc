/*
 * Radio capture headers in front of IEEE 802.11 frames: radiotap (with its
 * presence bitmaps and naturally aligned little-endian fields), the AVS
 * header and the Prism header.  Each hands the frame behind it to
 * ieee802_11_print, saying whether the 802.11 header is padded and whether
 * a frame check sequence trails the frame.
 *
 *   radiotap:  0        1        2            4               8 (or later)
 *              +--------+--------+------------+---------------+----------
 *              |version |  pad   | it_len (LE)| present (LE)..| fields
 *              +--------+--------+------------+---------------+----------
 *   bit 31 of a presence word announces another presence word.
 */
#include <inttypes.h>

#include "netdissect.h"

#define IEEE802_11_TRUNC "[|802.11]"

/* ---- The aligned little-endian reader -------------------------------------- */

struct cpack_state {
	const u_char *c_buf;  /* alignment is counted from here */
	const u_char *c_next; /* next byte to read */
	size_t c_len;         /* bytes from c_buf that may be read */
};

// Starts the reader at buf with alignment also counted from buf. A caller may move c_next forward
// afterwards, as the radiotap code does, without shifting the alignment base. The result is always
// 0.
static int cpack_init(struct cpack_state *cs, const u_char *buf, size_t buflen)
{
	cs->c_buf = buf;
	cs->c_next = buf;
	cs->c_len = buflen;
	return 0;
}

/* The offset from buf of the first multiple of `alignment` at or after off. */
static size_t cpack_next_boundary(size_t off, size_t alignment)
{
	// A power of two is reduced with a mask, other sizes with a division. Offset 5 with alignment
	// 4 leaves rem 1 and gives 8, while offset 8 leaves 0 and stays 8.
	size_t rem = (alignment & (alignment - 1)) == 0 ? off & (alignment - 1) : off % alignment;
	return rem == 0 ? off : off + (alignment - rem);
}

/* The aligned place of a `wordsize`-byte field, or NULL past c_len. */
static const u_char *cpack_align_and_reserve(struct cpack_state *cs, size_t wordsize)
{
	size_t off = cpack_next_boundary((size_t)(cs->c_next - cs->c_buf), wordsize);
	// The first test keeps the subtraction in the second from wrapping when the padding alone runs
	// past the end. With c_len 12 and c_next at offset 9, a 4-byte field aligns to 12, finds 0
	// bytes left and is refused.
	if (off > cs->c_len || cs->c_len - off < wordsize)
		return NULL;
	return cs->c_buf + off;
}

// Skips padding to a multiple of 8 from c_buf, reads, and only then moves c_next. On failure it
// returns -1 with both *u and the position unchanged; the 32-bit and 16-bit readers work the same
// way with their own sizes.
static int cpack_uint64(struct cpack_state *cs, uint64_t *u)
{
	const u_char *next = cpack_align_and_reserve(cs, sizeof(*u));
	if (next == NULL)
		return -1;
	*u = get_le64(next);
	cs->c_next = next + sizeof(*u);
	return 0;
}

static int cpack_uint32(struct cpack_state *cs, uint32_t *u)
{
	const u_char *next = cpack_align_and_reserve(cs, sizeof(*u));
	if (next == NULL)
		return -1;
	*u = get_le32(next);
	cs->c_next = next + sizeof(*u);
	return 0;
}

static int cpack_uint16(struct cpack_state *cs, uint16_t *u)
{
	const u_char *next = cpack_align_and_reserve(cs, sizeof(*u));
	if (next == NULL)
		return -1;
	*u = get_le16(next);
	cs->c_next = next + sizeof(*u);
	return 0;
}

// A single byte needs no alignment, so the only check is that c_next is still before the end.
static int cpack_uint8(struct cpack_state *cs, uint8_t *u)
{
	if ((size_t)(cs->c_next - cs->c_buf) >= cs->c_len)
		return -1;
	*u = get_u8(cs->c_next);
	cs->c_next++;
	return 0;
}

/* ---- Radiotap fields ------------------------------------------------------- */

enum ieee80211_radiotap_type {
	// The values are bit positions in a presence word and also select the case in
	// print_radiotap_field. Fields lie in the header in ascending bit order, so these numbers
	// belong to the format and cannot be reassigned.
	IEEE80211_RADIOTAP_TSFT = 0,
	IEEE80211_RADIOTAP_FLAGS = 1,
	IEEE80211_RADIOTAP_RATE = 2,
	IEEE80211_RADIOTAP_CHANNEL = 3,
	IEEE80211_RADIOTAP_FHSS = 4,
	IEEE80211_RADIOTAP_DBM_ANTSIGNAL = 5,
	IEEE80211_RADIOTAP_DBM_ANTNOISE = 6,
	IEEE80211_RADIOTAP_LOCK_QUALITY = 7,
	IEEE80211_RADIOTAP_TX_ATTENUATION = 8,
	IEEE80211_RADIOTAP_DB_TX_ATTENUATION = 9,
	IEEE80211_RADIOTAP_DBM_TX_POWER = 10,
	IEEE80211_RADIOTAP_ANTENNA = 11,
	IEEE80211_RADIOTAP_DB_ANTSIGNAL = 12,
	IEEE80211_RADIOTAP_DB_ANTNOISE = 13,
	IEEE80211_RADIOTAP_RX_FLAGS = 14,
	IEEE80211_RADIOTAP_XCHANNEL = 18,
	IEEE80211_RADIOTAP_MCS = 19,
	IEEE80211_RADIOTAP_NAMESPACE = 29,
	IEEE80211_RADIOTAP_VENDOR_NAMESPACE = 30,
	IEEE80211_RADIOTAP_EXT = 31,
};

/* Flags field bits. */
#define IEEE80211_RADIOTAP_F_CFP 0x01
#define IEEE80211_RADIOTAP_F_SHORTPRE 0x02
#define IEEE80211_RADIOTAP_F_WEP 0x04
#define IEEE80211_RADIOTAP_F_FRAG 0x08
// This bit and the next change how the frame behind the header is parsed. They are not printed
// with the other flags but reach ieee802_11_print as fcslen and pad.
#define IEEE80211_RADIOTAP_F_FCS 0x10
#define IEEE80211_RADIOTAP_F_DATAPAD 0x20
#define IEEE80211_RADIOTAP_F_BADFCS 0x40

/* Channel flags. */
#define IEEE80211_CHAN_TURBO 0x00010
#define IEEE80211_CHAN_CCK 0x00020
#define IEEE80211_CHAN_OFDM 0x00040
#define IEEE80211_CHAN_2GHZ 0x00080
#define IEEE80211_CHAN_5GHZ 0x00100
#define IEEE80211_CHAN_GFSK 0x00800
#define IEEE80211_CHAN_DYN 0x00400
#define IEEE80211_CHAN_HALF 0x04000
#define IEEE80211_CHAN_QUARTER 0x08000
// From here on the flags lie above bit 15, so only the 32-bit flags of an XCHANNEL field can carry
// them; the 16-bit flags of a CHANNEL field cannot.
#define IEEE80211_CHAN_HT20 0x10000
#define IEEE80211_CHAN_HT40U 0x20000
#define IEEE80211_CHAN_HT40D 0x40000

// These tests compare against the whole mask because both the band and the modulation bit must be
// set; a plain nonzero test would accept either one alone.
#define IEEE80211_IS_CHAN_FHSS(f) (((f) & (IEEE80211_CHAN_2GHZ | IEEE80211_CHAN_GFSK)) == \
	(IEEE80211_CHAN_2GHZ | IEEE80211_CHAN_GFSK))
#define IEEE80211_IS_CHAN_A(f) (((f) & (IEEE80211_CHAN_5GHZ | IEEE80211_CHAN_OFDM)) == \
	(IEEE80211_CHAN_5GHZ | IEEE80211_CHAN_OFDM))
#define IEEE80211_IS_CHAN_B(f) (((f) & (IEEE80211_CHAN_2GHZ | IEEE80211_CHAN_CCK)) == \
	(IEEE80211_CHAN_2GHZ | IEEE80211_CHAN_CCK))
#define IEEE80211_IS_CHAN_PUREG(f) (((f) & (IEEE80211_CHAN_2GHZ | IEEE80211_CHAN_OFDM)) == \
	(IEEE80211_CHAN_2GHZ | IEEE80211_CHAN_OFDM))
#define IEEE80211_IS_CHAN_G(f) (((f) & (IEEE80211_CHAN_2GHZ | IEEE80211_CHAN_DYN)) == \
	(IEEE80211_CHAN_2GHZ | IEEE80211_CHAN_DYN))

/* MCS field: what is known, and the flags. */
#define IEEE80211_RADIOTAP_MCS_BANDWIDTH_KNOWN 0x01
#define IEEE80211_RADIOTAP_MCS_MCS_INDEX_KNOWN 0x02
#define IEEE80211_RADIOTAP_MCS_GUARD_INTERVAL_KNOWN 0x04
#define IEEE80211_RADIOTAP_MCS_HT_FORMAT_KNOWN 0x08
#define IEEE80211_RADIOTAP_MCS_FEC_TYPE_KNOWN 0x10
#define IEEE80211_RADIOTAP_MCS_BANDWIDTH_MASK 0x03
#define IEEE80211_RADIOTAP_MCS_BANDWIDTH_40 1
#define IEEE80211_RADIOTAP_MCS_SHORT_GI 0x04
#define IEEE80211_RADIOTAP_MCS_HT_GREENFIELD 0x08
#define IEEE80211_RADIOTAP_MCS_FEC_LDPC 0x10

// Indexed by the two bandwidth bits of the MCS flags, so the four entries cover every value the
// mask can give.
static const char *const bandwidth[] = {"20 MHz", "40 MHz", "20 MHz (L)", "20 MHz (U)"};

/*
 * HT PHY data rates in Mb/s, [MCS index][20 or 40 MHz][800 or 400 ns guard
 * interval], to one decimal place, worked out from the 802.11n modulation and
 * coding of each index: data bits per OFDM symbol over 52 (20 MHz) or 108
 * (40 MHz) data subcarriers, one symbol every 4 us or 3.6 us.
 */
struct mcs_modulation {
	// Streams a row does not list are zero-initialised, so the four entries can be summed whatever
	// the number of streams.
	uint8_t bits[4]; /* coded bits per subcarrier of each spatial stream */
	uint8_t num, den; /* coding rate */
};

// The row number is the MCS index, so the order of the rows matters. The 77 rows must stay in step
// with the loop in make_htrates, the size of htrate_table and the index limit in print_mcs.
static constexpr mcs_modulation mcs_modulations[77] = {
	/* 0-7: one stream; 8-31 repeat them over 2, 3 and 4 streams */
	{{1}, 1, 2}, {{2}, 1, 2}, {{2}, 3, 4}, {{4}, 1, 2},
	{{4}, 3, 4}, {{6}, 2, 3}, {{6}, 3, 4}, {{6}, 5, 6},
	{{1, 1}, 1, 2}, {{2, 2}, 1, 2}, {{2, 2}, 3, 4}, {{4, 4}, 1, 2},
	{{4, 4}, 3, 4}, {{6, 6}, 2, 3}, {{6, 6}, 3, 4}, {{6, 6}, 5, 6},
	{{1, 1, 1}, 1, 2}, {{2, 2, 2}, 1, 2}, {{2, 2, 2}, 3, 4}, {{4, 4, 4}, 1, 2},
	{{4, 4, 4}, 3, 4}, {{6, 6, 6}, 2, 3}, {{6, 6, 6}, 3, 4}, {{6, 6, 6}, 5, 6},
	{{1, 1, 1, 1}, 1, 2}, {{2, 2, 2, 2}, 1, 2}, {{2, 2, 2, 2}, 3, 4}, {{4, 4, 4, 4}, 1, 2},
	{{4, 4, 4, 4}, 3, 4}, {{6, 6, 6, 6}, 2, 3}, {{6, 6, 6, 6}, 3, 4}, {{6, 6, 6, 6}, 5, 6},
	/* 32: the 40 MHz duplicate format (its rate is special-cased below) */
	{{0}, 1, 2},
	/* 33-38: two streams, unequal modulation */
	{{4, 2}, 1, 2}, {{6, 2}, 1, 2}, {{6, 4}, 1, 2},
	{{4, 2}, 3, 4}, {{6, 2}, 3, 4}, {{6, 4}, 3, 4},
	/* 39-52: three streams */
	{{4, 2, 2}, 1, 2}, {{4, 4, 2}, 1, 2}, {{6, 2, 2}, 1, 2}, {{6, 4, 2}, 1, 2},
	{{6, 4, 4}, 1, 2}, {{6, 6, 2}, 1, 2}, {{6, 6, 4}, 1, 2},
	{{4, 2, 2}, 3, 4}, {{4, 4, 2}, 3, 4}, {{6, 2, 2}, 3, 4}, {{6, 4, 2}, 3, 4},
	{{6, 4, 4}, 3, 4}, {{6, 6, 2}, 3, 4}, {{6, 6, 4}, 3, 4},
	/* 53-76: four streams */
	{{4, 2, 2, 2}, 1, 2}, {{4, 4, 2, 2}, 1, 2}, {{4, 4, 4, 2}, 1, 2}, {{6, 2, 2, 2}, 1, 2},
	{{6, 4, 2, 2}, 1, 2}, {{6, 4, 4, 2}, 1, 2}, {{6, 4, 4, 4}, 1, 2}, {{6, 6, 2, 2}, 1, 2},
	{{6, 6, 4, 2}, 1, 2}, {{6, 6, 4, 4}, 1, 2}, {{6, 6, 6, 2}, 1, 2}, {{6, 6, 6, 4}, 1, 2},
	{{4, 2, 2, 2}, 3, 4}, {{4, 4, 2, 2}, 3, 4}, {{4, 4, 4, 2}, 3, 4}, {{6, 2, 2, 2}, 3, 4},
	{{6, 4, 2, 2}, 3, 4}, {{6, 4, 4, 2}, 3, 4}, {{6, 4, 4, 4}, 3, 4}, {{6, 6, 2, 2}, 3, 4},
	{{6, 6, 4, 2}, 3, 4}, {{6, 6, 4, 4}, 3, 4}, {{6, 6, 6, 2}, 3, 4}, {{6, 6, 6, 4}, 3, 4},
};

// The array is wrapped in a struct because a function cannot return a bare array, and make_htrates
// has to return the finished table.
struct htrate_table {
	float r[77][2][2];
};

// Adds half a tenth and truncates, which rounds correctly only for values that are not negative.
// For example, 288.89 becomes 2889.4, then 2889, then 288.9.
static constexpr float round_tenth(double v)
{
	return (float)((double)(long long)(v * 10 + 0.5) / 10);
}

// Builds the whole table at compile time. Index 15 at 20 MHz has 6 + 6 coded bits on 52
// subcarriers at rate 5/6, so 520 data bits per symbol: 130.0 Mb/s with the long guard interval
// and 144.4 with the short one.
static constexpr htrate_table make_htrates()
{
	htrate_table t = {};
	for (int i = 0; i < 77; i++) {
		const mcs_modulation &m = mcs_modulations[i];
		for (int bw = 0; bw < 2; bw++) {
			/* data bits per symbol */
			double bits;
			// The general formula would give 0 for this row, as its modulation bits are 0. The 40
			// MHz rates come from 24 bits: 6.0 and 6.7 Mb/s. The 20 MHz entries stay 0, which
			// print_mcs takes as no rate to show.
			if (i == 32)
				bits = bw ? 24 : 0; /* 48 subcarriers, BPSK 1/2, 40 MHz only */
			else
				bits = (double)(m.bits[0] + m.bits[1] + m.bits[2] + m.bits[3]) *
				    (bw ? 108 : 52) * m.num / m.den;
			t.r[i][bw][0] = round_tenth(bits / 4.0);
			t.r[i][bw][1] = round_tenth(bits / 3.6);
		}
	}
	return t;
}

static constexpr htrate_table ieee80211_float_htrates = make_htrates();

// Spot checks at compile time over equal and unequal modulation, both widths and the special row
// 32. A change to a row or to the formula that alters one of these rates stops the build.
static_assert(ieee80211_float_htrates.r[0][0][0] == 6.5f);
static_assert(ieee80211_float_htrates.r[0][0][1] == 7.2f);
static_assert(ieee80211_float_htrates.r[7][1][1] == 150.0f);
static_assert(ieee80211_float_htrates.r[15][0][1] == 144.4f);
static_assert(ieee80211_float_htrates.r[31][0][1] == 288.9f);
static_assert(ieee80211_float_htrates.r[32][0][0] == 0.0f);
static_assert(ieee80211_float_htrates.r[32][1][1] == 6.7f);
static_assert(ieee80211_float_htrates.r[33][0][1] == 43.3f);
static_assert(ieee80211_float_htrates.r[76][1][1] == 495.0f);
static_assert(ieee80211_float_htrates.r[76][0][1] == 238.3f);

// Prints the frequency and the names the flags allow. It serves both channel fields, so flags is
// wide enough for the 32-bit form as well as the 16-bit one.
static void print_chaninfo(u_int freq, u_int flags)
{
	nd_printf("%u MHz", freq);
	if (IEEE80211_IS_CHAN_FHSS(flags))
		nd_printf(" FHSS");
	if (IEEE80211_IS_CHAN_A(flags)) {
		if (flags & IEEE80211_CHAN_HALF)
			nd_printf(" 11a/10Mhz");
		else if (flags & IEEE80211_CHAN_QUARTER)
			nd_printf(" 11a/5Mhz");
		else
			nd_printf(" 11a");
	}
	// The 11g test comes before 11b so that a 2 GHz channel with both the CCK and the OFDM or DYN
	// bit is called 11g; 11b is left for CCK without either.
	if (IEEE80211_IS_CHAN_PUREG(flags) || IEEE80211_IS_CHAN_G(flags)) {
		if (flags & IEEE80211_CHAN_HALF)
			nd_printf(" 11g/10Mhz");
		else if (flags & IEEE80211_CHAN_QUARTER)
			nd_printf(" 11g/5Mhz");
		else
			nd_printf(" 11g");
	} else if (IEEE80211_IS_CHAN_B(flags)) {
		nd_printf(" 11b");
	}
	if (flags & IEEE80211_CHAN_TURBO)
		nd_printf(" Turbo");
	if (flags & IEEE80211_CHAN_HT20)
		nd_printf(" ht/20");
	else if (flags & IEEE80211_CHAN_HT40D)
		nd_printf(" ht/40-");
	else if (flags & IEEE80211_CHAN_HT40U)
		nd_printf(" ht/40+");
	nd_printf(" ");
}

// The bits in known say which parts of flags and index carry meaning, and each part is printed
// only if its bit is set.
static void print_mcs(uint8_t known, uint8_t flags, uint8_t index)
{
	if (known & IEEE80211_RADIOTAP_MCS_MCS_INDEX_KNOWN) {
		float rate = 0;
		// The index is a raw byte from the packet and can reach 255, so the limit keeps the lookup
		// inside the 77 rows. A larger index is still printed, but without a rate.
		if (index <= 76 && (known & (IEEE80211_RADIOTAP_MCS_BANDWIDTH_KNOWN |
		    IEEE80211_RADIOTAP_MCS_GUARD_INTERVAL_KNOWN))) {
			// Only value 1 selects the 40 MHz column; 0, 2 and 3 are all 20 MHz wide. Index 7 with
			// flags 0x05 gives bw 1 and gi 1, hence 150.0 Mb/s.
			int bw = (flags & IEEE80211_RADIOTAP_MCS_BANDWIDTH_MASK) ==
			    IEEE80211_RADIOTAP_MCS_BANDWIDTH_40 ? 1 : 0;
			int gi = (flags & IEEE80211_RADIOTAP_MCS_SHORT_GI) ? 1 : 0;
			rate = ieee80211_float_htrates.r[index][bw][gi];
		}
		// Zero stands for no known rate, either because no lookup was made or because the table
		// holds 0, as for index 32 at 20 MHz.
		if (rate != 0)
			nd_printf("%.1f Mb/s MCS %u ", rate, index);
		else
			nd_printf("MCS %u ", index);
	}
	if (known & IEEE80211_RADIOTAP_MCS_BANDWIDTH_KNOWN)
		nd_printf("%s ", bandwidth[flags & IEEE80211_RADIOTAP_MCS_BANDWIDTH_MASK]);
	if (known & IEEE80211_RADIOTAP_MCS_GUARD_INTERVAL_KNOWN)
		nd_printf("%s GI ", (flags & IEEE80211_RADIOTAP_MCS_SHORT_GI) ? "short" : "lon");
	if (known & IEEE80211_RADIOTAP_MCS_HT_FORMAT_KNOWN)
		nd_printf("%s ", (flags & IEEE80211_RADIOTAP_MCS_HT_GREENFIELD) ? "greenfield" : "mixed");
	if (known & IEEE80211_RADIOTAP_MCS_FEC_TYPE_KNOWN)
		nd_printf("%s FEC ", (flags & IEEE80211_RADIOTAP_MCS_FEC_LDPC) ? "LDPC" : "BCC");
}

/*
 * Reads and prints field `bit`; 0, or -1 when the field is unknown (its size,
 * and so the place of every later field, cannot be known) or runs past the
 * header.
 */
static int print_radiotap_field(struct cpack_state *s, u_int bit, uint8_t *flags,
    uint32_t presentflags)
{
	// One union holds each part of a field, up to four parts. Signed values are read as u8 and
	// printed through i8, which shares the byte: 0xC4 prints as -60.
	union {
		int8_t i8;
		uint8_t u8;
		uint16_t u16;
		uint32_t u32;
		uint64_t u64;
	} u = {}, u2 = {}, u3 = {}, u4 = {};
	int rc;

	// This first switch only consumes the field and the second only prints it, so a field that
	// runs short is never printed half read.
	switch (bit) {
	case IEEE80211_RADIOTAP_FLAGS:
		rc = cpack_uint8(s, &u.u8);
		// Handed back to the caller, which needs the padding and check sequence bits after all
		// fields are done. A failed read leaves the caller's value alone.
		if (rc == 0)
			*flags = u.u8;
		break;
	case IEEE80211_RADIOTAP_RATE:
	case IEEE80211_RADIOTAP_DB_ANTSIGNAL:
	case IEEE80211_RADIOTAP_DB_ANTNOISE:
	case IEEE80211_RADIOTAP_ANTENNA:
	case IEEE80211_RADIOTAP_DB_TX_ATTENUATION:
	case IEEE80211_RADIOTAP_DBM_ANTSIGNAL:
	case IEEE80211_RADIOTAP_DBM_ANTNOISE:
	case IEEE80211_RADIOTAP_DBM_TX_POWER:
		rc = cpack_uint8(s, &u.u8);
		break;
	case IEEE80211_RADIOTAP_FHSS:
	case IEEE80211_RADIOTAP_LOCK_QUALITY:
	case IEEE80211_RADIOTAP_TX_ATTENUATION:
	case IEEE80211_RADIOTAP_RX_FLAGS:
		rc = cpack_uint16(s, &u.u16);
		break;
	// Both halves are read even if nothing is printed later, because the next field is located
	// from where this one ends.
	case IEEE80211_RADIOTAP_CHANNEL:
		rc = cpack_uint16(s, &u.u16);
		if (rc == 0)
			rc = cpack_uint16(s, &u2.u16);
		break;
	case IEEE80211_RADIOTAP_TSFT:
		rc = cpack_uint64(s, &u.u64);
		break;
	// The flags come first here and the frequency second, the reverse of the plain channel field.
	// The last two bytes are read only to move past them.
	case IEEE80211_RADIOTAP_XCHANNEL:
		rc = cpack_uint32(s, &u.u32);
		if (rc == 0)
			rc = cpack_uint16(s, &u2.u16);
		if (rc == 0)
			rc = cpack_uint8(s, &u3.u8);
		if (rc == 0)
			rc = cpack_uint8(s, &u4.u8);
		break;
	case IEEE80211_RADIOTAP_MCS:
		rc = cpack_uint8(s, &u.u8);
		if (rc == 0)
			rc = cpack_uint8(s, &u2.u8);
		if (rc == 0)
			rc = cpack_uint8(s, &u3.u8);
		break;
	case IEEE80211_RADIOTAP_VENDOR_NAMESPACE: {
		/* OUI, sub-namespace and skip length from the next even offset */
		const u_char *at = cpack_align_and_reserve(s, 2);
		if (at == NULL) {
			rc = -1;
			break;
		}
		// The byte reader does not align, so the position must be moved to the even offset by
		// hand. From offset 17 the OUI takes 18 to 20, the sub-namespace 21 and the skip length 22
		// and 23, and the vendor data starts at 24.
		s->c_next = at;
		uint8_t oui[3], subns;
		uint16_t skip = 0;
		rc = cpack_uint8(s, &oui[0]);
		if (rc == 0)
			rc = cpack_uint8(s, &oui[1]);
		if (rc == 0)
			rc = cpack_uint8(s, &oui[2]);
		if (rc == 0)
			rc = cpack_uint8(s, &subns);
		if (rc == 0)
			rc = cpack_uint16(s, &skip);
		if (rc == 0) {
			/* the vendor data is passed over, never read */
			size_t off = (size_t)(s->c_next - s->c_buf);
			// The reads above succeeded, so off is at most c_len and the subtraction cannot wrap.
			// A skip length beyond the header counts as truncation instead of moving c_next
			// outside it.
			if (skip > s->c_len - off)
				rc = -1;
			else
				s->c_next += skip;
		}
		break;
	}
	default:
		// The bit number is shown so that a reader can tell which field ended the decoding.
		nd_printf("[bit %u] ", bit);
		return -1;
	}

	if (rc != 0) {
		nd_printf(IEEE802_11_TRUNC);
		return rc;
	}

	switch (bit) {
	case IEEE80211_RADIOTAP_CHANNEL:
		/* an extended channel in the same word says it better */
		if (presentflags & (1u << IEEE80211_RADIOTAP_XCHANNEL))
			break;
		print_chaninfo(u.u16, u2.u16);
		break;
	case IEEE80211_RADIOTAP_FHSS:
		// Two values share the 16-bit word, with the set in the low byte: 0x0203 prints as fhset 3
		// fhpat 2.
		nd_printf("fhset %d fhpat %d ", u.u16 & 0xff, (u.u16 >> 8) & 0xff);
		break;
	case IEEE80211_RADIOTAP_RATE:
		// Values 0x80 to 0x8f carry an MCS index in the low bits, so 0x82 is MCS 2. Other values
		// count units of 500 kb/s, so 11 prints as 5.5 Mb/s.
		if (u.u8 >= 0x80 && u.u8 <= 0x8f)
			nd_printf("MCS %u ", u.u8 & 0x7f);
		else
			nd_printf("%2.1f Mb/s ", .5 * u.u8);
		break;
	case IEEE80211_RADIOTAP_DBM_ANTSIGNAL:
		nd_printf("%ddB signal ", u.i8);
		break;
	case IEEE80211_RADIOTAP_DBM_ANTNOISE:
		nd_printf("%ddB noise ", u.i8);
		break;
	case IEEE80211_RADIOTAP_DB_ANTSIGNAL:
		nd_printf("%ddB signal ", u.u8);
		break;
	case IEEE80211_RADIOTAP_DB_ANTNOISE:
		nd_printf("%ddB noise ", u.u8);
		break;
	case IEEE80211_RADIOTAP_LOCK_QUALITY:
		nd_printf("%u sq ", u.u16);
		break;
	case IEEE80211_RADIOTAP_TX_ATTENUATION:
		// An attenuation is a loss, so it is shown as a negative power: 3 prints as -3.
		nd_printf("%d tx power ", -(int)u.u16);
		break;
	case IEEE80211_RADIOTAP_DB_TX_ATTENUATION:
		nd_printf("%ddB tx power ", -(int)u.u8);
		break;
	case IEEE80211_RADIOTAP_DBM_TX_POWER:
		nd_printf("%ddBm tx power ", u.i8);
		break;
	case IEEE80211_RADIOTAP_FLAGS:
		if (u.u8 & IEEE80211_RADIOTAP_F_CFP)
			nd_printf("cfp ");
		if (u.u8 & IEEE80211_RADIOTAP_F_SHORTPRE)
			nd_printf("short preamble ");
		if (u.u8 & IEEE80211_RADIOTAP_F_WEP)
			nd_printf("wep ");
		if (u.u8 & IEEE80211_RADIOTAP_F_FRAG)
			nd_printf("fragmented ");
		if (u.u8 & IEEE80211_RADIOTAP_F_BADFCS)
			nd_printf("bad-fcs ");
		break;
	case IEEE80211_RADIOTAP_ANTENNA:
		nd_printf("antenna %d ", u.u8);
		break;
	case IEEE80211_RADIOTAP_TSFT:
		nd_printf("%" PRIu64 "us tsft ", u.u64);
		break;
	case IEEE80211_RADIOTAP_XCHANNEL:
		// The arguments are swapped relative to the read order, as u holds the flags and u2 the
		// frequency.
		print_chaninfo(u2.u16, u.u32);
		break;
	case IEEE80211_RADIOTAP_MCS:
		print_mcs(u.u8, u2.u8, u3.u8);
		break;
	default: /* RX flags, vendor namespace: nothing to print */
		break;
	}
	return 0;
}

/* ---- Entry points ----------------------------------------------------------- */

#define RADIOTAP_HDRLEN 8
#define RADIOTAP_EXT_BIT 0x80000000u

// Prints the radiotap fields, then the 802.11 frame found at offset len. It returns the header
// length plus the result of ieee802_11_print, or caplen when the header itself cannot be used.
u_int ieee802_11_radio_print(const u_char *p, u_int length, u_int caplen)
{
	if (caplen < RADIOTAP_HDRLEN || !have_bytes(p, RADIOTAP_HDRLEN)) {
		nd_printf(IEEE802_11_TRUNC);
		return caplen;
	}
	const u_int len = get_le16(p + 2);
	/*
	 * A length below the fixed header would start the frame inside the
	 * radiotap header: no frame can be found in such a capture.
	 */
	if (len < RADIOTAP_HDRLEN || caplen < len || !have_bytes(p, len)) {
		nd_printf(IEEE802_11_TRUNC);
		return caplen;
	}

	/* The last presence word; every one must lie inside the header. */
	const u_char *last = p + 4;
	// The first word is inside because len is at least 8. Before each step the next word is
	// checked to end within len: with len 12 a second word at offset 8 is accepted, but a third at
	// 12 is not.
	while (get_le32(last) & RADIOTAP_EXT_BIT) {
		if ((size_t)(last + 4 - p) + 4 > len) {
			nd_printf(IEEE802_11_TRUNC);
			return caplen;
		}
		last += 4;
	}

	struct cpack_state cs;
	cpack_init(&cs, p, len);
	// Fields start after the last presence word, yet alignment still counts from the start of the
	// radiotap header. With two presence words they begin at offset 12, so a 64-bit TSFT is read
	// at 16.
	cs.c_next = last + 4;

	uint8_t flags = 0;
	u_int base = 0;
	for (const u_char *w = p + 4; w <= last; w += 4, base += 32) {
		uint32_t present = get_le32(w);
		int stop = 0;
		// The bits are walked upwards because the fields are stored in that order; a different
		// order would read each value from the wrong place.
		for (u_int bit = 0; bit < 32; bit++) {
			if (!(present & (1u << bit)))
				continue;
			// After a failure the place of the next field is unknown, so the walk ends. The frame
			// is still printed, since its start depends on len alone, with whatever flags were
			// read up to then.
			if (print_radiotap_field(&cs, base + bit, &flags, present) != 0) {
				stop = 1;
				break;
			}
		}
		if (stop)
			break;
	}

	int pad = (flags & IEEE80211_RADIOTAP_F_DATAPAD) ? 1 : 0;
	u_int fcslen = (flags & IEEE80211_RADIOTAP_F_FCS) ? 4 : 0;
	// The wire length is compared first so that a value below len gives 0 instead of wrapping. The
	// captured length needs no such test, as caplen < len was refused above.
	return len + ieee802_11_print(p + len, length > len ? length - len : 0, caplen - len,
	    pad, fcslen);
}

// The AVS header is big-endian, unlike radiotap, and gives its own length at offset 4. Its fields
// are not printed; the frame behind it is passed on as having no padding and no check sequence.
u_int ieee802_11_avs_radio_print(const u_char *p, u_int length, u_int caplen)
{
	if (caplen < 8 || !have_bytes(p, 8)) {
		nd_printf(IEEE802_11_TRUNC);
		return caplen;
	}
	const uint32_t caphdr_len = get_be32(p + 4);
	// A length below 8 would place the frame inside the bytes just read, and one above caplen
	// would make the captured length passed on wrap.
	if (caphdr_len < 8 || caplen < caphdr_len) {
		nd_printf(IEEE802_11_TRUNC);
		return caplen;
	}
	return caphdr_len + ieee802_11_print(p + caphdr_len,
	    length > caphdr_len ? length - caphdr_len : 0, caplen - caphdr_len, 0, 0);
}

// Adapter from a capture record: h->len is the length passed on as the packet's own, h->caplen the
// number of bytes captured.
u_int ieee802_11_radio_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	return ieee802_11_radio_print(p, h->len, h->caplen);
}

u_int ieee802_11_radio_avs_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	return ieee802_11_avs_radio_print(p, h->len, h->caplen);
}

#define PRISM_HDR_LEN 144
#define WLANCAP_MAGIC_COOKIE_V1 0x80211001u
#define WLANCAP_MAGIC_COOKIE_V2 0x80211002u

// The first word decides between two headers: either AVS cookie sends the packet to the AVS
// printer, and anything else is taken as a Prism header of fixed size, which is skipped without
// printing its fields.
u_int prism_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	u_int caplen = h->caplen;

	if (caplen < 4 || !have_bytes(p, 4)) {
		nd_printf(IEEE802_11_TRUNC);
		return caplen;
	}
	uint32_t msgcode = get_be32(p);
	if (msgcode == WLANCAP_MAGIC_COOKIE_V1 || msgcode == WLANCAP_MAGIC_COOKIE_V2)
		return ieee802_11_avs_radio_print(p, h->len, caplen);
	// This check comes after the cookie test because an AVS header may be shorter than 144 bytes.
	// It also keeps the captured length passed below from wrapping.
	if (caplen < PRISM_HDR_LEN) {
		nd_printf(IEEE802_11_TRUNC);
		return caplen;
	}
	return PRISM_HDR_LEN + ieee802_11_print(p + PRISM_HDR_LEN,
	    h->len > PRISM_HDR_LEN ? h->len - PRISM_HDR_LEN : 0, caplen - PRISM_HDR_LEN, 0, 0);
}

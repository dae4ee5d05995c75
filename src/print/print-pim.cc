/*
 * PIM: version 2 (RFC 7761, with the dense-mode messages of RFC 3973 and
 * the older address encoding of RFC 2117), version 1 carried in IGMP, and
 * Cisco's Auto-RP announcements over UDP.
 *
 * PIMv2 common header, then the message body from offset 4:
 *
 *    0                   1                   2                   3
 *    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
 *   +-------+-------+---------------+-------------------------------+
 *   |  ver  | type  |   reserved    |           checksum            |
 *   +-------+-------+---------------+-------------------------------+
 *
 * Encoded addresses: a family and an encoding type byte (unless the
 * reserved byte gives the address length, as RFC 2117 senders do), then
 * for group and source addresses a flags and a mask-length byte, then the
 * address.
 */
#include "netdissect.h"
#include "tok-check.h"

// Prints PIM messages and Auto-RP announcements. pim_print takes version 2: without ndo_vflag it
// stops after one line, otherwise pimv2_print works out the end of the message, stores the address
// encoding in pimv2_addr_len and passes the body to a printer chosen by type. Those printers step
// through encoded addresses with pimv2_addr_print, which depends on that stored value and returns
// the bytes used, or -1. pimv1_print and cisco_autorp_print are separate entry points for IPv4
// layouts with fixed offsets. Missing bytes end in a marker or in dots, and in some places a
// message that stops between fields just ends the output.
enum {
	PIMV2_TYPE_HELLO = 0,
	PIMV2_TYPE_REGISTER = 1,
	PIMV2_TYPE_REGISTER_STOP = 2,
	PIMV2_TYPE_JOIN_PRUNE = 3,
	PIMV2_TYPE_BOOTSTRAP = 4,
	PIMV2_TYPE_ASSERT = 5,
	PIMV2_TYPE_GRAFT = 6,
	PIMV2_TYPE_GRAFT_ACK = 7,
	PIMV2_TYPE_CANDIDATE_RP = 8,
	PIMV2_TYPE_PRUNE_REFRESH = 9,
};

// Hello has key 0 like the closing entry, so the end of the table is known by its NULL string.
static constexpr struct tok pimv2_type_values[] = {
	{PIMV2_TYPE_HELLO, "Hello"},
	{PIMV2_TYPE_REGISTER, "Register"},
	{PIMV2_TYPE_REGISTER_STOP, "Register Stop"},
	{PIMV2_TYPE_JOIN_PRUNE, "Join / Prune"},
	{PIMV2_TYPE_BOOTSTRAP, "Bootstrap"},
	{PIMV2_TYPE_ASSERT, "Assert"},
	{PIMV2_TYPE_GRAFT, "Graft"},
	{PIMV2_TYPE_GRAFT_ACK, "Graft Acknowledgement"},
	{PIMV2_TYPE_CANDIDATE_RP, "Candidate RP Advertisement"},
	{PIMV2_TYPE_PRUNE_REFRESH, "Prune Refresh"},
	{0, NULL},
};
static_assert(tok_keys_unique(pimv2_type_values));

// The two _OLD options share a case with their newer numbers in pimv2_hello_print, so they differ
// from them just in the name printed.
enum {
	PIMV2_HELLO_OPTION_HOLDTIME = 1,
	PIMV2_HELLO_OPTION_LANPRUNEDELAY = 2,
	PIMV2_HELLO_OPTION_DR_PRIORITY_OLD = 18,
	PIMV2_HELLO_OPTION_DR_PRIORITY = 19,
	PIMV2_HELLO_OPTION_GENID = 20,
	PIMV2_HELLO_OPTION_REFRESH_CAP = 21,
	PIMV2_HELLO_OPTION_BIDIR_CAP = 22,
	PIMV2_HELLO_OPTION_ADDRESS_LIST = 24,
	PIMV2_HELLO_OPTION_ADDRESS_LIST_OLD = 65001,
};

static constexpr struct tok pimv2_hello_option_values[] = {
	{PIMV2_HELLO_OPTION_HOLDTIME, "Hold Time"},
	{PIMV2_HELLO_OPTION_LANPRUNEDELAY, "LAN Prune Delay"},
	{PIMV2_HELLO_OPTION_DR_PRIORITY_OLD, "DR Priority (Old)"},
	{PIMV2_HELLO_OPTION_DR_PRIORITY, "DR Priority"},
	{PIMV2_HELLO_OPTION_GENID, "Generation ID"},
	{PIMV2_HELLO_OPTION_REFRESH_CAP, "State Refresh Capability"},
	{PIMV2_HELLO_OPTION_BIDIR_CAP, "Bi-Directional Capability"},
	{PIMV2_HELLO_OPTION_ADDRESS_LIST, "Address List"},
	{PIMV2_HELLO_OPTION_ADDRESS_LIST_OLD, "Address List (Old)"},
	{0, NULL},
};
static_assert(tok_keys_unique(pimv2_hello_option_values));

/* Matched against the whole flags word. */
static constexpr struct tok pimv2_register_flag_values[] = {
	{(int)0x80000000u, "Border"},
	{0x40000000, "Null"},
	{0, NULL},
};
static_assert(tok_keys_unique(pimv2_register_flag_values));

/* PIMv1 message types (the second byte of the IGMP message). */
enum {
	PIMV1_TYPE_QUERY = 0,
	PIMV1_TYPE_REGISTER = 1,
	PIMV1_TYPE_REGISTER_STOP = 2,
	PIMV1_TYPE_JOIN_PRUNE = 3,
	PIMV1_TYPE_RP_REACHABILITY = 4,
	PIMV1_TYPE_ASSERT = 5,
	PIMV1_TYPE_GRAFT = 6,
	PIMV1_TYPE_GRAFT_ACK = 7,
	PIMV1_TYPE_MODE = 8,
};

#define AUTORP_CANDIDATE_ADVERT 0x11
#define AUTORP_MAPPING 0x12

// The kind decides the size of an encoded address and how a nonzero flags byte is shown: as hex
// for a group, as letters for a source.
enum pimv2_addrtype { pimv2_unicast, pimv2_group, pimv2_source };

/*
 * The address length of the older encoding, from the reserved byte of the
 * PIMv2 message being decoded (0: addresses carry their family).  Every
 * message sets it before its body is read.
 */
static int pimv2_addr_len;

/* ---- Encoded addresses ---------------------------------------------------- */

/* The bytes the encoded address at bp takes, or -1 when it cannot be decoded. */
static int pimv2_addr_print(netdissect_options *ndo, const u_char *bp, enum pimv2_addrtype at,
    int silent)
{
	// On success the result is hdrlen plus the address, plus 2 for a group or source. An IPv4
	// unicast address with its family takes 2 + 4 = 6 bytes and a group 8; in the older encoding
	// they take 4 and 6. The result is never 0, so loops that add it to their pointer move on.
	int af, len, hdrlen;

	if (!have_bytes(ndo, bp, 1))
		return -1;
	if (pimv2_addr_len == 0) {
		if (!have_bytes(ndo, bp, 2))
			return -1;
		switch (get_u8(bp)) {
		case 1:
			af = 4;
			len = 4;
			break;
		case 2:
			af = 6;
			len = 16;
			break;
		default:
			return -1;
		}
		if (get_u8(bp + 1) != 0)
			return -1; /* only the native encoding is defined */
		hdrlen = 2;
	} else {
		// The stored length is a raw byte from the packet, so values other than 4 and 16 are
		// refused here.
		switch (pimv2_addr_len) {
		case 4:
			af = 4;
			break;
		case 16:
			af = 6;
			break;
		default:
			return -1;
		}
		len = pimv2_addr_len;
		hdrlen = 0;
	}
	// From here on both encodings look the same: optional flags and mask, then the address.
	bp += hdrlen;

	switch (at) {
	case pimv2_unicast:
		// Tested against the captured end and not the caller's ep. The address may thus carry a
		// caller past ep, which is why callers compare with ep again before they read on.
		if (!have_bytes(ndo, bp, (size_t)len))
			return -1;
		if (!silent)
			ND_PRINT("%s", af == 4 ? ipaddr_string(bp) : ip6addr_string(bp));
		return hdrlen + len;
	case pimv2_group:
	case pimv2_source: {
		if (!have_bytes(ndo, bp, (size_t)len + 2))
			return -1;
		// A silent call makes the same checks and returns the same length, but prints nothing.
		if (silent)
			return hdrlen + 2 + len;
		u_int flags = get_u8(bp);
		u_int mask_len = get_u8(bp + 1);
		ND_PRINT("%s", af == 4 ? ipaddr_string(bp + 2) : ip6addr_string(bp + 2));
		// A full-length mask, 32 for IPv4 or 128 for IPv6, is left out.
		if (mask_len != (u_int)len * 8)
			ND_PRINT("/%u", mask_len);
		if (flags != 0) {
			if (at == pimv2_group) {
				ND_PRINT("(0x%02x)", flags);
			} else {
				// Bits 0x04, 0x02 and 0x01 print as S, W and R, and the others follow in hex: 0x07
				// gives (SWR) and 0x0c gives (S+0x08).
				ND_PRINT("(%s%s%s", flags & 0x04 ? "S" : "",
				    flags & 0x02 ? "W" : "", flags & 0x01 ? "R" : "");
				if (flags & 0xf8)
					ND_PRINT("+0x%02x", flags & 0xf8);
				ND_PRINT(")");
			}
		}
		return hdrlen + 2 + len;
	}
	default:
		return -1;
	}
}

/* ---- PIMv2 ---------------------------------------------------------------- */

static void pimv2_hello_print(netdissect_options *ndo, const u_char *bp, const u_char *ep)
{
	while (bp < ep) {
		if (!have_bytes(ndo, bp, 4))
			return nd_trunc(ndo, "[|pim]");
		u_int otype = get_be16(bp);
		u_int olen = get_be16(bp + 2);
		// The whole value is tested at once, so the cases can read up to olen bytes freely. Those
		// that read a fixed size without looking at olen test it again, as olen may be smaller.
		if (!have_bytes(ndo, bp + 4, olen))
			return nd_trunc(ndo, "[|pim]");
		ND_PRINT("\n\t  %s Option (%u), length %u, Value: ",
		    tok2str(pimv2_hello_option_values, "Unknown", (int)otype), otype, olen);
		bp += 4;

		/* values shorter than their option claims are read no further than captured */
		switch (otype) {
		case PIMV2_HELLO_OPTION_HOLDTIME:
			if (!have_bytes(ndo, bp, 2))
				return nd_trunc(ndo, "[|pim]");
			relts_print(get_be16(bp));
			break;
		case PIMV2_HELLO_OPTION_LANPRUNEDELAY:
			// This break leaves the switch and not the loop, so an option with a bad length is
			// still stepped over by olen and the next one is decoded.
			if (olen != 4) {
				ND_PRINT("ERROR: Option Length != 4 Bytes (%u)", olen);
				break;
			}
			// The top bit is the T-bit and the other 15 are the delay: 0x81f4 prints T-bit=1 and a
			// delay of 500 ms.
			ND_PRINT("\n\t    T-bit=%d, LAN delay %dms, Override interval %dms",
			    get_be16(bp) >> 15, get_be16(bp) & 0x7fff, get_be16(bp + 2));
			break;
		case PIMV2_HELLO_OPTION_DR_PRIORITY_OLD:
		case PIMV2_HELLO_OPTION_DR_PRIORITY:
			switch (olen) {
			// With no value, either of these option numbers is reported as the old form of the
			// bidirectional capability.
			case 0:
				ND_PRINT("Bi-Directional Capability (Old)");
				break;
			case 4:
				ND_PRINT("%u", get_be32(bp));
				break;
			default:
				ND_PRINT("ERROR: Option Length != 4 Bytes (%u)", olen);
				break;
			}
			break;
		case PIMV2_HELLO_OPTION_GENID:
			if (!have_bytes(ndo, bp, 4))
				return nd_trunc(ndo, "[|pim]");
			ND_PRINT("0x%08x", get_be32(bp));
			break;
		case PIMV2_HELLO_OPTION_REFRESH_CAP:
			if (!have_bytes(ndo, bp, 4))
				return nd_trunc(ndo, "[|pim]");
			ND_PRINT("v%d", get_u8(bp));
			if (get_u8(bp + 1) != 0) {
				ND_PRINT(", interval ");
				relts_print(get_u8(bp + 1));
			}
			// Nonzero bits in the last two bytes are shown between question marks, as nothing here
			// interprets them.
			if (get_be16(bp + 2) != 0)
				ND_PRINT(" ?0x%04x?", get_be16(bp + 2));
			break;
		case PIMV2_HELLO_OPTION_BIDIR_CAP:
			break;
		case PIMV2_HELLO_OPTION_ADDRESS_LIST:
		case PIMV2_HELLO_OPTION_ADDRESS_LIST_OLD:
			if (ndo->ndo_vflag > 1) {
				const u_char *ptr = bp;
				// Addresses are read as unicast until the option's value is used up. One that
				// cannot be decoded ends this loop, and bp still moves on by olen below.
				while (ptr < bp + olen) {
					ND_PRINT("\n\t    ");
					int advance = pimv2_addr_print(ndo, ptr, pimv2_unicast, 0);
					if (advance < 0) {
						ND_PRINT("...");
						break;
					}
					ptr += advance;
				}
			}
			break;
		default:
			// At higher verbosity the dump after the switch covers unknown options too, so dumping
			// here as well would print them twice.
			if (ndo->ndo_vflag <= 1)
				print_unknown_data(bp, "\n\t    ", (int)olen);
			break;
		}
		if (ndo->ndo_vflag > 1)
			print_unknown_data(bp, "\n\t    ", (int)olen);
		// olen may be 0; the 4 bytes added before the switch keep the loop moving.
		bp += olen;
	}
}

static void pimv2_register_print(netdissect_options *ndo, const u_char *bp, u_int len)
{
	// Unlike the other body printers this one gets the start of the PIM header, so the flags word
	// is at offset 4 and the inner datagram at 8.
	if (!have_bytes(ndo, bp + 4, 4))
		return nd_trunc(ndo, "[|pim]");
	uint32_t flags = get_be32(bp + 4);
	// Both the key and the word are cast to int, so the top bit compares equal. The match is
	// exact: 0x40000000 prints Null, but 0xc0000000 equals neither key and prints none.
	ND_PRINT(", Flags [ %s ]\n\t", tok2str(pimv2_register_flag_values, "none", (int)flags));

	const u_char *inner = bp + 8;
	// Keeps a message shorter than 8 bytes from wrapping to a huge inner length.
	u_int inner_len = len > 8 ? len - 8 : 0;
	if (!have_bytes(ndo, inner, 1))
		return nd_trunc(ndo, "[|pim]");
	// The high four bits of the first inner byte are the IP version.
	switch (get_u8(inner) >> 4) {
	case 0: /* the null register: just the header of the datagram */
		// An IPv4 header has its addresses at offsets 12 and 16, which here are 8 + 12 = 20 and
		// 24.
		if (!have_bytes(ndo, bp + 20, 8))
			return nd_trunc(ndo, "[|pim]");
		ND_PRINT("IP-Null-header %s > %s", ipaddr_string(bp + 20), ipaddr_string(bp + 24));
		break;
	case 4:
		// An inner packet that is itself PIM could set pimv2_addr_len again. That does no harm,
		// since nothing reads it for the outer message after this point.
		ip_print(ndo, inner, inner_len);
		break;
	case 6:
		ip6_print(ndo, inner, inner_len);
		break;
	default:
		ND_PRINT("IP ver %d", get_u8(inner) >> 4);
		break;
	}
}

/* Join/Prune, Graft and Graft-Ack share one layout. */
static void pimv2_join_prune_print(netdissect_options *ndo, const u_char *bp, const u_char *ep)
{
	if (bp >= ep)
		return;
	ND_PRINT(", upstream-neighbor: ");
	int advance = pimv2_addr_print(ndo, bp, pimv2_unicast, 0);
	if (advance < 0) {
		ND_PRINT("...");
		return;
	}
	bp += advance;
	// The difference is signed, so this also catches bp having moved past ep.
	if (ep - bp < 4)
		return;
	// ep does not lie beyond the captured bytes, so the distance test above is enough for these
	// reads.
	u_int ngroups = get_u8(bp + 1);
	u_int holdtime = get_be16(bp + 2);
	ND_PRINT("\n\t  %u group(s)", ngroups);
	ND_PRINT(", holdtime: ");
	// 0xffff stands for a holdtime that does not expire, so it must not be printed as 65535
	// seconds.
	if (holdtime == 0xffff)
		ND_PRINT("infinite");
	else
		relts_print((int)holdtime);
	bp += 4;

	for (u_int i = 1; i <= ngroups; i++) {
		if (bp >= ep)
			return;
		ND_PRINT("\n\t    group #%u: ", i);
		advance = pimv2_addr_print(ndo, bp, pimv2_group, 0);
		if (advance < 0) {
			ND_PRINT("...)");
			return;
		}
		bp += advance;
		if (bp >= ep || ep - bp < 4) {
			ND_PRINT("...)");
			return;
		}
		// Both counts are printed as claimed, before any source is read. The joined sources come
		// first and the pruned ones follow directly.
		u_int njoin = get_be16(bp);
		u_int nprune = get_be16(bp + 2);
		ND_PRINT(", joined sources: %u, pruned sources: %u", njoin, nprune);
		bp += 4;
		/* every source takes at least 6 bytes or ends the message */
		for (u_int j = 1; j <= njoin; j++) {
			ND_PRINT("\n\t      joined source #%u: ", j);
			advance = pimv2_addr_print(ndo, bp, pimv2_source, 0);
			if (advance < 0) {
				ND_PRINT("...)");
				return;
			}
			bp += advance;
		}
		for (u_int j = 1; j <= nprune; j++) {
			ND_PRINT("\n\t      pruned source #%u: ", j);
			advance = pimv2_addr_print(ndo, bp, pimv2_source, 0);
			if (advance < 0) {
				ND_PRINT("...)");
				return;
			}
			bp += advance;
		}
	}
}

// Prints the leading fields one by one as far as the message goes. A message that stops between
// them ends the output quietly, while a cut inside a group entry leaves dots behind.
static void pimv2_bootstrap_print(netdissect_options *ndo, const u_char *bp, const u_char *ep)
{
	if (ep - bp < 2)
		return;
	ND_PRINT(" tag=%x", get_be16(bp));
	bp += 2;
	if (bp >= ep)
		return;
	ND_PRINT(" hashmlen=%d", get_u8(bp));
	bp += 1;
	if (bp >= ep)
		return;
	ND_PRINT(" BSRprio=%d", get_u8(bp));
	bp += 1;
	if (bp >= ep)
		return;
	ND_PRINT(" BSR=");
	int advance = pimv2_addr_print(ndo, bp, pimv2_unicast, 0);
	if (advance < 0) {
		ND_PRINT("...");
		return;
	}
	bp += advance;

	// The message has no group count, so groups are read until ep; i just numbers them in the
	// output.
	for (int i = 0; bp < ep; i++) {
		ND_PRINT(" (group%d: ", i);
		advance = pimv2_addr_print(ndo, bp, pimv2_group, 0);
		if (advance < 0) {
			ND_PRINT("...)");
			return;
		}
		bp += advance;
		if (bp >= ep) {
			ND_PRINT("...)");
			return;
		}
		ND_PRINT(" RPcnt=%d", get_u8(bp));
		if (ep - bp < 2) {
			ND_PRINT("...)");
			return;
		}
		// This count, and not RPcnt, drives the loop below: a bootstrap message can be split, and
		// FRPcnt says how many RPs are in this fragment.
		u_int frpcnt = get_u8(bp + 1);
		ND_PRINT(" FRPcnt=%u", frpcnt);
		// Stopping at ep instead of stepping beyond it makes the conditions of both loops fail
		// when the block is cut.
		bp = ep - bp < 4 ? ep : bp + 4; /* the rest of the count block */

		for (u_int j = 0; j < frpcnt && bp < ep; j++) {
			ND_PRINT(" RP%u=", j);
			advance = pimv2_addr_print(ndo, bp, pimv2_unicast, 0);
			if (advance < 0) {
				ND_PRINT("...)");
				return;
			}
			bp += advance;
			if (ep - bp < 2) {
				ND_PRINT("...)");
				return;
			}
			// An RP's address is followed by 4 bytes: two of holdtime, one of priority and one
			// that is skipped. The distance is tested before both fields, so a cut entry shows
			// what is there.
			ND_PRINT(",holdtime=");
			relts_print(get_be16(bp));
			if (ep - bp < 3) {
				ND_PRINT("...)");
				return;
			}
			ND_PRINT(",prio=%d", get_u8(bp + 2));
			bp = ep - bp < 4 ? ep : bp + 4;
		}
		ND_PRINT(")");
	}
}

// bp points at the PIM header and len counts it. cksum is the result of the caller's verification,
// where 0 means that the sum was right.
static void pimv2_print(netdissect_options *ndo, const u_char *bp, u_int len, u_int cksum)
{
	if (bp >= ndo->ndo_snapend)
		return;
	// ep becomes the nearer of the captured end and the end of the message. The return above makes
	// ep - bp positive, so the cast to size_t cannot turn it into a huge number.
	const u_char *ep = ndo->ndo_snapend;
	if ((size_t)(ep - bp) > len)
		ep = bp + len;

	if (!have_bytes(ndo, bp, 4))
		return nd_trunc(ndo, "[|pim]");
	// Has to be stored for each message, because a value left from the one before would shift the
	// layout of the addresses.
	pimv2_addr_len = get_u8(bp + 1);
	if (pimv2_addr_len != 0)
		ND_PRINT(", RFC2117-encoding");

	/* A message cut by the capture could not be checked. */
	u_int sum_field = get_be16(bp + 2);
	ND_PRINT(", cksum 0x%04x ", sum_field);
	// The comparison means something only if the sender filled in a sum and all len bytes were
	// captured.
	if (sum_field == 0 || !have_bytes(ndo, bp, len))
		ND_PRINT("(unverified)");
	else
		ND_PRINT("(%scorrect)", cksum != 0 ? "in" : "");

	// The low four bits are the type; the high four are the version that pim_print has checked.
	u_int type = get_u8(bp) & 0x0f;
	if (type > PIMV2_TYPE_PRUNE_REFRESH) {
		ND_PRINT(" [type %d]", (int)type);
		return;
	}

	const u_char *body = bp + 4;
	int advance;
	switch (type) {
	case PIMV2_TYPE_HELLO:
		pimv2_hello_print(ndo, body, ep);
		break;
	case PIMV2_TYPE_REGISTER:
		pimv2_register_print(ndo, bp, len);
		break;
	case PIMV2_TYPE_REGISTER_STOP:
		if (body >= ep)
			return;
		ND_PRINT(" group=");
		advance = pimv2_addr_print(ndo, body, pimv2_group, 0);
		if (advance < 0) {
			ND_PRINT("...");
			return;
		}
		body += advance;
		if (body >= ep)
			return;
		ND_PRINT(" source=");
		// The source here has no flags or mask byte, so it is read as a unicast address although
		// it follows an encoded group.
		if (pimv2_addr_print(ndo, body, pimv2_unicast, 0) < 0)
			ND_PRINT("...");
		break;
	case PIMV2_TYPE_JOIN_PRUNE:
	case PIMV2_TYPE_GRAFT:
	case PIMV2_TYPE_GRAFT_ACK:
		pimv2_join_prune_print(ndo, body, ep);
		break;
	case PIMV2_TYPE_BOOTSTRAP:
		pimv2_bootstrap_print(ndo, body, ep);
		break;
	case PIMV2_TYPE_ASSERT:
		if (body >= ep)
			return;
		ND_PRINT(" group=");
		advance = pimv2_addr_print(ndo, body, pimv2_group, 0);
		if (advance < 0) {
			ND_PRINT("...");
			return;
		}
		body += advance;
		if (body >= ep)
			return;
		ND_PRINT(" src=");
		advance = pimv2_addr_print(ndo, body, pimv2_unicast, 0);
		if (advance < 0) {
			ND_PRINT("...");
			return;
		}
		body += advance;
		// Preference and metric take 4 bytes each and are printed together or not at all.
		if (ep - body < 8)
			return;
		// The top bit marks the RP tree and shares its word with a 31-bit preference: 0x8000006e
		// prints RPT and pref=110.
		if (get_u8(body) & 0x80)
			ND_PRINT(" RPT");
		ND_PRINT(" pref=%u", get_be32(body) & 0x7fffffff);
		ND_PRINT(" metric=%u", get_be32(body + 4));
		break;
	case PIMV2_TYPE_CANDIDATE_RP: {
		if (body >= ep)
			return;
		u_int pfxcnt = get_u8(body);
		ND_PRINT(" prefix-cnt=%d", (int)pfxcnt);
		if (ep - body < 2)
			return;
		ND_PRINT(" prio=%d", get_u8(body + 1));
		if (ep - body < 4)
			return;
		ND_PRINT(" holdtime=");
		relts_print(get_be16(body + 2));
		body += 4;
		if (body >= ep)
			return;
		ND_PRINT(" RP=");
		advance = pimv2_addr_print(ndo, body, pimv2_unicast, 0);
		if (advance < 0) {
			ND_PRINT("...");
			return;
		}
		body += advance;
		// The prefix count is a claim from the packet, so reaching ep also ends the loop.
		for (u_int i = 0; i < pfxcnt && body < ep; i++) {
			ND_PRINT(" Group%u=", i);
			advance = pimv2_addr_print(ndo, body, pimv2_group, 0);
			if (advance < 0) {
				ND_PRINT("...");
				return;
			}
			body += advance;
		}
		break;
	}
	case PIMV2_TYPE_PRUNE_REFRESH:
		ND_PRINT(" src=");
		advance = pimv2_addr_print(ndo, body, pimv2_unicast, 0);
		if (advance < 0) {
			ND_PRINT("...");
			return;
		}
		body += advance;
		ND_PRINT(" grp=");
		advance = pimv2_addr_print(ndo, body, pimv2_group, 0);
		if (advance < 0) {
			ND_PRINT("...");
			return;
		}
		body += advance;
		ND_PRINT(" forwarder=");
		advance = pimv2_addr_print(ndo, body, pimv2_unicast, 0);
		if (advance < 0) {
			ND_PRINT("...");
			return;
		}
		body += advance;
		if (!have_bytes(ndo, body, 2))
			return nd_trunc(ndo, "[|pim]");
		ND_PRINT(" TUNR ");
		relts_print(get_be16(body));
		break;
	default:
		break;
	}
}

void pim_print(const u_char *bp, u_int len, u_int cksum)
{
	netdissect_options *ndo = gndo;

	// Makes sure that the first byte is there, as the version and type below are read without
	// another check.
	if (bp >= ndo->ndo_snapend)
		return;
	u_int version = get_u8(bp) >> 4;
	// Other versions get one line without a type name, because the type table and the decoders
	// below fit version 2 alone.
	if (version != 2) {
		ND_PRINT("PIMv%u, length %u", version, len);
		return;
	}
	const char *name = tok2str(pimv2_type_values, "Unknown Type", get_u8(bp) & 0x0f);
	if (!ndo->ndo_vflag) {
		ND_PRINT("PIMv%u, %s, length %u", version, name, len);
		return;
	}
	ND_PRINT("PIMv%u, length %u\n\t%s", version, len, name);
	pimv2_print(ndo, bp, len, cksum);
}

/* ---- PIMv1 ---------------------------------------------------------------- */

/* The join/prune body of PIMv1; false when it ended at the truncation marker. */
static bool pimv1_join_prune_print(netdissect_options *ndo, const u_char *bp,
    [[maybe_unused]] u_int len)
{
	/* one group with exactly one source: the short form */
	if (have_bytes(ndo, bp, 30) && get_u8(bp + 11) == 1) {
		// The 30 bytes tested above are 12 of header, 12 for the group with its mask and counts,
		// and 6 for the single source at offset 24.
		u_int njoin = get_be16(bp + 20);
		u_int nprune = get_be16(bp + 22);
		// With any other total nothing has been printed yet, and the general form below starts
		// again from bp.
		if (njoin + nprune == 1) {
			ND_PRINT(" RPF %s ", ipaddr_string(bp));
			u_int hold = get_be16(bp + 6);
			// A hold time of 180 is left out of the short form, so just a differing value is
			// shown.
			if (hold != 180) {
				ND_PRINT("Hold ");
				relts_print((int)hold);
			}
			// The second source byte packs two flags above a 6-bit mask length: 0xe0 is WC, RP and
			// /32.
			ND_PRINT("%s (%s/%d, %s", njoin ? "Join" : "Prune", ipaddr_string(bp + 26),
			    get_u8(bp + 25) & 0x3f, ipaddr_string(bp + 12));
			if (get_be32(bp + 16) != 0xffffffff)
				ND_PRINT("/%s", ipaddr_string(bp + 16));
			ND_PRINT(") %s%s %s", (get_u8(bp + 24) & 0x01) ? "Sparse" : "Dense",
			    (get_u8(bp + 25) & 0x80) ? " WC" : "",
			    (get_u8(bp + 25) & 0x40) ? "RP" : "SPT");
			return true;
		}
	}

	if (!have_bytes(ndo, bp, 4))
		return false;
	if (ndo->ndo_vflag > 1)
		ND_PRINT("\n");
	ND_PRINT(" Upstream Nbr: %s", ipaddr_string(bp));
	if (!have_bytes(ndo, bp + 6, 2))
		return false;
	if (ndo->ndo_vflag > 1)
		ND_PRINT("\n");
	ND_PRINT(" Hold time: ");
	relts_print(get_be16(bp + 6));
	// Below this verbosity the output ends with the hold time, and the groups are not listed in
	// the general form.
	if (ndo->ndo_vflag < 2)
		return true;

	bp += 8;
	if (!have_bytes(ndo, bp, 4))
		return false;
	// The group count is at offset 11 of the body: 8 bytes were skipped above and 3 more come
	// before it.
	u_int ngroups = get_u8(bp + 3);
	bp += 4;
	/* each group and each source moves on, and everything is checked as captured */
	while (ngroups-- > 0) {
		if (!have_bytes(ndo, bp, 4))
			return false;
		ND_PRINT("\n\tGroup: %s", ipaddr_string(bp));
		if (!have_bytes(ndo, bp + 4, 4))
			return false;
		if (get_be32(bp + 4) != 0xffffffff)
			ND_PRINT("/%s", ipaddr_string(bp + 4));
		if (!have_bytes(ndo, bp + 8, 4))
			return false;
		u_int njoin = get_be16(bp + 8);
		u_int nprune = get_be16(bp + 10);
		ND_PRINT(" joined: %d pruned: %d", (int)njoin, (int)nprune);
		bp += 12;
		// One loop covers both lists: the first njoin sources are joins and the rest prunes. The
		// sum of two 16-bit counts fits in u_int.
		for (u_int n = 0; n < njoin + nprune; n++, bp += 6) {
			if (!have_bytes(ndo, bp, 6))
				return false;
			u_int b0 = get_u8(bp), b1 = get_u8(bp + 1);
			ND_PRINT("\n\t%s %s%s%s%s/%d", n < njoin ? "Join " : "Prune",
			    (b0 & 0x01) ? "Sparse " : "Dense ", (b1 & 0x80) ? "WC " : "",
			    (b1 & 0x40) ? "RP " : "SPT ", ipaddr_string(bp + 2), b1 & 0x3f);
		}
	}
	return true;
}

void pimv1_print(const u_char *bp, u_int len)
{
	netdissect_options *ndo = gndo;

	if (bp >= ndo->ndo_snapend)
		return;
	if (!have_bytes(ndo, bp + 1, 1))
		return nd_trunc(ndo, "[|pim]");

	// Turned to false where bytes are missing. The cases then break out of the switch, so the
	// marker is written once below and the version is not looked at.
	bool ok = true;
	u_int body_len = len > 8 ? len - 8 : 0;
	switch (get_u8(bp + 1)) {
	case PIMV1_TYPE_QUERY:
		ND_PRINT(" Query");
		// A query cut before its mode byte simply prints no mode.
		if (have_bytes(ndo, bp + 8, 1)) {
			switch (get_u8(bp + 8) >> 4) {
			case 0:
				ND_PRINT(" Dense-mode");
				break;
			case 1:
				ND_PRINT(" Sparse-mode");
				break;
			case 2:
				ND_PRINT(" Sparse-Dense-mode");
				break;
			default:
				ND_PRINT(" mode-%d", get_u8(bp + 8) >> 4);
				break;
			}
		}
		if (ndo->ndo_vflag) {
			// This break leaves the outer switch, whereas those above ended just the switch on the
			// mode.
			if (!have_bytes(ndo, bp + 10, 2)) {
				ok = false;
				break;
			}
			ND_PRINT(" (Hold-time ");
			relts_print(get_be16(bp + 10));
			ND_PRINT(")");
		}
		break;
	case PIMV1_TYPE_REGISTER:
		ND_PRINT(" Register");
		// The inner IPv4 header starts at offset 8, so its addresses are at 8 + 12 = 20 and 24,
		// and the 20 bytes tested reach exactly to their end.
		if (!have_bytes(ndo, bp + 8, 20)) {
			ok = false;
			break;
		}
		ND_PRINT(" for %s > %s", ipaddr_string(bp + 20), ipaddr_string(bp + 24));
		break;
	case PIMV1_TYPE_REGISTER_STOP:
		ND_PRINT(" Register-Stop");
		if (!have_bytes(ndo, bp, 16)) {
			ok = false;
			break;
		}
		ND_PRINT(" for %s > %s", ipaddr_string(bp + 8), ipaddr_string(bp + 12));
		break;
	case PIMV1_TYPE_JOIN_PRUNE:
		ND_PRINT(" Join/Prune");
		if (ndo->ndo_vflag)
			ok = pimv1_join_prune_print(ndo, bp + 8, body_len);
		break;
	case PIMV1_TYPE_RP_REACHABILITY:
		ND_PRINT(" RP-reachable");
		if (ndo->ndo_vflag) {
			// The 24 bytes cover the last field read, the hold time at offset 22.
			if (!have_bytes(ndo, bp, 24)) {
				ok = false;
				break;
			}
			ND_PRINT(" group %s", ipaddr_string(bp + 8));
			// A mask of all ones names a single address and is not printed.
			if (get_be32(bp + 12) != 0xffffffff)
				ND_PRINT("/%s", ipaddr_string(bp + 12));
			ND_PRINT(" RP %s hold ", ipaddr_string(bp + 16));
			relts_print(get_be16(bp + 22));
		}
		break;
	case PIMV1_TYPE_ASSERT:
		ND_PRINT(" Assert");
		if (!have_bytes(ndo, bp, 20)) {
			ok = false;
			break;
		}
		ND_PRINT(" for %s > %s", ipaddr_string(bp + 16), ipaddr_string(bp + 8));
		if (get_be32(bp + 12) != 0xffffffff)
			ND_PRINT("/%s", ipaddr_string(bp + 12));
		// A second check, so an assert cut after its addresses still shows them before the marker.
		if (!have_bytes(ndo, bp, 28)) {
			ok = false;
			break;
		}
		// As in the version 2 assert, the top bit tells the tree and the other 31 bits are the
		// preference.
		ND_PRINT(" %s pref %d metric %d", (get_u8(bp + 20) & 0x80) ? "RP-tree" : "SPT",
		    (int)(get_be32(bp + 20) & 0x7fffffff), (int)get_be32(bp + 24));
		break;
	case PIMV1_TYPE_GRAFT:
	case PIMV1_TYPE_GRAFT_ACK:
		ND_PRINT("%s", get_u8(bp + 1) == PIMV1_TYPE_GRAFT ? " Graft" : " Graft-ACK");
		if (ndo->ndo_vflag)
			ok = pimv1_join_prune_print(ndo, bp + 8, body_len);
		break;
	case PIMV1_TYPE_MODE:
		ND_PRINT(" Mode");
		break;
	default:
		ND_PRINT(" [type %d]", get_u8(bp + 1));
		break;
	}
	// The version is in the high four bits of byte 4. It is tested last and printed only when it
	// is not 1.
	if (!ok || !have_bytes(ndo, bp + 4, 1))
		return nd_trunc(ndo, "[|pim]");
	if ((get_u8(bp + 4) >> 4) != 1)
		ND_PRINT(" [v%d]", get_u8(bp + 4) >> 4);
}

/* ---- Auto-RP -------------------------------------------------------------- */

/*
 * Cisco Auto-RP (UDP port 496): an 8-byte header with the number of RP
 * entries and the hold time, then each RP with its group entries.
 */
void cisco_autorp_print(const u_char *bp, [[maybe_unused]] u_int len)
{
	netdissect_options *ndo = gndo;

	// The first four bytes are tested in two steps, so a packet of a single byte still shows its
	// type.
	if (!have_bytes(ndo, bp, 1))
		return nd_trunc(ndo, "[|autorp]");
	ND_PRINT(" auto-rp ");
	u_int type = get_u8(bp);
	switch (type) {
	case AUTORP_CANDIDATE_ADVERT:
		ND_PRINT("candidate-advert");
		break;
	case AUTORP_MAPPING:
		ND_PRINT("mapping");
		break;
	default:
		ND_PRINT("type-0x%02x", type);
		break;
	}
	if (!have_bytes(ndo, bp + 1, 3))
		return nd_trunc(ndo, "[|autorp]");
	u_int numrps = get_u8(bp + 1);
	u_int hold = get_be16(bp + 2);
	ND_PRINT(" Hold ");
	// A hold time of 0 means that the entry does not expire.
	if (hold == 0)
		ND_PRINT("FOREVER");
	else
		relts_print((int)hold);
	// Steps over the whole header; its last 4 bytes are not read.
	bp += 8;

	/* every RP and group entry is checked as captured before it is read */
	while (numrps-- > 0) {
		if (!have_bytes(ndo, bp, 4))
			return nd_trunc(ndo, "[|autorp]");
		ND_PRINT(" RP %s", ipaddr_string(bp));
		if (!have_bytes(ndo, bp + 4, 1))
			return nd_trunc(ndo, "[|autorp]");
		u_int vers = get_u8(bp + 4);
		// The low two bits form a set of PIM versions: 1 is version 1, 2 is version 2 and 3 is
		// both.
		switch (vers & 0x3) {
		case 0:
			ND_PRINT(" PIMv?");
			break;
		case 1:
			ND_PRINT(" PIMv1");
			break;
		case 2:
			ND_PRINT(" PIMv2");
			break;
		default:
			ND_PRINT(" PIMv1+2");
			break;
		}
		if (vers & 0xfc)
			ND_PRINT(" [rsvd=0x%02x]", vers & 0xfc);
		if (!have_bytes(ndo, bp + 5, 1))
			return nd_trunc(ndo, "[|autorp]");
		// The 6 bytes of an RP are its address, the version byte and this count. With a count of 0
		// the next RP follows at once.
		u_int nentries = get_u8(bp + 5);
		bp += 6;
		// A space comes before the first group of an RP and a comma before the later ones.
		char sep = ' ';
		while (nentries-- > 0) {
			if (!have_bytes(ndo, bp, 6))
				return nd_trunc(ndo, "[|autorp]");
			// A group entry is 6 bytes: flags, mask length and address. Bit 0x01 puts "!" before
			// the address, 0x02 adds bidir, and the remaining bits are shown in hex.
			u_int flags = get_u8(bp);
			ND_PRINT("%c%s%s/%d", sep, (flags & 0x01) ? "!" : "", ipaddr_string(bp + 2),
			    get_u8(bp + 1));
			if (flags & 0x02)
				ND_PRINT(" bidir");
			if (flags & 0xfc)
				ND_PRINT("[rsvd=0x%02x]", flags & 0xfc);
			sep = ',';
			bp += 6;
		}
	}
}

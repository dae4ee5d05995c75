/*
 * OSPF for IPv6, version 3 (RFC 5340), with the traffic engineering
 * (RFC 5329) and grace (RFC 5187) LSAs, whose bodies the OSPFv2 printer
 * decodes.
 *
 *   +--------+--------+-----------------+
 *   | version|  type  |  packet length  |
 *   +--------+--------+-----------------+
 *   |             router ID             |
 *   +-----------------------------------+
 *   |              area ID              |
 *   +-----------------+--------+--------+
 *   |    checksum     |instance|  rsvd  |
 *   +-----------------+--------+--------+
 *
 * Each LSA is decoded with the captured end lowered to the LSA's own end,
 * so a count or length that claims more than the LSA holds ends in the
 * truncation marker.
 */
#include <string.h>

#include "netdissect.h"
#include "tok-check.h"

// Prints OSPFv3 packets: a single summary line by default, and a full decode when ndo_vflag is
// set. ospf6_print checks the length, prints the common header and hands a version 3 packet to
// ospf6_decode_v3, which picks the body layout by packet type. LS-Updates go on to
// ospf6_print_lsa, which prints the LSA header and chooses a body decoder by LS type; several of
// those share the prefix printers. Below the entry point a nonzero result means that bytes were
// missing, and it is passed up so that the marker is written in one place.
static const char tstr[] = " [|ospf3]";

#define OSPF6_HDRLEN 16
// The length field inside an LSA header counts these 20 bytes too, so a body has length - 20 bytes
// and a length under 20 cannot be valid.
#define OSPF6_LSA_HDRLEN 20

enum {
	OSPF_TYPE_HELLO = 1,
	OSPF_TYPE_DD = 2,
	OSPF_TYPE_LS_REQ = 3,
	OSPF_TYPE_LS_UPDATE = 4,
	OSPF_TYPE_LS_ACK = 5,
};

/* The parts of an LS type. */
#define LS_TYPE_U_BIT 0x8000
// Two bits give four values: 0x0000, 0x2000 and 0x4000 are named below, and 0x6000 prints as
// Unknown.
#define LS_SCOPE_MASK 0x6000
// What remains without the U bit and the scope: 0x2009 splits into scope 0x2000 and type 9, an
// intra-area prefix LSA.
#define LS_TYPE_MASK 0x1fff

enum {
	LS_TYPE_ROUTER = 1,
	LS_TYPE_NETWORK = 2,
	LS_TYPE_INTER_AP = 3,
	LS_TYPE_INTER_AR = 4,
	LS_TYPE_ASE = 5,
	LS_TYPE_GROUP = 6,
	LS_TYPE_NSSA = 7,
	LS_TYPE_LINK = 8,
	LS_TYPE_INTRA_AP = 9,
	LS_TYPE_INTRA_ATE = 10,
	LS_TYPE_GRACE = 11,
};

#define LS_SCOPE_LINKLOCAL 0x0000
#define LS_SCOPE_AREA 0x2000
#define LS_SCOPE_AS 0x4000

/* The bodies decoded, by the whole LS type (scope included). */
#define LSA_ROUTER (LS_SCOPE_AREA | LS_TYPE_ROUTER)
#define LSA_NETWORK (LS_SCOPE_AREA | LS_TYPE_NETWORK)
#define LSA_INTER_AP (LS_SCOPE_AREA | LS_TYPE_INTER_AP)
#define LSA_ASE (LS_SCOPE_AS | LS_TYPE_ASE)
#define LSA_LINK (LS_SCOPE_LINKLOCAL | LS_TYPE_LINK)
#define LSA_INTRA_AP (LS_SCOPE_AREA | LS_TYPE_INTRA_AP)
#define LSA_INTRA_ATE (LS_SCOPE_LINKLOCAL | LS_TYPE_INTRA_ATE)
#define LSA_GRACE (LS_SCOPE_LINKLOCAL | LS_TYPE_GRACE)

/* Router links. */
enum {
	RLA_TYPE_ROUTER = 1,
	RLA_TYPE_TRANSIT = 2,
	RLA_TYPE_VIRTUAL = 4,
};

/* Flags of the AS-external word. */
#define ASLA_FLAG_EXTERNAL 0x04000000u
#define ASLA_FLAG_FWDADDR 0x02000000u
#define ASLA_FLAG_ROUTETAG 0x01000000u
// The metric fills the low 24 bits of the word that also holds the flags above, so 0x02000014 is
// the forwarding-address flag with metric 20.
#define ASLA_MASK_METRIC 0x00ffffffu

/* ---- Tables ----------------------------------------------------------------- */

static constexpr struct tok ospf6_type_values[] = {
	{ OSPF_TYPE_HELLO, "Hello" },
	{ OSPF_TYPE_DD, "Database Description" },
	{ OSPF_TYPE_LS_REQ, "LS-Request" },
	{ OSPF_TYPE_LS_UPDATE, "LS-Update" },
	{ OSPF_TYPE_LS_ACK, "LS-Ack" },
	{ 0, NULL }
};

static constexpr struct tok ospf6_lsa_values[] = {
	{ LS_TYPE_ROUTER, "Router" },
	{ LS_TYPE_NETWORK, "Network" },
	{ LS_TYPE_INTER_AP, "Inter-Area Prefix" },
	{ LS_TYPE_INTER_AR, "Inter-Area Router" },
	{ LS_TYPE_ASE, "External" },
	{ LS_TYPE_GROUP, "Multicast Group" },
	{ LS_TYPE_NSSA, "NSSA" },
	{ LS_TYPE_LINK, "Link" },
	{ LS_TYPE_INTRA_AP, "Intra-Area Prefix" },
	{ LS_TYPE_INTRA_ATE, "Intra-Area TE" },
	{ LS_TYPE_GRACE, "Grace" },
	{ 0, NULL }
};

// Link Local has key 0, the same as the closing entry, so the end of the table is marked by the
// NULL string and not by the key.
static constexpr struct tok ospf6_ls_scope_values[] = {
	{ LS_SCOPE_LINKLOCAL, "Link Local" },
	{ LS_SCOPE_AREA, "Area Local" },
	{ LS_SCOPE_AS, "Domain Wide" },
	{ 0, NULL }
};

static constexpr struct tok ospf6_dd_flag_values[] = {
	{ 4, "Init" },
	{ 2, "More" },
	{ 1, "Master" },
	{ 0, NULL }
};

static constexpr struct tok ospf6_lsa_prefix_option_values[] = {
	{ 1, "No Unicast" },
	{ 2, "Local address" },
	{ 4, "Multicast" },
	{ 8, "Propagate" },
	{ 16, "Down" },
	{ 0, NULL }
};

static constexpr struct tok ospf6_option_values[] = {
	{ 1, "V6" },
	{ 2, "External" },
	{ 4, "Multicast" },
	{ 8, "NSSA" },
	{ 16, "Router" },
	{ 32, "Demand Circuit" },
	{ 0, NULL }
};

static constexpr struct tok ospf6_rla_flag_values[] = {
	{ 1, "ABR" },
	{ 2, "External" },
	{ 4, "Virtual-Link Endpoint" },
	{ 8, "Wildcard Receiver" },
	{ 16, "NSSA Translator" },
	{ 0, NULL }
};

// The casts fit the table's int keys; these flags lie below bit 31, so their values stay the same.
static constexpr struct tok ospf6_asla_flag_values[] = {
	{ (int)ASLA_FLAG_EXTERNAL, "External Type 2" },
	{ (int)ASLA_FLAG_FWDADDR, "Fforwarding" },
	{ (int)ASLA_FLAG_ROUTETAG, "Tag" },
	{ 0, NULL }
};

// Tables searched for an exact value need distinct keys, or the later of two equal entries could
// not be found.
static_assert(tok_keys_unique(ospf6_type_values));
static_assert(tok_keys_unique(ospf6_lsa_values));
static_assert(tok_keys_unique(ospf6_ls_scope_values));
// Tables given to bittok2str are tested flag by flag, so two entries must not share a bit.
static_assert(tok_bits_disjoint(ospf6_dd_flag_values));
static_assert(tok_bits_disjoint(ospf6_lsa_prefix_option_values));
static_assert(tok_bits_disjoint(ospf6_option_values));
static_assert(tok_bits_disjoint(ospf6_rla_flag_values));
static_assert(tok_bits_disjoint(ospf6_asla_flag_values));

/* ---- Helpers ---------------------------------------------------------------- */

static void ospf6_print_ls_type(u_int ls_type, const u_char *ls_stateid)
{
	// Takes the 16-bit type apart: 0xa009 prints type 9, the area scope 0x2000 and ", transitive"
	// for the U bit. The caller must have checked the 4 bytes at ls_stateid.
	nd_printf("\n\t    %s LSA (%d), %s Scope%s, LSA-ID %s",
	    tok2str(ospf6_lsa_values, "Unknown", (int)(ls_type & LS_TYPE_MASK)),
	    (int)(ls_type & LS_TYPE_MASK),
	    tok2str(ospf6_ls_scope_values, "Unknown", (int)(ls_type & LS_SCOPE_MASK)),
	    (ls_type & LS_TYPE_U_BIT) ? ", transitive" : "", getname(ls_stateid));
}

/*
 * One prefix: length, options, a 16-bit field, and the prefix in whole
 * 32-bit words.  Returns the bytes used, or -1.
 */
static int ospf6_print_lsaprefix(const u_char *lsp, u_int lsa_length)
{
	// Starts as zeros because the packet carries just the words the prefix length needs, while
	// getname6 takes a full 16-byte address.
	u_char prefix[16] = {};

	// Testing lsa_length first also keeps lsa_length - 4 below from wrapping around.
	if (lsa_length < 4 || !have_bytes(lsp, 4))
		return -1;
	u_int plen = get_u8(lsp);
	// This limit protects the copy as well: 128 bits need 16 bytes, exactly the size of prefix,
	// and a longer prefix would overrun it.
	if (plen > 128) {
		nd_printf(" bogus prefixlen /%u", plen);
		return -1;
	}
	// Rounds the bits up to whole 32-bit words, in bytes: /48 gives 79 / 8 = 9, masked to 8; /65
	// gives 96 / 8 = 12; /0 gives 3, masked to 0.
	u_int wordlen = ((plen + 31) / 8) & ~3u;
	if (wordlen > lsa_length - 4 || !have_bytes(lsp + 4, wordlen))
		return -1;
	memcpy(prefix, lsp + 4, wordlen);
	nd_printf("\n\t\t%s/%u", getname6(prefix), plen);
	if (get_u8(lsp + 1) != 0)
		nd_printf(", Options [%s]",
		    bittok2str(ospf6_lsa_prefix_option_values, "none", get_u8(lsp + 1)));
	nd_printf(", metric %u", get_be16(lsp + 2));
	return (int)(4 + wordlen);
}

/* count prefixes (all that fit when count is negative); 1 on truncation. */
static int ospf6_print_prefixes(const u_char *p, u_int left, long count)
{
	// With a negative count the loop must end with left at exactly 0, so a few stray bytes at the
	// end are reported as truncation. A count higher than the LSA holds runs left down to 0 and
	// then fails in ospf6_print_lsaprefix.
	for (long i = 0; count < 0 ? left > 0 : i < count; i++) {
		int used = ospf6_print_lsaprefix(p, left);
		if (used < 0)
			return 1;
		p += used;
		// Cannot wrap, because ospf6_print_lsaprefix returns no more than the left it was given.
		left -= (u_int)used;
	}
	return 0;
}

/* The 20-byte LSA header; 1 when it was not captured. */
static int ospf6_print_lshdr(const u_char *lshp)
{
	// Callers read the length at offset 18 after this returns 0 without testing it again, so the
	// check has to cover the whole header.
	if (!have_bytes(lshp, OSPF6_LSA_HDRLEN))
		return 1;
	nd_printf("\n\t  Advertising Router %s, seq 0x%08x, age %us, length %u", getname(lshp + 8),
	    get_be32(lshp + 12), get_be16(lshp), get_be16(lshp + 18) - OSPF6_LSA_HDRLEN);
	ospf6_print_ls_type(get_be16(lshp + 2), lshp + 4);
	return 0;
}

// Prints the flags and options word, then 16-byte link descriptions until left is used up. A
// remainder shorter than 16 bytes counts as truncation.
static int ospf6_print_router_lsa(const u_char *body, u_int left)
{
	if (left < 4 || !have_bytes(body, 4))
		return 1;
	// The top byte of this word holds the router flags printed next. The option keys go no higher
	// than 32, so those flags cannot show up as options.
	nd_printf("\n\t      Options [%s]", bittok2str(ospf6_option_values, "none", (int)get_be32(body)));
	nd_printf(", RLA-Flags [%s]", bittok2str(ospf6_rla_flag_values, "none", get_u8(body)));
	const u_char *rlp = body + 4;
	left -= 4;
	while (left > 0) {
		if (left < 16 || !have_bytes(rlp, 16))
			return 1;
		u_int type = get_u8(rlp);
		switch (type) {
		case RLA_TYPE_VIRTUAL:
			nd_printf("\n\t      Virtual Link: Neighbor Router-ID %s"
			       "\n\t      Neighbor Interface-ID %s, Interface %s",
			    getname(rlp + 12), getname(rlp + 8), getname(rlp + 4));
			break;
		case RLA_TYPE_ROUTER:
			nd_printf("\n\t      Neighbor Router-ID %s"
			       "\n\t      Neighbor Interface-ID %s, Interface %s",
			    getname(rlp + 12), getname(rlp + 8), getname(rlp + 4));
			break;
		case RLA_TYPE_TRANSIT:
			nd_printf("\n\t      Neighbor Network-ID %s"
			       "\n\t      Neighbor Interface-ID %s, Interface %s",
			    getname(rlp + 12), getname(rlp + 8), getname(rlp + 4));
			break;
		// Ends the list with 0, so the links after an unknown type are left out but no marker is
		// written.
		default:
			nd_printf("\n\t      Unknown Router Links Type 0x%02x", type);
			return 0;
		}
		nd_printf(", metric %d", get_be16(rlp + 2));
		rlp += 16;
		left -= 16;
	}
	return 0;
}

// The fields after the prefix are optional and carry no tag of their own. Their order is fixed:
// forwarding address, route tag, referenced link state ID. p and left must therefore move past
// each one that is present, or the next would be read from the wrong place.
static int ospf6_print_external_lsa(const u_char *body, u_int left)
{
	if (left < 4 || !have_bytes(body, 4))
		return 1;
	uint32_t flags = get_be32(body);
	nd_printf("\n\t     Flags [%s]", bittok2str(ospf6_asla_flag_values, "none", (int)flags));
	nd_printf(" metric %u", flags & ASLA_MASK_METRIC);
	const u_char *p = body + 4;
	left -= 4;
	int used = ospf6_print_lsaprefix(p, left);
	if (used < 0)
		return 1;
	// Read before p moves on, because it sits in the prefix's own 16-bit field. A nonzero value
	// means that a referenced link state ID ends the LSA.
	u_int ref_ls_type = get_be16(p + 2);
	p += used;
	left -= (u_int)used;

	if (flags & ASLA_FLAG_FWDADDR) {
		if (left < 16 || !have_bytes(p, 16))
			return 1;
		nd_printf(" forward %s", getname6(p));
		p += 16;
		left -= 16;
	}
	if (flags & ASLA_FLAG_ROUTETAG) {
		if (left < 4 || !have_bytes(p, 4))
			return 1;
		nd_printf(" tag %s", getname(p));
		p += 4;
		left -= 4;
	}
	if (ref_ls_type != 0) {
		if (left < 4 || !have_bytes(p, 4))
			return 1;
		nd_printf(" RefLSID: %s", getname(p));
	}
	return 0;
}

/* One LSA; 1 on truncation. */
static int ospf6_print_lsa(const u_char *lsap)
{
	if (ospf6_print_lshdr(lsap))
		return 1;
	u_int length = get_be16(lsap + 18);
	// A smaller length would make left wrap around, and a length of 0 would keep the LS-Update
	// loop on the same LSA.
	if (length < OSPF6_LSA_HDRLEN)
		return 1;
	// Lasts until this function returns, whichever case does so, and the LS-Update loop then steps
	// to the next LSA under the outer end.
	const nd_snapend_bound bound(lsap, length);
	const u_char *body = lsap + OSPF6_LSA_HDRLEN;
	u_int left = length - OSPF6_LSA_HDRLEN;

	// Compares all 16 bits, so a known type number under another scope or with the U bit set
	// reaches the default and is dumped in hex. So do types such as NSSA, which have a name above
	// but no body decoder.
	switch (get_be16(lsap + 2)) {
	case LSA_ROUTER:
		return ospf6_print_router_lsa(body, left);

	case LSA_NETWORK:
		if (left < 4 || !have_bytes(body, 4))
			return 1;
		nd_printf("\n\t      Options [%s]",
		    bittok2str(ospf6_option_values, "none", (int)get_be32(body)));
		nd_printf("\n\t      Connected Routers:");
		// left still counts the 4 option bytes, hence the limits of 4 and 8: a body of 12 bytes
		// gives two routers, with left at 12 and then 8, and stops at 4.
		for (const u_char *ap = body + 4; left > 4; ap += 4, left -= 4) {
			/* a router ID needs the 4 bytes after the options and those before it */
			if (left < 8 || !have_bytes(ap, 4))
				return 1;
			nd_printf("\n\t\t%s", getname(ap));
		}
		return 0;

	case LSA_INTER_AP:
		if (left < 4 || !have_bytes(body, 4))
			return 1;
		nd_printf(", metric %u", get_be32(body) & ASLA_MASK_METRIC);
		return ospf6_print_prefixes(body + 4, left - 4, -1);

	case LSA_ASE:
		return ospf6_print_external_lsa(body, left);

	case LSA_LINK:
		if (left < 4 || !have_bytes(body, 4))
			return 1;
		nd_printf("\n\t      Options [%s]",
		    bittok2str(ospf6_option_values, "none", (int)get_be32(body)));
		// Tested apart from the options word, so an LSA cut after its first 4 bytes still shows
		// its options.
		if (left < 24 || !have_bytes(body, 24))
			return 1;
		// The priority is the top byte of the options word.
		nd_printf("\n\t      Priority %d, Link-local address %s, Prefixes %d:", get_u8(body),
		    getname6(body + 4), (int)get_be32(body + 20));
		return ospf6_print_prefixes(body + 24, left - 24, (long)get_be32(body + 20));

	case LSA_INTRA_AP:
		if (left < 12 || !have_bytes(body, 12))
			return 1;
		// These prefixes are tied to another LSA, whose type and ID are printed here in the form
		// used for LSA headers.
		ospf6_print_ls_type(get_be16(body + 2), body + 4);
		nd_printf("\n\t      Prefixes %d:", get_be16(body));
		return ospf6_print_prefixes(body + 12, left - 12, get_be16(body));

	case LSA_INTRA_ATE:
		// The printers shared with OSPFv2 report failure as a negative number, which becomes this
		// function's 1.
		return ospf_print_te_lsa(body, left) < 0;

	case LSA_GRACE:
		return ospf_print_grace_lsa(body, left) < 0;

	default:
		return !print_unknown_data(body, "\n\t      ", (int)left);
	}
}

/* LSA headers one after another until one was not captured. */
static void ospf6_print_lshdrs(const u_char *lshp, const u_char *dataend)
{
	// dataend follows from the packet length and can lie beyond the captured bytes, so the check
	// in ospf6_print_lshdr may end the loop first.
	for (; lshp < dataend; lshp += OSPF6_LSA_HDRLEN)
		if (ospf6_print_lshdr(lshp))
			return;
}

/* The body by packet type: 0, or 1 when something was not captured. */
static int ospf6_decode_v3(const u_char *op, const u_char *dataend)
{
	// Needs no check of its own, as ospf6_print has tested the 16 header bytes.
	switch (get_u8(op + 1)) {
	case OSPF_TYPE_HELLO: {
		if (!have_bytes(op + 16, 20))
			return 1;
		// Reads the word at offset 20, whose top byte is the priority printed below.
		nd_printf("\n\tOptions [%s]",
		    bittok2str(ospf6_option_values, "none", (int)get_be32(op + 20)));
		nd_printf("\n\t  Hello Timer %us, Dead Timer %us, Interface-ID %s, Priority %u",
		    get_be16(op + 24), get_be16(op + 26), getname(op + 16), get_u8(op + 20));
		if (get_be32(op + 28) != 0)
			nd_printf("\n\t  Designated Router %s", getname(op + 28));
		if (get_be32(op + 32) != 0)
			nd_printf(", Backup Designated Router %s", getname(op + 32));
		nd_printf("\n\t  Neighbor List:");
		// There is no neighbor count; 4-byte router IDs fill the packet up to dataend.
		for (const u_char *ap = op + 36; ap < dataend; ap += 4) {
			if (!have_bytes(ap, 4))
				return 1;
			nd_printf("\n\t    %s", getname(ap));
		}
		return 0;
	}

	case OSPF_TYPE_DD:
		if (!have_bytes(op + 16, 12))
			return 1;
		nd_printf("\n\tOptions [%s]",
		    bittok2str(ospf6_option_values, "none", (int)get_be32(op + 16)));
		nd_printf(", DD Flags [%s]", bittok2str(ospf6_dd_flag_values, "none", get_u8(op + 23)));
		nd_printf(", MTU %u, DD-Sequence 0x%08x", get_be16(op + 20), get_be32(op + 24));
		ospf6_print_lshdrs(op + 28, dataend);
		return 0;

	case OSPF_TYPE_LS_REQ:
		// A request is 12 bytes: the LS type in the second half of the first word, then the link
		// state ID, then the advertising router.
		for (const u_char *lsrp = op + 16; lsrp < dataend; lsrp += 12) {
			if (!have_bytes(lsrp, 12))
				return 1;
			nd_printf("\n\t  Advertising Router %s", getname(lsrp + 8));
			ospf6_print_ls_type(get_be16(lsrp + 2), lsrp + 4);
		}
		return 0;

	case OSPF_TYPE_LS_UPDATE: {
		if (!have_bytes(op + 16, 4))
			return 1;
		uint32_t count = get_be32(op + 16);
		const u_char *lsap = op + 20;
		// The count comes from the packet and may be far too high, but the loop stops at the first
		// LSA that is not fully there.
		for (uint32_t i = 0; i < count; i++) {
			if (ospf6_print_lsa(lsap))
				return 1;
			// The 0 from ospf6_print_lsa guarantees that the length was captured and is at least
			// 20, so the loop moves forward.
			lsap += get_be16(lsap + 18);
		}
		return 0;
	}

	case OSPF_TYPE_LS_ACK:
		ospf6_print_lshdrs(op + 16, dataend);
		return 0;

	default:
		return 0;
	}
}

/* An OSPFv3 packet in an IPv6 datagram (next header 89). */
void ospf6_print(const u_char *bp, u_int length)
{
	if (!have_bytes(bp, 2)) {
		nd_printf("%s", tstr);
		return;
	}
	u_int type = get_u8(bp + 1);
	nd_printf("OSPFv%u, %s, length %d", get_u8(bp),
	    tok2str(ospf6_type_values, "unknown LS-type", (int)type), (int)length);
	// The summary line is complete here. Packet types outside 1 to 5 stop too, as no body layout
	// is known for them.
	if (!gndo->ndo_vflag || type < OSPF_TYPE_HELLO || type > OSPF_TYPE_LS_ACK)
		return;

	if (!have_bytes(bp + 2, 2)) {
		nd_printf("%s", tstr);
		return;
	}
	// The decoder takes length as the end of the packet, so a header that disagrees with it stops
	// the decoding.
	if (get_be16(bp + 2) != length) {
		nd_printf(" [len %d]", get_be16(bp + 2));
		return;
	}
	if (!have_bytes(bp, OSPF6_HDRLEN)) {
		nd_printf("%s", tstr);
		return;
	}
	nd_printf("\n\tRouter-ID %s", getname(bp + 4));
	if (get_be32(bp + 8) != 0)
		nd_printf(", Area %s", getname(bp + 8));
	else
		nd_printf(", Backbone Area");
	if (get_u8(bp + 14) != 0)
		nd_printf(", Instance %u", get_u8(bp + 14));

	// Tested after the header fields are printed, so another version still shows its router and
	// area but no body.
	if (get_u8(bp) != 3) {
		nd_printf(" ospf [version %d]", get_u8(bp));
		return;
	}
	if (ospf6_decode_v3(bp, bp + length))
		nd_printf("%s", tstr);
}

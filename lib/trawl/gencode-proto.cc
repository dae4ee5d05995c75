/*
 * Filter compiler: the primitives of the filter language. Hosts and networks
 * (IPv4, IPv6, DECnet, link-layer), ports and port ranges, protocol numbers
 * and chains, protocol keywords, broadcast and multicast, direction of
 * travel, VLAN/MPLS/PPPoE, 802.11 fields, ATM and MTP2/MTP3 fields.
 */
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "gencode.h"
#include "gencode-int.h"
#include "nametoaddr.h"

// Next-header value 59 of IPv6, "no next header"; the chain walk stops on it. The trailing
// underscore keeps it apart from the system header's own constant.
#define IPPROTO_NONE_ 59

/* OSI network-layer protocol identifiers. */
#define ISO8473_CLNP 0x81
// These identifiers are the first byte of the OSI network header, which gen_proto() compares for
// Q_ISO.
#define ISO9542_ESIS 0x82
#define ISO10589_ISIS 0x83

/* IS-IS PDU types. */
#define ISIS_L1_LAN_IIH 15
// The PDU types are compared as a whole byte at offset 4 of the IS-IS header, by gen_proto() for
// Q_ISIS.
#define ISIS_L2_LAN_IIH 16
#define ISIS_PTP_IIH 17
#define ISIS_L1_LSP 18
#define ISIS_L2_LSP 20
#define ISIS_L1_CSNP 24
#define ISIS_L2_CSNP 25
#define ISIS_L1_PSNP 26
#define ISIS_L2_PSNP 27

// Link-layer broadcast addresses: six bytes of ones for MAC links, the single byte 0 for ARCnet.
static const unsigned char ebroadcast[6] = { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff };
static const unsigned char abroadcast[1] = { 0x00 };

/* Name of a protocol qualifier as it appears in messages. */
static const char *proto_name(int proto)
{
	// Used only to build error texts, so an unlisted qualifier yields "?" instead of failing.
	switch (proto) {
	case Q_LINK: return "link";
	case Q_IP: return "ip";
	case Q_ARP: return "arp";
	case Q_RARP: return "rarp";
	case Q_SCTP: return "sctp";
	case Q_TCP: return "tcp";
	case Q_UDP: return "udp";
	case Q_ICMP: return "icmp";
	case Q_IGMP: return "igmp";
	case Q_IGRP: return "igrp";
	case Q_ATALK: return "atalk";
	case Q_DECNET: return "decnet";
	case Q_LAT: return "lat";
	case Q_SCA: return "sca";
	case Q_MOPRC: return "moprc";
	case Q_MOPDL: return "mopdl";
	case Q_IPV6: return "ip6";
	case Q_ICMPV6: return "icmp6";
	case Q_AH: return "ah";
	case Q_ESP: return "esp";
	case Q_PIM: return "pim";
	case Q_VRRP: return "vrrp";
	case Q_AARP: return "aarp";
	case Q_ISO: return "iso";
	case Q_ESIS: return "esis";
	case Q_ISIS: return "isis";
	case Q_CLNP: return "clnp";
	case Q_STP: return "stp";
	case Q_IPX: return "ipx";
	case Q_NETBEUI: return "netbeui";
	case Q_ISIS_L1: return "l1";
	case Q_ISIS_L2: return "l2";
	case Q_ISIS_IIH: return "iih";
	case Q_ISIS_SNP: return "snp";
	case Q_ISIS_CSNP: return "csnp";
	case Q_ISIS_PSNP: return "psnp";
	case Q_ISIS_LSP: return "lsp";
	case Q_RADIO: return "radio";
	default: return "?";
	}
}

/* The 802.11 address positions mean nothing outside 802.11 addresses. */
[[noreturn]] static void bad_direction(int dir)
{
	// Relies on Q_ADDR1 to Q_ADDR4 being consecutive: Q_ADDR3 - Q_ADDR1 + 1 prints "addr3".
	// Directions other than these get the plain syntax error.
	if (dir >= Q_ADDR1 && dir <= Q_ADDR4)
		bpf_error("'addr%d' and 'address%d' are supported only on 802.11 link-layer addresses",
		    dir - Q_ADDR1 + 1, dir - Q_ADDR1 + 1);
	bpf_error("syntax error in filter expression");
}

/* ---- IPv4, IPv6 and DECnet hosts ------------------------------------------ */

static struct block *gen_hostop(uint32_t addr, uint32_t mask, int dir, int proto, int src_off,
    int dst_off)
{
	// gen_and() and gen_or() merge the first block into the second, and the second then stands for
	// the whole test. That is why the code here returns the second argument, and why the first
	// must not be used again on its own.
	struct block *b0, *b1;
	int offset;

	// One direction picks an offset and drops to the code below the switch. "src and dst" and "src
	// or dst" build the two single tests by recursion and join them; no direction means either
	// one.
	switch (dir) {
	case Q_SRC:
		offset = src_off;
		break;
	case Q_DST:
		offset = dst_off;
		break;
	case Q_AND:
		b0 = gen_hostop(addr, mask, Q_SRC, proto, src_off, dst_off);
		b1 = gen_hostop(addr, mask, Q_DST, proto, src_off, dst_off);
		gen_and(b0, b1);
		return b1;
	case Q_OR:
	case Q_DEFAULT:
		b0 = gen_hostop(addr, mask, Q_SRC, proto, src_off, dst_off);
		b1 = gen_hostop(addr, mask, Q_DST, proto, src_off, dst_off);
		gen_or(b0, b1);
		return b1;
	default:
		bad_direction(dir);
	}
	// The link type is tested first, because the bytes at this offset are an address only when the
	// packet carries this protocol.
	b0 = gen_linktype(proto);
	b1 = gen_mcmp(OR_NET, offset, BPF_W, addr, mask);
	gen_and(b0, b1);
	return b1;
}

// Builds the word from the most significant byte down, so the result does not depend on the host's
// byte order or on the alignment of p. The bytes 20 01 0d b8 give 0x20010db8.
static uint32_t be32_at(const unsigned char *p)
{
	return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The 128-bit form of gen_hostop(): same handling of direction, but an address is four masked word
// comparisons joined by AND. addr and mask both point to 16 bytes in network order.
static struct block *gen_hostop6(const unsigned char *addr, const unsigned char *mask, int dir,
    int proto, int src_off, int dst_off)
{
	struct block *b0, *b1;
	int offset;

	switch (dir) {
	case Q_SRC:
		offset = src_off;
		break;
	case Q_DST:
		offset = dst_off;
		break;
	case Q_AND:
		b0 = gen_hostop6(addr, mask, Q_SRC, proto, src_off, dst_off);
		b1 = gen_hostop6(addr, mask, Q_DST, proto, src_off, dst_off);
		gen_and(b0, b1);
		return b1;
	case Q_OR:
	case Q_DEFAULT:
		b0 = gen_hostop6(addr, mask, Q_SRC, proto, src_off, dst_off);
		b1 = gen_hostop6(addr, mask, Q_DST, proto, src_off, dst_off);
		gen_or(b0, b1);
		return b1;
	default:
		bad_direction(dir);
	}
	/* The last word first: it is the one most likely to differ. */
	b1 = nullptr;
	// i runs 3, 2, 1, 0, so a source address at offset 8 is tested at 20, 16, 12 and 8. Each new
	// test is joined behind the earlier ones and becomes the result so far.
	for (int i = 3; i >= 0; i--) {
		b0 = gen_mcmp(OR_NET, offset + 4 * i, BPF_W, be32_at(addr + 4 * i),
		    be32_at(mask + 4 * i));
		if (b1 != nullptr)
			gen_and(b1, b0);
		b1 = b0;
	}
	// Put in front of the address words, so other protocols are turned away before their bytes are
	// read as an IPv6 address.
	b0 = gen_linktype(proto);
	gen_and(b0, b1);
	return b1;
}

// Swaps the low two bytes and drops the rest: 0x0401 becomes 0x0104. The loads of the filter
// machine are big-endian, so a little-endian field has to be compared with the swapped value.
static uint16_t swap16(uint32_t v)
{
	return static_cast<uint16_t>((v & 0xff) << 8 | (v >> 8 & 0xff));
}

/* DECnet: the node address sits behind a 2-byte length and an optional pad
 * byte, at a place that depends on whether the header is long or short. */
static struct block *gen_dnhostop(uint32_t addr, int dir)
{
	struct block *b0, *b1, *b2, *tmp;
	int offset_lh, offset_sh;

	// Offsets of the node address counted from the flags byte, for the short and the long header.
	// The 2-byte length, and the pad byte if present, are added where the tests are built.
	switch (dir) {
	case Q_DST:
		offset_sh = 1;
		offset_lh = 7;
		break;
	case Q_SRC:
		offset_sh = 3;
		offset_lh = 15;
		break;
	case Q_AND:
		b0 = gen_dnhostop(addr, Q_SRC);
		b1 = gen_dnhostop(addr, Q_DST);
		gen_and(b0, b1);
		return b1;
	case Q_OR:
	case Q_DEFAULT:
		b0 = gen_dnhostop(addr, Q_SRC);
		b1 = gen_dnhostop(addr, Q_DST);
		gen_or(b0, b1);
		return b1;
	default:
		bad_direction(dir);
	}
	b0 = gen_linktype(ETHERTYPE_DN);
	/* The address field is little-endian. */
	uint32_t a = swap16(addr);

	/* Pad byte 0x81 then a long-header flags byte. */
	b1 = gen_mcmp(OR_NET, 2, BPF_H, 0x8106, 0xff07);
	// 2 for the length, 1 for the pad byte, then the offset in the header: a long-header
	// destination is loaded at 2 + 1 + 7 = 10, or at 9 in the form without a pad.
	tmp = gen_cmp(OR_NET, 2 + 1 + offset_lh, BPF_H, a);
	gen_and(b1, tmp);
	b1 = tmp;
	/* Long header, no pad. */
	b2 = gen_mcmp(OR_NET, 2, BPF_B, 0x06, 0x07);
	tmp = gen_cmp(OR_NET, 2 + offset_lh, BPF_H, a);
	gen_and(b2, tmp);
	// b1 gathers the alternatives. Each of the four layouts pairs its flags test with the address
	// test at the matching place, so an address is never compared at an offset belonging to
	// another layout.
	gen_or(b1, tmp);
	b1 = tmp;
	/* Pad byte then a short-header flags byte. */
	b2 = gen_mcmp(OR_NET, 2, BPF_H, 0x8102, 0xff07);
	tmp = gen_cmp(OR_NET, 2 + 1 + offset_sh, BPF_H, a);
	gen_and(b2, tmp);
	gen_or(b1, tmp);
	b1 = tmp;
	/* Short header, no pad. */
	b2 = gen_mcmp(OR_NET, 2, BPF_B, 0x02, 0x07);
	tmp = gen_cmp(OR_NET, 2 + offset_sh, BPF_H, a);
	gen_and(b2, tmp);
	gen_or(b1, tmp);
	b1 = tmp;

	// The DECnet link type guards all four layouts together.
	gen_and(b0, b1);
	return b1;
}

/* Protocols that cannot qualify a host or network. */
[[noreturn]] static void host_modifier_error(int proto, const char *typestr)
{
	// bpf_error() does not return, so these cases need no break. The caller passes "net" or "host"
	// to complete the text.
	switch (proto) {
	case Q_ATALK:
		bpf_error("ATALK host filtering not implemented");
	case Q_AARP:
		bpf_error("AARP host filtering not implemented");
	case Q_LAT:
		bpf_error("LAT host filtering not implemented");
	case Q_SCA:
		bpf_error("SCA host filtering not implemented");
	case Q_MOPRC:
		bpf_error("MOPRC host filtering not implemented");
	case Q_MOPDL:
		bpf_error("MOPDL host filtering not implemented");
	case Q_ISO:
		bpf_error("ISO host filtering not implemented");
	case Q_IPX:
		bpf_error("IPX host filtering not implemented");
	case Q_LINK:
		bpf_error("link-layer modifier applied to %s", typestr);
	default:
		bpf_error("'%s' modifier applied to %s", proto_name(proto), typestr);
	}
}

// Chooses the link type and address offsets for an IPv4 or DECnet address. With no protocol given,
// an address matches in IP, ARP or RARP packets. The mask is ignored for DECnet.
static struct block *gen_host(uint32_t addr, uint32_t mask, int proto, int dir, int type)
{
	const char *typestr = type == Q_NET ? "net" : "host";
	struct block *b0, *b1;

	switch (proto) {
	case Q_DEFAULT:
		b0 = gen_host(addr, mask, Q_IP, dir, type);
		/* Only IP can follow an MPLS label stack. */
		if (gs.label_stack_depth == 0) {
			b1 = gen_host(addr, mask, Q_ARP, dir, type);
			// The result moves from b0 to b1 and back to b0 as the alternatives are joined, so b0
			// is the right block to return with or without ARP and RARP.
			gen_or(b0, b1);
			b0 = gen_host(addr, mask, Q_RARP, dir, type);
			gen_or(b1, b0);
		}
		return b0;
	case Q_IP:
		// Source and destination are at 12 and 16 in the IPv4 header.
		return gen_hostop(addr, mask, dir, ETHERTYPE_IP, 12, 16);
	case Q_ARP:
		// Sender and target protocol addresses in ARP for 6-byte hardware addresses: 8 fixed bytes
		// plus 6 give 14, and 14 + 4 + 6 gives 24. RARP has the same layout.
		return gen_hostop(addr, mask, dir, ETHERTYPE_ARP, 14, 24);
	case Q_RARP:
		return gen_hostop(addr, mask, dir, ETHERTYPE_REVARP, 14, 24);
	case Q_DECNET:
		return gen_dnhostop(addr, dir);
	case Q_IPV6:
		bpf_error("'ip6' modifier applied to ip host");
	default:
		host_modifier_error(proto, typestr);
	}
}

// The IPv6 counterpart of gen_host(). Only IPv6 itself can carry such an address, so the default
// needs no alternatives and other qualifiers end in an error.
static struct block *gen_host6(const unsigned char *addr, const unsigned char *mask, int proto,
    int dir, int type)
{
	const char *typestr = type == Q_NET ? "net" : "host";

	switch (proto) {
	case Q_DEFAULT:
	case Q_IPV6:
		// The source address starts at byte 8 of the IPv6 header and the destination 16 bytes
		// later, at 24.
		return gen_hostop6(addr, mask, dir, ETHERTYPE_IPV6, 8, 24);
	case Q_IP:
		bpf_error("'ip' modifier applied to ip6 %s", typestr);
	case Q_ARP:
		bpf_error("'arp' modifier applied to ip6 %s", typestr);
	case Q_RARP:
		bpf_error("'rarp' modifier applied to ip6 %s", typestr);
	case Q_DECNET:
		bpf_error("'decnet' modifier applied to ip6 %s", typestr);
	default:
		host_modifier_error(proto, typestr);
	}
}

/* ---- Link-layer hosts ----------------------------------------------------- */

/* Source and destination at fixed link offsets. */
static struct block *gen_fixed_hostop(const unsigned char *eaddr, int dir, int src_off,
    int dst_off, int len)
{
	struct block *b0, *b1;

	// Compares len bytes of eaddr at one offset or both, counted from the start of the link
	// header. The callers below differ only in the offsets and length they pass.
	switch (dir) {
	case Q_SRC:
		return gen_bcmp(OR_LINK, src_off, len, eaddr);
	case Q_DST:
		return gen_bcmp(OR_LINK, dst_off, len, eaddr);
	case Q_AND:
		b0 = gen_fixed_hostop(eaddr, Q_SRC, src_off, dst_off, len);
		b1 = gen_fixed_hostop(eaddr, Q_DST, src_off, dst_off, len);
		gen_and(b0, b1);
		return b1;
	case Q_DEFAULT:
	case Q_OR:
		b0 = gen_fixed_hostop(eaddr, Q_SRC, src_off, dst_off, len);
		b1 = gen_fixed_hostop(eaddr, Q_DST, src_off, dst_off, len);
		gen_or(b0, b1);
		return b1;
	default:
		bad_direction(dir);
	}
}

static struct block *gen_ehostop(const unsigned char *eaddr, int dir)
{
	// Relative to gs.off_mac because the MAC header need not start the frame: for ATM LANE,
	// gen_atmtype_abbrev() moves it behind the LANE header. The destination comes first, the
	// source 6 bytes after it.
	return gen_fixed_hostop(eaddr, dir, gs.off_mac + 6, gs.off_mac, 6);
}

static struct block *gen_fhostop(const unsigned char *eaddr, int dir)
{
	// The 1-byte frame control comes first, so the destination is at 1 and the source at 1 + 6 =
	// 7.
	return gen_fixed_hostop(eaddr, dir, 7, 1, 6);
}

static struct block *gen_thostop(const unsigned char *eaddr, int dir)
{
	// Two bytes, access control and frame control, precede the addresses: destination at 2, source
	// at 2 + 6 = 8.
	return gen_fixed_hostop(eaddr, dir, 8, 2, 6);
}

static struct block *gen_ipfchostop(const unsigned char *eaddr, int dir)
{
	return gen_fixed_hostop(eaddr, dir, 10, 2, 6);
}

// ARCnet addresses are a single byte, the source at 0 and the destination at 1, so eaddr needs
// just one readable byte.
static struct block *gen_ahostop(const unsigned char *eaddr, int dir)
{
	return gen_fixed_hostop(eaddr, dir, 0, 1, 1);
}

/* Tests of the 802.11 frame control (f0, link 0) and flags (f1, link 1). */
static struct block *wlan_f0(uint32_t bit)
{
	// True when any bit of the mask is set. In this byte 0x04 and 0x08 are the type bits: 0x08
	// alone is data, 0x04 alone is control, neither is management.
	return gen_jset(OR_LINK, 0, BPF_B, bit);
}

static struct block *wlan_f1(uint32_t bit)
{
	// In the flags byte 0x01 is To DS and 0x02 is From DS; together they tell which address field
	// holds the source and the destination.
	return gen_jset(OR_LINK, 1, BPF_B, bit);
}

// This and the two helpers after it return the combined block, so that tests can be nested as
// expressions. The blocks passed in are used up by the call.
static struct block *wlan_not(struct block *b)
{
	gen_not(b);
	return b;
}

static struct block *wlan_and(struct block *b0, struct block *b1)
{
	gen_and(b0, b1);
	return b1;
}

static struct block *wlan_or(struct block *b0, struct block *b1)
{
	gen_or(b0, b1);
	return b1;
}

/* The destination of a non-control 802.11 frame: for a data frame at 16
 * when To DS is set, else at 4; for management at 4. Test is a builder of
 * the address test at a given offset. */
template <typename Test>
static struct block *wlan_dst(Test test)
{
	// test() is called afresh for each branch, even twice for offset 4, because a block becomes
	// part of the branch it is joined to and cannot be shared.
	struct block *data_to_ds = wlan_and(wlan_f1(0x01), test(16));
	struct block *data_not_to_ds = wlan_and(wlan_not(wlan_f1(0x01)), test(4));
	struct block *data = wlan_and(wlan_f0(0x08), wlan_or(data_to_ds, data_not_to_ds));
	struct block *mgmt = wlan_and(wlan_not(wlan_f0(0x08)), test(4));
	// Control frames are shut out first; the rest divides into data and management by the 0x08
	// bit.
	return wlan_and(wlan_not(wlan_f0(0x04)), wlan_or(data, mgmt));
}

static struct block *gen_wlanhostop(const unsigned char *eaddr, int dir)
{
	// Builds a new comparison of eaddr at each call. It keeps only the pointer, which is enough
	// because the blocks are built before this function returns.
	auto at = [eaddr](int off) { return gen_bcmp(OR_LINK, off, 6, eaddr); };
	struct block *b0, *b1;

	switch (dir) {
	case Q_SRC: {
		// The source of a data frame: at 24 when both DS bits are set, at 16 when only From DS is
		// set, and at 10 when From DS is clear, whatever To DS says.
		struct block *both_ds = wlan_and(wlan_f1(0x02), wlan_and(wlan_f1(0x01), at(24)));
		struct block *from_ds = wlan_and(wlan_f1(0x02), wlan_and(wlan_not(wlan_f1(0x01)), at(16)));
		struct block *no_from = wlan_and(wlan_not(wlan_f1(0x02)), at(10));
		struct block *data =
		    wlan_and(wlan_f0(0x08), wlan_or(wlan_or(both_ds, from_ds), no_from));
		// Management frames have their source at 10 regardless of the DS bits.
		struct block *mgmt = wlan_and(wlan_not(wlan_f0(0x08)), at(10));
		return wlan_and(wlan_not(wlan_f0(0x04)), wlan_or(data, mgmt));
	}
	case Q_DST:
		return wlan_dst(at);
	case Q_ADDR1:
		// No frame type test is needed, as the first address is present in every 802.11 frame type
		// that has addresses at all.
		return at(4);
	case Q_ADDR2: {
		/* CTS and ACK frames carry no second address. */
		b0 = gen_mcmp(OR_LINK, 0, BPF_B, 0x04, 0x0c);
		// The high four bits are the subtype: 0xc0 for CTS, 0xd0 for ACK. They mean this only in
		// control frames, so the test is joined with the type test before it is negated.
		b1 = wlan_or(gen_mcmp(OR_LINK, 0, BPF_B, 0xc0, 0xf0),
		    gen_mcmp(OR_LINK, 0, BPF_B, 0xd0, 0xf0));
		b1 = wlan_not(wlan_and(b0, b1));
		return wlan_and(b1, at(10));
	}
	case Q_ADDR3:
		// Control frames end before a third address, so they are excluded instead of having later
		// bytes compared.
		return wlan_and(wlan_not(gen_mcmp(OR_LINK, 0, BPF_B, 0x04, 0x0c)), at(16));
	case Q_ADDR4:
		// The fourth address exists only when To DS and From DS are both set, hence the comparison
		// of both bits with 0x03.
		return wlan_and(gen_mcmp(OR_LINK, 1, BPF_B, 0x03, 0x03), at(24));
	case Q_AND:
		b0 = gen_wlanhostop(eaddr, Q_SRC);
		b1 = gen_wlanhostop(eaddr, Q_DST);
		gen_and(b0, b1);
		return b1;
	case Q_DEFAULT:
	case Q_OR:
		b0 = gen_wlanhostop(eaddr, Q_SRC);
		b1 = gen_wlanhostop(eaddr, Q_DST);
		gen_or(b0, b1);
		return b1;
	default:
		bad_direction(dir);
	}
}

/* SunATM with LANE: not a LE Control frame. */
static struct block *gen_lane_data(void)
{
	// A LE Control frame has 0xff00 in the first two bytes of the payload, where a data frame has
	// its LANE header.
	struct block *b = gen_cmp(OR_LINK, gs.off_payload, BPF_H, 0xff00);
	gen_not(b);
	return b;
}

/* A link-layer host test by link type; null if the link has no such
 * addresses. */
static struct block *gen_link_host(const unsigned char *eaddr, int dir)
{
	struct block *b0, *b1;

	// The link type has to be settled before the switch. The null result leaves the wording of the
	// error to the caller: gen_ecode() names the supported links, gen_broadcast() says it is not a
	// broadcast link.
	need_linktype();
	switch (gs.linktype) {
	case DLT_EN10MB:
		return gen_ehostop(eaddr, dir);
	case DLT_FDDI:
		return gen_fhostop(eaddr, dir);
	case DLT_IEEE802:
		return gen_thostop(eaddr, dir);
	case DLT_IEEE802_11:
	case DLT_PRISM_HEADER:
	case DLT_IEEE802_11_RADIO:
	case DLT_IEEE802_11_RADIO_AVS:
	case DLT_PPI:
		return gen_wlanhostop(eaddr, dir);
	case DLT_IP_OVER_FC:
		return gen_ipfchostop(eaddr, dir);
	case DLT_SUNATM:
		// Plain ATM has no MAC addresses. They become available once "lane" has been seen earlier
		// in the expression and gs.is_lane is set.
		if (!gs.is_lane)
			return nullptr;
		b0 = gen_lane_data();
		b1 = gen_ehostop(eaddr, dir);
		gen_and(b0, b1);
		return b1;
	default:
		return nullptr;
	}
}

// Entry for a literal MAC address. It needs the link-layer qualifier and a host (or no) address
// type; anything else is an error, so the returned block is never null.
struct block *gen_ecode(const unsigned char *eaddr, struct qual q)
{
	if ((q.addr == Q_HOST || q.addr == Q_DEFAULT) && q.proto == Q_LINK) {
		struct block *b = gen_link_host(eaddr, q.dir);
		if (b == nullptr)
			bpf_error("ethernet addresses supported only on "
			    "ethernet/FDDI/token ring/802.11/ATM LANE/Fibre Channel");
		return b;
	}
	bpf_error("ethernet address used in non-ether expression");
}

// Entry for a one-byte ARCnet address. The link type is checked before the qualifier, so on other
// links the message is about ARCnet support even if the qualifier is wrong too.
struct block *gen_acode(const unsigned char *eaddr, struct qual q)
{
	switch (gs.linktype) {
	case DLT_ARCNET:
	case DLT_ARCNET_LINUX:
		if ((q.addr == Q_HOST || q.addr == Q_DEFAULT) && q.proto == Q_LINK)
			return gen_ahostop(eaddr, q.dir);
		bpf_error("ARCnet address used in non-arc expression");
	default:
		bpf_error("aid supported only on ARCnet");
	}
}

/* ---- Ports ------------------------------------------------------------------ */

struct block *gen_ipfrag(void)
{
	/* Fragment offset 0: the first (or only) fragment. */
	struct block *b = gen_jset(OR_NET, 6, BPF_H, 0x1fff);
	// The mask 0x1fff covers the 13 offset bits and leaves out the flags. gen_jset() is true for a
	// nonzero offset, so the test is inverted. Later fragments have no port fields, and without
	// this their data would be compared as ports.
	gen_not(b);
	return b;
}

/* The test of one port field, or of both by direction; atom builds the
 * test of the field at a transport offset (0 source, 2 destination). */
template <typename Atom>
static struct block *gen_port_dir(int dir, Atom atom)
{
	// atom() is called once for each field, since every call yields a new block. With no
	// direction, a match on either port is enough.
	struct block *b0, *b1;

	switch (dir) {
	case Q_SRC:
		return atom(0);
	case Q_DST:
		return atom(2);
	case Q_OR:
	case Q_DEFAULT:
		b0 = atom(0);
		b1 = atom(2);
		gen_or(b0, b1);
		return b1;
	case Q_AND:
		b0 = atom(0);
		b1 = atom(2);
		gen_and(b0, b1);
		return b1;
	default:
		bad_direction(dir);
	}
}

// IPv4 port test without the link type, which gen_port() adds. The order is protocol byte at 9,
// then first fragment, then the ports, so ports are read only where they exist.
static struct block *gen_portop(int port, int proto, int dir)
{
	struct block *b0 = gen_cmp(OR_NET, 9, BPF_B, static_cast<uint32_t>(proto));
	struct block *tmp = gen_ipfrag();
	gen_and(b0, tmp);
	struct block *b1 = gen_port_dir(dir, [port](int off) {
		return gen_cmp(OR_TRAN_IPV4, off, BPF_H, static_cast<uint32_t>(port));
	});
	gen_and(tmp, b1);
	return b1;
}

// Byte 6 is the next-header field of the fixed IPv6 header, so this matches when the transport
// header follows directly. IPv6 has no fragment offset in that header, hence no test like
// gen_ipfrag().
static struct block *gen_portop6(int port, int proto, int dir)
{
	struct block *b0 = gen_cmp(OR_NET, 6, BPF_B, static_cast<uint32_t>(proto));
	struct block *b1 = gen_port_dir(dir, [port](int off) {
		return gen_cmp(OR_TRAN_IPV6, off, BPF_H, static_cast<uint32_t>(port));
	});
	gen_and(b0, b1);
	return b1;
}

// Both ends are included, and port1 must not exceed port2; gen_portrange_both() swaps them if
// needed. With "src or dst" one port must satisfy both limits: for 100-200, a source of 50 and a
// destination of 300 do not match.
static struct block *gen_portrangeop(int port1, int port2, int proto, int dir)
{
	struct block *b0 = gen_cmp(OR_NET, 9, BPF_B, static_cast<uint32_t>(proto));
	struct block *tmp = gen_ipfrag();
	gen_and(b0, tmp);
	struct block *b1 = gen_port_dir(dir, [port1, port2](int off) {
		struct block *lo = gen_cmp_ge(OR_TRAN_IPV4, off, BPF_H, static_cast<uint32_t>(port1));
		struct block *hi = gen_cmp_le(OR_TRAN_IPV4, off, BPF_H, static_cast<uint32_t>(port2));
		gen_and(lo, hi);
		return hi;
	});
	gen_and(tmp, b1);
	return b1;
}

// The range form of gen_portop6(): next header first, then the same pair of limits on the IPv6
// transport offset.
static struct block *gen_portrangeop6(int port1, int port2, int proto, int dir)
{
	struct block *b0 = gen_cmp(OR_NET, 6, BPF_B, static_cast<uint32_t>(proto));
	struct block *b1 = gen_port_dir(dir, [port1, port2](int off) {
		struct block *lo = gen_cmp_ge(OR_TRAN_IPV6, off, BPF_H, static_cast<uint32_t>(port1));
		struct block *hi = gen_cmp_le(OR_TRAN_IPV6, off, BPF_H, static_cast<uint32_t>(port2));
		gen_and(lo, hi);
		return hi;
	});
	gen_and(b0, b1);
	return b1;
}

/* Over one IP protocol, or TCP, UDP and SCTP when it is undefined. */
template <typename Op>
static struct block *gen_over_transports(int ip_proto, Op op)
{
	// op() builds the complete test for one transport. With no transport given, the three tests
	// are alternatives, each with its own protocol check. Another number here is a mistake in the
	// compiler, not in the expression.
	switch (ip_proto) {
	case IPPROTO_UDP:
	case IPPROTO_TCP:
	case IPPROTO_SCTP:
		return op(ip_proto);
	case PROTO_UNDEF: {
		struct block *b0 = op(IPPROTO_TCP);
		struct block *b1 = op(IPPROTO_UDP);
		gen_or(b0, b1);
		b0 = op(IPPROTO_SCTP);
		gen_or(b1, b0);
		return b0;
	}
	default:
		bpf_error("internal error: bad port protocol %d", ip_proto);
	}
}

// Adds the link type in front of the transport tests. The lambda carries port and direction, so
// gen_over_transports() needs to know only the protocol.
static struct block *gen_port(int port, int ip_proto, int dir)
{
	struct block *b0 = gen_linktype(ETHERTYPE_IP);
	struct block *b1 = gen_over_transports(ip_proto,
	    [port, dir](int p) { return gen_portop(port, p, dir); });
	gen_and(b0, b1);
	return b1;
}

static struct block *gen_port6(int port, int ip_proto, int dir)
{
	struct block *b0 = gen_linktype(ETHERTYPE_IPV6);
	struct block *b1 = gen_over_transports(ip_proto,
	    [port, dir](int p) { return gen_portop6(port, p, dir); });
	gen_and(b0, b1);
	return b1;
}

static struct block *gen_portrange(int port1, int port2, int ip_proto, int dir)
{
	struct block *b0 = gen_linktype(ETHERTYPE_IP);
	struct block *b1 = gen_over_transports(ip_proto,
	    [port1, port2, dir](int p) { return gen_portrangeop(port1, port2, p, dir); });
	gen_and(b0, b1);
	return b1;
}

static struct block *gen_portrange6(int port1, int port2, int ip_proto, int dir)
{
	struct block *b0 = gen_linktype(ETHERTYPE_IPV6);
	struct block *b1 = gen_over_transports(ip_proto,
	    [port1, port2, dir](int p) { return gen_portrangeop6(port1, port2, p, dir); });
	gen_and(b0, b1);
	return b1;
}

// Takes an unsigned value so that one comparison covers both ends: an int of -1 arrives as
// 4294967295 and is refused.
static void check_port(uint32_t port)
{
	if (port > 65535)
		bpf_error("illegal port number %u > 65535", port);
}

/* IPv4 OR IPv6 form of a port test. */
static struct block *gen_port_both(int port, int ip_proto, int dir)
{
	// Checked before any block is built. Port numbers in an expression arrive here through a cast
	// from uint32_t to int, and casting back restores the original value for the test and the
	// message.
	check_port(static_cast<uint32_t>(port));
	struct block *b0 = gen_port(port, ip_proto, dir);
	struct block *b1 = gen_port6(port, ip_proto, dir);
	gen_or(b0, b1);
	return b1;
}

static struct block *gen_portrange_both(int port1, int port2, int ip_proto, int dir)
{
	check_port(static_cast<uint32_t>(port1));
	check_port(static_cast<uint32_t>(port2));
	// A reversed range is accepted: 200-100 becomes 100-200. Left alone it would ask for a port at
	// least 200 and at most 100, which never matches.
	if (port1 > port2) {
		int t = port1;
		port1 = port2;
		port2 = t;
	}
	struct block *b0 = gen_portrange(port1, port2, ip_proto, dir);
	struct block *b1 = gen_portrange6(port1, port2, ip_proto, dir);
	gen_or(b0, b1);
	return b1;
}

// Maps the qualifier to an IP protocol number. PROTO_UNDEF stands for "no transport named" and
// later expands to TCP, UDP and SCTP. The what argument is the keyword for the error text.
static int port_qualifier_proto(int proto, const char *what)
{
	switch (proto) {
	case Q_UDP:
		return IPPROTO_UDP;
	case Q_TCP:
		return IPPROTO_TCP;
	case Q_SCTP:
		return IPPROTO_SCTP;
	case Q_DEFAULT:
		return PROTO_UNDEF;
	default:
		bpf_error("illegal qualifier of '%s'", what);
	}
}

/* Narrows a looked-up port's protocol to the qualifier's, or fails when the
 * name belongs to another transport. */
static int narrow_port_proto(int qual_proto, int real_proto, const char *name, bool range)
{
	const char *fmt_tcp = range ? "port in range '%s' is tcp" : "port '%s' is tcp";
	const char *fmt_udp = range ? "port in range '%s' is udp" : "port '%s' is udp";
	const char *fmt_sctp = range ? "port in range '%s' is sctp" : "port '%s' is sctp";

	// A name known for no single transport passes every check and takes the qualifier's protocol.
	// Without a qualifier, the looked-up protocol is used as it is, so a name registered for one
	// transport matches that transport only.
	switch (qual_proto) {
	case IPPROTO_UDP:
		if (real_proto == IPPROTO_TCP)
			bpf_error(fmt_tcp, name);
		if (real_proto == IPPROTO_SCTP)
			bpf_error(fmt_sctp, name);
		return IPPROTO_UDP;
	case IPPROTO_TCP:
		if (real_proto == IPPROTO_UDP)
			bpf_error(fmt_udp, name);
		if (real_proto == IPPROTO_SCTP)
			bpf_error(fmt_sctp, name);
		return IPPROTO_TCP;
	case IPPROTO_SCTP:
		if (real_proto == IPPROTO_UDP)
			bpf_error(fmt_udp, name);
		if (real_proto == IPPROTO_TCP)
			bpf_error(fmt_tcp, name);
		return IPPROTO_SCTP;
	default:
		return real_proto;
	}
}

/* ---- Protocol numbers and chains ---------------------------------------------- */

static int lookup_proto(const char *name, int proto)
{
	// The qualifier decides which table the name is looked up in. Most failures end here with a
	// specific message; an unsupported qualifier returns PROTO_UNDEF and gen_scode() reports it.
	int v;

	switch (proto) {
	case Q_DEFAULT:
	case Q_IP:
	case Q_IPV6:
		v = trawl_nametoproto(name);
		if (v == PROTO_UNDEF)
			bpf_error("unknown ip proto '%s'", name);
		return v;
	case Q_LINK:
		v = trawl_nametoeproto(name);
		if (v == PROTO_UNDEF) {
			// EtherType names are tried first and LLC service access point names second, so a name
			// found in both means the EtherType.
			v = trawl_nametollc(name);
			if (v == PROTO_UNDEF)
				bpf_error("unknown ether proto '%s'", name);
		}
		return v;
	case Q_ISO:
		if (strcmp(name, "esis") == 0)
			return ISO9542_ESIS;
		if (strcmp(name, "isis") == 0)
			return ISO10589_ISIS;
		if (strcmp(name, "clnp") == 0)
			return ISO8473_CLNP;
		bpf_error("unknown osi proto '%s'", name);
	default:
		return PROTO_UNDEF;
	}
}

// Builds the test "this layer carries protocol v". The qualifier names the enclosing layer, which
// fixes the offset of the protocol field and the largest value allowed.
static struct block *gen_proto(uint32_t v, int proto, int dir)
{
	struct block *b0, *b1;

	if (dir != Q_DEFAULT)
		bpf_error("direction applied to 'proto'");

	switch (proto) {
	case Q_DEFAULT:
		// With no qualifier the number is tried as the IPv4 protocol or the IPv6 next header, each
		// behind its own link type.
		b0 = gen_proto(v, Q_IP, dir);
		b1 = gen_proto(v, Q_IPV6, dir);
		gen_or(b0, b1);
		return b1;
	case Q_IP:
		if (v > 255)
			bpf_error("protocol number %u out of range (0-255)", v);
		b0 = gen_linktype(ETHERTYPE_IP);
		b1 = gen_cmp(OR_NET, 9, BPF_B, v);
		gen_and(b0, b1);
		return b1;
	case Q_IPV6:
		if (v > 255)
			bpf_error("protocol number %u out of range (0-255)", v);
		b0 = gen_linktype(ETHERTYPE_IPV6);
		b1 = gen_cmp(OR_NET, 6, BPF_B, v);
		gen_and(b0, b1);
		return b1;
	case Q_ISO:
		if (v > 255)
			bpf_error("protocol number %u out of range (0-255)", v);
		switch (gs.linktype) {
		case DLT_FRELAY:
			// Compares control byte and protocol identifier in one load: v = 0x83 gives 0x0383.
			return gen_cmp(OR_LINK, 2, BPF_H, 0x0300 | v);
		case DLT_C_HDLC:
			// On this link the OSI type is the service access point doubled, 0xfefe, and the
			// identifier sits one byte further in than in the default case.
			b0 = gen_linktype((LLCSAP_ISONS << 8) | LLCSAP_ISONS);
			b1 = gen_cmp(OR_NET_NOSNAP, 1, BPF_B, v);
			gen_and(b0, b1);
			return b1;
		default:
			b0 = gen_linktype(LLCSAP_ISONS);
			// Measured from OR_NET_NOSNAP because OSI packets follow a plain LLC header, without
			// SNAP.
			b1 = gen_cmp(OR_NET_NOSNAP, 0, BPF_B, v);
			gen_and(b0, b1);
			return b1;
		}
	case Q_ISIS:
		if (v > 255)
			bpf_error("protocol number %u out of range (0-255)", v);
		// First requires IS-IS inside OSI, which brings the link type test with it; the PDU type
		// at byte 4 has a meaning only then.
		b0 = gen_proto(ISO10589_ISIS, Q_ISO, Q_DEFAULT);
		b1 = gen_cmp(OR_NET_NOSNAP, 4, BPF_B, v);
		gen_and(b0, b1);
		return b1;
	case Q_LINK:
		// The limit is 65535 because an EtherType is 16 bits; the smaller service access point
		// numbers take the same path into gen_linktype().
		if (v > 65535)
			bpf_error("protocol number %u out of range (0-65535)", v);
		return gen_linktype(static_cast<int>(v));
	case Q_ARP:
		bpf_error("arp does not encapsulate another protocol");
	case Q_RARP:
		bpf_error("rarp does not encapsulate another protocol");
	case Q_ATALK:
		bpf_error("atalk encapsulation is not specifiable");
	case Q_DECNET:
		bpf_error("decnet encapsulation is not specifiable");
	case Q_LAT:
		bpf_error("lat does not encapsulate another protocol");
	case Q_SCA:
		bpf_error("sca does not encapsulate another protocol");
	case Q_MOPRC:
		bpf_error("moprc does not encapsulate another protocol");
	case Q_MOPDL:
		bpf_error("mopdl does not encapsulate another protocol");
	default:
		bpf_error("'%s proto' is bogus", proto_name(proto));
	}
}

/* Statement list of one protocol-chain walk for IPv4 or IPv6. */
static struct block *gen_protochain_one(uint32_t v, int proto)
{
	// Start of the IP header as a fixed distance in the packet. This works only with a constant
	// link header length, which gen_protochain() has checked.
	const int h = gs.off_macpl + gs.off_nl;
	const bool v6 = proto == Q_IPV6;
	// A scratch memory cell that holds the next protocol while A is needed for computing the
	// header length.
	int reg = alloc_reg();

	/* Statements are collected here in order, then linked. */
	struct slist *st[40];
	// n is both the count and the index of the next statement; the jump distances below depend on
	// it. The IPv6 form is the longer one, 28 statements, and fits in st.
	int n = 0;
	auto add = [&](int code, int32_t k) {
		struct slist *s = new_stmt_k(code, k);
		st[n++] = s;
		return s;
	};

	if (v6) {
		// State on entering the loop: A holds the protocol of the next header and X its distance
		// from the IP header. IPv6 starts with next header at 6 and a fixed length of 40.
		add(BPF_LD | BPF_ABS | BPF_B, h + 6);
		add(BPF_LDX | BPF_IMM, 40);
	} else {
		add(BPF_LD | BPF_ABS | BPF_B, h + 9);
		// For IPv4, X is the low four bits of the first byte times 4: 0x45 gives 5 * 4 = 20.
		add(BPF_LDX | BPF_MSH | BPF_B, h);
	}
	// Both advance sequences jump back to this index with A and X renewed.
	const int loop = n;
	struct slist *j_found = add(JMP(BPF_JEQ), static_cast<int32_t>(v));
	struct slist *j_none = add(JMP(BPF_JEQ), IPPROTO_NONE_);
	struct slist *j_ext[4] = {};
	struct slist *v6adv = nullptr;
	if (v6) {
		// The extension headers walked over: 0 hop-by-hop options, 60 destination options, 43
		// routing, 44 fragment. Another value goes on to the AH test.
		static const int ext[4] = { 0, 60, 43, 44 };
		for (int i = 0; i < 4; i++)
			j_ext[i] = add(JMP(BPF_JEQ), ext[i]);
		/* Next header and length of an extension header: (len + 1) * 8. */
		v6adv = add(BPF_LD | BPF_IND | BPF_B, h);
		// Saves the next protocol first, since the length computation that follows needs A.
		add(BPF_ST, reg);
		add(BPF_LD | BPF_IND | BPF_B, h + 1);
		add(BPF_ALU | BPF_ADD | BPF_K, 1);
		add(BPF_ALU | BPF_MUL | BPF_K, 8);
		// A is now the length of this header in bytes. Adding the old X and moving the sum to X
		// makes X the start of the next header: at X = 40 a length byte of 1 gives (1 + 1) * 8 +
		// 40 = 56.
		add(BPF_ALU | BPF_ADD | BPF_X, 0);
		add(BPF_MISC | BPF_TAX, 0);
		add(BPF_LD | BPF_MEM, reg);
		// A jump counts from the instruction after it, and n is still the index of the jump
		// itself. Here the jump is statement 16 and loop is 2, so the distance is 2 - 16 - 1 =
		// -15.
		add(BPF_JMP | BPF_JA, static_cast<int32_t>(loop - n - 1));
	}
	/* AH: next header, and length in 32-bit words less 2. */
	struct slist *j_ah = add(JMP(BPF_JEQ), IPPROTO_AH);
	// Steps over the AH header as above, in its own units: a length byte of 4 gives (4 + 2) * 4 =
	// 24 bytes.
	struct slist *ahadv = add(BPF_LD | BPF_IND | BPF_B, h);
	add(BPF_ST, reg);
	add(BPF_LD | BPF_IND | BPF_B, h + 1);
	add(BPF_ALU | BPF_ADD | BPF_K, 2);
	add(BPF_ALU | BPF_MUL | BPF_K, 4);
	add(BPF_ALU | BPF_ADD | BPF_X, 0);
	add(BPF_MISC | BPF_TAX, 0);
	add(BPF_LD | BPF_MEM, reg);
	add(BPF_JMP | BPF_JA, static_cast<int32_t>(loop - n - 1));
	// Meeting point of the exits. A holds the last protocol seen, and the block's own comparison
	// decides the result from it.
	struct slist *end = add(NOP, 0);

	/* The ja distances above count emitted instructions; the only no-op
	 * is the last statement, so they are exact. */
	j_found->s.jt = end;
	j_found->s.jf = j_none;
	j_none->s.jt = end;
	if (v6) {
		// For IPv6 a value that is neither v nor 59 runs through the four extension tests and then
		// AH. IPv4 goes directly to AH.
		j_none->s.jf = j_ext[0];
		for (int i = 0; i < 4; i++) {
			j_ext[i]->s.jt = v6adv;
			j_ext[i]->s.jf = i < 3 ? j_ext[i + 1] : j_ah;
		}
	} else {
		j_none->s.jf = j_ah;
	}
	j_ah->s.jt = ahadv;
	// A protocol that cannot be stepped over ends the walk with A different from v, so the final
	// comparison fails.
	j_ah->s.jf = end;

	for (int i = 0; i + 1 < n; i++)
		st[i]->next = st[i + 1];

	// The walk is the statement list of this block and its branch repeats the test for v. It is
	// true only if the loop left because v was found.
	struct block *b = new_block(JMP(BPF_JEQ));
	b->stmts = st[0];
	b->s.k = static_cast<int32_t>(v);
	// The cell is needed only inside this statement list, so other parts of the filter may use it
	// again.
	free_reg(reg);

	struct block *b0 = gen_linktype(v6 ? ETHERTYPE_IPV6 : ETHERTYPE_IP);
	gen_and(b0, b);
	return b;
}

// Checks that a chain walk is possible and then builds it, separately for IPv4 and IPv6 when no
// protocol was named.
static struct block *gen_protochain(uint32_t v, int proto, int dir)
{
	if (dir != Q_DEFAULT)
		bpf_error("direction applied to 'protochain'");
	switch (proto) {
	case Q_DEFAULT: {
		struct block *b0 = gen_protochain(v, Q_IP, dir);
		struct block *b1 = gen_protochain(v, Q_IPV6, dir);
		gen_or(b0, b1);
		return b1;
	}
	case Q_IP:
	case Q_IPV6:
		break;
	default:
		bpf_error("bad protocol applied for 'protochain'");
	}
	// With a link header of varying length there is no constant start for the IP header, and the
	// walk already uses X for its own position.
	if (gs.off_macpl_is_variable)
		bpf_error("'protochain' not supported with 802.11");
	need_netlayer();
	if (v > 255)
		bpf_error("protocol number %u out of range (0-255)", v);
	// The walk jumps backwards, and the optimizer expects a program without loops. The flag
	// applies to the whole filter, not just to this test.
	no_optimize = 1;
	return gen_protochain_one(v, proto);
}

/* ---- Protocol keywords ----------------------------------------------------------- */

static struct block *gen_proto_ip_or_ip6(uint32_t v)
{
	struct block *b0 = gen_proto(v, Q_IP, Q_DEFAULT);
	struct block *b1 = gen_proto(v, Q_IPV6, Q_DEFAULT);
	gen_or(b0, b1);
	return b1;
}

// Joins one test per PDU type with OR. An empty list would give null, so n must be at least 1.
static struct block *gen_isis_types(const int *types, int n)
{
	struct block *b = nullptr;
	for (int i = 0; i < n; i++) {
		struct block *t = gen_proto(static_cast<uint32_t>(types[i]), Q_ISIS, Q_DEFAULT);
		if (b != nullptr)
			gen_or(b, t);
		b = t;
	}
	return b;
}

struct block *gen_proto_abbrev(int proto)
{
	// Sets of PDU types behind the IS-IS keywords. The point-to-point hello has one type for both
	// levels, so it appears in l1 as well as in l2.
	static const int l1[] = { ISIS_L1_LAN_IIH, ISIS_PTP_IIH, ISIS_L1_LSP, ISIS_L1_CSNP,
		ISIS_L1_PSNP };
	static const int l2[] = { ISIS_L2_LAN_IIH, ISIS_PTP_IIH, ISIS_L2_LSP, ISIS_L2_CSNP,
		ISIS_L2_PSNP };
	static const int iih[] = { ISIS_L1_LAN_IIH, ISIS_L2_LAN_IIH, ISIS_PTP_IIH };
	static const int lsp[] = { ISIS_L1_LSP, ISIS_L2_LSP };
	static const int snp[] = { ISIS_L1_CSNP, ISIS_L2_CSNP, ISIS_L1_PSNP, ISIS_L2_PSNP };
	static const int csnp[] = { ISIS_L1_CSNP, ISIS_L2_CSNP };
	static const int psnp[] = { ISIS_L1_PSNP, ISIS_L2_PSNP };

	switch (proto) {
	case Q_SCTP:
		return gen_proto_ip_or_ip6(IPPROTO_SCTP);
	case Q_TCP:
		return gen_proto_ip_or_ip6(IPPROTO_TCP);
	case Q_UDP:
		return gen_proto_ip_or_ip6(IPPROTO_UDP);
	case Q_PIM:
		return gen_proto_ip_or_ip6(IPPROTO_PIM);
	case Q_AH:
		return gen_proto_ip_or_ip6(IPPROTO_AH);
	case Q_ESP:
		return gen_proto_ip_or_ip6(IPPROTO_ESP);
	case Q_ICMP:
		// ICMP, IGMP, IGRP and VRRP are matched in IPv4 only, and ICMPv6 in IPv6 only, unlike the
		// transports above, which are tried in both.
		return gen_proto(IPPROTO_ICMP, Q_IP, Q_DEFAULT);
	case Q_IGMP:
		return gen_proto(IPPROTO_IGMP, Q_IP, Q_DEFAULT);
	case Q_IGRP:
		return gen_proto(9, Q_IP, Q_DEFAULT);
	case Q_VRRP:
		return gen_proto(112, Q_IP, Q_DEFAULT);
	case Q_ICMPV6:
		return gen_proto(IPPROTO_ICMPV6, Q_IPV6, Q_DEFAULT);
	case Q_IP:
		return gen_linktype(ETHERTYPE_IP);
	case Q_ARP:
		return gen_linktype(ETHERTYPE_ARP);
	case Q_RARP:
		return gen_linktype(ETHERTYPE_REVARP);
	case Q_ATALK:
		return gen_linktype(ETHERTYPE_ATALK);
	case Q_AARP:
		return gen_linktype(ETHERTYPE_AARP);
	case Q_DECNET:
		return gen_linktype(ETHERTYPE_DN);
	case Q_SCA:
		return gen_linktype(ETHERTYPE_SCA);
	case Q_LAT:
		return gen_linktype(ETHERTYPE_LAT);
	case Q_MOPDL:
		return gen_linktype(ETHERTYPE_MOPDL);
	case Q_MOPRC:
		return gen_linktype(ETHERTYPE_MOPRC);
	case Q_IPV6:
		return gen_linktype(ETHERTYPE_IPV6);
	case Q_ISO:
		// These are LLC service access points, not EtherTypes; gen_linktype() takes both kinds of
		// number in the same argument.
		return gen_linktype(LLCSAP_ISONS);
	case Q_STP:
		return gen_linktype(LLCSAP_8021D);
	case Q_IPX:
		return gen_linktype(LLCSAP_IPX);
	case Q_NETBEUI:
		return gen_linktype(LLCSAP_NETBEUI);
	case Q_ESIS:
		return gen_proto(ISO9542_ESIS, Q_ISO, Q_DEFAULT);
	case Q_ISIS:
		return gen_proto(ISO10589_ISIS, Q_ISO, Q_DEFAULT);
	case Q_CLNP:
		return gen_proto(ISO8473_CLNP, Q_ISO, Q_DEFAULT);
	case Q_ISIS_L1:
		// The second argument is the length of the array and must change when a type is added or
		// removed.
		return gen_isis_types(l1, 5);
	case Q_ISIS_L2:
		return gen_isis_types(l2, 5);
	case Q_ISIS_IIH:
		return gen_isis_types(iih, 3);
	case Q_ISIS_LSP:
		return gen_isis_types(lsp, 2);
	case Q_ISIS_SNP:
		return gen_isis_types(snp, 4);
	case Q_ISIS_CSNP:
		return gen_isis_types(csnp, 2);
	case Q_ISIS_PSNP:
		return gen_isis_types(psnp, 2);
	case Q_LINK:
		bpf_error("link layer applied in wrong context");
	case Q_RADIO:
		bpf_error("'radio' is not a valid protocol type");
	default:
		bpf_error("syntax error in filter expression");
	}
}

/* ---- Numbers, masks and names ---------------------------------------------------- */

/* Left-justifies a value of vlen bits, with its all-ones mask. */
static void left_justify(uint32_t *v, uint32_t *mask, int vlen)
{
	*mask = 0xffffffff;
	// Shifting a 32-bit value by 32 is undefined, so full length and zero length are handled apart
	// from the shifts. In between, v = 0x0a01 with vlen 16 becomes 0x0a010000 with mask
	// 0xffff0000.
	if (vlen >= 32)
		return;
	if (vlen <= 0) {
		*v = 0;
		*mask = 0;
		return;
	}
	*v <<= 32 - vlen;
	*mask <<= 32 - vlen;
}

/* A bare network number: shifted up until its top byte is used. */
static void promote_net(uint32_t *v, uint32_t *mask)
{
	*mask = 0xffffffff;
	// The value 10 becomes 0x0a000000 with mask 0xff000000 after three rounds. Zero has no top
	// byte to reach, so the test for it keeps the loop from running forever, and the mask stays
	// all ones.
	while (*v != 0 && (*v & 0xff000000) == 0) {
		*v <<= 8;
		*mask <<= 8;
	}
}

// Entry for a number, with s holding dotted text or null when v is already the value. vlen is the
// number of significant bits, which the address cases need to build a mask.
struct block *gen_ncode(const char *s, uint32_t v, struct qual q)
{
	int proto = q.proto;
	int dir = q.dir;
	int vlen;

	if (s == nullptr)
		vlen = 32;
	else if (proto == Q_DECNET)
		vlen = __trawl_atodn(s, &v);
	else
		vlen = __trawl_atoin(s, &v);

	switch (q.addr) {
	case Q_DEFAULT:
	case Q_HOST:
	case Q_NET: {
		if (proto == Q_DECNET)
			return gen_host(v, 0, proto, dir, q.addr);
		if (proto == Q_LINK)
			bpf_error("illegal link layer address");
		uint32_t mask;
		// A plain number after "net" does not say how long the prefix is, so it is found from the
		// value. Dotted text has given its length in vlen, and a plain host number has all 32
		// bits.
		if (s == nullptr && q.addr == Q_NET)
			promote_net(&v, &mask);
		else
			left_justify(&v, &mask, vlen);
		return gen_host(v, mask, proto, dir, q.addr);
	}
	case Q_PORT:
		return gen_port_both(static_cast<int>(v), port_qualifier_proto(proto, "port"), dir);
	case Q_PORTRANGE:
		// A single number is a range with equal ends.
		return gen_portrange_both(static_cast<int>(v), static_cast<int>(v),
		    port_qualifier_proto(proto, "portrange"), dir);
	case Q_GATEWAY:
		bpf_error("'gateway' requires a name");
	case Q_PROTO:
		return gen_proto(v, proto, dir);
	case Q_PROTOCHAIN:
		return gen_protochain(v, proto, dir);
	default:
		bpf_error("syntax error in filter expression");
	}
}

// Entry for "net with mask" and "net/length" in IPv4. s2 holds the mask text, or is null when
// masklen applies.
struct block *gen_mcode(const char *s1, const char *s2, unsigned int masklen, struct qual q)
{
	uint32_t n, m;
	uint32_t ones;

	int nlen = __trawl_atoin(s1, &n);
	// A shortened network is filled up to 32 bits. The mask made from its length is not used,
	// because the expression states its own.
	left_justify(&n, &ones, nlen);

	if (s2 != nullptr) {
		int mlen = __trawl_atoin(s2, &m);
		left_justify(&m, &ones, mlen);
		// An address bit outside the mask could never match, since the packet is masked before the
		// comparison. It is reported instead of building a filter that is never true.
		if ((n & ~m) != 0)
			bpf_error("non-network bits set in \"%s mask %s\"", s1, s2);
	} else {
		if (masklen > 32)
			bpf_error("mask length must be <= 32");
		// A length of 0 is kept away from the shift by 32, which is undefined. Length 24 gives
		// 0xffffff00.
		m = masklen == 0 ? 0 : 0xffffffffu << (32 - masklen);
		if ((n & ~m) != 0)
			bpf_error("non-network bits set in \"%s/%d\"", s1, masklen);
	}

	if (q.addr != Q_NET)
		bpf_error("Mask syntax for networks only");
	return gen_host(n, m, q.proto, q.dir, q.addr);
}

// The IPv6 form takes a prefix length only; a mask written as an address is refused.
struct block *gen_mcode6(const char *s1, const char *s2, unsigned int masklen, struct qual q)
{
	if (s2 != nullptr)
		bpf_error("no mask %s supported", s2);

	struct addrinfo hints;
	memset(&hints, 0, sizeof(hints));
	hints.ai_family = AF_INET6;
	hints.ai_socktype = SOCK_STREAM;
	// Only literal addresses are accepted, so no name lookup takes place here.
	hints.ai_flags = AI_NUMERICHOST;
	struct addrinfo *res = nullptr;
	if (getaddrinfo(s1, nullptr, &hints, &res) != 0 || res == nullptr)
		bpf_error("invalid ip6 address %s", s1);
	// Recorded so that the list is released if one of the errors below leaves the function through
	// bpf_error().
	gs.ai = res;
	if (res->ai_next != nullptr)
		bpf_error("%s resolved to multiple address", s1);

	unsigned char addr[16];
	memcpy(addr, &reinterpret_cast<struct sockaddr_in6 *>(res->ai_addr)->sin6_addr, 16);

	// Has to come before the mask is filled: a longer prefix would write past the 16 bytes.
	if (masklen > 128)
		bpf_error("mask length must be <= %u", 128u);
	unsigned char mask[16];
	memset(mask, 0, sizeof(mask));
	for (unsigned int i = 0; i < masklen / 8; i++)
		mask[i] = 0xff;
	// The byte that is partly covered: for length 20, bytes 0 and 1 are 0xff and byte 2 gets 0xff
	// << 4, cut to 0xf0. When the length divides by 8 there is none, and at 128 the index would be
	// 16.
	if (masklen % 8)
		mask[masklen / 8] = static_cast<unsigned char>(0xff << (8 - masklen % 8));
	for (int i = 0; i < 16; i++)
		if (addr[i] & ~mask[i])
			bpf_error("non-network bits set in \"%s/%d\"", s1, masklen);

	struct block *b;
	switch (q.addr) {
	case Q_DEFAULT:
	case Q_HOST:
		// An address without "net" must be a full host address; shorter prefixes need the
		// qualifier.
		if (masklen != 128)
			bpf_error("Mask syntax for networks only");
		[[fallthrough]];
	case Q_NET:
		b = gen_host6(addr, mask, q.proto, q.dir, q.addr);
		break;
	default:
		bpf_error("invalid qualifier against IPv6 address");
	}
	// Cleared before the list is freed, so that a later error does not release it a second time.
	gs.ai = nullptr;
	freeaddrinfo(res);
	return b;
}

/* A link-layer host by name, through the ethers table. */
static struct block *gen_link_host_name(const char *name, int dir)
{
	const char *unknown;

	need_linktype();
	// Chooses only the message. Links without host names are refused before the lookup, and the
	// accepted ones are those for which gen_link_host() builds a test.
	switch (gs.linktype) {
	case DLT_EN10MB:
		unknown = "unknown ether host '%s'";
		break;
	case DLT_FDDI:
		unknown = "unknown FDDI host '%s'";
		break;
	case DLT_IEEE802:
		unknown = "unknown token ring host '%s'";
		break;
	case DLT_IEEE802_11:
	case DLT_PRISM_HEADER:
	case DLT_IEEE802_11_RADIO:
	case DLT_IEEE802_11_RADIO_AVS:
	case DLT_PPI:
		unknown = "unknown 802.11 host '%s'";
		break;
	case DLT_IP_OVER_FC:
		unknown = "unknown Fibre Channel host '%s'";
		break;
	case DLT_SUNATM:
		if (gs.is_lane) {
			unknown = "unknown ether host '%s'";
			break;
		}
		[[fallthrough]];
	default:
		bpf_error("only ethernet/FDDI/token ring/802.11/ATM LANE/Fibre Channel supports "
		    "link-level host name");
	}
	unsigned char *e = trawl_ether_hostton(name);
	if (e == nullptr)
		bpf_error(unknown, name);
	/* Copy out so that no heap block is pending if code generation fails. */
	unsigned char eaddr[6];
	memcpy(eaddr, e, 6);
	free(e);
	return gen_link_host(eaddr, dir);
}

// Entry for a name. The address type selects the table to search, and the result goes to the same
// builders that serve numbers.
struct block *gen_scode(const char *name, struct qual q)
{
	int proto = q.proto;
	int dir = q.dir;
	int port, port1, port2, real_proto;
	uint32_t addr, mask;

	switch (q.addr) {
	case Q_NET:
		addr = trawl_nametonetaddr(name);
		// Zero is the lookup's failure value, so it cannot be used as a network here.
		if (addr == 0)
			bpf_error("unknown network '%s'", name);
		promote_net(&addr, &mask);
		return gen_host(addr, mask, proto, dir, q.addr);

	case Q_DEFAULT:
	case Q_HOST: {
		if (proto == Q_LINK)
			return gen_link_host_name(name, dir);
		if (proto == Q_DECNET) {
			__trawl_nametodnaddr(name);
		}
		struct addrinfo *res = trawl_nametoaddrinfo(name);
		if (res == nullptr)
			bpf_error("unknown host '%s'", name);
		// From here until the loop is done, building a test may fail and leave the function; gs.ai
		// lets the clean-up find the list.
		gs.ai = res;
		int tproto = proto, tproto6 = proto;
		// Such a link has no type field and carries only IP. Without this, the default protocol
		// would add ARP and RARP alternatives that have nothing to test.
		if (gs.off_linktype == -1 && gs.linktype_known && tproto == Q_DEFAULT) {
			tproto = Q_IP;
			tproto6 = Q_IPV6;
		}
		struct block *b = nullptr;
		// A name may have several addresses of both families, and a match on any of them is
		// enough. Addresses of a family the qualifier excludes are skipped.
		for (struct addrinfo *r = res; r != nullptr; r = r->ai_next) {
			struct block *tmp = nullptr;
			if (r->ai_family == AF_INET && tproto != Q_IPV6) {
				const struct sockaddr_in *sin =
				    reinterpret_cast<const struct sockaddr_in *>(r->ai_addr);
				tmp = gen_host(ntohl(sin->sin_addr.s_addr), 0xffffffff, tproto, dir,
				    q.addr);
			} else if (r->ai_family == AF_INET6 && tproto6 != Q_IP) {
				const struct sockaddr_in6 *sin6 =
				    reinterpret_cast<const struct sockaddr_in6 *>(r->ai_addr);
				unsigned char ones[16];
				memset(ones, 0xff, sizeof(ones));
				tmp = gen_host6(sin6->sin6_addr.s6_addr, ones, tproto6, dir, q.addr);
			}
			if (tmp == nullptr)
				continue;
			if (b != nullptr)
				gen_or(b, tmp);
			b = tmp;
		}
		gs.ai = nullptr;
		freeaddrinfo(res);
		// The name was found, but each of its addresses was skipped. The list is already freed, so
		// this error leaves nothing behind.
		if (b == nullptr)
			bpf_error("unknown host '%s'%s", name,
			    proto == Q_DEFAULT ? "" : " for specified address family");
		return b;
	}

	case Q_PORT: {
		int qp = port_qualifier_proto(proto, "port");
		if (trawl_nametoport(name, &port, &real_proto) == 0)
			bpf_error("unknown port '%s'", name);
		// A conflict between name and qualifier, such as a UDP-only name after "tcp", ends here
		// with an error rather than a filter that would match something else.
		real_proto = narrow_port_proto(qp, real_proto, name, false);
		return gen_port_both(port, real_proto, dir);
	}

	case Q_PORTRANGE: {
		int qp = port_qualifier_proto(proto, "portrange");
		if (trawl_nametoportrange(name, &port1, &port2, &real_proto) == 0)
			bpf_error("unknown port in range '%s'", name);
		real_proto = narrow_port_proto(qp, real_proto, name, true);
		return gen_portrange_both(port1, port2, real_proto, dir);
	}

	case Q_GATEWAY:
		bpf_error("'gateway' not supported in this configuration");

	case Q_PROTO:
		real_proto = lookup_proto(name, proto);
		// PROTO_UNDEF is -1. It must be caught before the cast to unsigned below turns it into a
		// large number.
		if (real_proto < 0)
			bpf_error("unknown protocol: %s", name);
		return gen_proto(static_cast<uint32_t>(real_proto), proto, dir);

	case Q_PROTOCHAIN:
		real_proto = lookup_proto(name, proto);
		if (real_proto < 0)
			bpf_error("unknown protocol: %s", name);
		return gen_protochain(static_cast<uint32_t>(real_proto), proto, dir);

	default:
		bpf_error("syntax error in filter expression");
	}
}

/* ---- Broadcast, multicast, direction ------------------------------------------------ */

struct block *gen_broadcast(int proto)
{
	struct block *b0, *b1, *b2;

	switch (proto) {
	case Q_DEFAULT:
	case Q_LINK:
		need_linktype();
		switch (gs.linktype) {
		case DLT_ARCNET:
		case DLT_ARCNET_LINUX:
			return gen_ahostop(abroadcast, Q_DST);
		default:
			// The destination is enough: a broadcast address is never a sender. Null means that
			// this link type has no MAC addresses.
			b0 = gen_link_host(ebroadcast, Q_DST);
			if (b0 == nullptr)
				bpf_error("not a broadcast link");
			return b0;
		}
	case Q_IP: {
		// All ones is the mark for an unknown netmask.
		if (gs.netmask == 0xffffffff)
			bpf_error("netmask not known, so 'ip broadcast' not supported");
		uint32_t hostmask = ~gs.netmask;
		b0 = gen_linktype(ETHERTYPE_IP);
		// Matches a destination whose host part is all zeros or all ones. With netmask 0xffffff00
		// the host mask is 0xff, so addresses ending in .0 and .255 match.
		b1 = gen_mcmp(OR_NET, 16, BPF_W, 0, hostmask);
		b2 = gen_mcmp(OR_NET, 16, BPF_W, hostmask, hostmask);
		gen_or(b1, b2);
		gen_and(b0, b2);
		return b2;
	}
	default:
		bpf_error("only link-layer/IP broadcast filters supported");
	}
}

/* The group bit of a MAC address's first byte at a link offset. */
static struct block *gen_mac_multicast(int offset)
{
	// The lowest bit of the first address byte marks a group address. Broadcast has it set too, so
	// it counts as multicast here.
	return gen_jset(OR_LINK, offset, BPF_B, 0x01);
}

struct block *gen_multicast(int proto)
{
	struct block *b0, *b1;

	switch (proto) {
	case Q_DEFAULT:
	case Q_LINK:
		need_linktype();
		switch (gs.linktype) {
		case DLT_ARCNET:
		case DLT_ARCNET_LINUX:
			// ARCnet has no group addresses, so multicast is the same test as broadcast.
			return gen_ahostop(abroadcast, Q_DST);
		case DLT_EN10MB:
			// The argument is the offset of the destination address, the same for each link type
			// as in the host tests: 0 for Ethernet, 1 for FDDI, 2 for token ring and Fibre
			// Channel.
			return gen_mac_multicast(0);
		case DLT_FDDI:
			return gen_mac_multicast(1);
		case DLT_IEEE802:
		case DLT_IP_OVER_FC:
			return gen_mac_multicast(2);
		case DLT_IEEE802_11:
		case DLT_PRISM_HEADER:
		case DLT_IEEE802_11_RADIO:
		case DLT_IEEE802_11_RADIO_AVS:
		case DLT_PPI:
			return wlan_dst([](int off) { return gen_mac_multicast(off); });
		case DLT_SUNATM:
			if (gs.is_lane) {
				b0 = gen_lane_data();
				b1 = gen_mac_multicast(gs.off_mac);
				gen_and(b0, b1);
				return b1;
			}
			break;
		default:
			break;
		}
		break;
	case Q_IP:
		b0 = gen_linktype(ETHERTYPE_IP);
		// IPv4 multicast starts at 224.0.0.0. Testing the first byte for 224 or more also takes in
		// the reserved range above 239.
		b1 = gen_cmp_ge(OR_NET, 16, BPF_B, 224);
		gen_and(b0, b1);
		return b1;
	case Q_IPV6:
		b0 = gen_linktype(ETHERTYPE_IPV6);
		// An IPv6 multicast address begins with the byte 0xff, here the first byte of the
		// destination at 24.
		b1 = gen_cmp(OR_NET, 24, BPF_B, 255);
		gen_and(b0, b1);
		return b1;
	default:
		break;
	}
	bpf_error("link-layer multicast filters supported only on "
	    "ethernet/FDDI/token ring/ARCNET/802.11/ATM LANE/Fibre Channel");
}

// A nonzero dir asks for outbound packets, zero for inbound. The link types record this
// differently, and those without such a field end in an error.
struct block *gen_inbound(int dir)
{
	struct block *b0;

	switch (gs.linktype) {
	case DLT_SLIP:
		b0 = gen_cmp(OR_LINK, 0, BPF_B, 0);
		if (dir)
			gen_not(b0);
		return b0;
	case DLT_LINUX_SLL:
		/* The packet type: 0 addressed to this host, 4 sent by it. */
		return gen_cmp(OR_LINK, 0, BPF_H, dir ? 4 : 0);
	case DLT_PPP_PPPD:
		return gen_cmp(OR_LINK, 0, BPF_B, dir ? 1 : 0);
	case DLT_IPNET:
		return gen_cmp(OR_LINK, 2, BPF_H, dir ? 1 : 2);
	default:
		// Juniper link types form a family, so a function recognizes them instead of a case for
		// each. Bit 0x01 of byte 3 is set on inbound packets.
		if (linktype_is_juniper())
			return gen_mcmp(OR_LINK, 3, BPF_B, dir ? 0 : 1, 0x01);
		bpf_error("inbound/outbound not supported on linktype %d", gs.linktype);
	}
}

/* ---- VLAN, MPLS, PPPoE ------------------------------------------------------- */

struct block *gen_vlan(int vlan_num)
{
	// Generates the tag test and then moves the offsets, so the position of "vlan" in an
	// expression matters: tests written after it look inside the tag, and a second "vlan" looks
	// for a second tag.
	if (gs.label_stack_depth > 0)
		bpf_error("no VLAN match after MPLS");
	gs.orig_nl = gs.off_nl;
	if (gs.linktype != DLT_EN10MB)
		bpf_error("no VLAN support for data link type %d", gs.linktype);
	if (vlan_num > 4095)
		bpf_error("VLAN ID %d out of range (0-4095)", vlan_num);

	struct block *b0 = gen_cmp(OR_LINK, gs.off_linktype, BPF_H, ETHERTYPE_8021Q);
	// A negative number means any VLAN. Otherwise the low 12 bits of the tag are compared, which
	// leaves out the priority bits above them.
	if (vlan_num >= 0) {
		struct block *b1 = gen_mcmp(OR_MACPL, 0, BPF_H, static_cast<uint32_t>(vlan_num), 0x0fff);
		gen_and(b0, b1);
		b0 = b1;
	}
	/* Everything after this looks behind the tag. */
	gs.off_macpl += 4;
	// The tag is 4 bytes, so the type field of an Ethernet frame moves from 12 to 16. The tests
	// above had to be built first, while the offsets still pointed at this tag.
	gs.off_linktype += 4;
	return b0;
}

// Like gen_vlan(), this changes the offsets for everything that follows in the expression. The
// first call tests the link type; later ones look for further labels in the same stack.
struct block *gen_mpls(int label_num)
{
	struct block *b0;

	gs.orig_nl = gs.off_nl;
	if (gs.label_stack_depth > 0) {
		/* The previous label was not the bottom of the stack. */
		b0 = gen_mcmp(OR_MACPL, gs.orig_nl - 2, BPF_B, 0, 0x01);
	} else {
		switch (gs.linktype) {
		case DLT_C_HDLC:
		case DLT_EN10MB:
			b0 = gen_linktype(ETHERTYPE_MPLS);
			break;
		case DLT_PPP:
			b0 = gen_linktype(PPP_MPLS_UCAST);
			break;
		default:
			bpf_error("no MPLS support for data link type %d", gs.linktype);
		}
	}
	if (label_num > 0xfffff)
		bpf_error("MPLS label %d out of range (0-1048575)", label_num);
	if (label_num >= 0) {
		// The label is the top 20 bits of the 4-byte entry, hence the shift by 12: label 16 is
		// compared as 0x00010000. The mask ignores traffic class, bottom-of-stack bit and TTL.
		struct block *b1 = gen_mcmp(OR_MACPL, gs.orig_nl, BPF_W,
		    static_cast<uint32_t>(label_num) << 12, 0xfffff000);
		gen_and(b0, b1);
		b0 = b1;
	}
	gs.off_nl_nosnap += 4;
	gs.off_nl += 4;
	// Apart from selecting the test above for the next label, a depth over 0 stops gen_vlan() and
	// limits gen_host() to IP.
	gs.label_stack_depth++;
	return b0;
}

struct block *gen_pppoed(void)
{
	return gen_linktype(ETHERTYPE_PPPOED);
}

struct block *gen_pppoes(void)
{
	// Built before the offsets change, because this test reads the type field of the outer frame.
	struct block *b0 = gen_linktype(ETHERTYPE_PPPOES);
	/* Behind the 6-byte PPPoE header: the PPP protocol, then the network. */
	gs.off_linktype = gs.off_nl + 6;
	gs.off_nl = 8;
	gs.off_nl_nosnap = 8;
	gs.is_pppoe_session = 1;
	return b0;
}

/* ---- Packet-filter log fields ------------------------------------------------ */

struct block *gen_pf_ifname(const char *)
{
	// The grammar still accepts the packet-filter keywords; the functions of this section turn
	// each of them into an error at compile time of the filter.
	bpf_error("libtrawl was compiled without pf support");
}

struct block *gen_pf_ruleset(const char *)
{
	bpf_error("libtrawl was compiled on a machine without pf support");
}

struct block *gen_pf_rnr(int)
{
	bpf_error("libtrawl was compiled on a machine without pf support");
}

struct block *gen_pf_srnr(int)
{
	bpf_error("libtrawl was compiled on a machine without pf support");
}

struct block *gen_pf_reason(int)
{
	bpf_error("libtrawl was compiled on a machine without pf support");
}

struct block *gen_pf_action(int)
{
	bpf_error("libtrawl was compiled on a machine without pf support");
}

/* ---- 802.11 fields ----------------------------------------------------------- */

static bool is_80211_field_link(void)
{
	// Used by the two field tests below, which read the frame control bytes at link offsets 0 and
	// 1.
	switch (gs.linktype) {
	case DLT_IEEE802_11:
	case DLT_PRISM_HEADER:
	case DLT_IEEE802_11_RADIO:
	case DLT_IEEE802_11_RADIO_AVS:
		return true;
	default:
		return false;
	}
}

struct block *gen_p80211_type(int type, int mask)
{
	if (!is_80211_field_link())
		bpf_error("802.11 link-layer types supported only on 802.11");
	// The mask selects the type bits, the subtype bits or both, so one function serves the tests
	// with and without a subtype.
	return gen_mcmp(OR_LINK, 0, BPF_B, static_cast<uint32_t>(type), static_cast<uint32_t>(mask));
}

struct block *gen_p80211_fcdir(int fcdir)
{
	if (!is_80211_field_link())
		bpf_error("frame direction supported only with 802.11 headers");
	// The two low bits are To DS and From DS, so fcdir runs from 0 to 3: 3 asks for frames with
	// both set.
	return gen_mcmp(OR_LINK, 1, BPF_B, static_cast<uint32_t>(fcdir), 0x03);
}

/* ---- ATM ------------------------------------------------------------------------ */

struct block *gen_atmfield_code(int atmfield, uint32_t val, uint32_t jtype, int reverse)
{
	// A negative offset means that the link type lacks the field. jt and reverse are handed on, so
	// a field can be tested for equality, order or the opposite.
	int jt = static_cast<int>(jtype);

	switch (atmfield) {
	case A_VPI:
		if (!gs.is_atm || gs.off_vpi < 0)
			bpf_error("'vpi' supported only on raw ATM");
		return gen_ncmp(OR_LINK, gs.off_vpi, BPF_B, 0xffffffff, jt, reverse, val);
	case A_VCI:
		if (!gs.is_atm || gs.off_vci < 0)
			bpf_error("'vci' supported only on raw ATM");
		return gen_ncmp(OR_LINK, gs.off_vci, BPF_H, 0xffffffff, jt, reverse, val);
	case A_PROTOTYPE:
		if (gs.off_atm_proto < 0)
			bpf_error("'lane' supported only on raw ATM");
		// The low four bits hold the traffic type, which is compared with values such as PT_LANE
		// and PT_LLC.
		return gen_ncmp(OR_LINK, gs.off_atm_proto, BPF_B, 0x0f, jt, reverse, val);
	case A_MSGTYPE:
		if (gs.off_payload < 0)
			bpf_error("'connectmsg' supported only on raw ATM");
		// The message type is the sixth byte of a signalling message.
		return gen_ncmp(OR_LINK, gs.off_payload + 5, BPF_B, 0xffffffff, jt, reverse, val);
	case A_CALLREFTYPE:
		if (!gs.is_atm || gs.off_atm_proto < 0)
			bpf_error("'callref' supported only on raw ATM");
		return gen_ncmp(OR_LINK, gs.off_atm_proto, BPF_B, 0xffffffff, jt, reverse, val);
	default:
		bpf_error("syntax error in filter expression");
	}
}

/* VPI 0 and the given VCI. */
static struct block *gen_atm_vc(int vci)
{
	// Metasignalling, broadcast signalling, OAM, signalling and ILMI circuits are fixed VCIs on
	// VPI 0, so the keywords below differ only in the number they pass.
	struct block *b0 = gen_atmfield_code(A_VPI, 0, BPF_JEQ, 0);
	struct block *b1 = gen_atmfield_code(A_VCI, static_cast<uint32_t>(vci), BPF_JEQ, 0);
	gen_and(b0, b1);
	return b1;
}

struct block *gen_atmtype_abbrev(int type)
{
	struct block *b;

	switch (type) {
	case A_METAC:
		if (!gs.is_atm)
			bpf_error("'metac' supported only on raw ATM");
		return gen_atm_vc(1);
	case A_BCC:
		if (!gs.is_atm)
			bpf_error("'bcc' supported only on raw ATM");
		return gen_atm_vc(2);
	case A_OAMF4SC:
		if (!gs.is_atm)
			bpf_error("'oam4sc' supported only on raw ATM");
		return gen_atm_vc(3);
	case A_OAMF4EC:
		if (!gs.is_atm)
			bpf_error("'oam4ec' supported only on raw ATM");
		return gen_atm_vc(4);
	case A_SC:
		if (!gs.is_atm)
			bpf_error("'sc' supported only on raw ATM");
		return gen_atm_vc(5);
	case A_ILMIC:
		if (!gs.is_atm)
			bpf_error("'ilmic' supported only on raw ATM");
		return gen_atm_vc(16);
	case A_LANE:
		if (!gs.is_atm)
			bpf_error("'lane' supported only on raw ATM");
		// The test is generated before the offsets move, as it reads the ATM pseudo-header and not
		// the frame inside.
		b = gen_atmfield_code(A_PROTOTYPE, PT_LANE, BPF_JEQ, 0);
		/* From here on the payload is a LANE Ethernet frame. */
		gs.is_lane = 1;
		// Two bytes of LANE header, then an Ethernet frame: addresses at +2, type at 2 + 12 = 14,
		// payload at 2 + 14 = 16.
		gs.off_mac = gs.off_payload + 2;
		gs.off_linktype = gs.off_payload + 14;
		gs.off_macpl = gs.off_payload + 16;
		gs.off_nl = 0;
		// For 802.3 frames the network header without SNAP comes after 3 bytes of LLC.
		gs.off_nl_nosnap = 3;
		return b;
	case A_LLC:
		if (!gs.is_atm)
			bpf_error("'llc' supported only on raw ATM");
		b = gen_atmfield_code(A_PROTOTYPE, PT_LLC, BPF_JEQ, 0);
		// Undoes an earlier "lane", so that later MAC address tests are refused again.
		gs.is_lane = 0;
		return b;
	default:
		bpf_error("syntax error in filter expression");
	}
}

// OR of one message-type test per entry, built like gen_isis_types(); n must match the array and
// be at least 1.
static struct block *gen_msg_abbrev(const int *types, int n)
{
	struct block *b = nullptr;
	for (int i = 0; i < n; i++) {
		struct block *t =
		    gen_atmfield_code(A_MSGTYPE, static_cast<uint32_t>(types[i]), BPF_JEQ, 0);
		if (b != nullptr)
			gen_or(b, t);
		b = t;
	}
	return b;
}

struct block *gen_atmmulti_abbrev(int type)
{
	// Call-control messages. The second list is the first without the connect acknowledgement, and
	// the counts 6 and 5 passed below follow from that.
	static const int connect[] = { UNI_SETUP, UNI_CALL_PROCEED, UNI_CONNECT, UNI_CONNECT_ACK,
		UNI_RELEASE, UNI_RELEASE_DONE };
	static const int metaconnect[] = { UNI_SETUP, UNI_CALL_PROCEED, UNI_CONNECT, UNI_RELEASE,
		UNI_RELEASE_DONE };
	struct block *b0, *b1;

	switch (type) {
	case A_OAM:
	case A_OAMF4:
		if (!gs.is_atm)
			bpf_error(type == A_OAM ? "'oam' supported only on raw ATM"
						: "'oamf4' supported only on raw ATM");
		b0 = gen_atmfield_code(A_VPI, 0, BPF_JEQ, 0);
		b1 = gen_atmfield_code(A_VCI, 3, BPF_JEQ, 0);
		{
			struct block *b2 = gen_atmfield_code(A_VCI, 4, BPF_JEQ, 0);
			// VCI 3 or 4 is joined first and VPI 0 added afterwards. The other order would tie VPI
			// 0 to only one of the two circuits.
			gen_or(b1, b2);
			gen_and(b0, b2);
			return b2;
		}
	case A_CONNECTMSG:
		if (!gs.is_atm)
			bpf_error("'connectmsg' supported only on raw ATM");
		// Message types mean something only on the signalling circuit, so the circuit test, VPI 0
		// and VCI 5, stands in front of them.
		b0 = gen_atmtype_abbrev(A_SC);
		b1 = gen_msg_abbrev(connect, 6);
		gen_and(b0, b1);
		return b1;
	case A_METACONNECT:
		if (!gs.is_atm)
			bpf_error("'metaconnect' supported only on raw ATM");
		b0 = gen_atmtype_abbrev(A_METAC);
		b1 = gen_msg_abbrev(metaconnect, 5);
		gen_and(b0, b1);
		return b1;
	default:
		bpf_error("syntax error in filter expression");
	}
}

/* ---- MTP2 and MTP3 ----------------------------------------------------------------- */

static bool is_mtp2_link(void)
{
	// The link types whose frames have the length indicator that the three signal-unit tests read.
	return gs.linktype == DLT_MTP2 || gs.linktype == DLT_MTP2_WITH_PHDR ||
	    gs.linktype == DLT_ERF;
}

struct block *gen_mtp2type_abbrev(int type)
{
	struct block *b0, *b1;

	switch (type) {
	case M_FISU:
		if (!is_mtp2_link())
			bpf_error("'fisu' supported only on MTP2");
		// The mask 0x3f keeps the 6-bit length indicator. Its value tells the kind of signal unit:
		// 0 is a fill-in unit, 1 or 2 a link status unit, above 2 a message.
		return gen_ncmp(OR_PACKET, gs.off_li, BPF_B, 0x3f, BPF_JEQ, 0, 0);
	case M_LSSU:
		if (!is_mtp2_link())
			bpf_error("'lssu' supported only on MTP2");
		// b0 is "greater than 2" reversed, that is at most 2, and b1 is "greater than 0". Together
		// they accept 1 and 2.
		b0 = gen_ncmp(OR_PACKET, gs.off_li, BPF_B, 0x3f, BPF_JGT, 1, 2);
		b1 = gen_ncmp(OR_PACKET, gs.off_li, BPF_B, 0x3f, BPF_JGT, 0, 0);
		gen_and(b1, b0);
		return b0;
	case M_MSU:
		if (!is_mtp2_link())
			bpf_error("'msu' supported only on MTP2");
		return gen_ncmp(OR_PACKET, gs.off_li, BPF_B, 0x3f, BPF_JGT, 0, 2);
	default:
		bpf_error("syntax error in filter expression");
	}
}

struct block *gen_mtp3field_code(int mtp3field, uint32_t v, uint32_t jtype, int reverse)
{
	int jt = static_cast<int>(jtype);

	// Values are checked against the width of their field: 8 bits for sio, 14 for the point codes
	// and 4 for sls. They are then moved to where the field's bits lie in the loaded word.
	switch (mtp3field) {
	case M_SIO:
		if (gs.off_sio < 0)
			bpf_error("'sio' supported only on SS7");
		if (v > 255)
			bpf_error("sio value %u too big; max value = 255", v);
		return gen_ncmp(OR_PACKET, gs.off_sio, BPF_B, 0xffffffff, jt, reverse, v);
	case M_OPC: {
		if (gs.off_opc < 0)
			bpf_error("'opc' supported only on SS7");
		if (v > 16383)
			bpf_error("opc value %u too big; max value = 16383", v);
		// The 14 bits of the code are spread over three bytes in the packet, lowest bits first.
		// For v = 5, bits 0-1 give 1 << 22 and bit 2 gives 4 << 6, so enc is 0x00400100. The mask
		// 0x00c0ff0f selects just these bits.
		uint32_t enc = ((v & 0x3c00) >> 10) + ((v & 0x03fc) << 6) + ((v & 0x0003) << 22);
		return gen_ncmp(OR_PACKET, gs.off_opc, BPF_W, 0x00c0ff0f, jt, reverse, enc);
	}
	case M_DPC: {
		if (gs.off_dpc < 0)
			bpf_error("'dpc' supported only on SS7");
		if (v > 16383)
			bpf_error("dpc value %u too big; max value = 16383", v);
		// The low byte comes first in the packet and the upper 6 bits follow: 0x1234 gives
		// 0x34000000 + 0x00120000 = 0x34120000.
		uint32_t enc = ((v & 0xff) << 24) + ((v & 0x3f00) << 8);
		return gen_ncmp(OR_PACKET, gs.off_dpc, BPF_W, 0xff3f0000, jt, reverse, enc);
	}
	case M_SLS:
		if (gs.off_sls < 0)
			bpf_error("'sls' supported only on SS7");
		if (v > 15)
			bpf_error("sls value %u too big; max value = 15", v);
		// The selector is the upper half of its byte, so 15 is compared as 0xf0 and the lower half
		// is masked out.
		return gen_ncmp(OR_PACKET, gs.off_sls, BPF_B, 0xf0, jt, reverse, v << 4);
	default:
		bpf_error("syntax error in filter expression");
	}
}

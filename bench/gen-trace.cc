// Writes the reference savefile of the benchmarks: N Ethernet frames
// (default one million) of mixed sizes, mostly TCP (with options) and UDP
// over IPv4 across 200000 conversations, some DNS queries, ICMP echoes,
// ARP requests, IPv6 and 802.1Q-tagged frames; every header valid and every
// checksum right, written through libtrawl's writer.
//
//   gen-trace OUTPUT [N]

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "trawl.h"

namespace {

// A small deterministic generator: the same trace on every machine.
struct Rng {
	uint64_t s = 0x9e3779b97f4a7c15ull;
	uint32_t next()
	{
		s ^= s << 13;
		s ^= s >> 7;
		s ^= s << 17;
		return (uint32_t)(s >> 16);
	}
	uint32_t below(uint32_t n) { return next() % n; }
};

void put16(unsigned char *p, uint16_t v)
{
	p[0] = (unsigned char)(v >> 8);
	p[1] = (unsigned char)v;
}

void put32(unsigned char *p, uint32_t v)
{
	put16(p, (uint16_t)(v >> 16));
	put16(p + 2, (uint16_t)v);
}

uint32_t sum16(const unsigned char *p, size_t n, uint32_t sum = 0)
{
	for (size_t i = 0; i + 1 < n; i += 2)
		sum += (uint32_t)(p[i] << 8 | p[i + 1]);
	if (n & 1)
		sum += (uint32_t)(p[n - 1] << 8);
	return sum;
}

uint16_t fold(uint32_t sum)
{
	while (sum >> 16)
		sum = (sum & 0xffff) + (sum >> 16);
	return (uint16_t)~sum;
}

constexpr size_t ETH = 14, IP = 20, IP6 = 40, FRAME_MAX = 1600;

// Conversations the packets belong to: many, as on a busy link, each with
// its own sequence numbers moving forward so that relative numbers stay
// small, as they are in real captures.
struct Flow {
	uint32_t src, dst;
	uint16_t sport, dport;
	uint8_t proto;
	uint8_t v6;         // carried over IPv6
	uint8_t vlan;       // carried in an 802.1Q tag
	uint8_t started;    // the SYN has been sent
	uint32_t seq, ack;  // next numbers of the client side
};
constexpr size_t NFLOWS = 200000;
Flow flows[NFLOWS];

void make_flows(Rng &rng)
{
	static const uint16_t tcp_ports[] = {80, 443, 22, 179, 8080, 25, 3306};
	static const uint16_t udp_ports[] = {53, 53, 53, 123, 514, 9999};
	for (Flow &fl : flows) {
		const uint32_t kind = rng.below(20); // 12 TCP, 7 UDP, 1 ICMP
		fl.proto = kind < 12 ? 6 : kind < 19 ? 17 : 1;
		fl.src = 0x0a000000u | rng.below(1 << 16) << 8 | (1 + rng.below(254));
		fl.dst = 0xc0a80000u | rng.below(256) << 8 | (1 + rng.below(254));
		fl.sport = (uint16_t)(1024 + rng.below(60000));
		fl.dport = fl.proto == 6 ? tcp_ports[rng.below(sizeof(tcp_ports) / sizeof(tcp_ports[0]))]
					 : udp_ports[rng.below(sizeof(udp_ports) / sizeof(udp_ports[0]))];
		fl.v6 = fl.proto != 1 && rng.below(20) == 0;
		fl.vlan = rng.below(33) == 0;
		fl.started = 0;
		fl.seq = rng.next();
		fl.ack = rng.next();
	}
}

// A DNS query for one of a few names, into p; returns its length.
size_t dns_query(Rng &rng, unsigned char *p)
{
	static const char *const names[] = {"\3www\7example\3com", "\4mail\7example\3org",
		"\3api\5local\4test", "\2ns\1a\7example\3net"};
	const char *name = names[rng.below(4)];
	put16(p, (uint16_t)rng.next());
	put16(p + 2, 0x0100); // recursion desired
	put16(p + 4, 1);
	memset(p + 6, 0, 6);
	size_t n = strlen(name) + 1;
	memcpy(p + 12, name, n);
	put16(p + 12 + n, rng.below(3) == 0 ? 28 : 1); // AAAA or A
	put16(p + 14 + n, 1);
	return 16 + n;
}

// The TCP options of a segment: MSS, SACK permitted, timestamps and window
// scale on a SYN; timestamps on most others.
size_t tcp_options(Rng &rng, unsigned char *o, bool syn)
{
	if (syn) {
		const unsigned char opts[] = {2, 4, 0x05, 0xb4, 4, 2, 8, 10, 0, 0, 0, 0, 0, 0, 0, 0,
			1, 3, 3, 7};
		memcpy(o, opts, sizeof(opts));
		put32(o + 8, rng.next());
		return sizeof(opts);
	}
	if (rng.below(4) == 0)
		return 0;
	o[0] = 1;
	o[1] = 1;
	o[2] = 8;
	o[3] = 10;
	put32(o + 4, rng.next());
	put32(o + 8, rng.next());
	return 12;
}

size_t arp_frame(Rng &rng, unsigned char *f)
{
	static const unsigned char bcast[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
	const unsigned char src[6] = {0x00, 0x50, 0x56, 0x01, 0x02, 0x03};
	memcpy(f, bcast, 6);
	memcpy(f + 6, src, 6);
	put16(f + 12, 0x0806);
	unsigned char *a = f + ETH;
	put16(a, 1);
	put16(a + 2, 0x0800);
	a[4] = 6;
	a[5] = 4;
	put16(a + 6, 1); // request
	memcpy(a + 8, src, 6);
	put32(a + 14, 0x0a000001u | rng.below(1 << 16) << 8);
	memset(a + 18, 0, 6);
	put32(a + 24, 0x0a000001u | rng.below(1 << 16) << 8);
	memset(a + 28, 0, 60 - ETH - 28);
	return 60;
}

// Builds one frame of about the given total length into f; returns its length.
size_t build_frame(Rng &rng, unsigned char *f, size_t total)
{
	if (rng.below(50) == 0)
		return arp_frame(rng, f);
	Flow &fl = flows[rng.below(NFLOWS)];
	memset(f, 0, FRAME_MAX);
	const unsigned char dst[6] = {0x00, 0x1b, 0x21, 0x3c, 0x4d, 0x5e};
	const unsigned char src[6] = {0x00, 0x50, 0x56, 0x01, 0x02, 0x03};
	memcpy(f, dst, 6);
	memcpy(f + 6, src, 6);
	size_t l2 = ETH;
	if (fl.vlan) {
		put16(f + 12, 0x8100);
		put16(f + 14, (uint16_t)(100 + (fl.src & 0xff)));
		l2 += 4;
	}
	put16(f + l2 - 2, fl.v6 ? 0x86dd : 0x0800);

	const uint8_t proto = fl.proto;
	const bool reply = rng.below(2) == 0;
	const bool syn = proto == 6 && !fl.started;
	unsigned char opts[40];
	size_t optlen = proto == 6 ? tcp_options(rng, opts, syn) : 0;
	const size_t l4hdr = proto == 6 ? 20 + optlen : 8;
	const size_t iphdr = fl.v6 ? IP6 : IP;
	size_t payload = total > l2 + iphdr + l4hdr ? total - l2 - iphdr - l4hdr : 0;
	if (syn)
		payload = 0;
	unsigned char dnsbuf[64];
	size_t dnslen = 0;
	if (proto == 17 && (fl.dport == 53)) {
		dnslen = dns_query(rng, dnsbuf);
		payload = dnslen;
	}
	total = l2 + iphdr + l4hdr + payload;
	unsigned char *ip = f + l2;
	const size_t l4len = l4hdr + payload;
	unsigned char *l4 = ip + iphdr;
	uint32_t pseudo;
	if (fl.v6) {
		ip[0] = 0x60;
		put16(ip + 4, (uint16_t)l4len);
		ip[6] = proto;
		ip[7] = 64;
		unsigned char *s = ip + 8, *d = ip + 24;
		put32(s, 0x20010db8u);
		put32(s + 12, reply ? fl.dst : fl.src);
		put32(d, 0x20010db8u);
		put32(d + 12, reply ? fl.src : fl.dst);
		pseudo = sum16(ip + 8, 32) + proto + (uint32_t)l4len;
	} else {
		ip[0] = 0x45;
		put16(ip + 2, (uint16_t)(IP + l4len));
		put16(ip + 4, (uint16_t)rng.next());
		put16(ip + 6, 0x4000); // don't fragment
		ip[8] = 64;
		ip[9] = proto;
		put32(ip + 12, reply ? fl.dst : fl.src);
		put32(ip + 16, reply ? fl.src : fl.dst);
		put16(ip + 10, fold(sum16(ip, IP)));
		pseudo = sum16(ip + 12, 8) + proto + (uint32_t)l4len;
	}

	for (size_t i = l4hdr; i < l4len; i++)
		l4[i] = (unsigned char)('a' + (i % 26));
	const uint16_t sport = reply ? fl.dport : fl.sport, dport = reply ? fl.sport : fl.dport;
	switch (proto) {
	case 6: {
		put16(l4, sport);
		put16(l4 + 2, dport);
		uint32_t &mine = reply ? fl.ack : fl.seq;
		uint32_t theirs = reply ? fl.seq : fl.ack;
		put32(l4 + 4, mine);
		put32(l4 + 8, theirs);
		mine += (uint32_t)payload;
		memcpy(l4 + 20, opts, optlen);
		l4[12] = (unsigned char)(l4hdr / 4 << 4);
		l4[13] = syn ? 0x12 : payload > 0 ? 0x18 : 0x10; // SYN|ACK, PSH|ACK, ACK
		if (syn) {
			fl.started = 1;
			mine++;
		}
		put16(l4 + 14, 65535);
		put16(l4 + 16, fold(sum16(l4, l4len, pseudo)));
		break;
	}
	case 17:
		put16(l4, sport);
		put16(l4 + 2, dport);
		put16(l4 + 4, (uint16_t)l4len);
		memcpy(l4 + 8, dnsbuf, dnslen);
		put16(l4 + 6, fold(sum16(l4, l4len, pseudo)));
		break;
	default:
		l4[0] = 8; // echo request
		put16(l4 + 4, (uint16_t)rng.next());
		put16(l4 + 6, (uint16_t)rng.next());
		put16(l4 + 2, fold(sum16(l4, l4len)));
		break;
	}
	return total < 60 ? 60 : total;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 2 || argc > 3) {
		fprintf(stderr, "usage: gen-trace OUTPUT [PACKETS]\n");
		return 2;
	}
	long n = argc == 3 ? strtol(argv[2], NULL, 10) : 1000000;
	if (n <= 0) {
		fprintf(stderr, "gen-trace: bad packet count %s\n", argv[2]);
		return 2;
	}
	trawl_t *p = trawl_open_dead(DLT_EN10MB, 65535);
	if (p == NULL) {
		fprintf(stderr, "gen-trace: out of memory\n");
		return 1;
	}
	trawl_dumper_t *d = trawl_dump_open(p, argv[1]);
	if (d == NULL) {
		fprintf(stderr, "gen-trace: %s\n", trawl_geterr(p));
		return 1;
	}
	// Sizes as real traffic has them: many small, a run of mid-sized,
	// a share of full frames.
	static const size_t sizes[] = {60, 60, 66, 74, 90, 128, 342, 576, 1024, 1514, 1514};
	Rng rng;
	make_flows(rng);
	unsigned char frame[FRAME_MAX];
	struct trawl_pkthdr h;
	memset(&h, 0, sizeof(h));
	h.ts.tv_sec = 1700000000;
	for (long i = 0; i < n; i++) {
		size_t want = sizes[rng.below(sizeof(sizes) / sizeof(sizes[0]))];
		size_t len = build_frame(rng, frame, want);
		h.ts.tv_usec += 1 + (long)rng.below(2000);
		if (h.ts.tv_usec >= 1000000) {
			h.ts.tv_sec++;
			h.ts.tv_usec -= 1000000;
		}
		h.caplen = h.len = (uint32_t)len;
		trawl_dump((unsigned char *)d, &h, frame);
	}
	if (trawl_dump_close(d) != 0) {
		fprintf(stderr, "gen-trace: error writing %s\n", argv[1]);
		return 1;
	}
	trawl_close(p);
	return 0;
}

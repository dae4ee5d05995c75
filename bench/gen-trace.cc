// Writes a synthetic savefile for the benchmarks: N Ethernet frames
// (default one million) of mixed sizes carrying IPv4 with TCP, UDP or ICMP,
// every header valid and every checksum right, through libtrawl's writer.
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

constexpr size_t ETH = 14, IP = 20;

// Conversations the packets belong to: a bounded set, as on a real link,
// so that per-connection state in the printers stays bounded too.
struct Flow {
	uint32_t src, dst;
	uint16_t sport, dport;
	uint8_t proto;
};
constexpr size_t NFLOWS = 4096;
Flow flows[NFLOWS];

void make_flows(Rng &rng)
{
	static const uint16_t ports[] = {53, 80, 443, 22, 123, 179, 161, 5060};
	for (Flow &fl : flows) {
		const uint32_t kind = rng.below(10); // 6 TCP, 3 UDP, 1 ICMP
		fl.proto = kind < 6 ? 6 : kind < 9 ? 17 : 1;
		fl.src = 0x0a000000u | rng.below(256) << 8 | (1 + rng.below(254));
		fl.dst = 0xc0a80000u | rng.below(256) << 8 | (1 + rng.below(254));
		fl.sport = (uint16_t)(1024 + rng.below(60000));
		fl.dport = ports[rng.below(sizeof(ports) / sizeof(ports[0]))];
	}
}

// Builds one frame of the given total length into f; returns its length.
size_t build_frame(Rng &rng, unsigned char *f, size_t total)
{
	const Flow &fl = flows[rng.below(NFLOWS)];
	memset(f, 0, total);
	const unsigned char dst[6] = {0x00, 0x1b, 0x21, 0x3c, 0x4d, 0x5e};
	const unsigned char src[6] = {0x00, 0x50, 0x56, 0x01, 0x02, 0x03};
	memcpy(f, dst, 6);
	memcpy(f + 6, src, 6);
	put16(f + 12, 0x0800);

	unsigned char *ip = f + ETH;
	const uint8_t proto = fl.proto;
	const size_t l4hdr = proto == 6 ? 20 : 8;
	if (total < ETH + IP + l4hdr)
		total = ETH + IP + l4hdr;
	const size_t iplen = total - ETH;
	ip[0] = 0x45;
	put16(ip + 2, (uint16_t)iplen);
	put16(ip + 4, (uint16_t)rng.next());
	put16(ip + 6, 0x4000); // don't fragment
	ip[8] = 64;
	ip[9] = proto;
	put32(ip + 12, fl.src);
	put32(ip + 16, fl.dst);
	put16(ip + 10, fold(sum16(ip, IP)));

	unsigned char *l4 = ip + IP;
	const size_t l4len = iplen - IP;
	for (size_t i = l4hdr; i < l4len; i++)
		l4[i] = (unsigned char)('a' + (i % 26));
	// The pseudo-header: addresses, protocol, length.
	uint32_t pseudo = sum16(ip + 12, 8) + proto + (uint32_t)l4len;
	const uint16_t sport = fl.sport, dport = fl.dport;
	switch (proto) {
	case 6:
		put16(l4, sport);
		put16(l4 + 2, dport);
		put32(l4 + 4, rng.next());
		put32(l4 + 8, rng.next());
		l4[12] = 0x50;
		l4[13] = l4len > l4hdr ? 0x18 : 0x10; // PSH|ACK with data, else ACK
		put16(l4 + 14, 65535);
		put16(l4 + 16, fold(sum16(l4, l4len, pseudo)));
		break;
	case 17:
		put16(l4, sport);
		put16(l4 + 2, dport);
		put16(l4 + 4, (uint16_t)l4len);
		put16(l4 + 6, fold(sum16(l4, l4len, pseudo)));
		break;
	default:
		l4[0] = 8; // echo request
		put16(l4 + 4, (uint16_t)rng.next());
		put16(l4 + 6, (uint16_t)rng.next());
		put16(l4 + 2, fold(sum16(l4, l4len)));
		break;
	}
	return total;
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
	unsigned char frame[1514];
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

/*
 * The headers a golden case's `prefix:` line puts in front of its packets,
 * so that a case states only the bytes it is about (tests/golden/README.md).
 *
 *   prefix: ether [dst=MAC] [src=MAC] [type=HEX]
 *           [ipv4 src=A dst=A proto=P [ttl=N] [id=N] [tos=N] [off=N] [len=N]
 *                 [v=N] [opts=HEX] [sum=HEX] [l4sum]]
 *           [ipv6 src=A dst=A nh=P [hlim=N] [class=N] [flow=N] [plen=N] [l4sum]]
 *
 * Numbers are decimal or 0x-hex.  Left out: the Ethernet addresses
 * 00:00:5e:00:00:02 < 00:00:5e:00:00:01, the type of the layer that follows,
 * IPv4 ttl 64, id 1, tos 0, offset 0, version 4, the total length (IPv6:
 * payload length) that the packet's wire length leaves, and the header
 * checksum computed.  `sum=` gives the IPv4 header checksum instead (a case
 * about a bad one); `l4sum` fills in the checksum of the TCP, UDP, ICMP or
 * ICMPv6 header the packet's own bytes begin with, over the bytes given.
 */
#ifndef WIRETALE_TESTS_GOLDEN_PREFIX_H
#define WIRETALE_TESTS_GOLDEN_PREFIX_H

#include <arpa/inet.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "hex.h"

namespace golden_prefix {

inline bool parse_num(const std::string &s, long max, long &v)
{
	if (s.empty())
		return false;
	char *end;
	v = strtol(s.c_str(), &end, 0);
	return *end == '\0' && v >= 0 && v <= max;
}

inline bool parse_proto(const std::string &s, long &v)
{
	if (s == "icmp")
		v = 1;
	else if (s == "tcp")
		v = 6;
	else if (s == "udp")
		v = 17;
	else if (s == "icmp6")
		v = 58;
	else
		return parse_num(s, 255, v);
	return true;
}

inline bool parse_mac(const std::string &s, unsigned char out[6])
{
	std::string digits;
	for (char c : s)
		if (c != ':')
			digits += c;
	std::vector<unsigned char> b = from_hex(digits);
	if (b.size() != 6)
		return false;
	for (int i = 0; i < 6; i++)
		out[i] = b[i];
	return true;
}

inline void put16(std::vector<unsigned char> &b, size_t at, uint32_t v)
{
	b[at] = (unsigned char)(v >> 8);
	b[at + 1] = (unsigned char)v;
}

/* The ones'-complement sum of the bytes, folded, not yet inverted. */
inline uint32_t sum16(const unsigned char *p, size_t n, uint32_t acc = 0)
{
	for (size_t i = 0; i + 1 < n; i += 2)
		acc += (uint32_t)p[i] << 8 | p[i + 1];
	if (n & 1)
		acc += (uint32_t)p[n - 1] << 8;
	while (acc >> 16)
		acc = (acc & 0xffff) + (acc >> 16);
	return acc;
}

struct Layer {
	std::string kind; /* ether, ipv4, ipv6 */
	std::vector<std::pair<std::string, std::string>> keys;
	bool l4sum = false;
};

/*
 * The transport checksum of the header at the start of body: its field is
 * zeroed and set to the sum over the pseudo-header (none for ICMP) and the
 * bytes given.  plen is the transport length the network header states.
 */
inline bool fill_l4sum(std::vector<unsigned char> &body, long proto, const unsigned char *src,
    const unsigned char *dst, size_t alen, uint32_t plen, std::string &err)
{
	size_t at;
	bool pseudo = true;
	switch (proto) {
	case 6:
		at = 16;
		break;
	case 17:
		at = 6;
		break;
	case 1:
		at = 2;
		pseudo = false;
		break;
	case 58:
		at = 2;
		break;
	default:
		err = "l4sum: no checksum known for protocol " + std::to_string(proto);
		return false;
	}
	if (body.size() < at + 2) {
		err = "l4sum: the packet's bytes end before the checksum field";
		return false;
	}
	put16(body, at, 0);
	uint32_t acc = 0;
	if (pseudo) {
		acc = sum16(src, alen, acc);
		acc = sum16(dst, alen, acc);
		acc += plen >> 16;
		acc += plen & 0xffff;
		acc += (uint32_t)proto;
	}
	size_t n = body.size() < plen ? body.size() : plen;
	acc = sum16(body.data(), n, acc);
	uint32_t sum = ~acc & 0xffff;
	if (proto == 17 && sum == 0)
		sum = 0xffff; /* 0 means "no checksum" in UDP */
	put16(body, at, sum);
	return true;
}

/*
 * Builds the frame of one packet: the headers the words describe, then body
 * (whose transport checksum l4sum may fill in).  wire is the frame's wire
 * length, or -1 when it is the number of bytes.  False with a message in err.
 */
inline bool build(const std::vector<std::string> &words, std::vector<unsigned char> &body,
    long wire, std::vector<unsigned char> &out, std::string &err)
{
	std::vector<Layer> layers;
	for (const std::string &w : words) {
		if (w == "ether" || w == "ipv4" || w == "ipv6") {
			layers.push_back({w, {}, false});
			continue;
		}
		if (layers.empty()) {
			err = "prefix must start with a layer (ether, ipv4, ipv6), not " + w;
			return false;
		}
		if (w == "l4sum") {
			layers.back().l4sum = true;
			continue;
		}
		size_t eq = w.find('=');
		if (eq == std::string::npos) {
			err = "prefix: expected key=value, not " + w;
			return false;
		}
		layers.back().keys.push_back({w.substr(0, eq), w.substr(eq + 1)});
	}

	/* Header lengths first: the IP lengths count what follows them. */
	size_t total = 0;
	for (const Layer &l : layers) {
		if (l.kind == "ether")
			total += 14;
		else if (l.kind == "ipv6")
			total += 40;
		else {
			size_t opts = 0;
			for (const auto &kv : l.keys)
				if (kv.first == "opts")
					opts = kv.second.size() / 2;
			total += 20 + opts;
		}
	}
	const long frame = wire >= 0 ? wire : (long)(total + body.size());

	out.clear();
	for (size_t li = 0; li < layers.size(); li++) {
		const Layer &l = layers[li];
		const std::string next = li + 1 < layers.size() ? layers[li + 1].kind : "";
		const size_t at = out.size();
		if (l.kind == "ether") {
			unsigned char dst[6] = { 0x00, 0x00, 0x5e, 0x00, 0x00, 0x02 };
			unsigned char src[6] = { 0x00, 0x00, 0x5e, 0x00, 0x00, 0x01 };
			long type = next == "ipv4" ? 0x0800 : next == "ipv6" ? 0x86dd : -1;
			for (const auto &kv : l.keys) {
				bool ok;
				if (kv.first == "dst")
					ok = parse_mac(kv.second, dst);
				else if (kv.first == "src")
					ok = parse_mac(kv.second, src);
				else if (kv.first == "type")
					ok = parse_num(kv.second, 0xffff, type);
				else {
					err = "ether: unknown key " + kv.first;
					return false;
				}
				if (!ok) {
					err = "ether: bad " + kv.first + " " + kv.second;
					return false;
				}
			}
			if (type < 0) {
				err = "ether: type= is needed when no IP layer follows";
				return false;
			}
			out.insert(out.end(), dst, dst + 6);
			out.insert(out.end(), src, src + 6);
			out.push_back((unsigned char)(type >> 8));
			out.push_back((unsigned char)type);
			continue;
		}
		if (next != "") {
			err = l.kind + " must be the last layer of a prefix";
			return false;
		}
		if (l.kind == "ipv4") {
			long v = 4, tos = 0, id = 1, off = 0, ttl = 64, proto = -1, len = -1, sum = -1;
			unsigned char src[4], dst[4];
			bool have_src = false, have_dst = false;
			std::vector<unsigned char> opts;
			for (const auto &kv : l.keys) {
				const std::string &k = kv.first, &val = kv.second;
				bool ok;
				if (k == "v")
					ok = parse_num(val, 15, v);
				else if (k == "tos")
					ok = parse_num(val, 255, tos);
				else if (k == "id")
					ok = parse_num(val, 0xffff, id);
				else if (k == "off")
					ok = parse_num(val, 0xffff, off);
				else if (k == "ttl")
					ok = parse_num(val, 255, ttl);
				else if (k == "proto")
					ok = parse_proto(val, proto);
				else if (k == "len")
					ok = parse_num(val, 0xffff, len);
				else if (k == "sum")
					ok = parse_num(val, 0xffff, sum);
				else if (k == "src")
					ok = have_src = inet_pton(AF_INET, val.c_str(), src) == 1;
				else if (k == "dst")
					ok = have_dst = inet_pton(AF_INET, val.c_str(), dst) == 1;
				else if (k == "opts") {
					opts = from_hex(val);
					ok = !opts.empty() && opts.size() % 4 == 0 && opts.size() <= 40;
				} else {
					err = "ipv4: unknown key " + k;
					return false;
				}
				if (!ok) {
					err = "ipv4: bad " + k + " " + val;
					return false;
				}
			}
			if (proto < 0 || !have_src || !have_dst) {
				err = "ipv4 needs proto=, src= and dst=";
				return false;
			}
			const size_t hlen = 20 + opts.size();
			if (len < 0)
				len = frame - (long)at;
			if (len < 0 || len > 0xffff) {
				err = "ipv4: the total length left is out of range";
				return false;
			}
			std::vector<unsigned char> h(20);
			h[0] = (unsigned char)(v << 4 | (hlen / 4));
			h[1] = (unsigned char)tos;
			put16(h, 2, (uint32_t)len);
			put16(h, 4, (uint32_t)id);
			put16(h, 6, (uint32_t)off);
			h[8] = (unsigned char)ttl;
			h[9] = (unsigned char)proto;
			for (int i = 0; i < 4; i++) {
				h[12 + i] = src[i];
				h[16 + i] = dst[i];
			}
			h.insert(h.end(), opts.begin(), opts.end());
			put16(h, 10, sum >= 0 ? (uint32_t)sum : ~sum16(h.data(), h.size()) & 0xffff);
			if (l.l4sum && !fill_l4sum(body, proto, src, dst, proto == 1 ? 0 : 4,
			    (uint32_t)(len >= (long)hlen ? len - (long)hlen : 0), err))
				return false;
			out.insert(out.end(), h.begin(), h.end());
			continue;
		}
		/* ipv6 */
		long tclass = 0, flow = 0, plen = -1, nh = -1, hlim = 64;
		unsigned char src[16], dst[16];
		bool have_src = false, have_dst = false;
		for (const auto &kv : l.keys) {
			const std::string &k = kv.first, &val = kv.second;
			bool ok;
			if (k == "class")
				ok = parse_num(val, 255, tclass);
			else if (k == "flow")
				ok = parse_num(val, 0xfffff, flow);
			else if (k == "plen")
				ok = parse_num(val, 0xffff, plen);
			else if (k == "nh")
				ok = parse_proto(val, nh);
			else if (k == "hlim")
				ok = parse_num(val, 255, hlim);
			else if (k == "src")
				ok = have_src = inet_pton(AF_INET6, val.c_str(), src) == 1;
			else if (k == "dst")
				ok = have_dst = inet_pton(AF_INET6, val.c_str(), dst) == 1;
			else {
				err = "ipv6: unknown key " + k;
				return false;
			}
			if (!ok) {
				err = "ipv6: bad " + k + " " + val;
				return false;
			}
		}
		if (nh < 0 || !have_src || !have_dst) {
			err = "ipv6 needs nh=, src= and dst=";
			return false;
		}
		if (plen < 0)
			plen = frame - (long)at - 40;
		if (plen < 0 || plen > 0xffff) {
			err = "ipv6: the payload length left is out of range";
			return false;
		}
		std::vector<unsigned char> h(40);
		const uint32_t word = 6u << 28 | (uint32_t)tclass << 20 | (uint32_t)flow;
		put16(h, 0, word >> 16);
		put16(h, 2, word & 0xffff);
		put16(h, 4, (uint32_t)plen);
		h[6] = (unsigned char)nh;
		h[7] = (unsigned char)hlim;
		for (int i = 0; i < 16; i++) {
			h[8 + i] = src[i];
			h[24 + i] = dst[i];
		}
		if (l.l4sum && !fill_l4sum(body, nh, src, dst, 16, (uint32_t)plen, err))
			return false;
		out.insert(out.end(), h.begin(), h.end());
	}
	out.insert(out.end(), body.begin(), body.end());
	return true;
}

} // namespace golden_prefix

#endif

// The TCP relative-sequence table (colliding connections, both directions,
// restarts, the bound on the whole table) and the MD5 signatures keyed by -M
// (RFC 2385 over a packet built here, HMAC-MD5 against the RFC 2202 vectors);
// the table side by side with a plain list on hostile keys.

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <openssl/evp.h>

#include <string>
#include <vector>

#include "netdissect.h"
#include "print/tcp-seq.h"

namespace {

struct Addr4 {
	u_char b[4];
};

Addr4 v4(int a, int b, int c, int d)
{
	return Addr4{ { (u_char)a, (u_char)b, (u_char)c, (u_char)d } };
}

struct Seg {
	Addr4 src, dst;
	uint16_t sport, dport;
	uint32_t seq, ack;
	int syn;
	// expected
	uint32_t pseq, pack;
	int fresh;
};

class TcpSeq : public ::testing::Test {
protected:
	void SetUp() override { tcp_seq_reset(); }
	void TearDown() override
	{
		tcp_seq_reset();
		tcp_seq_set_limit(0);
	}

	static tcp_seq_result run(const Addr4 &s, const Addr4 &d, uint16_t sp, uint16_t dp,
	    uint32_t seq, uint32_t ack, int syn)
	{
		tcp_seq_result r;
		memset(&r, 0xa5, sizeof(r));
		tcp_seq_lookup(s.b, d.b, 4, sp, dp, seq, ack, syn, &r);
		return r;
	}
};

// Key port word of a client port against server port 80 (the lower port goes high).
u_int bucket_of(uint16_t lo, uint16_t hi)
{
	return ((uint32_t)lo << 16 | hi) % TCP_SEQ_BUCKETS;
}

TEST_F(TcpSeq, CollidingConnectionsKeepTheirOwnBases)
{
	const Addr4 cli = v4(10, 0, 0, 1), srv = v4(10, 0, 0, 2);
	// Client ports 1000 and 1919 give port words 80<<16|1000 and
	// 80<<16|1919, which fall into the same bucket.
	ASSERT_EQ(bucket_of(80, 1000), bucket_of(80, 1919));

	const Seg segs[] = {
		// SYN-ACKs start both connections and print absolute numbers.
		{ srv, cli, 80, 1000, 5000, 1001, 1, 5000, 1001, 1 },
		{ srv, cli, 80, 1919, 9000, 2001, 1, 9000, 2001, 1 },
		// The clients' ACKs run against the key order and print 1/1.
		{ cli, srv, 1000, 80, 1001, 5001, 0, 1, 1, 0 },
		{ cli, srv, 1919, 80, 2001, 9001, 0, 1, 1, 0 },
		// Server data on A, acknowledging 100 client bytes.
		{ srv, cli, 80, 1000, 5001, 1101, 0, 1, 101, 0 },
		// Wrap-around: a client sequence below the base.
		{ cli, srv, 1919, 80, 1999, 9001, 0, 0xffffffffu, 1, 0 },
		// A new SYN-ACK on A's key restarts A only.
		{ srv, cli, 80, 1000, 7000, 3001, 1, 7000, 3001, 1 },
		{ cli, srv, 1000, 80, 3001, 7001, 0, 1, 1, 0 },
		{ cli, srv, 1919, 80, 2101, 9001, 0, 101, 1, 0 },
	};
	int i = 0;
	for (const Seg &s : segs) {
		SCOPED_TRACE(i++);
		tcp_seq_result r = run(s.src, s.dst, s.sport, s.dport, s.seq, s.ack, s.syn);
		EXPECT_EQ(r.seq, s.pseq);
		EXPECT_EQ(r.ack, s.pack);
		EXPECT_EQ(r.fresh, s.fresh);
	}
	EXPECT_EQ(tcp_seq_chain_length(bucket_of(80, 1000)), 2u);
	EXPECT_EQ(tcp_seq_count(), 2u);
}

TEST_F(TcpSeq, EqualPortsKeyOnTheLowerAddress)
{
	const Addr4 lo = v4(10, 0, 0, 3), hi = v4(10, 0, 0, 9);
	// From the higher address: reversed, so its seq becomes the ack base.
	tcp_seq_result r = run(hi, lo, 5000, 5000, 100, 200, 1);
	EXPECT_EQ(r.threv, 1);
	EXPECT_EQ(r.fresh, 1);
	EXPECT_EQ(r.thack, 100u);
	EXPECT_EQ(r.thseq, 199u);
	// The other direction shares the entry and is not reversed.
	r = run(lo, hi, 5000, 5000, 200, 101, 0);
	EXPECT_EQ(r.threv, 0);
	EXPECT_EQ(r.fresh, 0);
	EXPECT_EQ(r.seq, 1u);
	EXPECT_EQ(r.ack, 1u);
	EXPECT_EQ(tcp_seq_count(), 1u);
}

TEST_F(TcpSeq, Ipv6AddressesUseAllSixteenBytes)
{
	u_char a[16] = { 0x20, 0x01, 0x0d, 0xb8 }, b[16] = { 0x20, 0x01, 0x0d, 0xb8 };
	a[15] = 1;
	b[15] = 2;
	tcp_seq_result r;
	tcp_seq_lookup(a, b, 16, 80, 80, 1000, 2000, 1, &r);
	EXPECT_EQ(r.threv, 0);
	// Same first four bytes, different last byte: another connection.
	u_char c[16];
	memcpy(c, b, 16);
	c[15] = 3;
	tcp_seq_lookup(a, c, 16, 80, 80, 1001, 2001, 0, &r);
	EXPECT_EQ(r.fresh, 1);
	tcp_seq_lookup(b, a, 16, 80, 80, 2000, 1001, 0, &r);
	EXPECT_EQ(r.fresh, 0);
	EXPECT_EQ(r.threv, 1);
	EXPECT_EQ(r.seq, 1u);
	EXPECT_EQ(r.ack, 1u);
}

// Many connections in one bucket: none is ever forgotten, so a segment of the
// first still prints numbers relative to its own start (ack 2, not the
// absolute 2000002), however long the chain has grown.
TEST_F(TcpSeq, ManyConnectionsInOneBucketAreAllKept)
{
	const Addr4 srv = v4(192, 0, 2, 1);
	const int n = 300;
	auto cli = [](int k) { return v4(10, 1, k >> 8, k & 0xff); };

	tcp_seq_result r = run(srv, cli(0), 80, 40000, 1000000, 2000001, 1);
	ASSERT_EQ(r.fresh, 1);
	for (int k = 1; k < n; k++) {
		r = run(srv, cli(k), 80, 40000, 1000u * k, 7, 1);
		ASSERT_EQ(r.fresh, 1);
	}
	EXPECT_EQ(tcp_seq_chain_length(bucket_of(80, 40000)), (size_t)n);
	EXPECT_EQ(tcp_seq_count(), (size_t)n);

	r = run(srv, cli(0), 80, 40000, 1000001, 2000002, 0);
	EXPECT_EQ(r.fresh, 0);
	EXPECT_EQ(r.seq, 1u);
	EXPECT_EQ(r.ack, 2u);
}

// The bound on the whole table (lowered here from its millions): past it, a
// new connection takes over the entry idle longest, wherever its bucket, and a
// connection still in use keeps its bases.
TEST_F(TcpSeq, FullTableRecyclesTheLeastRecentlyUsed)
{
	const size_t limit = 50;
	tcp_seq_set_limit(limit);
	const Addr4 srv = v4(192, 0, 2, 1);
	auto cli = [](int k) { return v4(10, 2, k >> 8, k & 0xff); };
	const int n = (int)limit + 20;

	for (int k = 0; k < n; k++) {
		// Client ports differ, so the connections spread over buckets.
		tcp_seq_result r = run(srv, cli(k), 80, (uint16_t)(30000 + k), 1000u * k, 7, 1);
		ASSERT_EQ(r.fresh, 1);
		// Connection 0 stays busy.
		r = run(srv, cli(0), 80, 30000, 1, 7, 0);
		ASSERT_EQ(r.fresh, 0) << k;
		ASSERT_LE(tcp_seq_count(), limit);
	}
	EXPECT_EQ(tcp_seq_count(), limit);

	// The newest connections are still known...
	tcp_seq_result r = run(srv, cli(n - 1), 80, (uint16_t)(30000 + n - 1),
	    1000u * (n - 1) + 5, 8, 0);
	EXPECT_EQ(r.fresh, 0);
	EXPECT_EQ(r.seq, 5u);
	EXPECT_EQ(r.ack, 2u);
	// ...and so is the busy one; the idle first ones were recycled.
	r = run(srv, cli(0), 80, 30000, 3, 7, 0);
	EXPECT_EQ(r.fresh, 0);
	EXPECT_EQ(r.seq, 3u);
	r = run(srv, cli(1), 80, 30001, 1005, 7, 0);
	EXPECT_EQ(r.fresh, 1);
	EXPECT_EQ(r.seq, 1005u);
	tcp_seq_set_limit(0);
}

// ---- Side by side with a plain reference ------------------------------------------

// The table as the protocol describes it, kept as simple as it can be: a list
// of connections searched in full, in order of last use, the last one taken
// over when the list is full.
class ReferenceSeq {
public:
	explicit ReferenceSeq(size_t limit) : limit_(limit) {}

	tcp_seq_result lookup(const u_char *src, const u_char *dst, size_t alen, uint16_t sport,
	    uint16_t dport, uint32_t seq, uint32_t ack, int syn)
	{
		Entry key{};
		int rev = sport > dport || (sport == dport && memcmp(src, dst, alen) > 0);
		memcpy(key.src, rev ? dst : src, alen);
		memcpy(key.dst, rev ? src : dst, alen);
		key.port = rev ? (uint32_t)dport << 16 | sport : (uint32_t)sport << 16 | dport;

		size_t at = conns_.size();
		for (size_t i = 0; i < conns_.size(); i++)
			if (conns_[i].same(key))
				at = i;
		Entry e = key;
		if (at < conns_.size()) {
			e = conns_[at];
			conns_.erase(conns_.begin() + (long)at);
		} else {
			if (conns_.size() >= limit_)
				conns_.pop_back();
			syn = 1;
		}
		tcp_seq_result r{};
		if (syn) {
			e.seq = rev ? ack - 1 : seq;
			e.ack = rev ? seq : ack - 1;
			r.fresh = 1;
			r.seq = seq;
			r.ack = ack;
		} else {
			r.seq = seq - (rev ? e.ack : e.seq);
			r.ack = ack - (rev ? e.seq : e.ack);
		}
		r.thseq = e.seq;
		r.thack = e.ack;
		r.threv = rev;
		conns_.insert(conns_.begin(), e);
		return r;
	}
	size_t count() const { return conns_.size(); }

private:
	struct Entry {
		u_char src[16], dst[16];
		uint32_t port;
		uint32_t seq, ack;
		bool same(const Entry &o) const
		{
			return memcmp(src, o.src, 16) == 0 && memcmp(dst, o.dst, 16) == 0 &&
			    port == o.port;
		}
	};
	size_t limit_;
	std::vector<Entry> conns_; // most recently used first
};

// Hostile keys: every connection has the same port word, or the same ports
// with the addresses swapped, or IPv6 addresses differing in a single byte;
// segments in both directions with SYNs now and then; small bounds so that
// entries are taken over (and the index closes its gaps) thousands of times.
TEST_F(TcpSeq, MatchesThePlainTableOnHostileKeys)
{
	// The clock of last use starts at 0, or just short of wrapping (so that
	// the stamps are renumbered in mid-run, with entries being taken over).
	const uint32_t near_wrap = UINT32_MAX - 5000;
	struct Run {
		size_t limit;
		int conns;
		int segments;
		uint32_t clock;
	} runs[] = { { 7, 40, 4000, 0 }, { 64, 300, 20000, 0 }, { 1000, 900, 20000, 0 },
		{ 3000, 5000, 40000, 0 }, { 7, 40, 8000, near_wrap }, { 64, 300, 20000, near_wrap },
		{ 3000, 5000, 40000, near_wrap }, { 1000, 900, 20000, UINT32_MAX - 1 } };
	for (const Run &run : runs) {
		SCOPED_TRACE(run.limit);
		SCOPED_TRACE(run.clock);
		tcp_seq_reset();
		tcp_seq_set_limit(run.limit);
		tcp_seq_set_clock(run.clock);
		ReferenceSeq ref(run.limit);
		uint64_t rng = 0x2545f4914f6cdd1dull + run.limit;
		auto next = [&rng]() {
			rng ^= rng << 13;
			rng ^= rng >> 7;
			rng ^= rng << 17;
			return (uint32_t)(rng >> 11);
		};
		for (int i = 0; i < run.segments; i++) {
			const uint32_t c = next() % (uint32_t)run.conns;
			u_char a[16] = { 0x20, 0x01, 0x0d, 0xb8 }, b[16] = { 0x20, 0x01, 0x0d, 0xb8 };
			size_t alen = 4;
			uint16_t pa = 80, pb = 40000;
			switch (c % 3) {
			case 0: // one port word for all, addresses 10.0.x.y
				a[0] = 10, a[1] = 0, a[2] = (u_char)(c >> 8), a[3] = (u_char)c;
				b[0] = 10, b[1] = 0, b[2] = 0, b[3] = 1;
				break;
			case 1: // equal ports, the order decided by the addresses
				pa = pb = 5000;
				a[0] = 10, a[1] = 1, a[2] = (u_char)(c >> 8), a[3] = (u_char)c;
				b[0] = 10, b[1] = 1, b[2] = (u_char)(c >> 16), b[3] = (u_char)(c * 7);
				break;
			default: // IPv6, one byte apart
				alen = 16;
				a[15] = (u_char)c;
				a[14] = (u_char)(c >> 8);
				b[15] = 1;
				break;
			}
			const bool flip = next() & 1;
			const int syn = next() % 16 == 0;
			const uint32_t seq = next(), ack = next();
			const u_char *src = flip ? b : a, *dst = flip ? a : b;
			const uint16_t sp = flip ? pb : pa, dp = flip ? pa : pb;
			tcp_seq_result got;
			tcp_seq_lookup(src, dst, alen, sp, dp, seq, ack, syn, &got);
			const tcp_seq_result want = ref.lookup(src, dst, alen, sp, dp, seq, ack, syn);
			ASSERT_EQ(got.fresh, want.fresh) << i;
			ASSERT_EQ(got.seq, want.seq) << i;
			ASSERT_EQ(got.ack, want.ack) << i;
			ASSERT_EQ(got.thseq, want.thseq) << i;
			ASSERT_EQ(got.thack, want.thack) << i;
			ASSERT_EQ(got.threv, want.threv) << i;
			ASSERT_EQ(tcp_seq_count(), ref.count()) << i;
		}
	}
}

// ---- MD5 signatures ---------------------------------------------------------------

std::vector<u_char> md5(const std::vector<u_char> &b)
{
	std::vector<u_char> d(16);
	unsigned int n = 0;
	EVP_Digest(b.data(), b.size(), d.data(), &n, EVP_md5(), nullptr);
	return d;
}

std::string hex(const u_char *p, size_t n)
{
	std::string s;
	char buf[3];
	for (size_t i = 0; i < n; i++) {
		snprintf(buf, sizeof(buf), "%02x", p[i]);
		s += buf;
	}
	return s;
}

class Signature : public ::testing::Test {
protected:
	void SetUp() override
	{
		saved_ = Gndo;
		// IPv4 header, TCP header (the checksum field is filled in), a
		// 20-byte option area with the MD5 option, and 5 payload bytes.
		const u_char pkt[] = {
			0x45, 0x00, 0x00, 0x41, 0x12, 0x34, 0x40, 0x00, 0x40, 0x06, 0x00, 0x00,
			0xc0, 0x00, 0x02, 0x01, 0xc0, 0x00, 0x02, 0x02,
			0x04, 0x00, 0x00, 0xb3, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
			0xa0, 0x18, 0x40, 0x00, 0xbe, 0xef, 0x00, 0x00,
			0x13, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00,
			'h', 'e', 'l', 'l', 'o',
		};
		pkt_.assign(pkt, pkt + sizeof(pkt));
		ASSERT_EQ(pkt_.size(), 0x41u);
	}
	void TearDown() override { Gndo = saved_; }

	// RFC 2385 section 2.0, by the book, over one contiguous buffer.
	std::vector<u_char> expected(const std::string &secret) const
	{
		std::vector<u_char> b;
		b.insert(b.end(), &pkt_[12], &pkt_[20]); // source, destination
		b.push_back(0);
		b.push_back(6);
		const u_int tcplen = 0x41 - 20;
		b.push_back((u_char)(tcplen >> 8));
		b.push_back((u_char)tcplen);
		std::vector<u_char> th(&pkt_[20], &pkt_[40]);
		th[16] = th[17] = 0;
		b.insert(b.end(), th.begin(), th.end());
		b.insert(b.end(), &pkt_[60], &pkt_[65]);
		b.insert(b.end(), secret.begin(), secret.end());
		return md5(b);
	}

	int verify(const char *secret)
	{
		std::string s = secret != nullptr ? secret : "";
		Gndo.ndo_sigsecret = secret != nullptr ? &s[0] : nullptr;
		Gndo.ndo_snapend = pkt_.data() + pkt_.size();
		int r = tcp_verify_signature(pkt_.data(), ND_IPV4, pkt_.data() + 20, pkt_.data() + 60, 5,
		    pkt_.data() + 42);
		Gndo.ndo_sigsecret = nullptr;
		return r;
	}

	netdissect_options saved_;
	std::vector<u_char> pkt_;
};

TEST_F(Signature, TcpMd5OverIpv4)
{
	std::vector<u_char> sig = expected("s3cret");
	memcpy(&pkt_[42], sig.data(), 16);
	EXPECT_EQ(verify("s3cret"), SIGNATURE_VALID);
	EXPECT_EQ(verify("s3cres"), SIGNATURE_INVALID);
	testing::internal::CaptureStdout();
	EXPECT_EQ(verify(nullptr), CANT_CHECK_SIGNATURE);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "shared secret not supplied with -M, ");

	// The checksum field does not count; the payload does.
	pkt_[36] ^= 0xff;
	EXPECT_EQ(verify("s3cret"), SIGNATURE_VALID);
	pkt_[64] ^= 1;
	EXPECT_EQ(verify("s3cret"), SIGNATURE_INVALID);
}

TEST_F(Signature, TheNetworkLayerDecidesTheFamily)
{
	std::vector<u_char> sig = expected("s3cret");
	memcpy(&pkt_[42], sig.data(), 16);
	// Decoded as IPv4 although the version nibble says 6: the IPv4
	// pseudo-header, so the signature still verifies.
	pkt_[0] = 0x65;
	EXPECT_EQ(verify("s3cret"), SIGNATURE_VALID);
	// Any other version cannot be checked.
	pkt_[0] = 0x55;
	testing::internal::CaptureStdout();
	EXPECT_EQ(verify("s3cret"), CANT_CHECK_SIGNATURE);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "IP version not 4 or 6, ");
}

TEST_F(Signature, PayloadNotCapturedCannotBeChecked)
{
	std::string s = "x";
	Gndo.ndo_sigsecret = &s[0];
	Gndo.ndo_snapend = pkt_.data() + pkt_.size() - 1;
	testing::internal::CaptureStdout();
	EXPECT_EQ(tcp_verify_signature(pkt_.data(), ND_IPV4, pkt_.data() + 20, pkt_.data() + 60, 5,
	              pkt_.data() + 42),
	    CANT_CHECK_SIGNATURE);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "snaplen too short, ");
}

TEST(HmacMd5, Rfc2202Vectors)
{
	struct {
		std::string key, data, digest;
	} cases[] = {
		{ std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d" },
		{ "Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738" },
		{ std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6" },
		// Keys longer than the block are hashed first.
		{ std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
		    "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd" },
	};
	for (const auto &c : cases) {
		u_char d[16];
		signature_compute_hmac_md5((const u_char *)c.data.data(), (int)c.data.size(),
		    (const u_char *)c.key.data(), (int)c.key.size(), d);
		EXPECT_EQ(hex(d, 16), c.digest) << c.data;
	}
}

// The signature is taken as zeros inside the text it signs; the packet
// bytes themselves stay as they were captured.
TEST(HmacMd5, SignatureVerifyLeavesThePacketAlone)
{
	netdissect_options saved = Gndo;
	std::vector<u_char> pdu(48);
	for (size_t i = 0; i < pdu.size(); i++)
		pdu[i] = (u_char)(i * 7 + 1);
	std::vector<u_char> zeroed = pdu;
	memset(&zeroed[20], 0, 16);
	std::string secret = "routing-key";
	u_char sig[16];
	signature_compute_hmac_md5(zeroed.data(), (int)zeroed.size(), (const u_char *)secret.data(),
	    (int)secret.size(), sig);
	memcpy(&pdu[20], sig, 16);
	const std::vector<u_char> before = pdu;

	Gndo.ndo_snapend = pdu.data() + pdu.size();
	Gndo.ndo_sigsecret = &secret[0];
	EXPECT_EQ(signature_verify(pdu.data(), (u_int)pdu.size(), &pdu[20]), SIGNATURE_VALID);
	EXPECT_EQ(pdu, before);
	pdu[47] ^= 1;
	testing::internal::CaptureStdout();
	EXPECT_EQ(signature_verify(pdu.data(), (u_int)pdu.size(), &pdu[20]), SIGNATURE_INVALID);
	EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 32u);
	// A signature that does not lie inside the PDU is not checked.
	EXPECT_EQ(signature_verify(pdu.data(), 30, &pdu[20]), CANT_CHECK_SIGNATURE);
	Gndo.ndo_sigsecret = nullptr;
	EXPECT_EQ(signature_verify(pdu.data(), (u_int)pdu.size(), &pdu[20]), CANT_CHECK_SIGNATURE);
	Gndo = saved;
}

} // namespace

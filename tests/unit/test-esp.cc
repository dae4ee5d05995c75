/*
 * ESP decryption with the -E associations, on datagrams encrypted here with
 * the crypto library for each cipher family; the parsing of -E text and
 * secrets files; the IKEv2 payload decryption; what the messages show.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <string>
#include <vector>

#include "netdissect.h"
#include "unit/capture-stdout.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Internet checksum for the headers built here, kept apart from the program's own routine. The
// checksum field must still be zero when this runs.
uint16_t cksum(const uint8_t *p, size_t n)
{
	uint32_t s = 0;
	for (size_t i = 0; i + 1 < n; i += 2)
		s += (uint32_t)p[i] << 8 | p[i + 1];
	if (n & 1)
		s += (uint32_t)p[n - 1] << 8;
	// Loops because one fold can carry again: 0x1ffff becomes 0x10000, and only the second pass
	// gives 1.
	while (s >> 16)
		s = (s & 0xffff) + (s >> 16);
	return (uint16_t)~s;
}

// Puts a 20-byte header without options in front of the payload. The total length has 16 bits, so
// header and payload together must stay within 65535 bytes.
Bytes ipv4(uint8_t proto, const Bytes &payload, const char *src, const char *dst)
{
	Bytes h(20, 0);
	h[0] = 0x45;
	const size_t len = 20 + payload.size();
	h[2] = (uint8_t)(len >> 8);
	h[3] = (uint8_t)len;
	h[5] = 1;
	h[8] = 64;
	h[9] = proto;
	inet_pton(AF_INET, src, &h[12]);
	inet_pton(AF_INET, dst, &h[16]);
	// Bytes 10 and 11 are still zero here, as the sum requires; they are filled in just below.
	const uint16_t c = cksum(h.data(), 20);
	h[10] = (uint8_t)(c >> 8);
	h[11] = (uint8_t)c;
	h.insert(h.end(), payload.begin(), payload.end());
	return h;
}

/* A UDP datagram inside an IPv4 header: the tunnelled packet. */
Bytes inner_datagram()
{
	const char text[] = "hello, world";
	// Ports 0x04d2 and 0x162e are 1234 and 5678, which kInner expects. The length leaves out the
	// string's terminating zero: 8 + 12 = 20. A zero UDP checksum over IPv4 means none was
	// computed.
	Bytes u = {0x04, 0xd2, 0x16, 0x2e, 0, (uint8_t)(8 + sizeof(text) - 1), 0, 0};
	u.insert(u.end(), text, text + sizeof(text) - 1);
	return ipv4(17, u, "192.168.1.1", "192.168.2.1");
}

// Looks up a cipher, loading the providers on first use. Single DES, Blowfish and CAST5 live in
// the legacy provider, and loading one provider explicitly stops the library from loading the
// default one by itself, so both are named.
const EVP_CIPHER *cipher(const char *name)
{
	static OSSL_PROVIDER *legacy, *deflt;
	if (legacy == NULL && deflt == NULL) {
		legacy = OSSL_PROVIDER_load(NULL, "legacy");
		deflt = OSSL_PROVIDER_load(NULL, "default");
		atexit([] {
			OSSL_PROVIDER_unload(legacy);
			OSSL_PROVIDER_unload(deflt);
		});
	}
	return EVP_get_cipherbyname(name);
}

/* Encrypts data in CBC mode without padding (data is whole blocks). */
Bytes encrypt(const char *name, const Bytes &key, const Bytes &iv, const Bytes &data)
{
	const EVP_CIPHER *evp = cipher(name);
	EXPECT_NE(evp, nullptr) << name;
	EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
	// The cipher is set first, without a key, so that the key length can be adjusted before the
	// key is read by the second init.
	EVP_EncryptInit_ex(ctx, evp, NULL, NULL, NULL);
	if ((int)key.size() != EVP_CIPHER_CTX_key_length(ctx))
		EVP_CIPHER_CTX_set_key_length(ctx, (int)key.size());
	EVP_EncryptInit_ex(ctx, NULL, NULL, key.data(), iv.data());
	// With padding on, the library would add a block of its own after the ESP trailer. With it
	// off, the final step fails unless the input is whole blocks.
	EVP_CIPHER_CTX_set_padding(ctx, 0);
	Bytes out(data.size() + 64);
	int n = 0, m = 0;
	EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), (int)data.size());
	EVP_EncryptFinal_ex(ctx, out.data() + n, &m);
	EVP_CIPHER_CTX_free(ctx);
	out.resize((size_t)(n + m));
	return out;
}

/* Payload, self-describing padding, pad length and next header, in whole blocks. */
Bytes esp_plaintext(const Bytes &payload, uint8_t nh, int bs)
{
	Bytes p = payload;
	// Padding that brings payload plus the two trailer bytes to a block boundary. For the 40-byte
	// inner datagram and 16-byte blocks, 42 % 16 = 10, so 6 are added and the result is 48. The
	// outer modulo turns a full block of padding into none.
	const size_t padn = (size_t)((bs - (int)((payload.size() + 2) % bs)) % bs);
	for (size_t i = 1; i <= padn; i++)
		p.push_back((uint8_t)i);
	p.push_back((uint8_t)padn);
	p.push_back(nh);
	return p;
}

// Builds the outer packet: SPI, sequence number 1, IV, ciphertext, then authlen bytes of 0xaa in
// the authenticator's place. The authenticator is not computed from the data, as the tests using
// it are about where the ciphertext ends.
Bytes esp_datagram(uint32_t spi, const char *cipher_name, const Bytes &key, const Bytes &payload,
    uint8_t nh, size_t authlen = 0, const char *dst = "10.0.0.2")
{
	const EVP_CIPHER *evp = cipher(cipher_name);
	const int ivlen = EVP_CIPHER_iv_length(evp);
	const int bs = EVP_CIPHER_block_size(evp);
	Bytes iv((size_t)ivlen);
	for (int i = 0; i < ivlen; i++)
		iv[(size_t)i] = (uint8_t)(0x10 + i);
	Bytes esp = {(uint8_t)(spi >> 24), (uint8_t)(spi >> 16), (uint8_t)(spi >> 8), (uint8_t)spi,
	    0, 0, 0, 1};
	esp.insert(esp.end(), iv.begin(), iv.end());
	const Bytes ct = encrypt(cipher_name, key, iv, esp_plaintext(payload, nh, bs));
	esp.insert(esp.end(), ct.begin(), ct.end());
	esp.insert(esp.end(), authlen, 0xaa);
	return ipv4(50, esp, "10.0.0.1", dst);
}

// Consecutive byte values from first, so different starting values give keys that differ and can
// be told apart.
Bytes key_bytes(size_t n, uint8_t first)
{
	Bytes k(n);
	for (size_t i = 0; i < n; i++)
		k[i] = (uint8_t)(first + i);
	return k;
}

// Writes a key in the 0x form that the -E text takes.
std::string hex(const Bytes &b)
{
	std::string s = "0x";
	char buf[3];
	for (uint8_t c : b) {
		snprintf(buf, sizeof(buf), "%02x", c);
		s += buf;
	}
	return s;
}

// Redirects descriptor 2 itself, so output is caught whether or not it goes through stdio. fn must
// return normally, or stderr stays redirected; runs that exit are tested with EXPECT_EXIT instead.
template <typename F> std::string capture_stderr(F fn)
{
	char path[] = "/tmp/wiretale-test-XXXXXX";
	int fd = mkstemp(path);
	EXPECT_GE(fd, 0);
	// Flushed before the switch so that earlier text does not land in the file, and again after fn
	// so that its own text does.
	fflush(stderr);
	int saved = dup(2);
	dup2(fd, 2);
	fn();
	fflush(stderr);
	dup2(saved, 2);
	close(saved);
	std::string out;
	char buf[4096];
	// Descriptor 2 shared this file offset, which now stands at the end of what was written.
	lseek(fd, 0, SEEK_SET);
	ssize_t n;
	while ((n = read(fd, buf, sizeof(buf))) > 0)
		out.append(buf, (size_t)n);
	close(fd);
	unlink(path);
	return out;
}

// Tests call secrets() to load associations into the global gndo, then print() to run a packet
// through ip_print and get its text. Since gndo is shared by the whole test program, its settings
// are saved and put back around each test.
class Esp : public ::testing::Test {
protected:
	void SetUp() override
	{
		saved_ = *gndo;
		gndo->ndo_printf = wiretale_printf;
		gndo->ndo_warning = ndo_warning;
		gndo->ndo_error = ndo_error;
		gndo->ndo_nflag = 1;
		gndo->ndo_vflag = 0;
		program_name = (char *)"wiretale";
		esp_print_free_secrets(gndo);
	}
	void TearDown() override
	{
		// Must come before the restore, which overwrites the pointers to this test's associations.
		esp_print_free_secrets(gndo);
		*gndo = saved_;
	}
	/* Parses -E text (a writable copy, as the command line is). */
	void secrets(const std::string &text)
	{
		// Kept in a member because ndo_espsecret points into it and a test inspects it after
		// parsing.
		text_.assign(text.begin(), text.end());
		text_.push_back('\0');
		gndo->ndo_espsecret = text_.data();
		esp_print_decodesecret(gndo);
	}
	std::string print(Bytes pkt)
	{
		// The packet lives in a member so that the pointers in gndo outlast the call. Both bounds
		// are set anew each time, because decryption can move them.
		pkt_ = pkt;
		gndo->ndo_packetp = pkt_.data();
		gndo->ndo_snapend = pkt_.data() + pkt_.size();
		return capture_stdout([&] { ip_print(gndo, pkt_.data(), (u_int)pkt_.size()); });
	}
	netdissect_options saved_;
	std::vector<char> text_;
	Bytes pkt_;
};

const char kInner[] = "IP 192.168.1.1.1234 > 192.168.2.1.5678: UDP, length 12 (ipip-proto-4)";

/* Each cipher family, by the names -E takes, with a key of its own size. */
TEST_F(Esp, DecryptsEveryCipherFamily)
{
	struct Row {
		const char *espname;   /* as given to -E */
		const char *evpname;   /* as the test encrypts */
		size_t keylen;
	} rows[] = {
	    {"aes128-cbc", "AES-128-CBC", 16},
	    {"aes192-cbc", "AES-192-CBC", 24},
	    {"aes256-cbc", "AES-256-CBC", 32},
	    {"3des-cbc", "DES-EDE3-CBC", 24},
	    {"des-cbc", "DES-CBC", 8},
	    {"blowfish-cbc", "BF-CBC", 16},
	    {"cast-cbc", "CAST5-CBC", 16},
	    {"aes128-cbc-hmac96", "AES-128-CBC", 16},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.espname);
		// Drops the previous row's association; an entry without an SPI becomes the default and
		// could otherwise decide this row.
		esp_print_free_secrets(gndo);
		const Bytes key = key_bytes(r.keylen, 1);
		secrets(std::string(r.espname) + ":" + hex(key));
		// A 96-bit authenticator is 12 bytes. They must be cut off before decryption, or the
		// ciphertext would not be whole blocks for AES.
		const size_t authlen = strstr(r.espname, "hmac96") ? 12 : 0;
		const std::string out =
		    print(esp_datagram(0x1000, r.evpname, key, inner_datagram(), 4, authlen));
		EXPECT_NE(out.find(kInner), std::string::npos) << out;
		// Searching backwards from position 0 can match only at the start, so this is a prefix
		// test.
		EXPECT_EQ(out.rfind("IP 10.0.0.1 > 10.0.0.2: ESP(spi=0x00001000,seq=0x1)", 0), 0u) << out;
	}
}

TEST_F(Esp, WrongKeyPrintsOnlyTheHeader)
{
	secrets("aes128-cbc:" + hex(key_bytes(16, 0x40)));
	const std::string out =
	    print(esp_datagram(0x1000, "AES-128-CBC", key_bytes(16, 1), inner_datagram(), 4));
	// No inner address may appear: a wrong key yields garbage, which must not be printed as a
	// packet.
	EXPECT_EQ(out.find("192.168."), std::string::npos) << out;
	EXPECT_NE(out.find("ESP(spi=0x00001000,seq=0x1), length"), std::string::npos) << out;
}

/* In transport mode the authenticator must not count as payload. */
TEST_F(Esp, TransportModeLengthLeavesOutTheAuthenticator)
{
	const Bytes key = key_bytes(16, 1);
	secrets("aes128-cbc-hmac96:" + hex(key));
	// Port 0x162f is 5679, and the UDP length is 8 + 5 = 13. With one padding byte and the two
	// trailer bytes this fills exactly one 16-byte block.
	const Bytes udp = {0x04, 0xd2, 0x16, 0x2f, 0, 13, 0, 0, 'h', 'e', 'l', 'l', 'o'};
	const std::string out = print(esp_datagram(0x1000, "AES-128-CBC", key, udp, 17, 12));
	EXPECT_NE(out.find("1234 > 5679: UDP, length 5"), std::string::npos) << out;
}

/* Entries by SPI and destination, and the default for everything else. */
TEST_F(Esp, AssociationsBySpiAndDestination)
{
	const Bytes k1 = key_bytes(16, 1), k2 = key_bytes(24, 2), k3 = key_bytes(16, 3);
	// Entries are separated here by a comma and by a newline, and SPI from cipher by a blank and
	// by a tab, so each form is parsed once. The three keys differ, so a successful decode shows
	// which entry was used.
	secrets("0x1000@10.0.0.2 aes128-cbc:" + hex(k1) + ", 0x2000@10.0.0.2\t3des-cbc:" + hex(k2) +
	    "\naes128-cbc:" + hex(k3));
	struct Row {
		uint32_t spi;
		const char *evp;
		const Bytes *key;
		const char *dst;
		bool decoded;
	} rows[] = {
	    {0x1000, "AES-128-CBC", &k1, "10.0.0.2", true},
	    {0x2000, "DES-EDE3-CBC", &k2, "10.0.0.2", true},
	    {0x3000, "AES-128-CBC", &k3, "10.0.0.2", true},  /* unlisted SPI: the default */
	    {0x1000, "AES-128-CBC", &k3, "10.0.0.9", true},  /* other destination: the default */
	    {0x1000, "AES-128-CBC", &k1, "10.0.0.9", false}, /* ... so the listed key fails */
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.spi);
		const std::string out =
		    print(esp_datagram(r.spi, r.evp, *r.key, inner_datagram(), 4, 0, r.dst));
		// Compares in both directions: the last row fails if its packet is decoded, which would
		// mean the destination was ignored.
		EXPECT_EQ(out.find("192.168.1.1.1234") != std::string::npos, r.decoded) << out;
	}
}

TEST_F(Esp, SecretsFileWithCommentsAndSeveralAssociations)
{
	const Bytes k1 = key_bytes(16, 1), k2 = key_bytes(8, 9);
	char path[] = "/tmp/wiretale-esp-XXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	// The commented-out entry has the same SPI and destination as the real one after it but
	// another key, so treating it as live could show up as a failed decode.
	const std::string file = "# keys of the test\n\n0x1000@10.0.0.2 aes128-cbc:" + hex(k1) +
	    "\n#0x2000@10.0.0.2 des-cbc:0x00\n0x2000@10.0.0.2 des-cbc:" + hex(k2) + "\n";
	ASSERT_EQ(write(fd, file.data(), file.size()), (ssize_t)file.size());
	close(fd);
	secrets(std::string("file ") + path);
	// The file can go at once, since the associations are already in memory when secrets()
	// returns.
	unlink(path);
	EXPECT_NE(print(esp_datagram(0x1000, "AES-128-CBC", k1, inner_datagram(), 4)).find(kInner),
	    std::string::npos);
	EXPECT_NE(print(esp_datagram(0x2000, "DES-CBC", k2, inner_datagram(), 4)).find(kInner),
	    std::string::npos);
}

TEST_F(Esp, TheCommandLineTextIsWipedOnceParsed)
{
	secrets("aes128-cbc:0x00112233445566778899aabbccddeeff");
	EXPECT_EQ(gndo->ndo_espsecret, nullptr);
	// The last element is left out because it is the terminator and zero anyway.
	for (size_t i = 0; i + 1 < text_.size(); i++)
		EXPECT_EQ(text_[i], '\0') << i;
	// Shows the key was really taken in before the text was cleared.
	EXPECT_NE(gndo->ndo_sa_default, nullptr);
}

/* Warnings name what is wrong with an entry, never its key. */
TEST_F(Esp, WarningsDropTheEntryWithoutShowingTheKey)
{
	struct Row {
		const char *text;
		const char *warning;
	} rows[] = {
	    {"aes128-cbc", "failed to decode espsecret"},
	    {"nosuch-cbc:0x0011", "failed to find cipher algo nosuch"},
	    {"zz@10.0.0.2 aes128-cbc:0x00112233445566778899aabbccddeeff",
		"failed to decode spi# zz@10.0.0.2"},
	    {"0x10@nowhere aes128-cbc:0x00112233445566778899aabbccddeeff",
		"can not decode IP# nowhere"},
	    {"ikev2 I 0x0102030405060708 0x1112131415161718 sha1:x",
		"failed to find all fields for ikev2 at cmdline:0"},
	    {"ikev2 X 0x0102030405060708 0x1112131415161718 sha1:x aes128-cbc:0x00",
		"line cmdline:0 improperly formatted."},
	    /* a secret where the SPI or a cookie belongs is not shown either */
	    {"aes128-cbc:0x00112233445566778899aabbccddeeff extra",
		"failed to decode spi# (withheld"},
	    {"ikev2 I aes128-cbc:0x00112233445566778899aabbccddeeff 0x1112131415161718 sha1:x y",
		"icookie=(withheld"},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.text);
		esp_print_free_secrets(gndo);
		const std::string err = capture_stderr([&] { secrets(r.text); });
		EXPECT_NE(err.find(r.warning), std::string::npos) << err;
		// These are the leading digits of the long keys in the table, so even a partly printed key
		// is noticed.
		EXPECT_EQ(err.find("00112233"), std::string::npos) << err;
		// An entry that caused a warning must leave no association behind in the list.
		EXPECT_EQ(gndo->ndo_sa_list_head, nullptr);
	}
}

TEST_F(Esp, OddHexDigitIsIgnoredWithAWarning)
{
	// There are 33 digits: the first 32 give the bytes 01 to 10 hex, the same as key_bytes(16, 1),
	// and the trailing 5 is dropped. The datagram below therefore still decrypts.
	const std::string err = capture_stderr([&] { secrets("aes128-cbc:0x0102030405060708090a0b0c0d0e0f105"); });
	EXPECT_NE(err.find("odd number of hex digits"), std::string::npos) << err;
	const std::string out =
	    print(esp_datagram(0x1000, "AES-128-CBC", key_bytes(16, 1), inner_datagram(), 4));
	EXPECT_NE(out.find(kInner), std::string::npos) << out;
}

using EspDeathTest = Esp;

TEST_F(EspDeathTest, InvalidHexDigitEndsTheRunWithoutTheKey)
{
	// Runs in a child process, so the exit does not end the tests. The pattern is anchored at both
	// ends: the message must be all that is written, leaving no room for the key.
	EXPECT_EXIT(secrets("aes128-cbc:0x0011223344556677889Qaabbccddeeff"),
	    ::testing::ExitedWithCode(1), "^wiretale: invalid hex digit in espsecret\n$");
}

TEST_F(EspDeathTest, MissingSecretsFileEndsWithStatus3)
{
	EXPECT_EXIT(secrets("file /nonexistent/wiretale-secrets"), ::testing::ExitedWithCode(3),
	    "/nonexistent/wiretale-secrets: No such file or directory");
}

/* An IKEv2 encrypted payload: IV, ciphertext, and the integrity checksum. */
TEST_F(Esp, Ikev2BufferDecryptsInPlace)
{
	const Bytes key = key_bytes(16, 5);
	secrets("ikev2 I 0x0102030405060708 0x1112131415161718 sha1:whatever aes128-cbc:" + hex(key));
	const u_char spii[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	const u_char spir[8] = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
	// Two whole AES blocks, so no padding is needed and the result can be compared byte for byte.
	Bytes plain(32);
	for (size_t i = 0; i < plain.size(); i++)
		plain[i] = (uint8_t)('a' + i % 26);
	const Bytes iv = key_bytes(16, 0x70);
	Bytes buf = iv;
	const Bytes ct = encrypt("AES-128-CBC", key, iv, plain);
	buf.insert(buf.end(), ct.begin(), ct.end());
	// Twelve bytes for the truncated SHA-1 checksum. The buffer is then 16 + 32 + 12 = 60 bytes.
	buf.insert(buf.end(), 12, 0xcc);

	gndo->ndo_packetp = buf.data();
	gndo->ndo_snapend = buf.data() + buf.size();
	/* The responder's entry is another one: not found. */
	EXPECT_EQ(esp_print_decrypt_buffer_by_ikev2(gndo, 0, spii, spir, buf.data(),
	    buf.data() + buf.size()), 0);
	ASSERT_EQ(esp_print_decrypt_buffer_by_ikev2(gndo, 0x08, spii, spir, buf.data(),
	    buf.data() + buf.size()), 1);
	// Success narrows the packet to the plaintext: the start skips the 16-byte IV and the end
	// leaves out the checksum.
	EXPECT_EQ(gndo->ndo_packetp, buf.data() + 16);
	EXPECT_EQ(gndo->ndo_snapend, buf.data() + 16 + 32);
	EXPECT_EQ(Bytes(buf.begin() + 16, buf.begin() + 48), plain);
}

/* An IKEv2 AUTH message whose payloads are encrypted, read with an ikev2 entry. */
TEST_F(Esp, Ikev2EncryptedPayloadPrintsItsContents)
{
	const Bytes key = key_bytes(16, 7);
	const Bytes ick = {1, 2, 3, 4, 5, 6, 7, 8}, rck = {9, 10, 11, 12, 13, 14, 15, 16};
	/* IDi (fqdn "peer") then AUTH (shared secret, 4 bytes), the last. */
	Bytes inner = {39, 0, 0, 12, 2, 0, 0, 0, 'p', 'e', 'e', 'r', 0, 0, 0, 12, 2, 0, 0, 0, 1, 2, 3, 4};
	inner.push_back(7); /* padding to the block: 24 + 7 + pad length = 32 */
	// Inserts six zeros in front of the 7 just added, so the padding is 0 0 0 0 0 0 7; the next
	// push adds the pad length.
	for (int i = 0; i < 6; i++)
		inner.insert(inner.end() - 1, (uint8_t)0);
	inner.push_back(7);
	ASSERT_EQ(inner.size() % 16, 0u);
	const Bytes iv = key_bytes(16, 0x30);
	const Bytes ct = encrypt("AES-128-CBC", key, iv, inner);
	// Generic payload header: 35 names the first payload inside, the IDi. Its length stays zero
	// until the whole payload is assembled: 4 + 16 + 32 + 12 = 64.
	Bytes e = {35, 0, 0, 0};
	e.insert(e.end(), iv.begin(), iv.end());
	e.insert(e.end(), ct.begin(), ct.end());
	e.insert(e.end(), 12, 0xdd); /* integrity checksum */
	e[2] = (uint8_t)(e.size() >> 8);
	e[3] = (uint8_t)e.size();
	Bytes msg = ick;
	msg.insert(msg.end(), rck.begin(), rck.end());
	const size_t total = 28 + e.size();
	// Completes the 28-byte IKE header after the two 8-byte cookies: next payload 46 (encrypted),
	// version 2.0, exchange 35 (AUTH), the initiator flag, message ID 1 and the total length, 28 +
	// 64 = 92.
	const uint8_t hdr[] = {46, 0x20, 35, 0x08, 0, 0, 0, 1, 0, 0, (uint8_t)(total >> 8), (uint8_t)total};
	msg.insert(msg.end(), hdr, hdr + sizeof(hdr));
	msg.insert(msg.end(), e.begin(), e.end());
	// Twenty bytes of IP and eight of UDP; isakmp_print is handed the message after these 28, with
	// the IP header passed separately.
	const Bytes ipudp = ipv4(17, Bytes(8, 0), "10.0.0.1", "10.0.0.2");

	struct Row {
		const char *entry;
		bool decrypted;
	} rows[] = {
	    {"ikev2 I 0x0102030405060708 0x090a0b0c0d0e0f10 sha1:x aes128-cbc:", true},
	    {"ikev2 R 0x0102030405060708 0x090a0b0c0d0e0f10 sha1:x aes128-cbc:", false},
	    {"ikev2 I 0x0102030405060708 0x1111111111111111 sha1:x aes128-cbc:", false},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.entry);
		esp_print_free_secrets(gndo);
		secrets(std::string(r.entry) + hex(key));
		gndo->ndo_vflag = 1;
		// A new copy for each row, since decryption overwrites the ciphertext and moves the bounds
		// in gndo.
		Bytes buf = ipudp;
		buf.insert(buf.end(), msg.begin(), msg.end());
		pkt_ = buf;
		gndo->ndo_packetp = pkt_.data();
		gndo->ndo_snapend = pkt_.data() + pkt_.size();
		const std::string out = capture_stdout([&] {
			isakmp_print(gndo, pkt_.data() + 28, (u_int)msg.size(), pkt_.data(), ND_IPV4);
		});
		// The encrypted payload is announced whether or not it can be read, with its length less
		// the 4-byte header: 60.
		EXPECT_NE(out.find("(v2e: len=" + std::to_string(e.size() - 4)), std::string::npos)
		    << out;
		const bool shown = out.find("(v2IDi: len=8 fqdn:peer)") != std::string::npos &&
		    out.find("(v2auth: len=8 method=shared-secret") != std::string::npos;
		// Both inner payloads must appear with the matching entry; with the wrong role or
		// responder cookie they must not.
		EXPECT_EQ(shown, r.decrypted) << out;
	}
}

} // namespace

// HMAC-MD5 signatures with fields read as zeros: the digest covers the PDU
// with the signature and the named ranges zeroed, and the packet is never
// written.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "capture-stdout.h"
#include "netdissect.h"

namespace {

class SignatureZeroed : public ::testing::Test {
protected:
	void SetUp() override { saved_ = *gndo; }
	void TearDown() override { *gndo = saved_; }

	// A PDU of n bytes with a signature at sig_off that is right for the
	// secret when the ranges (off, len) and the signature are zeros.
	std::vector<u_char> signed_pdu(size_t n, size_t sig_off,
	    std::initializer_list<std::pair<size_t, size_t>> zeroed)
	{
		std::vector<u_char> pdu(n);
		for (size_t i = 0; i < n; i++)
			pdu[i] = (u_char)(i * 37 + 11);
		std::vector<u_char> text = pdu;
		memset(text.data() + sig_off, 0, 16);
		for (auto [off, len] : zeroed)
			memset(text.data() + off, 0, len);
		u_char digest[16];
		signature_compute_hmac_md5(text.data(), (int)text.size(), (const u_char *)secret_,
		    (int)strlen(secret_), digest);
		memcpy(pdu.data() + sig_off, digest, 16);
		return pdu;
	}

	int verify(const std::vector<u_char> &pdu, size_t sig_off, u_int o1, u_int l1, u_int o2,
	    u_int l2)
	{
		gndo->ndo_snapend = pdu.data() + pdu.size();
		gndo->ndo_sigsecret = (char *)secret_;
		int r = 0;
		capture_stdout([&] {
			r = signature_verify_zeroed(pdu.data(), (u_int)pdu.size(), pdu.data() + sig_off, o1,
			    l1, o2, l2);
		});
		return r;
	}

	const char *secret_ = "isis-key";
	netdissect_options saved_;
};

} // namespace

TEST_F(SignatureZeroed, RangesInAnyOrderAroundTheSignature)
{
	struct {
		const char *name;
		size_t sig;
		u_int o1, l1, o2, l2;
	} cases[] = {
		{ "both ranges before the signature", 40, 10, 2, 24, 2 },
		{ "ranges given in reverse order", 40, 24, 2, 10, 2 },
		{ "one range after the signature", 20, 60, 4, 2, 2 },
		{ "a range touching the signature", 30, 46, 3, 0, 0 },
		{ "overlapping ranges", 50, 10, 6, 12, 6 },
	};
	for (const auto &c : cases) {
		auto zeroed = { std::pair<size_t, size_t>(c.o1, c.l1), std::pair<size_t, size_t>(c.o2, c.l2) };
		auto pdu = signed_pdu(80, c.sig, zeroed);
		const auto captured = pdu;
		EXPECT_EQ(verify(pdu, c.sig, c.o1, c.l1, c.o2, c.l2), SIGNATURE_VALID) << c.name;
		EXPECT_EQ(pdu, captured) << c.name << ": the packet was written";

		// A byte inside a zeroed range does not count; one outside does.
		auto changed = pdu;
		changed[c.o1] ^= 0x55;
		EXPECT_EQ(verify(changed, c.sig, c.o1, c.l1, c.o2, c.l2), SIGNATURE_VALID) << c.name;
		changed = pdu;
		changed[79] ^= 0x55;
		EXPECT_EQ(verify(changed, c.sig, c.o1, c.l1, c.o2, c.l2), SIGNATURE_INVALID) << c.name;
	}
}

TEST_F(SignatureZeroed, UncheckableCases)
{
	auto pdu = signed_pdu(40, 20, {});
	// the signature does not fit in the PDU
	EXPECT_EQ(verify(pdu, 30, 0, 0, 0, 0), CANT_CHECK_SIGNATURE);
	// a zeroed range longer than a digest
	EXPECT_EQ(verify(pdu, 20, 0, 17, 0, 0), CANT_CHECK_SIGNATURE);
	// no secret
	gndo->ndo_snapend = pdu.data() + pdu.size();
	gndo->ndo_sigsecret = NULL;
	EXPECT_EQ(signature_verify_zeroed(pdu.data(), 40, pdu.data() + 20, 0, 0, 0, 0),
	    CANT_CHECK_SIGNATURE);
	// the PDU not all captured
	gndo->ndo_snapend = pdu.data() + 39;
	gndo->ndo_sigsecret = (char *)secret_;
	EXPECT_EQ(signature_verify_zeroed(pdu.data(), 40, pdu.data() + 20, 0, 0, 0, 0),
	    CANT_CHECK_SIGNATURE);
}

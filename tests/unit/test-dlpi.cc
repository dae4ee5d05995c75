// Batches of the live capture's batching module, processed record by
// record: filter, snapshot, counts, break requests, statistics; and the
// tables of media types and provider texts.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "dlpisubs.h"

namespace {

// One record to be laid out by batch(): wire is the original frame length, data the captured
// bytes, drops the running drop count. Keep data non-empty, because collect() reads its first
// byte.
struct Rec {
	uint32_t wire;
	std::vector<uint8_t> data;
	uint32_t drops;
};

// A batch as the module delivers it: header, data, padding to 4 bytes;
// it starts `offset` bytes into the buffer, as reads do.
std::vector<uint8_t> batch(const std::vector<Rec> &recs, size_t offset)
{
	std::vector<uint8_t> b(offset, 0);
	for (const Rec &r : recs) {
		struct sb_hdr h;
		h.sbh_origlen = r.wire;
		h.sbh_msglen = (uint32_t)r.data.size();
		// Rounds header plus data up to a multiple of 4. With the 24-byte header, 5 or 7 data
		// bytes give 32 and 9 give 36.
		h.sbh_totlen = (uint32_t)((SB_HDR_SIZE + r.data.size() + 3) & ~3u);
		h.sbh_drops = r.drops;
		// The data length is coded into the seconds, so a test can tell which record a timestamp
		// came from: 5 bytes give 1005.
		h.sbh_timestamp.tv_sec = 1000 + (int32_t)r.data.size();
		h.sbh_timestamp.tv_usec = 7;
		const size_t at = b.size();
		// The address of the new record is taken only after this resize, which may move the
		// buffer. Header and data then overwrite the 0xee filler, leaving it in the padding alone.
		b.resize(at + h.sbh_totlen, 0xee);
		// Copied bytewise because an offset such as 2 leaves the header misaligned for direct
		// access through a struct pointer.
		memcpy(&b[at], &h, SB_HDR_SIZE);
		memcpy(&b[at + SB_HDR_SIZE], r.data.data(), r.data.size());
	}
	return b;
}

struct Seen {
	std::vector<trawl_pkthdr> hdrs;
	std::vector<uint8_t> first;
	trawl_t *p = nullptr;
	// Number of deliveries after which collect() asks for a break; 0 means it never asks.
	size_t break_after = 0;
};

void collect(unsigned char *user, const struct trawl_pkthdr *h, const unsigned char *d)
{
	Seen *s = (Seen *)user;
	s->hdrs.push_back(*h);
	s->first.push_back(d[0]);
	if (s->break_after != 0 && s->hdrs.size() == s->break_after)
		trawl_breakloop(s->p);
}

// Accepts frames whose first byte is 0xaa.
struct bpf_insn first_byte_aa[] = {
	BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 0),
	BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0xaa, 0, 1),
	BPF_STMT(BPF_RET | BPF_K, 65535),
	BPF_STMT(BPF_RET | BPF_K, 0),
};

// Gives each test its own handle and record of deliveries, and feeds hand-built batches straight
// to trawl_process_pkts.
class Batch : public ::testing::Test {
protected:
	void SetUp() override
	{
		char errbuf[TRAWL_ERRBUF_SIZE];
		p = trawl_create_common("wt0", errbuf);
		ASSERT_NE(p, nullptr);
		seen.p = p;
	}
	void TearDown() override
	{
		free(p->fcode.bf_insns);
		// Cleared so that trawl_close cannot reach the freed instructions.
		p->fcode.bf_insns = nullptr;
		trawl_close(p);
	}
	void filter()
	{
		// The 4 is the instruction count of first_byte_aa and must follow any change to that
		// array.
		struct bpf_program fp = {4, first_byte_aa};
		ASSERT_EQ(install_bpf_program(p, &fp), 0);
	}
	// Takes the buffer by reference because p->bp points into it afterwards; a copy would be gone
	// when a test resumes from there.
	int process(std::vector<uint8_t> &b, size_t offset, int count)
	{
		return trawl_process_pkts(p, collect, (unsigned char *)&seen, count, b.data() + offset,
		    (int)(b.size() - offset));
	}
	trawl_t *p = nullptr;
	Seen seen;
};

TEST_F(Batch, RecordsPassTheFilterAndTheSnapshot)
{
	filter();
	p->snapshot = 6;
	// Records of 5, 7 and 9 bytes: the second and third do not start on a
	// 4-byte boundary of the buffer.
	std::vector<uint8_t> b = batch({{60, {0xaa, 1, 2, 3, 4}, 0},
					   {70, {0xbb, 1, 2, 3, 4, 5, 6}, 1},
					   {90, {0xaa, 1, 2, 3, 4, 5, 6, 7, 8}, 2}},
	    2);
	// The result counts deliveries, not records read: the 0xbb record is filtered out, so three
	// records give 2.
	EXPECT_EQ(process(b, 2, -1), 2);
	ASSERT_EQ(seen.hdrs.size(), 2u);
	EXPECT_EQ(seen.hdrs[0].len, 60u);
	EXPECT_EQ(seen.hdrs[0].caplen, 5u);
	EXPECT_EQ(seen.hdrs[0].ts.tv_sec, 1005);
	EXPECT_EQ(seen.hdrs[0].ts.tv_usec, 7);
	EXPECT_EQ(seen.hdrs[1].len, 90u);
	EXPECT_EQ(seen.hdrs[1].caplen, 6u); // cut to the snapshot length
	EXPECT_EQ(p->md.stat.ps_recv, 3u);  // counted before filtering
	EXPECT_EQ(p->md.stat.ps_drop, 2u);  // the last header's running count
	EXPECT_EQ(p->cc, 0);
}

TEST_F(Batch, CountStopsAndKeepsTheRest)
{
	std::vector<uint8_t> b = batch({{1, {1}, 0}, {2, {2, 2}, 0}, {3, {3, 3, 3}, 0}}, 0);
	// A count of 0 delivers one packet, like a count of 1.
	for (int count : {0, 1}) {
		seen.hdrs.clear();
		p->md.stat.ps_recv = 0;
		EXPECT_EQ(process(b, 0, count), 1);
		EXPECT_EQ(seen.hdrs.size(), 1u);
		// Each record takes 28 bytes, since 24 plus 1, 2 or 3 rounds up to that. One of three
		// consumed leaves 56 of 84.
		EXPECT_EQ(p->cc, (int)(b.size() - 28));
		EXPECT_EQ(p->bp, b.data() + 28);
	}
	// The rest, from where processing stopped.
	seen.hdrs.clear();
	EXPECT_EQ(trawl_process_pkts(p, collect, (unsigned char *)&seen, -1, p->bp, p->cc), 2);
	ASSERT_EQ(seen.hdrs.size(), 2u);
	EXPECT_EQ(seen.hdrs[1].len, 3u);
	EXPECT_EQ(p->cc, 0);
}

TEST_F(Batch, BreakAfterTwoReturnsTwoThenBreaks)
{
	std::vector<uint8_t> b = batch({{1, {1}, 0}, {2, {2}, 0}, {3, {3}, 0}, {4, {4}, 0}}, 2);
	seen.break_after = 2;
	// A break requested inside the callback still reports the packets already delivered; the -2 is
	// held back for the following call.
	EXPECT_EQ(process(b, 2, -1), 2);
	EXPECT_EQ(p->break_loop, 1); // left for the next call
	EXPECT_EQ(p->cc, 2 * 28);
	// The next call returns -2 without delivering, and clears the flag.
	EXPECT_EQ(trawl_process_pkts(p, collect, (unsigned char *)&seen, -1, p->bp, p->cc), -2);
	EXPECT_EQ(p->break_loop, 0);
	EXPECT_EQ(seen.hdrs.size(), 2u);
}

// Only the second record is damaged. The one before it must be delivered, and the intact one after
// it is given up, since its start can no longer be found reliably.
TEST_F(Batch, DamagedRecordsEndTheBatch)
{
	struct Case {
		const char *name;
		uint32_t totlen, msglen;
	} cases[] = {
	    {"zero total length", 0, 1},
	    {"total length below the header", 20, 1},
	    {"total length past the batch", 400, 1},
	    {"captured length past the record", 28, 9},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<uint8_t> b = batch({{1, {1}, 0}, {2, {2}, 0}, {3, {3}, 0}}, 0);
		struct sb_hdr h;
		// Offset 28 is where the second record starts. With a total of 28 only 4 bytes follow its
		// header, so a captured length of 9 cannot fit.
		memcpy(&h, &b[28], SB_HDR_SIZE);
		h.sbh_totlen = c.totlen;
		h.sbh_msglen = c.msglen;
		memcpy(&b[28], &h, SB_HDR_SIZE);
		seen.hdrs.clear();
		EXPECT_EQ(process(b, 0, -1), 1);
		// Nothing is left pending, so a caller does not meet the same damaged bytes again.
		EXPECT_EQ(p->cc, 0);
	}
}

TEST_F(Batch, StatisticsIncludeTheDrops)
{
	p->md.stat.ps_recv = 10;
	p->md.stat.ps_drop = 3;
	struct trawl_stat st;
	ASSERT_EQ(trawl_stats_dlpi(p, &st), 0);
	// Received is reported as the stored count plus the drops: 10 + 3 = 13.
	EXPECT_EQ(st.ps_recv, 13u);
	EXPECT_EQ(st.ps_drop, 3u);
	EXPECT_EQ(st.ps_ifdrop, 0u);
}

TEST(DlpiTables, MediaTypes)
{
	struct Case {
		unsigned mactype;
		int linktype, offset;
		std::vector<unsigned> list;
	} cases[] = {
	    {DL_CSMACD, DLT_EN10MB, 2, {DLT_EN10MB, DLT_DOCSIS}},
	    {DL_ETHER, DLT_EN10MB, 2, {DLT_EN10MB, DLT_DOCSIS}},
	    {DL_TPR, DLT_IEEE802, 2, {}},
	    {DL_FDDI, DLT_FDDI, 3, {}},
	    {DL_IPATM, DLT_SUNATM, 0, {}},
	    {DL_LINUX_COOKED, DLT_LINUX_SLL, 0, {}},
	};
	char errbuf[TRAWL_ERRBUF_SIZE];
	for (const Case &c : cases) {
		trawl_t *p = trawl_create_common("wt0", errbuf);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(trawl_process_mactype(p, c.mactype), 0);
		EXPECT_EQ(p->linktype, c.linktype);
		EXPECT_EQ(p->offset, c.offset);
		// For types without a choice the count must be 0, which makes this an empty range equal to
		// the empty list.
		EXPECT_EQ(std::vector<unsigned>(p->dlt_list, p->dlt_list + p->dlt_count), c.list);
		trawl_close(p);
	}
	trawl_t *p = trawl_create_common("wt0", errbuf);
	EXPECT_EQ(trawl_process_mactype(p, 99), -1);
	EXPECT_STREQ(trawl_geterr(p), "unknown mactype 99");
	trawl_close(p);
}

// Known codes must match their text exactly, abbreviations included; unknown ones fall back to the
// number in hex.
TEST(DlpiTables, Texts)
{
	EXPECT_STREQ(dlstrerror(DL_BADPPA), "Specified PPA (device unit) was invalid");
	EXPECT_STREQ(dlstrerror(DL_PENDING), "Pending outstanding connect indications");
	EXPECT_STREQ(dlstrerror(0x99), "Error 99");
	EXPECT_STREQ(dlstrerror(0x5), "Seq number not from outstand DL_CONN_IND");
	EXPECT_STREQ(dlprim(DL_OK_ACK), "DL_OK_ACK");
	EXPECT_STREQ(dlprim(DL_SUBS_BIND_ACK), "DL_SUBS_BIND_ACK");
	EXPECT_STREQ(dlprim(0x777), "unknown primitive 0x777");
}

} // namespace

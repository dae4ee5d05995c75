// The capture handle: life cycle, loops and breaks, link-type lists and
// names, status texts, dead handles, non-blocking mode, the close-at-exit
// list.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test-savefile.h"
#include "trawl-int.h"

using namespace savefile_test;

namespace {

// A savefile of n one-byte packets: byte i and timestamp i+1.
std::string small_file(TempDir &tmp, int n)
{
	Bytes b;
	classic_header(b);
	for (int i = 0; i < n; i++)
		classic_record(b, (uint32_t)i + 1, 0, 1, 1, {(uint8_t)i});
	// The packet count is part of the file name, so files of different sizes can share one
	// TempDir.
	return tmp.write("small" + std::to_string(n), b.v);
}

// EXPECT is used because ASSERT cannot stand in a function that returns a value. A failed open is
// recorded and null still comes back, so a caller that must stop then has to check the result
// itself.
trawl_t *open_ok(const std::string &path)
{
	char errbuf[TRAWL_ERRBUF_SIZE];
	trawl_t *p = trawl_open_offline(path.c_str(), errbuf);
	EXPECT_NE(p, nullptr) << errbuf;
	return p;
}

// State that count_cb reaches through the user pointer. The fields run on across several loops on
// one handle, and p has to be set only when break_at is used.
struct Counter {
	trawl_t *p = nullptr;
	int calls = 0;
	int break_at = -1; // call trawl_breakloop on this call (1-based)
	std::vector<uint8_t> firsts;
};

// Counts before it compares, so break_at is 1-based and the packet that asks for the break is
// itself recorded. With the default of -1 the comparison never holds, as the first call already
// makes calls 1.
void count_cb(unsigned char *user, const struct trawl_pkthdr *h, const unsigned char *bytes)
{
	Counter *c = (Counter *)user;
	c->calls++;
	// A packet with no captured bytes has no first byte to read, so firsts can end up shorter than
	// calls.
	if (h->caplen > 0)
		c->firsts.push_back(bytes[0]);
	if (c->calls == c->break_at)
		trawl_breakloop(c->p);
}

} // namespace

TEST(TrawlLoop, CountsAndEndOfFile)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	std::string f = small_file(tmp, 3);
	struct Case {
		int cnt;
		int result;
		int calls;
	};
	// On three packets, -1 and 0 both mean no limit, and asking for 5 ends at the third. The
	// result is 0 whether the count or the file ran out, so only the number of calls tells the two
	// apart.
	const Case cases[] = {{5, 0, 3}, {-1, 0, 3}, {0, 0, 3}, {2, 0, 2}, {3, 0, 3}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.cnt);
		// Each case needs a fresh handle, because the read position moves on with every loop.
		trawl_t *p = open_ok(f);
		ASSERT_NE(p, nullptr);
		Counter k;
		k.p = p;
		EXPECT_EQ(trawl_loop(p, c.cnt, count_cb, (unsigned char *)&k), c.result);
		EXPECT_EQ(k.calls, c.calls);
		trawl_close(p);
	}

	// A counted loop stops where the next one goes on.
	trawl_t *p = open_ok(f);
	Counter k;
	EXPECT_EQ(trawl_loop(p, 2, count_cb, (unsigned char *)&k), 0);
	// Two packets are asked for but one is left, so this loop ends at the end of the file and
	// still returns 0.
	EXPECT_EQ(trawl_loop(p, 2, count_cb, (unsigned char *)&k), 0);
	EXPECT_EQ(k.firsts, (std::vector<uint8_t>{0, 1, 2}));
	trawl_close(p);
}

TEST(TrawlLoop, BreakInCallback)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	std::string f = small_file(tmp, 4);

	// trawl_loop: -2, the flag clear again, the rest still readable.
	trawl_t *p = open_ok(f);
	Counter k;
	k.p = p;
	k.break_at = 2;
	EXPECT_EQ(trawl_loop(p, -1, count_cb, (unsigned char *)&k), -2);
	EXPECT_EQ(k.calls, 2);
	EXPECT_EQ(p->break_loop, 0);
	// The counter goes on from 2 to 3 and 4, so break_at does not match again and the loop runs to
	// the end of the file.
	EXPECT_EQ(trawl_loop(p, -1, count_cb, (unsigned char *)&k), 0);
	EXPECT_EQ(k.firsts, (std::vector<uint8_t>{0, 1, 2, 3}));
	trawl_close(p);

	// trawl_dispatch: the packets delivered before the break are counted,
	// and the next call returns -2 at once without reading.
	p = open_ok(f);
	Counter d;
	d.p = p;
	d.break_at = 2;
	// The break happens after two deliveries, so the count wins and the flag stays set. The second
	// call uses the flag up and returns -2 with calls still at 2. The third then delivers the
	// packet whose byte is 2, which shows that nothing was skipped.
	EXPECT_EQ(trawl_dispatch(p, -1, count_cb, (unsigned char *)&d), 2);
	EXPECT_EQ(trawl_dispatch(p, -1, count_cb, (unsigned char *)&d), -2);
	EXPECT_EQ(d.calls, 2);
	EXPECT_EQ(trawl_dispatch(p, 1, count_cb, (unsigned char *)&d), 1);
	EXPECT_EQ(d.firsts, (std::vector<uint8_t>{0, 1, 2}));
	trawl_close(p);

	// A break asked for before the loop starts.
	p = open_ok(f);
	Counter e;
	// The flag lives in the handle, so it can be set with no loop running. The counter needs no
	// handle pointer, because the callback never runs.
	trawl_breakloop(p);
	EXPECT_EQ(trawl_loop(p, -1, count_cb, (unsigned char *)&e), -2);
	EXPECT_EQ(e.calls, 0);
	trawl_close(p);
}

TEST(TrawlLoop, NextAndNextEx)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	std::string f = small_file(tmp, 2);
	trawl_t *p = open_ok(f);
	ASSERT_NE(p, nullptr);

	struct trawl_pkthdr h;
	const unsigned char *pkt = trawl_next(p, &h);
	ASSERT_NE(pkt, nullptr);
	EXPECT_EQ(h.ts.tv_sec, 1);
	EXPECT_EQ(h.caplen, 1u);
	EXPECT_EQ(pkt[0], 0);

	struct trawl_pkthdr *hp = nullptr;
	const unsigned char *data = nullptr;
	EXPECT_EQ(trawl_next_ex(p, &hp, &data), 1);
	ASSERT_NE(hp, nullptr);
	EXPECT_EQ(hp->ts.tv_sec, 2);
	EXPECT_EQ(data[0], 1);
	// Here -2 means the end of the file, the same number that trawl_loop returns for a break.
	// trawl_next has only a null pointer to report it with.
	EXPECT_EQ(trawl_next_ex(p, &hp, &data), -2); // end of the file
	EXPECT_EQ(trawl_next(p, &h), nullptr);
	trawl_close(p);

	// A read error comes out of trawl_next_ex as -1.
	Bytes b;
	classic_header(b);
	// A record header takes 16 bytes, but only two 32-bit words follow the file header. The reader
	// therefore gets 8 bytes and reports an error instead of a normal end of file.
	b.u32(1).u32(2);
	p = open_ok(tmp.write("cut", b.v));
	EXPECT_EQ(trawl_next_ex(p, &hp, &data), -1);
	EXPECT_STREQ(trawl_geterr(p), "truncated dump file; tried to read 16 header bytes, only got 8");
	trawl_close(p);
}

TEST(TrawlLoop, FilterRunsInTheReadLoop)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	trawl_t *p = open_ok(small_file(tmp, 4));
	ASSERT_NE(p, nullptr);
	// Accept packets whose first byte is 1 or 3.
	struct bpf_insn insns[] = {
	    BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 0),
	    BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 1),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 1, 0, 1),
	    BPF_STMT(BPF_RET | BPF_K, 65535),
	    BPF_STMT(BPF_RET | BPF_K, 0),
	};
	// The length must match the instruction array. Byte 3 AND 1 gives 1, so the jump falls through
	// to the return of 65535. Byte 2 AND 1 gives 0, so the jump skips one instruction and returns
	// 0.
	struct bpf_program prog = {5, insns};
	ASSERT_EQ(trawl_setfilter(p, &prog), 0) << trawl_geterr(p);
	Counter k;
	EXPECT_EQ(trawl_loop(p, -1, count_cb, (unsigned char *)&k), 0);
	EXPECT_EQ(k.firsts, (std::vector<uint8_t>{1, 3}));

	// The same program through trawl_offline_filter; no program accepts nothing.
	struct trawl_pkthdr h = {};
	// The program loads the byte at offset 0, so the header has to claim at least one captured
	// byte. A load beyond the captured length makes a BPF program reject the packet.
	h.caplen = h.len = 1;
	const unsigned char one = 1, two = 2;
	// The result is the program's own return value, not a plain yes or no.
	EXPECT_EQ(trawl_offline_filter(&prog, &h, &one), 65535);
	EXPECT_EQ(trawl_offline_filter(&prog, &h, &two), 0);
	struct bpf_program none = {0, nullptr};
	EXPECT_EQ(trawl_offline_filter(&none, &h, &one), 0);
	trawl_close(p);
}

TEST(TrawlHandle, SavefileOperations)
{
	TempDir tmp;
	ASSERT_TRUE(tmp.ok());
	trawl_t *p = open_ok(small_file(tmp, 1));
	ASSERT_NE(p, nullptr);
	struct trawl_stat st;
	EXPECT_EQ(trawl_stats(p, &st), -1);
	EXPECT_STREQ(trawl_geterr(p), "Statistics aren't available from savefiles");
	EXPECT_EQ(trawl_inject(p, "x", 1), -1);
	EXPECT_STREQ(trawl_geterr(p), "Sending packets isn't supported on savefiles");
	EXPECT_EQ(trawl_sendpacket(p, (const unsigned char *)"x", 1), -1);
	EXPECT_EQ(trawl_setdirection(p, TRAWL_D_IN), -1);
	EXPECT_STREQ(trawl_geterr(p), "Setting direction is not supported on savefiles");
	char errbuf[TRAWL_ERRBUF_SIZE];
	EXPECT_EQ(trawl_getnonblock(p, errbuf), 0);
	EXPECT_EQ(trawl_setnonblock(p, 1, errbuf), 0);
	// A handle from trawl_open_offline is activated already, so a setter and a second activation
	// are refused with the same status.
	EXPECT_EQ(trawl_set_snaplen(p, 10), TRAWL_ERROR_ACTIVATED);
	EXPECT_EQ(trawl_activate(p), TRAWL_ERROR_ACTIVATED);
	EXPECT_GE(trawl_get_selectable_fd(p), 0);
	// Only the file's own link type can be chosen.
	EXPECT_EQ(trawl_set_datalink(p, DLT_EN10MB), 0);
	// RAW has a name, so the message uses it. The value 14 has none, and the message falls back to
	// the number.
	EXPECT_EQ(trawl_set_datalink(p, DLT_RAW), -1);
	EXPECT_STREQ(trawl_geterr(p), "RAW is not one of the DLTs supported by this device");
	EXPECT_EQ(trawl_set_datalink(p, 14), -1);
	EXPECT_STREQ(trawl_geterr(p), "DLT 14 is not one of the DLTs supported by this device");
	int *list = nullptr;
	// The return value is the number of entries. The list belongs to the caller, who gives it back
	// through trawl_free_datalinks.
	ASSERT_EQ(trawl_list_datalinks(p, &list), 1);
	EXPECT_EQ(list[0], DLT_EN10MB);
	trawl_free_datalinks(list);
	trawl_close(p);
}

TEST(TrawlHandle, SettersRefusedAfterActivation)
{
	// A dead handle counts as activated from the start, which gives this test an activated handle
	// without a device or a file.
	trawl_t *p = trawl_open_dead(DLT_EN10MB, 100);
	ASSERT_NE(p, nullptr);
	const int results[] = {
	    trawl_set_snaplen(p, 1), trawl_set_promisc(p, 1), trawl_set_rfmon(p, 1),
	    trawl_set_timeout(p, 1), trawl_set_buffer_size(p, 1),
	};
	for (int r : results)
		EXPECT_EQ(r, TRAWL_ERROR_ACTIVATED);
	EXPECT_STREQ(trawl_geterr(p), "can't perform  operation on activated capture");
	// The refused trawl_set_snaplen(p, 1) must leave the length given at opening unchanged.
	EXPECT_EQ(trawl_snapshot(p), 100);
	trawl_close(p);
}

TEST(TrawlHandle, LiveCreateAndFailedActivation)
{
	char errbuf[TRAWL_ERRBUF_SIZE];
	// No interface has this name, so activation fails the same way
	// whether or not the test runs as root.
	trawl_t *p = trawl_create("wtnosuch0", errbuf);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(trawl_snapshot(p), 65535);
	EXPECT_EQ(trawl_set_snaplen(p, 96), 0);
	EXPECT_EQ(trawl_snapshot(p), 96);
	EXPECT_EQ(trawl_set_timeout(p, 1000), 0);
	EXPECT_EQ(trawl_can_set_rfmon(p), 0);

	// Before activation every operation answers -3.
	struct trawl_stat st;
	EXPECT_EQ(trawl_stats(p, &st), TRAWL_ERROR_NOT_ACTIVATED);
	EXPECT_STREQ(trawl_geterr(p), "The trawl_t has not been activated");
	// count_cb would dereference the null user pointer, so this call depends on the refusal coming
	// before any packet is delivered.
	EXPECT_EQ(trawl_dispatch(p, 1, count_cb, nullptr), TRAWL_ERROR_NOT_ACTIVATED);
	EXPECT_EQ(trawl_getnonblock(p, errbuf), TRAWL_ERROR_NOT_ACTIVATED);

	EXPECT_EQ(trawl_activate(p), TRAWL_ERROR_NO_SUCH_DEVICE);
	EXPECT_STREQ(trawl_geterr(p), "wtnosuch0: No DLPI device found");
	// Still not activated: options can be set, operations still refuse.
	EXPECT_EQ(trawl_set_promisc(p, 1), 0);
	EXPECT_EQ(trawl_stats(p, &st), TRAWL_ERROR_NOT_ACTIVATED);
	trawl_close(p);

	// No handle comes back, so the reason can only be read from errbuf. It joins the device name,
	// the general status text and, in brackets, the message that activation left.
	EXPECT_EQ(trawl_open_live("wtnosuch0", 65535, 1, 1000, errbuf), nullptr);
	EXPECT_STREQ(errbuf, "wtnosuch0: No such device exists (wtnosuch0: No DLPI device found)");
	// A name without a unit number is a device of its own.
	EXPECT_EQ(trawl_open_live("wt-nosuch", 65535, 1, 1000, errbuf), nullptr);
	EXPECT_STREQ(errbuf, "wt-nosuch: No such device exists (wt-nosuch: No DLPI device found)");
}

namespace {
// The activation operation receives only the handle, so the wanted status is passed through this
// variable. It must be set before each trawl_activate call.
int activate_status;
int fake_activate(trawl_t *) { return activate_status; }
int fake_read(trawl_t *, int, trawl_handler, unsigned char *) { return 0; }
int fake_activate_installing(trawl_t *p)
{
	p->read_op = fake_read; // installed, then undone by the failure
	return TRAWL_ERROR_PERM_DENIED;
}
} // namespace

TEST(TrawlHandle, ActivationStatus)
{
	char errbuf[TRAWL_ERRBUF_SIZE];
	struct Case {
		int status;
		const char *err;
		int activated;
	};
	// A positive status is a warning and still leaves the handle activated, while the negative
	// ones do not. The fake operation writes no message, so the error rows expect the standard
	// status text.
	const Case cases[] = {
	    {0, "", 1},
	    {TRAWL_WARNING, "", 1},
	    {TRAWL_ERROR_NO_SUCH_DEVICE, "No such device exists", 0},
	    {TRAWL_ERROR_RFMON_NOTSUP, "That device doesn't support monitor mode", 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.status);
		trawl_t *p = trawl_create_common("x0", errbuf);
		ASSERT_NE(p, nullptr);
		p->activate_op = fake_activate;
		activate_status = c.status;
		EXPECT_EQ(trawl_activate(p), c.status);
		EXPECT_STREQ(trawl_geterr(p), c.err); // filled in when left empty
		EXPECT_EQ(p->activated, c.activated);
		trawl_close(p);
	}

	trawl_t *p = trawl_create_common("x0", errbuf);
	p->activate_op = fake_activate_installing;
	EXPECT_EQ(trawl_activate(p), TRAWL_ERROR_PERM_DENIED);
	// Had fake_read stayed installed, this call would return 0. The not-activated status shows
	// that the failed activation put the earlier read operation back.
	EXPECT_EQ(trawl_dispatch(p, 1, count_cb, nullptr), TRAWL_ERROR_NOT_ACTIVATED);
	trawl_close(p);
}

TEST(TrawlHandle, DeadHandle)
{
	trawl_t *p = trawl_open_dead(DLT_LINUX_SLL, 262144);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(trawl_datalink(p), DLT_LINUX_SLL);
	EXPECT_EQ(trawl_snapshot(p), 262144);
	struct trawl_stat st;
	EXPECT_EQ(trawl_stats(p, &st), -1);
	EXPECT_STREQ(trawl_geterr(p), "Statistics aren't available from a trawl_open_dead trawl_t");
	// The answer is -1 and not the not-activated status: the handle is active, but it has nothing
	// to read from.
	EXPECT_EQ(trawl_dispatch(p, 1, count_cb, nullptr), -1);
	EXPECT_EQ(trawl_loop(p, 1, count_cb, nullptr), -1);
	EXPECT_EQ(trawl_inject(p, "x", 1), -1);
	struct trawl_pkthdr *h;
	const unsigned char *d;
	EXPECT_EQ(trawl_next_ex(p, &h, &d), -1);
	EXPECT_EQ(trawl_file(p), nullptr);
	EXPECT_EQ(trawl_fileno(p), -1);
	trawl_close(p);
}

TEST(TrawlHandle, SetDatalinkFromTheDeviceList)
{
	// A member function of a local class cannot use the enclosing function's automatic variables,
	// so the counter is static. It is reset on entry because a static keeps its value if the test
	// runs again in one process.
	static int op_calls;
	op_calls = 0;
	struct Op {
		// Counts every request first, then refuses only DLT_IEEE802_11.
		static int set(trawl_t *, int dlt) { return ++op_calls, dlt == DLT_IEEE802_11 ? -1 : 0; }
	};
	char errbuf[TRAWL_ERRBUF_SIZE];
	trawl_t *p = trawl_create_common("x0", errbuf);
	ASSERT_NE(p, nullptr);
	p->linktype = DLT_EN10MB;
	p->set_datalink_op = Op::set;
	p->dlt_list = (unsigned int *)malloc(2 * sizeof(unsigned int));
	p->dlt_list[0] = DLT_EN10MB;
	p->dlt_list[1] = DLT_DOCSIS;
	p->dlt_count = 2;

	// Ethernet with DOCSIS: switched without asking the device.
	EXPECT_EQ(trawl_set_datalink(p, DLT_DOCSIS), 0);
	EXPECT_EQ(trawl_datalink(p), DLT_DOCSIS);
	EXPECT_EQ(op_calls, 0);
	// Only the switch to DOCSIS takes the short way. Going back to Ethernet in the same two-entry
	// list calls the operation.
	EXPECT_EQ(trawl_set_datalink(p, DLT_EN10MB), 0);
	EXPECT_EQ(op_calls, 1);
	EXPECT_EQ(trawl_set_datalink(p, DLT_FDDI), -1);
	EXPECT_STREQ(trawl_geterr(p), "FDDI is not one of the DLTs supported by this device");

	int *list = nullptr;
	ASSERT_EQ(trawl_list_datalinks(p, &list), 2);
	EXPECT_EQ(list[0], DLT_EN10MB);
	EXPECT_EQ(list[1], DLT_DOCSIS);
	// The returned list is separate from dlt_list: it is freed here, while the handle's own list
	// is resized just below.
	trawl_free_datalinks(list);

	// A longer list always goes through the operation, whose failure stays.
	p->dlt_list = (unsigned int *)realloc(p->dlt_list, 3 * sizeof(unsigned int));
	p->dlt_list[2] = DLT_IEEE802_11;
	p->dlt_count = 3;
	EXPECT_EQ(trawl_set_datalink(p, DLT_DOCSIS), 0);
	// The count moved from 1 to 2, so the refused FDDI request never reached the operation, and
	// DOCSIS no longer takes the short way once the list has three entries.
	EXPECT_EQ(op_calls, 2);
	EXPECT_EQ(trawl_set_datalink(p, DLT_IEEE802_11), -1);
	// The failed switch must leave the previous link type in place.
	EXPECT_EQ(trawl_datalink(p), DLT_DOCSIS);
	trawl_close(p);
}

TEST(TrawlNames, LinkTypeNames)
{
	struct Case {
		const char *name;
		int value;
	};
	// Names match in full and without regard to case, and the DLT_ prefix is not part of them.
	// NULL has the value 0, so only -1 means that a name was not found.
	const Case lookups[] = {
	    {"en10mb", 1}, {"EN10MB", 1}, {"En10Mb", 1}, {"DLT_EN10MB", -1}, {"NULL", 0},
	    {"raw", 12}, {"ipv6", 229}, {"linux_sll", 113}, {"EN10M", -1}, {"", -1},
	    {"ieee802_11_radio", 127},
	};
	for (const Case &c : lookups)
		EXPECT_EQ(trawl_datalink_name_to_val(c.name), c.value) << c.name;

	struct Row {
		int value;
		const char *name;
		const char *description;
	};
	const Row rows[] = {
	    {0, "NULL", "BSD loopback"},
	    {1, "EN10MB", "Ethernet"},
	    {12, "RAW", "Raw IP"},
	    {166, "PPP_PPPD", "PPP for pppd, with direction flag"},
	    {193, "IEEE802_16_MAC_CPS_RADIO",
		"IEEE 802.16 MAC Common Part Sublayer plus radiotap header"},
	    {229, "IPV6", "Raw IPv6"},
	};
	for (const Row &r : rows) {
		EXPECT_STREQ(trawl_datalink_val_to_name(r.value), r.name);
		EXPECT_STREQ(trawl_datalink_val_to_description(r.value), r.description);
	}
	for (int unnamed : {14, 118, 230, -1, 100000}) {
		EXPECT_EQ(trawl_datalink_val_to_name(unnamed), nullptr) << unnamed;
		EXPECT_EQ(trawl_datalink_val_to_description(unnamed), nullptr) << unnamed;
	}
	// Every name leads back to its own value.
	int named = 0;
	for (int v = 0; v < 300; v++) {
		const char *n = trawl_datalink_val_to_name(v);
		if (n == nullptr)
			continue;
		named++;
		EXPECT_EQ(trawl_datalink_name_to_val(n), v) << n;
	}
	// The exact count keeps the loop from passing with every value unnamed. It has to change
	// whenever a link type gains or loses a name in this range.
	EXPECT_EQ(named, 92);
}

TEST(TrawlNames, StatusTextsAndVersion)
{
	struct Case {
		int status;
		const char *text;
	};
	// Status 0 has no text of its own and is reported like an unknown code. The last row is the
	// smallest int, written as a subtraction because 2147483648 does not fit in an int.
	const Case cases[] = {
	    {1, "Generic warning"},
	    {2, "That device doesn't support promiscuous mode"},
	    {-1, "Generic error"},
	    {-2, "Loop terminated by trawl_breakloop"},
	    {-3, "The trawl_t has not been activated"},
	    {-4, "The setting can't be changed after the trawl_t is activated"},
	    {-5, "No such device exists"},
	    {-6, "That device doesn't support monitor mode"},
	    {-7, "That operation is supported only in monitor mode"},
	    {-8, "You don't have permission to capture on that device"},
	    {-9, "That device is not up"},
	    {0, "Unknown error: 0"},
	    {-10, "Unknown error: -10"},
	    {-2147483647 - 1, "Unknown error: -2147483648"},
	};
	for (const Case &c : cases)
		EXPECT_STREQ(trawl_statustostr(c.status), c.text) << c.status;
	EXPECT_STREQ(trawl_lib_version(), "libtrawl version 1.1.1");
	EXPECT_STREQ(trawl_strerror(ENOENT), "No such file or directory");
	EXPECT_EQ(trawl_strcasecmp("Ab\xc4", "aB\xc4"), 0);
	// Both sides are folded before comparing, so a sorts before B. By plain byte value, 97 against
	// 66, the order would be the other way round.
	EXPECT_LT(trawl_strcasecmp("a", "B"), 0);
	EXPECT_GT(trawl_strcasecmp("ab", "A"), 0);
}

TEST(TrawlHandle, NonBlockingOnADescriptor)
{
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	char errbuf[TRAWL_ERRBUF_SIZE];
	trawl_t *p = trawl_create_common("x0", errbuf);
	ASSERT_NE(p, nullptr);
	p->fd = fds[0]; // closed by the clean-up
	EXPECT_EQ(trawl_getnonblock_fd(p, errbuf), 0);
	EXPECT_EQ(trawl_setnonblock_fd(p, 1, errbuf), 0);
	EXPECT_EQ(trawl_getnonblock_fd(p, errbuf), 1);
	// Looks at the descriptor's flags directly, so a getter and setter that merely agreed with
	// each other would not pass.
	EXPECT_NE(fcntl(fds[0], F_GETFL) & O_NONBLOCK, 0);
	EXPECT_EQ(trawl_setnonblock_fd(p, 0, errbuf), 0);
	EXPECT_EQ(trawl_getnonblock_fd(p, errbuf), 0);
	trawl_close(p);
	EXPECT_EQ(fcntl(fds[0], F_GETFL), -1); // the handle closed it
	close(fds[1]);

	p = trawl_create_common("x0", errbuf);
	p->fd = -1;
	EXPECT_EQ(trawl_getnonblock_fd(p, errbuf), -1);
	// The message is read from the handle, not from the errbuf that was passed in.
	EXPECT_STREQ(trawl_geterr(p), "F_GETFL: Bad file descriptor");
	trawl_close(p);
}

TEST(TrawlHandle, SetDirectionWithoutOperation)
{
	char errbuf[TRAWL_ERRBUF_SIZE];
	trawl_t *p = trawl_create_common("x0", errbuf);
	p->setdirection_op = nullptr;
	EXPECT_EQ(trawl_setdirection(p, TRAWL_D_OUT), -1);
	EXPECT_STREQ(trawl_geterr(p), "Setting direction is not implemented on this platform");
	trawl_close(p);
}

namespace {
// The clean-up operation receives only the handle, so the pipe's write end is kept here for it.
int report_fd = -1;
void report_cleanup(trawl_t *p)
{
	// The handle's source name was freed already; its snapshot is the tag.
	char tag = (char)p->snapshot;
	// This can run while the process is already exiting, so _exit is used to leave at once without
	// starting the exit handlers again.
	if (write(report_fd, &tag, 1) != 1)
		_exit(5);
}
} // namespace

TEST(TrawlHandle, CloseAtExitList)
{
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	// The list is worked off when a process exits, so this has to happen in a child whose exit the
	// parent can watch.
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		close(fds[0]);
		report_fd = fds[1];
		char errbuf[TRAWL_ERRBUF_SIZE];
		trawl_t *h[3];
		for (int i = 0; i < 3; i++) {
			h[i] = trawl_create_common("x", errbuf);
			h[i]->snapshot = 'a' + i;
			h[i]->cleanup_op = report_cleanup;
			// A result of 1 means that the exit handler is in place. The child's exit codes 3 and
			// 5 tell a failed registration from a failed write.
			if (trawl_do_addexit(h[i]) != 1)
				_exit(3);
			trawl_add_to_trawls_to_close(h[i]);
		}
		trawl_remove_from_trawls_to_close(h[0]); // taken off, never closed
		trawl_close(h[1]);                       // closed by hand: once only
		exit(0);                                  // closes c
	}
	// The parent must drop its own write end first. Otherwise the pipe would never report its end,
	// and the read loop below would wait forever.
	close(fds[1]);
	std::string got;
	char c;
	while (read(fds[0], &c, 1) == 1)
		got += c;
	close(fds[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
	// The b comes from the close by hand and the c from the exit. An a would mean that removal had
	// no effect, and a second b that a closed handle stayed on the list.
	EXPECT_EQ(got, "bc");
}

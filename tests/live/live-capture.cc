// Live capture on real interfaces, as root only.
//
// Each test moves the test process into a network namespace of its own
// (anonymous: it cannot collide with any other test's or the host's, and it
// disappears with the last process in it), makes veth pairs there, and
// sends known frames with libtrawl's own inject on one end while wiretale
// captures on the other.  The veths carry no addresses and no IPv6, so the
// kernel sends nothing of its own; traffic never leaves the namespace.
// Every wiretale run is bounded: it is killed if it outlives its time, and
// the fixture's tear-down kills whatever is left and returns the process to
// its first namespace, also when a test fails half-way.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "trawl.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- frames ------------------------------------------------------------------

const Bytes MAC_SRC = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
// No test gives an interface this address, so frames sent to it are unicast for some other host;
// MAC_BCAST is for tests that want a broadcast.
const Bytes MAC_DST = {0x02, 0x00, 0x00, 0x00, 0x00, 0x02};
const Bytes MAC_BCAST = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// Appends v in network byte order, high byte first: 0x0800 becomes 08 00.
void put16(Bytes &b, uint16_t v)
{
	b.push_back((uint8_t)(v >> 8));
	b.push_back((uint8_t)v);
}

// Ethernet, IPv4 (10.7.0.1 > 10.7.0.2 unless given), UDP with `data` bytes.
Bytes udp_frame(uint16_t sport, uint16_t dport, size_t data, const Bytes &dst = MAC_DST,
    uint8_t fill = 0x61)
{
	Bytes b = dst;
	b.insert(b.end(), MAC_SRC.begin(), MAC_SRC.end());
	put16(b, 0x0800);
	// The IPv4 total length covers the IP header, the UDP header and the data but not the Ethernet
	// header: 8 data bytes give 36, stored as 00 24.
	const uint16_t iplen = (uint16_t)(20 + 8 + data);
	Bytes ip = {0x45, 0, 0, 0, 0x12, 0x34, 0, 0, 64, 17, 0, 0, 10, 7, 0, 1, 10, 7, 0, 2};
	ip[2] = (uint8_t)(iplen >> 8);
	ip[3] = (uint8_t)iplen;
	// The header checksum is the complement of the ones' complement sum of the ten 16-bit words,
	// taken while bytes 10 and 11 are still zero. With 8 data bytes the words add up to 0xab7a, so
	// 0x5485 is stored.
	uint32_t sum = 0;
	for (size_t i = 0; i < ip.size(); i += 2)
		sum += (uint32_t)(ip[i] << 8 | ip[i + 1]);
	// Adding the carry back in can itself carry, hence a loop and not a single step.
	while (sum >> 16)
		sum = (sum & 0xffff) + (sum >> 16);
	ip[10] = (uint8_t)(~sum >> 8);
	ip[11] = (uint8_t)~sum;
	b.insert(b.end(), ip.begin(), ip.end());
	put16(b, sport);
	put16(b, dport);
	put16(b, (uint16_t)(8 + data));
	// In UDP over IPv4 a zero checksum field means that the sender computed none.
	put16(b, 0); // no checksum
	// The frame is 42 + data bytes long (14 + 20 + 8 of headers). It is not padded to Ethernet's
	// minimum, so the length a capture reports can be compared with b.size() directly.
	b.resize(b.size() + data, fill);
	return b;
}

// ---- files and processes -------------------------------------------------------

std::string slurp(const std::string &path)
{
	// A file that does not exist yet reads as an empty string. The polling helpers rely on this,
	// since they may look before the child has created its output files.
	std::ifstream f(path, std::ios::binary);
	std::stringstream ss;
	ss << f.rdbuf();
	return ss.str();
}

// True only if the command ran and exited with 0. The shell is a child of the test process, so ip
// commands act in the test's current network namespace.
bool sh(const std::string &cmd)
{
	return system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

// The interface's promiscuity count, as `ip -d link` shows it; -1 if unknown.
int promiscuity(const std::string &dev)
{
	FILE *f = popen(("ip -d link show " + dev + " 2>/dev/null").c_str(), "r");
	if (f == nullptr)
		return -1;
	std::string text;
	char buf[512];
	while (fgets(buf, sizeof(buf), f) != nullptr)
		text += buf;
	pclose(f);
	size_t at = text.find("promiscuity ");
	// 12 is the length of "promiscuity " with its space; atoi stops at the first character after
	// the number.
	return at == std::string::npos ? -1 : atoi(text.c_str() + at + 12);
}

// Takes the wiretale that lies in the same directory as the running test binary, whatever the
// working directory is.
std::string wiretale_path()
{
	char self[4096];
	// readlink does not terminate the string, so one byte is kept back for the '\0' written below.
	ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (n <= 0)
		return "wiretale";
	self[n] = '\0';
	std::string s(self);
	return s.substr(0, s.rfind('/')) + "/wiretale";
}

// The monotonic clock keeps deadlines right when the system's date is changed during a test.
long now_ms()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

void sleep_ms(long ms)
{
	struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
	nanosleep(&ts, nullptr);
}

// One run of wiretale. out and err are the paths of the files its output goes to, not the text,
// and pid is -1 whenever there is no child left to wait for.
struct Proc {
	pid_t pid = -1;
	std::string out, err;
	int status = -1; // exit status, or -1 while running / when killed
	bool timed_out = false;

	// The file is read afresh on each call, so this also works while the run is still writing.
	std::string stdout_text() const { return slurp(out); }
	std::string stderr_text() const { return slurp(err); }
};

// Reports of the live tests' text checks: whether s contains part.
::testing::AssertionResult Contains(const std::string &s, const std::string &part)
{
	if (s.find(part) != std::string::npos)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "\"" << s << "\" does not contain \"" << part << "\"";
}

// Frames sent out of an interface through libtrawl's inject.
class Injector {
public:
	// A constructor cannot use the ASSERT macros, so a failed open is kept in error_. Callers must
	// check ok() before send(), which passes p_ on unchecked.
	explicit Injector(const char *dev)
	{
		char errbuf[TRAWL_ERRBUF_SIZE];
		p_ = trawl_open_live(dev, 65535, 0, 0, errbuf);
		if (p_ == nullptr)
			error_ = errbuf;
	}
	~Injector()
	{
		if (p_ != nullptr)
			trawl_close(p_);
	}
	bool ok() const { return p_ != nullptr; }
	const std::string &error() const { return error_; }
	bool send(const Bytes &f)
	{
		// A frame sent only in part counts as a failure.
		return trawl_inject(p_, f.data(), f.size()) == (int)f.size();
	}

private:
	trawl_t *p_ = nullptr;
	std::string error_;
};

// One packet read back: caplen is the number of bytes kept, len the length the frame had on the
// wire. data is a copy, so it outlives the reader's handle.
struct Record {
	uint32_t caplen, len;
	Bytes data;
};

// The records of a savefile, through libtrawl's reader.
std::vector<Record> read_savefile(const std::string &path, int *linktype, int *snaplen)
{
	std::vector<Record> out;
	char errbuf[TRAWL_ERRBUF_SIZE];
	// If the open fails, linktype and snaplen are left untouched; callers set them to -1 first, so
	// that a failure cannot look like a real value.
	trawl_t *p = trawl_open_offline(path.c_str(), errbuf);
	if (p == nullptr) {
		ADD_FAILURE() << errbuf;
		return out;
	}
	*linktype = trawl_datalink(p);
	*snaplen = trawl_snapshot(p);
	struct trawl_pkthdr *h;
	const unsigned char *d;
	// Any result but 1 ends the loop, a read error as well as the end of the file. Callers
	// therefore check the number of records they get.
	while (trawl_next_ex(p, &h, &d) == 1)
		out.push_back({h->caplen, h->len, Bytes(d, d + h->caplen)});
	trawl_close(p);
	return out;
}

// The fixture behind all the tests. SetUp() enters a fresh namespace and makes a scratch
// directory; start() runs wiretale there with its output in files; the wait helpers poll those
// files; TearDown() undoes it all. The usual order in a test is veth(), start(), wait_stderr() for
// "listening on", inject, finish(), then the checks.
class Live : public ::testing::Test {
protected:
	void SetUp() override
	{
		// TearDown() runs after a skip too, so it must cope with a fixture that was set up only in
		// part: orig_ns_ is then -1 and dir_ is empty.
		if (geteuid() != 0)
			GTEST_SKIP() << "needs root (network namespaces and packet sockets)";
		// Opened before unshare, because this descriptor is the way back to the first namespace.
		// O_CLOEXEC keeps it out of the programs the tests run.
		orig_ns_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
		ASSERT_GE(orig_ns_, 0) << strerror(errno);
		if (unshare(CLONE_NEWNET) != 0) {
			// With orig_ns_ back at -1, TearDown() does not try to return from a namespace that
			// was never entered.
			close(orig_ns_);
			orig_ns_ = -1;
			GTEST_SKIP() << "cannot make a network namespace: " << strerror(errno);
		}
		char tmpl[] = "/tmp/wt-live-XXXXXX";
		// mkdtemp writes the chosen name into tmpl. dir_ is set only after it succeeds, so
		// TearDown() never removes a directory that was not made here.
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		dir_ = tmpl;
		// The loopback interface of a new namespace starts out down.
		ASSERT_TRUE(sh("ip link set lo up"));
	}

	void TearDown() override
	{
		// The runs are stopped before their files are removed and before the process leaves the
		// namespace.
		for (Proc *r : runs_) {
			stop(*r);
			delete r;
		}
		runs_.clear();
		if (orig_ns_ >= 0) {
			// An EXPECT and not an ASSERT, so that the descriptor is closed and the directory
			// removed even if the return fails.
			EXPECT_EQ(setns(orig_ns_, CLONE_NEWNET), 0) << strerror(errno);
			close(orig_ns_);
		}
		if (!dir_.empty())
			sh("rm -rf '" + dir_ + "'");
	}

	// A veth pair, both ends up, with no addresses and no IPv6.
	void veth(const std::string &a, const std::string &b, bool up_b = true)
	{
		ASSERT_TRUE(sh("ip link add " + a + " type veth peer name " + b)) << "no veth support";
		// IPv6 is turned off before the ends come up. Otherwise the kernel would send its own
		// neighbour and multicast messages at that moment, and they would upset the exact packet
		// counts.
		for (const std::string &dev : {a, b}) {
			std::ofstream("/proc/sys/net/ipv6/conf/" + dev + "/disable_ipv6") << "1";
		}
		ASSERT_TRUE(sh("ip link set " + a + " up"));
		if (up_b)
			ASSERT_TRUE(sh("ip link set " + b + " up"));
	}

	std::string path(const std::string &name) const { return dir_ + "/" + name; }

	// Starts wiretale with args; uid, when not 0, is the user it runs as.
	Proc &start(const std::vector<std::string> &args, uid_t uid = 0)
	{
		// Kept by pointer, so the reference returned to a test stays valid when later runs make
		// runs_ grow. TearDown() deletes it.
		Proc *r = new Proc;
		// The index numbers the output files (out0, err0, out1 and so on), so runs in one test do
		// not overwrite each other. Runs made by offline_text() take numbers too.
		const int n = (int)runs_.size();
		r->out = path("out" + std::to_string(n));
		r->err = path("err" + std::to_string(n));
		runs_.push_back(r);
		const std::string prog = wiretale_path();
		// Empties the stdio buffers, so the child does not inherit a copy of text the parent has
		// yet to write.
		fflush(nullptr);
		// Taken before the fork so the child can tell whether its parent is still there.
		const pid_t parent = getpid();
		pid_t pid = fork();
		if (pid == 0) {
			// A test killed on its time-out takes its captures with it.
			prctl(PR_SET_PDEATHSIG, SIGKILL);
			// The parent may have died before prctl took effect, and then no signal would come. A
			// changed parent pid shows this.
			if (getppid() != parent)
				_exit(124);
			// The files are opened before the change of user: mkdtemp makes the directory
			// accessible to its owner alone, so an unprivileged user could not create them.
			int o = open(r->out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			int e = open(r->err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			if (o < 0 || e < 0)
				_exit(126);
			dup2(o, 1);
			dup2(e, 2);
			// The group goes first, because after setuid the process no longer has the right to
			// change it. The same number serves as user and group id.
			if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0))
				_exit(125);
			std::vector<char *> argv;
			argv.push_back((char *)"wiretale");
			for (const std::string &a : args)
				argv.push_back((char *)a.c_str());
			argv.push_back(nullptr);
			execv(prog.c_str(), argv.data());
			// Reached only if execv fails. The codes 124 to 127 tell the failures before wiretale
			// starts apart: parent gone, change of user, output files, exec.
			_exit(127);
		}
		r->pid = pid;
		return *r;
	}

	// Waits for the run to end, at most ms; kills it past that.
	void finish(Proc &r, long ms = 15000)
	{
		// wait_stderr() may already have seen the end of the run and stored its status, which is
		// then left as it is.
		if (r.pid < 0)
			return;
		const long deadline = now_ms() + ms;
		for (;;) {
			int st;
			pid_t w = waitpid(r.pid, &st, WNOHANG);
			if (w == r.pid) {
				// A run ended by a signal gets -1, which no exit status can equal, so a check for
				// 0 or 1 fails.
				r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
				r.pid = -1;
				return;
			}
			if (now_ms() > deadline) {
				r.timed_out = true;
				// stop() also reaps the child but records no status, so status stays at -1.
				stop(r);
				ADD_FAILURE() << "wiretale did not finish in time";
				return;
			}
			sleep_ms(20);
		}
	}

	// SIGKILL also ends a child that is stopped by SIGSTOP. The wait leaves no zombie, and pid =
	// -1 makes a second call do nothing, so a number the system has reused is never signalled.
	static void stop(Proc &r)
	{
		if (r.pid < 0)
			return;
		kill(r.pid, SIGKILL);
		waitpid(r.pid, nullptr, 0);
		r.pid = -1;
	}

	// Waits until the run's standard error contains text (or it ended).
	bool wait_stderr(Proc &r, const std::string &text, long ms = 10000)
	{
		const long deadline = now_ms() + ms;
		while (now_ms() < deadline) {
			if (r.stderr_text().find(text) != std::string::npos)
				return true;
			// A run that ends early, say with an error message, is noticed here, so the caller
			// does not wait out the whole time.
			int st;
			if (r.pid >= 0 && waitpid(r.pid, &st, WNOHANG) == r.pid) {
				r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
				r.pid = -1;
			}
			// Reads the file once more after the end: the text may have been written between the
			// check above and the exit.
			if (r.pid < 0)
				return r.stderr_text().find(text) != std::string::npos;
			sleep_ms(20);
		}
		return false;
	}

	// Asks for statistics with SIGUSR1 until they report `captured`.
	bool wait_captured(Proc &r, unsigned captured, long ms = 10000)
	{
		// Searched for below with ": " in front, as in the one-line summary "wiretale: 5 packets
		// captured, ...". The prefix keeps 15 from passing for 5.
		const std::string want = std::to_string(captured) +
					 (captured == 1 ? " packet captured" : " packets captured");
		const long deadline = now_ms() + ms;
		while (now_ms() < deadline && r.pid >= 0) {
			// Asked again on each round, since a summary may come before the last frame has been
			// counted. Callers wait for "listening on" first: the default action of SIGUSR1 ends a
			// process that has no handler for it.
			kill(r.pid, SIGUSR1);
			sleep_ms(100);
			if (r.stderr_text().find(": " + want) != std::string::npos)
				return true;
		}
		return false;
	}

	// The text of `wiretale -r` over these frames, as the reference output.
	std::string offline_text(const std::vector<Bytes> &frames, const std::vector<std::string> &args)
	{
		const std::string file = path("ref" + std::to_string(refs_++) + ".sav");
		// A handle without a device; it supplies the link type and snapshot length for the
		// savefile.
		trawl_t *dead = trawl_open_dead(DLT_EN10MB, 65535);
		trawl_dumper_t *d = trawl_dump_open(dead, file.c_str());
		EXPECT_NE(d, nullptr);
		// The function returns a string, so it cannot use ASSERT; it reports the failure and
		// returns early by hand.
		if (d == nullptr) {
			trawl_close(dead);
			return "";
		}
		for (const Bytes &f : frames) {
			// Each frame gets the same made-up time, 1 second after the epoch, which no live
			// capture would show. Both callers therefore pass -t to the live run and to this one.
			struct trawl_pkthdr h = {{1, 0}, (uint32_t)f.size(), (uint32_t)f.size()};
			trawl_dump((unsigned char *)d, &h, f.data());
		}
		// Closed before wiretale starts, so that the buffered records are in the file when it is
		// read.
		trawl_dump_close(d);
		trawl_close(dead);
		std::vector<std::string> a = {"-r", file};
		a.insert(a.end(), args.begin(), args.end());
		Proc &r = start(a);
		finish(r);
		EXPECT_EQ(r.status, 0) << r.stderr_text();
		return r.stdout_text();
	}

	// -1 means that the process is not in a namespace of its own.
	int orig_ns_ = -1;
	std::string dir_;
	// Owned by the fixture, in the order of their start.
	std::vector<Proc *> runs_;
	int refs_ = 0;
};

// Without the "wiretale: " prefix, as it follows the hint about verbose output. When writing with
// -w the line does carry the prefix; see WrittenFramesReadBack.
const char LISTEN_WA[] = "listening on wa, link-type EN10MB (Ethernet), capture size 65535 bytes\n";
// The veths have no addresses: the filter gets no netmask, and says so.
const char NO_IPV4_WA[] = "wiretale: WARNING: wa: no IPv4 address assigned\n";

// ---- printing and filtering ----------------------------------------------------------

TEST_F(Live, PrintsTheFramesSent)
{
	veth("wa", "wb");
	// The third frame has no data and goes to the broadcast address, which covers the shortest
	// frame and another destination.
	const std::vector<Bytes> frames = {udp_frame(1000, 2000, 8), udp_frame(53, 5353, 30),
	    udp_frame(4000, 4001, 0, MAC_BCAST)};
	Proc &r = start({"-i", "wa", "-c", "3", "-n", "-t"});
	// Frames sent before the capture is open would be missed, and -c 3 would then never be
	// reached.
	ASSERT_TRUE(wait_stderr(r, "listening on")) << r.stderr_text();
	// Checked before the injector opens, so the count can only be wiretale's.
	EXPECT_EQ(promiscuity("wa"), 1);
	Injector inj("wb");
	ASSERT_TRUE(inj.ok()) << inj.error();
	for (const Bytes &f : frames)
		ASSERT_TRUE(inj.send(f));
	finish(r);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.stdout_text(), offline_text(frames, {"-n", "-t"}));
	EXPECT_EQ(promiscuity("wa"), 0); // given back with the socket
	EXPECT_EQ(r.stderr_text(),
	    std::string(NO_IPV4_WA) + "wiretale: verbose output suppressed, use -v or -vv for full protocol decode\n" +
		LISTEN_WA +
		"3 packets captured\n3 packets received by filter\n0 packets dropped by kernel\n");
}

// The frames at index 1 and 4 go to port 53. -c 2 ends the run at the second of them, so a wrong
// match would push one of the two out of the output.
TEST_F(Live, AFilterSelectsTheFrames)
{
	veth("wa", "wb");
	std::vector<Bytes> frames;
	for (uint16_t port : {80, 53, 8080, 443, 53, 123})
		frames.push_back(udp_frame(40000, port, 12));
	Proc &r = start({"-i", "wa", "-c", "2", "-n", "-t", "-v", "udp", "dst", "port", "53"});
	ASSERT_TRUE(wait_stderr(r, "listening on")) << r.stderr_text();
	Injector inj("wb");
	ASSERT_TRUE(inj.ok()) << inj.error();
	for (const Bytes &f : frames)
		ASSERT_TRUE(inj.send(f));
	finish(r);
	EXPECT_EQ(r.status, 0);
	const std::string want = offline_text({frames[1], frames[4]}, {"-n", "-t", "-v"});
	// Without this, two empty outputs would count as equal.
	EXPECT_NE(want, "");
	EXPECT_EQ(r.stdout_text(), want);
	// The kernel ran the filter first: only the two frames reached the ring.
	EXPECT_TRUE(Contains(r.stderr_text(), "2 packets captured\n2 packets received by filter\n"));
}

// Programs the kernel will not run filter in the library, with the same
// result as one that the kernel runs first.
TEST_F(Live, ProgramsTheKernelRefusesFilterInTheLibrary)
{
	veth("wa", "wb");
	// Every case must deliver the same two frames; they differ in recv. It is 2 if the kernel
	// drops the port 54 frames before they are counted, and 4 if all reach the library and are
	// filtered there.
	struct Case {
		const char *name;
		size_t padding;
		bool shift32;
		unsigned recv; // frames the library's filter saw
	} cases[] = {
	    {"short, run by the kernel first", 0, false, 2},
	    {"4094 instructions, longer than the kernel takes", 4090, false, 4},
	    {"a shift by 32, which the kernel refuses", 0, true, 4},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<struct bpf_insn> prog;
		// Offset 36 is 14 (Ethernet) + 20 (IPv4) + 2 (UDP source port).
		prog.push_back(BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 36)); // UDP destination port
		// A jump by 0 goes on to the next instruction, so the padding changes the length and not
		// the result. With 4090 of them the program has 1 + 4090 + 3 = 4094 instructions.
		for (size_t i = 0; i < c.padding; i++)
			prog.push_back(BPF_JUMP(BPF_JMP | BPF_JA, 0, 0, 0));
		// The port is saved in X before the shift and brought back afterwards, so the comparison
		// sees it unchanged whatever the shift leaves in A.
		if (c.shift32) {
			prog.push_back(BPF_STMT(BPF_MISC | BPF_TAX, 0));
			prog.push_back(BPF_STMT(BPF_ALU | BPF_LSH | BPF_K, 32));
			prog.push_back(BPF_STMT(BPF_MISC | BPF_TXA, 0));
		}
		// If the port is 53 the next instruction accepts the frame; if not, one instruction is
		// skipped and 0 rejects it.
		prog.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 53, 0, 1));
		prog.push_back(BPF_STMT(BPF_RET | BPF_K, 65535));
		prog.push_back(BPF_STMT(BPF_RET | BPF_K, 0));
		struct bpf_program fp = {(unsigned)prog.size(), prog.data()};

		char errbuf[TRAWL_ERRBUF_SIZE];
		trawl_t *p = trawl_open_live("wa", 65535, 0, 100, errbuf);
		ASSERT_NE(p, nullptr) << errbuf;
		// Must succeed in all three cases: a refusal by the kernel is not an error to the caller.
		ASSERT_EQ(trawl_setfilter(p, &fp), 0) << trawl_geterr(p);
		Injector inj("wb");
		ASSERT_TRUE(inj.ok()) << inj.error();
		for (uint16_t port : {54, 53, 54, 53})
			ASSERT_TRUE(inj.send(udp_frame(7, port, 4)));

		std::vector<uint16_t> got;
		const long deadline = now_ms() + 5000;
		// Without blocking, dispatch returns when nothing is waiting, so the loop can keep to its
		// deadline.
		ASSERT_EQ(trawl_setnonblock(p, 1, errbuf), 0) << errbuf;
		EXPECT_EQ(trawl_getnonblock(p, errbuf), 1);
		while (now_ms() < deadline) {
			int n = trawl_dispatch(p, -1,
			    [](unsigned char *u, const struct trawl_pkthdr *h, const unsigned char *d) {
				    // Bytes 36 and 37 exist only if at least 38 were captured.
				    if (h->caplen >= 38)
					    ((std::vector<uint16_t> *)u)->push_back((uint16_t)(d[36] << 8 | d[37]));
			    },
			    (unsigned char *)&got);
			ASSERT_GE(n, 0) << trawl_geterr(p);
			struct trawl_stat st;
			ASSERT_EQ(trawl_stats(p, &st), 0);
			// Waits for both the frames and the count. Reading the statistics must not reset them,
			// as the check after the loop expects the full total again.
			if (st.ps_recv >= c.recv && got.size() >= 2)
				break;
			sleep_ms(20);
		}
		sleep_ms(300); // anything late would show now
		// Here a frame too short to hold a port is recorded as 0, so that it spoils the comparison
		// below and is not passed over.
		trawl_dispatch(p, -1,
		    [](unsigned char *u, const struct trawl_pkthdr *h, const unsigned char *d) {
			    ((std::vector<uint16_t> *)u)->push_back(h->caplen >= 38 ? (uint16_t)(d[36] << 8 | d[37]) : 0);
		    },
		    (unsigned char *)&got);
		EXPECT_EQ(got, (std::vector<uint16_t>{53, 53}));
		struct trawl_stat st;
		ASSERT_EQ(trawl_stats(p, &st), 0);
		EXPECT_EQ(st.ps_recv, c.recv);
		EXPECT_EQ(st.ps_drop, 0u);
		trawl_close(p);
	}
}

// ---- savefiles, signals and statistics -----------------------------------------------

TEST_F(Live, WrittenFramesReadBack)
{
	veth("wa", "wb");
	// The frames are 52, 342 and 102 bytes long. With -s 100 the first is kept whole and the
	// others are cut to 100.
	const std::vector<Bytes> frames = {udp_frame(1, 2, 10), udp_frame(3, 4, 300), udp_frame(5, 6, 60)};
	const std::string out = path("cap.sav");
	Proc &r = start({"-i", "wa", "-c", "3", "-s", "100", "-p", "-y", "EN10MB", "-w", out});
	ASSERT_TRUE(wait_stderr(r, "listening on")) << r.stderr_text();
	EXPECT_EQ(promiscuity("wa"), 0); // -p
	Injector inj("wb");
	ASSERT_TRUE(inj.ok()) << inj.error();
	for (const Bytes &f : frames)
		ASSERT_TRUE(inj.send(f));
	finish(r);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.stderr_text(),
	    std::string("wiretale: data link type EN10MB\n") + NO_IPV4_WA +
	    "wiretale: listening on wa, link-type EN10MB (Ethernet), capture size 100 bytes\n"
	    "3 packets captured\n3 packets received by filter\n0 packets dropped by kernel\n");
	int linktype = -1, snaplen = -1;
	std::vector<Record> recs = read_savefile(out, &linktype, &snaplen);
	EXPECT_EQ(linktype, DLT_EN10MB);
	EXPECT_EQ(snaplen, 100);
	ASSERT_EQ(recs.size(), frames.size());
	for (size_t i = 0; i < frames.size(); i++) {
		const size_t cut = frames[i].size() < 100 ? frames[i].size() : 100;
		// len keeps the length on the wire although the data is cut: the second record has len 342
		// and caplen 100.
		EXPECT_EQ(recs[i].len, frames[i].size()) << i;
		EXPECT_EQ(recs[i].caplen, cut) << i;
		EXPECT_EQ(recs[i].data, Bytes(frames[i].begin(), frames[i].begin() + (long)cut)) << i;
	}
}

TEST_F(Live, SigintEndsWithStatisticsAndACompleteSavefile)
{
	veth("wa", "wb");
	const std::string out = path("cap.sav");
	Proc &r = start({"-i", "wa", "-v", "-w", out});
	ASSERT_TRUE(wait_stderr(r, "listening on")) << r.stderr_text();
	Injector inj("wb");
	ASSERT_TRUE(inj.ok()) << inj.error();
	std::vector<Bytes> frames;
	// Each frame has its own source port, length (42 to 82 bytes) and fill byte, so a lost,
	// swapped or cut record shows up in the comparison.
	for (int i = 0; i < 5; i++) {
		frames.push_back(udp_frame((uint16_t)(100 + i), 9, (size_t)(10 * i), MAC_DST, (uint8_t)i));
		ASSERT_TRUE(inj.send(frames.back()));
	}
	// SIGUSR1 asks for the one-line summary while the capture goes on.
	ASSERT_TRUE(wait_captured(r, 5)) << r.stderr_text();
	EXPECT_TRUE(Contains(r.stderr_text(),
	    "wiretale: 5 packets captured, 5 packets received by filter, 0 packets dropped by kernel\n"));
	sleep_ms(1200); // the running count is refreshed every second
	EXPECT_TRUE(Contains(r.stderr_text(), "Got 5\r"));
	// The run has no -c, so the signal is what ends it.
	kill(r.pid, SIGINT);
	finish(r);
	EXPECT_EQ(r.status, 0);
	const std::string err = r.stderr_text();
	// Only the end of the text is compared, because the number of summaries before it depends on
	// how often wait_captured() had to ask.
	const std::string tail = "5 packets captured\n5 packets received by filter\n0 packets dropped by kernel\n";
	ASSERT_GE(err.size(), tail.size());
	EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
	int linktype = -1, snaplen = -1;
	std::vector<Record> recs = read_savefile(out, &linktype, &snaplen);
	ASSERT_EQ(recs.size(), frames.size());
	for (size_t i = 0; i < frames.size(); i++)
		EXPECT_EQ(recs[i].data, frames[i]) << i;
}

// Frames that find the ring full are lost and counted; the capture goes on.
TEST_F(Live, DroppedFramesAreCounted)
{
	veth("wa", "wb");
	Proc &r = start({"-i", "wa", "-B", "1", "-w", "/dev/null"});
	ASSERT_TRUE(wait_stderr(r, "listening on")) << r.stderr_text();
	// While stopped, wiretale cannot empty the ring, but the kernel goes on filling it; with the
	// small buffer from -B 1 it overflows.
	kill(r.pid, SIGSTOP);
	Injector inj("wb");
	ASSERT_TRUE(inj.ok()) << inj.error();
	const unsigned sent = 30000;
	for (unsigned i = 0; i < sent; i++)
		ASSERT_TRUE(inj.send(udp_frame(1, 2, 18)));
	kill(r.pid, SIGCONT);
	// Wait until the counts stop moving.
	std::string last;
	// At most 50 rounds of 300 ms, about 15 seconds. Two equal summaries in a row mean that the
	// backlog has been worked off.
	for (int i = 0; i < 50; i++) {
		kill(r.pid, SIGUSR1);
		sleep_ms(300);
		std::string err = r.stderr_text();
		// Starts before the final newline, so it finds the one that ends the line before the last;
		// what follows is the last line.
		size_t nl = err.rfind('\n', err.size() - 2);
		std::string line = err.substr(nl == std::string::npos ? 0 : nl + 1);
		// The word "captured" keeps the "listening on" line from passing for a steady count before
		// the first summary arrives.
		if (line == last && line.find("captured") != std::string::npos)
			break;
		last = line;
	}
	kill(r.pid, SIGINT);
	finish(r);
	EXPECT_EQ(r.status, 0);
	unsigned captured = 0, received = 0, dropped = 0;
	const std::string err = r.stderr_text();
	// Finds the final report. The one-line summaries have a comma after "captured", not a newline,
	// so the inner search skips them; the outer one steps back to the start of that line.
	const size_t at = err.rfind("\n", err.rfind(" packets captured\n"));
	ASSERT_NE(at, std::string::npos) << err;
	ASSERT_EQ(sscanf(err.c_str() + at + 1,
		      "%u packets captured\n%u packets received by filter\n%u packets dropped by kernel",
		      &captured, &received, &dropped),
	    3)
	    << err;
	EXPECT_GT(dropped, 0u) << err;
	// The frames that fitted before the ring was full must still be delivered.
	EXPECT_GT(captured, 0u) << err;
	// The received count includes the dropped frames.
	EXPECT_EQ(received, captured + dropped) << err;
	EXPECT_LE(captured + dropped, sent) << err;
}

// A frame on loopback passes the interface twice; it is captured once.
TEST_F(Live, LoopbackFramesAreCapturedOnce)
{
	const std::string out = path("lo.sav");
	// Nothing listens on port 7777, so the kernel answers the datagram with an ICMP error on the
	// same interface. The filter for UDP keeps that answer out of the count.
	Proc &r = start({"-i", "lo", "-w", out, "udp", "port", "7777"});
	ASSERT_TRUE(wait_stderr(r, "listening on lo, link-type EN10MB (Ethernet)")) << r.stderr_text();
	int s = socket(AF_INET, SOCK_DGRAM, 0);
	ASSERT_GE(s, 0);
	struct sockaddr_in to = {};
	to.sin_family = AF_INET;
	to.sin_port = htons(7777);
	to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	ASSERT_EQ(sendto(s, "once", 4, 0, (struct sockaddr *)&to, sizeof(to)), 4);
	close(s);
	ASSERT_TRUE(wait_captured(r, 1)) << r.stderr_text();
	sleep_ms(1300); // a second copy would have come by now
	kill(r.pid, SIGINT);
	finish(r);
	EXPECT_EQ(r.status, 0);
	EXPECT_TRUE(Contains(r.stderr_text(), "\n1 packet captured\n1 packet received by filter\n"));
	int linktype = -1, snaplen = -1;
	std::vector<Record> recs = read_savefile(out, &linktype, &snaplen);
	ASSERT_EQ(recs.size(), 1u);
	// Ethernet, IPv4 and UDP headers and the four bytes of "once", 46 in all, with no padding.
	ASSERT_EQ(recs[0].data.size(), 14u + 20 + 8 + 4);
	EXPECT_EQ(std::string(recs[0].data.end() - 4, recs[0].data.end()), "once");
}

// ---- "any" ------------------------------------------------------------------------------

TEST_F(Live, AnyCapturesFramesOfTwoInterfaces)
{
	veth("wa", "wb");
	veth("wc", "wd");
	const std::string out = path("any.sav");
	Proc &r = start({"-i", "any", "-w", out, "udp", "port", "7"});
	ASSERT_TRUE(wait_stderr(r, "listening on any, link-type LINUX_SLL (Linux cooked)")) << r.stderr_text();
	// The two frames differ in length and fill byte, so each record can be traced to the interface
	// pair it came from.
	const Bytes f1 = udp_frame(7, 7, 11, MAC_BCAST, 0x31);
	const Bytes f2 = udp_frame(7, 7, 22, MAC_BCAST, 0x32);
	{
		Injector b("wb"), d("wd");
		ASSERT_TRUE(b.ok()) << b.error();
		ASSERT_TRUE(d.ok()) << d.error();
		ASSERT_TRUE(b.send(f1));
		ASSERT_TRUE(d.send(f2));
	}
	// Each frame leaves one end and enters the other.
	ASSERT_TRUE(wait_captured(r, 4)) << r.stderr_text();
	kill(r.pid, SIGINT);
	finish(r);
	EXPECT_EQ(r.status, 0);
	int linktype = -1, snaplen = -1;
	std::vector<Record> recs = read_savefile(out, &linktype, &snaplen);
	EXPECT_EQ(linktype, DLT_LINUX_SLL);
	ASSERT_EQ(recs.size(), 4u);
	for (const Bytes *f : {&f1, &f2}) {
		std::vector<int> types;
		for (const Record &rec : recs) {
			ASSERT_EQ(rec.data.size(), rec.len);
			// The cooked header takes 16 bytes in place of Ethernet's 14, so the payloads are
			// compared from offset 16 in the record and 14 in the frame.
			ASSERT_GE(rec.data.size(), 16u);
			if (Bytes(rec.data.begin() + 16, rec.data.end()) != Bytes(f->begin() + 14, f->end()))
				continue;
			// The first two bytes are the packet type, high byte first: 1 for a broadcast
			// received, 4 for a frame going out.
			types.push_back(rec.data[0] << 8 | rec.data[1]);
			// Hardware type Ethernet, a 6-byte address, the sender's, and IPv4.
			EXPECT_EQ(Bytes(rec.data.begin() + 2, rec.data.begin() + 16),
			    (Bytes{0, 1, 0, 6, 0x02, 0, 0, 0, 0, 0x01, 0, 0, 0x08, 0x00}));
		}
		// The order in which the two copies are captured does not matter here.
		std::sort(types.begin(), types.end());
		EXPECT_EQ(types, (std::vector<int>{1, 4})); // broadcast in, outgoing
	}
}

// ---- interfaces and link types ------------------------------------------------------

TEST_F(Live, ListsInterfacesInOrder)
{
	veth("wt7", "wt2");
	veth("wt30", "wtnone");
	veth("wt11", "wt5", false); // wt5 stays down
	ASSERT_TRUE(sh("ip addr add 10.6.0.1/24 brd + dev wt7"));
	Proc &r = start({"-D"});
	finish(r);
	EXPECT_EQ(r.status, 0) << r.stderr_text();
	// The name without a number comes first, then the units by value and not as text (2, 7, 11,
	// 30), whatever the order of creation; any and lo come last. wt5 is down and does not appear.
	EXPECT_EQ(r.stdout_text(), "1.wtnone\n2.wt2\n3.wt7\n4.wt11\n5.wt30\n6.any\n7.lo\n");

	// The address comes with its interface.
	trawl_if_t *devs = nullptr;
	char errbuf[TRAWL_ERRBUF_SIZE];
	ASSERT_EQ(trawl_findalldevs(&devs, errbuf), 0) << errbuf;
	int v4 = 0;
	for (trawl_if_t *d = devs; d != nullptr; d = d->next) {
		EXPECT_EQ((d->flags & TRAWL_IF_LOOPBACK) != 0, strcmp(d->name, "lo") == 0) << d->name;
		for (trawl_addr_t *a = d->addresses; a != nullptr; a = a->next) {
			// Addresses other than the IPv4 one of wt7 are passed over; the count after the loop
			// shows that it was found exactly once.
			if (a->addr == nullptr || a->addr->sa_family != AF_INET || strcmp(d->name, "wt7") != 0)
				continue;
			v4++;
			EXPECT_EQ(((struct sockaddr_in *)a->addr)->sin_addr.s_addr, htonl(0x0a060001));
			ASSERT_NE(a->netmask, nullptr);
			EXPECT_EQ(((struct sockaddr_in *)a->netmask)->sin_addr.s_addr, htonl(0xffffff00));
			ASSERT_NE(a->broadaddr, nullptr);
			EXPECT_EQ(((struct sockaddr_in *)a->broadaddr)->sin_addr.s_addr, htonl(0x0a0600ff));
		}
	}
	EXPECT_EQ(v4, 1);
	trawl_freealldevs(devs);

	// Starting from 1 shows that the call really writes both values, also where the right answer
	// is 0, as for "any" below.
	uint32_t net = 1, mask = 1;
	EXPECT_EQ(trawl_lookupnet("wt7", &net, &mask, errbuf), 0) << errbuf;
	EXPECT_EQ(net, 0x0a060000u);
	EXPECT_EQ(mask, 0xffffff00u);
	EXPECT_EQ(trawl_lookupnet("wt2", &net, &mask, errbuf), -1);
	EXPECT_STREQ(errbuf, "wt2: no IPv4 address assigned");
	EXPECT_EQ(trawl_lookupnet("any", &net, &mask, errbuf), 0);
	EXPECT_EQ(net | mask, 0u);

	// Without a netmask the address's class gives one.
	struct {
		const char *dev, *addr;
		int ret;
		uint32_t net, mask;
		const char *err;
	} classes[] = {
	    {"wt11", "10.1.2.3", 0, 0x0a000000, 0xff000000, ""},
	    {"wt30", "172.16.5.4", 0, 0xac100000, 0xffff0000, ""},
	    {"wtnone", "192.168.1.2", 0, 0xc0a80100, 0xffffff00, ""},
	    {"wt5", "240.0.0.1", -1, 0, 0, "inet class for 0xf0000001 unknown"},
	};
	for (const auto &c : classes) {
		SCOPED_TRACE(c.addr);
		// A prefix length of 0 gives the address an all-zero netmask, which is the case under
		// test. wt5 is looked up by name, so it works here although it is down and not listed.
		ASSERT_TRUE(sh(std::string("ip addr add ") + c.addr + "/0 dev " + c.dev));
		net = mask = 1;
		// Emptied so that a success can be checked as well: the call must leave no message behind.
		errbuf[0] = '\0';
		EXPECT_EQ(trawl_lookupnet(c.dev, &net, &mask, errbuf), c.ret);
		EXPECT_STREQ(errbuf, c.err);
		if (c.ret == 0) {
			EXPECT_EQ(net, c.net);
			EXPECT_EQ(mask, c.mask);
		}
	}

	// -i N counts in that order; the default device is the first.
	struct {
		// The listing above has seven entries, so 2 is wt2, no -i means entry 1, wtnone, and 8 is
		// out of range.
		std::vector<std::string> args;
		int status;
		std::string err;
	} cases[] = {
	    {{"-i", "2", "-L"}, 0, "Data link types for wt2 (use option -y to set):\n"},
	    {{"-L"}, 0, "Data link types for wtnone (use option -y to set):\n"},
	    {{"-i", "8", "-L"}, 1, "wiretale: Invalid adapter index\n"},
	};
	for (const auto &c : cases) {
		Proc &l = start(c.args);
		finish(l);
		EXPECT_EQ(l.status, c.status);
		// Only the start is compared, since the list of link types follows the heading.
		EXPECT_EQ(l.stderr_text().substr(0, c.err.size()), c.err);
	}
}

// An interface named like the family of numbered ones (wt beside wt2) is an
// interface of its own, and the numbered ones stay themselves.
TEST_F(Live, ABareNameBesideNumberedInterfacesIsAnInterface)
{
	veth("wt", "wtup");
	veth("wt2", "wt3");
	Proc &l = start({"-D"});
	finish(l);
	EXPECT_EQ(l.status, 0) << l.stderr_text();
	std::vector<std::string> names;
	std::istringstream listing(l.stdout_text());
	for (std::string line; std::getline(listing, line);)
		names.push_back(line.substr(line.find('.') + 1));
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"any", "lo", "wt", "wt2", "wt3", "wtup"}));

	const std::string out_wt = path("wt.sav"), out_wt2 = path("wt2.sav");
	// Both captures are open at once, so if either name were taken for the other interface, the
	// wrong frame would end up in its file.
	Proc &a = start({"-i", "wt", "-c", "1", "-w", out_wt});
	Proc &b = start({"-i", "wt2", "-c", "1", "-w", out_wt2});
	ASSERT_TRUE(wait_stderr(a, "listening on wt,")) << a.stderr_text();
	ASSERT_TRUE(wait_stderr(b, "listening on wt2,")) << b.stderr_text();
	// wtup is the peer of wt, and wt3 that of wt2, so each frame arrives at just one of the two
	// captures.
	const Bytes to_wt = udp_frame(1, 1, 1), to_wt2 = udp_frame(2, 2, 2);
	{
		Injector up("wtup"), three("wt3");
		ASSERT_TRUE(up.ok()) << up.error();
		ASSERT_TRUE(three.ok()) << three.error();
		ASSERT_TRUE(up.send(to_wt));
		ASSERT_TRUE(three.send(to_wt2));
	}
	finish(a);
	finish(b);
	EXPECT_EQ(a.status, 0) << a.stderr_text();
	EXPECT_EQ(b.status, 0) << b.stderr_text();
	int linktype = -1, snaplen = -1;
	std::vector<Record> on_wt = read_savefile(out_wt, &linktype, &snaplen);
	std::vector<Record> on_wt2 = read_savefile(out_wt2, &linktype, &snaplen);
	ASSERT_EQ(on_wt.size(), 1u);
	ASSERT_EQ(on_wt2.size(), 1u);
	EXPECT_EQ(on_wt[0].data, to_wt);
	EXPECT_EQ(on_wt2[0].data, to_wt2);
}

TEST_F(Live, OnlyLoopbackMeansNoDefaultDevice)
{
	// No veth is made here: the namespace holds nothing but lo, which must not be chosen as the
	// default.
	char errbuf[TRAWL_ERRBUF_SIZE];
	EXPECT_EQ(trawl_lookupdev(errbuf), nullptr);
	EXPECT_STREQ(errbuf, "no suitable device found");
	Proc &r = start({"-c", "1"});
	finish(r);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.stderr_text(), "wiretale: no suitable device found\n");
}

TEST_F(Live, ListsLinkTypes)
{
	veth("wa", "wb");
	Proc &r = start({"-i", "wa", "-L"});
	finish(r);
	EXPECT_EQ(r.status, 0);
	const std::string err = r.stderr_text();
	// Last in the device's list first; DOCSIS may gain a printer one day.
	EXPECT_TRUE(Contains(err, "Data link types for wa (use option -y to set):\n  DOCSIS (DOCSIS)"));
	// Skips the rest of the DOCSIS line, whatever follows the name there, and requires Ethernet to
	// be the single entry after it.
	EXPECT_EQ(err.substr(err.find('\n', err.find("DOCSIS")) + 1), "  EN10MB (Ethernet)\n");
	EXPECT_EQ(r.stdout_text(), "");

	// A device path names the same interface.
	Proc &d = start({"-i", "/dev/wa", "-L"});
	finish(d);
	EXPECT_EQ(d.status, 0);
	// The heading repeats the name as the user typed it; everything after the name must match the
	// first run.
	EXPECT_EQ(d.stderr_text(), "Data link types for /dev/wa" + err.substr(err.find(" (use")));
}

// ---- errors a user meets -------------------------------------------------------------

TEST_F(Live, ErrorsEndTheRunBeforeAnythingIsWritten)
{
	veth("wa", "wb");
	// wt2 makes wt a family of numbered interfaces without an interface called just wt, which
	// several cases need. wtdown is left down for another.
	veth("wt2", "wtdown", false);
	// Each case fails for one reason and must give its exact message and exit status 1. The unit
	// 2147483648 is 2^31, one more than a signed 32-bit integer can hold; user 65534 stands for
	// anyone without root's rights.
	struct {
		const char *name;
		std::vector<std::string> args;
		uid_t uid;
		std::string err;
	} cases[] = {
	    {"no such interface", {"-i", "wtnosuch0"}, 0,
		"wiretale: wtnosuch0: No such device exists\n(wtnosuch0: No DLPI device found)\n"},
	    {"no such unit of a numbered family", {"-i", "wt9"}, 0,
		"wiretale: wt9: No such device exists\n"
		"(recv_ack: attach: Specified PPA (device unit) was invalid)\n"},
	    {"interface down", {"-i", "wtdown"}, 0, "wiretale: wtdown: That device is not up\n"},
	    // No interface is named wt: it is only the family of wt2.
	    {"bare name of a numbered family", {"-i", "wt"}, 0,
		"wiretale: wt: No such device exists\n(/dev/wt missing unit number)\n"},
	    // lo has no units: lo0 is not lo.
	    {"a unit of an interface without units", {"-i", "lo0"}, 0,
		"wiretale: lo0: No such device exists\n(lo0: No DLPI device found)\n"},
	    {"unit number too large", {"-i", "wt2147483648"}, 0,
		"wiretale: wt2147483648: No such device exists\n(/dev/wt2147483648 unit number too large)\n"},
	    {"not root", {"-i", "wa"}, 65534,
		"wiretale: wa: You don't have permission to capture on that device\n"
		"(/dev/wa: Operation not permitted)\n"},
	    {"monitor mode", {"-i", "wa", "-I"}, 0, "wiretale: wa: That device doesn't support monitor mode\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// The index of the case makes the file name unique (never-0, never-1 and so on), so a file
		// left by one case cannot affect the next.
		const std::string out = path(std::string("never-") + std::to_string(&c - cases));
		std::vector<std::string> args = c.args;
		args.push_back("-w");
		args.push_back(out);
		Proc &r = start(args, c.uid);
		finish(r);
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.stderr_text(), c.err);
		EXPECT_EQ(r.stdout_text(), "");
		struct stat st;
		// stat must fail here, because the savefile may not even be created when the device cannot
		// be opened.
		EXPECT_NE(stat(out.c_str(), &st), 0) << "a savefile was written";
	}
}

} // namespace

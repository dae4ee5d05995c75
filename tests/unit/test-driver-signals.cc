// The driver under signals that golden cases cannot send: wiretale is run as
// a child process with a -V list that arrives slowly through a FIFO.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

// A classic savefile, link type FDDI, with one 13-byte frame.
const unsigned char kSavefile[] = {
    0xd4, 0xc3, 0xb2, 0xa1, 0x02, 0x00, 0x04, 0x00, 0, 0, 0, 0, 0, 0, 0, 0,
    0xff, 0xff, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x00,
    0x01, 0, 0, 0, 0, 0, 0, 0, 0x0d, 0, 0, 0, 0x0d, 0, 0, 0,
    0x50, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55,
};

void sleep_ms(long ms)
{
	struct timespec ts = {ms / 1000, (ms % 1000) * 1000000};
	nanosleep(&ts, NULL);
}

char proc_state(pid_t pid)
{
	char path[64];
	snprintf(path, sizeof(path), "/proc/%d/stat", (int)pid);
	FILE *f = fopen(path, "r");
	if (f == NULL)
		return '?';
	char buf[512];
	size_t n = fread(buf, 1, sizeof(buf) - 1, f);
	fclose(f);
	buf[n] = '\0';
	const char *rp = strrchr(buf, ')'); // the command name may hold blanks
	return rp != NULL && rp[1] == ' ' ? rp[2] : '?';
}

// Reads what the child wrote to fd so far (non-blocking) into *out.
void drain(int fd, std::string *out)
{
	char buf[4096];
	ssize_t n;
	while ((n = read(fd, buf, sizeof(buf))) > 0)
		out->append(buf, (size_t)n);
}

size_t count(const std::string &s, const std::string &word)
{
	size_t c = 0;
	for (size_t at = s.find(word); at != std::string::npos; at = s.find(word, at + 1))
		c++;
	return c;
}

// The program under test: $WIRETALE, or the wiretale built next to us.
std::string wiretale_path()
{
	const char *env = getenv("WIRETALE");
	if (env != NULL && *env != '\0')
		return env;
	char self[4096];
	ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (n <= 0)
		return "";
	self[n] = '\0';
	char *slash = strrchr(self, '/');
	if (slash == NULL)
		return "";
	std::string path = std::string(self, (size_t)(slash - self)) + "/wiretale";
	return access(path.c_str(), X_OK) == 0 ? path : "";
}

// While the next name of a slow -V list is awaited no savefile is open: the
// running count of -w -v must neither touch the closed handle nor end the
// list early when its signal interrupts the read of the list.
TEST(DriverSignals, RunningCountWhileAListIsReadSlowly)
{
	std::string prog = wiretale_path();
	if (prog.empty())
		GTEST_SKIP() << "no wiretale program next to the tests, and WIRETALE is not set";
	const char *wiretale = prog.c_str();

	char dir[] = "/tmp/test-driver-XXXXXX";
	ASSERT_NE(mkdtemp(dir), nullptr);
	std::string sav = std::string(dir) + "/in.sav";
	std::string list = std::string(dir) + "/list";
	std::string out = std::string(dir) + "/out.sav";
	FILE *f = fopen(sav.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fwrite(kSavefile, 1, sizeof(kSavefile), f);
	fclose(f);
	ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);

	int errpipe[2];
	ASSERT_EQ(pipe(errpipe), 0);
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		dup2(errpipe[1], 2);
		close(errpipe[0]);
		close(errpipe[1]);
		int null = open("/dev/null", O_RDWR);
		dup2(null, 0);
		dup2(null, 1);
		execl(wiretale, "wiretale", "-V", list.c_str(), "-w", out.c_str(), "-v", (char *)NULL);
		_exit(127);
	}
	close(errpipe[1]);
	fcntl(errpipe[0], F_SETFL, O_NONBLOCK);

	int listfd = open(list.c_str(), O_WRONLY); // waits for the child's open
	ASSERT_GE(listfd, 0);
	std::string line = sav + "\n";
	ASSERT_EQ(write(listfd, line.data(), line.size()), (ssize_t)line.size());

	// Wait for the first file to be read and the child to sleep in the
	// read of the list's next line.
	std::string err;
	for (int i = 0; i < 500 && count(err, "reading from file") < 1; i++) {
		sleep_ms(10);
		drain(errpipe[0], &err);
	}
	ASSERT_EQ(count(err, "reading from file"), 1u) << err;
	for (int i = 0, asleep = 0; i < 500 && asleep < 5; i++) {
		sleep_ms(10);
		asleep = proc_state(pid) == 'S' ? asleep + 1 : 0;
	}

	// The running count's signal, twice, while no handle is open.
	kill(pid, SIGALRM);
	sleep_ms(50);
	kill(pid, SIGALRM);
	sleep_ms(50);

	// A child that died leaves no reader: EPIPE, not our death by SIGPIPE.
	void (*old_pipe)(int) = signal(SIGPIPE, SIG_IGN);
	EXPECT_EQ(write(listfd, line.data(), line.size()), (ssize_t)line.size())
	    << strerror(errno);
	close(listfd);
	signal(SIGPIPE, old_pipe);

	int st = 0;
	ASSERT_EQ(waitpid(pid, &st, 0), pid);
	fcntl(errpipe[0], F_SETFL, 0);
	drain(errpipe[0], &err);
	close(errpipe[0]);

	EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st << "\n" << err;
	EXPECT_EQ(count(err, "reading from file"), 2u) << err;

	// Both files went into the one savefile written.
	struct stat sb;
	ASSERT_EQ(stat(out.c_str(), &sb), 0);
	EXPECT_EQ(sb.st_size, (off_t)(24 + 2 * (16 + 13)));

	unlink(sav.c_str());
	unlink(list.c_str());
	unlink(out.c_str());
	rmdir(dir);
}

} // namespace

// Runs a piece of code with standard output sent to a temporary file and
// returns what it printed.  For the printers and dumps, which write to
// stdout through stdio.
#ifndef TESTS_CAPTURE_STDOUT_H
#define TESTS_CAPTURE_STDOUT_H

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

template <typename F> std::string capture_stdout(F fn)
{
	char path[] = "/tmp/wiretale-test-XXXXXX";
	int fd = mkstemp(path);
	EXPECT_GE(fd, 0);
	fflush(stdout);
	int saved = dup(1);
	dup2(fd, 1);
	fn();
	fflush(stdout);
	dup2(saved, 1);
	close(saved);
	std::string out;
	char buf[4096];
	lseek(fd, 0, SEEK_SET);
	ssize_t n;
	while ((n = read(fd, buf, sizeof(buf))) > 0)
		out.append(buf, (size_t)n);
	close(fd);
	unlink(path);
	return out;
}

#endif

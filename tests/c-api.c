/* Proves that the public header is plain C and that the library links from
 * a C program: opens a dead handle, writes a savefile, reads it back. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "trawl.h"

/* Writes two four-byte records to a temporary file through a dead handle, then reads them back and
   counts them with a callback. A failed CHECK prints its place and raises this counter instead of
   stopping, so later checks can still run, and main turns the counter into the exit status. The
   dumper is closed before the path is reopened, so the reader meets a finished file. */
static int failures;

#define CHECK(cond)                                                           \
	do {                                                                  \
		if (!(cond)) {                                                \
			fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, \
			    __LINE__, #cond);                                 \
			failures++;                                           \
		}                                                             \
	} while (0)

/* Tests the length first, so memcmp stays within the captured bytes. A damaged record is left out
   and shows up in main as n below 2. */
static void count(unsigned char *user, const struct trawl_pkthdr *h, const unsigned char *bytes)
{
	int *n = (int *)user;
	if (h->caplen == 4 && memcmp(bytes, "\x01\x02\x03\x04", 4) == 0)
		(*n)++;
}

int main(void)
{
	char errbuf[TRAWL_ERRBUF_SIZE];
	char path[] = "/tmp/trawl-c-api-XXXXXX";
	int fd = mkstemp(path);
	CHECK(fd >= 0);
	if (fd < 0)
		return 1;
	/* Just the unique name is wanted; trawl_dump_open gets the path, not the descriptor. */
	close(fd);

	CHECK(strcmp(trawl_lib_version(), "libtrawl version 1.1.1") == 0);
	CHECK(trawl_datalink_name_to_val("en10mb") == DLT_EN10MB);
	CHECK(strcmp(trawl_datalink_val_to_description(DLT_RAW), "Raw IP") == 0);

	trawl_t *dead = trawl_open_dead(DLT_EN10MB, 96);
	CHECK(dead != NULL);
	trawl_dumper_t *d = trawl_dump_open(dead, path);
	CHECK(d != NULL);
	if (d != NULL) {
		struct trawl_pkthdr h;
		memset(&h, 0, sizeof(h));
		h.ts.tv_sec = 1;
		h.caplen = h.len = 4;
		trawl_dump((unsigned char *)d, &h, (const unsigned char *)"\x01\x02\x03\x04");
		trawl_dump((unsigned char *)d, &h, (const unsigned char *)"\x01\x02\x03\x04");
		CHECK(trawl_dump_close(d) == 0);
	}
	trawl_close(dead);

	trawl_t *p = trawl_open_offline(path, errbuf);
	CHECK(p != NULL);
	if (p != NULL) {
		int n = 0;
		CHECK(trawl_datalink(p) == DLT_EN10MB);
		CHECK(trawl_snapshot(p) == 96);
		CHECK(trawl_loop(p, -1, count, (unsigned char *)&n) == 0);
		CHECK(n == 2);
		trawl_close(p);
	}
	unlink(path);
	printf("%s\n", failures == 0 ? "c-api: ok" : "c-api: FAILED");
	return failures == 0 ? 0 : 1;
}

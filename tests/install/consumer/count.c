/*
 * A program outside the tree that uses the installed library: it counts the
 * packets of a savefile that a filter expression accepts.
 *   count FILE EXPRESSION
 */
#include <stdio.h>
#include <string.h>

#include <trawl.h>

static void count(unsigned char *user, const struct trawl_pkthdr *h, const unsigned char *bytes)
{
	(void)h;
	(void)bytes;
	(*(unsigned long *)user)++;
}

int main(int argc, char **argv)
{
	char errbuf[TRAWL_ERRBUF_SIZE];
	struct bpf_program prog;
	unsigned long n = 0;

	if (argc != 3) {
		fprintf(stderr, "usage: count FILE EXPRESSION\n");
		return 2;
	}
	if (strncmp(trawl_lib_version(), "libtrawl version ", 17) != 0) {
		fprintf(stderr, "unexpected version text: %s\n", trawl_lib_version());
		return 1;
	}
	trawl_t *p = trawl_open_offline(argv[1], errbuf);
	if (p == NULL) {
		fprintf(stderr, "%s\n", errbuf);
		return 1;
	}
	if (trawl_compile(p, &prog, argv[2], 1, 0) < 0 || trawl_setfilter(p, &prog) < 0) {
		trawl_perror(p, argv[1]);
		return 1;
	}
	int status = trawl_loop(p, -1, count, (unsigned char *)&n);
	trawl_freecode(&prog);
	trawl_close(p);
	if (status != 0)
		return 1;
	printf("%lu\n", n);
	return 0;
}

// libtrawl: opening savefiles. Reads the first four bytes, offers them to
// the classic and then the block format's header check, and turns the
// stream into an activated capture handle whose read loop runs the
// installed filter on every record.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "trawl-int.h"

namespace {

int sf_getnonblock(trawl_t *, char *)
{
	// A savefile never blocks; there is nothing to report.
	return 0;
}

int sf_setnonblock(trawl_t *, int, char *)
{
	return 0;
}

int sf_stats(trawl_t *p, struct trawl_stat *)
{
	trawl_fmt_errmsg(p->errbuf, "Statistics aren't available from savefiles");
	return -1;
}

int sf_inject(trawl_t *p, const void *, size_t)
{
	trawl_fmt_errmsg(p->errbuf, "Sending packets isn't supported on savefiles");
	return -1;
}

int sf_setdirection(trawl_t *p, trawl_direction_t)
{
	trawl_fmt_errmsg(p->errbuf, "Setting direction is not supported on savefiles");
	return -1;
}

void sf_cleanup(trawl_t *p)
{
	if (p->sf.rfile != NULL && p->sf.rfile != stdin)
		fclose(p->sf.rfile); // a decompressing stream closes its file too
	p->sf.rfile = NULL;
	p->sf.zs = NULL;
	trawl_sf_input_free(p);
	free(p->buffer);
	p->buffer = NULL;
	p->bufsize = 0;
	p->sf.buffer_alloc = 0;
	trawl_free_installed_filter(p);
	free(p->dlt_list);
	p->dlt_list = NULL;
	p->dlt_count = 0;
}

constexpr struct trawl_ops savefile_ops = {
	cant_set_rfmon,
	trawl_offline_read,
	sf_inject,
	install_bpf_program,
	sf_setdirection,
	NULL,
	sf_getnonblock,
	sf_setnonblock,
	sf_stats,
	trawl_oneshot,
	sf_cleanup,
};

using check_header_fn = int (*)(trawl_t *, uint32_t, FILE *, char *);

// Tried in turn on the first four bytes of the file.
constexpr check_header_fn check_headers[] = {
	trawl_check_header,
	trawl_ng_check_header,
};

// Frees a handle whose header check failed; the stream stays the caller's,
// and only a decompressing stream around it is closed.
void free_unopened(trawl_t *p, FILE *decompressed)
{
	if (decompressed != NULL)
		fclose(decompressed);
	free(p->buffer);
	p->buffer = NULL;
	free(p->opt.source);
	free(p);
}

} // namespace

extern "C" trawl_t *trawl_fopen_offline(FILE *fp, char *errbuf)
{
	trawl_t *p = trawl_create_common("(savefile)", errbuf);
	if (p == NULL)
		return NULL;

	unsigned char magic_bytes[4];
	size_t amt = fread(magic_bytes, 1, sizeof(magic_bytes), fp);

	// A compressed file: the formats are read from its decompressed bytes.
	FILE *zf = NULL;
	FILE *in = fp;
	if (amt > 0 && !ferror(fp)) {
		int z = trawl_sf_decompress(fp, magic_bytes, amt, &zf, &p->sf.zs, errbuf);
		if (z == -1) {
			free_unopened(p, NULL);
			return NULL;
		}
		if (z == 1) {
			in = zf;
			amt = fread(magic_bytes, 1, sizeof(magic_bytes), in);
		}
	}
	if (amt != sizeof(magic_bytes)) {
		if (ferror(in))
			trawl_sf_read_errmsg(p, errbuf);
		else
			trawl_fmt_errmsg(errbuf,
			    "truncated dump file; tried to read %lu file header bytes, only got %lu",
			    (unsigned long)sizeof(magic_bytes), (unsigned long)amt);
		free_unopened(p, zf);
		return NULL;
	}
	uint32_t magic;
	memcpy(&magic, magic_bytes, sizeof(magic));

	int found = 0;
	for (check_header_fn check : check_headers) {
		int err = check(p, magic, in, errbuf);
		if (err == -1) {
			free_unopened(p, zf);
			return NULL;
		}
		if (err == 1) {
			found = 1;
			break;
		}
	}
	if (!found) {
		trawl_fmt_errmsg(errbuf, "unknown file format");
		free_unopened(p, zf);
		return NULL;
	}

	if (trawl_sf_input_start(p, errbuf) == -1) {
		free_unopened(p, zf);
		return NULL;
	}
	// From here the handle owns the file, as it owns a plain one.
	if (p->sf.zs != NULL)
		trawl_sf_zstream_own_input(p->sf.zs, fp != stdin);
	p->sf.rfile = in;
	p->selectable_fd = fileno(fp);
	trawl_install_ops(p, &savefile_ops);
	p->activated = 1;
	return p;
}

extern "C" trawl_t *trawl_open_offline(const char *fname, char *errbuf)
{
	FILE *fp;
	if (fname[0] == '-' && fname[1] == '\0') {
		fp = stdin;
	} else {
		fp = fopen(fname, "rb");
		if (fp == NULL) {
			trawl_fmt_errmsg(errbuf, "%s: %s", fname, strerror(errno));
			return NULL;
		}
		// Records are small and many: a larger stream buffer saves system
		// calls without changing what is read.
		setvbuf(fp, NULL, _IOFBF, 1 << 16);
	}
	trawl_t *p = trawl_fopen_offline(fp, errbuf);
	if (p == NULL && fp != stdin)
		fclose(fp);
	return p;
}

extern "C" int trawl_offline_read(trawl_t *p, int cnt, trawl_handler callback,
    unsigned char *user)
{
	int n = 0;
	struct trawl_pkthdr h;
	unsigned char *data;

	for (;;) {
		// A program that starts by accepting (the one compiled from an
		// empty expression) keeps every packet: no need to run it.
		const struct bpf_insn *filter = p->fcode.bf_insns;
		if (filter != NULL && filter->code == (BPF_RET | BPF_K) && filter->k != 0)
			filter = NULL;
		const struct bpf_xprog *xfilter = filter != NULL ? p->fxcode : NULL;
		if (p->break_loop) {
			if (n == 0) {
				p->break_loop = 0;
				return -2;
			}
			// Leave the request standing: the next call returns -2 at once.
			return n;
		}
		int status = p->sf.next_packet_op(p, &h, &data);
		if (status == 1)
			return 0;
		if (status == -1)
			return -1;
		if (xfilter != NULL) {
			if (bpf_xprog_run(xfilter, data, h.len, h.caplen) == 0)
				continue;
		} else if (filter != NULL && bpf_filter(filter, data, h.len, h.caplen) == 0) {
			continue;
		}
		callback(user, &h, data);
		n++;
		if (cnt > 0 && n >= cnt)
			return n;
	}
}

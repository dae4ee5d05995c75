/*
 * libtrawl internals: the capture handle and its operations table.
 * Shared by the handle, savefile, live-capture and filter modules; never
 * installed, never included from the analyser.
 */
#ifndef TRAWL_INT_H
#define TRAWL_INT_H

#include "trawl.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*activate_op_t)(trawl_t *);
typedef int (*can_set_rfmon_op_t)(trawl_t *);
typedef int (*read_op_t)(trawl_t *, int cnt, trawl_handler, unsigned char *);
typedef int (*inject_op_t)(trawl_t *, const void *, size_t);
typedef int (*setfilter_op_t)(trawl_t *, struct bpf_program *);
typedef int (*setdirection_op_t)(trawl_t *, trawl_direction_t);
typedef int (*set_datalink_op_t)(trawl_t *, int);
typedef int (*getnonblock_op_t)(trawl_t *, char *);
typedef int (*setnonblock_op_t)(trawl_t *, int, char *);
typedef int (*stats_op_t)(trawl_t *, struct trawl_stat *);
typedef void (*cleanup_op_t)(trawl_t *);

/*
 * The operations of one kind of handle, installed in one go by
 * trawl_install_ops: each kind (not yet activated, dead, savefile, live)
 * has one constexpr table of them.  activate_op is the creator's own and is
 * not part of the table.
 */
struct trawl_ops {
	can_set_rfmon_op_t can_set_rfmon_op;
	read_op_t read_op;
	inject_op_t inject_op;
	setfilter_op_t setfilter_op;
	setdirection_op_t setdirection_op;
	set_datalink_op_t set_datalink_op;
	getnonblock_op_t getnonblock_op;
	setnonblock_op_t setnonblock_op;
	stats_op_t stats_op;
	trawl_handler oneshot_callback;
	cleanup_op_t cleanup_op;
};

/* Lengths-swapped state of old savefiles. */
typedef enum { NOT_SWAPPED, SWAPPED, MAYBE_SWAPPED } swapped_type_t;

struct trawl_zstream;

struct trawl_sf {
	/* The stream the format readers read: the file itself, or a stream
	 * decompressing it (then zs is its decoder). */
	FILE *rfile;
	struct trawl_zstream *zs;
	int (*next_packet_op)(trawl_t *, struct trawl_pkthdr *, unsigned char **);
	int swapped;
	size_t hdrsize;
	/* Classic files of the nanosecond kind: the reader divides by 1000. */
	int nsec_stamps;
	swapped_type_t lengths_swapped;
	int version_major;
	int version_minor;
	unsigned int ifcount;
	/* Time stamps of block savefiles: units per second, the factor between
	 * those units and microseconds, and seconds added to every stamp. */
	uint64_t tsresol;
	uint64_t tsscale;
	uint64_t tsoffset;
	/* Bytes actually allocated behind the handle's buffer. The readers grow
	 * it as record data arrives, up to bufsize, so that a lying length in a
	 * header never costs more memory than the file really holds. */
	size_t buffer_alloc;
	/* The input buffer of an open savefile: bytes in[pos, end) have been
	 * read from rfile and not yet taken. Records of the classic format are
	 * handed out where they lie in it. */
	unsigned char *in;
	size_t in_cap, in_pos, in_end;
	int in_eof;
	int in_errno; /* the error of a failed read, 0 while none failed */
	int in_failed;
	/* The writer that may hold runs of records still lying in the input
	 * buffer (see trawl_dump): it writes them before the buffer's bytes
	 * move or are read over, and before the buffer is freed. */
	struct trawl_dumper *dumper;
};

struct trawl_md {
	struct trawl_stat stat;
	int use_bpf;
	unsigned long TotPkts;
	unsigned long TotAccepted;
	unsigned long TotDrops;
	long TotMissed;
	long OrigMissed;
	char *device;
	int timeout;
	int must_do_on_close;
	struct trawl *next;
	/* Private state of the platform layer standing in for the device. */
	void *platform;
};

struct trawl_opt {
	int buffer_size;
	char *source;
	int promisc;
	int rfmon;
};

/* The handle carries the operations of its kind (struct trawl_ops) as its own fields. */
struct trawl : trawl_ops {
	int fd;
	int selectable_fd;
	int send_fd;
	int snapshot;
	int linktype;
	int linktype_ext;
	int tzoff;
	int offset;
	int activated;
	int oldstyle;
	volatile int break_loop;

	struct trawl_sf sf;
	struct trawl_md md;
	struct trawl_opt opt;

	int bufsize;
	unsigned char *buffer;
	unsigned char *bp;
	int cc;

	unsigned char *pkt;

	trawl_direction_t direction;

	activate_op_t activate_op;

	struct bpf_program fcode;
	/* fcode translated for the read loops (bpf_xprog_build), or null. */
	struct bpf_xprog *fxcode;

	char errbuf[TRAWL_ERRBUF_SIZE + 1];
	int dlt_count;
	unsigned int *dlt_list;

	struct trawl_pkthdr trawl_header;
};

/* Common constructor and shared operations. */
trawl_t *trawl_create_common(const char *source, char *ebuf);
int trawl_getnonblock_fd(trawl_t *, char *);
int trawl_setnonblock_fd(trawl_t *, int, char *);
void trawl_cleanup_live_common(trawl_t *);
int trawl_stats_dead(trawl_t *, struct trawl_stat *);
/* Installs a kind's operations table on a handle. */
void trawl_install_ops(trawl_t *p, const struct trawl_ops *ops);
/* Operations every kind shares: no monitor mode; the trawl_next callback. */
int cant_set_rfmon(trawl_t *);
void trawl_oneshot(unsigned char *user, const struct trawl_pkthdr *h, const unsigned char *pkt);
int install_bpf_program(trawl_t *, struct bpf_program *);

/* The filter machine's translated form of a valid program: built once when
 * the program is installed, run on every packet with the results bpf_filter
 * gives, as native code where there is one and as threaded operations
 * elsewhere.  bpf_xprog_build returns null for a program bpf_validate refuses
 * and when memory runs out. */
struct bpf_xprog;
struct bpf_xprog *bpf_xprog_build(const struct bpf_insn *insns, unsigned int len);
unsigned int bpf_xprog_run(const struct bpf_xprog *xp, const unsigned char *p,
    unsigned int wirelen, unsigned int buflen);
void bpf_xprog_free(struct bpf_xprog *xp);
/* Whether bpf_xprog_build also translates into native code (on by default;
 * only where there is a native form).  Returns the setting it replaces. */
int bpf_xprog_set_native(int on);
/* Whether xp runs as native code. */
int bpf_xprog_is_native(const struct bpf_xprog *xp);
/* Frees the program installed on a handle and its translation. */
void trawl_free_installed_filter(trawl_t *p);
int trawl_offline_read(trawl_t *, int cnt, trawl_handler, unsigned char *);
int trawl_do_addexit(trawl_t *);
void trawl_add_to_trawls_to_close(trawl_t *);
void trawl_remove_from_trawls_to_close(trawl_t *);
int trawl_strcasecmp(const char *, const char *);

/* Savefile format checks, tried in turn on the first four bytes. */
int trawl_check_header(trawl_t *p, uint32_t magic, FILE *fp, char *errbuf);
int trawl_ng_check_header(trawl_t *p, uint32_t magic, FILE *fp, char *errbuf);

/* Reads n bytes of the savefile into (*buf)[off...], growing the allocation
 * (*alloc bytes) as the data really arrives. *got is the count read.
 * Returns 0, or -1 when memory ran out. */
int trawl_sf_read_grow(trawl_t *p, FILE *fp, unsigned char **buf, size_t *alloc, size_t off,
    size_t n, size_t *got);

/* The savefile's input. Before trawl_sf_input_start (while the header is
 * checked) these read fp through stdio; after it, through the handle's
 * input buffer, filled by large reads. */
int trawl_sf_input_start(trawl_t *p, char *errbuf);
void trawl_sf_input_free(trawl_t *p);
/* Like fread(dst, 1, n, fp). */
size_t trawl_sf_read(trawl_t *p, FILE *fp, void *dst, size_t n);
/* Like ferror(fp); when a read of the input buffer failed, errno is set to
 * its reason. */
int trawl_sf_read_failed(trawl_t *p, FILE *fp);
/* Takes up to n bytes in place (input started): *where points at them in
 * the input buffer, valid until the next read. Returns the count taken,
 * short only at the end of the file or after an error. */
size_t trawl_sf_take(trawl_t *p, size_t n, unsigned char **where);

/* Writes the records a dumper still holds in the input buffer of its
 * handle; called before those bytes are moved, read over or freed. */
void trawl_dumper_release_input(struct trawl_dumper *d);
/* Forgets the link between a handle and the dumper fed from its input
 * buffer, after writing what the dumper holds there. */
void trawl_dumper_unlink(trawl_t *p);

/* Compressed savefiles. When the nhead bytes already read from fp start a
 * gzip, zstd or xz stream, *out becomes a stream of the decompressed bytes
 * (from the first) and 1 is returned; 0 when they do not, -1 on failure
 * with the message in errbuf. Closing *out closes fp only once
 * trawl_sf_zstream_own_input has been told so. */
int trawl_sf_decompress(FILE *fp, const unsigned char *head, size_t nhead, FILE **out,
    struct trawl_zstream **zs, char *errbuf);
void trawl_sf_zstream_own_input(struct trawl_zstream *zs, int own);
/* "error reading dump file: " and the reason: the decoder's, when the
 * savefile is compressed and its stream failed, else errno's text. */
void trawl_sf_read_errmsg(const trawl_t *p, char *errbuf);

/* Byte-reverses the multi-byte fields of a Linux USB capture header. */
void swap_linux_usb_header(const struct trawl_pkthdr *hdr, unsigned char *buf,
    int header_len_64_bytes);

/* Next-record operations of the two savefile formats. */
int trawl_next_packet(trawl_t *p, struct trawl_pkthdr *hdr, unsigned char **data);
int trawl_ng_next_packet(trawl_t *p, struct trawl_pkthdr *hdr, unsigned char **data);

/* Writes the 24-byte classic file header; 0, or -1 when not written whole. */
int sf_write_header(FILE *fp, int linktype, int thiszone, int snaplen);

/* DLT <-> LINKTYPE mapping. */
int dlt_to_linktype(int dlt);
int linktype_to_dlt(int linktype);

/* Formats a message into a TRAWL_ERRBUF_SIZE buffer (always terminated). */
void trawl_fmt_errmsg(char *errbuf, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

#ifdef __cplusplus
}
#endif

#endif

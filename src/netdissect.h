/*
 * The dissection context shared by every printer, the bounds and byte-order
 * conventions, and the declarations of the printing helpers, name caches,
 * checksums and printers.
 *
 * Conventions every printer keeps:
 *   - check, then read: have_bytes(p, n) before every get_* and before
 *     printing or dumping packet bytes; on failure print the printer's own
 *     truncation marker ("[|ip]") and return;
 *   - a length field that claims more than the packet holds is reported with
 *     the printer's " [bad length ...]" style text, never with the truncation
 *     marker;
 *   - output goes through ndo->ndo_printf (ND_PRINT) for context-taking
 *     printers, through printf for the older style; both reach stdout.
 *
 * This header holds the context, the bounds idiom, the checked readers and
 * the shared helpers (src/core/, src/tables/).  The layers have their own
 * headers under src/print/ (nd-link.h, nd-ip.h, nd-transport.h, nd-app.h);
 * printers.h declares every printer, grouped by the dispatch that reaches
 * it, and is included at the end of this one.
 */
#ifndef NETDISSECT_H
#define NETDISSECT_H

#include <stddef.h>
#include <stdint.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/types.h>
#include <sys/time.h>
#include <time.h>

#include "trawl.h"

typedef unsigned char u_char;
typedef unsigned short u_short;
typedef unsigned int u_int;

struct sa_list;
struct esp_algorithm;
struct netdissect_options;
typedef struct netdissect_options netdissect_options;

#if defined(__GNUC__)
#define ND_PRINTFLIKE(f, a) __attribute__((format(printf, f, a)))
#define ND_NORETURN __attribute__((noreturn))
#else
#define ND_PRINTFLIKE(f, a)
#define ND_NORETURN
#endif

struct netdissect_options {
	int ndo_aflag;
	int ndo_bflag;
	int ndo_eflag;
	int ndo_fflag;
	int ndo_Kflag;
	int ndo_nflag;
	int ndo_Nflag;
	int ndo_qflag;
	int ndo_Rflag;
	int ndo_sflag;
	int ndo_Sflag;
	int ndo_tflag;
	int ndo_Uflag;
	int ndo_uflag;
	int ndo_vflag;
	int ndo_xflag;
	int ndo_Xflag;
	int ndo_Aflag;
	int ndo_Bflag;
	int ndo_Iflag;
	int ndo_Oflag;
	int ndo_dlt;
	int ndo_jflag;
	int ndo_pflag;
	int ndo_Cflag;
	int ndo_Cflag_count;
	int ndo_Gflag;
	int ndo_Gflag_count;
	time_t ndo_Gflag_time;
	int ndo_Wflag;
	int ndo_WflagChars;
	int ndo_Hflag;
	int ndo_suppress_default_print;
	const char *ndo_dltname;
	char *ndo_espsecret;
	struct sa_list *ndo_sa_list_head;
	struct sa_list *ndo_sa_default;
	char *ndo_sigsecret;
	struct esp_algorithm *ndo_espsecret_xform;
	char *ndo_espsecret_key;
	int ndo_packettype;
	char *ndo_program_name;
	int32_t ndo_thiszone;
	int ndo_snaplen;
	const u_char *ndo_packetp;
	const u_char *ndo_snapend;
	int ndo_infodelay;
	void (*ndo_default_print)(netdissect_options *, const u_char *bp, u_int length);
	void (*ndo_info)(netdissect_options *, int verbose);
	int (*ndo_printf)(netdissect_options *, const char *fmt, ...) ND_PRINTFLIKE(2, 3);
	void (*ndo_error)(netdissect_options *, const char *fmt, ...) ND_PRINTFLIKE(2, 3) ND_NORETURN;
	void (*ndo_warning)(netdissect_options *, const char *fmt, ...) ND_PRINTFLIKE(2, 3);
};

/* The one context of the process, and the other shared globals. */
extern netdissect_options Gndo;
extern netdissect_options *gndo;
extern char *program_name;
extern int32_t thiszone;

#define ND_PRINT(...) ((*ndo->ndo_printf)(ndo, __VA_ARGS__))

/* ---- Bounds ------------------------------------------------------------- */

/*
 * True when the n bytes from p were all captured.  Comparisons are made on
 * addresses, so a length that would wrap is refused.
 */
static inline int have_bytes_ep(const u_char *ep, const void *p, size_t n)
{
	const u_char *cp = (const u_char *)p;
	if (ep == NULL || cp == NULL)
		return 0;
	if ((ptrdiff_t)n < 0 || (uintptr_t)ep < n) /* ep - n would wrap */
		return 0;
	return (uintptr_t)cp <= (uintptr_t)ep - n;
}

static inline int have_bytes(const netdissect_options *ndo, const void *p, size_t n)
{
	return have_bytes_ep(ndo->ndo_snapend, p, n);
}

#ifdef __cplusplus
/* Older-style printers check against the one context. */
static inline int have_bytes(const void *p, size_t n)
{
	return have_bytes_ep(gndo->ndo_snapend, p, n);
}

/*
 * Lowers the captured end to the end of an item of len bytes at p (a
 * message, an attribute, an LSA) for as long as the object lives, and puts
 * the old end back when it goes: what a length field claims beyond its
 * container then reads as not captured.  Never raises the end.
 */
class nd_snapend_bound {
public:
	nd_snapend_bound(const void *p, size_t len) : saved_(gndo->ndo_snapend)
	{
		const u_char *cp = (const u_char *)p;
		if (saved_ != NULL && cp <= saved_ && (size_t)(saved_ - cp) > len)
			gndo->ndo_snapend = cp + len;
	}
	~nd_snapend_bound() { gndo->ndo_snapend = saved_; }
	nd_snapend_bound(const nd_snapend_bound &) = delete;
	nd_snapend_bound &operator=(const nd_snapend_bound &) = delete;

private:
	const u_char *saved_;
};
#endif

/*
 * In the checked build (sanitizers, fuzzing) every reader also asserts that
 * its bytes lie inside the captured packet, so that a missing have_bytes()
 * fails loudly instead of reading past the capture.
 */
#ifdef WIRETALE_CHECKED_READS
void nd_read_past_snapend(const void *p, size_t n) ND_NORETURN;
#define ND_ASSERT_CAPTURED(p, n)                                                             \
	do {                                                                                 \
		if (gndo->ndo_snapend != NULL && !have_bytes_ep(gndo->ndo_snapend, (p), (n))) \
			nd_read_past_snapend((p), (n));                                      \
	} while (0)
#else
#define ND_ASSERT_CAPTURED(p, n) ((void)0)
#endif

/* Raw readers: no capture check, for bytes that are not packet data. */
static inline uint16_t raw_be16(const void *p)
{
	const u_char *b = (const u_char *)p;
	return (uint16_t)((uint16_t)b[0] << 8 | b[1]);
}
static inline uint32_t raw_be24(const void *p)
{
	const u_char *b = (const u_char *)p;
	return (uint32_t)b[0] << 16 | (uint32_t)b[1] << 8 | b[2];
}
static inline uint32_t raw_be32(const void *p)
{
	const u_char *b = (const u_char *)p;
	return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}
static inline uint64_t raw_be64(const void *p)
{
	const u_char *b = (const u_char *)p;
	return (uint64_t)raw_be32(b) << 32 | raw_be32(b + 4);
}
static inline uint16_t raw_le16(const void *p)
{
	const u_char *b = (const u_char *)p;
	return (uint16_t)((uint16_t)b[1] << 8 | b[0]);
}
static inline uint32_t raw_le32(const void *p)
{
	const u_char *b = (const u_char *)p;
	return (uint32_t)b[3] << 24 | (uint32_t)b[2] << 16 | (uint32_t)b[1] << 8 | b[0];
}
static inline uint64_t raw_le64(const void *p)
{
	const u_char *b = (const u_char *)p;
	return (uint64_t)raw_le32(b + 4) << 32 | raw_le32(b);
}

/* Packet readers: call only after the matching have_bytes(). */
static inline uint8_t get_u8(const void *p)
{
	ND_ASSERT_CAPTURED(p, 1);
	return *(const u_char *)p;
}
static inline uint16_t get_be16(const void *p)
{
	ND_ASSERT_CAPTURED(p, 2);
	return raw_be16(p);
}
static inline uint32_t get_be24(const void *p)
{
	ND_ASSERT_CAPTURED(p, 3);
	return raw_be24(p);
}
static inline uint32_t get_be32(const void *p)
{
	ND_ASSERT_CAPTURED(p, 4);
	return raw_be32(p);
}
static inline uint64_t get_be64(const void *p)
{
	ND_ASSERT_CAPTURED(p, 8);
	return raw_be64(p);
}
static inline uint16_t get_le16(const void *p)
{
	ND_ASSERT_CAPTURED(p, 2);
	return raw_le16(p);
}
static inline uint32_t get_le32(const void *p)
{
	ND_ASSERT_CAPTURED(p, 4);
	return raw_le32(p);
}
static inline uint64_t get_le64(const void *p)
{
	ND_ASSERT_CAPTURED(p, 8);
	return raw_le64(p);
}

/* ---- Truncation, clamping, the capture end --------------------------------- */

/*
 * The one truncation idiom: print the printer's marker and leave,
 *     if (!have_bytes(ndo, cp, 4))
 *             return nd_trunc(ndo, "[|icmp6]");
 * (in a function that returns a value: nd_trunc(...); return -1;).
 */
static inline void nd_trunc(netdissect_options *ndo, const char *marker)
{
	(*ndo->ndo_printf)(ndo, "%s", marker);
}

/* The same where the function returns a value: return nd_trunc_ret(ndo, "[|frag]", -1); */
static inline int nd_trunc_ret(netdissect_options *ndo, const char *marker, int value)
{
	nd_trunc(ndo, marker);
	return value;
}

/*
 * The n bytes from p that were captured: n clamped to what lies before
 * ndo_snapend (0 when p is at or past it, or when nothing was captured).
 */
static inline u_int nd_captured_len(const netdissect_options *ndo, const u_char *p, size_t n)
{
	if (ndo->ndo_snapend == NULL || p == NULL || p >= ndo->ndo_snapend)
		return 0;
	size_t have = (size_t)(ndo->ndo_snapend - p);
	if (have > n)
		have = n;
	return have > 0xffffffffu ? 0xffffffffu : (u_int)have;
}

#ifdef __cplusplus
/*
 * Keeps the capture end across an inner datagram: a printer handed a quoted
 * or tunnelled packet may lower ndo_snapend (and the inner printers read
 * ndo_snaplen); both are put back when the restorer goes out of scope.
 *     {
 *             nd_snapend_restorer keep(ndo);
 *             ip_print(ndo, inner, len);
 *     }
 */
struct nd_snapend_restorer {
	explicit nd_snapend_restorer(netdissect_options *o)
	    : ndo(o), snapend(o->ndo_snapend), snaplen(o->ndo_snaplen)
	{
	}
	~nd_snapend_restorer()
	{
		ndo->ndo_snapend = snapend;
		ndo->ndo_snaplen = snaplen;
	}
	nd_snapend_restorer(const nd_snapend_restorer &) = delete;
	nd_snapend_restorer &operator=(const nd_snapend_restorer &) = delete;

	netdissect_options *ndo;
	const u_char *snapend;
	int snaplen;
};
#endif

/* ---- Value names (core/util.cc) ---------------------------------------------- */

struct tok {
	int v;
	const char *s;
};

const char *tok2strbuf(const struct tok *lp, const char *fmt, int v, char *buf, size_t bufsize);
const char *tok2str(const struct tok *lp, const char *fmt, int v);
const char *bittok2str(const struct tok *lp, const char *fmt, int v);
const char *bittok2str_nosep(const struct tok *lp, const char *fmt, int v);
const char *tok2strary_internal(const char **array, int count, const char *fmt, int i);
#define tok2strary(a, fmt, i) tok2strary_internal((a), (int)(sizeof(a) / sizeof((a)[0])), (fmt), (i))

/* ---- Safe text output, timestamps, diagnostics (core/util.cc) ----------------- */

int fn_print(const u_char *s, const u_char *ep);
int fn_printn(const u_char *s, u_int n, const u_char *ep);
int fn_printzp(const u_char *s, u_int n, const u_char *ep);
void safeputchar(int c);
void safeputs(const char *s, int maxlen);

const char *ts_format(int sec, int usec);
void ts_print(const struct timeval *tvp);
void relts_print(int secs);
int32_t gmt2local(time_t t);

int print_unknown_data(const u_char *cp, const char *ident, int len);
int mask2plen(uint32_t mask);
int mask62plen(const u_char *mask);

void error(const char *fmt, ...) ND_PRINTFLIKE(1, 2) ND_NORETURN;
void warning(const char *fmt, ...) ND_PRINTFLIKE(1, 2);
void ndo_error(netdissect_options *ndo, const char *fmt, ...) ND_PRINTFLIKE(2, 3) ND_NORETURN;
void ndo_warning(netdissect_options *ndo, const char *fmt, ...) ND_PRINTFLIKE(2, 3);
int wiretale_printf(netdissect_options *ndo, const char *fmt, ...) ND_PRINTFLIKE(2, 3);

/*
 * printf and snprintf for the printers' text, formatting the common
 * conversions themselves (nd-format.cc); the output is the C library's.
 * nd_vformat formats into out (no NUL), returning the length, or -1 when
 * the format needs the C library or the text does not fit in cap bytes.
 */
int nd_printf(const char *fmt, ...) ND_PRINTFLIKE(1, 2);
int nd_vprintf(const char *fmt, va_list ap) ND_PRINTFLIKE(1, 0);
int nd_snprintf(char *buf, size_t size, const char *fmt, ...) ND_PRINTFLIKE(3, 4);
int nd_vformat(char *out, size_t cap, const char *fmt, va_list ap) ND_PRINTFLIKE(3, 0);

char *copy_argv(char **argv);
char *read_infile(const char *fname);
int abort_on_misalignment(char *ebuf, size_t ebufsize);

/* Undecoded bytes (print/print.cc). */
void ndo_default_print(netdissect_options *ndo, const u_char *bp, u_int length);
void default_print(const u_char *bp, u_int length);

/* ---- Dumps (core/print-ascii.cc) --------------------------------------------- */

void hex_print_with_offset(const char *ident, const u_char *cp, u_int length, u_int oset);
void hex_print(const char *ident, const u_char *cp, u_int length);
void hex_and_ascii_print_with_offset(const char *ident, const u_char *cp, u_int length,
    u_int oset);
void hex_and_ascii_print(const char *ident, const u_char *cp, u_int length);
void ascii_print(const u_char *cp, u_int length);

/* ---- Address and number names (core/addrtoname.cc, src/tables/) ----- */

void init_addrtoname(uint32_t localnet, uint32_t mask);
const char *getname(const u_char *ap);
void getname_prefetch(const u_char *ap);
const char *getname6(const u_char *ap);
const char *intoa(uint32_t addr);
const char *etheraddr_string(const u_char *ep);
const char *le64addr_string(const u_char *ep);
const char *linkaddr_string(const u_char *ep, u_int type, u_int len);
const char *etherproto_string(u_short port);
const char *protoid_string(const u_char *pi);
const char *tcpport_string(u_short port);
const char *udpport_string(u_short port);
const char *ipxsap_string(u_short port);
const char *dnaddr_string(u_short dnaddr);
const char *isonsap_string(const u_char *nsap, int nsap_length);
/*
 * The numeric arguments above are plain numbers: intoa's addr is the
 * address as get_be32 reads it, init_addrtoname's localnet and mask
 * likewise (10.0.0.0/8 is 0x0a000000 and 0xff000000); dnaddr is the DECnet
 * address as a 16-bit number.  Pointer arguments point at bytes the caller
 * has checked were captured.
 */
/* Frame Relay Q.922 address: "DLCI %u", or "" when invalid or cut short
 * (reads at most length bytes, never past the capture). */
const char *q922_string(const u_char *p, u_int length = 4);
/* DECnet "area.node" (6-bit area, 10-bit node); the name form falls back
 * to the numeric one. */
const char *dnnum_string(u_short dnaddr);
const char *dnname_string(u_short dnaddr);

/*
 * The lookups that leave the process, replaceable for tests (NULL restores
 * the system's): host by address (family AF_INET or AF_INET6, 0 when a name
 * was written), ethers (0 when found), and a walk over the services
 * database (port in host order, proto "tcp", "udp", ...).
 */
struct addrtoname_resolver {
	int (*host_by_addr)(int family, const void *addr, char *name, size_t namelen);
	int (*ether_to_host)(const u_char *ea, char *name, size_t namelen);
	void (*services)(void (*add)(const char *name, u_int port, const char *proto));
};
void addrtoname_set_resolver(const struct addrtoname_resolver *r);
/* Empties every cache and forgets the -f network (tests only). */
void addrtoname_reset(void);
#define ipaddr_string(p) getname((const u_char *)(p))
#define ip6addr_string(p) getname6((const u_char *)(p))

/* Link-address types of linkaddr_string. */
#define LINKADDR_ETHER 0
#define LINKADDR_FRELAY 1
#define LINKADDR_IEEE1394 2
#define LINKADDR_ATM 3

/* Shared value tables (src/tables/). */
extern const struct tok oui_values[];
extern const struct tok smi_values[];
extern const struct tok af_values[];
extern const struct tok bsd_af_values[];
extern const struct tok ipproto_values[];
extern const struct tok nlpid_values[];
extern const struct tok ethertype_values[];
extern const struct tok l2vpn_encaps_values[];
extern const struct tok gmpls_link_prot_values[];
extern const struct tok gmpls_switch_cap_values[];
extern const struct tok gmpls_encoding_values[];
extern const struct tok gmpls_payload_values[];
extern const struct tok diffserv_te_bc_values[];
extern const struct tok gmpls_switch_cap_tsc_indication_values[];
extern const struct tok lmp_sd_service_config_cpsa_link_type_values[];
extern const struct tok lmp_sd_service_config_cpsa_signal_type_sdh_values[];
extern const struct tok lmp_sd_service_config_cpsa_signal_type_sonet_values[];

/* ---- Checksums (core/in_cksum.cc, core/checksum.cc) -------------------------------- */

struct cksum_vec {
	const uint8_t *ptr;
	int len;
};
uint16_t in_cksum(const struct cksum_vec *vec, int veclen);
uint16_t in_cksum_shouldbe(uint16_t sum, uint16_t computed_sum);
uint16_t create_osi_cksum(const uint8_t *pptr, int checksum_offset, int length);
uint16_t verify_crc10_cksum(uint16_t accum, const u_char *p, int length);
void init_checksum(void);
void init_crc10_table(void);

#include "printers.h"

#endif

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
 */
#ifndef NETDISSECT_H
#define NETDISSECT_H

#include <stddef.h>
#include <stdint.h>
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

/* Packet-type codes of -T (forced interpretation of UDP payloads). */
enum {
	PT_VAT = 1,
	PT_WB = 2,
	PT_RPC = 3,
	PT_RTP = 4,
	PT_RTCP = 5,
	PT_SNMP = 6,
	PT_CNFP = 7,
	PT_TFTP = 8,
	PT_AODV = 9,
	PT_CARP = 10,
	PT_RADIUS = 11,
	PT_ZMTP1 = 12,
	PT_VXLAN = 13,
};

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

/* ---- Value names (util.cc) ---------------------------------------------- */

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

/* ---- Safe text output, timestamps, diagnostics (util.cc) ----------------- */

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

char *copy_argv(char **argv);
char *read_infile(const char *fname);
int abort_on_misalignment(char *ebuf, size_t ebufsize);

/* Undecoded bytes (wiretale.cc). */
void ndo_default_print(netdissect_options *ndo, const u_char *bp, u_int length);
void default_print(const u_char *bp, u_int length);

/* ---- Dumps (print-ascii.cc) --------------------------------------------- */

void hex_print_with_offset(const char *ident, const u_char *cp, u_int length, u_int oset);
void hex_print(const char *ident, const u_char *cp, u_int length);
void hex_and_ascii_print_with_offset(const char *ident, const u_char *cp, u_int length,
    u_int oset);
void hex_and_ascii_print(const char *ident, const u_char *cp, u_int length);
void ascii_print(const u_char *cp, u_int length);

/* ---- Address and number names (addrtoname.cc and the table modules) ----- */

void init_addrtoname(uint32_t localnet, uint32_t mask);
const char *getname(const u_char *ap);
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
#define ipaddr_string(p) getname((const u_char *)(p))
#define ip6addr_string(p) getname6((const u_char *)(p))

/* Link-address types of linkaddr_string. */
#define LINKADDR_ETHER 0
#define LINKADDR_FRELAY 1
#define LINKADDR_IEEE1394 2
#define LINKADDR_ATM 3

/* Shared value tables (oui.cc, af.cc, ipproto.cc, nlpid.cc, l2vpn.cc, gmpls.cc). */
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
/* (the names module adds the remaining shared tables here) */

/* ---- Checksums (in_cksum.cc, checksum.cc) -------------------------------- */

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

/* ---- Printers ------------------------------------------------------------ */

/* Link-layer entry printers: the link-type tables of the driver. */
typedef u_int (*if_printer)(const struct trawl_pkthdr *, const u_char *);
typedef u_int (*if_ndo_printer)(netdissect_options *, const struct trawl_pkthdr *,
    const u_char *);

/*
 * The least a dispatched-to printer of a protocol we do not decode owes its
 * caller: a short label, the length when the caller passes one, only
 * captured bytes read, the marker when even those are missing.
 * print-further.cc.
 */
void further_print(const char *label, const u_char *bp, u_int length);
u_int further_if_print(const char *label, u_int hdrlen, const struct trawl_pkthdr *h,
    const u_char *p);

/* == link layer (print-ether, print-llc, print-stp and the other link printers) == */

/* == network layer (print-ip, print-ip6, print-icmp, print-icmp6, print-arp) == */

/* == transport (print-tcp, print-udp) == */

/* == further protocol printers (print-further*.cc) == */

#endif

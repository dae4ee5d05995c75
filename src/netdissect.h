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

/* Undecoded bytes (print.cc). */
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
extern const struct tok gmpls_switch_cap_tsc_indication_values[];
extern const struct tok lmp_sd_service_config_cpsa_link_type_values[];
extern const struct tok lmp_sd_service_config_cpsa_signal_type_sdh_values[];
extern const struct tok lmp_sd_service_config_cpsa_signal_type_sonet_values[];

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

/* == driver: link-type tables, printing callback, undecoded bytes (print.cc) == */

struct printer {
	if_printer f;
	int type;
};

struct ndo_printer {
	if_ndo_printer f;
	int type;
};

/* User data of print_packet: the context and the printer of the link type. */
struct print_info {
	netdissect_options *ndo;
	union {
		if_printer printer;
		if_ndo_printer ndo_printer;
	} p;
	int ndo_type; /* 1: p.ndo_printer, 0: p.printer */
};

extern const struct printer printers[];	    /* ends with a row whose f is null */
extern const struct ndo_printer ndo_printers[]; /* likewise */
if_printer lookup_printer(int type);
if_ndo_printer lookup_ndo_printer(int type);
/* Ends the run through error() when neither table has the type. */
struct print_info get_print_info(int type);
void print_packet(u_char *user, const struct trawl_pkthdr *h, const u_char *sp);

/*
 * Counters shared by the packet callbacks and the statistics: packets handed
 * to a callback, a callback running, statistics asked for during one.  When
 * infoprint is set at the end of a callback, ndo_info(ndo, 0) is called.
 */
extern u_int packets_captured;
extern volatile int infodelay;
extern volatile int infoprint;

/* Link-layer printers of the further protocols (print-further-link.cc). */
u_int token_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int fddi_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int arcnet_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int arcnet_linux_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int atm_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int cip_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int sunatm_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int ltalk_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_atm1_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_atm2_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_mfr_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_mlfr_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_mlppp_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_pppoe_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_pppoe_atm_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_ggsn_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_es_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_monitor_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_services_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_ether_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_ppp_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_frelay_print(const struct trawl_pkthdr *h, const u_char *p);
u_int juniper_chdlc_print(const struct trawl_pkthdr *h, const u_char *p);
u_int ieee802_15_4_if_print(netdissect_options *ndo, const struct trawl_pkthdr *h,
    const u_char *p);
u_int ppi_if_print(netdissect_options *ndo, const struct trawl_pkthdr *h, const u_char *p);

/* Sun RPC and NFS (print-sunrpc.cc, print-nfs.cc), SNMP (print-snmp.cc). */
void sunrpcrequest_print(const u_char *bp, u_int length, const u_char *bp2);
void nfsreq_print(const u_char *bp, u_int length, const u_char *bp2);
void nfsreply_print(const u_char *bp, u_int length, const u_char *bp2);
void nfs_xid_map_reset(void); /* tests only */
void snmp_print(const u_char *np, u_int length);

/* == link layer (print-ether, print-llc, print-stp and the other link printers) == */

/* -- etherip: Ethernet, the ethertype dispatch, LLC, SNAP, spanning tree -- */
#define ETHER_HDRLEN 14
#define ETHER_ADDR_LEN 6
#define ETHERMTU 1500 /* a type field up to this is an 802.3 length */

/* Prints the header of an outer encapsulation before the Ethernet line. */
typedef void (*ether_encap_printer)(netdissect_options *, const u_char *);

u_int ether_if_print(netdissect_options *ndo, const struct trawl_pkthdr *h, const u_char *p);
u_int netanalyzer_if_print(netdissect_options *ndo, const struct trawl_pkthdr *h,
    const u_char *p);
u_int netanalyzer_transparent_if_print(netdissect_options *ndo, const struct trawl_pkthdr *h,
    const u_char *p);
void ether_print(netdissect_options *ndo, const u_char *p, u_int length, u_int caplen,
    ether_encap_printer print_encap_header, const u_char *encap_header_arg);
void ether_hdr_print(netdissect_options *ndo, const u_char *bp, u_int length);
int ethertype_print(netdissect_options *ndo, u_short ether_type, const u_char *p, u_int length,
    u_int caplen);

/* IEEE 802.11 frames (print-802_11.cc) and the radio headers before them (print-radio.cc). */
u_int ieee802_11_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int ieee802_11_print(const u_char *p, u_int length, u_int caplen, int pad, u_int fcslen);
u_int ieee802_11_radio_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int ieee802_11_radio_avs_if_print(const struct trawl_pkthdr *h, const u_char *p);
u_int ieee802_11_radio_print(const u_char *p, u_int length, u_int caplen);
u_int ieee802_11_avs_radio_print(const u_char *p, u_int length, u_int caplen);
u_int prism_if_print(const struct trawl_pkthdr *h, const u_char *p);

int llc_print(const u_char *p, u_int length, u_int caplen, const u_char *esrc,
    const u_char *edst, u_short *extracted_ethertype);
int snap_print(const u_char *p, u_int length, u_int caplen, u_int bridge_pad);
void stp_print(const u_char *p, u_int length);
/* -- end etherip link layer -- */

/* == network layer (print-ip, print-ip6, print-icmp, print-icmp6, print-arp) == */

/* -- etherip: IPv4 (print-ip.cc) -- */
/*
 * The IPv4 header as it lies in the packet: byte arrays only, so that every
 * field is read with get_* after a have_bytes() check and no alignment is
 * assumed.  ipaddr_string(ip->ip_src) names an address.
 */
struct ip {
	uint8_t ip_vhl;     /* version << 4 | header length in 32-bit words */
	uint8_t ip_tos;     /* type of service, ECN in the low two bits */
	uint8_t ip_len[2];  /* total length */
	uint8_t ip_id[2];   /* identification */
	uint8_t ip_off[2];  /* flags and fragment offset */
	uint8_t ip_ttl;     /* time to live */
	uint8_t ip_p;       /* protocol */
	uint8_t ip_sum[2];  /* header checksum */
	uint8_t ip_src[4];  /* source address */
	uint8_t ip_dst[4];  /* destination address */
};
#define IP_HDRLEN 20
#define IP_V(ip) (((ip)->ip_vhl & 0xf0) >> 4)
#define IP_HL(ip) ((ip)->ip_vhl & 0x0f)
#define IP_RF 0x8000      /* reserved */
#define IP_DF 0x4000      /* don't fragment */
#define IP_MF 0x2000      /* more fragments */
#define IP_OFFMASK 0x1fff /* fragment offset in 8-byte units */

/* One datagram on its way through the protocol dispatch. */
struct ip_print_demux_state {
	const struct ip *ip; /* the IPv4 header (the enclosing one for ip_print_inner) */
	const u_char *cp;    /* the current payload */
	u_int len;           /* payload bytes left */
	u_int off;           /* the ip_off word */
	u_char nh;           /* the current next-protocol number */
	int advance;         /* bytes consumed by the last security header */
};

void ip_print(netdissect_options *ndo, const u_char *bp, u_int length);
void ip_print_demux(netdissect_options *ndo, struct ip_print_demux_state *ipds);
void ip_print_inner(netdissect_options *ndo, const u_char *bp, u_int length, u_int nh,
    const u_char *bp2);
void ipN_print(const u_char *bp, u_int length);
/*
 * The Internet checksum of a transport segment over the IPv4 pseudo-header;
 * 0 when the segment's checksum is correct.  The caller makes sure the len
 * bytes at data and the IPv4 header were captured.
 */
int nextproto4_cksum(const struct ip *ip, const uint8_t *data, u_int len, u_int next_proto);
/* The destination for the pseudo-header: the last hop of a source route, or ip_dst. */
const uint8_t *ip_finddst(const struct ip *ip);
/* -- end etherip network layer -- */

/* -- ip6: IPv6 and its extension headers, ICMP, ARP, ICMPv6 -- */
/* The IPv6 header as it lies in the packet (byte arrays, read with get_*). */
struct ip6_hdr {
	uint8_t ip6_flow[4]; /* version, traffic class (bits 20-27), flow label */
	uint8_t ip6_plen[2]; /* payload length */
	uint8_t ip6_nxt;     /* next header */
	uint8_t ip6_hlim;    /* hop limit */
	uint8_t ip6_src[16]; /* source address */
	uint8_t ip6_dst[16]; /* destination address */
};
#define IP6_HDRLEN 40

/*
 * The enclosing header a transport printer was handed, as IPv6, or null when
 * it is IPv4.  The version nibble decides, but an IPv4 datagram may carry a
 * wrong version (ip_print decodes it as IPv4 anyway): only a header whose 40
 * bytes were all captured is ever read as IPv6.
 */
static inline const struct ip6_hdr *ip6_header_of(const u_char *bp2)
{
	if (!have_bytes(bp2, 1) || (get_u8(bp2) & 0xf0) != 0x60 || !have_bytes(bp2, IP6_HDRLEN))
		return NULL;
	return (const struct ip6_hdr *)bp2;
}

void ip6_print(netdissect_options *ndo, const u_char *bp, u_int length);
/*
 * The Internet checksum of an upper-layer message over the IPv6
 * pseudo-header (RFC 8200 section 8.1); 0 when the message's checksum is
 * correct.  The destination is the final one: the last address of a routing
 * header that still has segments left, else ip6_dst.  The caller makes sure
 * the len bytes at data were captured.
 */
int nextproto6_cksum(const struct ip6_hdr *ip6, const uint8_t *data, u_int len, u_int next_proto);
/* Extension headers: the bytes the header occupies, or -1 to stop. */
int hbhopt_print(const u_char *bp);
int dstopt_print(const u_char *bp);
int rt6_print(const u_char *bp, const u_char *bp2);
int frag6_print(const u_char *bp, const u_char *bp2);
void ip6_opt_print(const u_char *bp, int len);
void ip6_sopt_print(const u_char *bp, int len);
/* IPv6 mobility header (next header 135, and 62 of old drafts). */
int mobility_print(const u_char *bp, const u_char *bp2);

/* GRE versions 0 and 1 (print-gre.cc); MPLS label stacks (print-mpls.cc). */
void gre_print(const u_char *bp, u_int length);
void mpls_print(const u_char *bp, u_int length);

/* IGMP (print-igmp.cc); PIM in its three carriers (print-pim.cc). */
void igmp_print(const u_char *bp, u_int length);
void pim_print(const u_char *bp, u_int len, u_int cksum);
void pimv1_print(const u_char *bp, u_int len);
void cisco_autorp_print(const u_char *bp, u_int len);
/* VRRP and CARP (IP protocol 112, with the enclosing TTL); HSRP over UDP. */
void vrrp_print(const u_char *bp, u_int len, int ttl);
void carp_print(const u_char *bp, u_int len, int ttl);
void hsrp_print(const u_char *bp, u_int len);
/* RIP versions 1 and 2 (print-rip.cc) and RIPng (print-ripng.cc), from UDP. */
void rip_print(const u_char *dat, u_int length);
void ripng_print(const u_char *dat, u_int length);

void icmp_print(const u_char *bp, u_int plen, const u_char *bp2, int fragmented);
void icmp6_print(netdissect_options *ndo, const u_char *bp, u_int length, const u_char *bp2,
    int fragmented);
void arp_print(netdissect_options *ndo, const u_char *bp, u_int length, u_int caplen);
void atmarp_print(netdissect_options *ndo, const u_char *bp, u_int length, u_int caplen);
/* -- end ip6 network layer -- */

/* == transport (print-tcp, print-udp) == */

/* TCP (print-tcp.cc); RFC 793 with the options of RFCs 1323, 2018, 2385, 5482. */
void tcp_print(const u_char *bp, u_int length, const u_char *bp2, int fragmented);
void print_tcp_rst_data(const u_char *sp, u_int length);
int tcp_cksum(const struct ip *ip, const u_char *tp, u_int len);

/* TCP MD5 signatures (RFC 2385) and HMAC-MD5 (RFC 2104), keyed by -M (signature.cc). */
#define SIGNATURE_VALID 0
#define SIGNATURE_INVALID 1
#define CANT_CHECK_SIGNATURE 2
extern const struct tok signature_check_values[];
int tcp_verify_signature(const u_char *ip, const u_char *tp, const u_char *data, u_int length,
    const u_char *rcvsig);
int signature_verify(const u_char *pptr, u_int plen, const u_char *sig_ptr);
void signature_compute_hmac_md5(const u_char *text, int text_len, const u_char *key, int key_len,
    u_char *digest);

/* UDP and its port dispatch, with the vat, RTP and RTCP headers (print-udp.cc). */
void udp_print(const u_char *bp, u_int length, const u_char *bp2, int fragmented);
void udpipaddr_print(const u_char *ip, int sport, int dport);
int udp_cksum(const struct ip *ip, const u_char *up, u_int len);
int udp6_cksum(const struct ip6_hdr *ip6, const u_char *up, u_int len);
void vat_print(const u_char *hdr, const u_char *up);
void rtp_print(const u_char *hdr, u_int len, const u_char *up);
const u_char *rtcp_print(const u_char *hdr, const u_char *ep);

/*
 * SCTP (print-sctp.cc) and DCCP (print-dccp.cc): bp2 is the enclosing IPv4
 * or IPv6 header, length the transport length from the IP layer.
 */
void sctp_print(const u_char *bp, const u_char *bp2, u_int length);
void dccp_print(const u_char *bp, const u_char *bp2, u_int length);

/* == further protocol printers (print-further*.cc) == */

/* -- etherip: reached from the ethertype, LLC/SNAP and IPv4 dispatch (print-further-net.cc) -- */
void aarp_print(const u_char *p, u_int length);
void atalk_print(const u_char *p, u_int length);
void cdp_print(const u_char *p, u_int length, u_int caplen);
void cfm_print(const u_char *p, u_int length);
void decnet_print(const u_char *p, u_int length, u_int caplen);
void dtp_print(const u_char *p, u_int length);
void eap_print(netdissect_options *ndo, const u_char *p, u_int length);
void fddi_print(const u_char *p, u_int length, u_int caplen);
void ipx_print(const u_char *p, u_int length);
void lldp_print(const u_char *p, u_int length);
void mpcp_print(const u_char *p, u_int length);
void msnlb_print(netdissect_options *ndo, const u_char *p, u_int length);
void rrcp_print(netdissect_options *ndo, const u_char *p, u_int length);
void slow_print(const u_char *p, u_int length);
void tipc_print(netdissect_options *ndo, const u_char *p, u_int length, u_int caplen);
void token_print(const u_char *p, u_int length, u_int caplen);
void udld_print(const u_char *p, u_int length);
void vtp_print(const u_char *p, u_int length);
void dvmrp_print(const u_char *p, u_int length);
void egp_print(const u_char *p, u_int length);
void eigrp_print(const u_char *p, u_int length);
void igrp_print(const u_char *p, u_int length, const u_char *bp2);
void mobile_print(const u_char *p, u_int length);
void pgm_print(const u_char *p, u_int length, const u_char *bp2);
void rsvp_print(const u_char *p, u_int length);
/* -- end etherip further printers -- */

/* -- tcpudp: reached from the TCP and UDP port dispatch (print-further-app.cc) -- */
void aodv_print(const u_char *dat, u_int length, int is_ip6);
void babel_print(const u_char *cp, u_int length);
void beep_print(const u_char *bp, u_int length);
void bfd_print(const u_char *bp, u_int length, u_int port);
void cnfp_print(const u_char *cp, const u_char *bp2);
void krb_print(const u_char *cp);
void ldp_print(const u_char *bp, u_int length);
void llap_print(const u_char *bp, u_int length);
void lmp_print(const u_char *bp, u_int length);
void lspping_print(const u_char *bp, u_int length);
void lwapp_control_print(const u_char *bp, u_int length, int has_ap_ident);
void lwapp_data_print(const u_char *bp, u_int length);
void lwres_print(const u_char *bp, u_int length);
void msdp_print(const u_char *bp, u_int length);
void olsr_print(const u_char *bp, u_int length, int is_ipv6);
void otv_print(const u_char *bp, u_int length);
void pptp_print(const u_char *dat);
void rpki_rtr_print(const u_char *bp, u_int length);
void rx_print(const u_char *bp, int length, int sport, int dport, const u_char *bp2);
void sip_print(const u_char *bp, u_int length);
void telnet_print(const u_char *bp, u_int length);
void timed_print(const u_char *bp);
void vqp_print(const u_char *bp, u_int length);
void vxlan_print(const u_char *bp, u_int length);
void wb_print(const u_char *hdr, u_int length);
void zephyr_print(const u_char *cp, int length);
void zmtp1_print(const u_char *cp, u_int length);
/* ForCES messages in the DATA chunks of SCTP. */
void forces_print(const u_char *pptr, u_int length);
/* -- end tcpudp further printers -- */

#endif

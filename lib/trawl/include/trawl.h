/*
 * libtrawl: packet capture, savefiles and the packet filter machine.
 * Public C interface; everything here is plain C so that C programs can
 * include this header and link the library.
 */
#ifndef TRAWL_H
#define TRAWL_H

#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>
#include <sys/time.h>
#include <sys/socket.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Callers pass errbuf arguments a buffer of this size; the interface list's probe declares one
   just so for trawl_create(). */
#define TRAWL_ERRBUF_SIZE 256
#define TRAWL_VERSION_MAJOR 2
#define TRAWL_VERSION_MINOR 4

/* Status codes of the handle operations. */
#define TRAWL_WARNING 1
#define TRAWL_WARNING_PROMISC_NOTSUP 2
/* Failures are negative and warnings positive, so callers test for less than 0, not for nonzero:
   the interface probe still lists a device whose activation returned a warning. */
#define TRAWL_ERROR (-1)
#define TRAWL_ERROR_BREAK (-2)
#define TRAWL_ERROR_NOT_ACTIVATED (-3)
#define TRAWL_ERROR_ACTIVATED (-4)
#define TRAWL_ERROR_NO_SUCH_DEVICE (-5)
#define TRAWL_ERROR_RFMON_NOTSUP (-6)
#define TRAWL_ERROR_NOT_RFMON (-7)
#define TRAWL_ERROR_PERM_DENIED (-8)
#define TRAWL_ERROR_IFACE_NOT_UP (-9)

/* Link-layer types as used inside the library (DLT values). */
#define DLT_NULL 0
#define DLT_EN10MB 1
#define DLT_IEEE802 6
#define DLT_ARCNET 7
#define DLT_SLIP 8
#define DLT_PPP 9
#define DLT_FDDI 10
#define DLT_ATM_RFC1483 11
#define DLT_RAW 12
#define DLT_SLIP_BSDOS 15
#define DLT_PPP_BSDOS 16
#define DLT_ATM_CLIP 19
#define DLT_PPP_SERIAL 50
#define DLT_PPP_ETHER 51
#define DLT_SYMANTEC_FIREWALL 99
#define DLT_C_HDLC 104
#define DLT_IEEE802_11 105
#define DLT_FRELAY 107
#define DLT_LOOP 108
#define DLT_ENC 109
#define DLT_LINUX_SLL 113
#define DLT_LTALK 114
#define DLT_ECONET 115
#define DLT_PFLOG 117
#define DLT_CISCO_IOS 118
#define DLT_PRISM_HEADER 119
#define DLT_AIRONET_HEADER 120
#define DLT_HHDLC 121
#define DLT_IP_OVER_FC 122
#define DLT_SUNATM 123
#define DLT_RIO 124
#define DLT_PCI_EXP 125
#define DLT_AURORA 126
#define DLT_IEEE802_11_RADIO 127
#define DLT_TZSP 128
#define DLT_ARCNET_LINUX 129
#define DLT_JUNIPER_MLPPP 130
#define DLT_JUNIPER_MLFR 131
#define DLT_JUNIPER_ES 132
#define DLT_JUNIPER_GGSN 133
#define DLT_JUNIPER_MFR 134
#define DLT_JUNIPER_ATM2 135
#define DLT_JUNIPER_SERVICES 136
#define DLT_JUNIPER_ATM1 137
#define DLT_APPLE_IP_OVER_IEEE1394 138
#define DLT_MTP2_WITH_PHDR 139
#define DLT_MTP2 140
#define DLT_MTP3 141
#define DLT_SCCP 142
#define DLT_DOCSIS 143
#define DLT_LINUX_IRDA 144
#define DLT_IBM_SP 145
#define DLT_IBM_SN 146
#define DLT_IEEE802_11_RADIO_AVS 163
#define DLT_JUNIPER_MONITOR 164
#define DLT_BACNET_MS_TP 165
#define DLT_PPP_PPPD 166
#define DLT_JUNIPER_PPPOE 167
#define DLT_JUNIPER_PPPOE_ATM 168
#define DLT_GPRS_LLC 169
#define DLT_GPF_T 170
#define DLT_GPF_F 171
#define DLT_GCOM_T1E1 172
#define DLT_GCOM_SERIAL 173
#define DLT_JUNIPER_PIC_PEER 174
#define DLT_ERF_ETH 175
#define DLT_ERF_POS 176
#define DLT_LINUX_LAPD 177
#define DLT_JUNIPER_ETHER 178
#define DLT_JUNIPER_PPP 179
#define DLT_JUNIPER_FRELAY 180
#define DLT_JUNIPER_CHDLC 181
#define DLT_MFR 182
#define DLT_JUNIPER_VP 183
#define DLT_A429 184
#define DLT_A653_ICM 185
#define DLT_USB 186
#define DLT_BLUETOOTH_HCI_H4 187
#define DLT_IEEE802_16_MAC_CPS 188
#define DLT_USB_LINUX 189
#define DLT_CAN20B 190
#define DLT_IEEE802_15_4_LINUX 191
#define DLT_PPI 192
#define DLT_IEEE802_16_MAC_CPS_RADIO 193
#define DLT_JUNIPER_ISM 194
#define DLT_IEEE802_15_4 195
#define DLT_SITA 196
#define DLT_ERF 197
#define DLT_RAIF1 198
#define DLT_IPMB 199
#define DLT_JUNIPER_ST 200
#define DLT_BLUETOOTH_HCI_H4_WITH_PHDR 201
#define DLT_AX25_KISS 202
#define DLT_LAPD 203
#define DLT_PPP_WITH_DIR 204
#define DLT_C_HDLC_WITH_DIR 205
#define DLT_FRELAY_WITH_DIR 206
#define DLT_LAPB_WITH_DIR 207
#define DLT_IPMB_LINUX 209
#define DLT_FLEXRAY 210
#define DLT_MOST 211
#define DLT_LIN 212
#define DLT_X2E_SERIAL 213
#define DLT_X2E_XORAYA 214
#define DLT_IEEE802_15_4_NONASK_PHY 215
#define DLT_LINUX_EVDEV 216
#define DLT_GSMTAP_UM 217
#define DLT_GSMTAP_ABIS 218
#define DLT_MPLS 219
#define DLT_USB_LINUX_MMAPPED 220
#define DLT_DECT 221
#define DLT_AOS 222
#define DLT_WIHART 223
#define DLT_FC_2 224
#define DLT_FC_2_WITH_FRAME_DELIMS 225
#define DLT_IPNET 226
#define DLT_CAN_SOCKETCAN 227
#define DLT_IPV4 228
#define DLT_IPV6 229
#define DLT_IEEE802_15_4_NOFCS 230
#define DLT_NETANALYZER 240
#define DLT_NETANALYZER_TRANSPARENT 241

/* ---- The filter machine's program --------------------------------------- */

struct bpf_insn {
	/* An opcode is the OR of its fields. BPF_LD | BPF_ABS | BPF_H is 0x00 | 0x20 | 0x08 = 0x28,
	   and BPF_CLASS, BPF_MODE and BPF_SIZE take it apart again. */
	uint16_t code;
	/* Jump distances count from the next instruction, so 0 falls through, and being 8 bits wide
	   they reach at most 255 instructions ahead. */
	uint8_t jt;
	uint8_t jf;
	/* Its meaning depends on the opcode: an immediate, a packet offset, a scratch cell number, or
	   the distance of a BPF_JA. */
	uint32_t k;
};

/* Installing a program through install_bpf_program() validates it and copies the instructions, so
   the handle keeps its own array. The previous filter is released only after every step that can
   fail has succeeded, which leaves it in force on an error. */
struct bpf_program {
	/* Counts instructions, not bytes. */
	unsigned int bf_len;
	struct bpf_insn *bf_insns;
};

/* Instruction classes and fields. */
#define BPF_CLASS(code) ((code) & 0x07)
#define BPF_LD 0x00
#define BPF_LDX 0x01
#define BPF_ST 0x02
#define BPF_STX 0x03
#define BPF_ALU 0x04
#define BPF_JMP 0x05
#define BPF_RET 0x06
#define BPF_MISC 0x07

/* Size and mode apply to the load classes. ALU and jump opcodes use the same bits for the
   operation and the operand source, so look at the class before using these macros. */
#define BPF_SIZE(code) ((code) & 0x18)
#define BPF_W 0x00
#define BPF_H 0x08
#define BPF_B 0x10
#define BPF_MODE(code) ((code) & 0xe0)
/* BPF_LD, BPF_W and BPF_IMM are all 0, so BPF_LD | BPF_IMM | BPF_W is the same opcode as BPF_LD |
   BPF_IMM; the optimizer uses it as the one key for constants, whether they end up in A or in X. */
#define BPF_IMM 0x00
#define BPF_ABS 0x20
#define BPF_IND 0x40
#define BPF_MEM 0x60
#define BPF_LEN 0x80
/* With BPF_LDX | BPF_B this loads 4 * (byte at k & 0xf) into X, the length of an IPv4 header: a
   first byte of 0x45 gives 5 * 4 = 20. */
#define BPF_MSH 0xa0

/* ALU and jump operations share these bits: 0x10 is BPF_SUB in one class and BPF_JEQ in the other,
   and 0x00 is BPF_ADD or BPF_JA. The class must be tested first. */
#define BPF_OP(code) ((code) & 0xf0)
#define BPF_ADD 0x00
#define BPF_SUB 0x10
#define BPF_MUL 0x20
#define BPF_DIV 0x30
#define BPF_OR 0x40
#define BPF_AND 0x50
#define BPF_LSH 0x60
#define BPF_RSH 0x70
#define BPF_NEG 0x80
/* Takes its distance from k instead of jt and jf, which is how branches longer than 255 are built.
   A test at 10 whose true target is at 300 gets jt 0, leading to a BPF_JA at 11 with k = 300 - 11
   - 1 = 288. */
#define BPF_JA 0x00
#define BPF_JEQ 0x10
/* The ordered comparisons are unsigned; the optimizer casts both sides to uint32_t when it decides
   one in advance, and must agree with the machine. */
#define BPF_JGT 0x20
#define BPF_JGE 0x30
/* Taken when A and the operand have a bit in common, so with an operand of 0 it never is. */
#define BPF_JSET 0x40
/* Selects the second operand of ALU and jump instructions: the constant k or the register X. */
#define BPF_SRC(code) ((code) & 0x08)
#define BPF_K 0x00
#define BPF_X 0x08

/* For BPF_RET only: the result comes from k (BPF_K), X (BPF_X) or A (BPF_A). */
#define BPF_RVAL(code) ((code) & 0x18)
#define BPF_A 0x10

#define BPF_MISCOP(code) ((code) & 0xf8)
/* TAX copies A into X and TXA copies X into A. */
#define BPF_TAX 0x00
#define BPF_TXA 0x80

/* Scratch cells are numbered 0 to 15. Together with A and X they are the 18 atoms the optimizer
   tracks. */
#define BPF_MEMWORDS 16
#define BPF_MAXINSNS 4096

/* Expands to a braced initializer, so it can initialize a struct bpf_insn but is not an
   expression. */
#define BPF_STMT(code, k) { (uint16_t)(code), 0, 0, (k) }
/* The arguments come as code, k, jt, jf, while the structure stores k last. jt and jf are not
   cast, so in C++ a constant above 255 is rejected as narrowing. */
#define BPF_JUMP(code, k, jt, jf) { (uint16_t)(code), (jt), (jf), (k) }

unsigned int bpf_filter(const struct bpf_insn *pc, const unsigned char *p,
    unsigned int wirelen, unsigned int buflen);
/* Nonzero means valid, unlike the operations that return 0 for success. The length is a signed
   int, so install_bpf_program() refuses a bf_len above INT_MAX before converting it. */
int bpf_validate(const struct bpf_insn *f, int len);
char *bpf_image(const struct bpf_insn *p, int n);
void bpf_dump(const struct bpf_program *p, int option);

/* ---- Handles ------------------------------------------------------------ */

typedef struct trawl trawl_t;
typedef struct trawl_dumper trawl_dumper_t;
typedef struct trawl_if trawl_if_t;
typedef struct trawl_addr trawl_addr_t;

struct trawl_pkthdr {
	struct timeval ts;
	uint32_t caplen;
	uint32_t len;
};

struct trawl_stat {
	unsigned int ps_recv;
	unsigned int ps_drop;
	unsigned int ps_ifdrop;
};

typedef enum {
	TRAWL_D_INOUT = 0,
	TRAWL_D_IN,
	TRAWL_D_OUT
} trawl_direction_t;

/* Nodes and their strings are separate heap blocks owned by the list. Non-loopback interfaces come
   first, ordered by the number in their name, with "any" after them and loopback last: eth0, eth1,
   any, lo. */
struct trawl_if {
	struct trawl_if *next;
	char *name;
	/* Null when no description was given, as for an interface first added through one of its
	   addresses. */
	char *description;
	struct trawl_addr *addresses;
	/* Only TRAWL_IF_LOOPBACK is set here; the internal flags passed in while the list is built are
	   translated, not copied. */
	uint32_t flags;
};
#define TRAWL_IF_LOOPBACK 0x00000001

/* Each address present is a heap copy of its own, and an absent one is null, so check before
   reading. Entries keep the order in which they were added. */
struct trawl_addr {
	struct trawl_addr *next;
	struct sockaddr *addr;
	struct sockaddr *netmask;
	struct sockaddr *broadaddr;
	struct sockaddr *dstaddr;
};

typedef void (*trawl_handler)(unsigned char *user, const struct trawl_pkthdr *h,
    const unsigned char *bytes);

/* Life cycle */
trawl_t *trawl_create(const char *source, char *errbuf);
/* The setters belong between trawl_create() and trawl_activate(). The interface probe shows the
   pattern: stop at the first negative status, and close the handle whether or not activation
   succeeded. */
int trawl_set_snaplen(trawl_t *p, int snaplen);
int trawl_set_promisc(trawl_t *p, int promisc);
int trawl_can_set_rfmon(trawl_t *p);
int trawl_set_rfmon(trawl_t *p, int rfmon);
int trawl_set_timeout(trawl_t *p, int timeout_ms);
int trawl_set_buffer_size(trawl_t *p, int bytes);
int trawl_activate(trawl_t *p);
trawl_t *trawl_open_live(const char *source, int snaplen, int promisc, int timeout_ms,
    char *errbuf);
trawl_t *trawl_open_dead(int linktype, int snaplen);
trawl_t *trawl_open_offline(const char *fname, char *errbuf);
trawl_t *trawl_fopen_offline(FILE *fp, char *errbuf);
void trawl_close(trawl_t *p);

/* Reading */
int trawl_loop(trawl_t *p, int cnt, trawl_handler callback, unsigned char *user);
int trawl_dispatch(trawl_t *p, int cnt, trawl_handler callback, unsigned char *user);
const unsigned char *trawl_next(trawl_t *p, struct trawl_pkthdr *h);
int trawl_next_ex(trawl_t *p, struct trawl_pkthdr **h, const unsigned char **data);
void trawl_breakloop(trawl_t *p);

/* Filters */
int trawl_compile(trawl_t *p, struct bpf_program *program, const char *text, int optimize,
    uint32_t netmask);
/* Compiling uses static state in the scanner and the optimizer, so only one compilation may be in
   progress at a time, whichever handle it is for. */
int trawl_compile_notrawl(int snaplen, int linktype, struct bpf_program *program,
    const char *text, int optimize, uint32_t netmask);
void trawl_freecode(struct bpf_program *program);
int trawl_setfilter(trawl_t *p, struct bpf_program *program);
int trawl_offline_filter(const struct bpf_program *program, const struct trawl_pkthdr *h,
    const unsigned char *bytes);

/* Link types */
int trawl_datalink(trawl_t *p);
int trawl_datalink_ext(trawl_t *p);
int trawl_list_datalinks(trawl_t *p, int **dlt_list);
void trawl_free_datalinks(int *dlt_list);
int trawl_set_datalink(trawl_t *p, int dlt);
int trawl_datalink_name_to_val(const char *name);
const char *trawl_datalink_val_to_name(int dlt);
const char *trawl_datalink_val_to_description(int dlt);

/* Queries and misc */
int trawl_snapshot(trawl_t *p);
int trawl_is_swapped(trawl_t *p);
int trawl_major_version(trawl_t *p);
int trawl_minor_version(trawl_t *p);
FILE *trawl_file(trawl_t *p);
int trawl_fileno(trawl_t *p);
int trawl_get_selectable_fd(trawl_t *p);
char *trawl_geterr(trawl_t *p);
void trawl_perror(trawl_t *p, const char *prefix);
const char *trawl_strerror(int errnum);
const char *trawl_statustostr(int status);
const char *trawl_lib_version(void);
int trawl_getnonblock(trawl_t *p, char *errbuf);
int trawl_setnonblock(trawl_t *p, int nonblock, char *errbuf);
int trawl_setdirection(trawl_t *p, trawl_direction_t d);
int trawl_stats(trawl_t *p, struct trawl_stat *ps);
int trawl_inject(trawl_t *p, const void *buf, size_t size);
int trawl_sendpacket(trawl_t *p, const unsigned char *buf, int size);

/* Savefile writing */
trawl_dumper_t *trawl_dump_open(trawl_t *p, const char *fname);
trawl_dumper_t *trawl_dump_fopen(trawl_t *p, FILE *fp);
/* Has the signature of trawl_handler, so it can be the callback of trawl_loop(); user then carries
   the dumper. */
void trawl_dump(unsigned char *user, const struct trawl_pkthdr *h, const unsigned char *sp);
FILE *trawl_dump_file(trawl_dumper_t *d);
long trawl_dump_ftell(trawl_dumper_t *d);
int trawl_dump_flush(trawl_dumper_t *d);
/* Returns 0, or -1 when the final flush or close failed (data may be lost). */
int trawl_dump_close(trawl_dumper_t *d);

/* Interfaces */
int trawl_findalldevs(trawl_if_t **alldevs, char *errbuf);
/* Frees every node with its strings and addresses, so copy out any name that must outlive the
   list. Null is an empty list. */
void trawl_freealldevs(trawl_if_t *alldevs);
/* The result is a static buffer of 32 characters plus the terminator: do not free it, and expect
   the next call to overwrite it. Since loopback sorts last, finding it first after skipping "any"
   means there is nothing else, and the call fails. */
char *trawl_lookupdev(char *errbuf);
int trawl_lookupnet(const char *device, uint32_t *net, uint32_t *mask, char *errbuf);

#ifdef __cplusplus
}
#endif

#endif

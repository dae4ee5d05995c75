/*
 * libtrawl platform layer: link-layer devices as message streams.
 *
 * The capture logic speaks to a link-layer device the way a data-link
 * provider is spoken to: it opens a device path, sends requests (a
 * primitive in the control part of a message) and reads acknowledgements,
 * pushes a batching module and configures it with stream controls, and
 * reads batches of packet records.  This header defines those primitives,
 * controls and records, and the calls that carry them.  The provider behind
 * them (stream.cc) works over Linux packet sockets with a memory-mapped
 * receive ring; nothing above this layer touches a packet socket.
 *
 * Device paths are "/dev/NAME".  NAME is an interface (a style-1 device,
 * needing no attach), the prefix of numbered interfaces that is no
 * interface itself (a style-2 device: "/dev/eth" attaches unit 0 as eth0),
 * or "any", every interface at once with cooked headers.
 */
#ifndef TRAWL_PLATFORM_STREAM_H
#define TRAWL_PLATFORM_STREAM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Primitives ---------------------------------------------------------- */

#define DL_INFO_REQ 0x00
#define DL_BIND_REQ 0x01
#define DL_UNBIND_REQ 0x02
#define DL_INFO_ACK 0x03
#define DL_BIND_ACK 0x04
#define DL_ERROR_ACK 0x05
#define DL_OK_ACK 0x06
#define DL_UNITDATA_REQ 0x07
#define DL_UNITDATA_IND 0x08
#define DL_UDERROR_IND 0x09
#define DL_UDQOS_REQ 0x0a
#define DL_ATTACH_REQ 0x0b
#define DL_DETACH_REQ 0x0c
#define DL_CONNECT_REQ 0x0d
#define DL_CONNECT_IND 0x0e
#define DL_CONNECT_RES 0x0f
#define DL_CONNECT_CON 0x10
#define DL_TOKEN_REQ 0x11
#define DL_TOKEN_ACK 0x12
#define DL_DISCONNECT_REQ 0x13
#define DL_DISCONNECT_IND 0x14
#define DL_SUBS_UNBIND_REQ 0x15
#define DL_RESET_REQ 0x17
#define DL_RESET_IND 0x18
#define DL_RESET_RES 0x19
#define DL_RESET_CON 0x1a
#define DL_SUBS_BIND_REQ 0x1b
#define DL_SUBS_BIND_ACK 0x1c
#define DL_PROMISCON_REQ 0x1f
#define DL_PROMISCOFF_REQ 0x20
#define DL_PASSIVE_REQ 0x114

/* Error codes of DL_ERROR_ACK. */
#define DL_BADSAP 0x00
#define DL_BADADDR 0x01
#define DL_ACCESS 0x02
#define DL_OUTSTATE 0x03
#define DL_SYSERR 0x04
#define DL_BADCORR 0x05
#define DL_BADDATA 0x06
#define DL_UNSUPPORTED 0x07
#define DL_BADPPA 0x08
#define DL_BADPRIM 0x09
#define DL_BADQOSPARAM 0x0a
#define DL_BADQOSTYPE 0x0b
#define DL_BADTOKEN 0x0c
#define DL_BOUND 0x0d
#define DL_INITFAILED 0x0e
#define DL_NOADDR 0x0f
#define DL_NOTINIT 0x10
#define DL_UNDELIVERABLE 0x11
#define DL_NOTSUPPORTED 0x12
#define DL_TOOMANY 0x13
#define DL_NOTENAB 0x14
#define DL_BUSY 0x15
#define DL_NOAUTO 0x16
#define DL_NOXIDAUTO 0x17
#define DL_NOTESTAUTO 0x18
#define DL_XIDAUTO 0x19
#define DL_TESTAUTO 0x1a
#define DL_PENDING 0x1b

/* Media types of DL_INFO_ACK.  DL_LINUX_COOKED is this provider's own: the
 * frames of every link type, each behind a 16-byte cooked header. */
#define DL_CSMACD 0x0
#define DL_TPR 0x2
#define DL_ETHER 0x4
#define DL_FDDI 0x8
#define DL_IPATM 0x12
#define DL_LINUX_COOKED 0x8001

#define DL_STYLE1 0x0500
#define DL_STYLE2 0x0501

#define DL_CLDLS 0x02 /* connectionless service */

/* Promiscuous levels. */
#define DL_PROMISC_PHYS 0x01
#define DL_PROMISC_SAP 0x02
#define DL_PROMISC_MULTI 0x03

/* Provider states. */
#define DL_UNATTACHED 0x04
#define DL_UNBOUND 0x00
#define DL_IDLE 0x03

typedef struct {
	uint32_t dl_primitive;
} dl_info_req_t;

typedef struct {
	uint32_t dl_primitive;
	uint32_t dl_max_sdu;
	uint32_t dl_min_sdu;
	uint32_t dl_addr_length;
	uint32_t dl_mac_type;
	uint32_t dl_reserved;
	uint32_t dl_current_state;
	int32_t dl_sap_length;
	uint32_t dl_service_mode;
	uint32_t dl_qos_length;
	uint32_t dl_qos_offset;
	uint32_t dl_qos_range_length;
	uint32_t dl_qos_range_offset;
	uint32_t dl_provider_style;
	uint32_t dl_addr_offset;
	uint32_t dl_version;
	uint32_t dl_brdcst_addr_length;
	uint32_t dl_brdcst_addr_offset;
	uint32_t dl_growth;
} dl_info_ack_t;

typedef struct {
	uint32_t dl_primitive;
	uint32_t dl_ppa;
} dl_attach_req_t;

typedef struct {
	uint32_t dl_primitive;
	uint32_t dl_sap;
	uint32_t dl_max_conind;
	uint32_t dl_service_mode;
	uint32_t dl_conn_mgmt;
	uint32_t dl_xidtest_flg;
} dl_bind_req_t;

typedef struct {
	uint32_t dl_primitive;
	uint32_t dl_sap;
	uint32_t dl_addr_length;
	uint32_t dl_addr_offset;
	uint32_t dl_max_conind;
	uint32_t dl_xidtest_flg;
} dl_bind_ack_t;

typedef struct {
	uint32_t dl_primitive;
	uint32_t dl_level;
} dl_promiscon_req_t;

typedef struct {
	uint32_t dl_primitive;
} dl_passive_req_t;

typedef struct {
	uint32_t dl_primitive;
	uint32_t dl_correct_primitive;
} dl_ok_ack_t;

typedef struct {
	uint32_t dl_primitive;
	uint32_t dl_error_primitive;
	uint32_t dl_errno;
	uint32_t dl_unix_errno;
} dl_error_ack_t;

/* Sizes the capture logic relies on. */
#define DL_INFO_REQ_SIZE 4
#define DL_INFO_ACK_SIZE 76
#define DL_ATTACH_REQ_SIZE 8
#define DL_BIND_REQ_SIZE 20
#define DL_BIND_ACK_SIZE 24
#define DL_PROMISCON_REQ_SIZE 8
#define DL_PASSIVE_REQ_SIZE 4
#define DL_OK_ACK_SIZE 8
#define DL_ERROR_ACK_SIZE 16

/* ---- Messages and stream controls --------------------------------------- */

struct strbuf {
	int maxlen; /* room in buf */
	int len;    /* bytes in buf; -1 for no part */
	char *buf;
};

struct strioctl {
	int ic_cmd;
	int ic_timout; /* -1: wait forever */
	int ic_len;
	char *ic_dp;
};

/* strm_ioctl commands. */
#define I_PUSH 0x5302  /* push the named module */
#define I_FLUSH 0x5305 /* flush: FLUSHR, FLUSHW, FLUSHRW */
#define I_STR 0x5308   /* a control for the module or driver (struct strioctl) */

#define FLUSHR 0x01
#define FLUSHW 0x02
#define FLUSHRW 0x03

/* Controls of the driver. */
#define DLIOCRAW 0x4c01     /* deliver frames with their link-layer header */
#define A_PROMISCON_REQ 0x4c02 /* ATM promiscuous reception: no ATM here */
#define A_GET_UNITS 0x4c03  /* ATM unit count: no ATM here */
/* Offers a filter program (struct strfilter) that the kernel may run before
 * frames reach the ring, as a pre-filter only: the answer is 0 when it took
 * it, -1 when the frames stay unfiltered below the library. */
#define DLIOCKFILTER 0x4c04

/* Controls of the batching module "bufmod". */
#define SBIOCSTIME 0x4201  /* time-out (struct sb_timeval) */
#define SBIOCSCHUNK 0x4202 /* chunk size (uint32_t) */
#define SBIOCSSNAP 0x4203  /* snapshot length (uint32_t) */
#define SBIOCSRING 0x4204  /* bytes of buffering below the module (uint32_t) */
#define SBIOCGDROPS 0x4205 /* running drop count now (uint32_t out) */

struct sb_timeval {
	int32_t tv_sec;
	int32_t tv_usec;
};

/* The record header of a batch.  Records are 4-byte aligned; the packet
 * bytes follow the header. */
struct sb_hdr {
	uint32_t sbh_origlen; /* bytes on the wire */
	uint32_t sbh_msglen;  /* bytes captured */
	uint32_t sbh_totlen;  /* header, data and padding */
	uint32_t sbh_drops;   /* frames lost so far on this stream */
	struct sb_timeval sbh_timestamp;
};
#define SB_HDR_SIZE 24

struct strfilter {
	unsigned int len;
	const void *insns; /* struct bpf_insn[len] */
};

/* ---- The calls ------------------------------------------------------------ */

typedef struct strm strm_t;

/* Opens a device path; null with errno set (ENOENT: no such device, EPERM
 * or EACCES: not allowed to capture, others). */
strm_t *strm_open(const char *path);
/* The descriptor to wait on and to set non-blocking; -1 if none. */
int strm_fd(const strm_t *s);
/* Sends a request: the control part carries the primitive; 0 or -1 and errno. */
int strm_putmsg(strm_t *s, const struct strbuf *ctl, const struct strbuf *data, int flags);
/* Receives the next message: an acknowledgement into ctl, or a batch of
 * packet records into data.  Blocks unless the descriptor is non-blocking
 * (then EAGAIN); EINTR when a signal came while waiting.  0 or -1. */
int strm_getmsg(strm_t *s, struct strbuf *ctl, struct strbuf *data, int *flags);
/* I_PUSH (arg: module name), I_FLUSH (arg: FLUSHR...), I_STR (struct strioctl).
 * The result is the returned data length, or -1 and errno. */
int strm_ioctl(strm_t *s, int cmd, void *arg);
/* Sends one frame out of the attached interface; the count or -1. */
long strm_write(strm_t *s, const void *buf, size_t len);
void strm_close(strm_t *s);

/* The operating system's release text, at most size - 1 characters; 0 or -1. */
int strm_release(char *buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif

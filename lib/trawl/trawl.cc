// libtrawl: the capture handle. Life cycle (create, set options, activate,
// close), the operations table, the packet loops, link-type lists and names,
// status texts, dead handles and the close-at-exit list.

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "trawl-int.h"

namespace {

// ---- operations of a handle that is not activated ----------------------

int not_activated(trawl_t *p)
{
	// The code's fixed text goes into the handle's buffer, so trawl_geterr explains the same
	// failure that the returned code reports.
	trawl_fmt_errmsg(p->errbuf, "%s", trawl_statustostr(TRAWL_ERROR_NOT_ACTIVATED));
	return TRAWL_ERROR_NOT_ACTIVATED;
}

int read_not_activated(trawl_t *p, int, trawl_handler, unsigned char *) { return not_activated(p); }
int inject_not_activated(trawl_t *p, const void *, size_t) { return not_activated(p); }
int setfilter_not_activated(trawl_t *p, struct bpf_program *) { return not_activated(p); }
int setdirection_not_activated(trawl_t *p, trawl_direction_t) { return not_activated(p); }
int set_datalink_not_activated(trawl_t *p, int) { return not_activated(p); }
int getnonblock_not_activated(trawl_t *p, char *) { return not_activated(p); }
int setnonblock_not_activated(trawl_t *p, int, char *) { return not_activated(p); }
int stats_not_activated(trawl_t *p, struct trawl_stat *) { return not_activated(p); }

// ---- the one-shot callback of trawl_next and trawl_next_ex --------------

struct oneshot_userdata {
	// The caller's storage; the header is copied into it.
	struct trawl_pkthdr *hdr;
	// Address of the caller's pointer. Only the pointer is stored, so the packet bytes stay in the
	// reader's buffer and are not the caller's to free.
	const unsigned char **pkt;
};

constexpr struct trawl_ops not_activated_ops = {
	cant_set_rfmon,
	read_not_activated,
	inject_not_activated,
	setfilter_not_activated,
	setdirection_not_activated,
	set_datalink_not_activated,
	getnonblock_not_activated,
	setnonblock_not_activated,
	stats_not_activated,
	trawl_oneshot,
	trawl_cleanup_live_common,
};

void initialize_ops(trawl_t *p)
{
	trawl_install_ops(p, &not_activated_ops);
}

// Gate for the option setters and trawl_activate: 0 while the handle may still be changed,
// otherwise a nonzero code that the callers hand straight back.
int check_settable(trawl_t *p)
{
	if (!p->activated)
		return 0;
	trawl_fmt_errmsg(p->errbuf, "can't perform  operation on activated capture");
	return TRAWL_ERROR_ACTIVATED;
}

// ---- dead handles -------------------------------------------------------

int dead_unsupported(trawl_t *p)
{
	// Shared by the dead operations that have no message of their own.
	trawl_fmt_errmsg(p->errbuf, "That operation isn't supported on a trawl_open_dead trawl_t");
	return -1;
}

int read_dead(trawl_t *p, int, trawl_handler, unsigned char *)
{
	trawl_fmt_errmsg(p->errbuf, "Packets can't be read from a trawl_open_dead trawl_t");
	return -1;
}
int inject_dead(trawl_t *p, const void *, size_t)
{
	trawl_fmt_errmsg(p->errbuf, "Packets can't be sent on a trawl_open_dead trawl_t");
	return -1;
}
int setfilter_dead(trawl_t *p, struct bpf_program *) { return dead_unsupported(p); }
int setdirection_dead(trawl_t *p, trawl_direction_t) { return dead_unsupported(p); }
int getnonblock_dead(trawl_t *p, char *) { return dead_unsupported(p); }
int setnonblock_dead(trawl_t *p, int, char *) { return dead_unsupported(p); }
// Nothing to release: trawl_open_dead allocates only the handle itself, and trawl_close frees
// that.
void cleanup_dead(trawl_t *) {}

constexpr struct trawl_ops dead_ops = {
	cant_set_rfmon,
	read_dead,
	inject_dead,
	setfilter_dead,
	setdirection_dead,
	NULL,
	getnonblock_dead,
	setnonblock_dead,
	trawl_stats_dead,
	trawl_oneshot,
	cleanup_dead,
};

// ---- link-type names ----------------------------------------------------

struct dlt_choice {
	// Stored with its "DLT_" prefix; the lookups step over the prefix before comparing or
	// returning the name.
	const char *name;
	const char *description;
	int dlt;
};

// Builds the name and the constant from one token. Arguments of # and ## are not macro-expanded,
// so even NULL works as a code: it gives "DLT_NULL" and DLT_NULL, not the expansion of NULL.
#define DLT_CHOICE(code, description) { "DLT_" #code, description, DLT_##code }

// Searched from the top in both directions, by number and by name. It is constexpr so that the
// checks below can run at compile time.
constexpr dlt_choice dlt_choices[] = {
	DLT_CHOICE(NULL, "BSD loopback"),
	DLT_CHOICE(EN10MB, "Ethernet"),
	DLT_CHOICE(IEEE802, "Token ring"),
	DLT_CHOICE(ARCNET, "BSD ARCNET"),
	DLT_CHOICE(SLIP, "SLIP"),
	DLT_CHOICE(PPP, "PPP"),
	DLT_CHOICE(FDDI, "FDDI"),
	DLT_CHOICE(ATM_RFC1483, "RFC 1483 LLC-encapsulated ATM"),
	DLT_CHOICE(RAW, "Raw IP"),
	DLT_CHOICE(SLIP_BSDOS, "BSD/OS SLIP"),
	DLT_CHOICE(PPP_BSDOS, "BSD/OS PPP"),
	DLT_CHOICE(ATM_CLIP, "Linux Classical IP-over-ATM"),
	DLT_CHOICE(PPP_SERIAL, "PPP over serial"),
	DLT_CHOICE(PPP_ETHER, "PPPoE"),
	DLT_CHOICE(SYMANTEC_FIREWALL, "Symantec Firewall"),
	DLT_CHOICE(C_HDLC, "Cisco HDLC"),
	DLT_CHOICE(IEEE802_11, "802.11"),
	DLT_CHOICE(FRELAY, "Frame Relay"),
	DLT_CHOICE(LOOP, "OpenBSD loopback"),
	DLT_CHOICE(ENC, "OpenBSD encapsulated IP"),
	DLT_CHOICE(LINUX_SLL, "Linux cooked"),
	DLT_CHOICE(LTALK, "Localtalk"),
	DLT_CHOICE(PFLOG, "OpenBSD pflog file"),
	DLT_CHOICE(PRISM_HEADER, "802.11 plus Prism header"),
	DLT_CHOICE(IP_OVER_FC, "RFC 2625 IP-over-Fibre Channel"),
	DLT_CHOICE(SUNATM, "Sun raw ATM"),
	DLT_CHOICE(IEEE802_11_RADIO, "802.11 plus radiotap header"),
	DLT_CHOICE(ARCNET_LINUX, "Linux ARCNET"),
	DLT_CHOICE(JUNIPER_MLPPP, "Juniper Multi-Link PPP"),
	DLT_CHOICE(JUNIPER_MLFR, "Juniper Multi-Link Frame Relay"),
	DLT_CHOICE(JUNIPER_ES, "Juniper Encryption Services PIC"),
	DLT_CHOICE(JUNIPER_GGSN, "Juniper GGSN PIC"),
	DLT_CHOICE(JUNIPER_MFR, "Juniper FRF.16 Frame Relay"),
	DLT_CHOICE(JUNIPER_ATM2, "Juniper ATM2 PIC"),
	DLT_CHOICE(JUNIPER_SERVICES, "Juniper Advanced Services PIC"),
	DLT_CHOICE(JUNIPER_ATM1, "Juniper ATM1 PIC"),
	DLT_CHOICE(APPLE_IP_OVER_IEEE1394, "Apple IP-over-IEEE 1394"),
	DLT_CHOICE(MTP2_WITH_PHDR, "SS7 MTP2 with Pseudo-header"),
	DLT_CHOICE(MTP2, "SS7 MTP2"),
	DLT_CHOICE(MTP3, "SS7 MTP3"),
	DLT_CHOICE(SCCP, "SS7 SCCP"),
	DLT_CHOICE(DOCSIS, "DOCSIS"),
	DLT_CHOICE(LINUX_IRDA, "Linux IrDA"),
	DLT_CHOICE(IEEE802_11_RADIO_AVS, "802.11 plus AVS radio information header"),
	DLT_CHOICE(JUNIPER_MONITOR, "Juniper Passive Monitor PIC"),
	DLT_CHOICE(PPP_PPPD, "PPP for pppd, with direction flag"),
	DLT_CHOICE(JUNIPER_PPPOE, "Juniper PPPoE"),
	DLT_CHOICE(JUNIPER_PPPOE_ATM, "Juniper PPPoE/ATM"),
	DLT_CHOICE(GPRS_LLC, "GPRS LLC"),
	DLT_CHOICE(GPF_T, "GPF-T"),
	DLT_CHOICE(GPF_F, "GPF-F"),
	DLT_CHOICE(JUNIPER_PIC_PEER, "Juniper PIC Peer"),
	DLT_CHOICE(ERF_ETH, "Ethernet with Endace ERF header"),
	DLT_CHOICE(ERF_POS, "Packet-over-SONET with Endace ERF header"),
	DLT_CHOICE(LINUX_LAPD, "Linux vISDN LAPD"),
	DLT_CHOICE(JUNIPER_ETHER, "Juniper Ethernet"),
	DLT_CHOICE(JUNIPER_PPP, "Juniper PPP"),
	DLT_CHOICE(JUNIPER_FRELAY, "Juniper Frame Relay"),
	DLT_CHOICE(JUNIPER_CHDLC, "Juniper C-HDLC"),
	DLT_CHOICE(MFR, "FRF.16 Frame Relay"),
	DLT_CHOICE(JUNIPER_VP, "Juniper Voice PIC"),
	DLT_CHOICE(A429, "Arinc 429"),
	DLT_CHOICE(A653_ICM, "Arinc 653 Interpartition Communication"),
	DLT_CHOICE(USB, "USB"),
	DLT_CHOICE(BLUETOOTH_HCI_H4, "Bluetooth HCI UART transport layer"),
	DLT_CHOICE(IEEE802_16_MAC_CPS, "IEEE 802.16 MAC Common Part Sublayer"),
	DLT_CHOICE(USB_LINUX, "USB with Linux header"),
	DLT_CHOICE(CAN20B, "Controller Area Network (CAN) v. 2.0B"),
	DLT_CHOICE(IEEE802_15_4_LINUX, "IEEE 802.15.4 with Linux padding"),
	DLT_CHOICE(PPI, "Per-Packet Information"),
	DLT_CHOICE(IEEE802_16_MAC_CPS_RADIO, "IEEE 802.16 MAC Common Part Sublayer plus radiotap header"),
	DLT_CHOICE(JUNIPER_ISM, "Juniper Integrated Service Module"),
	DLT_CHOICE(IEEE802_15_4, "IEEE 802.15.4"),
	DLT_CHOICE(SITA, "SITA pseudo-header"),
	DLT_CHOICE(ERF, "Endace ERF header"),
	DLT_CHOICE(RAIF1, "Ethernet with u10 Networks pseudo-header"),
	DLT_CHOICE(IPMB, "IPMB"),
	DLT_CHOICE(JUNIPER_ST, "Juniper Secure Tunnel"),
	DLT_CHOICE(BLUETOOTH_HCI_H4_WITH_PHDR, "Bluetooth HCI UART transport layer plus pseudo-header"),
	DLT_CHOICE(AX25_KISS, "AX.25 with KISS header"),
	DLT_CHOICE(IEEE802_15_4_NONASK_PHY, "IEEE 802.15.4 with non-ASK PHY data"),
	DLT_CHOICE(MPLS, "MPLS with label as link-layer header"),
	DLT_CHOICE(USB_LINUX_MMAPPED, "USB with padded Linux header"),
	DLT_CHOICE(DECT, "DECT"),
	DLT_CHOICE(AOS, "AOS Space Data Link protocol"),
	DLT_CHOICE(WIHART, "Wireless HART"),
	DLT_CHOICE(FC_2, "Fibre Channel FC-2"),
	DLT_CHOICE(FC_2_WITH_FRAME_DELIMS, "Fibre Channel FC-2 with frame delimiters"),
	DLT_CHOICE(IPNET, "Solaris ipnet"),
	DLT_CHOICE(CAN_SOCKETCAN, "CAN-bus with SocketCAN headers"),
	DLT_CHOICE(IPV4, "Raw IPv4"),
	DLT_CHOICE(IPV6, "Raw IPv6"),
};

#undef DLT_CHOICE

// Adding or removing a row means changing this number too.
static_assert(sizeof(dlt_choices) / sizeof(dlt_choices[0]) == 92, "92 link-type names");

// Compares each row with all the others, telling a row from itself by its address. With a number
// listed twice, find_dlt would reach only the first of the two rows.
constexpr bool dlt_choices_unique()
{
	for (const auto &a : dlt_choices)
		for (const auto &b : dlt_choices)
			if (&a != &b && a.dlt == b.dlt)
				return false;
	return true;
}
static_assert(dlt_choices_unique(), "each link type is named once");

// Skipping this many characters turns "DLT_EN10MB" into "EN10MB", the form callers pass and
// receive.
constexpr size_t DLT_PREFIX_LEN = 4; // "DLT_"

// The result points into the static table, or is null for a number with no name there.
const dlt_choice *find_dlt(int dlt)
{
	for (const auto &c : dlt_choices)
		if (c.dlt == dlt)
			return &c;
	return nullptr;
}

// ---- close-at-exit list -------------------------------------------------

trawl_t *trawls_to_close;
// Nonzero once trawl_close_all is registered with atexit, which keeps it from being registered
// again for each further handle.
int did_atexit;

// The exit handler. It takes the head afresh on each turn instead of walking the links, because
// trawl_close frees the handle that holds the link.
void trawl_close_all()
{
	while (trawls_to_close != NULL) {
		trawl_t *p = trawls_to_close;
		// Unlinked before the close, so the search that trawl_close makes in this list finds
		// nothing and the loop is sure to advance.
		trawls_to_close = p->md.next;
		p->md.next = NULL;
		trawl_close(p);
	}
}

} // namespace

int cant_set_rfmon(trawl_t *)
{
	return 0;
}

// Runs inside the read operation, so the oneshot_userdata may live on the stack of trawl_next or
// trawl_next_ex.
void trawl_oneshot(unsigned char *user, const struct trawl_pkthdr *h, const unsigned char *pkt)
{
	oneshot_userdata *sp = (oneshot_userdata *)user;
	*sp->hdr = *h;
	*sp->pkt = pkt;
}

void trawl_install_ops(trawl_t *p, const struct trawl_ops *ops)
{
	static_cast<struct trawl_ops &>(*p) = *ops;
}

// ---- creation and options ------------------------------------------------

extern "C" trawl_t *trawl_create_common(const char *source, char *ebuf)
{
	// The zeroed memory matters: activated is 0, activate_op is NULL until someone sets it, and
	// sf.rfile is NULL, which is how the read functions tell this handle from a savefile.
	trawl_t *p = (trawl_t *)calloc(1, sizeof(*p));
	if (p == NULL) {
		trawl_fmt_errmsg(ebuf, "malloc: %s", strerror(errno));
		return NULL;
	}
	// Zero is a valid descriptor, so "none" has to be -1; left at 0, the cleanup would close
	// standard input.
	p->fd = -1;
	p->selectable_fd = -1;
	p->send_fd = -1;
	// The handle keeps its own copy, freed in trawl_close. A NULL source becomes an empty string,
	// so the field is not NULL on a created handle.
	p->opt.source = strdup(source != NULL ? source : "");
	if (p->opt.source == NULL) {
		trawl_fmt_errmsg(ebuf, "malloc: %s", strerror(errno));
		// A plain free is needed here: cleanup_op is not set yet, so trawl_close could not be
		// used.
		free(p);
		return NULL;
	}
	initialize_ops(p);
	p->md.timeout = 0;
	p->snapshot = 65535;
	p->opt.buffer_size = 0;
	p->opt.promisc = 0;
	p->opt.rfmon = 0;
	return p;
}

// Like the other setters, this only records the value in the handle, and refuses once the handle
// is activated.
extern "C" int trawl_set_snaplen(trawl_t *p, int snaplen)
{
	if (int r = check_settable(p))
		return r;
	p->snapshot = snaplen;
	return 0;
}

extern "C" int trawl_set_promisc(trawl_t *p, int promisc)
{
	if (int r = check_settable(p))
		return r;
	p->opt.promisc = promisc;
	return 0;
}

extern "C" int trawl_can_set_rfmon(trawl_t *p)
{
	// Not guarded by check_settable: the question may be asked before or after activation, and the
	// installed operation answers it.
	return p->can_set_rfmon_op(p);
}

extern "C" int trawl_set_rfmon(trawl_t *p, int rfmon)
{
	if (int r = check_settable(p))
		return r;
	p->opt.rfmon = rfmon;
	return 0;
}

extern "C" int trawl_set_timeout(trawl_t *p, int timeout_ms)
{
	if (int r = check_settable(p))
		return r;
	// In milliseconds.
	p->md.timeout = timeout_ms;
	return 0;
}

extern "C" int trawl_set_buffer_size(trawl_t *p, int bytes)
{
	if (int r = check_settable(p))
		return r;
	p->opt.buffer_size = bytes;
	return 0;
}

extern "C" int trawl_activate(trawl_t *p)
{
	// Savefile and dead handles are born activated and have no activate
	// operation; activating twice is refused like any late setting.
	if (int r = check_settable(p))
		return r;
	// Nobody has supplied an activate operation for this handle, so there is nothing to start.
	if (p->activate_op == NULL)
		return not_activated(p);
	// Cleared first, so that an empty buffer after the call means the operation left no message of
	// its own.
	p->errbuf[0] = '\0';
	int status = p->activate_op(p);
	// A positive status also counts as success: the handle becomes activated and the status still
	// reaches the caller as a warning.
	if (status >= 0) {
		p->activated = 1;
		return status;
	}
	// A message from the operation is more exact than the status text, so the text only fills a
	// gap.
	if (p->errbuf[0] == '\0')
		trawl_fmt_errmsg(p->errbuf, "%s", trawl_statustostr(status));
	// Undo whatever the failed activation installed so that the handle
	// can still be closed safely.
	initialize_ops(p);
	// The activated flag is still 0 here, so options can be changed and activation tried again.
	return status;
}

// Does create, set options and activate in one call. The first step that fails skips the remaining
// ones, and its status picks the message put in errbuf.
extern "C" trawl_t *trawl_open_live(const char *source, int snaplen, int promisc,
    int timeout_ms, char *errbuf)
{
	trawl_t *p = trawl_create(source, errbuf);
	if (p == NULL)
		return NULL;
	int status = trawl_set_snaplen(p, snaplen);
	if (status >= 0)
		status = trawl_set_promisc(p, promisc);
	if (status >= 0)
		status = trawl_set_timeout(p, timeout_ms);
	// Set before trawl_activate, so the activate operation can already see it.
	p->oldstyle = 1;
	if (status >= 0)
		status = trawl_activate(p);
	if (status >= 0)
		return p;
	// The text for TRAWL_ERROR says nothing specific, so the handle's own message replaces it. For
	// a missing device or a refused permission both are given, the handle's in brackets; for other
	// codes the status text is enough.
	if (status == TRAWL_ERROR)
		trawl_fmt_errmsg(errbuf, "%s: %s", source, p->errbuf);
	else if (status == TRAWL_ERROR_NO_SUCH_DEVICE || status == TRAWL_ERROR_PERM_DENIED)
		trawl_fmt_errmsg(errbuf, "%s: %s (%s)", source, trawl_statustostr(status), p->errbuf);
	else
		trawl_fmt_errmsg(errbuf, "%s: %s", source, trawl_statustostr(status));
	// Must follow the formatting above, since p->errbuf is part of the memory freed here.
	trawl_close(p);
	return NULL;
}

extern "C" trawl_t *trawl_open_dead(int linktype, int snaplen)
{
	trawl_t *p = (trawl_t *)calloc(1, sizeof(*p));
	if (p == NULL)
		return NULL;
	p->fd = -1;
	p->selectable_fd = -1;
	p->send_fd = -1;
	p->snapshot = snaplen;
	p->linktype = linktype;
	p->activated = 1;
	trawl_install_ops(p, &dead_ops);
	return p;
}

extern "C" int trawl_stats_dead(trawl_t *p, struct trawl_stat *)
{
	trawl_fmt_errmsg(p->errbuf, "Statistics aren't available from a trawl_open_dead trawl_t");
	return -1;
}

extern "C" void trawl_cleanup_live_common(trawl_t *p)
{
	free(p->buffer);
	p->buffer = NULL;
	p->bufsize = 0;
	free(p->dlt_list);
	p->dlt_list = NULL;
	p->dlt_count = 0;
	trawl_free_installed_filter(p);
	if (p->fd >= 0)
		close(p->fd);
	p->fd = -1;
	p->selectable_fd = -1;
	p->send_fd = -1;
}

extern "C" void trawl_close(trawl_t *p)
{
	if (p == NULL)
		return;
	// A handle closed by hand must not stay on the close-at-exit list,
	// or the exit handler would close it a second time.
	trawl_remove_from_trawls_to_close(p);
	// Freed before the cleanup operation runs, so no cleanup_op may rely on opt.source. For a dead
	// handle it is NULL, which free accepts.
	free(p->opt.source);
	p->opt.source = NULL;
	// Releases what hangs off the handle but must leave the handle itself, which is freed next.
	p->cleanup_op(p);
	free(p);
}

// ---- reading ---------------------------------------------------------------

extern "C" int trawl_dispatch(trawl_t *p, int cnt, trawl_handler callback, unsigned char *user)
{
	// One pass of the read operation, its result handed back unchanged; trawl_loop is the variant
	// that repeats.
	return p->read_op(p, cnt, callback, user);
}

// Reads until cnt packets are delivered, the savefile ends or a read fails. With cnt 10 and reads
// that return 4, 4 and 2, the count left goes 6, 2, 0 and the result is 0. A cnt of zero or less
// is never counted down, so it sets no limit.
extern "C" int trawl_loop(trawl_t *p, int cnt, trawl_handler callback, unsigned char *user)
{
	for (;;) {
		int n;
		if (p->sf.rfile != NULL) {
			// 0 from the savefile reader is the end of the file.
			n = trawl_offline_read(p, cnt, callback, user);
		} else {
			// 0 from a live read is an expired time-out: read again.
			do {
				n = p->read_op(p, cnt, callback, user);
			} while (n == 0);
		}
		// Zero can get here only from a savefile; a negative result from either kind is passed on
		// as it is.
		if (n <= 0)
			return n;
		if (cnt > 0) {
			// The next read is asked only for what is still missing.
			cnt -= n;
			if (cnt <= 0)
				return 0;
		}
	}
}

// NULL covers an error, a time-out and the end of a file alike; trawl_next_ex tells them apart.
extern "C" const unsigned char *trawl_next(trawl_t *p, struct trawl_pkthdr *h)
{
	const unsigned char *pkt = NULL;
	oneshot_userdata s = {h, &pkt};
	if (trawl_dispatch(p, 1, p->oneshot_callback, (unsigned char *)&s) <= 0)
		return NULL;
	return pkt;
}

// Hands out the handle's own header, which the next call overwrites. A live read that times out
// gives 0, so the end of a savefile needs a different value, -2.
extern "C" int trawl_next_ex(trawl_t *p, struct trawl_pkthdr **h, const unsigned char **data)
{
	*h = &p->trawl_header;
	oneshot_userdata s = {&p->trawl_header, data};
	if (p->sf.rfile != NULL) {
		int status = trawl_offline_read(p, 1, p->oneshot_callback, (unsigned char *)&s);
		if (status == 0)
			return -2; // end of the savefile
		return status;
	}
	return p->read_op(p, 1, p->oneshot_callback, (unsigned char *)&s);
}

extern "C" void trawl_breakloop(trawl_t *p)
{
	// Only raises a flag. trawl_loop does not look at it, so the loop ends when the read operation
	// notices it and returns a negative value.
	p->break_loop = 1;
}

// ---- filters -----------------------------------------------------------------

extern "C" int trawl_setfilter(trawl_t *p, struct bpf_program *program)
{
	return p->setfilter_op(p, program);
}

extern "C" int trawl_offline_filter(const struct bpf_program *program,
    const struct trawl_pkthdr *h, const unsigned char *bytes)
{
	// A program without instructions matches nothing.
	if (program->bf_insns == NULL)
		return 0;
	// The filter gets both lengths: the packet's original one and the number of bytes really
	// present. Nonzero means a match.
	return (int)bpf_filter(program->bf_insns, bytes, h->len, h->caplen);
}

// ---- link types ----------------------------------------------------------------

extern "C" int trawl_datalink(trawl_t *p)
{
	return p->linktype;
}

extern "C" int trawl_datalink_ext(trawl_t *p)
{
	// For a classic savefile, the top six bits of the link-type field in the file header, kept in
	// place and not shifted down.
	return p->linktype_ext;
}

// Returns the number of entries and gives the caller a new array, to be released with
// trawl_free_datalinks. A handle without a list still yields one entry, its current type.
extern "C" int trawl_list_datalinks(trawl_t *p, int **dlt_list)
{
	if (p->dlt_count == 0) {
		*dlt_list = (int *)malloc(sizeof(**dlt_list));
		if (*dlt_list == NULL) {
			trawl_fmt_errmsg(p->errbuf, "malloc: %s", strerror(errno));
			return -1;
		}
		**dlt_list = p->linktype;
		return 1;
	}
	*dlt_list = (int *)calloc((size_t)p->dlt_count, sizeof(**dlt_list));
	if (*dlt_list == NULL) {
		trawl_fmt_errmsg(p->errbuf, "malloc: %s", strerror(errno));
		return -1;
	}
	for (int i = 0; i < p->dlt_count; i++)
		(*dlt_list)[i] = (int)p->dlt_list[i];
	return p->dlt_count;
}

extern "C" void trawl_free_datalinks(int *dlt_list)
{
	// Frees within the library, so the array goes back to the same allocator it came from.
	free(dlt_list);
}

// Accepts a type only from the handle's list, or just the current one when there is no list or no
// operation to switch with. Every type not on offer ends at the message below.
extern "C" int trawl_set_datalink(trawl_t *p, int dlt)
{
	if (p->dlt_count == 0 || p->set_datalink_op == NULL) {
		// Only the current type is on offer.
		if (p->linktype == dlt)
			return 0;
	} else {
		// Declared outside the loop because its final value is the answer: equal to dlt_count
		// means not found.
		int i;
		for (i = 0; i < p->dlt_count; i++)
			if (p->dlt_list[i] == (unsigned int)dlt)
				break;
		if (i < p->dlt_count) {
			if (p->dlt_count == 2 && p->dlt_list[0] == DLT_EN10MB && dlt == DLT_DOCSIS) {
				// DOCSIS frames come through the Ethernet device as they
				// are; nothing to tell the device.
				p->linktype = dlt;
				return 0;
			}
			// The handle's type changes only after the operation succeeds. On -1 the old type
			// stays, as does whatever message the operation left.
			if (p->set_datalink_op(p, dlt) == -1)
				return -1;
			p->linktype = dlt;
			return 0;
		}
	}
	// Known types are reported by name, others by number.
	const char *name = trawl_datalink_val_to_name(dlt);
	if (name != NULL)
		trawl_fmt_errmsg(p->errbuf, "%s is not one of the DLTs supported by this device", name);
	else
		trawl_fmt_errmsg(p->errbuf, "DLT %d is not one of the DLTs supported by this device", dlt);
	return -1;
}

// Expects the name without its prefix and ignores case: "en10mb" gives DLT_EN10MB, while
// "DLT_EN10MB" matches no row and gives -1.
extern "C" int trawl_datalink_name_to_val(const char *name)
{
	for (const auto &c : dlt_choices)
		if (trawl_strcasecmp(c.name + DLT_PREFIX_LEN, name) == 0)
			return c.dlt;
	return -1;
}

extern "C" const char *trawl_datalink_val_to_name(int dlt)
{
	const dlt_choice *c = find_dlt(dlt);
	// Points past the prefix inside a string literal: it stays valid for the whole run and must
	// not be freed.
	return c != NULL ? c->name + DLT_PREFIX_LEN : NULL;
}

extern "C" const char *trawl_datalink_val_to_description(int dlt)
{
	const dlt_choice *c = find_dlt(dlt);
	return c != NULL ? c->description : NULL;
}

// ---- queries ---------------------------------------------------------------------

extern "C" int trawl_snapshot(trawl_t *p) { return p->snapshot; }
// Set when a classic savefile's magic matched only after its bytes were reversed.
extern "C" int trawl_is_swapped(trawl_t *p) { return p->sf.swapped; }
extern "C" int trawl_major_version(trawl_t *p) { return p->sf.version_major; }
extern "C" int trawl_minor_version(trawl_t *p) { return p->sf.version_minor; }
// NULL for live and dead handles.
extern "C" FILE *trawl_file(trawl_t *p) { return p->sf.rfile; }

extern "C" int trawl_fileno(trawl_t *p)
{
	if (p->fd >= 0)
		return p->fd;
	// A compressed savefile is read through a stream without a descriptor
	// of its own: the file's descriptor is the one to give.
	if (p->sf.rfile != NULL)
		return p->selectable_fd;
	return -1;
}

extern "C" int trawl_get_selectable_fd(trawl_t *p) { return p->selectable_fd; }
// The text lives inside the handle: a later failure overwrites it, and it is gone after
// trawl_close.
extern "C" char *trawl_geterr(trawl_t *p) { return p->errbuf; }

extern "C" void trawl_perror(trawl_t *p, const char *prefix)
{
	fprintf(stderr, "%s: %s\n", prefix, p->errbuf);
}

extern "C" const char *trawl_strerror(int errnum)
{
	return strerror(errnum);
}

extern "C" const char *trawl_statustostr(int status)
{
	// Large enough for the longest number ("Unknown error: -2147483648").
	static char ebuf[32];
	switch (status) {
	case TRAWL_WARNING:
		return "Generic warning";
	case TRAWL_WARNING_PROMISC_NOTSUP:
		return "That device doesn't support promiscuous mode";
	case TRAWL_ERROR:
		return "Generic error";
	case TRAWL_ERROR_BREAK:
		return "Loop terminated by trawl_breakloop";
	case TRAWL_ERROR_NOT_ACTIVATED:
		return "The trawl_t has not been activated";
	case TRAWL_ERROR_ACTIVATED:
		return "The setting can't be changed after the trawl_t is activated";
	case TRAWL_ERROR_NO_SUCH_DEVICE:
		return "No such device exists";
	case TRAWL_ERROR_RFMON_NOTSUP:
		return "That device doesn't support monitor mode";
	case TRAWL_ERROR_NOT_RFMON:
		return "That operation is supported only in monitor mode";
	case TRAWL_ERROR_PERM_DENIED:
		return "You don't have permission to capture on that device";
	case TRAWL_ERROR_IFACE_NOT_UP:
		return "That device is not up";
	}
	// Only unlisted codes use the shared buffer, so such a text holds until the next unlisted
	// code; the others are constant strings.
	snprintf(ebuf, sizeof(ebuf), "Unknown error: %d", status);
	return ebuf;
}

extern "C" const char *trawl_lib_version(void)
{
	return "libtrawl version 1.1.1";
}

// ---- non-blocking mode, direction, statistics, injection -----------------------

extern "C" int trawl_getnonblock(trawl_t *p, char *errbuf)
{
	// The operation may leave its message in the handle, as trawl_getnonblock_fd does; on -1 it is
	// copied to the caller's buffer.
	int ret = p->getnonblock_op(p, errbuf);
	if (ret == -1)
		trawl_fmt_errmsg(errbuf, "%s", p->errbuf);
	return ret;
}

extern "C" int trawl_setnonblock(trawl_t *p, int nonblock, char *errbuf)
{
	int ret = p->setnonblock_op(p, nonblock, errbuf);
	if (ret == -1)
		trawl_fmt_errmsg(errbuf, "%s", p->errbuf);
	return ret;
}

// The unnamed buffer is left untouched: errors go to p->errbuf, and trawl_getnonblock copies them
// on.
extern "C" int trawl_getnonblock_fd(trawl_t *p, char *)
{
	int flags = fcntl(p->fd, F_GETFL, 0);
	if (flags == -1) {
		trawl_fmt_errmsg(p->errbuf, "F_GETFL: %s", strerror(errno));
		return -1;
	}
	return (flags & O_NONBLOCK) ? 1 : 0;
}

extern "C" int trawl_setnonblock_fd(trawl_t *p, int nonblock, char *)
{
	// The current flags are read first because F_SETFL replaces the whole set; writing O_NONBLOCK
	// alone would drop flags such as O_APPEND.
	int flags = fcntl(p->fd, F_GETFL, 0);
	if (flags == -1) {
		trawl_fmt_errmsg(p->errbuf, "F_GETFL: %s", strerror(errno));
		return -1;
	}
	if (nonblock)
		flags |= O_NONBLOCK;
	else
		flags &= ~O_NONBLOCK;
	if (fcntl(p->fd, F_SETFL, flags) == -1) {
		trawl_fmt_errmsg(p->errbuf, "F_SETFL: %s", strerror(errno));
		return -1;
	}
	return 0;
}

extern "C" int trawl_setdirection(trawl_t *p, trawl_direction_t d)
{
	// This operation may be NULL, which here means the platform cannot choose a direction.
	if (p->setdirection_op == NULL) {
		trawl_fmt_errmsg(p->errbuf, "Setting direction is not implemented on this platform");
		return -1;
	}
	return p->setdirection_op(p, d);
}

extern "C" int trawl_stats(trawl_t *p, struct trawl_stat *ps)
{
	return p->stats_op(p, ps);
}

extern "C" int trawl_inject(trawl_t *p, const void *buf, size_t size)
{
	return p->inject_op(p, buf, size);
}

extern "C" int trawl_sendpacket(trawl_t *p, const unsigned char *buf, int size)
{
	// Has to come before the cast: as a size_t, -1 would turn into the largest possible size.
	if (size < 0) {
		trawl_fmt_errmsg(p->errbuf, "negative packet size %d", size);
		return -1;
	}
	if (p->inject_op(p, buf, (size_t)size) == -1)
		return -1;
	return 0;
}

// ---- close-at-exit list ------------------------------------------------------------

extern "C" int trawl_do_addexit(trawl_t *p)
{
	if (!did_atexit) {
		if (atexit(trawl_close_all) != 0) {
			trawl_fmt_errmsg(p->errbuf, "atexit failed");
			return 0;
		}
		// Set only after atexit succeeded, so a failed registration is tried again for the next
		// handle.
		did_atexit = 1;
	}
	return 1;
}

extern "C" void trawl_add_to_trawls_to_close(trawl_t *p)
{
	// Added at the front, so the exit handler closes the newest handle first. The handle must not
	// be on the list already: adding the head again would make it its own successor.
	p->md.next = trawls_to_close;
	trawls_to_close = p;
}

extern "C" void trawl_remove_from_trawls_to_close(trawl_t *p)
{
	// Walks the links themselves rather than the handles, so removing the head needs no special
	// case. A handle that is not on the list changes nothing, which lets trawl_close call this for
	// every handle.
	trawl_t **pp = &trawls_to_close;
	while (*pp != NULL) {
		if (*pp == p) {
			*pp = p->md.next;
			p->md.next = NULL;
			return;
		}
		pp = &(*pp)->md.next;
	}
}

// libtrawl platform layer: a data-link provider with a batching module, over
// Linux packet sockets.
//
// A stream is a packet socket.  Requests are answered at once: the answer
// waits in the stream until strm_getmsg collects it.  Received frames land in
// a memory-mapped ring of blocks (TPACKET_V3) that the kernel fills and
// retires when full or when the module's time-out expires; strm_getmsg turns
// the frames of retired blocks into batch records (record header, bytes cut
// to the snapshot length, padding to 4 bytes) within the chunk size, with no
// system call per frame.  The kernel's drop counters become the records'
// running drop count.
//
// With several CPUs the stream receives through a fanout group of packet
// sockets, one per CPU, each with a ring of its own, so that CPUs delivering
// frames at once do not queue on one ring's lock.  The ring budget is shared
// among them.  A batch merges the rings by capture time; a frame is taken
// only once no other ring can still hand over an earlier one (see
// ring_may_hold_earlier), so records keep their capture-time order across
// batches as well.
//
// Ethernet and loopback interfaces deliver frames as they are (DL_ETHER);
// "any" and interfaces of other hardware types deliver cooked frames, each
// behind a 16-byte header of packet type, hardware type, address length,
// address and protocol (DL_LINUX_COOKED).  On loopback each frame passes
// twice, out and back in; only the incoming pass is delivered.

#include "platform/stream.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

constexpr size_t DEV_PREFIX_LEN = 5; // "/dev/"
constexpr uint32_t BLOCK_SIZE = 1u << 18;
constexpr uint32_t FRAME_SIZE = 2048;
constexpr uint32_t DEFAULT_RING = 32u << 20;
constexpr uint32_t MIN_BLOCKS = 4;
constexpr uint32_t COOKED_HDR = 16;
constexpr size_t ACK_ROOM = 128;
static_assert(ACK_ROOM >= DL_INFO_ACK_SIZE, "room for the largest answer");
constexpr uint32_t MAX_RINGS = 128;
constexpr uint32_t MIN_FANOUT_RING = 512u << 10; // 4 blocks of 128 KiB
// With several rings a block retires within this time, so that a quiet ring
// does not hold back the frames of the others for the whole read time-out.
constexpr uint32_t FANOUT_RETIRE_MS = 10;
// How long a frame may take from its time stamp to its ring (the backlog
// queue between them), and to a retired block beyond the retire time.
constexpr int64_t IN_FLIGHT_NS = 2 * 1000000LL;
constexpr int64_t RETIRE_SLACK_NS = 20 * 1000000LL;

// One receive ring and the reader's place in it.
struct ring {
	int fd;
	unsigned char *map;
	size_t size;
	uint32_t block_size;
	uint32_t block_nr;
	uint32_t cur_block;
	uint32_t pkts_left; // in the current block
	unsigned char *next_pkt;
	int in_block;
};

} // namespace

struct strm {
	int fd;
	uint32_t style;
	uint32_t state;
	char prefix[IFNAMSIZ]; // of a style-2 device
	char ifname[IFNAMSIZ];
	int ifindex; // 0 for "any"
	int any;
	int arphrd;
	int cooked;
	int sap_promisc;
	int raw;

	// The batching module.
	int bufmod;
	uint32_t snap;
	uint32_t timeout_ms;
	uint32_t chunk;
	uint32_t ring_bytes;

	// The answer to the last request, until collected.
	unsigned char ack[ACK_ROOM];
	int acklen;

	// The receive rings; the first is the stream's own socket's.
	int armed;
	int waitfd; // an epoll set of the rings' sockets, for the caller
	uint32_t nrings;
	uint32_t retire_ms;
	struct ring rings[MAX_RINGS];
	uint32_t drops;
};

namespace {

// ---- interfaces ---------------------------------------------------------------

int interface_index(const char *name)
{
	if (strlen(name) >= IFNAMSIZ)
		return 0;
	return (int)if_nametoindex(name);
}

bool ends_in_digit(const char *name)
{
	size_t n = strlen(name);
	return n > 0 && name[n - 1] >= '0' && name[n - 1] <= '9';
}

// Whether some interface is named prefix followed by digits only.
bool has_numbered_interface(const char *prefix)
{
	struct if_nameindex *all = if_nameindex();
	if (all == NULL)
		return false;
	size_t n = strlen(prefix);
	bool found = false;
	for (struct if_nameindex *i = all; i->if_index != 0 && !found; i++) {
		const char *s = i->if_name;
		if (strncmp(s, prefix, n) != 0 || s[n] == '\0')
			continue;
		const char *d = s + n;
		while (*d >= '0' && *d <= '9')
			d++;
		found = *d == '\0';
	}
	if_freenameindex(all);
	return found;
}

int interface_ioctl(int fd, unsigned long req, const char *name, struct ifreq *ifr)
{
	memset(ifr, 0, sizeof(*ifr));
	strncpy(ifr->ifr_name, name, IFNAMSIZ - 1);
	return ioctl(fd, req, ifr);
}

// ---- answers --------------------------------------------------------------------

void answer(strm *s, const void *msg, size_t len)
{
	if (len > sizeof(s->ack))
		abort();
	memcpy(s->ack, msg, len);
	s->acklen = (int)len;
}

void ok_ack(strm *s, uint32_t prim)
{
	dl_ok_ack_t a = {DL_OK_ACK, prim};
	answer(s, &a, sizeof(a));
}

void error_ack(strm *s, uint32_t prim, uint32_t err, int unix_errno = 0)
{
	dl_error_ack_t a = {DL_ERROR_ACK, prim, err, (uint32_t)unix_errno};
	answer(s, &a, sizeof(a));
}

uint32_t media_type(const strm *s)
{
	if (s->state == DL_UNATTACHED)
		return DL_ETHER;
	return s->cooked ? DL_LINUX_COOKED : DL_ETHER;
}

void info_ack(strm *s)
{
	dl_info_ack_t a;
	memset(&a, 0, sizeof(a));
	a.dl_primitive = DL_INFO_ACK;
	a.dl_max_sdu = 1500;
	a.dl_min_sdu = 1;
	if (s->state != DL_UNATTACHED && !s->any) {
		struct ifreq ifr;
		if (interface_ioctl(s->fd, SIOCGIFMTU, s->ifname, &ifr) == 0)
			a.dl_max_sdu = (uint32_t)ifr.ifr_mtu;
	}
	a.dl_addr_length = s->cooked ? 0 : 8; // MAC address and SAP
	a.dl_mac_type = media_type(s);
	a.dl_current_state = s->state;
	a.dl_sap_length = -2;
	a.dl_service_mode = DL_CLDLS;
	a.dl_provider_style = s->style;
	a.dl_version = 2;
	a.dl_brdcst_addr_length = s->cooked ? 0 : 6;
	static_assert(sizeof(a) == DL_INFO_ACK_SIZE, "information acknowledgement layout");
	answer(s, &a, sizeof(a));
}

// Takes the interface: its index, its hardware type, and whether its
// frames are delivered cooked.
int take_interface(strm *s, const char *name)
{
	int index = interface_index(name);
	if (index == 0)
		return -1;
	struct ifreq ifr;
	if (interface_ioctl(s->fd, SIOCGIFHWADDR, name, &ifr) < 0)
		return -1;
	snprintf(s->ifname, sizeof(s->ifname), "%s", name);
	s->ifindex = index;
	s->arphrd = ifr.ifr_hwaddr.sa_family;
	s->cooked = s->arphrd != ARPHRD_ETHER && s->arphrd != ARPHRD_LOOPBACK;
	return 0;
}

void do_attach(strm *s, const dl_attach_req_t *req)
{
	if (s->style != DL_STYLE2 || s->state != DL_UNATTACHED) {
		error_ack(s, DL_ATTACH_REQ, DL_OUTSTATE);
		return;
	}
	char name[64];
	snprintf(name, sizeof(name), "%s%u", s->prefix, req->dl_ppa);
	if (take_interface(s, name) < 0) {
		error_ack(s, DL_ATTACH_REQ, DL_BADPPA);
		return;
	}
	s->state = DL_UNBOUND;
	ok_ack(s, DL_ATTACH_REQ);
}

// Binds a socket to the stream's interface with a protocol: 0 receives
// nothing.
int bind_fd(const strm *s, int fd, uint16_t protocol)
{
	struct sockaddr_ll sll;
	memset(&sll, 0, sizeof(sll));
	sll.sll_family = AF_PACKET;
	sll.sll_protocol = htons(protocol);
	sll.sll_ifindex = s->ifindex;
	return bind(fd, (struct sockaddr *)&sll, sizeof(sll));
}

void do_bind(strm *s, const dl_bind_req_t *req)
{
	if (s->state != DL_UNBOUND) {
		error_ack(s, DL_BIND_REQ, DL_OUTSTATE);
		return;
	}
	if (!s->any) {
		struct ifreq ifr;
		if (interface_ioctl(s->fd, SIOCGIFFLAGS, s->ifname, &ifr) < 0) {
			error_ack(s, DL_BIND_REQ, DL_SYSERR, errno);
			return;
		}
		if (!(ifr.ifr_flags & IFF_UP)) {
			error_ack(s, DL_BIND_REQ, DL_NOTINIT);
			return;
		}
	}
	if (s->cooked) {
		// Cooked frames come from a datagram socket, which gives the
		// frame without its link-layer header and the header's facts
		// beside it.  It takes the place of the raw one.
		int d = socket(AF_PACKET, SOCK_DGRAM, 0);
		if (d < 0) {
			error_ack(s, DL_BIND_REQ, DL_SYSERR, errno);
			return;
		}
		int flags = fcntl(s->fd, F_GETFL, 0);
		if (dup2(d, s->fd) < 0) {
			int e = errno;
			close(d);
			error_ack(s, DL_BIND_REQ, DL_SYSERR, e);
			return;
		}
		close(d);
		if (flags >= 0)
			fcntl(s->fd, F_SETFL, flags);
	}
	if (bind_fd(s, s->fd, 0) < 0) {
		error_ack(s, DL_BIND_REQ, DL_SYSERR, errno);
		return;
	}
	s->state = DL_IDLE;
	dl_bind_ack_t a = {DL_BIND_ACK, req->dl_sap, 0, 0, 0, 0};
	answer(s, &a, sizeof(a));
}

int membership(strm *s, unsigned short type)
{
	struct packet_mreq mr;
	memset(&mr, 0, sizeof(mr));
	mr.mr_ifindex = s->ifindex;
	mr.mr_type = type;
	return setsockopt(s->fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &mr, sizeof(mr));
}

void do_promiscon(strm *s, const dl_promiscon_req_t *req)
{
	if (s->state == DL_UNATTACHED) {
		error_ack(s, DL_PROMISCON_REQ, DL_OUTSTATE);
		return;
	}
	switch (req->dl_level) {
	case DL_PROMISC_PHYS:
	case DL_PROMISC_MULTI:
		// "any" has no physical layer of its own: every frame that
		// reaches the host already passes it.
		if (!s->any &&
		    membership(s, req->dl_level == DL_PROMISC_PHYS ? PACKET_MR_PROMISC : PACKET_MR_ALLMULTI) < 0) {
			error_ack(s, DL_PROMISCON_REQ, DL_SYSERR, errno);
			return;
		}
		break;
	case DL_PROMISC_SAP:
		s->sap_promisc = 1;
		if (s->armed && bind_fd(s, s->fd, ETH_P_ALL) < 0) {
			error_ack(s, DL_PROMISCON_REQ, DL_SYSERR, errno);
			return;
		}
		break;
	default:
		error_ack(s, DL_PROMISCON_REQ, DL_NOTSUPPORTED);
		return;
	}
	ok_ack(s, DL_PROMISCON_REQ);
}

// ---- the rings ---------------------------------------------------------------------

struct tpacket_block_desc *block(const ring *r, uint32_t i)
{
	return (struct tpacket_block_desc *)(r->map + (size_t)i * r->block_size);
}

// A program that keeps every frame, cut to the snapshot length (with room
// for the cooked header the provider adds).
uint32_t kernel_snap(const strm *s)
{
	uint32_t snap = s->snap != 0 ? s->snap : 65535;
	if (s->cooked)
		return snap > COOKED_HDR ? snap - COOKED_HDR : 1;
	return snap;
}

int attach_kernel_program(int fd, struct sock_filter *insns, unsigned short len)
{
	struct sock_fprog prog = {len, insns};
	return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &prog, sizeof(prog));
}

void attach_truncation(strm *s)
{
	struct sock_filter ret = BPF_STMT(BPF_RET | BPF_K, kernel_snap(s));
	for (uint32_t i = 0; i < s->nrings; i++)
		(void)attach_kernel_program(s->rings[i].fd, &ret, 1);
}

// Makes a ring of nr blocks on fd.
int make_ring(strm *s, ring *r, int fd, uint32_t block_size, uint32_t nr)
{
	int version = TPACKET_V3;
	if (setsockopt(fd, SOL_PACKET, PACKET_VERSION, &version, sizeof(version)) < 0)
		return -1;
	struct tpacket_req3 req;
	memset(&req, 0, sizeof(req));
	req.tp_block_size = block_size;
	req.tp_block_nr = nr;
	req.tp_frame_size = FRAME_SIZE;
	req.tp_frame_nr = nr * (block_size / FRAME_SIZE);
	req.tp_retire_blk_tov = s->retire_ms;
	if (setsockopt(fd, SOL_PACKET, PACKET_RX_RING, &req, sizeof(req)) < 0)
		return -1;
	size_t size = (size_t)nr * block_size;
	void *map = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	if (map == MAP_FAILED)
		return -1;
	r->fd = fd;
	r->map = (unsigned char *)map;
	r->size = size;
	r->block_size = block_size;
	r->block_nr = nr;
	r->cur_block = 0;
	r->in_block = 0;
	return 0;
}

void drop_rings_from(strm *s, uint32_t first)
{
	for (uint32_t i = first; i < s->nrings; i++) {
		ring *r = &s->rings[i];
		if (r->map != NULL)
			munmap(r->map, r->size);
		if (i > 0 && r->fd >= 0)
			close(r->fd);
		memset(r, 0, sizeof(*r));
		r->fd = -1;
	}
	if (s->nrings > first)
		s->nrings = first;
}

// How many rings: one per CPU when every CPU's ring gets its share of the
// budget, one otherwise.
uint32_t rings_wanted(const strm *s, uint32_t bytes)
{
	if (!s->sap_promisc)
		return 1; // a socket that receives nothing joins no group
	long cpus = sysconf(_SC_NPROCESSORS_CONF);
	if (cpus <= 1)
		return 1;
	uint32_t n = cpus > (long)MAX_RINGS ? MAX_RINGS : (uint32_t)cpus;
	if (bytes / n < MIN_FANOUT_RING)
		return 1;
	return n;
}

// Joins fd to the group: the first member makes it, the others join by its
// number.
int join_group(strm *s, int fd, bool first)
{
	int arg;
	if (first) {
		arg = (PACKET_FANOUT_CPU | PACKET_FANOUT_FLAG_UNIQUEID) << 16;
	} else {
		int got;
		socklen_t len = sizeof(got);
		if (getsockopt(s->rings[1].fd, SOL_PACKET, PACKET_FANOUT, &got, &len) < 0)
			return -1;
		arg = (got & 0xffff) | (PACKET_FANOUT_CPU << 16);
	}
	return setsockopt(fd, SOL_PACKET, PACKET_FANOUT, &arg, sizeof(arg));
}

// The ring of each socket of a fanout group: every frame goes to the ring
// of the CPU that delivers it.  Until the group is whole the sockets keep
// no frame (a frame taken by a socket outside the group would be taken
// twice).  The stream's own socket joins last, so that when the group
// cannot be made it is left as it was.  False then, or when only the own
// socket's ring could be made (nrings tells).
bool arm_fanout(strm *s, uint32_t n, uint32_t bytes)
{
	uint32_t per = bytes / n;
	uint32_t bsize = per >= MIN_BLOCKS * BLOCK_SIZE ? BLOCK_SIZE : BLOCK_SIZE / 2;
	uint32_t nr = per / bsize;
	struct sock_filter none = BPF_STMT(BPF_RET | BPF_K, 0);
	s->retire_ms = s->timeout_ms == 0 || s->timeout_ms > FANOUT_RETIRE_MS ? FANOUT_RETIRE_MS : s->timeout_ms;
	s->nrings = 1;
	s->rings[0].fd = s->fd;
	bool ok = true;
	for (uint32_t i = 1; i < n && ok; i++) {
		int fd = socket(AF_PACKET, s->cooked ? SOCK_DGRAM : SOCK_RAW, 0);
		if (fd < 0)
			break;
		s->rings[i].fd = fd;
		s->nrings = i + 1;
		ok = bind_fd(s, fd, 0) == 0 && attach_kernel_program(fd, &none, 1) == 0 &&
		     make_ring(s, &s->rings[i], fd, bsize, nr) == 0 && bind_fd(s, fd, ETH_P_ALL) == 0 &&
		     join_group(s, fd, i == 1) == 0;
	}
	if (!ok || s->nrings != n) {
		drop_rings_from(s, 1);
		s->retire_ms = s->timeout_ms;
		return false;
	}
	if (attach_kernel_program(s->fd, &none, 1) < 0 ||
	    make_ring(s, &s->rings[0], s->fd, bsize, nr) < 0) {
		drop_rings_from(s, 1);
		s->retire_ms = s->timeout_ms;
		return false;
	}
	if (bind_fd(s, s->fd, ETH_P_ALL) < 0 || join_group(s, s->fd, false) < 0) {
		// The own socket keeps its ring, alone.
		drop_rings_from(s, 1);
		return false;
	}
	attach_truncation(s);
	return true;
}

int watch_rings(strm *s)
{
	for (uint32_t i = 0; i < s->nrings; i++) {
		struct epoll_event ev;
		memset(&ev, 0, sizeof(ev));
		ev.events = EPOLLIN;
		ev.data.u32 = i;
		if (epoll_ctl(s->waitfd, EPOLL_CTL_ADD, s->rings[i].fd, &ev) < 0 && errno != EEXIST)
			return -1;
	}
	return 0;
}

// Makes the rings and starts reception.
int arm(strm *s)
{
	if (s->armed)
		return 0;
	if (s->state != DL_IDLE) {
		errno = EPROTO;
		return -1;
	}
	// Whatever a socket without a ring queued goes now.
	char scrap[1];
	while (recv(s->fd, scrap, sizeof(scrap), MSG_DONTWAIT | MSG_TRUNC) >= 0) {
	}

	uint32_t bytes = s->ring_bytes != 0 ? s->ring_bytes : DEFAULT_RING;
	uint32_t n = rings_wanted(s, bytes);
	if (n > 1 && arm_fanout(s, n, bytes)) {
		s->armed = 1;
		return watch_rings(s);
	}
	if (s->rings[0].map != NULL) {
		// The group failed after the own socket had its ring.
		attach_truncation(s);
		s->armed = 1;
		return watch_rings(s);
	}

	uint32_t nr = bytes / BLOCK_SIZE;
	if (nr < MIN_BLOCKS)
		nr = MIN_BLOCKS;
	s->retire_ms = s->timeout_ms;
	s->nrings = 1;
	if (make_ring(s, &s->rings[0], s->fd, BLOCK_SIZE, nr) < 0)
		return -1;
	attach_truncation(s);
	if (s->sap_promisc && bind_fd(s, s->fd, ETH_P_ALL) < 0)
		return -1;
	s->armed = 1;
	return watch_rings(s);
}

void release_block(ring *r)
{
	struct tpacket_block_desc *b = block(r, r->cur_block);
	__atomic_store_n(&b->hdr.bh1.block_status, TP_STATUS_KERNEL, __ATOMIC_RELEASE);
	r->cur_block = (r->cur_block + 1) % r->block_nr;
	r->in_block = 0;
}

bool block_ready(const ring *r)
{
	const struct tpacket_block_desc *b = block(r, r->cur_block);
	return (__atomic_load_n(&b->hdr.bh1.block_status, __ATOMIC_ACQUIRE) & TP_STATUS_USER) != 0;
}

// The next frame of a ring, or null when its next block has not retired.
const struct tpacket3_hdr *ring_head(ring *r)
{
	for (uint32_t tries = 0; tries <= r->block_nr; tries++) {
		if (!r->in_block) {
			if (!block_ready(r))
				return NULL;
			struct tpacket_block_desc *b = block(r, r->cur_block);
			r->pkts_left = b->hdr.bh1.num_pkts;
			r->next_pkt = (unsigned char *)b + b->hdr.bh1.offset_to_first_pkt;
			r->in_block = 1;
		}
		if (r->pkts_left > 0)
			return (const struct tpacket3_hdr *)r->next_pkt;
		release_block(r);
	}
	return NULL;
}

void ring_advance(ring *r)
{
	const struct tpacket3_hdr *h = (const struct tpacket3_hdr *)r->next_pkt;
	r->pkts_left--;
	r->next_pkt += h->tp_next_offset;
	if (r->pkts_left == 0)
		release_block(r);
}

void flush_ring(strm *s)
{
	for (uint32_t k = 0; k < s->nrings; k++) {
		ring *r = &s->rings[k];
		if (r->in_block)
			release_block(r);
		for (uint32_t i = 0; i < r->block_nr && block_ready(r); i++)
			release_block(r);
	}
}

void update_drops(strm *s)
{
	for (uint32_t i = 0; i < s->nrings; i++) {
		struct tpacket_stats_v3 st;
		socklen_t len = sizeof(st);
		if (getsockopt(s->rings[i].fd, SOL_PACKET, PACKET_STATISTICS, &st, &len) == 0)
			s->drops += st.tp_drops; // the kernel clears its counters at each reading
	}
}

int64_t stamp_ns(const struct tpacket3_hdr *h)
{
	return (int64_t)h->tp_sec * 1000000000LL + h->tp_nsec;
}

int64_t now_ns()
{
	struct timespec ts;
	clock_gettime(CLOCK_REALTIME, &ts);
	return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Whether a ring with no retired frame may still hand over a frame stamped
// before t.  A frame takes at most IN_FLIGHT_NS from its stamp to a ring,
// and a block with frames retires within the retire time: an empty block
// and an old enough t, or an even older t, mean no.
bool ring_may_hold_earlier(const strm *s, const ring *r, int64_t t, int64_t now)
{
	if (t + (int64_t)s->retire_ms * 1000000LL + RETIRE_SLACK_NS <= now)
		return false;
	const struct tpacket_block_desc *b = block(r, r->cur_block);
	if (__atomic_load_n(&b->hdr.bh1.num_pkts, __ATOMIC_ACQUIRE) != 0)
		return true;
	return t + IN_FLIGHT_NS > now;
}

void put16(unsigned char *p, uint16_t v)
{
	p[0] = (unsigned char)(v >> 8);
	p[1] = (unsigned char)v;
}

// Copies one frame into a record at out (room bytes free).  Returns the
// record's length, 0 when it does not fit (and room is not the whole
// buffer), or -1 when the frame is not delivered at all.
long make_record(const strm *s, const struct tpacket3_hdr *h, unsigned char *out, size_t room,
    bool alone)
{
	const struct sockaddr_ll *sll =
	    (const struct sockaddr_ll *)((const unsigned char *)h + TPACKET_ALIGN(sizeof(*h)));
	if (sll->sll_pkttype == PACKET_OUTGOING && sll->sll_hatype == ARPHRD_LOOPBACK)
		return -1; // seen again on its way in
	const unsigned char *frame = (const unsigned char *)h + h->tp_mac;
	uint32_t got = h->tp_snaplen;
	uint32_t wire = h->tp_len;

	// Front matter the kernel took off: the cooked header, or an 802.1Q
	// tag that the driver moved out of the frame.
	unsigned char front[COOKED_HDR + 4];
	uint32_t frontlen = 0, split = 0;
	if (s->cooked) {
		put16(front, sll->sll_pkttype);
		put16(front + 2, sll->sll_hatype);
		put16(front + 4, sll->sll_halen);
		memset(front + 6, 0, 8);
		memcpy(front + 6, sll->sll_addr, sll->sll_halen < 8 ? sll->sll_halen : 8);
		memcpy(front + 14, &sll->sll_protocol, 2);
		frontlen = COOKED_HDR;
	} else if ((h->tp_status & TP_STATUS_VLAN_VALID) && got >= 12) {
		uint16_t tpid = (h->tp_status & TP_STATUS_VLAN_TPID_VALID) ? h->hv1.tp_vlan_tpid : ETH_P_8021Q;
		put16(front, tpid);
		put16(front + 2, (uint16_t)h->hv1.tp_vlan_tci);
		frontlen = 4;
		split = 12; // after the two MAC addresses
	}

	uint32_t caplen = got + frontlen;
	uint32_t snap = s->snap != 0 ? s->snap : 65535;
	if (caplen > snap)
		caplen = snap;
	size_t total = (SB_HDR_SIZE + caplen + 3) & ~(size_t)3;
	if (total > room) {
		if (!alone || room < SB_HDR_SIZE + 4)
			return 0;
		// A record larger than the whole buffer keeps what fits.
		caplen = (uint32_t)((room - SB_HDR_SIZE) & ~(size_t)3);
		total = SB_HDR_SIZE + caplen;
	}

	struct sb_hdr hdr;
	hdr.sbh_origlen = wire + frontlen;
	hdr.sbh_msglen = caplen;
	hdr.sbh_totlen = (uint32_t)total;
	hdr.sbh_drops = s->drops;
	hdr.sbh_timestamp.tv_sec = (int32_t)h->tp_sec;
	hdr.sbh_timestamp.tv_usec = (int32_t)(h->tp_nsec / 1000);
	memcpy(out, &hdr, SB_HDR_SIZE);

	unsigned char *d = out + SB_HDR_SIZE;
	uint32_t left = caplen;
	auto put = [&](const unsigned char *src, uint32_t n) {
		if (n > left)
			n = left;
		memcpy(d, src, n);
		d += n;
		left -= n;
	};
	if (split != 0) {
		put(frame, split);
		put(front, frontlen);
		put(frame + split, got - split);
	} else {
		put(front, frontlen);
		put(frame, got);
	}
	memset(d, 0, total - SB_HDR_SIZE - caplen);
	return (long)total;
}

// Fills data with records of retired blocks, the rings' frames merged by
// time stamp.  Returns the bytes written (0 when no frame could be taken);
// *wait_ms is how long until a frame held back for an earlier one of
// another ring may go, -1 when none is held.
int fill_batch(strm *s, unsigned char *out, size_t room, int *wait_ms)
{
	size_t used = 0;
	bool counted = false;
	int64_t now = s->nrings > 1 ? now_ns() : 0;
	*wait_ms = -1;
	while (used < room) {
		ring *best = NULL;
		const struct tpacket3_hdr *h = NULL;
		int64_t t = 0;
		for (uint32_t i = 0; i < s->nrings; i++) {
			const struct tpacket3_hdr *x = ring_head(&s->rings[i]);
			if (x != NULL && (h == NULL || stamp_ns(x) < t)) {
				best = &s->rings[i];
				h = x;
				t = stamp_ns(x);
			}
		}
		if (h == NULL)
			break;
		if (s->nrings > 1) {
			bool held = false;
			for (uint32_t i = 0; i < s->nrings && !held; i++) {
				ring *r = &s->rings[i];
				held = r != best && !r->in_block && ring_may_hold_earlier(s, r, t, now);
			}
			if (held) {
				int64_t left = t + (int64_t)s->retire_ms * 1000000LL + RETIRE_SLACK_NS - now;
				*wait_ms = (int)(left / 1000000) + 1;
				break;
			}
		}
		if (!counted) {
			update_drops(s);
			counted = true;
		}
		long n = make_record(s, h, out + used, room - used, used == 0);
		if (n == 0)
			break; // the rest waits for the next batch
		if (n > 0)
			used += (size_t)n;
		ring_advance(best);
	}
	return (int)used;
}

int read_batch(strm *s, struct strbuf *data)
{
	if (!s->armed && arm(s) < 0)
		return -1;
	size_t room = data->maxlen > 0 ? (size_t)data->maxlen : 0;
	if (s->chunk != 0 && room > s->chunk)
		room = s->chunk;
	struct pollfd pfd[MAX_RINGS];
	for (;;) {
		int wait_ms;
		int n = fill_batch(s, (unsigned char *)data->buf, room, &wait_ms);
		if (n > 0) {
			data->len = n;
			return 0;
		}
		int fl = fcntl(s->waitfd, F_GETFL, 0);
		if (fl >= 0 && (fl & O_NONBLOCK)) {
			errno = EAGAIN;
			return -1;
		}
		for (uint32_t i = 0; i < s->nrings; i++)
			pfd[i] = {s->rings[i].fd, POLLIN, 0};
		if (poll(pfd, s->nrings, wait_ms) < 0)
			return -1; // EINTR: the caller decides whether to go on
		for (uint32_t i = 0; i < s->nrings; i++) {
			if (!(pfd[i].revents & (POLLERR | POLLNVAL)))
				continue;
			int err = 0;
			socklen_t len = sizeof(err);
			getsockopt(pfd[i].fd, SOL_SOCKET, SO_ERROR, &err, &len);
			if (err == 0 && (pfd[i].revents & POLLNVAL))
				err = EBADF;
			if (err != 0) {
				errno = err;
				return -1;
			}
		}
	}
}

// ---- kernel pre-filter -----------------------------------------------------------------

// The program as a pre-filter for the kernel, or false when it must not
// run there.  Every accepting return keeps the whole frame (the snapshot
// cuts it later), a program that returns the accumulator is not taken,
// and neither is one that loads at offsets the kernel reads otherwise.
// Frames whose 802.1Q tag was moved out of the frame pass the kernel
// untouched: the program was written for the tagged frame.
bool kernel_program(const strm *s, const struct sock_filter *insns, unsigned int len,
    struct sock_filter *out)
{
	if (s->cooked || len == 0 || len + 3 > BPF_MAXINSNS)
		return false;
	out[0] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, (uint32_t)(SKF_AD_OFF + SKF_AD_VLAN_TAG_PRESENT));
	out[1] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0);
	out[2] = BPF_STMT(BPF_RET | BPF_K, kernel_snap(s));
	for (unsigned int i = 0; i < len; i++) {
		const struct sock_filter &in = insns[i];
		struct sock_filter f = {in.code, in.jt, in.jf, in.k};
		switch (BPF_CLASS(in.code)) {
		case BPF_LD:
		case BPF_LDX:
			if ((BPF_MODE(in.code) == BPF_ABS || BPF_MODE(in.code) == BPF_IND ||
				BPF_MODE(in.code) == BPF_MSH) &&
			    in.k >= 0x80000000u)
				return false;
			break;
		case BPF_RET:
			if (BPF_RVAL(in.code) != BPF_K)
				return false;
			if (in.k != 0)
				f.k = kernel_snap(s);
			break;
		default:
			break;
		}
		out[i + 3] = f;
	}
	return true;
}

int offer_filter(strm *s, const struct strfilter *sf)
{
	if (!s->armed) {
		errno = EPROTO;
		return -1;
	}
	struct sock_filter *prog = NULL;
	bool ok = sf->len + 3 <= BPF_MAXINSNS &&
		  (prog = (struct sock_filter *)calloc(sf->len + 3, sizeof(*prog))) != NULL &&
		  kernel_program(s, (const struct sock_filter *)sf->insns, sf->len, prog);
	for (uint32_t i = 0; ok && i < s->nrings; i++)
		ok = attach_kernel_program(s->rings[i].fd, prog, (unsigned short)(sf->len + 3)) == 0;
	free(prog);
	if (ok)
		return 0;
	// The library filters on its own; the kernel only cuts to the snapshot.
	attach_truncation(s);
	errno = EINVAL;
	return -1;
}

int stream_control(strm *s, struct strioctl *sc)
{
	auto need = [&](size_t n) {
		if (sc->ic_len < (int)n || sc->ic_dp == NULL) {
			errno = EINVAL;
			return false;
		}
		return true;
	};
	uint32_t v = 0;
	switch (sc->ic_cmd) {
	case DLIOCRAW:
		s->raw = 1;
		return 0;
	case DLIOCKFILTER:
		if (!need(sizeof(struct strfilter)))
			return -1;
		return offer_filter(s, (const struct strfilter *)sc->ic_dp);
	case SBIOCSTIME:
	case SBIOCSCHUNK:
	case SBIOCSSNAP:
	case SBIOCSRING:
	case SBIOCGDROPS:
		if (!s->bufmod) {
			errno = EINVAL;
			return -1;
		}
		break;
	default:
		errno = EINVAL;
		return -1;
	}
	if (sc->ic_cmd == SBIOCSTIME) {
		if (!need(sizeof(struct sb_timeval)))
			return -1;
		struct sb_timeval tv;
		memcpy(&tv, sc->ic_dp, sizeof(tv));
		if (tv.tv_sec < 0 || tv.tv_usec < 0 || tv.tv_usec >= 1000000) {
			errno = EINVAL;
			return -1;
		}
		uint64_t ms = (uint64_t)tv.tv_sec * 1000 + ((uint32_t)tv.tv_usec + 999) / 1000;
		s->timeout_ms = ms > 0xffffffffu ? 0xffffffffu : (uint32_t)ms;
		return 0;
	}
	if (!need(sizeof(v)))
		return -1;
	if (sc->ic_cmd == SBIOCGDROPS) {
		if (s->armed)
			update_drops(s);
		memcpy(sc->ic_dp, &s->drops, sizeof(s->drops));
		return (int)sizeof(s->drops);
	}
	memcpy(&v, sc->ic_dp, sizeof(v));
	if (s->armed) {
		// The ring is made: its settings stay as they are.
		errno = EBUSY;
		return -1;
	}
	if (sc->ic_cmd == SBIOCSCHUNK)
		s->chunk = v;
	else if (sc->ic_cmd == SBIOCSSNAP)
		s->snap = v;
	else
		s->ring_bytes = v;
	return 0;
}

} // namespace

// ---- the calls -------------------------------------------------------------------------

extern "C" strm_t *strm_open(const char *path)
{
	if (strncmp(path, "/dev/", DEV_PREFIX_LEN) != 0) {
		errno = ENOENT;
		return NULL;
	}
	const char *name = path + DEV_PREFIX_LEN;
	if (name[0] == '\0' || strchr(name, '/') != NULL || strlen(name) >= IFNAMSIZ) {
		errno = ENOENT;
		return NULL;
	}
	// An interface is a style-1 device of its own; a family of numbered
	// interfaces (eth0, eth1) that no interface is named after is one
	// style-2 device.  Where an interface has the family's bare name, the
	// capture logic finds the numbered ones by their whole names.
	uint32_t style;
	if (strcmp(name, "any") == 0 || interface_index(name) != 0)
		style = DL_STYLE1;
	else if (!ends_in_digit(name) && has_numbered_interface(name))
		style = DL_STYLE2;
	else {
		errno = ENOENT;
		return NULL;
	}

	strm *s = (strm *)calloc(1, sizeof(*s));
	if (s == NULL)
		return NULL;
	s->fd = socket(AF_PACKET, SOCK_RAW, 0);
	s->waitfd = s->fd >= 0 ? epoll_create1(0) : -1;
	if (s->waitfd < 0) {
		int e = errno;
		if (s->fd >= 0)
			close(s->fd);
		free(s);
		errno = e;
		return NULL;
	}
	s->style = style;
	if (style == DL_STYLE2) {
		snprintf(s->prefix, sizeof(s->prefix), "%s", name);
		s->state = DL_UNATTACHED;
		return s;
	}
	if (strcmp(name, "any") == 0) {
		snprintf(s->ifname, sizeof(s->ifname), "any");
		s->any = 1;
		s->cooked = 1;
		s->arphrd = 0;
	} else if (take_interface(s, name) < 0) {
		int e = errno != 0 ? errno : ENOENT;
		strm_close(s);
		errno = e;
		return NULL;
	}
	s->state = DL_UNBOUND;
	return s;
}

extern "C" int strm_fd(const strm_t *s)
{
	return s != NULL ? s->waitfd : -1;
}

extern "C" int strm_putmsg(strm_t *s, const struct strbuf *ctl, const struct strbuf *data, int flags)
{
	if (ctl == NULL || ctl->buf == NULL || ctl->len < 4 || (data != NULL && data->len > 0)) {
		errno = EINVAL;
		return -1;
	}
	uint32_t prim;
	memcpy(&prim, ctl->buf, sizeof(prim));
	auto sized = [&](size_t n) {
		if ((size_t)ctl->len >= n)
			return true;
		error_ack(s, prim, DL_BADPRIM);
		return false;
	};
	switch (prim) {
	case DL_INFO_REQ:
		info_ack(s);
		break;
	case DL_ATTACH_REQ: {
		dl_attach_req_t req;
		if (sized(sizeof(req))) {
			memcpy(&req, ctl->buf, sizeof(req));
			do_attach(s, &req);
		}
		break;
	}
	case DL_BIND_REQ: {
		dl_bind_req_t req;
		memset(&req, 0, sizeof(req));
		if (sized(DL_BIND_REQ_SIZE)) {
			memcpy(&req, ctl->buf, (size_t)ctl->len < sizeof(req) ? (size_t)ctl->len : sizeof(req));
			do_bind(s, &req);
		}
		break;
	}
	case DL_PROMISCON_REQ: {
		dl_promiscon_req_t req;
		if (sized(sizeof(req))) {
			memcpy(&req, ctl->buf, sizeof(req));
			do_promiscon(s, &req);
		}
		break;
	}
	case DL_PASSIVE_REQ:
		ok_ack(s, prim);
		break;
	default:
		error_ack(s, prim, DL_NOTSUPPORTED);
		break;
	}
	return 0;
}

extern "C" int strm_getmsg(strm_t *s, struct strbuf *ctl, struct strbuf *data, int *flags)
{
	if (flags != NULL)
		*flags = 0;
	if (ctl != NULL && ctl->maxlen > 0 && s->acklen > 0) {
		int n = s->acklen < ctl->maxlen ? s->acklen : ctl->maxlen;
		memcpy(ctl->buf, s->ack, (size_t)n);
		ctl->len = n;
		s->acklen = 0;
		if (data != NULL)
			data->len = -1;
		return 0;
	}
	if (data == NULL || data->buf == NULL || data->maxlen <= 0) {
		// Nothing will ever come for a caller that takes no data.
		errno = EAGAIN;
		return -1;
	}
	if (ctl != NULL)
		ctl->len = -1;
	return read_batch(s, data);
}

extern "C" int strm_ioctl(strm_t *s, int cmd, void *arg)
{
	switch (cmd) {
	case I_PUSH:
		if (arg == NULL || strcmp((const char *)arg, "bufmod") != 0) {
			errno = EINVAL;
			return -1;
		}
		s->bufmod = 1;
		return 0;
	case I_FLUSH: {
		int which = (int)(intptr_t)arg;
		if (which & FLUSHR) {
			if (!s->armed) {
				if (arm(s) < 0)
					return -1;
			} else {
				flush_ring(s);
			}
		}
		return 0;
	}
	case I_STR:
		if (arg == NULL) {
			errno = EINVAL;
			return -1;
		}
		return stream_control(s, (struct strioctl *)arg);
	default:
		errno = EINVAL;
		return -1;
	}
}

extern "C" long strm_write(strm_t *s, const void *buf, size_t len)
{
	if (s->state != DL_IDLE || s->cooked) {
		errno = s->cooked ? EOPNOTSUPP : EPROTO;
		return -1;
	}
	return (long)send(s->fd, buf, len, 0);
}

extern "C" void strm_close(strm_t *s)
{
	if (s == NULL)
		return;
	drop_rings_from(s, 1);
	if (s->rings[0].map != NULL)
		munmap(s->rings[0].map, s->rings[0].size);
	if (s->waitfd >= 0)
		close(s->waitfd);
	if (s->fd >= 0)
		close(s->fd);
	free(s);
}

extern "C" int strm_release(char *buf, size_t size)
{
	struct utsname u;
	if (size == 0 || uname(&u) < 0)
		return -1;
	snprintf(buf, size, "%s", u.release);
	return 0;
}

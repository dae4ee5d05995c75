// libtrawl platform layer: a data-link provider with a batching module, over
// Linux packet sockets.
//
// A stream is one packet socket.  Requests are answered at once: the answer
// waits in the stream until strm_getmsg collects it.  Received frames land in
// a memory-mapped ring of blocks (TPACKET_V3) that the kernel fills and
// retires when full or when the module's time-out expires; strm_getmsg turns
// the frames of retired blocks into batch records (record header, bytes cut
// to the snapshot length, padding to 4 bytes) within the chunk size, with no
// system call per frame.  The kernel's drop counter becomes the records'
// running drop count.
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
constexpr size_t ACK_ROOM = 64;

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

	// The receive ring.
	int armed;
	unsigned char *ring;
	size_t ring_size;
	uint32_t block_nr;
	uint32_t cur_block;
	uint32_t pkts_left; // in the current block, when started
	unsigned char *next_pkt;
	int in_block;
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

// Binds the socket to the interface with a protocol: 0 receives nothing.
int bind_socket(strm *s, uint16_t protocol)
{
	struct sockaddr_ll sll;
	memset(&sll, 0, sizeof(sll));
	sll.sll_family = AF_PACKET;
	sll.sll_protocol = htons(protocol);
	sll.sll_ifindex = s->ifindex;
	return bind(s->fd, (struct sockaddr *)&sll, sizeof(sll));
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
	if (bind_socket(s, 0) < 0) {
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
		if (s->armed && bind_socket(s, ETH_P_ALL) < 0) {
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

// ---- the ring ----------------------------------------------------------------------

struct tpacket_block_desc *block(const strm *s, uint32_t i)
{
	return (struct tpacket_block_desc *)(s->ring + (size_t)i * BLOCK_SIZE);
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

int attach_kernel_program(strm *s, struct sock_filter *insns, unsigned short len)
{
	struct sock_fprog prog = {len, insns};
	return setsockopt(s->fd, SOL_SOCKET, SO_ATTACH_FILTER, &prog, sizeof(prog));
}

void attach_truncation(strm *s)
{
	struct sock_filter ret = BPF_STMT(BPF_RET | BPF_K, kernel_snap(s));
	(void)attach_kernel_program(s, &ret, 1);
}

// Makes the ring and starts reception.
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

	int version = TPACKET_V3;
	if (setsockopt(s->fd, SOL_PACKET, PACKET_VERSION, &version, sizeof(version)) < 0)
		return -1;
	uint32_t bytes = s->ring_bytes != 0 ? s->ring_bytes : DEFAULT_RING;
	uint32_t nr = bytes / BLOCK_SIZE;
	if (nr < MIN_BLOCKS)
		nr = MIN_BLOCKS;
	struct tpacket_req3 req;
	memset(&req, 0, sizeof(req));
	req.tp_block_size = BLOCK_SIZE;
	req.tp_block_nr = nr;
	req.tp_frame_size = FRAME_SIZE;
	req.tp_frame_nr = nr * (BLOCK_SIZE / FRAME_SIZE);
	req.tp_retire_blk_tov = s->timeout_ms;
	if (setsockopt(s->fd, SOL_PACKET, PACKET_RX_RING, &req, sizeof(req)) < 0)
		return -1;
	size_t size = (size_t)nr * BLOCK_SIZE;
	void *ring = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, s->fd, 0);
	if (ring == MAP_FAILED)
		return -1;
	s->ring = (unsigned char *)ring;
	s->ring_size = size;
	s->block_nr = nr;
	s->cur_block = 0;
	s->in_block = 0;
	attach_truncation(s);
	if (s->sap_promisc && bind_socket(s, ETH_P_ALL) < 0)
		return -1;
	s->armed = 1;
	return 0;
}

void release_block(strm *s)
{
	struct tpacket_block_desc *b = block(s, s->cur_block);
	__atomic_store_n(&b->hdr.bh1.block_status, TP_STATUS_KERNEL, __ATOMIC_RELEASE);
	s->cur_block = (s->cur_block + 1) % s->block_nr;
	s->in_block = 0;
}

bool block_ready(const strm *s)
{
	const struct tpacket_block_desc *b = block(s, s->cur_block);
	return (__atomic_load_n(&b->hdr.bh1.block_status, __ATOMIC_ACQUIRE) & TP_STATUS_USER) != 0;
}

void flush_ring(strm *s)
{
	if (s->in_block)
		release_block(s);
	for (uint32_t i = 0; i < s->block_nr && block_ready(s); i++)
		release_block(s);
}

void update_drops(strm *s)
{
	struct tpacket_stats_v3 st;
	socklen_t len = sizeof(st);
	if (getsockopt(s->fd, SOL_PACKET, PACKET_STATISTICS, &st, &len) == 0)
		s->drops += st.tp_drops; // the kernel clears its counters at each reading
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

// Fills data with records of retired blocks.  Returns the bytes written
// (0 when no block was ready).
int fill_batch(strm *s, unsigned char *out, size_t room)
{
	size_t used = 0;
	bool counted = false;
	while (used < room) {
		if (!s->in_block) {
			if (!block_ready(s))
				break;
			struct tpacket_block_desc *b = block(s, s->cur_block);
			s->pkts_left = b->hdr.bh1.num_pkts;
			s->next_pkt = (unsigned char *)b + b->hdr.bh1.offset_to_first_pkt;
			s->in_block = 1;
		}
		if (!counted) {
			update_drops(s);
			counted = true;
		}
		while (s->pkts_left > 0) {
			const struct tpacket3_hdr *h = (const struct tpacket3_hdr *)s->next_pkt;
			long n = make_record(s, h, out + used, room - used, used == 0);
			if (n == 0)
				return (int)used; // the rest waits for the next batch
			if (n > 0)
				used += (size_t)n;
			s->pkts_left--;
			s->next_pkt += h->tp_next_offset;
		}
		release_block(s);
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
	for (;;) {
		int n = fill_batch(s, (unsigned char *)data->buf, room);
		if (n > 0) {
			data->len = n;
			return 0;
		}
		int fl = fcntl(s->fd, F_GETFL, 0);
		if (fl >= 0 && (fl & O_NONBLOCK)) {
			errno = EAGAIN;
			return -1;
		}
		struct pollfd pfd = {s->fd, POLLIN, 0};
		if (poll(&pfd, 1, -1) < 0)
			return -1; // EINTR: the caller decides whether to go on
		if (pfd.revents & (POLLERR | POLLNVAL)) {
			int err = 0;
			socklen_t len = sizeof(err);
			getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &err, &len);
			if (err == 0 && (pfd.revents & POLLNVAL))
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
		  kernel_program(s, (const struct sock_filter *)sf->insns, sf->len, prog) &&
		  attach_kernel_program(s, prog, (unsigned short)(sf->len + 3)) == 0;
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
	if (s->fd < 0) {
		int e = errno;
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
	return s != NULL ? s->fd : -1;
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
	if (s->ring != NULL)
		munmap(s->ring, s->ring_size);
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

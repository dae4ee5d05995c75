// Traffic for the live-capture benchmark: sends N small Ethernet/IPv4/UDP
// frames out of an interface as fast as it can, in batches of one system
// call, and prints the count sent and the seconds taken.
//
//   flood IFACE FRAMES [FRAME_BYTES]
//
// Root only; meant for a veth end inside a network namespace of its own
// (bench/live-flood.sh makes one).
#include <arpa/inet.h>
#include <errno.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr unsigned BATCH = 256;

double seconds()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 3) {
		fprintf(stderr, "usage: flood IFACE FRAMES [FRAME_BYTES]\n");
		return 2;
	}
	const unsigned ifindex = if_nametoindex(argv[1]);
	const unsigned long long total = strtoull(argv[2], NULL, 10);
	size_t size = argc > 3 ? strtoul(argv[3], NULL, 10) : 60;
	if (ifindex == 0 || size < 42 || size > 1514) {
		fprintf(stderr, "flood: bad interface or frame size\n");
		return 2;
	}
	int fd = socket(AF_PACKET, SOCK_RAW, 0);
	if (fd < 0) {
		perror("flood: socket");
		return 1;
	}
	int one = 1;
	setsockopt(fd, SOL_PACKET, PACKET_QDISC_BYPASS, &one, sizeof(one));
	struct sockaddr_ll sll;
	memset(&sll, 0, sizeof(sll));
	sll.sll_family = AF_PACKET;
	sll.sll_ifindex = (int)ifindex;
	if (bind(fd, (struct sockaddr *)&sll, sizeof(sll)) < 0) {
		perror("flood: bind");
		return 1;
	}

	// One frame per slot of a batch; each carries its sequence number.
	std::vector<unsigned char> frames((size_t)BATCH * size, 0);
	std::vector<struct iovec> iov(BATCH);
	std::vector<struct mmsghdr> msgs(BATCH);
	for (unsigned i = 0; i < BATCH; i++) {
		unsigned char *f = &frames[(size_t)i * size];
		const unsigned char dst[6] = {0x02, 0, 0, 0, 0, 0x02}, src[6] = {0x02, 0, 0, 0, 0, 0x01};
		memcpy(f, dst, 6);
		memcpy(f + 6, src, 6);
		f[12] = 0x08;
		unsigned char *ip = f + 14;
		const unsigned iplen = (unsigned)size - 14;
		ip[0] = 0x45;
		ip[2] = (unsigned char)(iplen >> 8);
		ip[3] = (unsigned char)iplen;
		ip[8] = 64;
		ip[9] = 17;
		memcpy(ip + 12, "\x0a\x07\x00\x01\x0a\x07\x00\x02", 8);
		unsigned char *udp = ip + 20;
		udp[0] = 0x30;
		udp[2] = 0x30;
		udp[3] = 0x39;
		udp[4] = (unsigned char)((iplen - 20) >> 8);
		udp[5] = (unsigned char)(iplen - 20);
		iov[i].iov_base = f;
		iov[i].iov_len = size;
		memset(&msgs[i], 0, sizeof(msgs[i]));
		msgs[i].msg_hdr.msg_iov = &iov[i];
		msgs[i].msg_hdr.msg_iovlen = 1;
	}

	unsigned long long sent = 0;
	const double start = seconds();
	while (sent < total) {
		unsigned n = total - sent < BATCH ? (unsigned)(total - sent) : BATCH;
		for (unsigned i = 0; i < n; i++)
			memcpy(&frames[(size_t)i * size + 42], &sent, sizeof(sent) < size - 42 ? sizeof(sent) : size - 42);
		int r = sendmmsg(fd, msgs.data(), n, 0);
		if (r < 0) {
			if (errno == ENOBUFS || errno == EAGAIN || errno == EINTR)
				continue;
			perror("flood: sendmmsg");
			return 1;
		}
		sent += (unsigned)r;
	}
	const double took = seconds() - start;
	printf("%llu %.6f\n", sent, took);
	return 0;
}

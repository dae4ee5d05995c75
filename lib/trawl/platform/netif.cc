// libtrawl platform layer: interface and address queries over Linux
// (getifaddrs and the interface ioctls of a datagram socket).

#include "platform/netif.h"

#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

// The entries only borrow names and addresses from ifa, so both must live until netif_list_close.
struct netif_list {
	struct ifaddrs *ifa;
	size_t count;
	struct netif_entry *entries;
};

namespace {

// getifaddrs may leave an address null, so that is tested before the family is read.
bool is_address(const struct sockaddr *sa)
{
	return sa != NULL && (sa->sa_family == AF_INET || sa->sa_family == AF_INET6);
}

// The zeroed ifreq and the IFNAMSIZ - 1 limit keep the name terminated; a longer one is cut. errno
// is saved because close may change it.
int with_socket(const char *name, unsigned long req, struct ifreq *ifr)
{
	int fd = socket(AF_INET, SOCK_DGRAM, 0);
	if (fd < 0)
		return -1;
	memset(ifr, 0, sizeof(*ifr));
	strncpy(ifr->ifr_name, name, IFNAMSIZ - 1);
	int r = ioctl(fd, req, ifr);
	int e = errno;
	close(fd);
	errno = e;
	return r;
}

} // namespace

extern "C" netif_list_t *netif_list_open(void)
{
	netif_list_t *l = (netif_list_t *)calloc(1, sizeof(*l));
	if (l == NULL)
		return NULL;
	if (getifaddrs(&l->ifa) < 0) {
		int e = errno;
		free(l);
		errno = e;
		return NULL;
	}
	size_t n = 0;
	for (struct ifaddrs *i = l->ifa; i != NULL; i = i->ifa_next)
		n++;
	// Each ifaddrs node fills at most one entry, since the two passes below accept different
	// families, so n slots suffice. The extra one keeps the request above zero for an empty list,
	// where calloc could return null and look like a lack of memory.
	l->entries = (struct netif_entry *)calloc(n + 1, sizeof(*l->entries));
	if (l->entries == NULL) {
		freeifaddrs(l->ifa);
		free(l);
		errno = ENOMEM;
		return NULL;
	}
	// The link-level entries (one per interface) come first, so that the
	// interfaces keep the system's order; then the addresses.
	for (struct ifaddrs *i = l->ifa; i != NULL; i = i->ifa_next) {
		if (i->ifa_addr == NULL || i->ifa_addr->sa_family != AF_PACKET)
			continue;
		l->entries[l->count++] = {i->ifa_name, NULL, NULL, NULL, NULL};
	}
	for (struct ifaddrs *i = l->ifa; i != NULL; i = i->ifa_next) {
		if (!is_address(i->ifa_addr))
			continue;
		// calloc zeroed the slot, so whichever of broadaddr and dstaddr is not set below stays
		// null.
		struct netif_entry &e = l->entries[l->count++];
		e.name = i->ifa_name;
		e.addr = i->ifa_addr;
		e.netmask = is_address(i->ifa_netmask) ? i->ifa_netmask : NULL;
		// The broadcast and destination addresses share one union, so the interface flags decide
		// which of the two this pointer means.
		const struct sockaddr *other = is_address(i->ifa_ifu.ifu_broadaddr) ? i->ifa_ifu.ifu_broadaddr : NULL;
		if (i->ifa_flags & IFF_POINTOPOINT)
			e.dstaddr = other;
		else if (i->ifa_flags & IFF_BROADCAST)
			e.broadaddr = other;
	}
	return l;
}

extern "C" size_t netif_list_count(const netif_list_t *l)
{
	return l->count;
}

extern "C" const struct netif_entry *netif_list_entry(const netif_list_t *l, size_t i)
{
	return i < l->count ? &l->entries[i] : NULL;
}

extern "C" void netif_list_close(netif_list_t *l)
{
	if (l == NULL)
		return;
	freeifaddrs(l->ifa);
	free(l->entries);
	free(l);
}

extern "C" int netif_flags(const char *name, unsigned int *flags)
{
	struct ifreq ifr;
	// A logical interface (eth0:1) answers for itself.
	if (with_socket(name, SIOCGIFFLAGS, &ifr) < 0)
		return -1;
	unsigned int f = 0;
	if (ifr.ifr_flags & IFF_UP)
		f |= NETIF_UP;
	if (ifr.ifr_flags & IFF_BROADCAST)
		f |= NETIF_BROADCAST;
	if (ifr.ifr_flags & IFF_POINTOPOINT)
		f |= NETIF_POINTOPOINT;
	if (ifr.ifr_flags & IFF_LOOPBACK)
		f |= NETIF_LOOPBACK;
	*flags = f;
	return 0;
}

extern "C" int netif_ipv4(const char *name, uint32_t *addr, uint32_t *mask, const char **which)
{
	// Device paths name their interface, as they do for capture.
	if (strncmp(name, "/dev/", 5) == 0)
		name += 5;
	struct ifreq ifr;
	int fd = socket(AF_INET, SOCK_DGRAM, 0);
	if (fd < 0) {
		*which = "socket";
		return -1;
	}
	memset(&ifr, 0, sizeof(ifr));
	strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
	ifr.ifr_addr.sa_family = AF_INET;
	if (ioctl(fd, SIOCGIFADDR, &ifr) < 0) {
		int e = errno;
		close(fd);
		*which = "SIOCGIFADDR";
		errno = e;
		return -1;
	}
	*addr = ntohl(((struct sockaddr_in *)&ifr.ifr_addr)->sin_addr.s_addr);
	// The first answer overwrote the union that carries the request's address, so the request is
	// built afresh.
	memset(&ifr, 0, sizeof(ifr));
	strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
	ifr.ifr_addr.sa_family = AF_INET;
	if (ioctl(fd, SIOCGIFNETMASK, &ifr) < 0) {
		int e = errno;
		close(fd);
		*which = "SIOCGIFNETMASK";
		errno = e;
		return -1;
	}
	*mask = ntohl(((struct sockaddr_in *)&ifr.ifr_addr)->sin_addr.s_addr);
	close(fd);
	return 0;
}

// Only the family decides the size: on Linux 16 bytes for IPv4 and 28 for IPv6. Null gives 0.
extern "C" size_t netif_sockaddr_size(const struct sockaddr *sa)
{
	if (sa == NULL)
		return 0;
	switch (sa->sa_family) {
	case AF_INET:
		return sizeof(struct sockaddr_in);
	case AF_INET6:
		return sizeof(struct sockaddr_in6);
	default:
		return sizeof(struct sockaddr_storage);
	}
}

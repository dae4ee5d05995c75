// libtrawl: the interface list (order, addresses, the rule that only devices
// that can be opened are listed), the default device, and an interface's
// IPv4 network and mask.

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "platform/netif.h"
#include "trawl-if.h"

namespace {

// The instance number orders the list: the number from the name's first
// digit, 0 without one, and last of all for "any".
int get_instance(const char *name)
{
	if (strcmp(name, "any") == 0)
		return INT_MAX;
	const char *cp = name;
	while (*cp != '\0' && (*cp < '0' || *cp > '9'))
		cp++;
	if (*cp == '\0')
		return 0;
	long n = strtol(cp, NULL, 10);
	return n > INT_MAX ? INT_MAX : (int)n;
}

struct sockaddr *dup_sockaddr(const struct sockaddr *sa, size_t size)
{
	if (sa == NULL || size == 0)
		return NULL;
	struct sockaddr *copy = (struct sockaddr *)malloc(size);
	if (copy != NULL)
		memcpy(copy, sa, size);
	return copy;
}

/* The receive buffer of the probe that tells whether a device opens. */
#define PROBE_BUFFER_SIZE (128 * 1024)

// The interface on the list, or a new one added in order.  *curdev is null
// when the device cannot be opened: it is left out, which is no error.
int add_or_find_if(trawl_if_t **curdev_ret, trawl_if_t **alldevs, const char *name,
    unsigned int flags, const char *description, char *errbuf)
{
	for (trawl_if_t *d = *alldevs; d != NULL; d = d->next) {
		if (strcmp(name, d->name) == 0) {
			*curdev_ret = d;
			return 0;
		}
	}

	/*
	 * Whether the device opens, as trawl_open_live(name, 68, 0, 0) would
	 * open it, with the smallest receive buffer: the probe reads nothing,
	 * and the rings of a full-sized capture on every CPU take a listing of
	 * many interfaces seconds to make and tear down.
	 */
	char open_errbuf[TRAWL_ERRBUF_SIZE];
	trawl_t *p = trawl_create(name, open_errbuf);
	int status = p == NULL ? TRAWL_ERROR : trawl_set_snaplen(p, 68);
	if (status >= 0)
		status = trawl_set_promisc(p, 0);
	if (status >= 0)
		status = trawl_set_timeout(p, 0);
	if (status >= 0)
		status = trawl_set_buffer_size(p, PROBE_BUFFER_SIZE);
	if (status >= 0)
		status = trawl_activate(p);
	if (p != NULL)
		trawl_close(p);
	if (status < 0) {
		*curdev_ret = NULL;
		return 0;
	}

	trawl_if_t *curdev = (trawl_if_t *)calloc(1, sizeof(*curdev));
	if (curdev == NULL) {
		trawl_fmt_errmsg(errbuf, "malloc: %s", strerror(errno));
		return -1;
	}
	curdev->name = strdup(name);
	if (curdev->name == NULL) {
		trawl_fmt_errmsg(errbuf, "malloc: %s", strerror(errno));
		free(curdev);
		return -1;
	}
	if (description != NULL) {
		curdev->description = strdup(description);
		if (curdev->description == NULL) {
			trawl_fmt_errmsg(errbuf, "malloc: %s", strerror(errno));
			free(curdev->name);
			free(curdev);
			return -1;
		}
	}
	if (flags & TRAWL_SYSFLAG_LOOPBACK)
		curdev->flags = TRAWL_IF_LOOPBACK;

	// Loopback interfaces go last; the others by instance number.
	const bool this_loop = (curdev->flags & TRAWL_IF_LOOPBACK) != 0;
	const int this_instance = get_instance(name);
	trawl_if_t **link = alldevs;
	for (trawl_if_t *next = *alldevs; next != NULL; link = &next->next, next = next->next) {
		const bool next_loop = (next->flags & TRAWL_IF_LOOPBACK) != 0;
		if (!this_loop && next_loop)
			break;
		if (this_instance < get_instance(next->name) && (!this_loop || next_loop))
			break;
	}
	curdev->next = *link;
	*link = curdev;
	*curdev_ret = curdev;
	return 0;
}

} // namespace

extern "C" int trawl_add_if(trawl_if_t **alldevs, const char *name, unsigned int flags,
    const char *description, char *errbuf)
{
	trawl_if_t *curdev;
	return add_or_find_if(&curdev, alldevs, name, flags, description, errbuf);
}

extern "C" int add_addr_to_iflist(trawl_if_t **alldevs, const char *name, unsigned int flags,
    const struct sockaddr *addr, size_t addr_size, const struct sockaddr *netmask,
    size_t netmask_size, const struct sockaddr *broadaddr, size_t broadaddr_size,
    const struct sockaddr *dstaddr, size_t dstaddr_size, char *errbuf)
{
	trawl_if_t *curdev;
	if (add_or_find_if(&curdev, alldevs, name, flags, NULL, errbuf) == -1)
		return -1;
	if (curdev == NULL)
		return 0; // not openable: left out

	trawl_addr_t *a = (trawl_addr_t *)calloc(1, sizeof(*a));
	if (a == NULL) {
		trawl_fmt_errmsg(errbuf, "malloc: %s", strerror(errno));
		return -1;
	}
	struct {
		const struct sockaddr *sa;
		size_t size;
		struct sockaddr **to;
	} parts[] = {
		{addr, addr_size, &a->addr},
		{netmask, netmask_size, &a->netmask},
		{broadaddr, broadaddr_size, &a->broadaddr},
		{dstaddr, dstaddr_size, &a->dstaddr},
	};
	for (auto &part : parts) {
		if (part.sa == NULL)
			continue;
		*part.to = dup_sockaddr(part.sa, part.size);
		if (*part.to == NULL) {
			trawl_fmt_errmsg(errbuf, "malloc: %s", strerror(errno));
			free(a->addr);
			free(a->netmask);
			free(a->broadaddr);
			free(a->dstaddr);
			free(a);
			return -1;
		}
	}
	trawl_addr_t **link = &curdev->addresses;
	while (*link != NULL)
		link = &(*link)->next;
	*link = a;
	return 0;
}

extern "C" void trawl_freealldevs(trawl_if_t *alldevs)
{
	while (alldevs != NULL) {
		trawl_if_t *next = alldevs->next;
		for (trawl_addr_t *a = alldevs->addresses; a != NULL;) {
			trawl_addr_t *na = a->next;
			free(a->addr);
			free(a->netmask);
			free(a->broadaddr);
			free(a->dstaddr);
			free(a);
			a = na;
		}
		free(alldevs->name);
		free(alldevs->description);
		free(alldevs);
		alldevs = next;
	}
}

extern "C" char *trawl_lookupdev(char *errbuf)
{
	static char device[32 + 1];
	trawl_if_t *alldevs;

	if (trawl_findalldevs(&alldevs, errbuf) == -1)
		return NULL;
	// "any" is a way of capturing, not an interface: it is never the
	// default, so that a system with only loopback still has none.
	trawl_if_t *first = alldevs;
	while (first != NULL && strcmp(first->name, "any") == 0)
		first = first->next;
	if (first == NULL || (first->flags & TRAWL_IF_LOOPBACK)) {
		// Nothing to capture on but loopback, or nothing at all.
		trawl_fmt_errmsg(errbuf, "no suitable device found");
		trawl_freealldevs(alldevs);
		return NULL;
	}
	strncpy(device, first->name, sizeof(device) - 1);
	device[sizeof(device) - 1] = '\0';
	trawl_freealldevs(alldevs);
	return device;
}

extern "C" int trawl_lookupnet(const char *device, uint32_t *netp, uint32_t *maskp, char *errbuf)
{
	// "any" captures on every interface: there is no one network.
	if (device == NULL || strcmp(device, "any") == 0) {
		*netp = *maskp = 0;
		return 0;
	}
	uint32_t addr, mask;
	const char *which = "";
	if (netif_ipv4(device, &addr, &mask, &which) < 0) {
		if (strcmp(which, "socket") == 0)
			trawl_fmt_errmsg(errbuf, "socket: %s", strerror(errno));
		else if (strcmp(which, "SIOCGIFADDR") == 0 && errno == EADDRNOTAVAIL)
			trawl_fmt_errmsg(errbuf, "%s: no IPv4 address assigned", device);
		else
			trawl_fmt_errmsg(errbuf, "%s: %s: %s", which, device, strerror(errno));
		return -1;
	}
	if (mask == 0) {
		if ((addr & 0x80000000u) == 0)
			mask = 0xff000000u;
		else if ((addr & 0xc0000000u) == 0x80000000u)
			mask = 0xffff0000u;
		else if ((addr & 0xe0000000u) == 0xc0000000u)
			mask = 0xffffff00u;
		else {
			trawl_fmt_errmsg(errbuf, "inet class for 0x%x unknown", addr);
			return -1;
		}
	}
	*maskp = mask;
	*netp = addr & mask;
	return 0;
}

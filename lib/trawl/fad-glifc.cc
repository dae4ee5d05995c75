// libtrawl: the list of capture interfaces.  Every interface of the system
// that is up and can be opened, with its addresses; logical interfaces
// (eth0:1) join their physical one; then the platform's extra devices.

#include <errno.h>
#include <string.h>

#include "platform/netif.h"
#include "trawl-if.h"

namespace {

// A logical interface's name ends in a colon and digits only.
void cut_logical_unit(char *name)
{
	char *colon = strchr(name, ':');
	if (colon == NULL || colon[1] == '\0')
		return;
	for (const char *d = colon + 1; *d != '\0'; d++)
		if (*d < '0' || *d > '9')
			return;
	*colon = '\0';
}

} // namespace

extern "C" int trawl_findalldevs(trawl_if_t **alldevsp, char *errbuf)
{
	trawl_if_t *devlist = NULL;
	int ret = 0;

	netif_list_t *list = netif_list_open();
	if (list == NULL) {
		trawl_fmt_errmsg(errbuf, "SIOCGLIFCONF: %s", strerror(errno));
		*alldevsp = NULL;
		return -1;
	}
	for (size_t i = 0; i < netif_list_count(list); i++) {
		const struct netif_entry *e = netif_list_entry(list, i);
		if (strncmp(e->name, "dummy", 5) == 0)
			continue;
		unsigned int flags;
		if (netif_flags(e->name, &flags) < 0) {
			if (errno == ENXIO || errno == ENODEV)
				continue; // gone meanwhile
			trawl_fmt_errmsg(errbuf, "SIOCGLIFFLAGS: %.*s: %s", 32, e->name, strerror(errno));
			ret = -1;
			break;
		}
		if (!(flags & NETIF_UP))
			continue;

		char name[64];
		strncpy(name, e->name, sizeof(name) - 1);
		name[sizeof(name) - 1] = '\0';
		cut_logical_unit(name);
		unsigned int sysflags = (flags & NETIF_LOOPBACK) ? TRAWL_SYSFLAG_LOOPBACK : 0;
		int r;
		if (e->addr == NULL) {
			// The interface itself, listed also without any address.
			r = trawl_add_if(&devlist, name, sysflags, NULL, errbuf);
		} else {
			r = add_addr_to_iflist(&devlist, name, sysflags, e->addr, netif_sockaddr_size(e->addr),
			    e->netmask, netif_sockaddr_size(e->netmask),
			    (flags & NETIF_BROADCAST) ? e->broadaddr : NULL,
			    netif_sockaddr_size((flags & NETIF_BROADCAST) ? e->broadaddr : NULL),
			    (flags & NETIF_POINTOPOINT) ? e->dstaddr : NULL,
			    netif_sockaddr_size((flags & NETIF_POINTOPOINT) ? e->dstaddr : NULL), errbuf);
		}
		if (r < 0) {
			ret = -1;
			break;
		}
	}
	netif_list_close(list);

	if (ret == 0 && trawl_platform_finddevs(&devlist, errbuf) < 0)
		ret = -1;
	if (ret == -1) {
		trawl_freealldevs(devlist);
		devlist = NULL;
	}
	*alldevsp = devlist;
	return ret;
}

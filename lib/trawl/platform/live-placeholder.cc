// libtrawl: live capture is not built yet. These entry points link and fail
// honestly, so that programs using them report a clear error.

#include <stdlib.h>

#include "trawl-int.h"

namespace {

// Installed as the handle's activate_op, so creating a handle can still succeed and the failure
// shows only at activation, with the message in the handle's own errbuf.
int activate_unavailable(trawl_t *p)
{
	trawl_fmt_errmsg(p->errbuf, "live capture is not available in this build");
	return TRAWL_ERROR;
}

} // namespace

extern "C" trawl_t *trawl_create(const char *source, char *errbuf)
{
	trawl_t *p = trawl_create_common(source, errbuf);
	if (p == NULL)
		return NULL;
	p->activate_op = activate_unavailable;
	return p;
}

// The list is set to null before the failure is reported, so a caller that passes it on to
// trawl_freealldevs anyway frees nothing.
extern "C" int trawl_findalldevs(trawl_if_t **alldevs, char *errbuf)
{
	*alldevs = NULL;
	trawl_fmt_errmsg(errbuf, "no interfaces available in this build");
	return -1;
}

extern "C" void trawl_freealldevs(trawl_if_t *alldevs)
{
	while (alldevs != NULL) {
		// The link is read before the node is freed; the address loop below does the same with na.
		trawl_if_t *next = alldevs->next;
		for (trawl_addr_t *a = alldevs->addresses; a != NULL;) {
			trawl_addr_t *na = a->next;
			// An address may lack some of these four parts; free does nothing on null, so none is
			// tested.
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
	trawl_fmt_errmsg(errbuf, "no interfaces available in this build");
	return NULL;
}

extern "C" int trawl_lookupnet(const char *, uint32_t *net, uint32_t *mask, char *errbuf)
{
	*net = 0;
	*mask = 0;
	trawl_fmt_errmsg(errbuf, "no interfaces available in this build");
	return -1;
}

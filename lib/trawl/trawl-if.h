/*
 * libtrawl internals: building the interface list.  The enumeration
 * (fad-glifc.cc) and the platform's extra devices (trawl-dlpi.cc) add to it
 * through these; inet.cc keeps its order and its rule that only devices
 * that can be opened are listed.
 */
#ifndef TRAWL_IF_H
#define TRAWL_IF_H

#include "trawl-int.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of the system as the adders take them. */
#define TRAWL_SYSFLAG_LOOPBACK 0x1

int trawl_add_if(trawl_if_t **alldevs, const char *name, unsigned int flags,
    const char *description, char *errbuf);
int add_addr_to_iflist(trawl_if_t **alldevs, const char *name, unsigned int flags,
    const struct sockaddr *addr, size_t addr_size, const struct sockaddr *netmask,
    size_t netmask_size, const struct sockaddr *broadaddr, size_t broadaddr_size,
    const struct sockaddr *dstaddr, size_t dstaddr_size, char *errbuf);
int trawl_platform_finddevs(trawl_if_t **alldevs, char *errbuf);

#ifdef __cplusplus
}
#endif

#endif

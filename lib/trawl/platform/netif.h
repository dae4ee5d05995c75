/*
 * libtrawl platform layer: the interfaces of the system and their
 * addresses.  The enumeration above (fad-glifc.cc, inet.cc) builds its
 * lists from these answers; only this layer asks the kernel.
 */
#ifndef TRAWL_PLATFORM_NETIF_H
#define TRAWL_PLATFORM_NETIF_H

#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Interface flags, as the enumeration needs them. */
#define NETIF_UP 0x1
#define NETIF_BROADCAST 0x2
#define NETIF_POINTOPOINT 0x4
#define NETIF_LOOPBACK 0x8

/* One entry: an interface with one address, or with none (addr null) for
 * an interface listed for itself.  The addresses point into the list. */
struct netif_entry {
	const char *name;
	const struct sockaddr *addr;
	const struct sockaddr *netmask;
	const struct sockaddr *broadaddr;
	const struct sockaddr *dstaddr;
};

typedef struct netif_list netif_list_t;

/* Every interface of the system, once for itself and once per address
 * (names of logical interfaces such as eth0:1 as they are); null and errno
 * on failure. */
netif_list_t *netif_list_open(void);
size_t netif_list_count(const netif_list_t *l);
const struct netif_entry *netif_list_entry(const netif_list_t *l, size_t i);
void netif_list_close(netif_list_t *l);

/* The interface's flags (NETIF_*); 0, or -1 and errno (ENODEV or ENXIO: no
 * such interface). */
int netif_flags(const char *name, unsigned int *flags);

/* The interface's IPv4 address and netmask, in host byte order (a device
 * path /dev/NAME names interface NAME); 0, or -1
 * and errno (EADDRNOTAVAIL: no IPv4 address).  which names the request
 * that failed ("SIOCGIFADDR", "SIOCGIFNETMASK", "socket"). */
int netif_ipv4(const char *name, uint32_t *addr, uint32_t *mask, const char **which);

/* Size of a socket address of the given family. */
size_t netif_sockaddr_size(const struct sockaddr *sa);

#ifdef __cplusplus
}
#endif

#endif

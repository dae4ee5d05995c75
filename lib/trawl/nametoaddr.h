/*
 * Name and address conversions for the filter compiler: host, network,
 * service, protocol and link-layer names through the system databases, the
 * library's own ethertype and LLC name tables, and dotted numeric text.
 *
 * Addresses and network numbers come back in host byte order.
 */
#ifndef TRAWL_NAMETOADDR_H
#define TRAWL_NAMETOADDR_H

#include <stdint.h>

struct addrinfo;

/* The undefined protocol: "either TCP or UDP" for ports, "none" elsewhere. */
#define PROTO_UNDEF (-1)

/* All addresses of a host (any family, as for a TCP stream socket), or null.
 * The caller releases the list with freeaddrinfo(). */
struct addrinfo *trawl_nametoaddrinfo(const char *name);

/* The IPv4 addresses of a host, as a null-terminated list of pointers to
 * host-order addresses, or null.  The list lives in static storage until the
 * next call. */
uint32_t **trawl_nametoaddr(const char *name);

/* The network number of a networks-database entry (host order), or 0. */
uint32_t trawl_nametonetaddr(const char *name);

/* Service name -> port and IP protocol (6, 17, or PROTO_UNDEF when TCP and
 * UDP share the port).  1 on success, 0 if unknown. */
int trawl_nametoport(const char *name, int *port, int *proto);

/* "8000-8080" or "name-name" -> two ports and a protocol.  1 or 0. */
int trawl_nametoportrange(const char *name, int *port1, int *port2, int *proto);

/* Protocols database: protocol number, or PROTO_UNDEF. */
int trawl_nametoproto(const char *name);

/* The library's ethertype names: ethertype, or PROTO_UNDEF. */
int trawl_nametoeproto(const char *name);

/* The library's LLC SAP names: SAP value, or PROTO_UNDEF. */
int trawl_nametollc(const char *name);

/* Dotted decimal text -> address; returns the number of bits given (8 per
 * part), the address holding the parts right-justified ("10.1" -> 0x0a01). */
int __trawl_atoin(const char *s, uint32_t *addr);

/* DECnet "area.node" -> 16-bit address; returns 32.  Malformed text fails the
 * compilation ("malformed decnet address '%s'"). */
int __trawl_atodn(const char *s, uint32_t *addr);

/* Link-layer address text (groups of one or two hex digits, separated by ':',
 * '.' or '-', or not at all) -> a newly allocated (malloc) 6-byte address the
 * caller frees; null if no memory. */
unsigned char *trawl_ether_aton(const char *s);

/* Parses like trawl_ether_aton into out[0..5] (unused bytes are zeroed). */
void trawl_ether_parse(const char *s, unsigned char out[6]);

/* The ethers table: a newly allocated (malloc) 6-byte address, or null. */
unsigned char *trawl_ether_hostton(const char *name);

/* DECnet names are not supported: fails the compilation, never returns. */
[[noreturn]] void __trawl_nametodnaddr(const char *name);

#endif

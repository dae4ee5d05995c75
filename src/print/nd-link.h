/*
 * The link layer: the link-type tables and the packet callback (print.cc),
 * and the Ethernet constants the link printers share.
 */
#ifndef WIRETALE_ND_LINK_H
#define WIRETALE_ND_LINK_H

/* Included through netdissect.h (printers.h), after the context and readers. */

/* Link-layer entry printers: the link-type tables of the driver. */
typedef u_int (*if_printer)(const struct trawl_pkthdr *, const u_char *);
typedef u_int (*if_ndo_printer)(netdissect_options *, const struct trawl_pkthdr *,
    const u_char *);

struct printer {
	if_printer f;
	int type;
};

struct ndo_printer {
	if_ndo_printer f;
	int type;
};

/* User data of print_packet: the context and the printer of the link type. */
struct print_info {
	netdissect_options *ndo;
	union {
		if_printer printer;
		if_ndo_printer ndo_printer;
	} p;
	int ndo_type; /* 1: p.ndo_printer, 0: p.printer */
};

extern const struct printer printers[];	    /* ends with a row whose f is null */
extern const struct ndo_printer ndo_printers[]; /* likewise */
if_printer lookup_printer(int type);
if_ndo_printer lookup_ndo_printer(int type);
/* Ends the run through error() when neither table has the type. */
struct print_info get_print_info(int type);
void print_packet(u_char *user, const struct trawl_pkthdr *h, const u_char *sp);

/*
 * Counters shared by the packet callbacks and the statistics: packets handed
 * to a callback, a callback running, statistics asked for during one.  When
 * infoprint is set at the end of a callback, ndo_info(ndo, 0) is called.
 */
extern u_int packets_captured;
extern volatile int infodelay;
extern volatile int infoprint;

/* Ethernet. */
#define ETHER_HDRLEN 14
#define ETHER_ADDR_LEN 6
#define ETHERMTU 1500 /* a type field up to this is an 802.3 length */

/* Prints the header of an outer encapsulation before the Ethernet line. */
typedef void (*ether_encap_printer)(netdissect_options *, const u_char *);

#endif

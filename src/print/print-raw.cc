/*
 * Raw IP captures (DLT_RAW, DLT_IPV4, DLT_IPV6): no link header at all, the
 * packet starts with the IP version nibble.
 */
#include "netdissect.h"

u_int raw_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	if (gndo->ndo_eflag)
		nd_printf("ip: ");
	ipN_print(p, h->len);
	return 0;
}

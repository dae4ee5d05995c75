/*
 * Protocols that the dispatch tables reach but that wiretale does not decode
 * (yet): each gets a short label and its length, reads only captured bytes,
 * and returns.  The entry points themselves live in the print-further-*.cc
 * modules, one line each, all through the two routines here.
 */
#include "netdissect.h"

void further_print(const char *label, const u_char *bp, u_int length)
{
	nd_printf("%s", label);
	if (length != 0)
		nd_printf(", length %u", length);
	if (bp != NULL && !have_bytes(bp, 1) && length != 0)
		nd_printf(" [|%s]", label);
}

u_int further_if_print(const char *label, u_int hdrlen, const struct trawl_pkthdr *h,
    const u_char *p)
{
	if (h->caplen < hdrlen) {
		nd_printf("[|%s]", label);
		return h->caplen;
	}
	nd_printf("%s, length %u", label, h->len);
	return hdrlen;
}

/* The names of the IP protocol numbers, in the order of ipproto.def. */

#include "netdissect.h"
#include "tok-check.h"

extern constexpr struct tok ipproto_values[] = {
#define IPPROTO(id, num, name) { num, name },
#define IPPROTO_ALIAS(num, name) { num, name },
#define IPPROTO_NONAME(id, num)
#include "ipproto.def"
#undef IPPROTO
#undef IPPROTO_ALIAS
#undef IPPROTO_NONAME
	{ 0, NULL }
};

/* 112 is both VRRP and CARP: the first row ("VRRP") is the one found. */
static_assert(tok_terminated(ipproto_values) && tok_repeated_keys(ipproto_values) == 1);

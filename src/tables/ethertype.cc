/* The names of the ethertypes, in the order of ethertype.def. */

#include "netdissect.h"
#include "tok-check.h"

extern constexpr struct tok ethertype_values[] = {
#define ETHERTYPE(id, value, name) { value, name },
#define ETHERTYPE_ALIAS(value, name) { value, name },
#define ETHERTYPE_NONAME(id, value)
#include "ethertype.def"
#undef ETHERTYPE
#undef ETHERTYPE_ALIAS
#undef ETHERTYPE_NONAME
	{ 0, NULL }
};

/* 0x9100 appears twice: the first row ("802.1Q-9100") is the one found, never "VMAN". */
static_assert(tok_terminated(ethertype_values) && tok_repeated_keys(ethertype_values) == 1);

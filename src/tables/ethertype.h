/*
 * Ethertypes as constants: ETHERTYPE_IP, ... (from ethertype.def).  The C
 * library's <net/ethernet.h> defines some of the same names as macros: a
 * module includes one or the other, never both.
 */
#ifndef WIRETALE_ETHERTYPE_H
#define WIRETALE_ETHERTYPE_H

enum ethertype_number {
#define ETHERTYPE(id, value, name) ETHERTYPE_##id = value,
#define ETHERTYPE_NONAME(id, value) ETHERTYPE_##id = value,
#define ETHERTYPE_ALIAS(value, name)
#include "ethertype.def"
#undef ETHERTYPE
#undef ETHERTYPE_NONAME
#undef ETHERTYPE_ALIAS
};

#endif

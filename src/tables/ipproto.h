/* IP protocol numbers as constants: IPPROTO_V_TCP, ... (from ipproto.def). */
#ifndef WIRETALE_IPPROTO_H
#define WIRETALE_IPPROTO_H

enum ipproto_number {
#define IPPROTO(id, num, name) IPPROTO_V_##id = num,
#define IPPROTO_NONAME(id, num) IPPROTO_V_##id = num,
#define IPPROTO_ALIAS(num, name)
#include "ipproto.def"
#undef IPPROTO
#undef IPPROTO_NONAME
#undef IPPROTO_ALIAS
};

#endif

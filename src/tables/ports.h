/* Well-known ports as constants: NAMESERVER_PORT, ... (from ports.def). */
#ifndef WIRETALE_PORTS_H
#define WIRETALE_PORTS_H

enum well_known_port {
#define PORT(id, num) id##_PORT = num,
#include "ports.def"
#undef PORT
};

#endif

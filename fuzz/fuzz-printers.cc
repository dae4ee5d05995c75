// Every link-layer printer through the printing callback.  Input layout:
//   byte 0      row of the two link-type tables (context-taking rows first)
//   byte 1      flags: bit 0-1 -v count, 2 -e, 3 -x, 4 -X, 5 -A, 6 -q, 7 -b
//   byte 2      flags: bit 0 -S, 1 -K, 2 a second -x/-X/-A, 3 -H
//   bytes 3-4   captured length (big-endian), at most the packet's size
//   the rest    the packet
// The wire length is the packet's size.  Output goes to /dev/null.  -n is
// always on: address names would ask the system's resolver, which is slow
// and reaches the network.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "netdissect.h"

namespace {

size_t table_rows(void)
{
	size_t n = 0;
	for (const struct ndo_printer *p = ndo_printers; p->f != NULL; p++)
		n++;
	for (const struct printer *p = printers; p->f != NULL; p++)
		n++;
	return n;
}

int row_type(size_t row)
{
	size_t n = 0;
	for (const struct ndo_printer *p = ndo_printers; p->f != NULL; p++, n++)
		if (n == row)
			return p->type;
	for (const struct printer *p = printers; p->f != NULL; p++, n++)
		if (n == row)
			return p->type;
	return -1;
}

bool initialised;

void init_once(void)
{
	if (initialised)
		return;
	initialised = true;
	if (freopen("/dev/null", "w", stdout) == NULL)
		abort();
	program_name = (char *)"fuzz-printers";
	Gndo.ndo_jflag = -1;
	Gndo.ndo_Oflag = 1;
	Gndo.ndo_Rflag = 1;
	Gndo.ndo_dlt = -1;
	Gndo.ndo_default_print = ndo_default_print;
	Gndo.ndo_printf = wiretale_printf;
	Gndo.ndo_error = ndo_error;
	Gndo.ndo_warning = ndo_warning;
	Gndo.ndo_snaplen = 65535;
	Gndo.ndo_tflag = 1;
	init_addrtoname(0, 0);
	init_checksum();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	init_once();
	if (size < 5)
		return 0;
	size_t rows = table_rows();
	if (rows == 0)
		return 0;
	int type = row_type(data[0] % rows);
	uint8_t f1 = data[1], f2 = data[2];
	size_t caplen = (size_t)data[3] << 8 | data[4];
	data += 5;
	size -= 5;
	if (caplen > size)
		caplen = size;

	netdissect_options *ndo = &Gndo;
	int twice = (f2 & 0x04) ? 2 : 1;
	ndo->ndo_vflag = f1 & 0x03;
	ndo->ndo_eflag = (f1 >> 2) & 1;
	ndo->ndo_xflag = (f1 & 0x08) ? twice : 0;
	ndo->ndo_Xflag = (f1 & 0x10) ? twice : 0;
	ndo->ndo_Aflag = (f1 & 0x20) ? twice : 0;
	ndo->ndo_qflag = (f1 >> 6) & 1;
	ndo->ndo_bflag = (f1 >> 7) & 1;
	ndo->ndo_nflag = 1;
	ndo->ndo_Sflag = f2 & 1;
	ndo->ndo_Kflag = (f2 >> 1) & 1;
	ndo->ndo_Hflag = (f2 >> 3) & 1;
	ndo->ndo_suppress_default_print =
	    ndo->ndo_qflag + (ndo->ndo_xflag != 0) + (ndo->ndo_Xflag != 0);

	// A copy of exactly the captured bytes, so that the sanitizer sees any
	// read past them.
	u_char *pkt = (u_char *)malloc(caplen != 0 ? caplen : 1);
	if (pkt == NULL)
		return 0;
	memcpy(pkt, data, caplen);

	struct print_info info = get_print_info(type);
	struct trawl_pkthdr h;
	memset(&h, 0, sizeof(h));
	h.ts.tv_sec = 1;
	h.caplen = (uint32_t)caplen;
	h.len = (uint32_t)size;
	print_packet((u_char *)&info, &h, pkt);
	fflush(stdout);
	ndo->ndo_snapend = NULL;
	free(pkt);
	return 0;
}

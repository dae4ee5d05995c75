// Fuzz target: an IPv4 or IPv6 datagram printed with security associations
// configured, so that ESP payloads (also ESP in UDP on port 4500) and IKEv2
// encrypted payloads are decrypted in place and their contents printed.
//   byte 0      -v count (low two bits)
//   the rest    the datagram, all of it captured
// The keys are fixed: the default association is AES-128-CBC with the key
// 000102...0f, and one IKEv2 entry (initiator, cookies 0102...08 and
// 1112...18) is AES-128-CBC with the same key.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "netdissect.h"

namespace {

char secrets[] = "aes128-cbc:0x000102030405060708090a0b0c0d0e0f,"
		 "0x2000@10.0.0.2 3des-cbc:0x0123456789abcdef0123456789abcdeffedcba9876543210,"
		 "ikev2 I 0x0102030405060708 0x1112131415161718 sha1:x "
		 "aes128-cbc-hmac96:0x000102030405060708090a0b0c0d0e0f";

bool initialised;

void init_once(void)
{
	if (initialised)
		return;
	initialised = true;
	if (freopen("/dev/null", "w", stdout) == NULL)
		abort();
	program_name = (char *)"fuzz-ipsec";
	Gndo.ndo_nflag = 1;
	Gndo.ndo_printf = wiretale_printf;
	Gndo.ndo_error = ndo_error;
	Gndo.ndo_warning = ndo_warning;
	Gndo.ndo_snaplen = 65535;
	Gndo.ndo_espsecret = secrets;
	init_addrtoname(0, 0);
	init_checksum();
	esp_print_decodesecret(&Gndo);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	init_once();
	if (size < 2)
		return 0;
	netdissect_options *ndo = &Gndo;
	ndo->ndo_vflag = data[0] & 0x03;
	data++;
	size--;

	// A copy of exactly the datagram: decryption writes into it, and the
	// sanitizer sees any access past it.
	u_char *pkt = (u_char *)malloc(size);
	if (pkt == NULL)
		return 0;
	memcpy(pkt, data, size);
	ndo->ndo_packetp = pkt;
	ndo->ndo_snapend = pkt + size;
	if ((pkt[0] >> 4) == 6)
		ip6_print(ndo, pkt, (u_int)size);
	else
		ip_print(ndo, pkt, (u_int)size);
	putchar('\n');
	ndo->ndo_snapend = NULL;
	free(pkt);
	return 0;
}

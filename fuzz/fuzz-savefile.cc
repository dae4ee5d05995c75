// Fuzz target: arbitrary bytes opened as a savefile (either format, either
// byte order, plain or compressed) and every record read through the
// ordinary loop.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "trawl.h"

namespace {

void touch(unsigned char *user, const struct trawl_pkthdr *h, const unsigned char *bytes)
{
	// Read every captured byte, so that a record pointing past its buffer
	// shows under the address sanitizer.
	unsigned sum = 0;
	for (uint32_t i = 0; i < h->caplen; i++)
		sum += bytes[i];
	*(unsigned *)user += sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size == 0)
		return 0; // fmemopen refuses an empty buffer
	FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "rb");
	if (f == nullptr)
		return 0;
	char errbuf[TRAWL_ERRBUF_SIZE];
	trawl_t *p = trawl_fopen_offline(f, errbuf);
	if (p == nullptr) {
		fclose(f);
		return 0;
	}
	unsigned sum = 0;
	trawl_loop(p, -1, touch, (unsigned char *)&sum);
	trawl_close(p); // closes f
	return 0;
}

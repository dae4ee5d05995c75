/*
 * libtrawl: the parts of live capture over a data-link provider that do not
 * depend on how the stream was opened: the media-type table, the batching
 * module's configuration, batch processing, statistics, and the texts of
 * the provider's errors and primitives.
 */
#ifndef TRAWL_DLPISUBS_H
#define TRAWL_DLPISUBS_H

#include "platform/stream.h"
#include "trawl-int.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The batching module's chunk, and the read buffer (plus the offset). */
#define DLPI_CHUNKSIZE 65536
#define DLPI_BUFSIZE 65536

int trawl_stats_dlpi(trawl_t *p, struct trawl_stat *ps);
int trawl_process_pkts(trawl_t *p, trawl_handler callback, unsigned char *user, int count,
    unsigned char *bufp, int len);
int trawl_process_mactype(trawl_t *p, unsigned int mactype);
int trawl_conf_bufmod(trawl_t *p, int snaplen);
int trawl_alloc_databuf(trawl_t *p);
int strioctl(strm_t *s, int cmd, int len, char *dp);
const char *dlstrerror(uint32_t dl_errno);
const char *dlprim(uint32_t prim);

/* The stream of a live handle. */
static inline strm_t *trawl_stream(trawl_t *p)
{
	return (strm_t *)p->md.platform;
}

#ifdef __cplusplus
}
#endif

#endif

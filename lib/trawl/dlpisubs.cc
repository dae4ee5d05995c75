// libtrawl: live capture over a data-link provider, the parts shared by
// every way of opening the stream: media types, the batching module, batch
// processing and statistics, and the provider's texts.

#include "dlpisubs.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Formats "%s: %s" for a failed configuration step: the step's name and the
// system's text.  Every step is tried; the last message stays.
void trawl_stream_err(char *errbuf, const char *func, int err)
{
	// The callers pass errno straight from the failed call, before anything else can change it.
	trawl_fmt_errmsg(errbuf, "%s: %s", func, strerror(err));
}

// One code with its text. The lookups below scan a table from the front and return the first
// match, so the order of rows has no effect but a repeated code would hide the later row.
struct dl_text {
	uint32_t code;
	const char *text;
};

constexpr dl_text dl_errors[] = {
	{DL_BADSAP, "Bad LSAP selector"},
	{DL_BADADDR, "DLSAP addr in improper format or invalid"},
	{DL_ACCESS, "Improper permissions for request"},
	{DL_OUTSTATE, "Primitive issued in improper state"},
	{DL_SYSERR, "UNIX system error occurred"},
	{DL_BADCORR, "Seq number not from outstand DL_CONN_IND"},
	{DL_BADDATA, "User data exceeded provider limit"},
	{DL_UNSUPPORTED, "Requested service not supplied by provider"},
	{DL_BADPPA, "Specified PPA (device unit) was invalid"},
	{DL_BADPRIM, "Primitive received not known by provider"},
	{DL_BADQOSPARAM, "QOS parameters contained invalid values"},
	{DL_BADQOSTYPE, "QOS structure type is unknown/unsupported"},
	{DL_BADTOKEN, "Token used not an active stream"},
	{DL_BOUND, "Attempted second bind with dl_max_conind"},
	{DL_INITFAILED, "Physical link initialization failed"},
	{DL_NOADDR, "Provider couldn't allocate alternate address"},
	{DL_NOTINIT, "Physical link not initialized"},
	{DL_UNDELIVERABLE, "Previous data unit could not be delivered"},
	{DL_NOTSUPPORTED, "Primitive is known but not supported"},
	{DL_TOOMANY, "Limit exceeded"},
	{DL_NOTENAB, "Promiscuous mode not enabled"},
	{DL_BUSY, "Other streams for PPA in post-attached"},
	{DL_NOAUTO, "Automatic handling XID&TEST not supported"},
	{DL_NOXIDAUTO, "Automatic handling of XID not supported"},
	{DL_NOTESTAUTO, "Automatic handling of TEST not supported"},
	{DL_XIDAUTO, "Automatic handling of XID response"},
	{DL_TESTAUTO, "Automatic handling of TEST response"},
	{DL_PENDING, "Pending outstanding connect indications"},
};

constexpr dl_text dl_prims[] = {
	{DL_INFO_REQ, "DL_INFO_REQ"},
	{DL_BIND_REQ, "DL_BIND_REQ"},
	{DL_UNBIND_REQ, "DL_UNBIND_REQ"},
	{DL_INFO_ACK, "DL_INFO_ACK"},
	{DL_BIND_ACK, "DL_BIND_ACK"},
	{DL_ERROR_ACK, "DL_ERROR_ACK"},
	{DL_OK_ACK, "DL_OK_ACK"},
	{DL_UNITDATA_REQ, "DL_UNITDATA_REQ"},
	{DL_UNITDATA_IND, "DL_UNITDATA_IND"},
	{DL_UDERROR_IND, "DL_UDERROR_IND"},
	{DL_UDQOS_REQ, "DL_UDQOS_REQ"},
	{DL_ATTACH_REQ, "DL_ATTACH_REQ"},
	{DL_DETACH_REQ, "DL_DETACH_REQ"},
	{DL_CONNECT_REQ, "DL_CONNECT_REQ"},
	{DL_CONNECT_IND, "DL_CONNECT_IND"},
	{DL_CONNECT_RES, "DL_CONNECT_RES"},
	{DL_CONNECT_CON, "DL_CONNECT_CON"},
	{DL_TOKEN_REQ, "DL_TOKEN_REQ"},
	{DL_TOKEN_ACK, "DL_TOKEN_ACK"},
	{DL_DISCONNECT_REQ, "DL_DISCONNECT_REQ"},
	{DL_DISCONNECT_IND, "DL_DISCONNECT_IND"},
	{DL_RESET_REQ, "DL_RESET_REQ"},
	{DL_RESET_IND, "DL_RESET_IND"},
	{DL_RESET_RES, "DL_RESET_RES"},
	{DL_RESET_CON, "DL_RESET_CON"},
	{DL_SUBS_BIND_REQ, "DL_SUBS_BIND_REQ"},
	{DL_SUBS_BIND_ACK, "DL_SUBS_BIND_ACK"},
};

// Compares each pair of rows once at compile time, with j starting past i so that a row is not
// compared with itself. A duplicate added to either table stops the build.
template <size_t N> constexpr bool codes_unique(const dl_text (&t)[N])
{
	for (size_t i = 0; i < N; i++)
		for (size_t j = i + 1; j < N; j++)
			if (t[i].code == t[j].code)
				return false;
	return true;
}
static_assert(codes_unique(dl_errors), "each error code has one text");
static_assert(codes_unique(dl_prims), "each primitive has one name");

} // namespace

// Returns the table's constant text for a known code. For an unknown one it returns a static
// buffer that the next unknown code overwrites, so a caller that keeps the text must copy it.
extern "C" const char *dlstrerror(uint32_t dl_errno)
{
	// Room for "Error " (6 characters), up to 8 hex digits of a 32-bit code and the terminator,
	// with 2 bytes to spare. Code 0xffffffff prints as "Error ffffffff", 14 characters.
	static char errstring[6 + 2 + 8 + 1];
	for (const dl_text &e : dl_errors)
		if (e.code == dl_errno)
			return e.text;
	snprintf(errstring, sizeof(errstring), "Error %02x", dl_errno);
	return errstring;
}

extern "C" const char *dlprim(uint32_t prim)
{
	// Static like the buffer in dlstrerror(): a second unknown primitive replaces the text
	// returned for the first.
	static char primbuf[80];
	for (const dl_text &e : dl_prims)
		if (e.code == prim)
			return e.text;
	snprintf(primbuf, sizeof(primbuf), "unknown primitive 0x%x", prim);
	return primbuf;
}

// Wraps a module command in an I_STR request. The dp buffer serves both directions: the
// configuration calls pass a value in, and trawl_stats_dlpi() reads the drop count out of it. A
// negative result means failure.
extern "C" int strioctl(strm_t *s, int cmd, int len, char *dp)
{
	struct strioctl str;
	str.ic_cmd = cmd;
	// A timeout of -1 makes the stream wait for the answer without a time limit.
	str.ic_timout = -1;
	str.ic_len = len;
	str.ic_dp = dp;
	int rc = strm_ioctl(s, I_STR, &str);
	if (rc < 0)
		return rc;
	return rc;
}

// Sets the link type and p->offset, the padding that brings the network header to a 4-byte
// boundary. An unknown type returns -1 with a message and leaves both fields as they were.
extern "C" int trawl_process_mactype(trawl_t *p, unsigned int mactype)
{
	int retv = 0;

	switch (mactype) {
	case DL_CSMACD:
	case DL_ETHER:
		p->linktype = DLT_EN10MB;
		// The Ethernet header is 14 bytes, so 2 more put the network header at 16.
		p->offset = 2;
		// Ethernet devices also carry DOCSIS frames as they are.
		p->dlt_list = (unsigned int *)malloc(sizeof(unsigned int) * 2);
		// Running out of memory here is not an error: the handle keeps DLT_EN10MB as its type and
		// just offers no list of alternatives.
		if (p->dlt_list != NULL) {
			p->dlt_list[0] = DLT_EN10MB;
			p->dlt_list[1] = DLT_DOCSIS;
			p->dlt_count = 2;
		}
		break;
	case DL_FDDI:
		p->linktype = DLT_FDDI;
		// The FDDI header is 13 bytes and LLC with SNAP adds 8, so 3 more make 24.
		p->offset = 3;
		break;
	case DL_TPR:
		p->linktype = DLT_IEEE802;
		p->offset = 2;
		break;
	case DL_IPATM:
		p->linktype = DLT_SUNATM;
		p->offset = 0;
		break;
	case DL_LINUX_COOKED:
		// The 16-byte cooked header keeps the network header aligned.
		p->linktype = DLT_LINUX_SLL;
		p->offset = 0;
		break;
	default:
		trawl_fmt_errmsg(p->errbuf, "unknown mactype %u", mactype);
		retv = -1;
	}
	return retv;
}

// The module has to be pushed before the SBIOC commands, which are meant for it. A failed step
// sets the result to -1 but does not stop the later ones.
extern "C" int trawl_conf_bufmod(trawl_t *p, int snaplen)
{
	strm_t *s = trawl_stream(p);
	int retv = 0;

	if (strm_ioctl(s, I_PUSH, (void *)"bufmod") != 0) {
		trawl_stream_err(p->errbuf, "I_PUSH bufmod", errno);
		retv = -1;
	}
	uint32_t ss = (uint32_t)snaplen;
	// A snapshot length of 0 sends no command, so the module's own setting stays.
	if (ss > 0 && strioctl(s, SBIOCSSNAP, sizeof(ss), (char *)&ss) != 0) {
		trawl_stream_err(p->errbuf, "SBIOCSSNAP", errno);
		retv = -1;
	}
	if (p->md.timeout != 0) {
		struct sb_timeval to;
		to.tv_sec = p->md.timeout / 1000;
		// Milliseconds left after the whole seconds, as microseconds: 1500 ms gives 1 s and
		// 1500000 % 1000000 = 500000 us. The 64-bit product matters because a timeout above
		// 2147483 ms would overflow an int.
		to.tv_usec = (int32_t)(((int64_t)p->md.timeout * 1000) % 1000000);
		if (strioctl(s, SBIOCSTIME, sizeof(to), (char *)&to) != 0) {
			trawl_stream_err(p->errbuf, "SBIOCSTIME", errno);
			retv = -1;
		}
	}
	uint32_t chunksize = DLPI_CHUNKSIZE;
	if (strioctl(s, SBIOCSCHUNK, sizeof(chunksize), (char *)&chunksize) != 0) {
		trawl_stream_err(p->errbuf, "SBIOCSCHUNKP", errno);
		retv = -1;
	}
	// The buffer size, when one was asked for, is the room the provider
	// keeps below the module for frames not yet read.
	if (p->opt.buffer_size > 0) {
		uint32_t ring = (uint32_t)p->opt.buffer_size;
		if (strioctl(s, SBIOCSRING, sizeof(ring), (char *)&ring) != 0) {
			trawl_stream_err(p->errbuf, "SBIOCSRING", errno);
			retv = -1;
		}
	}
	return retv;
}

// Needs p->offset, so trawl_process_mactype() must have run. The extra bytes come on top of
// bufsize, which leaves the full DLPI_BUFSIZE for data after the padding.
extern "C" int trawl_alloc_databuf(trawl_t *p)
{
	p->bufsize = DLPI_BUFSIZE;
	p->buffer = (unsigned char *)malloc((size_t)p->bufsize + (size_t)p->offset);
	if (p->buffer == NULL) {
		trawl_fmt_errmsg(p->errbuf, "%s", strerror(errno));
		return -1;
	}
	return 0;
}

extern "C" int trawl_stats_dlpi(trawl_t *p, struct trawl_stat *ps)
{
	*ps = p->md.stat;
	// Frames the provider lost since the last batch count too.
	strm_t *s = trawl_stream(p);
	uint32_t now = 0;
	// The stored count is only replaced by a larger one. With no stream, or a failed request, the
	// figure from the last record read stands.
	if (s != NULL && strioctl(s, SBIOCGDROPS, sizeof(now), (char *)&now) >= 0 && now > ps->ps_drop)
		ps->ps_drop = now;
	// The received count includes the frames the module dropped.
	ps->ps_recv += ps->ps_drop;
	return 0;
}

// Walks the records of one batch, filters them and hands the matches to the callback. Returns the
// number delivered, or -2 for a break before the first. When it stops early, p->bp and p->cc keep
// the place to resume.
extern "C" int trawl_process_pkts(trawl_t *p, trawl_handler callback, unsigned char *user,
    int count, unsigned char *bufp, int len)
{
	int n = 0;
	unsigned char *ep = bufp + len;

	while (bufp < ep) {
		// Has "trawl_breakloop()" been called?  With packets delivered
		// already, return them and leave the flag for the next call.
		if (p->break_loop) {
			if (n == 0) {
				p->break_loop = 0;
				return -2;
			}
			p->bp = bufp;
			p->cc = (int)(ep - bufp);
			return n;
		}
		// The record header, from wherever the record starts.
		struct sb_hdr sbh;
		if ((size_t)(ep - bufp) < SB_HDR_SIZE)
			break;
		// Copied rather than read in place, since a record may start at an address not aligned for
		// the structure.
		memcpy(&sbh, bufp, SB_HDR_SIZE);
		// Assigned, not added: the count in the latest record replaces the earlier one.
		p->md.stat.ps_drop = sbh.sbh_drops;
		unsigned char *pk = bufp + SB_HDR_SIZE;
		// A record must lie inside the batch and move forward.
		if (sbh.sbh_totlen < SB_HDR_SIZE || sbh.sbh_totlen > (size_t)(ep - bufp) ||
		    sbh.sbh_msglen > sbh.sbh_totlen - SB_HDR_SIZE)
			break;
		// Stepping on before the callback makes bufp the next record, which is the right place to
		// save when the count is reached below.
		bufp += sbh.sbh_totlen;
		uint32_t origlen = sbh.sbh_origlen;
		uint32_t caplen = sbh.sbh_msglen;

		// Counted before the filter runs, so rejected packets are in the received total as well.
		++p->md.stat.ps_recv;
		if (p->fxcode != NULL ? bpf_xprog_run(p->fxcode, pk, origlen, caplen)
		                      : bpf_filter(p->fcode.bf_insns, pk, origlen, caplen)) {
			struct trawl_pkthdr pkthdr;
			// Going through uint32_t keeps a value with the top bit set positive in a 64-bit
			// time_t.
			pkthdr.ts.tv_sec = (time_t)(uint32_t)sbh.sbh_timestamp.tv_sec;
			pkthdr.ts.tv_usec = sbh.sbh_timestamp.tv_usec;
			pkthdr.len = origlen;
			pkthdr.caplen = caplen;
			if (pkthdr.caplen > (uint32_t)p->snapshot)
				pkthdr.caplen = (uint32_t)p->snapshot;
			(*callback)(user, &pkthdr, pk);
			// A negative count sets no limit, so the whole batch is processed.
			if (++n >= count && count >= 0) {
				p->cc = (int)(ep - bufp);
				p->bp = bufp;
				return n;
			}
		}
	}
	// The batch is used up. This also drops what remains after a record that failed the checks
	// above.
	p->cc = 0;
	return n;
}

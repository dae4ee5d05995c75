// libtrawl: live capture over a data-link provider.  Activation opens the
// device's stream, attaches it to the unit, binds it, asks for promiscuous
// reception, switches to raw frames, pushes and configures the batching
// module; reading takes one batch per call and hands its records, through
// the installed filter, to the callback.

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "dlpisubs.h"
#include "trawl-if.h"

namespace {

constexpr int MAXDLBUF = 8192;
constexpr const char *DEVICE_DIR = "/dev";

union dl_buf {
	uint32_t prim;
	dl_info_ack_t info_ack;
	dl_error_ack_t error_ack;
	dl_ok_ack_t ok_ack;
	dl_bind_ack_t bind_ack;
	char raw[MAXDLBUF];
};

bool permission_error(int err)
{
	return err == EACCES || err == EPERM;
}

int send_request(strm_t *s, char *ptr, int len, const char *what, char *ebuf)
{
	struct strbuf ctl;
	ctl.maxlen = 0;
	ctl.len = len;
	ctl.buf = ptr;
	if (strm_putmsg(s, &ctl, NULL, 0) < 0) {
		trawl_fmt_errmsg(ebuf, "send_request: putmsg \"%s\": %s", what, strerror(errno));
		return -1;
	}
	return 0;
}

int recv_ack(strm_t *s, int size, const char *what, char *bufp, char *ebuf, int *uerror)
{
	struct strbuf ctl;
	int flags = 0;

	if (uerror != NULL)
		*uerror = 0;
	ctl.maxlen = MAXDLBUF;
	ctl.len = 0;
	ctl.buf = bufp;
	if (strm_getmsg(s, &ctl, NULL, &flags) < 0) {
		if (uerror != NULL)
			*uerror = errno;
		trawl_fmt_errmsg(ebuf, "recv_ack: %s getmsg: %s", what, strerror(errno));
		return TRAWL_ERROR;
	}
	union dl_buf *dlp = (union dl_buf *)bufp;
	switch (dlp->prim) {
	case DL_INFO_ACK:
	case DL_BIND_ACK:
	case DL_OK_ACK:
		break;
	case DL_ERROR_ACK:
		switch (dlp->error_ack.dl_errno) {
		case DL_SYSERR:
			if (uerror != NULL)
				*uerror = (int)dlp->error_ack.dl_unix_errno;
			trawl_fmt_errmsg(ebuf, "recv_ack: %s: UNIX error - %s", what,
			    strerror((int)dlp->error_ack.dl_unix_errno));
			if (permission_error((int)dlp->error_ack.dl_unix_errno))
				return TRAWL_ERROR_PERM_DENIED;
			return TRAWL_ERROR;
		default:
			trawl_fmt_errmsg(ebuf, "recv_ack: %s: %s", what, dlstrerror(dlp->error_ack.dl_errno));
			if (dlp->error_ack.dl_errno == DL_BADPPA)
				return TRAWL_ERROR_NO_SUCH_DEVICE;
			if (dlp->error_ack.dl_errno == DL_ACCESS)
				return TRAWL_ERROR_PERM_DENIED;
			// The provider answers a bind on an interface that is down so.
			if (dlp->error_ack.dl_errno == DL_NOTINIT)
				return TRAWL_ERROR_IFACE_NOT_UP;
			return TRAWL_ERROR;
		}
	default:
		trawl_fmt_errmsg(ebuf, "recv_ack: %s: Unexpected primitive ack %s", what, dlprim(dlp->prim));
		return TRAWL_ERROR;
	}
	if (ctl.len < size) {
		trawl_fmt_errmsg(ebuf, "recv_ack: %s: Ack too small (%d < %d)", what, ctl.len, size);
		return TRAWL_ERROR;
	}
	return ctl.len;
}

int dlinforeq(strm_t *s, char *ebuf)
{
	dl_info_req_t req = {DL_INFO_REQ};
	return send_request(s, (char *)&req, DL_INFO_REQ_SIZE, "info", ebuf);
}

int dlinfoack(strm_t *s, char *bufp, char *ebuf)
{
	return recv_ack(s, DL_INFO_ACK_SIZE, "info", bufp, ebuf, NULL);
}

int dlokack(strm_t *s, const char *what, char *bufp, char *ebuf, int *uerror = NULL)
{
	return recv_ack(s, DL_OK_ACK_SIZE, what, bufp, ebuf, uerror);
}

int dl_doattach(strm_t *s, int ppa, char *ebuf)
{
	dl_attach_req_t req = {DL_ATTACH_REQ, (uint32_t)ppa};
	union dl_buf buf;
	if (send_request(s, (char *)&req, DL_ATTACH_REQ_SIZE, "attach", ebuf) < 0)
		return TRAWL_ERROR;
	int err = dlokack(s, "attach", buf.raw, ebuf);
	if (err < 0)
		return err;
	return 0;
}

int dlbindreq(strm_t *s, uint32_t sap, char *ebuf)
{
	dl_bind_req_t req;
	memset(&req, 0, sizeof(req));
	req.dl_primitive = DL_BIND_REQ;
	req.dl_max_conind = 0;
	req.dl_service_mode = DL_CLDLS;
	req.dl_sap = sap;
	return send_request(s, (char *)&req, DL_BIND_REQ_SIZE, "bind", ebuf);
}

int dlbindack(strm_t *s, char *bufp, char *ebuf, int *uerror)
{
	return recv_ack(s, DL_BIND_ACK_SIZE, "bind", bufp, ebuf, uerror);
}

int dlpromisconreq(strm_t *s, uint32_t level, char *ebuf)
{
	dl_promiscon_req_t req = {DL_PROMISCON_REQ, level};
	return send_request(s, (char *)&req, DL_PROMISCON_REQ_SIZE, "promiscon", ebuf);
}

// Promiscuous reception at one level; the status of the acknowledgement.
int dlpromiscon(trawl_t *p, uint32_t level, const char *what)
{
	union dl_buf buf;
	int err = dlpromisconreq(trawl_stream(p), level, p->errbuf);
	if (err < 0)
		return err;
	err = dlokack(trawl_stream(p), what, buf.raw, p->errbuf);
	if (err < 0)
		return err;
	return 0;
}

// Capturing on aggregated links needs passive mode; a provider without it
// is no reason to fail.
void dlpassive(strm_t *s, char *ebuf)
{
	dl_passive_req_t req = {DL_PASSIVE_REQ};
	union dl_buf buf;
	if (send_request(s, (char *)&req, DL_PASSIVE_REQ_SIZE, "dlpassive", ebuf) == 0)
		(void)dlokack(s, "dlpassive", buf.raw, ebuf);
	ebuf[0] = '\0';
}

// The unit number at the end of a device name; its position through *cpp.
// Names without a trailing digit are refused here; the caller opens them
// as style-1 devices.
int split_dname(char *device, int *unitp, char *ebuf, char **cpp)
{
	char *cp = device + strlen(device) - 1;
	if (cp < device || *cp < '0' || *cp > '9') {
		trawl_fmt_errmsg(ebuf, "%s missing unit number", device);
		return -1;
	}
	while (cp - 1 >= device && *(cp - 1) >= '0' && *(cp - 1) <= '9')
		cp--;
	errno = 0;
	char *eos;
	long unit = strtol(cp, &eos, 10);
	if (*eos != '\0') {
		trawl_fmt_errmsg(ebuf, "%s bad unit number", device);
		return -1;
	}
	if (errno == ERANGE || unit > INT_MAX) {
		trawl_fmt_errmsg(ebuf, "%s unit number too large", device);
		return -1;
	}
	if (unit < 0) {
		trawl_fmt_errmsg(ebuf, "%s unit number is negative", device);
		return -1;
	}
	*unitp = (int)unit;
	*cpp = cp;
	return 0;
}

bool ends_in_digit(const char *name)
{
	size_t n = strlen(name);
	return n > 0 && name[n - 1] >= '0' && name[n - 1] <= '9';
}

int open_failure(trawl_t *p, const char *path, int err)
{
	trawl_fmt_errmsg(p->errbuf, "%s: %s", path, strerror(err));
	return permission_error(err) ? TRAWL_ERROR_PERM_DENIED : TRAWL_ERROR;
}

// The paths of a source: the whole one, and the one without its unit
// number (the family's style-2 device); unit is -1 for a name that does
// not end in a unit number.
struct device_paths {
	char full[100 + 1 + 100 + 1];
	char family[sizeof(full)];
	int unit;
};

int device_paths_of(trawl_t *p, device_paths *dp)
{
	const char *source = p->opt.source;
	if (source[0] == '/')
		snprintf(dp->full, sizeof(dp->full), "%.200s", source);
	else
		snprintf(dp->full, sizeof(dp->full), "%.100s/%.100s", DEVICE_DIR, source);
	dp->family[0] = '\0';
	dp->unit = -1;
	if (!ends_in_digit(dp->full))
		return 0;
	snprintf(dp->family, sizeof(dp->family), "%s", dp->full);
	char *cp;
	if (split_dname(dp->family, &dp->unit, p->errbuf, &cp) < 0)
		return TRAWL_ERROR_NO_SUCH_DEVICE;
	*cp = '\0';
	return 0;
}

// Opens the device of the whole path, a style-1 device of unit 0.
int open_unit_device(trawl_t *p, const device_paths *dp)
{
	strm_t *s = strm_open(dp->full);
	if (s == NULL) {
		if (errno == ENOENT) {
			trawl_fmt_errmsg(p->errbuf, "%s: No DLPI device found", p->opt.source);
			return TRAWL_ERROR_NO_SUCH_DEVICE;
		}
		return open_failure(p, dp->full, errno);
	}
	p->md.platform = s;
	p->fd = strm_fd(s);
	return 0;
}

// Opens the device: the style-2 device of the family first, then the
// style-1 device of the whole name.  Interface names that do not end in a
// unit number (lo, veth-a) are style-1 devices of their own.  *family
// tells which one opened.
int open_device(trawl_t *p, const device_paths *dp, bool *family)
{
	*family = false;
	if (dp->unit >= 0) {
		strm_t *s = strm_open(dp->family);
		if (s != NULL) {
			p->md.platform = s;
			p->fd = strm_fd(s);
			*family = true;
			return 0;
		}
		if (errno != ENOENT)
			return open_failure(p, dp->family, errno);
	}
	return open_unit_device(p, dp);
}

int info(strm_t *s, union dl_buf *buf, char *ebuf)
{
	if (dlinforeq(s, ebuf) < 0)
		return TRAWL_ERROR;
	int err = dlinfoack(s, buf->raw, ebuf);
	return err < 0 ? err : 0;
}

int trawl_read_dlpi(trawl_t *p, int count, trawl_handler callback, unsigned char *user)
{
	unsigned char *bufp;
	int cc = p->cc;

	if (cc == 0) {
		struct strbuf data;
		data.buf = (char *)p->buffer + p->offset;
		data.maxlen = p->bufsize;
		data.len = 0;
		do {
			// Has "trawl_breakloop()" been called?
			if (p->break_loop) {
				p->break_loop = 0;
				return -2;
			}
			int flags = 0;
			if (strm_getmsg(trawl_stream(p), NULL, &data, &flags) < 0) {
				// A signal came while waiting: try again.
				if (errno == EINTR) {
					cc = 0;
					continue;
				}
				if (errno == EAGAIN)
					return 0;
				trawl_fmt_errmsg(p->errbuf, "%s", strerror(errno));
				return -1;
			}
			cc = data.len;
		} while (cc <= 0);
		bufp = p->buffer + p->offset;
	} else {
		bufp = p->bp;
	}
	return trawl_process_pkts(p, callback, user, count, bufp, cc);
}

int trawl_inject_dlpi(trawl_t *p, const void *buf, size_t size)
{
	long ret = strm_write(trawl_stream(p), buf, size);
	if (ret == -1) {
		trawl_fmt_errmsg(p->errbuf, "send: %s", strerror(errno));
		return -1;
	}
	return (int)ret;
}

// The filter runs in the library on every frame.  The kernel may run it
// first and spare the ring the frames it rejects; whether it does changes
// nothing else.
int trawl_setfilter_dlpi(trawl_t *p, struct bpf_program *fp)
{
	if (install_bpf_program(p, fp) < 0)
		return -1;
	struct strfilter sf = {p->fcode.bf_len, p->fcode.bf_insns};
	(void)strioctl(trawl_stream(p), DLIOCKFILTER, sizeof(sf), (char *)&sf);
	return 0;
}

void trawl_cleanup_dlpi(trawl_t *p)
{
	if (p->send_fd >= 0 && p->send_fd != p->fd)
		close(p->send_fd);
	p->send_fd = -1;
	strm_close(trawl_stream(p));
	p->md.platform = NULL;
	p->fd = -1; // closed with the stream
	trawl_cleanup_live_common(p);
}

int trawl_activate_dlpi(trawl_t *p)
{
	int status = 0;
	int retv;
	int isatm = 0;
	strm_t *s;
	union dl_buf buf;
	int uerror;

	device_paths dp;
	bool family;
	status = device_paths_of(p, &dp);
	if (status < 0)
		goto bad;
	status = open_device(p, &dp, &family);
	if (status < 0)
		goto bad;

	// Information request: which kind of provider, which media.
	status = info(trawl_stream(p), &buf, p->errbuf);
	if (status < 0)
		goto bad;
	if (family && buf.info_ack.dl_provider_style != DL_STYLE2) {
		// The name without its unit is an interface of its own (lo for
		// lo0), not the family of the unit asked for: that unit has a
		// device of its own, or there is none.
		strm_close(trawl_stream(p));
		p->md.platform = NULL;
		p->fd = -1;
		status = open_unit_device(p, &dp);
		if (status < 0)
			goto bad;
		family = false;
		status = info(trawl_stream(p), &buf, p->errbuf);
		if (status < 0)
			goto bad;
	}
	s = trawl_stream(p);
	if (buf.info_ack.dl_mac_type == DL_IPATM)
		isatm = 1;
	if (buf.info_ack.dl_provider_style == DL_STYLE2) {
		// A bare name that turned out to be a family of units.
		if (dp.unit < 0) {
			trawl_fmt_errmsg(p->errbuf, "%s missing unit number", dp.full);
			status = TRAWL_ERROR_NO_SUCH_DEVICE;
			goto bad;
		}
		// The unit of the family; a device opened by its whole name
		// is unit 0.
		status = dl_doattach(s, family ? dp.unit : 0, p->errbuf);
		if (status < 0)
			goto bad;
	}

	if (p->opt.rfmon) {
		// No monitor mode on these devices.
		status = TRAWL_ERROR_RFMON_NOTSUP;
		goto bad;
	}

	dlpassive(s, p->errbuf);

	if (dlbindreq(s, 0, p->errbuf) < 0) {
		status = TRAWL_ERROR;
		goto bad;
	}
	retv = dlbindack(s, buf.raw, p->errbuf, &uerror);
	if (retv < 0) {
		status = retv;
		goto bad;
	}

	if (isatm) {
		if (strioctl(s, A_PROMISCON_REQ, 0, NULL) < 0) {
			trawl_fmt_errmsg(p->errbuf, "A_PROMISCON_REQ: %s", strerror(errno));
			status = TRAWL_ERROR;
			goto bad;
		}
	} else if (p->opt.promisc) {
		retv = dlpromiscon(p, DL_PROMISC_PHYS, "promisc_phys");
		if (retv < 0) {
			status = retv;
			goto bad;
		}
		// Multicast reception is not worth failing for.
		if (dlpromiscon(p, DL_PROMISC_MULTI, "promisc_multi") < 0)
			status = TRAWL_WARNING;
	}
	if (!isatm) {
		// Every SAP: without it the stream sees only the bound one.
		retv = dlpromiscon(p, DL_PROMISC_SAP, "promisc_sap");
		if (retv < 0) {
			if (p->opt.promisc) {
				status = TRAWL_WARNING;
			} else {
				status = retv;
				goto bad;
			}
		}
	}

	// The media type again, now that the stream is attached.
	retv = info(s, &buf, p->errbuf);
	if (retv < 0) {
		status = retv;
		goto bad;
	}
	if (trawl_process_mactype(p, buf.info_ack.dl_mac_type) != 0) {
		status = TRAWL_ERROR;
		goto bad;
	}

	if (strioctl(s, DLIOCRAW, 0, NULL) < 0) {
		trawl_fmt_errmsg(p->errbuf, "DLIOCRAW: %s", strerror(errno));
		status = TRAWL_ERROR;
		goto bad;
	}

	// This batching module cuts records to the snapshot length correctly
	// on every release of the system: the snapshot always goes down.
	if (trawl_conf_bufmod(p, p->snapshot) != 0) {
		status = TRAWL_ERROR;
		goto bad;
	}

	if (strm_ioctl(s, I_FLUSH, (void *)(intptr_t)FLUSHR) != 0) {
		trawl_fmt_errmsg(p->errbuf, "FLUSHR: %s", strerror(errno));
		status = TRAWL_ERROR;
		goto bad;
	}

	if (trawl_alloc_databuf(p) != 0) {
		status = TRAWL_ERROR;
		goto bad;
	}

	p->selectable_fd = p->fd;
	p->read_op = trawl_read_dlpi;
	p->inject_op = trawl_inject_dlpi;
	p->setfilter_op = trawl_setfilter_dlpi;
	p->setdirection_op = NULL;
	p->set_datalink_op = NULL;
	p->getnonblock_op = trawl_getnonblock_fd;
	p->setnonblock_op = trawl_setnonblock_fd;
	p->stats_op = trawl_stats_dlpi;
	p->cleanup_op = trawl_cleanup_dlpi;
	return status;

bad:
	trawl_cleanup_dlpi(p);
	return status;
}

} // namespace

extern "C" trawl_t *trawl_create(const char *device, char *ebuf)
{
	trawl_t *p = trawl_create_common(device, ebuf);
	if (p == NULL)
		return NULL;
	p->send_fd = -1;
	p->activate_op = trawl_activate_dlpi;
	return p;
}

// The platform's devices beyond the interfaces: "any", every interface at
// once.  There are no ATM units here.
extern "C" int trawl_platform_finddevs(trawl_if_t **alldevsp, char *errbuf)
{
	return trawl_add_if(alldevsp, "any", 0, NULL, errbuf);
}

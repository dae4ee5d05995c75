/*
 * SMB and the NetBIOS transports: the field-format language that describes
 * every SMB, NetBIOS and browser structure, and the shared state of one
 * message (smbutil.cc, print-smb.cc, print-nbt.cc).
 *
 * A format is text printed as is, with fields in brackets: "Handle=[d]\n"
 * prints "Handle=" and a 16-bit little-endian number.  The field directives
 * are listed at smb_fdata1.
 */
#ifndef SMB_H
#define SMB_H

#include <stdint.h>
#include <time.h>

#include "netdissect.h"

/* The state of the message being printed. */
extern const u_char *startbuf; /* names and Unicode alignment count from here */
extern int smb_request;        /* 1 for a request, 0 for a reply */
extern int unicodestr;         /* strings of this SMB message are UTF-16LE */

const u_char *smb_fdata(const u_char *buf, const char *fmt, const u_char *maxbuf,
    int unicodestr);
void print_data(const u_char *buf, int len);
const char *smb_errstr(int classnum, int num);
const char *nt_errstr(uint32_t err);

struct nt_err_code_struct {
	uint32_t code;
	const char *name;
};
extern const struct nt_err_code_struct nt_errors[];

/* SMB messages (print-smb.cc). */
void print_smb(const u_char *buf, const u_char *maxbuf);

#define SMB_TRUNC "[|SMB]"

#endif

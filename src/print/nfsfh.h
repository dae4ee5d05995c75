/*
 * NFS file handles are opaque to the protocol; Parse_fh recognises the
 * layouts of several server systems and pulls a device and an inode number
 * out of them (parsenfsfh.cc).
 */
#ifndef NFSFH_H
#define NFSFH_H

#include <stddef.h>
#include <stdint.h>

#include "netdissect.h"

/* The handle bytes Parse_fh looks at; a shorter handle is given zero-padded. */
#define NFSFH_MAXBYTES 64

struct my_devt {
	uint32_t Minor;
	uint32_t Major;
};

struct my_fsid {
	struct my_devt Fsid_dev;
	char Opaque_Handle[2 * 32 + 1];
	uint32_t fsid_code;
};
typedef struct my_fsid my_fsid;

/*
 * Classifies the handle at fh (`len` bytes, at most NFSFH_MAXBYTES, all of
 * them readable).  osnamep (may be null) receives the server system's name,
 * fsnamep (may be null) a file-system name where the handle carries one, or
 * null.  `ourself` is always 0 (guess from the bytes).
 */
void Parse_fh(const u_char *fh, size_t len, my_fsid *fsidp, uint32_t *inop,
    const char **osnamep, const char **fsnamep, int ourself);

#endif

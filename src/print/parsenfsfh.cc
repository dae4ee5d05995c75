/*
 * Guessing the server system of an NFS file handle from its bytes, and the
 * device and inode number it carries.
 */
#include <string.h>

#include "print/nfsfh.h"

// Guesses which server system made a file handle from the zero bytes and a few marker bytes near
// its start, then reads device, file-system code and inode number where that system keeps them.
// Parse_fh works on a zero-padded copy, picks one of these values and switches on it. The tests
// are heuristic and their order matters, since the first match wins. A handle that fits no pattern
// is returned as hex text with fixed numbers.
enum fhtype {
	FHT_UNKNOWN,
	FHT_AUSPEX,
	FHT_DECOSF,
	FHT_IRIX4,
	FHT_IRIX5,
	FHT_SUNOS3,
	FHT_SUNOS4,
	FHT_ULTRIX,
	FHT_VMSUCX,
	FHT_SUNOS5,
	FHT_AIX32,
	FHT_HPUX9,
	FHT_BSD44,
};

static uint32_t be32_at(const u_char *h, int i)
{
	return (uint32_t)h[i] << 24 | (uint32_t)h[i + 1] << 16 | (uint32_t)h[i + 2] << 8 | h[i + 3];
}

static uint32_t le32_at(const u_char *h, int i)
{
	return (uint32_t)h[i + 3] << 24 | (uint32_t)h[i + 2] << 16 | (uint32_t)h[i + 1] << 8 | h[i];
}

/*
 * VMS UCX handles start with a file-system name: bytes 1 to 13 are printable
 * characters followed only by zero bytes.
 */
static int is_UCX(const u_char *fhp, size_t len)
{
	// Once a zero byte is seen, a later printable byte disqualifies the handle. "DISK" followed by
	// nine zeros passes, and so do thirteen zeros.
	int seen_null = 0;

	if (len < 14)
		return 0;
	for (int i = 1; i < 14; i++) {
		if (fhp[i] >= 0x20 && fhp[i] < 0x7f) {
			if (seen_null)
				return 0;
			continue;
		}
		if (fhp[i] == 0) {
			seen_null = 1;
			continue;
		}
		return 0;
	}
	return 1;
}

void Parse_fh(const u_char *fh, size_t len, my_fsid *fsidp, uint32_t *inop,
    const char **osnamep, const char **fsnamep, int ourself)
{
	/* fixed positions up to 31 are read: work on a zero-padded copy */
	u_char h[NFSFH_MAXBYTES];
	memset(h, 0, sizeof(h));
	memcpy(h, fh, len < sizeof(h) ? len : sizeof(h));
	// Static because fsnamep hands out a pointer to it; the next VMS handle overwrites the name,
	// so a caller that keeps it must copy it.
	static char vms_name[65];
	enum fhtype fhtype = FHT_UNKNOWN;

	(void)ourself;
	memset(fsidp, 0, sizeof(*fsidp));
	if (fsnamep != NULL)
		*fsnamep = NULL;

	// The first four bytes split the handles into three groups: the first pair zero, only the
	// second pair zero, or neither. Each group then has its own finer tests.
	if (h[0] == 0 && h[1] == 0) {
		if (h[2] == 0 && h[3] == 0)
			fhtype = FHT_AUSPEX;
		else if (h[4] != 0 && h[5] == 0 && h[8] == 12 && h[9] == 0)
			fhtype = FHT_DECOSF;
		else if (h[4] == 0 && h[5] == 8 && h[6] == 0 && h[7] == 0)
			fhtype = FHT_IRIX4;
		else
			fhtype = FHT_SUNOS4;
	} else if (h[2] == 0 && h[3] == 0) {
		if (h[6] == 0 && h[7] == 0)
			fhtype = FHT_BSD44;
		else if (h[21] == 0 && h[23] == 0)
			fhtype = FHT_ULTRIX;
		else if (h[9] == 10)
			fhtype = FHT_SUNOS5;
		else
			fhtype = FHT_UNKNOWN;
	} else {
		if (h[8] == 12 && h[9] == 0)
			fhtype = FHT_DECOSF;
		else if (h[8] == 0 && h[9] == 10)
			fhtype = (h[4] == 0 && h[5] == 0 && h[6] == 0 && h[7] == 0) ? FHT_HPUX9 :
			    FHT_SUNOS5;
		else if (is_UCX(h, len))
			fhtype = FHT_VMSUCX;
		else
			fhtype = FHT_UNKNOWN;
	}

	const char *osname = "Unknown";
	switch (fhtype) {
	case FHT_AUSPEX:
		fsidp->Fsid_dev.Minor = h[7];
		fsidp->Fsid_dev.Major = h[6];
		*inop = be32_at(h, 12);
		osname = "Auspex";
		break;
	case FHT_BSD44:
		fsidp->Fsid_dev.Minor = h[0];
		fsidp->Fsid_dev.Major = h[1];
		*inop = le32_at(h, 12);
		osname = "BSD 4.4";
		break;
	case FHT_DECOSF:
		fsidp->fsid_code = le32_at(h, 4);
		fsidp->Fsid_dev.Minor = le32_at(h, 0) & 0xfffff;
		fsidp->Fsid_dev.Major = (le32_at(h, 0) >> 20) & 0xfff;
		*inop = le32_at(h, 12);
		osname = "OSF";
		break;
	case FHT_IRIX4:
		fsidp->Fsid_dev.Minor = h[3];
		fsidp->Fsid_dev.Major = h[2];
		*inop = be32_at(h, 8);
		osname = "IRIX4";
		break;
	case FHT_SUNOS4:
		fsidp->Fsid_dev.Minor = h[3];
		fsidp->Fsid_dev.Major = h[2];
		fsidp->fsid_code = be32_at(h, 4);
		*inop = be32_at(h, 12);
		osname = "SUNOS4";
		break;
	case FHT_SUNOS5:
		// One big-endian word holds a 14-bit major above an 18-bit minor. Bytes 00 80 00 18 give
		// major 0x0080 >> 2 = 32 and minor 0x18 = 24.
		fsidp->Fsid_dev.Minor = ((uint32_t)h[1] << 16 | (uint32_t)h[2] << 8 | h[3]) & 0x3ffff;
		fsidp->Fsid_dev.Major = (((uint32_t)h[0] << 8 | h[1]) >> 2) & 0x3fff;
		fsidp->fsid_code = be32_at(h, 4);
		*inop = be32_at(h, 12);
		osname = "SUNOS5";
		break;
	case FHT_ULTRIX:
		fsidp->fsid_code = 0;
		fsidp->Fsid_dev.Minor = h[0];
		fsidp->Fsid_dev.Major = h[1];
		*inop = le32_at(h, 4);
		osname = "Ultrix";
		break;
	case FHT_VMSUCX: {
		/* the file-system name at byte 1, never past the handle */
		size_t k = 0;
		// With len at most NFSFH_MAXBYTES, the test 1 + k < len also keeps the read inside h.
		while (k < sizeof(vms_name) - 1 && 1 + k < len && h[1 + k] != 0) {
			vms_name[k] = (char)h[1 + k];
			k++;
		}
		vms_name[k] = '\0';
		if (fsnamep != NULL)
			*fsnamep = vms_name;
		fsidp->fsid_code = 0;
		*inop = (uint32_t)h[26] << 24 | (uint32_t)h[27] << 16 | (uint32_t)h[23] << 8 | h[22];
		osname = "VMS";
		break;
	}
	case FHT_HPUX9:
		fsidp->Fsid_dev.Major = h[0];
		fsidp->Fsid_dev.Minor = (uint32_t)h[1] << 16 | (uint32_t)h[2] << 8 | h[3];
		fsidp->fsid_code = be32_at(h, 4);
		*inop = be32_at(h, 12);
		osname = "HPUX9";
		break;
	default: {
		/* no idea: the first 32 bytes in hex stand for the handle */
		fsidp->Fsid_dev.Minor = 257;
		fsidp->Fsid_dev.Major = 257;
		fsidp->fsid_code = 0;
		static const char hex[] = "0123456789ABCDEF";
		// Two digits a byte make 64 characters, which with the NUL fill Opaque_Handle exactly. A
		// handle shorter than 32 bytes shows its padding as zeros.
		for (int i = 0; i < 32; i++) {
			fsidp->Opaque_Handle[2 * i] = hex[h[i] >> 4];
			fsidp->Opaque_Handle[2 * i + 1] = hex[h[i] & 0xf];
		}
		fsidp->Opaque_Handle[64] = '\0';
		*inop = 1;
		if (fsnamep != NULL)
			*fsnamep = "Unknown";
		break;
	}
	}
	if (osnamep != NULL)
		*osnamep = osname;
}

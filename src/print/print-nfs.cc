/*
 * NFS version 2 (RFC 1094) and version 3 (RFC 1813) over ONC RPC (RFC 1831).
 * A reply does not say which procedure it answers, so every call is recorded
 * in a 64-entry transaction map keyed by xid and addresses, and a reply is
 * decoded by the procedure of its call when that call is still there.
 *
 * Every field is a 32-bit big-endian word; `dp` walks them after a check
 * that the words about to be read were captured.
 */
#include <inttypes.h>
#include <string.h>

#include "netdissect.h"
#include "ports.h"
#include "print/nfsfh.h"
#include "tok-check.h"

/* ---- Procedures ---------------------------------------------------------- */

enum {
	// Requests and replies are both switched on these version 3 numbers. Numbers of other versions
	// pass through nfsv3_procid first.
	NFSPROC_NULL = 0,
	NFSPROC_GETATTR = 1,
	NFSPROC_SETATTR = 2,
	NFSPROC_LOOKUP = 3,
	NFSPROC_ACCESS = 4,
	NFSPROC_READLINK = 5,
	NFSPROC_READ = 6,
	NFSPROC_WRITE = 7,
	NFSPROC_CREATE = 8,
	NFSPROC_MKDIR = 9,
	NFSPROC_SYMLINK = 10,
	NFSPROC_MKNOD = 11,
	NFSPROC_REMOVE = 12,
	NFSPROC_RMDIR = 13,
	NFSPROC_RENAME = 14,
	NFSPROC_LINK = 15,
	NFSPROC_READDIR = 16,
	NFSPROC_READDIRPLUS = 17,
	NFSPROC_FSSTAT = 18,
	NFSPROC_FSINFO = 19,
	NFSPROC_PATHCONF = 20,
	NFSPROC_COMMIT = 21,
	// Lies outside the version 3 range of 0 to 21 and is the target for version 2 numbers that
	// have no counterpart, such as 3 and 7.
	NFSPROC_NOOP = 25,
};

/* Version 2 procedure numbers in version 3 terms. */
static const uint32_t nfsv3_procid[26] = {
	NFSPROC_NULL, NFSPROC_GETATTR, NFSPROC_SETATTR, NFSPROC_NOOP, NFSPROC_LOOKUP,
	NFSPROC_READLINK, NFSPROC_READ, NFSPROC_NOOP, NFSPROC_WRITE, NFSPROC_CREATE,
	NFSPROC_REMOVE, NFSPROC_RENAME, NFSPROC_LINK, NFSPROC_SYMLINK, NFSPROC_MKDIR,
	NFSPROC_RMDIR, NFSPROC_READDIR, NFSPROC_FSSTAT, NFSPROC_NOOP, NFSPROC_NOOP,
	NFSPROC_NOOP, NFSPROC_NOOP, NFSPROC_NOOP, NFSPROC_NOOP, NFSPROC_NOOP, NFSPROC_NOOP,
};

// A version 2 handle has this fixed size and no length in front of it; a version 3 handle starts
// with its length in bytes.
#define NFS_FHSIZE 32   /* version 2 handles */
// Sizes in bytes of a complete attribute block, 21 words here and 17 for version 2. parsefattr
// steps over a block by them however few of its fields it prints.
#define NFSX_V3FATTR 84
#define NFSX_V2FATTR 68

/* File types of the attributes. */
enum { NFNON = 0, NFREG = 1, NFDIR = 2, NFBLK = 3, NFCHR = 4, NFLNK = 5, NFFIFO = 7 };

// Key 0 is in use here, so it is the NULL string and not the key that marks the end of the table.
static constexpr struct tok type2str[] = {
	{NFNON, "NON"},
	{NFREG, "REG"},
	{NFDIR, "DIR"},
	{NFBLK, "BLK"},
	{NFCHR, "CHR"},
	{NFLNK, "LNK"},
	{NFFIFO, "FIFO"},
	{0, NULL},
};
// Checked while compiling, which is why the table is constexpr: a duplicate key would leave its
// second text unreachable.
static_assert(tok_keys_unique(type2str));

// Serves both the mode a write asks for and the one its reply reports.
static constexpr struct tok nfsv3_writemodes[] = {
	{0, "unstable"},
	{1, "datasync"},
	{2, "filesync"},
	{0, NULL},
};
static_assert(tok_keys_unique(nfsv3_writemodes));

// One table for both versions; a number missing from it is printed as "unk" with its value.
static constexpr struct tok status2str[] = {
	{1, "Operation not permitted"},
	{2, "No such file or directory"},
	{5, "Input/output error"},
	{6, "Device not configured"},
	{11, "Resource deadlock avoided"},
	{12, "Cannot allocate memory"},
	{13, "Permission denied"},
	{17, "File exists"},
	{18, "Cross-device link"},
	{19, "Operation not supported by device"},
	{20, "Not a directory"},
	{21, "Is a directory"},
	{22, "Invalid argument"},
	{26, "Text file busy"},
	{27, "File too large"},
	{28, "No space left on device"},
	{30, "Read-only file system"},
	{31, "Too many links"},
	{45, "Operation not supported"},
	{62, "Too many levels of symbolic links"},
	{63, "File name too long"},
	{66, "Directory not empty"},
	{69, "Disc quota exceeded"},
	{70, "Stale NFS file handle"},
	{71, "Too many levels of remote in path"},
	{99, "Write cache flushed to disk"},
	{10001, "Illegal NFS file handle"},
	{10002, "Update synchronization mismatch"},
	{10003, "READDIR/READDIRPLUS cookie is stale"},
	{10004, "Operation not supported"},
	{10005, "Buffer or request is too small"},
	{10006, "Unspecified error on server"},
	{10007, "Object of that type not supported"},
	{10008, "Request couldn't be completed in time"},
	{0, NULL},
};
static_assert(tok_keys_unique(status2str));

/* RPC accept status, printed after the procedure name. */
static constexpr struct tok accept_stat2str[] = {
	{1, " PROG_UNAVAIL"},
	{2, " PROG_MISMATCH"},
	{3, " PROC_UNAVAIL"},
	{4, " GARBAGE_ARGS"},
	{5, " SYSTEM_ERR"},
	{0, NULL},
};
static_assert(tok_keys_unique(accept_stat2str));

static constexpr struct tok auth_stat2str[] = {
	{0, "OK"},
	{1, "Bogus Credentials (seal broken)"},
	{2, "Rejected Credentials (client should begin new session)"},
	{3, "Bogus Verifier (seal broken)"},
	{4, "Verifier expired or was replayed"},
	{5, "Credentials are too weak"},
	{6, "Bogus response verifier"},
	{7, "Unknown failure"},
	{0, NULL},
};
static_assert(tok_keys_unique(auth_stat2str));

/* Access bits of version 3. */
#define NFSV3ACCESS_READ 0x01
#define NFSV3ACCESS_LOOKUP 0x02
#define NFSV3ACCESS_MODIFY 0x04
#define NFSV3ACCESS_EXTEND 0x08
#define NFSV3ACCESS_DELETE 0x10
#define NFSV3ACCESS_EXECUTE 0x20
// The six bits above together: 0x01 + 0x02 + 0x04 + 0x08 + 0x10 + 0x20 = 0x3f. print_access also
// uses it to detect bits outside the known ones.
#define NFSV3ACCESS_FULL 0x3f

/* ---- State ----------------------------------------------------------------- */

struct xid_map_entry {
	// Half of the key only: clients choose their xids independently, so the addresses are compared
	// as well.
	uint32_t xid;
	// 4 or 6 in a used entry. Cleared memory holds 0, which no lookup asks for, so an empty slot
	// cannot match even an xid of 0.
	int ipver;
	// Source and destination of the call. An IPv4 address fills the first four bytes and the rest
	// stay zero.
	u_char client[16];
	u_char server[16];
	// Kept as sent, in the numbering of the call's own version; interp_reply translates it.
	uint32_t proc;
	uint32_t vers;
};

// The map is a ring. The 65th call overwrites the first, whose reply is then no longer decoded.
#define XIDMAPSIZE 64
static struct xid_map_entry xid_map[XIDMAPSIZE];
// The slot that the next call will take.
static int xid_map_next;
// The slot of the latest match, where the next search begins, since replies tend to arrive in the
// order of their calls.
static int xid_map_hint;

/* Set once a message has explained its own failure: no marker after it. */
static int nfserr;

/* ---- Small readers --------------------------------------------------------- */

#define W(p, i) get_be32((const u_char *)(p) + 4 * (i))
// Returns NULL from the function that uses it, so it fits only functions returning a pointer.
// Callers pass the NULL on, and in the end it becomes the truncation marker.
#define NEED(p, words)                                   \
	do {                                             \
		if (!have_bytes((p), 4 * (size_t)(words))) \
			return NULL;                     \
	} while (0)

// The high word comes first: the words 1 and 0 give 4294967296. The cast is applied before the
// shift, which would otherwise push the high word out of 32 bits.
static uint64_t w64(const u_char *p, int i)
{
	return (uint64_t)W(p, i) << 32 | W(p, i + 1);
}

static const char *nfs_trunc(void)
{
	return " [|nfs]";
}

/* ---- Addresses -------------------------------------------------------------- */

/* 4 or 6: the family the network layer decoded the enclosing header as. */
static int ip_version_of(int family)
{
	return family == ND_IPV6 ? 6 : 4;
}

/* "src.sid > dst.did: ", each address cut to 45 characters. */
static void print_nfsaddr(const u_char *bp2, int family, const char *s, const char *d)
{
	// 45 characters are the longest text form of an IPv6 address, plus the terminating NUL.
	char srcaddr[46], dstaddr[46];

	switch (ip_version_of(family)) {
	case 4: {
		// bp2 has to point at the enclosing IP header, and family has to match it, because the
		// cast takes the layout on trust.
		const struct ip *ip = (const struct ip *)bp2;
		nd_snprintf(srcaddr, sizeof(srcaddr), "%s", ipaddr_string(ip->ip_src));
		nd_snprintf(dstaddr, sizeof(dstaddr), "%s", ipaddr_string(ip->ip_dst));
		break;
	}
	case 6: {
		const struct ip6_hdr *ip6 = (const struct ip6_hdr *)bp2;
		nd_snprintf(srcaddr, sizeof(srcaddr), "%s", ip6addr_string(ip6->ip6_src));
		nd_snprintf(dstaddr, sizeof(dstaddr), "%s", ip6addr_string(ip6->ip6_dst));
		break;
	}
	default:
		nd_snprintf(srcaddr, sizeof(srcaddr), "?");
		nd_snprintf(dstaddr, sizeof(dstaddr), "?");
		break;
	}
	nd_printf("%s.%s > %s.%s: ", srcaddr, s, dstaddr, d);
}

/* ---- The transaction map ---------------------------------------------------- */

static void xid_map_enter(const u_char *rp, const u_char *bp2, int family)
{
	const int ipver = ip_version_of(family);
	if (ipver == 0)
		return;
	// The slot is taken without looking for an older entry with the same xid, so a repeated call
	// occupies another one. The index wraps from 63 to 0.
	struct xid_map_entry *xmep = &xid_map[xid_map_next];
	if (++xid_map_next >= XIDMAPSIZE)
		xid_map_next = 0;

	// Clears what the previous call left, above all the last twelve address bytes if that one was
	// IPv6 and this one is IPv4.
	memset(xmep, 0, sizeof(*xmep));
	xmep->xid = get_be32(rp);
	xmep->ipver = ipver;
	if (ipver == 4) {
		const struct ip *ip = (const struct ip *)bp2;
		memcpy(xmep->client, ip->ip_src, 4);
		memcpy(xmep->server, ip->ip_dst, 4);
	} else {
		const struct ip6_hdr *ip6 = (const struct ip6_hdr *)bp2;
		memcpy(xmep->client, ip6->ip6_src, 16);
		memcpy(xmep->server, ip6->ip6_dst, 16);
	}
	// Version and procedure are the words at 16 and 20 of the call header. nfsreq_print has
	// checked 24 bytes before it calls this.
	xmep->proc = get_be32(rp + 20);
	xmep->vers = get_be32(rp + 16);
}

/* The procedure and version of the call a reply answers; 0 when not known. */
static int xid_map_find(const u_char *rp, const u_char *bp2, int family, uint32_t *proc, uint32_t *vers)
{
	const int ipver = ip_version_of(family);
	if (ipver == 0)
		return 0;
	const uint32_t xid = get_be32(rp);
	const u_char *src, *dst;
	size_t alen;
	// A reply travels the other way, so its source is compared with the recorded server and its
	// destination with the client.
	if (ipver == 4) {
		const struct ip *ip = (const struct ip *)bp2;
		src = ip->ip_src;
		dst = ip->ip_dst;
		alen = 4;
	} else {
		const struct ip6_hdr *ip6 = (const struct ip6_hdr *)bp2;
		src = ip6->ip6_src;
		dst = ip6->ip6_dst;
		alen = 16;
	}

	// Visits each of the 64 slots at most once. With a hint of 5 the order is 5 to 63 and then 0
	// to 4, and coming back to 5 ends the search.
	int i = xid_map_hint;
	do {
		const struct xid_map_entry *xmep = &xid_map[i];
		if (xmep->ipver == ipver && xmep->xid == xid &&
		    memcmp(xmep->server, src, alen) == 0 && memcmp(xmep->client, dst, alen) == 0) {
			xid_map_hint = i;
			*proc = xmep->proc;
			*vers = xmep->vers;
			return 1;
		}
		if (++i >= XIDMAPSIZE)
			i = 0;
	} while (i != xid_map_hint);
	// The outputs are left unset here, so the caller may use them only after a return of 1.
	return 0;
}

// Forgets the recorded calls; replies printed afterwards are decoded only if their calls come
// after the reset.
void nfs_xid_map_reset(void)
{
	memset(xid_map, 0, sizeof(xid_map));
	xid_map_next = xid_map_hint = 0;
}

/* ---- Handles and names -------------------------------------------------------- */

/* A handle of `len` words, all captured. */
static void nfs_printfh(const u_char *dp, u_int len)
{
	// With -u the handle is shown raw, as hexadecimal words joined by colons and without leading
	// zeros, and no attempt is made to interpret it.
	if (gndo->ndo_uflag) {
		const char *sep = "";
		nd_printf(" fh[");
		for (u_int i = 0; i < len; i++) {
			nd_printf("%s%x", sep, W(dp, i));
			sep = ":";
		}
		nd_printf("]");
		return;
	}

	/* The classification reads fixed places: give it the handle padded. */
	u_char fh[NFSFH_MAXBYTES];
	memset(fh, 0, sizeof(fh));
	// A handle longer than the buffer is cut to it. A shorter one keeps zeros behind its n bytes,
	// so the fixed places hold defined values.
	size_t n = (size_t)len * 4;
	if (n > sizeof(fh))
		n = sizeof(fh);
	memcpy(fh, dp, n);

	my_fsid fsid;
	uint32_t ino;
	const char *sfsname = NULL;
	// Fills in the file system id and inode number, and sets sfsname when the handle carries a
	// file system name. The name is preferred over the device numbers below.
	Parse_fh(fh, n, &fsid, &ino, NULL, &sfsname, 0);

	if (sfsname != NULL) {
		/* the name comes from the wire: escaped, cut at its first blank */
		size_t k = 0;
		// The bound of 64 ends the scan even if no blank or NUL turns up.
		while (k < 64 && sfsname[k] != '\0' && sfsname[k] != ' ')
			k++;
		nd_printf(" fh ");
		fn_printn((const u_char *)sfsname, (u_int)k, NULL);
		nd_printf("/");
	} else {
		nd_printf(" fh %d,%d/", (int)fsid.Fsid_dev.Major, (int)fsid.Fsid_dev.Minor);
	}
	if (fsid.Fsid_dev.Minor == 257)
		nd_printf("%s", fsid.Opaque_Handle);
	else
		nd_printf("%ld", (long)ino);
}

// Prints a handle and returns the position behind it. In version 3 the first word gives the length
// in bytes, so 32 becomes 8 words; in version 2 the count is always 8.
static const u_char *parsefh(const u_char *dp, int v3)
{
	u_int len;
	if (v3) {
		NEED(dp, 1);
		len = W(dp, 0) / 4;
		dp += 4;
	} else {
		len = NFS_FHSIZE / 4;
	}
	NEED(dp, len);
	nfs_printfh(dp, len);
	return dp + 4 * (size_t)len;
}

// Prints a counted string in quotes and returns the position behind its padding.
static const u_char *parsefn(const u_char *dp)
{
	NEED(dp, 1);
	uint32_t len = W(dp, 0);
	dp += 4;
	// Strings are padded to a multiple of four: a length of 5 occupies 8 bytes, though only 5 are
	// printed. Near the top of the range the sum wraps, for instance 0xfffffffe gives 0, and the
	// comparison with len catches that.
	uint32_t rounded = (len + 3) & ~3u;
	if (rounded < len || !have_bytes(dp, rounded))
		return NULL;
	nd_printf("\"");
	fn_printn(dp, len, NULL);
	nd_printf("\"");
	return dp + rounded;
}

// A directory handle followed by a name, the pair with which calls such as lookup, create and
// rename identify an entry.
static const u_char *parsefhn(const u_char *dp, int v3)
{
	dp = parsefh(dp, v3);
	if (dp == NULL)
		return NULL;
	nd_printf(" ");
	return parsefn(dp);
}

/* ---- Requests ---------------------------------------------------------------- */

/* The arguments of a call: after the credential and the verifier. */
static const u_char *parsereq(const u_char *rp, u_int length)
{
	// Skips the 24 bytes from xid to procedure and the credential's flavour, which puts dp on the
	// credential's length.
	const u_char *dp = rp + 28;
	NEED(dp, 1);
	uint32_t len = W(dp, 0);
	// A length as large as the whole message cannot be right. Rejecting it here also bounds the
	// pointer step that follows.
	if (len >= length)
		return NULL;
	// Passes the length word and the padded body. A credential of 20 bytes puts dp at rp + 52, on
	// the verifier's flavour; an empty verifier then puts the arguments at rp + 60.
	dp += 4 + ((len + 3) & ~3u);
	/* the verifier: flavour, length, body */
	if (!have_bytes(dp + 4, 4))
		return NULL;
	len = W(dp, 1);
	if (len >= length)
		return NULL;
	dp += 8 + ((len + 3) & ~3u);
	// Only the position is tested, since the number of argument bytes depends on the procedure.
	// Readers of the arguments check their own words.
	if (!have_bytes(dp, 0))
		return NULL;
	return dp;
}

struct nfsv3_sattr {
	// In each pair the first word tells whether the second was sent. Values that were not sent
	// stay zero from the memset in parse_sattr3.
	uint32_t sa_modeset, sa_mode;
	uint32_t sa_uidset, sa_uid;
	uint32_t sa_gidset, sa_gid;
	uint32_t sa_sizeset;
	uint64_t sa_size;
	// The seconds and nanoseconds are filled only when the type is NFSV3SATTRTIME_TOCLIENT.
	uint32_t sa_atimetype, sa_atime_sec, sa_atime_nsec;
	uint32_t sa_mtimetype, sa_mtime_sec, sa_mtime_nsec;
};

// The one time setting that is followed by a time. With other values the next word already belongs
// to the next field.
#define NFSV3SATTRTIME_TOCLIENT 2

// Reads the optional attributes in their fixed order: mode, uid, gid, size, access time,
// modification time. The block therefore varies in length: with only a mode sent it is 7 words,
// two for the mode and one for each of the other five.
static const u_char *parse_sattr3(const u_char *dp, struct nfsv3_sattr *sa3)
{
	memset(sa3, 0, sizeof(*sa3));
	NEED(dp, 1);
	if ((sa3->sa_modeset = W(dp, 0)) != 0) {
		// The count of 2 includes the flag, as dp has not moved yet. dp then moves once for the
		// value and once for the flag.
		NEED(dp, 2);
		sa3->sa_mode = W(dp, 1);
		dp += 4;
	}
	dp += 4;
	NEED(dp, 1);
	if ((sa3->sa_uidset = W(dp, 0)) != 0) {
		NEED(dp, 2);
		sa3->sa_uid = W(dp, 1);
		dp += 4;
	}
	dp += 4;
	NEED(dp, 1);
	if ((sa3->sa_gidset = W(dp, 0)) != 0) {
		NEED(dp, 2);
		sa3->sa_gid = W(dp, 1);
		dp += 4;
	}
	dp += 4;
	NEED(dp, 1);
	// A size takes two words, so three are needed with the flag and dp moves by 12 in total.
	if ((sa3->sa_sizeset = W(dp, 0)) != 0) {
		NEED(dp, 3);
		sa3->sa_size = w64(dp, 1);
		dp += 8;
	}
	dp += 4;
	NEED(dp, 1);
	if ((sa3->sa_atimetype = W(dp, 0)) == NFSV3SATTRTIME_TOCLIENT) {
		NEED(dp, 3);
		sa3->sa_atime_sec = W(dp, 1);
		sa3->sa_atime_nsec = W(dp, 2);
		dp += 8;
	}
	dp += 4;
	NEED(dp, 1);
	if ((sa3->sa_mtimetype = W(dp, 0)) == NFSV3SATTRTIME_TOCLIENT) {
		NEED(dp, 3);
		sa3->sa_mtime_sec = W(dp, 1);
		sa3->sa_mtime_nsec = W(dp, 2);
		dp += 8;
	}
	dp += 4;
	return dp;
}

static void print_sattr3(const struct nfsv3_sattr *sa3, int verbose)
{
	if (sa3->sa_modeset)
		nd_printf(" mode %o", sa3->sa_mode);
	if (sa3->sa_uidset)
		nd_printf(" uid %u", sa3->sa_uid);
	if (sa3->sa_gidset)
		nd_printf(" gid %u", sa3->sa_gid);
	// The times need -vv; mode and owner are printed as soon as this function is called.
	if (verbose > 1) {
		if (sa3->sa_atimetype == NFSV3SATTRTIME_TOCLIENT)
			nd_printf(" atime %u.%06u", sa3->sa_atime_sec, sa3->sa_atime_nsec);
		if (sa3->sa_mtimetype == NFSV3SATTRTIME_TOCLIENT)
			nd_printf(" mtime %u.%06u", sa3->sa_mtime_sec, sa3->sa_mtime_nsec);
	}
}

// Bits outside the six known ones make the whole value print in hexadecimal, so 0x41 gives 0041.
// The full set has a short name. Otherwise the names are joined, as in
// NFS_ACCESS_READ|NFS_ACCESS_MODIFY for 0x05, and 0 prints nothing.
static void print_access(uint32_t access)
{
	if (access & ~(uint32_t)NFSV3ACCESS_FULL) {
		nd_printf(" %04x", access);
		return;
	}
	if ((access & NFSV3ACCESS_FULL) == NFSV3ACCESS_FULL) {
		nd_printf(" NFS_ACCESS_FULL");
		return;
	}
	static const struct {
		uint32_t bit;
		const char *name;
	} bits[] = {
		{NFSV3ACCESS_READ, "NFS_ACCESS_READ"},
		{NFSV3ACCESS_LOOKUP, "NFS_ACCESS_LOOKUP"},
		{NFSV3ACCESS_MODIFY, "NFS_ACCESS_MODIFY"},
		{NFSV3ACCESS_EXTEND, "NFS_ACCESS_EXTEND"},
		{NFSV3ACCESS_DELETE, "NFS_ACCESS_DELETE"},
		{NFSV3ACCESS_EXECUTE, "NFS_ACCESS_EXECUTE"},
	};
	char separator = ' ';
	for (const auto &b : bits) {
		if (access & b.bit) {
			nd_printf("%c%s", separator, b.name);
			separator = '|';
		}
	}
}

/* The arguments of procedure `proc` (version 3 numbering); NULL when cut. */
static const u_char *nfsreq_args(uint32_t proc, int v3, const u_char *rp, u_int length)
{
	const u_char *dp;
	struct nfsv3_sattr sa3;
	const int vflag = gndo->ndo_vflag;

	switch (proc) {
	case NFSPROC_NOOP:
		nd_printf(" nop");
		// There are no arguments to decode. Any non-NULL pointer tells the caller that nothing was
		// cut.
		return rp;
	case NFSPROC_NULL:
		nd_printf(" null");
		return rp;
	case NFSPROC_GETATTR:
	case NFSPROC_SETATTR:
	case NFSPROC_READLINK:
	case NFSPROC_FSSTAT:
	case NFSPROC_FSINFO:
	case NFSPROC_PATHCONF: {
		static constexpr struct tok names[] = {
			{NFSPROC_GETATTR, " getattr"},
			{NFSPROC_SETATTR, " setattr"},
			{NFSPROC_READLINK, " readlink"},
			{NFSPROC_FSSTAT, " fsstat"},
			{NFSPROC_FSINFO, " fsinfo"},
			{NFSPROC_PATHCONF, " pathconf"},
			{0, NULL},
		};
		// The name is printed before the arguments are touched, so a call cut short still shows
		// which procedure it was.
		nd_printf("%s", tok2str(names, "", (int)proc));
		if ((dp = parsereq(rp, length)) == NULL)
			return NULL;
		// These calls start with a handle, and only that is shown, even where more arguments
		// follow, as the new attributes of a setattr do.
		return parsefh(dp, v3);
	}
	case NFSPROC_LOOKUP:
	case NFSPROC_CREATE:
	case NFSPROC_MKDIR:
	case NFSPROC_REMOVE:
	case NFSPROC_RMDIR: {
		static constexpr struct tok names[] = {
			{NFSPROC_LOOKUP, " lookup"},
			{NFSPROC_CREATE, " create"},
			{NFSPROC_MKDIR, " mkdir"},
			{NFSPROC_REMOVE, " remove"},
			{NFSPROC_RMDIR, " rmdir"},
			{0, NULL},
		};
		nd_printf("%s", tok2str(names, "", (int)proc));
		if ((dp = parsereq(rp, length)) == NULL)
			return NULL;
		// Handle and name identify the entry; the attributes that create and mkdir send after them
		// are not decoded.
		return parsefhn(dp, v3);
	}
	case NFSPROC_ACCESS:
		nd_printf(" access");
		if ((dp = parsereq(rp, length)) == NULL || (dp = parsefh(dp, v3)) == NULL)
			return NULL;
		NEED(dp, 1);
		print_access(W(dp, 0));
		return dp + 4;
	case NFSPROC_READ:
		nd_printf(" read");
		if ((dp = parsereq(rp, length)) == NULL || (dp = parsefh(dp, v3)) == NULL)
			return NULL;
		// Version 3 sends a 64-bit offset in words 0 and 1 and the count in word 2; version 2 has
		// a 32-bit offset and then the count.
		if (v3) {
			NEED(dp, 3);
			nd_printf(" %u bytes @ %" PRIu64, W(dp, 2), w64(dp, 0));
		} else {
			NEED(dp, 2);
			nd_printf(" %u bytes @ %u", W(dp, 1), W(dp, 0));
		}
		// dp stays in front of the words just printed. The caller only tests for NULL, so the end
		// position is of no use.
		return dp;
	case NFSPROC_WRITE:
		nd_printf(" write");
		if ((dp = parsereq(rp, length)) == NULL || (dp = parsefh(dp, v3)) == NULL)
			return NULL;
		// Words 0 and 1 are the offset, 2 the count, 3 the write mode and 4 the length of the data
		// that follows. The data length is printed first, with the count in parentheses.
		if (v3) {
			NEED(dp, 5);
			nd_printf(" %u (%u) bytes @ %" PRIu64, W(dp, 4), W(dp, 2), w64(dp, 0));
			if (vflag)
				nd_printf(" <%s>", tok2str(nfsv3_writemodes, "#%d", (int)W(dp, 3)));
		} else {
			// Version 2 has four 32-bit words, the first and third of which are printed in
			// parentheses beside the offset and data length.
			NEED(dp, 4);
			nd_printf(" %u (%u) bytes @ %u (%u)", W(dp, 3), W(dp, 2), W(dp, 1), W(dp, 0));
		}
		return dp;
	case NFSPROC_SYMLINK:
		nd_printf(" symlink");
		if ((dp = parsereq(rp, length)) == NULL || (dp = parsefhn(dp, v3)) == NULL)
			return NULL;
		nd_printf(" ->");
		// Version 3 puts the attributes between the new name and the link's target, so they must
		// be parsed to find the target. They are printed after it, which is why they are kept in
		// sa3.
		if (v3 && (dp = parse_sattr3(dp, &sa3)) == NULL)
			return NULL;
		if ((dp = parsefn(dp)) == NULL)
			return NULL;
		if (v3 && vflag)
			print_sattr3(&sa3, vflag);
		return dp;
	case NFSPROC_MKNOD: {
		nd_printf(" mknod");
		if ((dp = parsereq(rp, length)) == NULL || (dp = parsefhn(dp, v3)) == NULL)
			return NULL;
		NEED(dp, 1);
		const uint32_t type = W(dp, 0);
		// Version 3 layout without a test: no version 2 number maps to this procedure. The
		// attributes follow the type word directly.
		if ((dp = parse_sattr3(dp + 4, &sa3)) == NULL)
			return NULL;
		nd_printf(" %s", tok2str(type2str, "unk-ft %d", (int)type));
		if (vflag) {
			// Only character and block devices have a major and a minor number behind the
			// attributes.
			if (type == NFCHR || type == NFBLK) {
				NEED(dp, 2);
				nd_printf(" %u/%u", W(dp, 0), W(dp, 1));
				dp += 8;
			}
			print_sattr3(&sa3, vflag);
		}
		return dp;
	}
	case NFSPROC_RENAME:
		nd_printf(" rename");
		if ((dp = parsereq(rp, length)) == NULL || (dp = parsefhn(dp, v3)) == NULL)
			return NULL;
		nd_printf(" ->");
		// The second handle and name give the destination; both pairs have the same layout.
		return parsefhn(dp, v3);
	case NFSPROC_LINK:
		nd_printf(" link");
		if ((dp = parsereq(rp, length)) == NULL || (dp = parsefh(dp, v3)) == NULL)
			return NULL;
		nd_printf(" ->");
		return parsefhn(dp, v3);
	case NFSPROC_READDIR:
		nd_printf(" readdir");
		if ((dp = parsereq(rp, length)) == NULL || (dp = parsefh(dp, v3)) == NULL)
			return NULL;
		if (v3) {
			// Version 3 sends a 64-bit cookie, the 8-byte cookie verifier and then the count in
			// word 4. Version 2 has just a cookie word and a count.
			NEED(dp, 5);
			nd_printf(" %u bytes @ %" PRId64, W(dp, 4), (int64_t)w64(dp, 0));
			if (vflag)
				nd_printf(" verf %08x%08x", W(dp, 2), W(dp, 3));
		} else {
			NEED(dp, 2);
			nd_printf(" %u bytes @ %d", W(dp, 1), (int)W(dp, 0));
		}
		return dp;
	case NFSPROC_READDIRPLUS:
		nd_printf(" readdirplus");
		if ((dp = parsereq(rp, length)) == NULL || (dp = parsefh(dp, v3)) == NULL)
			return NULL;
		// Five words are enough for the short line. The sixth, the maximum reply size, is required
		// only when -v prints it.
		NEED(dp, 5);
		nd_printf(" %u bytes @ %" PRId64, W(dp, 4), (int64_t)w64(dp, 0));
		if (vflag) {
			NEED(dp, 6);
			nd_printf(" max %u verf %08x%08x", W(dp, 5), W(dp, 2), W(dp, 3));
		}
		return dp;
	case NFSPROC_COMMIT:
		nd_printf(" commit");
		if ((dp = parsereq(rp, length)) == NULL || (dp = parsefh(dp, v3)) == NULL)
			return NULL;
		NEED(dp, 3);
		nd_printf(" %u bytes @ %" PRIu64, W(dp, 2), w64(dp, 0));
		return dp;
	default:
		nd_printf(" proc-%u", proc);
		// An unknown procedure is not a truncation, so a non-NULL pointer is returned and no
		// marker follows.
		return rp;
	}
}

// Prints a call and records it for its reply. The line opens with the addresses, where the xid
// takes the place of the client's port so that call and reply can be paired by eye.
void nfsreq_print(const u_char *bp, u_int length, const u_char *bp2, int family)
{
	const u_char *rp = bp;

	nfserr = 0;
	// Six words, from the xid to the procedure. The reads of the header below and in xid_map_enter
	// rely on this check.
	if (!have_bytes(rp, 24)) {
		nd_printf("%s", nfs_trunc());
		return;
	}
	char srcid[20], dstid[20];
	nd_snprintf(srcid, sizeof(srcid), "%u", get_be32(rp));
	if (!gndo->ndo_nflag)
		nd_snprintf(dstid, sizeof(dstid), "nfs");
	else
		nd_snprintf(dstid, sizeof(dstid), "%u", NFS_PORT);
	print_nfsaddr(bp2, family, srcid, dstid);
	nd_printf("%d", length);

	// Done before the arguments are decoded, so the reply can still be interpreted when the call
	// itself was cut short.
	xid_map_enter(rp, bp2, family);

	// Any version other than 3 is decoded as version 2. The range check keeps the index inside the
	// table, and larger numbers end up in the default case.
	const int v3 = get_be32(rp + 16) == 3;
	uint32_t proc = get_be32(rp + 20);
	if (!v3 && proc < 26)
		proc = nfsv3_procid[proc];

	if (nfsreq_args(proc, v3, rp, length) == NULL && !nfserr)
		nd_printf("%s", nfs_trunc());
}

/* ---- Replies ------------------------------------------------------------------ */

static const u_char *parserep(const u_char *rp, u_int length)
{
	/* the verifier after the reply status: flavour, length, body */
	if (!have_bytes(rp + 16, 4))
		return NULL;
	// The verifier's length is the fifth word, after xid, direction, reply status and flavour. An
	// empty verifier puts the accept status at rp + 20 and the results at rp + 24.
	uint32_t len = get_be32(rp + 16);
	if (len >= length)
		return NULL;
	const u_char *dp = rp + 20 + ((len + 3) & ~3u);
	NEED(dp, 1);
	uint32_t astat = W(dp, 0);
	// The server did not run the procedure, so there are no results. Setting nfserr lets NULL be
	// returned without a truncation marker after the reason.
	if (astat != 0) {
		nd_printf("%s", tok2str(accept_stat2str, " ar_stat %d", (int)astat));
		nfserr = 1;
		return NULL;
	}
	return dp + 4;
}

/* A status word; *er receives it.  NULL when it was not captured. */
static const u_char *parsestatus(const u_char *dp, uint32_t *er)
{
	// An error status still returns the position behind it, because several version 3 results
	// carry attributes after an error. Callers that want to stop must test *er themselves.
	NEED(dp, 1);
	const uint32_t errnum = W(dp, 0);
	if (er != NULL)
		*er = errnum;
	if (errnum != 0) {
		if (!gndo->ndo_qflag)
			nd_printf(" ERROR: %s", tok2str(status2str, "unk %d", (int)errnum));
		// Set even when -q suppresses the text, so the marker stays away from a reply that simply
		// ends after its error.
		nfserr = 1;
	}
	return dp + 4;
}

// Prints an attribute block in up to two stages and returns the position behind all of it. Type,
// mode, link count and owner are the same first five words in both versions; from the size on the
// layouts differ.
static const u_char *parsefattr(const u_char *dp, int verbose, int v3)
{
	NEED(dp, 5);
	if (verbose) {
		nd_printf(" %s %o ids %d/%d", tok2str(type2str, "unk-ft %d ", (int)W(dp, 0)), W(dp, 1),
		    (int)W(dp, 3), (int)W(dp, 4));
		// The size is two words in version 3 and one in version 2, hence the separate checks.
		if (v3) {
			NEED(dp, 7);
			nd_printf(" sz %" PRIu64, w64(dp, 5));
		} else {
			NEED(dp, 6);
			nd_printf(" sz %d", (int)W(dp, 5));
		}
	}
	if (verbose > 1) {
		if (v3) {
			// The times reach the last word of the block, index 20 here and 16 in version 2, so
			// the whole block must be captured.
			NEED(dp, NFSX_V3FATTR / 4);
			nd_printf(" nlink %d rdev %d/%d", (int)W(dp, 2), (int)W(dp, 9), (int)W(dp, 10));
			nd_printf(" fsid %" PRIx64, w64(dp, 11));
			nd_printf(" fileid %" PRIx64, w64(dp, 13));
			nd_printf(" a/m/ctime %u.%06u", W(dp, 15), W(dp, 16));
			nd_printf(" %u.%06u", W(dp, 17), W(dp, 18));
			nd_printf(" %u.%06u", W(dp, 19), W(dp, 20));
		} else {
			NEED(dp, NFSX_V2FATTR / 4);
			nd_printf(" nlink %d rdev %x fsid %x nodeid %x a/m/ctime", (int)W(dp, 2), W(dp, 7),
			    W(dp, 9), W(dp, 10));
			nd_printf(" %u.%06u", W(dp, 11), W(dp, 12));
			nd_printf(" %u.%06u", W(dp, 13), W(dp, 14));
			nd_printf(" %u.%06u", W(dp, 15), W(dp, 16));
		}
	}
	// The step is the full block size even when only five words were checked. A caller that goes
	// on reading has to check the new position.
	return dp + (v3 ? NFSX_V3FATTR : NFSX_V2FATTR);
}

// A status followed by attributes. An error gives NULL, and parsestatus has by then set nfserr,
// which keeps the marker away.
static const u_char *parseattrstat(const u_char *dp, int verbose, int v3)
{
	uint32_t er;
	if ((dp = parsestatus(dp, &er)) == NULL || er != 0)
		return NULL;
	return parsefattr(dp, verbose, v3);
}

// The version 2 result of lookup, create and mkdir: status, a handle of fixed size, then
// attributes.
static const u_char *parsediropres(const u_char *dp)
{
	uint32_t er;
	if ((dp = parsestatus(dp, &er)) == NULL || er != 0)
		return NULL;
	if ((dp = parsefh(dp, 0)) == NULL)
		return NULL;
	return parsefattr(dp, gndo->ndo_vflag, 0);
}

static const u_char *parselinkres(const u_char *dp, int v3);

static const u_char *parse_pre_op_attr(const u_char *dp, int verbose)
{
	NEED(dp, 1);
	// The attributes are optional. A zero flag means none were sent and only the flag word is
	// passed.
	if (W(dp, 0) == 0)
		return dp + 4;
	dp += 4;
	// Size, modification time and change time take two words each, 24 bytes in all. They are
	// required and skipped even when too little verbosity was asked for to print them.
	NEED(dp, 6);
	if (verbose > 1) {
		nd_printf(" sz %" PRIu64, w64(dp, 0));
		nd_printf(" mtime %u.%06u ctime %u.%06u", W(dp, 2), W(dp, 3), W(dp, 4), W(dp, 5));
	}
	return dp + 24;
}

static const u_char *parse_post_op_attr(const u_char *dp, int verbose)
{
	NEED(dp, 1);
	if (W(dp, 0) == 0)
		return dp + 4;
	// With attributes present the field takes 4 + 84 = 88 bytes.
	return parsefattr(dp + 4, verbose, 1);
}

// The state of an object before and after an operation. Both halves are optional on the wire, so
// the first has to be parsed to find the second, whatever the verbosity.
static const u_char *parse_wcc_data(const u_char *dp, int verbose)
{
	if (verbose > 1)
		nd_printf(" PRE:");
	if ((dp = parse_pre_op_attr(dp, verbose)) == NULL)
		return NULL;
	if (verbose)
		nd_printf(" POST:");
	return parse_post_op_attr(dp, verbose);
}

static const u_char *parsewccres(const u_char *dp, int verbose)
{
	// The status is not asked for, since the before and after attributes follow success and
	// failure alike.
	if ((dp = parsestatus(dp, NULL)) == NULL)
		return NULL;
	return parse_wcc_data(dp, verbose);
}

static const u_char *parselinkres(const u_char *dp, int v3)
{
	uint32_t er;
	if ((dp = parsestatus(dp, &er)) == NULL || er != 0)
		return NULL;
	// Version 3 places optional attributes between the status and the link's text; version 2 goes
	// straight to the text.
	if (v3 && (dp = parse_post_op_attr(dp, gndo->ndo_vflag)) == NULL)
		return NULL;
	nd_printf(" ");
	return parsefn(dp);
}

static const u_char *parsecreateopres(const u_char *dp, int verbose)
{
	uint32_t er;
	if ((dp = parsestatus(dp, &er)) == NULL)
		return NULL;
	// A failed creation returns no handle, only the attributes of the parent directory.
	if (er != 0)
		return parse_wcc_data(dp, verbose);
	NEED(dp, 1);
	// The handle is optional. Without one the decoding ends here, short of the attributes that
	// follow.
	if (W(dp, 0) == 0)
		return dp + 4;
	if ((dp = parsefh(dp + 4, 1)) == NULL)
		return NULL;
	// Further fields are parsed only if they are to be printed: the object's attributes at -v, the
	// directory's at -vv.
	if (verbose) {
		if ((dp = parse_post_op_attr(dp, verbose)) == NULL)
			return NULL;
		if (gndo->ndo_vflag > 1) {
			nd_printf(" dir attr:");
			dp = parse_wcc_data(dp, verbose);
		}
	}
	return dp;
}

static const u_char *parsestatfs(const u_char *dp, int v3)
{
	uint32_t er;
	if ((dp = parsestatus(dp, &er)) == NULL)
		return NULL;
	if (!v3 && er != 0)
		return NULL;
	if (gndo->ndo_qflag)
		return dp;
	if (v3) {
		if (gndo->ndo_vflag)
			nd_printf(" POST:");
		if ((dp = parse_post_op_attr(dp, gndo->ndo_vflag)) == NULL)
			return NULL;
		// Six 64-bit totals and one 32-bit word: 12 + 1 = 13 words, or the 52 bytes added below.
		// They are checked together even if only the first three totals are printed.
		NEED(dp, 13);
		nd_printf(" tbytes %" PRIu64 " fbytes %" PRIu64 " abytes %" PRIu64, w64(dp, 0),
		    w64(dp, 2), w64(dp, 4));
		if (gndo->ndo_vflag)
			nd_printf(" tfiles %" PRIu64 " ffiles %" PRIu64 " afiles %" PRIu64 " invar %u",
			    w64(dp, 6), w64(dp, 8), w64(dp, 10), W(dp, 12));
		return dp + 52;
	}
	NEED(dp, 5);
	nd_printf(" tsize %d bsize %d blocks %d bfree %d bavail %d", (int)W(dp, 0), (int)W(dp, 1),
	    (int)W(dp, 2), (int)W(dp, 3), (int)W(dp, 4));
	return dp + 20;
}

static const u_char *parserddires(const u_char *dp)
{
	uint32_t er;
	if ((dp = parsestatus(dp, &er)) == NULL || er != 0)
		return NULL;
	if (gndo->ndo_qflag)
		return dp;
	NEED(dp, 3);
	nd_printf(" offset %x size %d ", W(dp, 0), (int)W(dp, 1));
	if (W(dp, 2) != 0)
		nd_printf(" eof");
	return dp + 12;
}

static const u_char *parsev3rddirres(const u_char *dp, int verbose)
{
	uint32_t er;
	if ((dp = parsestatus(dp, &er)) == NULL)
		return NULL;
	if (gndo->ndo_vflag)
		nd_printf(" POST:");
	// The attributes come with an error too, so the status is acted on only after they have been
	// parsed.
	if ((dp = parse_post_op_attr(dp, verbose)) == NULL)
		return NULL;
	if (er != 0)
		return NULL;
	if (gndo->ndo_vflag) {
		// The 8-byte cookie verifier; the directory entries behind it are not decoded.
		NEED(dp, 2);
		nd_printf(" verf %08x%08x", W(dp, 0), W(dp, 1));
		dp += 8;
	}
	return dp;
}

static const u_char *parsefsinfo(const u_char *dp)
{
	uint32_t er;
	if ((dp = parsestatus(dp, &er)) == NULL)
		return NULL;
	if (gndo->ndo_vflag)
		nd_printf(" POST:");
	if ((dp = parse_post_op_attr(dp, gndo->ndo_vflag)) == NULL)
		return NULL;
	if (er != 0)
		return NULL;
	// Read limits are in words 0 to 2, write limits in 3 to 5, the preferred readdir size in 6,
	// the largest file size in 7 and 8, and the time granularity in 9 and 10. Word 11 is included
	// in the check and the step but not printed.
	NEED(dp, 12);
	nd_printf(" rtmax %u rtpref %u wtmax %u wtpref %u dtpref %u", W(dp, 0), W(dp, 1), W(dp, 3),
	    W(dp, 4), W(dp, 6));
	if (gndo->ndo_vflag) {
		nd_printf(" rtmult %u wtmult %u maxfsz %" PRIu64, W(dp, 2), W(dp, 5), w64(dp, 7));
		nd_printf(" delta %u.%06u ", W(dp, 9), W(dp, 10));
	}
	return dp + 48;
}

static const u_char *parsepathconf(const u_char *dp)
{
	uint32_t er;
	if ((dp = parsestatus(dp, &er)) == NULL)
		return NULL;
	if (gndo->ndo_vflag)
		nd_printf(" POST:");
	if ((dp = parse_post_op_attr(dp, gndo->ndo_vflag)) == NULL)
		return NULL;
	if (er != 0)
		return NULL;
	NEED(dp, 6);
	// Words 2 to 5 are booleans. A false one prints as an empty string.
	nd_printf(" linkmax %u namemax %u %s %s %s %s", W(dp, 0), W(dp, 1),
	    W(dp, 2) ? "notrunc" : "", W(dp, 3) ? "chownres" : "", W(dp, 4) ? "igncase" : "",
	    W(dp, 5) ? "keepcase" : "");
	return dp + 24;
}

/* The results of procedure `proc`; NULL when they end early. */
static const u_char *interp_reply(const u_char *rp, uint32_t proc, uint32_t vers, u_int length)
{
	const u_char *dp;
	uint32_t er;
	const int v3 = vers == 3;
	const int vflag = gndo->ndo_vflag;

	// The map holds the number as it was sent, so the translation made for the call is repeated
	// here.
	if (!v3 && proc < 26)
		proc = nfsv3_procid[proc];

	switch (proc) {
	case NFSPROC_NOOP:
		nd_printf(" nop");
		return rp;
	case NFSPROC_NULL:
		nd_printf(" null");
		return rp;
	case NFSPROC_GETATTR:
		nd_printf(" getattr");
		if ((dp = parserep(rp, length)) == NULL)
			return NULL;
		// Attributes are the whole point of this reply, so they are shown unless -q is given. The
		// argument is 0 or 1, which limits parsefattr to its first stage.
		return parseattrstat(dp, !gndo->ndo_qflag, v3);
	case NFSPROC_SETATTR:
		nd_printf(" setattr");
		if ((dp = parserep(rp, length)) == NULL)
			return NULL;
		if (v3)
			return parsewccres(dp, vflag);
		return parseattrstat(dp, !gndo->ndo_qflag, 0);
	case NFSPROC_LOOKUP:
		nd_printf(" lookup");
		if ((dp = parserep(rp, length)) == NULL)
			return NULL;
		if (!v3)
			return parsediropres(dp);
		if ((dp = parsestatus(dp, &er)) == NULL)
			return NULL;
		// The error text is already out and nfserr is set, so the pointer returned from here no
		// longer decides about a marker.
		if (er != 0) {
			/* the directory's attributes come with an error too */
			if (vflag > 1) {
				nd_printf(" post dattr:");
				dp = parse_post_op_attr(dp, vflag);
			}
			return dp;
		}
		// On success the handle comes first, then the object's attributes, then those of the
		// directory. The last are read only at -vv.
		if ((dp = parsefh(dp, v3)) == NULL || (dp = parse_post_op_attr(dp, vflag)) == NULL)
			return NULL;
		if (vflag > 1) {
			nd_printf(" post dattr:");
			dp = parse_post_op_attr(dp, vflag);
		}
		return dp;
	case NFSPROC_ACCESS:
		nd_printf(" access");
		if ((dp = parserep(rp, length)) == NULL || (dp = parsestatus(dp, &er)) == NULL)
			return NULL;
		if (vflag)
			nd_printf(" attr:");
		// Must come before the test of er: the attributes are sent with an error as well, while
		// the access word is sent only on success.
		if ((dp = parse_post_op_attr(dp, vflag)) == NULL)
			return NULL;
		if (er != 0)
			return NULL;
		NEED(dp, 1);
		nd_printf(" c %04x", W(dp, 0));
		return dp + 4;
	case NFSPROC_READLINK:
		nd_printf(" readlink");
		if ((dp = parserep(rp, length)) == NULL)
			return NULL;
		return parselinkres(dp, v3);
	case NFSPROC_READ:
		nd_printf(" read");
		if ((dp = parserep(rp, length)) == NULL)
			return NULL;
		// A version 2 read returns attributes and data, of which the attributes are shown. Version
		// 3 adds a byte count and an end-of-file flag, printed below.
		if (!v3)
			return parseattrstat(dp, vflag, 0);
		if ((dp = parsestatus(dp, &er)) == NULL ||
		    (dp = parse_post_op_attr(dp, vflag)) == NULL)
			return NULL;
		if (er != 0)
			return NULL;
		if (vflag) {
			NEED(dp, 2);
			nd_printf(" %u bytes", W(dp, 0));
			if (W(dp, 1) != 0)
				nd_printf(" EOF");
		}
		return dp;
	case NFSPROC_WRITE:
		nd_printf(" write");
		if ((dp = parserep(rp, length)) == NULL)
			return NULL;
		if (!v3)
			return parseattrstat(dp, vflag, v3);
		if ((dp = parsestatus(dp, &er)) == NULL || (dp = parse_wcc_data(dp, vflag)) == NULL)
			return NULL;
		if (er != 0)
			return NULL;
		if (vflag) {
			NEED(dp, 1);
			nd_printf(" %u bytes", W(dp, 0));
			// The word after the count tells how far the server has committed the data, in the
			// terms of nfsv3_writemodes.
			if (vflag > 1) {
				NEED(dp, 2);
				nd_printf(" <%s>", tok2str(nfsv3_writemodes, "#%d", (int)W(dp, 1)));
			}
		}
		return dp;
	case NFSPROC_CREATE:
	case NFSPROC_MKDIR:
		nd_printf(proc == NFSPROC_CREATE ? " create" : " mkdir");
		if ((dp = parserep(rp, length)) == NULL)
			return NULL;
		if (v3)
			return parsecreateopres(dp, vflag);
		return parsediropres(dp);
	case NFSPROC_SYMLINK:
		nd_printf(" symlink");
		if ((dp = parserep(rp, length)) == NULL)
			return NULL;
		if (v3)
			return parsecreateopres(dp, vflag);
		// er is read only after parsestatus has succeeded and set it, which the order of the &&
		// guarantees. The reply holds nothing but the status.
		return parsestatus(dp, &er) != NULL && er == 0 ? dp + 4 : NULL;
	case NFSPROC_MKNOD:
		nd_printf(" mknod");
		if ((dp = parserep(rp, length)) == NULL)
			return NULL;
		// Needs no version test, because no version 2 number leads to this case.
		return parsecreateopres(dp, vflag);
	case NFSPROC_REMOVE:
	case NFSPROC_RMDIR:
		nd_printf(proc == NFSPROC_REMOVE ? " remove" : " rmdir");
		if ((dp = parserep(rp, length)) == NULL)
			return NULL;
		if (v3)
			return parsewccres(dp, vflag);
		return parsestatus(dp, &er) != NULL && er == 0 ? dp + 4 : NULL;
	case NFSPROC_RENAME:
		nd_printf(" rename");
		if ((dp = parserep(rp, length)) == NULL || (dp = parsestatus(dp, &er)) == NULL)
			return NULL;
		// The source directory comes first, then the target directory. Both are sent with an error
		// too, so er is looked at last.
		if (v3 && vflag) {
			nd_printf(" from:");
			if ((dp = parse_wcc_data(dp, vflag)) == NULL)
				return NULL;
			nd_printf(" to:");
			if ((dp = parse_wcc_data(dp, vflag)) == NULL)
				return NULL;
		}
		// NULL after an error prints no marker, as nfserr is set by then.
		return er == 0 ? dp : NULL;
	case NFSPROC_LINK:
		nd_printf(" link");
		if ((dp = parserep(rp, length)) == NULL || (dp = parsestatus(dp, &er)) == NULL)
			return NULL;
		// The linked file has attributes from after the operation only; the directory has them
		// from before and after.
		if (v3 && vflag) {
			nd_printf(" file POST:");
			if ((dp = parse_post_op_attr(dp, vflag)) == NULL)
				return NULL;
			nd_printf(" dir:");
			if ((dp = parse_wcc_data(dp, vflag)) == NULL)
				return NULL;
		}
		return er == 0 ? dp : NULL;
	case NFSPROC_READDIR:
		nd_printf(" readdir");
		if ((dp = parserep(rp, length)) == NULL)
			return NULL;
		if (v3)
			return parsev3rddirres(dp, vflag);
		return parserddires(dp);
	case NFSPROC_READDIRPLUS:
		nd_printf(" readdirplus");
		if ((dp = parserep(rp, length)) == NULL)
			return NULL;
		return parsev3rddirres(dp, vflag);
	case NFSPROC_FSSTAT:
		nd_printf(" fsstat");
		if ((dp = parserep(rp, length)) == NULL)
			return NULL;
		return parsestatfs(dp, v3);
	case NFSPROC_FSINFO:
		nd_printf(" fsinfo");
		if ((dp = parserep(rp, length)) == NULL)
			return NULL;
		return parsefsinfo(dp);
	case NFSPROC_PATHCONF:
		nd_printf(" pathconf");
		if ((dp = parserep(rp, length)) == NULL)
			return NULL;
		return parsepathconf(dp);
	case NFSPROC_COMMIT:
		nd_printf(" commit");
		if ((dp = parserep(rp, length)) == NULL)
			return NULL;
		return parsewccres(dp, vflag);
	default:
		nd_printf(" proc-%u", proc);
		return rp;
	}
}

// Prints a reply, with the server on the left and the xid in place of the client's port. An
// accepted reply is decoded through the recorded call; a denied one explains itself.
void nfsreply_print(const u_char *bp, u_int length, const u_char *bp2, int family)
{
	const u_char *rp = bp;

	nfserr = 0;
	// The xid alone is enough for the address part, so that is printed before the reply status at
	// offset 8 is required.
	if (!have_bytes(rp, 4)) {
		nd_printf("%s", nfs_trunc());
		return;
	}
	char srcid[20], dstid[20];
	if (!gndo->ndo_nflag)
		nd_snprintf(srcid, sizeof(srcid), "nfs");
	else
		nd_snprintf(srcid, sizeof(srcid), "%u", NFS_PORT);
	nd_snprintf(dstid, sizeof(dstid), "%u", get_be32(rp));
	print_nfsaddr(bp2, family, srcid, dstid);

	if (!have_bytes(rp + 8, 4)) {
		nd_printf("%s", nfs_trunc());
		return;
	}
	const uint32_t reply_stat = get_be32(rp + 8);
	switch (reply_stat) {
	case 0: {
		nd_printf("reply ok %u", length);
		uint32_t proc, vers;
		// The order matters: proc and vers are set only if the call was found. If it was not, the
		// line ends after the length, without a marker.
		if (xid_map_find(rp, bp2, family, &proc, &vers) &&
		    interp_reply(rp, proc, vers, length) == NULL && !nfserr)
			nd_printf("%s", nfs_trunc());
		return;
	}
	case 1: {
		nd_printf("reply ERR %u: ", length);
		if (!have_bytes(rp + 12, 4)) {
			nd_printf("%s", nfs_trunc());
			return;
		}
		// 0 means an RPC version mismatch, followed by the lowest and highest supported version; 1
		// means an authentication failure, followed by its reason.
		const uint32_t rstat = get_be32(rp + 12);
		switch (rstat) {
		case 0:
			if (!have_bytes(rp + 16, 8)) {
				nd_printf("%s", nfs_trunc());
				return;
			}
			nd_printf("RPC Version mismatch (%u-%u)", get_be32(rp + 16), get_be32(rp + 20));
			return;
		case 1:
			if (!have_bytes(rp + 16, 4)) {
				nd_printf("%s", nfs_trunc());
				return;
			}
			nd_printf("Auth %s",
			    tok2str(auth_stat2str, "Invalid failure code %u", (int)get_be32(rp + 16)));
			return;
		default:
			nd_printf("Unknown reason for rejecting rpc message %u", rstat);
			return;
		}
	}
	default:
		nd_printf("reply Unknown rpc response code=%u %u", reply_stat, length);
		return;
	}
}

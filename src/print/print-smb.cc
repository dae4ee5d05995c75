/*
 * SMB messages (the CIFS protocol of MS-CIFS): the header, every command's
 * parameter words and data in the field-format language, the commands that
 * need printers of their own (dialect negotiation, session setup, locking,
 * transactions), transaction-2 subcommands and the browser and LAN manager
 * payloads of transactions.  Printed in full at -vv only.
 */
#include <string.h>

#include "print/smb.h"

/* ---- Command tables -------------------------------------------------------- */

struct smbdescript {
	const char *req_f1;
	const char *req_f2;
	const char *rep_f1;
	const char *rep_f2;
	void (*fn)(const u_char *, const u_char *, const u_char *, const u_char *);
};

struct smbdescriptint {
	const char *req_f1;
	const char *req_f2;
	const char *rep_f1;
	const char *rep_f2;
	void (*fn)(const u_char *, const u_char *, u_int, u_int);
};

struct smbfns {
	int id;
	const char *name;
	int flags;
	struct smbdescript descript;
};

struct smbfnsint {
	int id;
	const char *name;
	int flags;
	struct smbdescriptint descript;
};

#define FLG_CHAIN 1 /* an AndX command: the first word names the next */

#define DEFDESCRIPT {NULL, NULL, NULL, NULL, NULL}

static void print_negprot(const u_char *, const u_char *, const u_char *, const u_char *);
static void print_sesssetup(const u_char *, const u_char *, const u_char *, const u_char *);
static void print_lockingandx(const u_char *, const u_char *, const u_char *, const u_char *);
static void print_trans(const u_char *, const u_char *, const u_char *, const u_char *);
static void print_trans2(const u_char *, const u_char *, const u_char *, const u_char *);
static void trans2_findfirst(const u_char *, const u_char *, u_int, u_int);
static void trans2_qfsinfo(const u_char *, const u_char *, u_int, u_int);

/* The first row answers for every code without one. */
static const struct smbfns smb_fns[] = {
	{-1, "SMBunknown", 0, DEFDESCRIPT},
	{0x00, "SMBmkdir", 0, {NULL, "Path=[Z]\n", NULL, NULL, NULL}},
	{0x01, "SMBrmdir", 0, {NULL, "Path=[Z]\n", NULL, NULL, NULL}},
	{0x02, "SMBopen", 0, {"Mode=[w]\nAttribute=[A]\n", "Path=[Z]\n", "Handle=[d]\nOAttrib=[A]\nTime=[T2]Size=[D]\nAccess=[w]\n", NULL, NULL}},
	{0x03, "SMBcreate", 0, {"Attrib=[A]\nTime=[T2]", "Path=[Z]\n", "Handle=[d]\n", NULL, NULL}},
	{0x04, "SMBclose", 0, {"Handle=[d]\nTime=[T2]", NULL, NULL, NULL, NULL}},
	{0x05, "SMBflush", 0, {"Handle=[d]\n", NULL, NULL, NULL, NULL}},
	{0x06, "SMBunlink", 0, {"Attrib=[A]\n", "Path=[Z]\n", NULL, NULL, NULL}},
	{0x07, "SMBmv", 0, {"Attrib=[A]\n", "OldPath=[Z]\nNewPath=[Z]\n", NULL, NULL, NULL}},
	{0x08, "SMBgetatr", 0, {NULL, "Path=[Z]\n", "Attribute=[A]\nTime=[T2]Size=[D]\nRes=([w,w,w,w,w])\n", NULL, NULL}},
	{0x09, "SMBsetatr", 0, {"Attribute=[A]\nTime=[T2]Res=([w,w,w,w,w])\n", "Path=[Z]\n", NULL, NULL, NULL}},
	{0x0a, "SMBread", 0, {"Handle=[d]\nByteCount=[d]\nOffset=[D]\nCountLeft=[d]\n", NULL, "Count=[d]\nRes=([w,w,w,w])\n", NULL, NULL}},
	{0x0b, "SMBwrite", 0, {"Handle=[d]\nByteCount=[d]\nOffset=[D]\nCountLeft=[d]\n", NULL, "Count=[d]\n", NULL, NULL}},
	{0x0c, "SMBlock", 0, {"Handle=[d]\nCount=[D]\nOffset=[D]\n", NULL, NULL, NULL, NULL}},
	{0x0d, "SMBunlock", 0, {"Handle=[d]\nCount=[D]\nOffset=[D]\n", NULL, NULL, NULL, NULL}},
	{0x0e, "SMBctemp", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0x0f, "SMBmknew", 0, {"Attrib=[A]\nTime=[T2]", "Path=[Z]\n", "Handle=[d]\n", NULL, NULL}},
	{0x10, "SMBchkpth", 0, {NULL, "Path=[Z]\n", NULL, NULL, NULL}},
	{0x11, "SMBexit", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0x12, "SMBlseek", 0, {"Handle=[d]\nMode=[w]\nOffset=[D]\n", "Offset=[D]\n", NULL, NULL, NULL}},
	{0x13, "SMBlockread", 0, {"Handle=[d]\nByteCount=[d]\nOffset=[D]\nCountLeft=[d]\n", NULL, "Count=[d]\nRes=([w,w,w,w])\n", NULL, NULL}},
	{0x14, "SMBwriteunlock", 0, {"Handle=[d]\nByteCount=[d]\nOffset=[D]\nCountLeft=[d]\n", NULL, "Count=[d]\n", NULL, NULL}},
	{0x1a, "SMBreadbraw", 0, {"Handle=[d]\nOffset=[D]\nMaxCount=[d]\nMinCount=[d]\nTimeOut=[D]\nRes=[d]\n", NULL, NULL, NULL, NULL}},
	{0x1b, "SMBreadBmpx", 0, {"Handle=[d]\nOffset=[D]\nMaxCount=[d]\nMinCount=[d]\nTimeOut=[D]\nRes=[w]\n", NULL, "Offset=[D]\nTotCount=[d]\nRemaining=[d]\nRes=([w,w])\nDataSize=[d]\nDataOff=[d]\n", NULL, NULL}},
	{0x1c, "SMBreadBs", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0x1d, "SMBwritebraw", 0, {"Handle=[d]\nTotalCount=[d]\nRes=[w]\nOffset=[D]\nTimeOut=[D]\nWMode=[w]\nRes2=[W]\n|DataSize=[d]\nDataOff=[d]\n", NULL, "WriteRawAck", NULL, NULL}},
	{0x1e, "SMBwriteBmpx", 0, {"Handle=[d]\nTotCount=[d]\nRes=[w]\nOffset=[D]\nTimeOut=[D]\nWMode=[w]\nRes2=[W]\nDataSize=[d]\nDataOff=[d]\n", NULL, "Remaining=[d]\n", NULL, NULL}},
	{0x1f, "SMBwriteBs", 0, {"Handle=[d]\nTotCount=[d]\nOffset=[D]\nRes=[W]\nDataSize=[d]\nDataOff=[d]\n", NULL, "Count=[d]\n", NULL, NULL}},
	{0x20, "SMBwritec", 0, {NULL, NULL, "Count=[d]\n", NULL, NULL}},
	{0x22, "SMBsetattrE", 0, {"Handle=[d]\nCreationTime=[T2]AccessTime=[T2]ModifyTime=[T2]", NULL, NULL, NULL, NULL}},
	{0x23, "SMBgetattrE", 0, {"Handle=[d]\n", NULL, "CreationTime=[T2]AccessTime=[T2]ModifyTime=[T2]Size=[D]\nAllocSize=[D]\nAttribute=[A]\n", NULL, NULL}},
	{0x24, "SMBlockingX", FLG_CHAIN, {NULL, NULL, NULL, NULL, print_lockingandx}},
	{0x25, "SMBtrans", 0, {NULL, NULL, NULL, NULL, print_trans}},
	{0x26, "SMBtranss", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0x27, "SMBioctl", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0x28, "SMBioctls", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0x29, "SMBcopy", 0, {"TreeID2=[d]\nOFun=[w]\nFlags=[w]\n", "Path=[S]\nNewPath=[S]\n", "CopyCount=[d]\n", "|ErrStr=[S]\n", NULL}},
	{0x2a, "SMBmove", 0, {"TreeID2=[d]\nOFun=[w]\nFlags=[w]\n", "Path=[S]\nNewPath=[S]\n", "MoveCount=[d]\n", "|ErrStr=[S]\n", NULL}},
	{0x2b, "SMBecho", 0, {"ReverbCount=[d]\n", NULL, "SequenceNum=[d]\n", NULL, NULL}},
	{0x2c, "SMBwriteclose", 0, {"Handle=[d]\nCount=[d]\nOffset=[D]\nTime=[T2]Res=([w,w,w,w,w,w])", NULL, "Count=[d]\n", NULL, NULL}},
	{0x2d, "SMBopenX", FLG_CHAIN, {"Com2=[w]\nOff2=[d]\nFlags=[w]\nMode=[w]\nSearchAttrib=[A]\nAttrib=[A]\nTime=[T2]OFun=[w]\nSize=[D]\nTimeOut=[D]\nRes=[W]\n", "Path=[S]\n", "Com2=[w]\nOff2=[d]\nHandle=[d]\nAttrib=[A]\nTime=[T2]Size=[D]\nAccess=[w]\nType=[w]\nState=[w]\nAction=[w]\nFileID=[W]\nRes=[w]\n", NULL, NULL}},
	{0x2e, "SMBreadX", FLG_CHAIN, {"Com2=[w]\nOff2=[d]\nHandle=[d]\nOffset=[D]\nMaxCount=[d]\nMinCount=[d]\nTimeOut=[D]\nCountLeft=[d]\n", NULL, "Com2=[w]\nOff2=[d]\nRemaining=[d]\nRes=[W]\nDataSize=[d]\nDataOff=[d]\nRes=([w,w,w,w])\n", NULL, NULL}},
	{0x2f, "SMBwriteX", FLG_CHAIN, {"Com2=[w]\nOff2=[d]\nHandle=[d]\nOffset=[D]\nTimeOut=[D]\nWMode=[w]\nCountLeft=[d]\nRes=[w]\nDataSize=[d]\nDataOff=[d]\n", NULL, "Com2=[w]\nOff2=[d]\nCount=[d]\nRemaining=[d]\nRes=[W]\n", NULL, NULL}},
	{0x32, "SMBtrans2", 0, {NULL, NULL, NULL, NULL, print_trans2}},
	{0x33, "SMBtranss2", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0x34, "SMBfindclose", 0, {"Handle=[d]\n", NULL, NULL, NULL, NULL}},
	{0x35, "SMBfindnclose", 0, {"Handle=[d]\n", NULL, NULL, NULL, NULL}},
	{0x70, "SMBtcon", 0, {NULL, "Path=[Z]\nPassword=[Z]\nDevice=[Z]\n", "MaxXmit=[d]\nTreeId=[d]\n", NULL, NULL}},
	{0x71, "SMBtdis", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0x72, "SMBnegprot", 0, {NULL, NULL, NULL, NULL, print_negprot}},
	{0x73, "SMBsesssetupX", FLG_CHAIN, {NULL, NULL, NULL, NULL, print_sesssetup}},
	{0x74, "SMBulogoffX", FLG_CHAIN, {NULL, NULL, NULL, NULL, NULL}},
	{0x75, "SMBtconX", FLG_CHAIN, {"Com2=[w]\nOff2=[d]\nFlags=[w]\nPassLen=[d]\nPasswd&Path&Device=\n", NULL, "Com2=[w]\nOff2=[d]\n", "ServiceType=[R]\n", NULL}},
	{0x80, "SMBdskattr", 0, {NULL, NULL, "TotalUnits=[d]\nBlocksPerUnit=[d]\nBlockSize=[d]\nFreeUnits=[d]\nMedia=[w]\n", NULL, NULL}},
	{0x81, "SMBsearch", 0, {"Count=[d]\nAttrib=[A]\n", "Path=[Z]\nBlkType=[B]\nBlkLen=[d]\n|Res1=[B]\nMask=[s11]\nSrv1=[B]\nDirIndex=[d]\nSrv2=[w]\nRes2=[W]\n", "Count=[d]\n", "BlkType=[B]\nBlkLen=[d]\n*\nRes1=[B]\nMask=[s11]\nSrv1=[B]\nDirIndex=[d]\nSrv2=[w]\nRes2=[W]\nAttrib=[a]\nTime=[T1]Size=[D]\nName=[s13]\n", NULL}},
	{0x82, "SMBffirst", 0, {"Count=[d]\nAttrib=[A]\n", "Path=[Z]\nBlkType=[B]\nBlkLen=[d]\n|Res1=[B]\nMask=[s11]\nSrv1=[B]\nDirIndex=[d]\nSrv2=[w]\n", "Count=[d]\n", "BlkType=[B]\nBlkLen=[d]\n*\nRes1=[B]\nMask=[s11]\nSrv1=[B]\nDirIndex=[d]\nSrv2=[w]\nRes2=[W]\nAttrib=[a]\nTime=[T1]Size=[D]\nName=[s13]\n", NULL}},
	{0x83, "SMBfunique", 0, {"Count=[d]\nAttrib=[A]\n", "Path=[Z]\nBlkType=[B]\nBlkLen=[d]\n|Res1=[B]\nMask=[s11]\nSrv1=[B]\nDirIndex=[d]\nSrv2=[w]\n", "Count=[d]\n", "BlkType=[B]\nBlkLen=[d]\n*\nRes1=[B]\nMask=[s11]\nSrv1=[B]\nDirIndex=[d]\nSrv2=[w]\nRes2=[W]\nAttrib=[a]\nTime=[T1]Size=[D]\nName=[s13]\n", NULL}},
	{0x84, "SMBfclose", 0, {"Count=[d]\nAttrib=[A]\n", "Path=[Z]\nBlkType=[B]\nBlkLen=[d]\n|Res1=[B]\nMask=[s11]\nSrv1=[B]\nDirIndex=[d]\nSrv2=[w]\n", "Count=[d]\n", "BlkType=[B]\nBlkLen=[d]\n*\nRes1=[B]\nMask=[s11]\nSrv1=[B]\nDirIndex=[d]\nSrv2=[w]\nRes2=[W]\nAttrib=[a]\nTime=[T1]Size=[D]\nName=[s13]\n", NULL}},
	{0xa0, "SMBnttrans", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0xa1, "SMBnttranss", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0xa2, "SMBntcreateX", FLG_CHAIN, {"Com2=[w]\nOff2=[d]\nRes=[b]\nNameLen=[ld]\nFlags=[W]\nRootDirectoryFid=[D]\nAccessMask=[W]\nAllocationSize=[L]\nExtFileAttributes=[W]\nShareAccess=[W]\nCreateDisposition=[W]\nCreateOptions=[W]\nImpersonationLevel=[W]\nSecurityFlags=[b]\n", "Path=[C]\n", "Com2=[w]\nOff2=[d]\nOplockLevel=[b]\nFid=[d]\nCreateAction=[W]\nCreateTime=[T3]LastAccessTime=[T3]LastWriteTime=[T3]ChangeTime=[T3]ExtFileAttributes=[W]\nAllocationSize=[L]\nEndOfFile=[L]\nFileType=[w]\nDeviceState=[w]\nDirectory=[b]\n", NULL, NULL}},
	{0xa4, "SMBntcancel", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0xc0, "SMBsplopen", 0, {"SetupLen=[d]\nMode=[w]\n", "Ident=[Z]\n", "Handle=[d]\n", NULL, NULL}},
	{0xc1, "SMBsplwr", 0, {"Handle=[d]\n", NULL, NULL, NULL, NULL}},
	{0xc2, "SMBsplclose", 0, {"Handle=[d]\n", NULL, NULL, NULL, NULL}},
	{0xc3, "SMBsplretq", 0, {"MaxCount=[d]\nStartIndex=[d]\n", NULL, "Count=[d]\nIndex=[d]\n", "*Time=[T2]Status=[B]\nJobID=[d]\nSize=[D]\nRes=[B]Name=[s16]\n", NULL}},
	{0xd0, "SMBsends", 0, {NULL, "Source=[Z]\nDest=[Z]\n", NULL, NULL, NULL}},
	{0xd1, "SMBsendb", 0, {NULL, "Source=[Z]\nDest=[Z]\n", NULL, NULL, NULL}},
	{0xd2, "SMBfwdname", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0xd3, "SMBcancelf", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0xd4, "SMBgetmac", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0xd5, "SMBsendstrt", 0, {NULL, "Source=[Z]\nDest=[Z]\n", "GroupID=[d]\n", NULL, NULL}},
	{0xd6, "SMBsendend", 0, {"GroupID=[d]\n", NULL, NULL, NULL, NULL}},
	{0xd7, "SMBsendtxt", 0, {"GroupID=[d]\n", NULL, NULL, NULL, NULL}},
	{-1, "SMBsetdir", 0, {NULL, "Path=[Z]\n", NULL, NULL, NULL}},
};

static const struct smbfnsint trans2_fns[] = {
	{0x00, "TRANSACT2_OPEN", 0, {"Flags2=[w]\nMode=[w]\nSearchAttrib=[A]\nAttrib=[A]\nTime=[T2]\nOFun=[w]\nSize=[D]\nRes=([w, w, w, w, w])\nPath=[S]", NULL, "Handle=[d]\nAttrib=[A]\nTime=[T2]\nSize=[D]\nAccess=[w]\nType=[w]\nState=[w]\nAction=[w]\nInode=[W]\nOffErr=[d]\n|EALength=[d]\n", NULL, NULL}},
	{0x01, "TRANSACT2_FINDFIRST", 0, {NULL, NULL, NULL, NULL, trans2_findfirst}},
	{0x02, "TRANSACT2_FINDNEXT", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0x03, "TRANSACT2_QFSINFO", 0, {NULL, NULL, NULL, NULL, trans2_qfsinfo}},
	{0x04, "TRANSACT2_SETFSINFO", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0x05, "TRANSACT2_QPATHINFO", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0x06, "TRANSACT2_SETPATHINFO", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0x07, "TRANSACT2_QFILEINFO", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0x08, "TRANSACT2_SETFILEINFO", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0x09, "TRANSACT2_FSCTL", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0x0a, "TRANSACT2_IOCTL", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0x0b, "TRANSACT2_FINDNOTIFYFIRST", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0x0c, "TRANSACT2_FINDNOTIFYNEXT", 0, {NULL, NULL, NULL, NULL, NULL}},
	{0x0d, "TRANSACT2_MKDIR", 0, {NULL, NULL, NULL, NULL, NULL}},
};

static const struct smbfns *smbfind(int id)
{
	for (const struct smbfns &f : smb_fns)
		if (f.id == id)
			return &f;
	return &smb_fns[0];
}

static const struct smbfnsint *smbfindint(int id)
{
	for (const struct smbfnsint &f : trans2_fns)
		if (f.id == id)
			return &f;
	return &trans2_fns[0];
}

/* The subcommand and information level of the last transaction-2 request. */
static const struct smbfnsint *last_trans2 = &trans2_fns[0];
static u_int last_qfsinfo_level;

#define CHECK(p, n)                        \
	do {                               \
		if (!have_bytes((p), (n))) \
			goto trunc;        \
	} while (0)

static const u_char *min_ptr(const u_char *a, const u_char *b)
{
	return a < b ? a : b;
}

/* ---- Transaction payloads ----------------------------------------------------- */

static void print_browse(const u_char *param, u_int paramlen, const u_char *data, u_int datalen)
{
	const u_char *maxbuf = data + datalen;

	CHECK(data, 1);
	smb_fdata(param, "BROWSE PACKET\n|Param ", param + paramlen, unicodestr);

	switch (data[0]) {
	case 0x01:
		smb_fdata(data, "BROWSE PACKET:\nType=[B] (HostAnnouncement)\nUpdateCount=[w]\nRes1=[B]\nAnnounceInterval=[d]\nName=[n2]\nMajorVersion=[B]\nMinorVersion=[B]\nServerType=[W]\nElectionVersion=[w]\nBrowserConstant=[w]\n", maxbuf, unicodestr);
		break;
	case 0x02:
		smb_fdata(data, "BROWSE PACKET:\nType=[B] (AnnouncementRequest)\nFlags=[B]\nReplySystemName=[S]\n", maxbuf, unicodestr);
		break;
	case 0x08:
		smb_fdata(data, "BROWSE PACKET:\nType=[B] (ElectionFrame)\nElectionVersion=[B]\nOSSummary=[W]\nUptime=[(W, W)]\nServerName=[S]\n", maxbuf, unicodestr);
		break;
	case 0x09:
		smb_fdata(data, "BROWSE PACKET:\nType=[B] (GetBackupList)\nListCount?=[B]\nToken=[W]\n", maxbuf, unicodestr);
		break;
	case 0x0a:
		smb_fdata(data, "BROWSE PACKET:\nType=[B] (BackupListResponse)\nServerCount?=[B]\nToken=[W]\n*Name=[S]\n", maxbuf, unicodestr);
		break;
	case 0x0b:
		smb_fdata(data, "BROWSE PACKET:\nType=[B] (BecomeBackupBrowser)\nName=[S]\n", maxbuf, unicodestr);
		break;
	case 0x0c:
		smb_fdata(data, "BROWSE PACKET:\nType=[B] (WorkgroupAnnouncement)\nUpdateCount=[w]\nRes1=[B]\nAnnounceInterval=[d]\nName=[n2]\nMajorVersion=[B]\nMinorVersion=[B]\nServerType=[W]\nCommentPointer=[W]\nServerName=[S]\n", maxbuf, unicodestr);
		break;
	case 0x0d:
		smb_fdata(data, "BROWSE PACKET:\nType=[B] (MasterAnnouncement)\nMasterName=[S]\n", maxbuf, unicodestr);
		break;
	case 0x0e:
		smb_fdata(data, "BROWSE PACKET:\nType=[B] (ResetBrowser)\nOptions=[B]\n", maxbuf, unicodestr);
		break;
	case 0x0f:
		smb_fdata(data, "BROWSE PACKET:\nType=[B] (LocalMasterAnnouncement)\nUpdateCount=[w]\nRes1=[B]\nAnnounceInterval=[d]\nName=[n2]\nMajorVersion=[B]\nMinorVersion=[B]\nServerType=[W]\nElectionVersion=[w]\nBrowserConstant=[w]\n", maxbuf, unicodestr);
		break;
	default:
		smb_fdata(data, "Unknown Browser Frame ", maxbuf, unicodestr);
		break;
	}
	return;
trunc:
	nd_printf(SMB_TRUNC);
}

static void print_ipc(const u_char *param, u_int paramlen, const u_char *data, u_int datalen)
{
	if (paramlen)
		smb_fdata(param, "Command=[w]\nStr1=[S]\nStr2=[S]\n", param + paramlen, unicodestr);
	if (datalen)
		smb_fdata(data, "IPC ", data + datalen, unicodestr);
}

/* ---- Transaction-2 subcommands -------------------------------------------------- */

static void trans2_findfirst(const u_char *param, const u_char *data, u_int pcnt, u_int dcnt)
{
	const char *fmt = smb_request ?
	    "Attribute=[A]\nSearchCount=[d]\nFlags=[w]\nLevel=[dP4]\nFile=[S]\n" :
	    "Handle=[w]\nCount=[d]\nEOS=[w]\nEoffset=[d]\nLastNameOfs=[w]\n";
	const u_char *w = smb_fdata(param, fmt, param + pcnt, unicodestr);
	if (w == NULL)
		return;
	if (dcnt) {
		nd_printf("data:\n");
		print_data(data, (int)dcnt);
	}
}

static void trans2_qfsinfo(const u_char *param, const u_char *data, u_int pcnt, u_int dcnt)
{
	if (smb_request) {
		if (!have_bytes(param, 2)) {
			nd_printf(SMB_TRUNC);
			return;
		}
		last_qfsinfo_level = get_le16(param);
		smb_fdata(param, "InfoLevel=[d]\n", param + pcnt, unicodestr);
	} else {
		const char *fmt;
		switch (last_qfsinfo_level) {
		case 1:
			fmt = "idFileSystem=[W]\nSectorUnit=[D]\nUnit=[D]\nAvail=[D]\nSectorSize=[d]\n";
			break;
		case 2:
			fmt = "CreationTime=[T2]VolNameLength=[lb]\nVolumeLabel=[c]\n";
			break;
		case 0x105:
			fmt = "Capabilities=[W]\nMaxFileLen=[D]\nVolNameLen=[lD]\nVolume=[C]\n";
			break;
		default:
			fmt = "UnknownLevel\n";
			break;
		}
		if (smb_fdata(data, fmt, data + dcnt, unicodestr) == NULL)
			return;
	}
	if (dcnt) {
		nd_printf("data:\n");
		print_data(data, (int)dcnt);
	}
}

/* ---- Special command printers ------------------------------------------------------ */

static void print_trans2(const u_char *words, const u_char *dat, const u_char *buf,
    const u_char *maxbuf)
{
	static const struct smbfnsint *fn = &trans2_fns[0];
	const u_char *data, *param;
	const u_char *w = words + 1;
	u_int pcnt, dcnt;

	CHECK(words, 1);
	if (smb_request) {
		CHECK(w, 15 * 2);
		pcnt = get_le16(w + 9 * 2);
		param = buf + get_le16(w + 10 * 2);
		dcnt = get_le16(w + 11 * 2);
		data = buf + get_le16(w + 12 * 2);
		fn = smbfindint(get_le16(w + 14 * 2));
		last_trans2 = fn;
	} else {
		fn = last_trans2;
		if (words[0] == 0) {
			nd_printf("%s\n", fn->name);
			nd_printf("Trans2Interim\n");
			return;
		}
		CHECK(w, 8 * 2);
		pcnt = get_le16(w + 3 * 2);
		param = buf + get_le16(w + 4 * 2);
		dcnt = get_le16(w + 6 * 2);
		data = buf + get_le16(w + 7 * 2);
	}

	nd_printf("%s param_length=%d data_length=%d\n", fn->name, pcnt, dcnt);

	if (smb_request) {
		if (words[0] == 8) {
			smb_fdata(words + 1, "Trans2Secondary\nTotParam=[d]\nTotData=[d]\nParamCnt=[d]\nParamOff=[d]\nParamDisp=[d]\nDataCnt=[d]\nDataOff=[d]\nDataDisp=[d]\nHandle=[d]\n",
			    min_ptr(words + 1 + 2 * words[0], maxbuf), unicodestr);
			return;
		}
		smb_fdata(words + 1, "TotParam=[d]\nTotData=[d]\nMaxParam=[d]\nMaxData=[d]\nMaxSetup=[b][P1]\nFlags=[w]\nTimeOut=[D]\nRes1=[w]\nParamCnt=[d]\nParamOff=[d]\nDataCnt=[d]\nDataOff=[d]\nSetupCnt=[b][P1]\n",
		    min_ptr(words + 1 + 14 * 2, maxbuf), unicodestr);
	} else {
		smb_fdata(words + 1, "TotParam=[d]\nTotData=[d]\nRes1=[w]\nParamCnt=[d]\nParamOff=[d]\nParamDisp[d]\nDataCnt=[d]\nDataOff=[d]\nDataDisp=[d]\nSetupCnt=[b][P1]\n",
		    min_ptr(words + 1 + 10 * 2, maxbuf), unicodestr);
	}

	{
		CHECK(dat, 2);
		const u_int bcc = get_le16(dat);
		nd_printf("smb_bcc=%u\n", bcc);
	}
	if (fn->descript.fn != NULL) {
		fn->descript.fn(param, data, pcnt, dcnt);
	} else {
		/* a reply's blocks are laid out by the subcommand's reply formats */
		const char *pfmt = smb_request ? fn->descript.req_f1 : fn->descript.rep_f1;
		const char *dfmt = smb_request ? fn->descript.req_f2 : fn->descript.rep_f2;
		smb_fdata(param, pfmt ? pfmt : "Parameters=\n", min_ptr(param + pcnt, maxbuf),
		    unicodestr);
		smb_fdata(data, dfmt ? dfmt : "Data=\n", min_ptr(data + dcnt, maxbuf), unicodestr);
	}
	return;
trunc:
	nd_printf(SMB_TRUNC);
}

/* True when the captured bytes at p are the text s (and its terminator). */
static int name_is(const u_char *p, const u_char *maxbuf, const char *s)
{
	const size_t n = strlen(s) + 1;
	if (p > maxbuf || (size_t)(maxbuf - p) < n || !have_bytes(p, n))
		return 0;
	return memcmp(p, s, n) == 0;
}

static void print_trans(const u_char *words, const u_char *data1, const u_char *buf,
    const u_char *maxbuf)
{
	u_int bcc;
	const char *f1, *f2, *f3, *f4;
	const u_char *data, *param;
	const u_char *w = words + 1;
	u_int datalen, paramlen;

	if (smb_request) {
		CHECK(w, 14 * 2);
		paramlen = get_le16(w + 9 * 2);
		param = buf + get_le16(w + 10 * 2);
		datalen = get_le16(w + 11 * 2);
		data = buf + get_le16(w + 12 * 2);
		f1 = "TotParamCnt=[d] \nTotDataCnt=[d] \nMaxParmCnt=[d] \nMaxDataCnt=[d]\nMaxSCnt=[d] \nTransFlags=[w] \nRes1=[w] \nRes2=[w] \nRes3=[w]\nParamCnt=[d] \nParamOff=[d] \nDataCnt=[d] \nDataOff=[d] \nSUCnt=[d]\n";
		f2 = "|Name=[S]\n";
		f3 = "|Param ";
		f4 = "|Data ";
	} else {
		CHECK(w, 8 * 2);
		paramlen = get_le16(w + 3 * 2);
		param = buf + get_le16(w + 4 * 2);
		datalen = get_le16(w + 6 * 2);
		data = buf + get_le16(w + 7 * 2);
		f1 = "TotParamCnt=[d] \nTotDataCnt=[d] \nRes1=[d]\nParamCnt=[d] \nParamOff=[d] \nRes2=[d] \nDataCnt=[d] \nDataOff=[d] \nRes3=[d]\nLsetup=[d]\n";
		f2 = "|Unknown ";
		f3 = "|Param ";
		f4 = "|Data ";
	}

	smb_fdata(words + 1, f1, min_ptr(words + 1 + 2 * words[0], maxbuf), unicodestr);

	CHECK(data1, 2);
	bcc = get_le16(data1);
	nd_printf("smb_bcc=%u\n", bcc);
	if (bcc > 0) {
		/* the name, leaving out the blocks that follow it */
		const u_char *end = maxbuf;
		if ((size_t)(end - (data1 + 2)) > paramlen + datalen)
			end -= paramlen + datalen;
		else
			end = data1 + 2;
		smb_fdata(data1 + 2, f2, end, unicodestr);

		if (name_is(data1 + 2, maxbuf, "\\MAILSLOT\\BROWSE")) {
			print_browse(param, paramlen, data, datalen);
			return;
		}
		if (name_is(data1 + 2, maxbuf, "\\PIPE\\LANMAN")) {
			print_ipc(param, paramlen, data, datalen);
			return;
		}
		if (paramlen)
			smb_fdata(param, f3, min_ptr(param + paramlen, maxbuf), unicodestr);
		if (datalen)
			smb_fdata(data, f4, min_ptr(data + datalen, maxbuf), unicodestr);
	}
	return;
trunc:
	nd_printf(SMB_TRUNC);
}

/*
 * The parameter words by format f1 (or dumped), the byte count, and the data
 * by format f2 (or dumped), each bounded by its count and by maxbuf.
 */
static void print_words_and_data(const u_char *words, u_int wct, const u_char *data,
    const u_char *maxbuf, const char *f1, const char *f2)
{
	const u_char *maxwords = min_ptr(words + 1 + wct * 2, maxbuf);
	if (f1)
		smb_fdata(words + 1, f1, maxwords, unicodestr);
	else
		print_data(words + 1, (int)(maxwords - (words + 1)));

	CHECK(data, 2);
	{
		const u_int bcc = get_le16(data);
		nd_printf("smb_bcc=%u\n", bcc);
		if (bcc > 0) {
			const u_char *maxdata = min_ptr(data + 2 + bcc, maxbuf);
			if (f2)
				smb_fdata(data + 2, f2, maxdata, unicodestr);
			else
				print_data(data + 2, (int)(maxdata - (data + 2)));
		}
	}
	return;
trunc:
	nd_printf(SMB_TRUNC);
}

static void print_negprot(const u_char *words, const u_char *data, const u_char *buf,
    const u_char *maxbuf)
{
	u_int wct;
	const char *f1 = NULL, *f2 = NULL;

	CHECK(words, 1);
	wct = words[0];
	if (smb_request) {
		f2 = "*|Dialect=[Y]\n";
	} else {
		if (wct == 1)
			f1 = "Core Protocol\nDialectIndex=[d]";
		else if (wct == 17)
			f1 = "NT1 Protocol\nDialectIndex=[d]\nSecMode=[B]\nMaxMux=[d]\nNumVcs=[d]\nMaxBuffer=[D]\nRawSize=[D]\nSessionKey=[W]\nCapabilities=[W]\nServerTime=[T3]TimeZone=[d]\nCryptKey=";
		else if (wct == 13)
			f1 = "Coreplus/Lanman1/Lanman2 Protocol\nDialectIndex=[d]\nSecMode=[w]\nMaxXMit=[d]\nMaxMux=[d]\nMaxVcs=[d]\nBlkMode=[w]\nSessionKey=[W]\nServerTime=[T1]TimeZone=[d]\nRes=[W]\nCryptKey=";
	}
	print_words_and_data(words, wct, data, maxbuf, f1, f2);
	return;
trunc:
	nd_printf(SMB_TRUNC);
}

static void print_sesssetup(const u_char *words, const u_char *data, const u_char *buf,
    const u_char *maxbuf)
{
	u_int wct;
	const char *f1 = NULL, *f2 = NULL;

	CHECK(words, 1);
	wct = words[0];
	if (smb_request) {
		if (wct == 10)
			f1 = "Com2=[w]\nOff2=[d]\nBufSize=[d]\nMpxMax=[d]\nVcNum=[d]\nSessionKey=[W]\nPassLen=[d]\nCryptLen=[d]\nCryptOff=[d]\nPass&Name=\n";
		else
			f1 = "Com2=[B]\nRes1=[B]\nOff2=[d]\nMaxBuffer=[d]\nMaxMpx=[d]\nVcNumber=[d]\nSessionKey=[W]\nCaseInsensitivePasswordLength=[d]\nCaseSensitivePasswordLength=[d]\nRes=[W]\nCapabilities=[W]\nPass1&Pass2&Account&Domain&OS&LanMan=\n";
	} else {
		if (wct == 3) {
			f1 = "Com2=[w]\nOff2=[d]\nAction=[w]\n";
		} else if (wct == 13) {
			f1 = "Com2=[B]\nRes=[B]\nOff2=[d]\nAction=[w]\n";
			f2 = "NativeOS=[S]\nNativeLanMan=[S]\nPrimaryDomain=[S]\n";
		}
	}
	print_words_and_data(words, wct, data, maxbuf, f1, f2);
	return;
trunc:
	nd_printf(SMB_TRUNC);
}

static void print_lockingandx(const u_char *words, const u_char *data, const u_char *buf,
    const u_char *maxbuf)
{
	u_int wct, bcc;
	const u_char *maxwords;
	const char *f1 = NULL, *f2 = NULL;

	CHECK(words, 1);
	wct = words[0];
	if (smb_request) {
		f1 = "Com2=[w]\nOff2=[d]\nHandle=[d]\nLockType=[w]\nTimeOut=[D]\nUnlockCount=[d]\nLockCount=[d]\n";
		CHECK(words + 7, 1);
		if (words[7] & 0x10)
			f2 = "*Process=[d]\n[P2]Offset=[M]\nLength=[M]\n";
		else
			f2 = "*Process=[d]\nOffset=[D]\nLength=[D]\n";
	} else {
		f1 = "Com2=[w]\nOff2=[d]\n";
	}

	maxwords = min_ptr(words + 1 + wct * 2, maxbuf);
	if (wct)
		smb_fdata(words + 1, f1, maxwords, unicodestr);

	CHECK(data, 2);
	bcc = get_le16(data);
	nd_printf("smb_bcc=%u\n", bcc);
	if (bcc > 0) {
		if (f2)
			smb_fdata(data + 2, f2, min_ptr(data + 2 + bcc, maxbuf), unicodestr);
		else
			print_data(data + 2, (int)(min_ptr(data + 2 + bcc, maxbuf) - (data + 2)));
	}
	return;
trunc:
	nd_printf(SMB_TRUNC);
}

/* ---- The message ---------------------------------------------------------------- */

void print_smb(const u_char *buf, const u_char *maxbuf)
{
	uint16_t flags2;
	int nterrcodes;
	int command;
	uint32_t nterror;
	const u_char *words, *maxwords, *data;
	const struct smbfns *fn;
	const char *fmt_smbheader =
	    "[P4]SMB Command   =  [B]\nError class   =  [BP1]\nError code    =  [d]\nFlags1        =  [B]\nFlags2        =  [B][P13]\nTree ID       =  [d]\nProc ID       =  [d]\nUID           =  [d]\nMID           =  [d]\nWord Count    =  [b]\n";
	int smboffset;

	CHECK(buf, 12);
	smb_request = (buf[9] & 0x80) ? 0 : 1;
	flags2 = get_le16(buf + 10);
	unicodestr = flags2 & 0x8000;
	nterrcodes = flags2 & 0x4000;
	startbuf = buf;

	command = buf[4];
	fn = smbfind(command);

	if (gndo->ndo_vflag > 1)
		nd_printf("\n");
	nd_printf("SMB PACKET: %s (%s)\n", fn->name, smb_request ? "REQUEST" : "REPLY");
	if (gndo->ndo_vflag < 2)
		return;

	/* the header, then the error */
	smb_fdata(buf, fmt_smbheader, min_ptr(buf + 33, maxbuf), unicodestr);

	if (nterrcodes) {
		nterror = get_le32(buf + 5);
		if (nterror)
			nd_printf("NTError = %s\n", nt_errstr(nterror));
	} else {
		if (buf[5])
			nd_printf("SMBError = %s\n", smb_errstr(buf[5], get_le16(buf + 7)));
	}

	smboffset = 32;
	for (;;) {
		const char *f1, *f2;
		u_int wct, bcc;
		int newsmboffset;

		words = buf + smboffset;
		CHECK(words, 1);
		wct = words[0];
		data = words + 1 + wct * 2;
		maxwords = min_ptr(data, maxbuf);

		if (smb_request) {
			f1 = fn->descript.req_f1;
			f2 = fn->descript.req_f2;
		} else {
			f1 = fn->descript.rep_f1;
			f2 = fn->descript.rep_f2;
		}

		if (fn->descript.fn) {
			fn->descript.fn(words, data, buf, maxbuf);
		} else {
			if (wct) {
				if (f1) {
					smb_fdata(words + 1, f1, words + 1 + wct * 2, unicodestr);
				} else {
					for (u_int i = 0; words + 1 + 2 * i < maxwords; i++) {
						CHECK(words + 1 + 2 * i, 2);
						const u_int v = get_le16(words + 1 + 2 * i);
						nd_printf("smb_vwv[%d]=%d (0x%X)\n", (int)i, (int)v, v);
					}
				}
			}

			CHECK(data, 2);
			bcc = get_le16(data);
			nd_printf("smb_bcc=%u\n", bcc);
			if (f2) {
				if (bcc > 0)
					smb_fdata(data + 2, f2, data + 2 + bcc, unicodestr);
			} else {
				if (bcc > 0) {
					nd_printf("smb_buf[]=\n");
					print_data(data + 2, (int)(min_ptr(data + 2 + bcc, maxbuf) - (data + 2)));
				}
			}
		}

		if ((fn->flags & FLG_CHAIN) == 0)
			break;
		if (wct == 0)
			break;
		CHECK(words + 1, 1);
		command = words[1];
		if (command == 0xff)
			break;
		CHECK(words + 3, 2);
		newsmboffset = get_le16(words + 3);

		fn = smbfind(command);

		nd_printf("\nSMB PACKET: %s (%s) (CHAINED)\n", fn->name, smb_request ? "REQUEST" : "REPLY");
		if (newsmboffset <= smboffset) {
			nd_printf("Bad andX offset: %u <= %u\n", newsmboffset, smboffset);
			break;
		}
		smboffset = newsmboffset;
	}

	nd_printf("\n");
	return;
trunc:
	nd_printf(SMB_TRUNC);
}

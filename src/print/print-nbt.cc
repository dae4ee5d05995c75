/*
 * NetBIOS transports of SMB: the session service over TCP (RFC 1002,
 * port 139), SMB directly over TCP (port 445), the name service (port 137)
 * and datagram service (port 138) over UDP, NetBEUI frames, and NetBIOS
 * over IPX.  Below -vv one summary per packet; at -vv a field per line.
 */
#include <string.h>

#include "print/smb.h"

// Compares four bytes without any bounds check, so each caller first makes sure that four bytes
// from p were captured.
static int is_smb(const u_char *p)
{
	return p[0] == 0xff && p[1] == 'S' && p[2] == 'M' && p[3] == 'B';
}

// Maps the reason byte of a session reject to its text. A value outside 0x80 to 0x83 gives NULL,
// which both callers turn into "Unspecified error" with the raw number.
static const char *reject_reason(u_int r)
{
	switch (r) {
	case 0x80:
		return "Not listening on called name";
	case 0x81:
		return "Not listening for calling name";
	case 0x82:
		return "Called name not present";
	case 0x83:
		return "Called name present, but insufficient resources";
	default:
		return NULL;
	}
}

/* The warnings of an SMB message that runs past what was captured. */
static void smb_length_warning(u_int nbt_len, u_int caplen, u_int length)
{
	// Both limits exclude the 4-byte header. With 60 bytes captured of a 500-byte segment, a
	// message of 1000 continues in later segments, while one of 400 was merely cut by the snap
	// length, which is 340 short.
	if (nbt_len > caplen) {
		if (nbt_len > length)
			nd_printf("WARNING: Packet is continued in later TCP segments\n");
		else
			nd_printf("WARNING: Short packet. Try increasing the snap length by %d\n",
			    (int)(nbt_len - caplen));
	}
}

/* Captured bytes from p, at most up to end. */
static u_int captured_from(const u_char *p, const u_char *end)
{
	// A NULL end leaves the end of the capture as the only limit. A p at or behind the limit gives
	// 0 rather than a huge unsigned difference.
	const u_char *e = gndo->ndo_snapend;
	if (end != NULL && end < e)
		e = end;
	return p < e ? (u_int)(e - p) : 0;
}

// Prints one session service packet: a 4-byte header of type, flags and 16-bit length, then the
// body. Below -vv the type alone is named; at -vv the header fields are listed and a session
// message is handed on to print_smb.
void nbt_tcp_print(const u_char *data, int length)
{
	u_int caplen, type, nbt_len;
	const u_char *maxbuf;

	if (length < 4 || !have_bytes(data, 4)) {
		nd_printf(SMB_TRUNC);
		return;
	}
	// Taking the smaller of captured bytes and segment length keeps bytes behind the segment, such
	// as link-layer padding, out of the decoding.
	caplen = captured_from(data, NULL);
	if (caplen > (u_int)length)
		caplen = (u_int)length;
	// Set before the header is taken off caplen, so it marks the end of the captured segment
	// counted from the header, not from the body.
	maxbuf = data + caplen;
	type = data[0];
	nbt_len = get_be16(data + 2);
	// From here on length and caplen count the body alone, which makes them comparable with
	// nbt_len. The check for four bytes above keeps both from going below zero.
	length -= 4;
	caplen -= 4;

	// Each printer here points startbuf at the start of its own message before it calls smb_fdata
	// or print_smb, so that no value from an earlier packet is left in it.
	startbuf = data;

	if (gndo->ndo_vflag < 2) {
		nd_printf(" NBT Session Packet: ");
		switch (type) {
		case 0x00:
			nd_printf("Session Message");
			break;
		case 0x81:
			nd_printf("Session Request");
			break;
		case 0x82:
			nd_printf("Session Granted");
			break;
		case 0x83: {
			nd_printf("Session Reject, ");
			/* a reject carries one byte, its reason */
			if (nbt_len < 1 || caplen < 1 || !have_bytes(data + 4, 1)) {
				nd_printf(SMB_TRUNC);
				break;
			}
			const u_int ecode = data[4];
			const char *r = reject_reason(ecode);
			if (r != NULL)
				nd_printf("%s", r);
			else
				nd_printf("Unspecified error 0x%X", ecode);
			break;
		}
		case 0x85:
			nd_printf("Session Keepalive");
			break;
		default:
			smb_fdata(data, "Unknown packet type [rB]", maxbuf, 0);
			break;
		}
		return;
	}

	nd_printf("\n>>> NBT Session Packet\n");
	switch (type) {
	case 0x00:
		// The limit data + 4 confines the format to the header. The body is looked at separately
		// below.
		if (smb_fdata(data, "[P1]NBT Session Message\nFlags=[B]\nLength=[rd]\n", data + 4, 0) ==
		    NULL)
			return;
		/* an SMB message behind the header? */
		if (nbt_len >= 4 && caplen >= 4 && is_smb(data + 4)) {
			smb_length_warning(nbt_len, caplen, (u_int)length);
			// Stops at the message's own end or at the end of the capture, whichever comes first.
			// With nbt_len 100 and 60 body bytes captured the limit is data + 64; with nbt_len 40
			// it is data + 44, and what follows is not read as part of this message.
			print_smb(data + 4, data + 4 + (nbt_len < caplen ? nbt_len : caplen));
		} else {
			nd_printf("Session packet:(raw data or continuation?)\n");
		}
		break;
	case 0x81:
		smb_fdata(data, "[P1]NBT Session Request\nFlags=[B]\nLength=[rd]\nDestination=[n1]\nSource=[n1]\n", maxbuf, 0);
		break;
	case 0x82:
		smb_fdata(data, "[P1]NBT Session Granted\nFlags=[B]\nLength=[rd]\n", maxbuf, 0);
		break;
	case 0x83: {
		// smb_fdata's result replaces data, so the start of the packet is kept for reading the
		// reason byte at offset 4 afterwards.
		const u_char *origdata = data;
		data = smb_fdata(data, "[P1]NBT SessionReject\nFlags=[B]\nLength=[rd]\nReason=[B]\n",
		    maxbuf, 0);
		if (data == NULL)
			break;
		if (nbt_len >= 1 && caplen >= 1 && have_bytes(origdata + 4, 1)) {
			const u_int ecode = origdata[4];
			const char *r = reject_reason(ecode);
			if (r != NULL)
				nd_printf("%s\n", r);
			else
				nd_printf("Unspecified error 0x%X\n", ecode);
		}
		break;
	}
	case 0x85:
		smb_fdata(data, "[P1]NBT Session Keepalive\nFlags=[B]\nLength=[rd]\n", maxbuf, 0);
		break;
	default:
		smb_fdata(data, "NBT - Unknown packet type\nType=[B]\n", maxbuf, 0);
		break;
	}
	nd_printf("\n");
}

// Prints SMB carried straight over TCP. The layout resembles that of the session service, but the
// length takes the three bytes after the first, so 00 01 00 00 announces 65536 bytes, more than
// the 16-bit field could hold.
void smb_tcp_print(const u_char *data, int length)
{
	u_int caplen, smb_len;
	const u_char *maxbuf;

	if (length < 4 || !have_bytes(data, 4)) {
		nd_printf(SMB_TRUNC);
		return;
	}
	caplen = captured_from(data, NULL);
	if (caplen > (u_int)length)
		caplen = (u_int)length;
	maxbuf = data + caplen;
	smb_len = get_be24(data + 1);
	length -= 4;
	caplen -= 4;

	startbuf = data;
	data += 4;

	// Both the announced and the captured length must cover the four marker bytes before is_smb
	// may read them. Anything else, such as the middle of a longer message, is only named.
	if (smb_len >= 4 && caplen >= 4 && is_smb(data)) {
		smb_length_warning(smb_len, caplen, (u_int)length);
		// data and caplen have both moved by 4, so maxbuf still equals data + caplen and serves as
		// the limit when the message runs past the capture.
		print_smb(data, smb_len < caplen ? data + smb_len : maxbuf);
	} else {
		nd_printf("SMB-over-TCP packet:(raw data or continuation?)\n");
	}
}

/* ---- The name service -------------------------------------------------------------- */

void nbt_udp137_print(const u_char *data, int length)
{
	const u_char *maxbuf = data + (length > 0 ? length : 0);
	int name_trn_id, response, opcode, nm_flags, rcode;
	int qdcount, ancount, nscount, arcount;
	const u_char *p;
	int total, i;

	// The header is six 16-bit words. This one check covers the reads down to arcount at offset
	// 10.
	if (!have_bytes(data, 12)) {
		nd_printf(SMB_TRUNC);
		return;
	}
	name_trn_id = get_be16(data);
	// Bytes 2 and 3 pack five fields. For 0x29 0x10 the response bit is 0, the opcode 5, the flags
	// (1 << 4) + 1 = 0x11 and the rcode 0, which prints as REGISTRATION; REQUEST; BROADCAST.
	response = data[2] >> 7;
	opcode = (data[2] >> 3) & 0xf;
	nm_flags = ((data[2] & 0x7) << 4) + (data[3] >> 4);
	rcode = data[3] & 0xf;
	qdcount = get_be16(data + 4);
	ancount = get_be16(data + 6);
	nscount = get_be16(data + 8);
	arcount = get_be16(data + 10);
	startbuf = data;

	// A length of zero or less leaves maxbuf equal to data, and nothing is printed.
	if (maxbuf <= data)
		return;

	if (gndo->ndo_vflag > 1)
		nd_printf("\n>>> ");

	nd_printf("NBT UDP PACKET(137): ");
	switch (opcode) {
	case 0:
		nd_printf("QUERY");
		break;
	case 5:
		nd_printf("REGISTRATION");
		break;
	case 6:
		nd_printf("RELEASE");
		break;
	case 7:
		nd_printf("WACK");
		break;
	case 8:
		nd_printf("REFRESH(8)");
		break;
	case 9:
		nd_printf("REFRESH");
		break;
	case 15:
		nd_printf("MULTIHOMED REGISTRATION");
		break;
	default:
		nd_printf("OPUNKNOWN");
		break;
	}
	// Only a response has an outcome: a non-zero rcode makes it negative.
	if (response)
		nd_printf("; %s", rcode ? "NEGATIVE" : "POSITIVE");
	nd_printf("; %s; %s", response ? "RESPONSE" : "REQUEST",
	    (nm_flags & 1) ? "BROADCAST" : "UNICAST");

	if (gndo->ndo_vflag < 2)
		return;

	nd_printf("\nTrnID=0x%X\nOpCode=%d\nNmFlags=0x%X\nRcode=%d\nQueryCount=%d\nAnswerCount=%d\nAuthorityCount=%d\nAddressRecCount=%d\n",
	    name_trn_id, opcode, nm_flags, rcode, qdcount, ancount, nscount, arcount);

	p = data + 12;
	// Answer, authority and additional records share one layout, so a single loop over the sum of
	// their counts prints them.
	total = ancount + nscount + arcount;

	// Each count can reach 65535, so more than 100 questions or records is taken as corruption
	// before a loop starts. Exactly 100 is still decoded.
	if (qdcount > 100 || total > 100) {
		nd_printf("Corrupt packet??\n");
		return;
	}

	if (qdcount) {
		nd_printf("QuestionRecords:\n");
		for (i = 0; i < qdcount; i++) {
			p = smb_fdata(p, "|Name=[n1]\nQuestionType=[rw]\nQuestionClass=[rw]\n#", maxbuf, 0);
			if (p == NULL)
				goto out;
		}
	}

	if (total) {
		nd_printf("\nResourceRecords:\n");
		for (i = 0; i < total; i++) {
			int rdlen, restype;
			p = smb_fdata(p, "Name=[n1]\n#", maxbuf, 0);
			if (p == NULL)
				goto out;
			if (!have_bytes(p, 2))
				goto trunc;
			// Read ahead of smb_fdata, which moves p over type, class and TTL, because the type
			// later decides how the data is shown.
			restype = get_be16(p);
			p = smb_fdata(p, "ResType=[rw]\nResClass=[rw]\nTTL=[rD]\n", p + 8, 0);
			if (p == NULL)
				goto out;
			if (!have_bytes(p, 2))
				goto trunc;
			rdlen = get_be16(p);
			nd_printf("ResourceLength=%d\nResourceData=\n", rdlen);
			p += 2;
			// Two bytes of flags and a 4-byte address make 6. The length is tested before the
			// type, so a record of 6 bytes is shown as an address whatever its type.
			if (rdlen == 6) {
				p = smb_fdata(p, "AddrType=[rw]\nAddress=[b.b.b.b]\n", p + rdlen, 0);
				if (p == NULL)
					goto out;
			} else if (restype == 0x21) {
				int numnames;
				if (!have_bytes(p, 1))
					goto trunc;
				numnames = p[0];
				p = smb_fdata(p, "NumNames=[B]\n", p + 1, 0);
				if (p == NULL)
					goto out;
				// Each turn takes a name and then two flag bytes, of which the first is decoded.
				// 0xC4 prints "<GROUP> M <ACTIVE>": bit 0x80, then 0x40 out of the node type mask
				// 0x60, then 0x04.
				while (numnames--) {
					p = smb_fdata(p, "Name=[n2]\t#", maxbuf, 0);
					if (p == NULL)
						goto out;
					if (!have_bytes(p, 1))
						goto trunc;
					if (p[0] & 0x80)
						nd_printf("<GROUP> ");
					switch (p[0] & 0x60) {
					case 0x00:
						nd_printf("B ");
						break;
					case 0x20:
						nd_printf("P ");
						break;
					case 0x40:
						nd_printf("M ");
						break;
					case 0x60:
						nd_printf("_ ");
						break;
					}
					if (p[0] & 0x10)
						nd_printf("<DEREGISTERING> ");
					if (p[0] & 0x08)
						nd_printf("<CONFLICT> ");
					if (p[0] & 0x04)
						nd_printf("<ACTIVE> ");
					if (p[0] & 0x02)
						nd_printf("<PERMANENT> ");
					nd_printf("\n");
					p += 2;
				}
			} else {
				int n = rdlen;
				if (p + n > maxbuf)
					n = (int)(maxbuf - p);
				print_data(p, n);
				p += rdlen;
			}
		}
	}

	// Bytes left over behind the last record are dumped. If a record's stated length carried p to
	// maxbuf or beyond, there is nothing to dump.
	if (p < maxbuf)
		smb_fdata(p, "AdditionalData:\n", maxbuf, 0);

out:
	nd_printf("\n");
	return;
trunc:
	nd_printf(SMB_TRUNC);
}

/* ---- The datagram service ----------------------------------------------------------- */

void nbt_udp138_print(const u_char *data, int length)
{
	const u_char *maxbuf = data + (length > 0 ? length : 0);
	// The end is the smaller of datagram length and capture, so the is_smb test further down can
	// rely on maxbuf alone.
	if (maxbuf > gndo->ndo_snapend)
		maxbuf = gndo->ndo_snapend;
	if (maxbuf <= data)
		return;

	startbuf = data;

	if (gndo->ndo_vflag < 2) {
		nd_printf("NBT UDP PACKET(138)");
		return;
	}

	// The format walks the fixed fields and both names, which leaves data at the user data, where
	// an SMB message would start. NULL means that the walk failed, and only the closing newline
	// follows.
	data = smb_fdata(data, "\n>>> NBT UDP PACKET(138) Res=[rw] ID=[rw] IP=[b.b.b.b] Port=[rd] Length=[rd] Res2=[rw]\nSourceName=[n1]\nDestName=[n1]\n#", maxbuf, 0);

	if (data != NULL) {
		/* an SMB message behind the header? */
		if (data + 4 <= maxbuf && is_smb(data))
			print_smb(data, maxbuf);
	}
	nd_printf("\n");
}

/* ---- NetBEUI --------------------------------------------------------------------------- */

struct nbf_string {
	// NULL marks a command value without a known frame type.
	const char *name;
	// Format for smb_fdata below -vv, applied behind the five bytes of length, signature and
	// command. NULL prints the name alone.
	const char *nonverbose;
	// The counterpart at -vv, starting at the same place. NULL prints an empty line after the
	// name.
	const char *verbose;
};

// Indexed directly by the command byte, so the position of an entry is its meaning and gaps need
// an empty entry of their own.
static const struct nbf_string nbf_strings[32] = {
	{"Add Group Name Query", ", [P23]Name to add=[n2]#", "[P5]ResponseCorrelator=[w]\n[P16]Name to add=[n2]\n"}, /* 0x00 */
	{"Add Name Query", ", [P23]Name to add=[n2]#", "[P5]ResponseCorrelator=[w]\n[P16]Name to add=[n2]\n"}, /* 0x01 */
	{"Name In Conflict", NULL, NULL}, /* 0x02 */
	{"Status Query", NULL, NULL}, /* 0x03 */
	{NULL, NULL, NULL}, /* 0x04 */
	{NULL, NULL, NULL}, /* 0x05 */
	{NULL, NULL, NULL}, /* 0x06 */
	{"Terminate Trace", NULL, NULL}, /* 0x07 */
	{"Datagram", NULL, "[P7]Destination=[n2]\nSource=[n2]\n"}, /* 0x08 */
	{"Broadcast Datagram", NULL, "[P7]Destination=[n2]\nSource=[n2]\n"}, /* 0x09 */
	{"Name Query", ", [P7]Name=[n2]#", "[P1]SessionNumber=[B]\nNameType=[B][P2]\nResponseCorrelator=[w]\nName=[n2]\nName of sender=[n2]\n"}, /* 0x0a */
	{NULL, NULL, NULL}, /* 0x0b */
	{NULL, NULL, NULL}, /* 0x0c */
	{"Add Name Response", ", [P1]GroupName=[w] [P4]Destination=[n2] Source=[n2]#", "AddNameInProcess=[B]\nGroupName=[w]\nTransmitCorrelator=[w][P2]\nDestination=[n2]\nSource=[n2]\n"}, /* 0x0d */
	{"Name Recognized", NULL, "[P1]Data2=[w]\nTransmitCorrelator=[w]\nResponseCorelator=[w]\nDestination=[n2]\nSource=[n2]\n"}, /* 0x0e */
	{"Status Response", NULL, NULL}, /* 0x0f */
	{NULL, NULL, NULL}, /* 0x10 */
	{NULL, NULL, NULL}, /* 0x11 */
	{NULL, NULL, NULL}, /* 0x12 */
	{"Terminate Trace", NULL, NULL}, /* 0x13 */
	{"Data Ack", NULL, "[P3]TransmitCorrelator=[w][P2]\nRemoteSessionNumber=[B]\nLocalSessionNumber=[B]\n"}, /* 0x14 */
	{"Data First/Middle", NULL, "Flags=[{RECEIVE_CONTINUE|NO_ACK||PIGGYBACK_ACK_INCLUDED|}]\nResyncIndicator=[w][P2]\nResponseCorelator=[w]\nRemoteSessionNumber=[B]\nLocalSessionNumber=[B]\n"}, /* 0x15 */
	{"Data Only/Last", NULL, "Flags=[{|NO_ACK|PIGGYBACK_ACK_ALLOWED|PIGGYBACK_ACK_INCLUDED|}]\nResyncIndicator=[w][P2]\nResponseCorelator=[w]\nRemoteSessionNumber=[B]\nLocalSessionNumber=[B]\n"}, /* 0x16 */
	{"Session Confirm", NULL, "Data1=[B]\nData2=[w]\nTransmitCorrelator=[w]\nResponseCorelator=[w]\nRemoteSessionNumber=[B]\nLocalSessionNumber=[B]\n"}, /* 0x17 */
	{"Session End", NULL, "[P1]Data2=[w][P4]\nRemoteSessionNumber=[B]\nLocalSessionNumber=[B]\n"}, /* 0x18 */
	{"Session Initialize", NULL, "Data1=[B]\nData2=[w]\nTransmitCorrelator=[w]\nResponseCorelator=[w]\nRemoteSessionNumber=[B]\nLocalSessionNumber=[B]\n"}, /* 0x19 */
	{"No Receive", NULL, "Flags=[{|SEND_NO_ACK}]\nDataBytesAccepted=[b][P4]\nRemoteSessionNumber=[B]\nLocalSessionNumber=[B]\n"}, /* 0x1a */
	{"Receive Outstanding", NULL, "[P1]DataBytesAccepted=[b][P4]\nRemoteSessionNumber=[B]\nLocalSessionNumber=[B]\n"}, /* 0x1b */
	{"Receive Continue", NULL, "[P2]TransmitCorrelator=[w]\n[P2]RemoteSessionNumber=[B]\nLocalSessionNumber=[B]\n"}, /* 0x1c */
	{NULL, NULL, NULL}, /* 0x1d */
	{NULL, NULL, NULL}, /* 0x1e */
	{"Session Alive", NULL, NULL}, /* 0x1f */
};

void netbeui_print(u_short control, const u_char *data, int length)
{
	const u_char *maxbuf = data + (length > 0 ? length : 0);
	int len, command;
	const u_char *data2;
	int is_truncated = 0;

	if (maxbuf > gndo->ndo_snapend)
		maxbuf = gndo->ndo_snapend;
	// Reaching byte 4, the command, also covers the length in bytes 0 and 1.
	if (!have_bytes(data + 4, 1)) {
		nd_printf(SMB_TRUNC);
		return;
	}
	len = get_le16(data);
	command = data[4];
	// The length word is that of the NBF header, so data2 is where the carried data begins and
	// also the limit for the header's fields. With a length of 44 and 60 bytes captured, 16 bytes
	// of data remain.
	data2 = data + len;
	// A header that reaches or passes the end of the capture leaves no data to search. Its fields
	// are still printed up to maxbuf.
	if (data2 >= maxbuf) {
		data2 = maxbuf;
		is_truncated = 1;
	}

	startbuf = data;

	if (gndo->ndo_vflag < 2) {
		nd_printf("NBF Packet: ");
		data = smb_fdata(data, "[P5]#", maxbuf, 0);
	} else {
		nd_printf("\n>>> NBF Packet\nType=0x%X ", control);
		data = smb_fdata(data, "Length=[d] Signature=[w] Command=[B]\n#", maxbuf, 0);
	}
	if (data == NULL)
		goto out;

	// The range test must come first, as the table has entries for 0x00 to 0x1f only.
	if (command > 0x1f || nbf_strings[command].name == NULL) {
		if (gndo->ndo_vflag < 2)
			data = smb_fdata(data, "Unknown NBF Command#", data2, 0);
		else
			data = smb_fdata(data, "Unknown NBF Command\n", data2, 0);
	} else {
		if (gndo->ndo_vflag < 2) {
			nd_printf("%s", nbf_strings[command].name);
			if (nbf_strings[command].nonverbose != NULL)
				data = smb_fdata(data, nbf_strings[command].nonverbose, data2, 0);
		} else {
			nd_printf("%s:\n", nbf_strings[command].name);
			if (nbf_strings[command].verbose != NULL)
				data = smb_fdata(data, nbf_strings[command].verbose, data2, 0);
			else
				nd_printf("\n");
		}
	}

	if (gndo->ndo_vflag < 2)
		return;

	if (data == NULL)
		goto out;

	if (is_truncated)
		goto out;

	/* an SMB message in the data? */
	switch (command) {
	case 0xa:
		/* a name query carries none */
		break;
	// Datagrams and session data frames can carry SMB. It is expected right at data2; failing
	// that, offsets up to 127 are tried and the first marker found wins.
	case 0x8:
	case 0x9:
	case 0x15:
	case 0x16:
		if (data2 + 4 <= maxbuf && is_smb(data2)) {
			print_smb(data2, maxbuf);
		} else {
			for (int i = 0; i < 128; i++) {
				if (data2 + i + 4 > maxbuf)
					break;
				if (is_smb(data2 + i)) {
					nd_printf("found SMB packet at %d\n", i);
					print_smb(data2 + i, maxbuf);
					break;
				}
			}
		}
		break;
	default:
		break;
	}

out:
	nd_printf("\n");
}

/* ---- NetBIOS over IPX ----------------------------------------------------------------- */

void ipx_netbios_print(const u_char *data, u_int length)
{
	const u_char *maxbuf = data + length;

	if (maxbuf > gndo->ndo_snapend)
		maxbuf = gndo->ndo_snapend;
	startbuf = data;
	// No header length is decoded here. The marker is searched at offsets 0 to 127, each needing
	// four captured bytes; what precedes it is printed as transport data, and without a marker the
	// whole packet is dumped as unknown.
	for (int i = 0; i < 128; i++) {
		if (data + i + 4 > maxbuf)
			break;
		if (is_smb(data + i)) {
			smb_fdata(data, "\n>>> IPX transport ", data + i, 0);
			print_smb(data + i, maxbuf);
			nd_printf("\n");
			return;
		}
	}
	smb_fdata(data, "\n>>> Unknown IPX ", maxbuf, 0);
}

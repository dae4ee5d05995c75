/*
 * The Point-to-Point Protocol (RFC 1661) and its framings: plain PPP
 * (DLT_PPP), PPP in HDLC-like framing (RFC 1662, DLT_PPP_SERIAL) and the
 * BSD/OS PPP capture format.  The control protocols that share LCP's packet
 * format print their headers, and the options of LCP (RFC 1661, RFC 1570,
 * RFC 1990), IPCP (RFC 1332, RFC 1877, RFC 2509, RFC 3544), IP6CP (RFC
 * 5072), CCP (RFC 1962) and BACP (RFC 2125); the authentication exchanges of
 * PAP and CHAP (RFC 1334, RFC 1994) and the multilink header (RFC 1990).
 *
 *   +----------+----------+----------+-----------------+-----
 *   | address  | control  | protocol (8 or 16 bits)    | information
 *   |  0xff    |  0x03    |                            |
 *   +----------+----------+----------+-----------------+-----
 *
 * Address and control may be compressed away (ACFC), the protocol field to
 * one byte when its value is odd (PFC).  A control protocol packet:
 *
 *   +--------+--------+-----------------+---------------------------
 *   |  code  |   id   |  length (whole) |  data (options, magic ...)
 *   +--------+--------+-----------------+---------------------------
 */
#include <stdlib.h>
#include <string.h>

#include "netdissect.h"
#include "tok-check.h"

#define PPP_HDRLEN 4 /* address, control, 16-bit protocol */

/* Protocol numbers. */
enum : u_int {
	PPP_IP = 0x21,
	PPP_OSI = 0x23,
	PPP_NS = 0x25,
	PPP_DECNET = 0x27,
	PPP_APPLE = 0x29,
	PPP_IPX = 0x2b,
	PPP_VJC = 0x2d,
	PPP_VJNC = 0x2f,
	PPP_BRPDU = 0x31,
	PPP_STII = 0x33,
	PPP_VINES = 0x35,
	PPP_ML = 0x3d,
	PPP_IPV6 = 0x57,
	PPP_COMP = 0xfd,
	PPP_HELLO = 0x201,
	PPP_LUXCOM = 0x231,
	PPP_SNS = 0x233,
	PPP_MPLS_UCAST = 0x281,
	PPP_MPLS_MCAST = 0x283,
	PPP_IPCP = 0x8021,
	PPP_OSICP = 0x8023,
	PPP_NSCP = 0x8025,
	PPP_DECNETCP = 0x8027,
	PPP_APPLECP = 0x8029,
	PPP_IPXCP = 0x802b,
	PPP_STIICP = 0x8033,
	PPP_VINESCP = 0x8035,
	PPP_IPV6CP = 0x8057,
	PPP_CCP = 0x80fd,
	PPP_MPLSCP = 0x8281,
	PPP_LCP = 0xc021,
	PPP_PAP = 0xc023,
	PPP_LQM = 0xc025,
	PPP_SPAP = 0xc027,
	PPP_SPAP_OLD = 0xc123,
	PPP_CHAP = 0xc223,
	PPP_EAP = 0xc227,
	PPP_BACP = 0xc02b,
	PPP_BAP = 0xc02d,
	PPP_MLCP = 0xc03d,
};

/* The same values as ethertypes, as some encapsulations hand them over. */
#define PPP_ETHERTYPE_IP 0x0800
#define PPP_ETHERTYPE_IPV6 0x86dd
#define PPP_ETHERTYPE_IPX 0x8137

#define PPP_HDLC_FLAG 0x7e
#define PPP_HDLC_ESCAPE 0x7d
#define PPP_HDLC_XOR 0x20

static constexpr struct tok ppptype2str[] = {
	{PPP_IP, "IP"},
	{PPP_OSI, "OSI"},
	{PPP_NS, "NS"},
	{PPP_DECNET, "DECNET"},
	{PPP_APPLE, "APPLE"},
	{PPP_IPX, "IPX"},
	{PPP_VJC, "VJC IP"},
	{PPP_VJNC, "VJNC IP"},
	{PPP_BRPDU, "BRPDU"},
	{PPP_STII, "STII"},
	{PPP_VINES, "VINES"},
	{PPP_MPLS_UCAST, "MPLS"},
	{PPP_MPLS_MCAST, "MPLS"},
	{PPP_COMP, "Compressed"},
	{PPP_ML, "MLPPP"},
	{PPP_IPV6, "IP6"},
	{PPP_HELLO, "HELLO"},
	{PPP_LUXCOM, "LUXCOM"},
	{PPP_SNS, "SNS"},
	{PPP_IPCP, "IPCP"},
	{PPP_OSICP, "OSICP"},
	{PPP_NSCP, "NSCP"},
	{PPP_DECNETCP, "DECNETCP"},
	{PPP_APPLECP, "APPLECP"},
	{PPP_IPXCP, "IPXCP"},
	{PPP_STIICP, "STIICP"},
	{PPP_VINESCP, "VINESCP"},
	{PPP_IPV6CP, "IP6CP"},
	{PPP_CCP, "CCP"},
	{PPP_MPLSCP, "MPLSCP"},
	{PPP_LCP, "LCP"},
	{PPP_PAP, "PAP"},
	{PPP_LQM, "LQM"},
	{PPP_CHAP, "CHAP"},
	{PPP_EAP, "EAP"},
	{PPP_SPAP, "SPAP"},
	{PPP_SPAP_OLD, "Old-SPAP"},
	{PPP_BACP, "BACP"},
	{PPP_BAP, "BAP"},
	{PPP_MLCP, "MLPPP-CP"},
	{0, NULL},
};
static_assert(tok_keys_unique(ppptype2str));

/* Control packet codes (RFC 1661, with those of RFC 1570 and RFC 1962). */
enum {
	CPCODES_VEXT = 0,
	CPCODES_CONF_REQ = 1,
	CPCODES_CONF_ACK = 2,
	CPCODES_CONF_NAK = 3,
	CPCODES_CONF_REJ = 4,
	CPCODES_TERM_REQ = 5,
	CPCODES_TERM_ACK = 6,
	CPCODES_CODE_REJ = 7,
	CPCODES_PROT_REJ = 8,
	CPCODES_ECHO_REQ = 9,
	CPCODES_ECHO_RPL = 10,
	CPCODES_DISC_REQ = 11,
	CPCODES_ID = 12,
	CPCODES_TIME_REM = 13,
	CPCODES_RESET_REQ = 14,
	CPCODES_RESET_REP = 15,
};

static constexpr struct tok cpcodes[] = {
	{CPCODES_VEXT, "Vendor-Extension"},
	{CPCODES_CONF_REQ, "Conf-Request"},
	{CPCODES_CONF_ACK, "Conf-Ack"},
	{CPCODES_CONF_NAK, "Conf-Nack"},
	{CPCODES_CONF_REJ, "Conf-Reject"},
	{CPCODES_TERM_REQ, "Term-Request"},
	{CPCODES_TERM_ACK, "Term-Ack"},
	{CPCODES_CODE_REJ, "Code-Reject"},
	{CPCODES_PROT_REJ, "Prot-Reject"},
	{CPCODES_ECHO_REQ, "Echo-Request"},
	{CPCODES_ECHO_RPL, "Echo-Reply"},
	{CPCODES_DISC_REQ, "Disc-Req"},
	{CPCODES_ID, "Ident"},
	{CPCODES_TIME_REM, "Time-Rem"},
	{CPCODES_RESET_REQ, "Reset-Req"},
	{CPCODES_RESET_REP, "Reset-Ack"},
	{0, NULL},
};
static_assert(tok_keys_unique(cpcodes));

/* LCP options, by type. */
enum {
	LCPOPT_VEXT = 0,
	LCPOPT_MRU = 1,
	LCPOPT_ACCM = 2,
	LCPOPT_AP = 3,
	LCPOPT_QP = 4,
	LCPOPT_MN = 5,
	LCPOPT_PFC = 7,
	LCPOPT_ACFC = 8,
	LCPOPT_CBACK = 13,
	LCPOPT_MLMRRU = 17,
	LCPOPT_MLED = 19,
	LCPOPT_MLLD = 23,
	LCPOPT_MAX = 30,
};

static const char *const lcpconfopts[] = {
	"Vend-Ext",		 /* 0 */
	"MRU",			 /* 1 */
	"ACCM",			 /* 2 */
	"Auth-Prot",		 /* 3 */
	"Qual-Prot",		 /* 4 */
	"Magic-Num",		 /* 5 */
	"deprecated(6)",	 /* 6 */
	"PFC",			 /* 7 */
	"ACFC",			 /* 8 */
	"FCS-Alt",		 /* 9 */
	"SDP",			 /* 10 */
	"Num-Mode",		 /* 11 */
	"deprecated(12)",	 /* 12 */
	"Call-Back",		 /* 13 */
	"deprecated(14)",	 /* 14 */
	"deprecated(15)",	 /* 15 */
	"deprecated(16)",	 /* 16 */
	"MRRU",			 /* 17 */
	"12-Bit seq #",		 /* 18 */
	"End-Disc",		 /* 19 */
	"Proprietary",		 /* 20 */
	"DCE-Id",		 /* 21 */
	"MP+",			 /* 22 */
	"Link-Disc",		 /* 23 */
	"LCP-Auth-Opt",		 /* 24 */
	"COBS",			 /* 25 */
	"Prefix-elision",	 /* 26 */
	"Multilink-header-Form", /* 27 */
	"I18N",			 /* 28 */
	"SDL-over-SONET/SDH",	 /* 29 */
	"PPP-Muxing",		 /* 30 */
};
static_assert(sizeof(lcpconfopts) / sizeof(lcpconfopts[0]) == LCPOPT_MAX + 1);

/* Multilink endpoint discriminator classes (RFC 1990). */
enum {
	MEDCLASS_NULL = 0,
	MEDCLASS_LOCAL = 1,
	MEDCLASS_IPV4 = 2,
	MEDCLASS_MAC = 3,
	MEDCLASS_MNB = 4,
	MEDCLASS_PSNDN = 5,
};

static constexpr struct tok ppp_callback_values[] = {
	{0, "UserAuth"},
	{1, "DialString"},
	{2, "LocalID"},
	{3, "E.164"},
	{4, "X.500"},
	{6, "CBCP"},
	{0, NULL},
};
static_assert(tok_keys_unique(ppp_callback_values));

/* IPCP options. */
enum {
	IPCPOPT_2ADDR = 1,
	IPCPOPT_IPCOMP = 2,
	IPCPOPT_ADDR = 3,
	IPCPOPT_MOBILE4 = 4,
	IPCPOPT_PRIDNS = 0x81,
	IPCPOPT_PRINBNS = 0x82,
	IPCPOPT_SECDNS = 0x83,
	IPCPOPT_SECNBNS = 0x84,
};

static constexpr struct tok ipcpopt_values[] = {
	{IPCPOPT_2ADDR, "IP-Addrs"},
	{IPCPOPT_IPCOMP, "IP-Comp"},
	{IPCPOPT_ADDR, "IP-Addr"},
	{IPCPOPT_MOBILE4, "Home-Addr"},
	{IPCPOPT_PRIDNS, "Pri-DNS"},
	{IPCPOPT_PRINBNS, "Pri-NBNS"},
	{IPCPOPT_SECDNS, "Sec-DNS"},
	{IPCPOPT_SECNBNS, "Sec-NBNS"},
	{0, NULL},
};
static_assert(tok_keys_unique(ipcpopt_values));

#define IPCPOPT_IPCOMP_HDRCOMP 0x61 /* RFC 3544 */
#define IPCPOPT_IPCOMP_MINLEN 14

static constexpr struct tok ipcpopt_compproto_values[] = {
	{PPP_VJC, "VJ-Comp"},
	{IPCPOPT_IPCOMP_HDRCOMP, "IP Header Compression"},
	{0, NULL},
};
static_assert(tok_keys_unique(ipcpopt_compproto_values));

static constexpr struct tok ipcpopt_compproto_subopt_values[] = {
	{1, "RTP-Compression"},
	{2, "Enhanced RTP-Compression"},
	{0, NULL},
};
static_assert(tok_keys_unique(ipcpopt_compproto_subopt_values));

#define IP6CP_IFID 1

static constexpr struct tok ip6cpopt_values[] = {
	{IP6CP_IFID, "Interface-ID"},
	{0, NULL},
};
static_assert(tok_keys_unique(ip6cpopt_values));

static constexpr struct tok ccpconfopts_values[] = {
	{0, "OUI"},
	{1, "Pred-1"},
	{2, "Pred-2"},
	{3, "Puddle"},
	{0x10, "HP-PPC"},
	{0x11, "Stac-LZS"},
	{0x12, "MPPC"},
	{0x13, "Gand-FZA"},
	{0x14, "V.42bis"},
	{0x15, "BSD-Comp"},
	{0x17, "LZS-DCP"},
	{0x18, "MVRCA"},
	{0x19, "DEC"},
	{0x1a, "Deflate"},
	{0xff, "Reserved"},
	{0, NULL},
};
static_assert(tok_keys_unique(ccpconfopts_values));

#define BACPOPT_FPEER 1

static constexpr struct tok bacconfopts_values[] = {
	{BACPOPT_FPEER, "Favored-Peer"},
	{0, NULL},
};
static_assert(tok_keys_unique(bacconfopts_values));

/* CHAP (RFC 1994) and its Microsoft variants (RFC 2433, RFC 2759). */
enum {
	CHAP_CHAL = 1,
	CHAP_RESP = 2,
	CHAP_SUCC = 3,
	CHAP_FAIL = 4,
};

static constexpr struct tok chapcode_values[] = {
	{CHAP_CHAL, "Challenge"},
	{CHAP_RESP, "Response"},
	{CHAP_SUCC, "Success"},
	{CHAP_FAIL, "Fail"},
	{0, NULL},
};
static_assert(tok_keys_unique(chapcode_values));

static constexpr struct tok authalg_values[] = {
	{5, "MD5"},
	{0x80, "MS-CHAPv1"},
	{0x81, "MS-CHAPv2"},
	{0, NULL},
};
static_assert(tok_keys_unique(authalg_values));

/* PAP (RFC 1334). */
enum {
	PAP_AREQ = 1,
	PAP_AACK = 2,
	PAP_ANAK = 3,
};

static constexpr struct tok papcode_values[] = {
	{PAP_AREQ, "Auth-Req"},
	{PAP_AACK, "Auth-ACK"},
	{PAP_ANAK, "Auth-NACK"},
	{0, NULL},
};
static_assert(tok_keys_unique(papcode_values));

/* Multilink header: begin and end fragment bits, then the sequence number. */
static constexpr struct tok ppp_ml_flag_values[] = {
	{0x80, "begin"},
	{0x40, "end"},
	{0, NULL},
};
static_assert(tok_bits_disjoint(ppp_ml_flag_values));

/* ---- Control protocol options ------------------------------------------- */

/*
 * Every option printer takes the option and the bytes available for it and
 * returns the option's length, or 0 to end the walk.
 */
typedef int (*ppp_option_printer)(netdissect_options *, const u_char *, int);

/* The -vv dump of an option's data. */
static void option_data_dump(netdissect_options *ndo, const u_char *opt, u_int len)
{
	if (ndo->ndo_vflag > 1)
		print_unknown_data(opt + 2, "\n\t    ", (int)len - 2);
}

/* Option data nothing decodes: dumped once, by the -vv dump when it runs. */
static void option_data_undecoded(netdissect_options *ndo, const u_char *opt, u_int len)
{
	if (ndo->ndo_vflag < 2)
		print_unknown_data(opt + 2, "\n\t    ", (int)len - 2);
}

static int option_trunc(netdissect_options *ndo, const char *marker)
{
	ND_PRINT("%s", marker);
	return 0;
}

/*
 * The type and length of an option: -1 to end the walk quietly (or after
 * the marker), else the option's length (which may still be bogus).
 */
static int option_header(netdissect_options *ndo, const u_char *opt, int length,
    const char *marker)
{
	if (length < 2)
		return -1;
	if (!have_bytes(ndo, opt, 2)) {
		ND_PRINT("%s", marker);
		return -1;
	}
	int len = get_u8(opt + 1);
	if (len > length)
		return -1;
	return len;
}

/* A length the option's type does not allow (the text names the type). */
static int option_invalid_length(netdissect_options *ndo, u_int opt)
{
	ND_PRINT(", invalid-length-%d", (int)opt);
	return 0;
}

static void option_bogus(netdissect_options *ndo, const char *name, u_int opt, u_int len)
{
	ND_PRINT("\n\t  %s Option (0x%02x), length %u (bogus, should be >= 2)", name, opt, len);
}

static int print_lcp_config_options(netdissect_options *ndo, const u_char *p, int length)
{
	int len = option_header(ndo, p, length, "[|lcp]");
	if (len < 0)
		return 0;
	u_int opt = get_u8(p);
	if (opt > LCPOPT_MAX) {
		ND_PRINT("\n\tunknown LCP option 0x%02x", opt);
		return len < 2 ? 0 : len;
	}
	if (len < 2) {
		option_bogus(ndo, lcpconfopts[opt], opt, (u_int)len);
		return 0;
	}
	ND_PRINT("\n\t  %s Option (0x%02x), length %u: ", lcpconfopts[opt], opt, (u_int)len);

	switch (opt) {
	case LCPOPT_VEXT:
		if (len >= 6) {
			if (!have_bytes(ndo, p + 2, 3))
				return option_trunc(ndo, "[|lcp]");
			u_int oui = get_be24(p + 2);
			ND_PRINT("Vendor: %s (%u)", tok2str(oui_values, "Unknown", (int)oui), oui);
		}
		break;
	case LCPOPT_MRU:
	case LCPOPT_MLMRRU:
		if (len == 4) {
			if (!have_bytes(ndo, p + 2, 2))
				return option_trunc(ndo, "[|lcp]");
			ND_PRINT("%u", get_be16(p + 2));
		}
		break;
	case LCPOPT_ACCM:
	case LCPOPT_MN:
		if (len == 6) {
			if (!have_bytes(ndo, p + 2, 4))
				return option_trunc(ndo, "[|lcp]");
			ND_PRINT("0x%08x", get_be32(p + 2));
		}
		break;
	case LCPOPT_AP:
		if (len >= 4) {
			if (!have_bytes(ndo, p + 2, 2))
				return option_trunc(ndo, "[|lcp]");
			u_int proto = get_be16(p + 2);
			ND_PRINT("%s", tok2str(ppptype2str, "Unknown Auth Proto (0x%04x)", (int)proto));
			switch (proto) {
			case PPP_CHAP:
				if (len >= 5) {
					if (!have_bytes(ndo, p + 4, 1))
						return option_trunc(ndo, "[|lcp]");
					ND_PRINT(", %s", tok2str(authalg_values, "Unknown Auth Alg %u",
					    get_u8(p + 4)));
				}
				break;
			case PPP_PAP:
			case PPP_SPAP:
			case PPP_SPAP_OLD:
			case PPP_EAP:
				break;
			default:
				print_unknown_data(p, "\n\t", len);
				break;
			}
		}
		break;
	case LCPOPT_QP:
		if (len >= 4) {
			if (!have_bytes(ndo, p + 2, 2))
				return option_trunc(ndo, "[|lcp]");
			ND_PRINT("%s", get_be16(p + 2) == PPP_LQM ? " LQR" : " unknown");
		}
		break;
	case LCPOPT_PFC:
	case LCPOPT_ACFC:
		break;
	case LCPOPT_CBACK:
		if (len >= 3) {
			if (!have_bytes(ndo, p + 2, 1))
				return option_trunc(ndo, "[|lcp]");
			u_int op = get_u8(p + 2);
			ND_PRINT("Callback Operation %s (%u)",
			    tok2str(ppp_callback_values, "Unknown", (int)op), op);
		}
		break;
	case LCPOPT_MLED:
		if (len >= 3) {
			if (!have_bytes(ndo, p + 2, 1))
				return option_trunc(ndo, "[|lcp]");
			switch (get_u8(p + 2)) {
			case MEDCLASS_NULL:
				ND_PRINT("Null");
				break;
			case MEDCLASS_LOCAL:
				ND_PRINT("Local");
				break;
			case MEDCLASS_IPV4:
				if (len != 7)
					break;
				if (!have_bytes(ndo, p + 3, 4))
					return option_trunc(ndo, "[|lcp]");
				ND_PRINT("IPv4 %s", ipaddr_string(p + 3));
				break;
			case MEDCLASS_MAC:
				if (len != 9)
					break;
				if (!have_bytes(ndo, p + 3, 6))
					return option_trunc(ndo, "[|lcp]");
				ND_PRINT("MAC %02x:%02x:%02x:%02x:%02x:%02x", get_u8(p + 3), get_u8(p + 4),
				    get_u8(p + 5), get_u8(p + 6), get_u8(p + 7), get_u8(p + 8));
				break;
			case MEDCLASS_MNB:
				ND_PRINT("Magic-Num-Block");
				break;
			case MEDCLASS_PSNDN:
				ND_PRINT("PSNDN");
				break;
			default:
				break;
			}
		}
		break;
	case LCPOPT_MLLD:
		if (len == 4) {
			if (!have_bytes(ndo, p + 2, 2))
				return option_trunc(ndo, "[|lcp]");
			ND_PRINT("0x%04x", get_be16(p + 2));
		}
		break;
	default:
		option_data_undecoded(ndo, p, (u_int)len);
		break;
	}
	option_data_dump(ndo, p, (u_int)len);
	return len;
}

static int print_ipcp_config_options(netdissect_options *ndo, const u_char *p, int length)
{
	int len = option_header(ndo, p, length, "[|ipcp]");
	if (len < 0)
		return 0;
	u_int opt = get_u8(p);
	const char *name = tok2str(ipcpopt_values, "unknown", (int)opt);
	if (len < 2) {
		option_bogus(ndo, name, opt, (u_int)len);
		return 0;
	}
	ND_PRINT("\n\t  %s Option (0x%02x), length %u: ", name, opt, (u_int)len);

	switch (opt) {
	case IPCPOPT_2ADDR:
		if (len != 10)
			return option_invalid_length(ndo, opt);
		if (!have_bytes(ndo, p + 2, 8))
			return option_trunc(ndo, "[|ipcp]");
		ND_PRINT("src %s, dst %s", ipaddr_string(p + 2), ipaddr_string(p + 6));
		break;
	case IPCPOPT_IPCOMP: {
		if (len < 4)
			return option_invalid_length(ndo, opt);
		if (!have_bytes(ndo, p + 2, 2))
			return option_trunc(ndo, "[|ipcp]");
		u_int compproto = get_be16(p + 2);
		ND_PRINT("%s (0x%02x):", tok2str(ipcpopt_compproto_values, "Unknown", (int)compproto),
		    compproto);
		if (compproto != IPCPOPT_IPCOMP_HDRCOMP)
			break;
		if (len < IPCPOPT_IPCOMP_MINLEN)
			return option_invalid_length(ndo, opt);
		if (!have_bytes(ndo, p + 4, IPCPOPT_IPCOMP_MINLEN - 4))
			return option_trunc(ndo, "[|ipcp]");
		ND_PRINT("\n\t    TCP Space %u, non-TCP Space %u, maxPeriod %u, maxTime %u, maxHdr %u",
		    get_be16(p + 4), get_be16(p + 6), get_be16(p + 8), get_be16(p + 10),
		    get_be16(p + 12));
		if (len > IPCPOPT_IPCOMP_MINLEN) {
			int left = len - IPCPOPT_IPCOMP_MINLEN;
			const u_char *sub = p + IPCPOPT_IPCOMP_MINLEN;
			ND_PRINT("\n\t      Suboptions, length %u", (u_int)left);
			while (left >= 2) {
				if (!have_bytes(ndo, sub, 2))
					return option_trunc(ndo, "[|ipcp]");
				u_int subtype = get_u8(sub);
				u_int sublen = get_u8(sub + 1);
				if (subtype == 0 || sublen == 0)
					break;
				ND_PRINT("\n\t\t%s Suboption #%u, length %u",
				    tok2str(ipcpopt_compproto_subopt_values, "Unknown", (int)subtype),
				    subtype, sublen);
				left -= (int)sublen;
				sub += sublen;
			}
		}
		break;
	}
	case IPCPOPT_ADDR:
	case IPCPOPT_MOBILE4:
	case IPCPOPT_PRIDNS:
	case IPCPOPT_PRINBNS:
	case IPCPOPT_SECDNS:
	case IPCPOPT_SECNBNS:
		if (len != 6)
			return option_invalid_length(ndo, opt);
		if (!have_bytes(ndo, p + 2, 4))
			return option_trunc(ndo, "[|ipcp]");
		ND_PRINT("%s", ipaddr_string(p + 2));
		break;
	default:
		option_data_undecoded(ndo, p, (u_int)len);
		break;
	}
	option_data_dump(ndo, p, (u_int)len);
	return len;
}

static int print_ip6cp_config_options(netdissect_options *ndo, const u_char *p, int length)
{
	int len = option_header(ndo, p, length, "[|ip6cp]");
	if (len < 0)
		return 0;
	u_int opt = get_u8(p);
	const char *name = tok2str(ip6cpopt_values, "unknown", (int)opt);
	if (len < 2) {
		option_bogus(ndo, name, opt, (u_int)len);
		return 0;
	}
	ND_PRINT("\n\t  %s Option (0x%02x), length %u: ", name, opt, (u_int)len);

	switch (opt) {
	case IP6CP_IFID:
		if (len != 10)
			return option_invalid_length(ndo, opt);
		if (!have_bytes(ndo, p + 2, 8))
			return option_trunc(ndo, "[|ip6cp]");
		ND_PRINT("%04x:%04x:%04x:%04x", get_be16(p + 2), get_be16(p + 4), get_be16(p + 6),
		    get_be16(p + 8));
		break;
	default:
		option_data_undecoded(ndo, p, (u_int)len);
		break;
	}
	option_data_dump(ndo, p, (u_int)len);
	return len;
}

static int print_ccp_config_options(netdissect_options *ndo, const u_char *p, int length)
{
	int len = option_header(ndo, p, length, "[|ccp]");
	if (len < 0)
		return 0;
	u_int opt = get_u8(p);
	const char *name = tok2str(ccpconfopts_values, "Unknown", (int)opt);
	if (len < 2) {
		option_bogus(ndo, name, opt, (u_int)len);
		return 0;
	}
	ND_PRINT("\n\t  %s Option (0x%02x), length %u:", name, opt, (u_int)len);
	option_data_undecoded(ndo, p, (u_int)len);
	option_data_dump(ndo, p, (u_int)len);
	return len;
}

static int print_bacp_config_options(netdissect_options *ndo, const u_char *p, int length)
{
	int len = option_header(ndo, p, length, "[|bacp]");
	if (len < 0)
		return 0;
	u_int opt = get_u8(p);
	const char *name = tok2str(bacconfopts_values, "Unknown", (int)opt);
	if (len < 2) {
		option_bogus(ndo, name, opt, (u_int)len);
		return 0;
	}
	ND_PRINT("\n\t  %s Option (0x%02x), length %u:", name, opt, (u_int)len);

	switch (opt) {
	case BACPOPT_FPEER:
		if (len >= 6) {
			if (!have_bytes(ndo, p + 2, 4))
				return option_trunc(ndo, "[|bacp]");
			ND_PRINT(", Magic-Num 0x%08x", get_be32(p + 2));
		}
		break;
	default:
		option_data_undecoded(ndo, p, (u_int)len);
		break;
	}
	option_data_dump(ndo, p, (u_int)len);
	return len;
}

/* ---- Control protocols --------------------------------------------------- */

/* The printer of the options of a control protocol, or null when it has none we decode. */
static ppp_option_printer ctrl_proto_option_printer(u_int proto)
{
	switch (proto) {
	case PPP_LCP:
		return print_lcp_config_options;
	case PPP_IPCP:
		return print_ipcp_config_options;
	case PPP_IPV6CP:
		return print_ip6cp_config_options;
	case PPP_CCP:
		return print_ccp_config_options;
	case PPP_BACP:
		return print_bacp_config_options;
	default:
		return NULL;
	}
}

/*
 * The data of a control packet by its code, from the header at p; length is
 * what the caller has, len the packet's own length field.  0 when a field
 * was not captured.
 */
static int ctrl_proto_data(netdissect_options *ndo, u_int proto, const u_char *p, u_int length,
    u_int len)
{
	const u_char *tptr = p + 4;

	switch (get_u8(p)) {
	case CPCODES_VEXT:
		if (length < 11)
			return 1;
		if (!have_bytes(ndo, tptr, 7))
			return 0;
		ND_PRINT("\n\t  Magic-Num 0x%08x", get_be32(tptr));
		ND_PRINT(" Vendor: %s (%u)", tok2str(oui_values, "Unknown", (int)get_be24(tptr + 4)),
		    get_be24(tptr + 4));
		return 1;
	case CPCODES_CONF_REQ:
	case CPCODES_CONF_ACK:
	case CPCODES_CONF_NAK:
	case CPCODES_CONF_REJ: {
		ppp_option_printer pfunc = ctrl_proto_option_printer(proto);
		if (pfunc == NULL)
			return 1;
		/* an option printer returns at least 2 or stops the walk */
		for (int x = (int)len - 4; x > 0;) {
			int r = pfunc(ndo, tptr, (int)len);
			if (r == 0)
				break;
			x -= r;
			tptr += r;
		}
		return 1;
	}
	case CPCODES_TERM_REQ:
	case CPCODES_TERM_ACK:
	case CPCODES_CODE_REJ:
		return 1;
	case CPCODES_PROT_REJ:
		if (length < 6)
			return 1;
		if (!have_bytes(ndo, tptr, 2))
			return 0;
		ND_PRINT("\n\t  Rejected %s Protocol (0x%04x)",
		    tok2str(ppptype2str, "unknown", (int)get_be16(tptr)), get_be16(tptr));
		if (len > 6) {
			ND_PRINT("\n\t  Rejected Packet");
			print_unknown_data(tptr + 2, "\n\t    ", (int)len - 6);
		}
		return 1;
	case CPCODES_ECHO_REQ:
	case CPCODES_ECHO_RPL:
	case CPCODES_DISC_REQ:
		if (length < 8)
			return 1;
		if (!have_bytes(ndo, tptr, 4))
			return 0;
		ND_PRINT("\n\t  Magic-Num 0x%08x", get_be32(tptr));
		if (len > 8) {
			ND_PRINT("\n\t  -----trailing data-----");
			if (!have_bytes(ndo, tptr + 4, len - 8))
				return 0;
			print_unknown_data(tptr + 4, "\n\t  ", (int)len - 8);
		}
		return 1;
	case CPCODES_ID:
		if (length < 8)
			return 1;
		if (!have_bytes(ndo, tptr, 4))
			return 0;
		ND_PRINT("\n\t  Magic-Num 0x%08x", get_be32(tptr));
		if (len > 8) {
			ND_PRINT("\n\t  Message\n\t    ");
			fn_printn(tptr + 4, len - 8, ndo->ndo_snapend);
		}
		return 1;
	case CPCODES_TIME_REM:
		if (length < 12)
			return 1;
		if (!have_bytes(ndo, tptr, 8))
			return 0;
		ND_PRINT("\n\t  Magic-Num 0x%08x", get_be32(tptr));
		ND_PRINT(", Seconds-Remaining %us", get_be32(tptr + 4));
		return 1;
	default:
		/* Reset-Request, Reset-Ack and codes we do not know: the bytes */
		if (ndo->ndo_vflag < 2)
			print_unknown_data(p - 2, "\n\t  ", (int)length + 2);
		return 1;
	}
}

/* The packet header, and at -v its data by code; p is after the protocol field. */
static void handle_ctrl_proto(netdissect_options *ndo, u_int proto, const u_char *p,
    u_int length)
{
	const char *name = tok2str(ppptype2str, "unknown ctrl-proto (0x%04x)", (int)proto);
	ND_PRINT("%s, ", name);

	if (length < 4 || !have_bytes(ndo, p, 2)) {
		ND_PRINT("[|%s]", name);
		return;
	}
	u_int code = get_u8(p);
	ND_PRINT("%s (0x%02x), id %u, length %u", tok2str(cpcodes, "Unknown Opcode", (int)code),
	    code, get_u8(p + 1), length + 2);

	if (!ndo->ndo_vflag || length <= 4)
		return;
	if (!have_bytes(ndo, p + 2, 2)) {
		ND_PRINT("[|%s]", name);
		return;
	}
	u_int len = get_be16(p + 2);
	ND_PRINT("\n\tencoded length %u (=Option(s) length %u)", len, len - 4);
	if (ndo->ndo_vflag > 1)
		print_unknown_data(p - 2, "\n\t", 6);

	if (!ctrl_proto_data(ndo, proto, p, length, len))
		ND_PRINT("[|%s]", name);
}

/* ---- Authentication ------------------------------------------------------ */

/* The code, identifier and length shared by PAP and CHAP; 0 when cut. */
static int auth_header(netdissect_options *ndo, const u_char *p, u_int length,
    const char *proto, const char *lower, const struct tok *codes)
{
	if (length < 1) {
		ND_PRINT("[|%s]", lower);
		return 0;
	}
	if (length < 4 || !have_bytes(ndo, p, 4)) {
		if (have_bytes(ndo, p, 1))
			ND_PRINT("[|%s 0x%02x]", lower, get_u8(p));
		else
			ND_PRINT("[|%s]", lower);
		return 0;
	}
	u_int code = get_u8(p);
	ND_PRINT("%s, %s (0x%02x)", proto, tok2str(codes, "unknown", (int)code), code);
	ND_PRINT(", id %u", get_u8(p + 1));
	return 1;
}

/* n bytes as text; 0 (after the marker) when they were not all captured. */
static int auth_text(netdissect_options *ndo, const u_char *p, int n, const char *marker)
{
	for (int i = 0; i < n; i++) {
		if (!have_bytes(ndo, p + i, 1)) {
			ND_PRINT("%s", marker);
			return 0;
		}
		safeputchar(get_u8(p + i));
	}
	return 1;
}

static void handle_chap(netdissect_options *ndo, const u_char *p, u_int length)
{
	if (!auth_header(ndo, p, length, "CHAP", "chap", chapcode_values))
		return;
	u_int code = get_u8(p);
	int len = get_be16(p + 2);

	switch (code) {
	case CHAP_CHAL:
	case CHAP_RESP: {
		if (length < 5)
			return;
		if (!have_bytes(ndo, p + 4, 1))
			return nd_trunc(ndo, "[|chap]");
		u_int val_size = get_u8(p + 4);
		if (val_size > length - 5)
			return;
		ND_PRINT(", Value ");
		for (u_int i = 0; i < val_size; i++) {
			if (!have_bytes(ndo, p + 5 + i, 1))
				return nd_trunc(ndo, "[|chap]");
			ND_PRINT("%02x", get_u8(p + 5 + i));
		}
		ND_PRINT(", Name ");
		auth_text(ndo, p + 5 + val_size, len - (int)(5 + val_size), "[|chap]");
		break;
	}
	case CHAP_SUCC:
	case CHAP_FAIL:
		ND_PRINT(", Msg ");
		auth_text(ndo, p + 4, len - 4, "[|chap]");
		break;
	default:
		break;
	}
}

static void handle_pap(netdissect_options *ndo, const u_char *p, u_int length)
{
	if (!auth_header(ndo, p, length, "PAP", "pap", papcode_values))
		return;
	u_int code = get_u8(p);
	u_int len = get_be16(p + 2);

	if (len > length) {
		ND_PRINT(", length %u > packet size", len);
		return;
	}
	if (len < 4) {
		ND_PRINT(", length %u < PAP header length", len);
		return;
	}

	u_int off = 4;
	switch (code) {
	case PAP_AREQ: {
		/* peer-ID length, peer-ID, password length, password */
		if (off + 1 > len)
			return;
		if (!have_bytes(ndo, p + off, 1))
			return nd_trunc(ndo, "[|pap]");
		u_int peerid_len = get_u8(p + off);
		off++;
		if (off + peerid_len > len)
			return;
		ND_PRINT(", Peer ");
		if (!auth_text(ndo, p + off, (int)peerid_len, "[|pap]"))
			return;
		off += peerid_len;
		if (off + 1 > len)
			return;
		if (!have_bytes(ndo, p + off, 1))
			return nd_trunc(ndo, "[|pap]");
		u_int passwd_len = get_u8(p + off);
		off++;
		if (off + passwd_len > len)
			return;
		ND_PRINT(", Name ");
		auth_text(ndo, p + off, (int)passwd_len, "[|pap]");
		break;
	}
	case PAP_AACK:
	case PAP_ANAK: {
		if (off + 1 > len)
			return;
		if (!have_bytes(ndo, p + off, 1))
			return nd_trunc(ndo, "[|pap]");
		u_int msg_len = get_u8(p + off);
		off++;
		if (off + msg_len > len)
			return;
		ND_PRINT(", Msg ");
		auth_text(ndo, p + off, (int)msg_len, "[|pap]");
		break;
	}
	default:
		break;
	}
}

/* ---- Multilink and BAP ---------------------------------------------------- */

static void handle_mlppp(netdissect_options *ndo, const u_char *p, u_int length)
{
	if (!ndo->ndo_eflag)
		ND_PRINT("MLPPP, ");
	if (!have_bytes(ndo, p, 2))
		return nd_trunc(ndo, "[|mlppp]");
	ND_PRINT("seq 0x%03x, Flags [%s], length %u", get_be16(p) & 0x0fff,
	    bittok2str(ppp_ml_flag_values, "none", get_u8(p) & 0xc0), length);
}

/* The bandwidth allocation protocol (RFC 2125): recognised, not decoded. */
static void handle_bap(netdissect_options *, const u_char *, u_int)
{
}

/* ---- The payload by protocol ---------------------------------------------- */

static void handle_ppp_1(netdissect_options *ndo, u_int proto, const u_char *p, u_int length,
    int unescaped);

/* What unescaped data holds is guessed from its first bytes. */
static void ppp_hdlc_dispatch(netdissect_options *ndo, const u_char *b, u_int n)
{
	if (n < 1)
		return nd_trunc(ndo, "[|ppp]");
	if (get_u8(b) == PPP_IP)
		return ip_print(ndo, b + 1, n - 1);
	if (get_u8(b) == PPP_IPV6)
		return ip6_print(ndo, b + 1, n - 1);
	if (n < 2)
		return nd_trunc(ndo, "[|ppp]");
	if (get_be16(b) != 0xff03)
		return handle_ppp_1(ndo, get_be16(b), b + 2, n - 2, 1);
	if (n < 4)
		return nd_trunc(ndo, "[|ppp]");
	handle_ppp_1(ndo, get_be16(b + 2), b + 4, n - 4, 1);
}

/*
 * A frame that still carries its HDLC byte stuffing (RFC 1662 section 4.2):
 * undo it into a buffer of its own, at most the bytes captured, and print
 * from there with the capture's end moved to the buffer's.  What it holds
 * is guessed: IPv4 or IPv6 with a compressed protocol field, address and
 * control before a protocol, or a protocol alone.
 */
static void ppp_hdlc(netdissect_options *ndo, const u_char *p, u_int length)
{
	u_int caplen = nd_captured_len(ndo, p, length);
	u_char *b = (u_char *)malloc(caplen != 0 ? caplen : 1);
	if (b == NULL)
		return;

	u_int n = 0;
	for (u_int i = 0; i < caplen; i++) {
		u_char c = get_u8(p + i);
		if (c == PPP_HDLC_ESCAPE) {
			if (i + 1 == caplen)
				break; /* a lone escape at the end of what we have */
			c = (u_char)(get_u8(p + ++i) ^ PPP_HDLC_XOR);
		}
		b[n++] = c;
	}

	{
		nd_snapend_restorer keep(ndo);
		ndo->ndo_snapend = b + n;
		ppp_hdlc_dispatch(ndo, b, n);
	}
	free(b);
}

/*
 * unescaped: the bytes were already taken out of HDLC stuffing, so a flag
 * byte in them is not unescaped a second time.
 */
static void handle_ppp_1(netdissect_options *ndo, u_int proto, const u_char *p, u_int length,
    int unescaped)
{
	if ((proto >> 8) == PPP_HDLC_FLAG && !unescaped) {
		/* the frame still starts with its flag: p - 1 is the byte after it */
		ppp_hdlc(ndo, p - 1, length);
		return;
	}

	switch (proto) {
	case PPP_IP:
	case PPP_VJNC:
	case PPP_ETHERTYPE_IP:
		ip_print(ndo, p, length);
		return;
	case PPP_IPV6:
	case PPP_ETHERTYPE_IPV6:
		ip6_print(ndo, p, length);
		return;
	case PPP_OSI:
		isoclns_print(p, length, length);
		return;
	case PPP_IPX:
	case PPP_ETHERTYPE_IPX:
		ipx_print(p, length);
		return;
	case PPP_ML:
		handle_mlppp(ndo, p, length);
		return;
	case PPP_COMP:
		ND_PRINT("compressed PPP data");
		return;
	case PPP_MPLS_UCAST:
	case PPP_MPLS_MCAST:
		mpls_print(p, length);
		return;
	case PPP_IPCP:
	case PPP_OSICP:
	case PPP_IPV6CP:
	case PPP_CCP:
	case PPP_MPLSCP:
	case PPP_LCP:
	case PPP_BACP:
		handle_ctrl_proto(ndo, proto, p, length);
		return;
	case PPP_PAP:
		handle_pap(ndo, p, length);
		return;
	case PPP_CHAP:
		handle_chap(ndo, p, length);
		return;
	case PPP_BAP:
		handle_bap(ndo, p, length);
		return;
	default:
		ND_PRINT("%s ", tok2str(ppptype2str, "unknown PPP protocol (0x%04x)", (int)proto));
		print_unknown_data(p, "\n\t", (int)length);
		return;
	}
}

void handle_ppp(u_int proto, const u_char *p, u_int length)
{
	handle_ppp_1(gndo, proto, p, length, 0);
}

/* ---- Frames --------------------------------------------------------------- */

u_int ppp_print(const u_char *p, u_int length)
{
	netdissect_options *ndo = gndo;
	u_int hdr_len = 0;

	if (length < 2 || !have_bytes(ndo, p, 2))
		return nd_trunc_ret(ndo, "[|ppp]", 0);
	u_int addr_ctrl = get_be16(p);
	if (addr_ctrl == 0xff03 || addr_ctrl == 0x0003 || addr_ctrl == 0x0103) {
		/*
		 * All-stations address and unnumbered information, or the
		 * direction some capture formats keep in the address byte.
		 */
		if (ndo->ndo_eflag && addr_ctrl == 0x0003)
			ND_PRINT("In  ");
		if (ndo->ndo_eflag && addr_ctrl == 0x0103)
			ND_PRINT("Out ");
		if (length < 4)
			return nd_trunc_ret(ndo, "[|ppp]", 0);
		p += 2;
		hdr_len += 2;
	}

	if (!have_bytes(ndo, p, 1))
		return nd_trunc_ret(ndo, "[|ppp]", 0);
	u_int proto, proto_len;
	if (get_u8(p) & 0x01) {
		/* a protocol field compressed to its one odd byte */
		proto = get_u8(p);
		proto_len = 1;
	} else {
		if (!have_bytes(ndo, p, 2) || length < hdr_len + 2)
			return nd_trunc_ret(ndo, "[|ppp]", 0);
		proto = get_be16(p);
		proto_len = 2;
	}
	hdr_len += proto_len;
	if (ndo->ndo_eflag)
		ND_PRINT("%s (0x%04x), length %u: ", tok2str(ppptype2str, "unknown", (int)proto),
		    proto, length);

	handle_ppp_1(ndo, proto, p + proto_len, length - hdr_len, 0);
	return hdr_len;
}

u_int ppp_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	if (h->caplen < PPP_HDRLEN) {
		nd_printf("[|ppp]");
		return h->caplen;
	}
	ppp_print(p, h->len);
	return 0;
}

/*
 * PPP in HDLC-like framing, as serial-line captures record it; a Cisco
 * HDLC frame may turn up on the same line and is handed over.
 */
u_int ppp_hdlc_if_print(const struct trawl_pkthdr *h, const u_char *p)
{
	netdissect_options *ndo = gndo;
	u_int length = h->len;
	u_int caplen = h->caplen;

	if (caplen < 2 || !have_bytes(ndo, p, 2))
		return nd_trunc_ret(ndo, "[|ppp]", caplen);
	switch (get_u8(p)) {
	case 0x0f: /* Cisco HDLC unicast */
	case 0x8f: /* Cisco HDLC broadcast */
		return chdlc_if_print(h, p);
	case 0xff: {
		if (caplen < PPP_HDRLEN || !have_bytes(ndo, p, PPP_HDRLEN))
			return nd_trunc_ret(ndo, "[|ppp]", caplen);
		if (ndo->ndo_eflag)
			ND_PRINT("%02x %02x %d ", get_u8(p), get_u8(p + 1), (int)length);
		u_int proto = get_be16(p + 2);
		ND_PRINT("%s: ", tok2str(ppptype2str, "unknown PPP protocol (0x%04x)", (int)proto));
		handle_ppp_1(ndo, proto, p + PPP_HDRLEN, length < PPP_HDRLEN ? 0 : length - PPP_HDRLEN,
		    0);
		return PPP_HDRLEN;
	}
	default:
		if (ndo->ndo_eflag)
			ND_PRINT("%02x %02x %d ", get_u8(p), get_u8(p + 1), (int)length);
		ND_PRINT("unknown addr %02x; ctrl %02x", get_u8(p), get_u8(p + 1));
		return 2;
	}
}

/* BSD/OS PPP captures keep a header of their own; nothing of it is printed. */
u_int ppp_bsdos_if_print(const struct trawl_pkthdr *, const u_char *)
{
	return 0;
}

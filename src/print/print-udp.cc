/*
 * UDP (RFC 768): the datagram header, its checksum over the IP
 * pseudo-header, and the choice of the payload's printer by -T, by payload
 * and by port.  Also the headers reached only that way: the vat audio
 * header, RTP (RFC 1889, and version 1) and RTCP.
 */
#include "netdissect.h"
#include "ipproto.h"
#include "ports.h"

/*
 *  0                   1                   2                   3
 *  0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
 * +-------------------------------+-------------------------------+
 * |          Source Port          |       Destination Port        |
 * +-------------------------------+-------------------------------+
 * |            Length             |           Checksum            |
 * +-------------------------------+-------------------------------+
 */
#define UDP_HDRLEN 8
#define UDP_SPORT 0
#define UDP_DPORT 2
#define UDP_ULEN 4
#define UDP_SUM 6

#define SUNRPC_CALL 0
#define SUNRPC_REPLY 1

/* ---- vat, RTP, RTCP -------------------------------------------------------- */

/* The UDP length field of the header at `up` (captured by udp_print). */
static u_int udp_ulen(const u_char *up)
{
	return get_be16(up + UDP_ULEN);
}

/* The vat audio header: a control packet or the first words of an audio frame. */
void vat_print(const u_char *hdr, const u_char *up)
{
	if (!have_bytes(hdr, 2)) {
		nd_printf("[|udp]");
		return;
	}
	const u_int ts = get_be16(hdr);
	if ((ts & 0xf060) != 0) {
		nd_printf("udp/vt %u %d / %d", udp_ulen(up) - UDP_HDRLEN, ts & 0x3ff, ts >> 10);
		return;
	}
	if (!have_bytes(hdr, 8)) {
		nd_printf("[|udp]");
		return;
	}
	const uint32_t i0 = get_be32(hdr);
	const uint32_t i1 = get_be32(hdr + 4);
	nd_printf("udp/vat %u c%d %u%s", udp_ulen(up) - 16, (int)(i0 & 0xffff), i1,
	    (i0 & 0x800000) ? "*" : "");
	if (i0 & 0x1f0000)
		nd_printf(" f%d", (int)((i0 >> 16) & 0x1f));
	if (i0 & 0x3f000000)
		nd_printf(" s%d", (int)((i0 >> 24) & 0x3f));
}

/* The RTP header; `len` is the payload length, `up` the UDP header. */
void rtp_print(const u_char *hdr, u_int len, const u_char *up)
{
	if (!have_bytes(hdr, 8)) {
		nd_printf("[|udp]");
		return;
	}
	const uint32_t i0 = get_be32(hdr);
	const uint32_t i1 = get_be32(hdr + 4);
	int dlen = (int)udp_ulen(up) - 16;
	int ilen = (int)(len / 4) - 2;
	const u_char *wp = hdr + 8;
	int hasopt = 0, hasext = 0, hasmarker, contype;
	const char *ptype;

	if ((i0 >> 30) == 1) {
		hasopt = (i0 & 0x800000) != 0;
		contype = (i0 >> 16) & 0x3f;
		hasmarker = (i0 & 0x400000) != 0;
		ptype = "rtpv1";
	} else {
		hasext = (i0 & 0x10000000) != 0;
		contype = (i0 >> 16) & 0x7f;
		hasmarker = (i0 & 0x800000) != 0;
		dlen -= 4;
		ptype = "rtp";
		wp += 4; /* the SSRC */
		ilen -= 1;
	}
	nd_printf("udp/%s %d c%d %s%s %d %u", ptype, dlen, contype, (hasopt || hasext) ? "+" : "",
	    hasmarker ? "*" : "", (int)(i0 & 0xffff), i1);
	if (!gndo->ndo_vflag)
		return;

	if (!have_bytes(hdr + 8, 4)) {
		nd_printf("[|udp]");
		return;
	}
	nd_printf(" %u", get_be32(hdr + 8));
	if (hasopt) {
		uint32_t i2;
		do {
			if (!have_bytes(wp, 4)) {
				nd_printf("[|udp]");
				return;
			}
			i2 = get_be32(wp);
			const int optlen = (i2 >> 16) & 0xff;
			if (optlen == 0 || optlen > ilen) {
				nd_printf(" !opt");
				return;
			}
			/* Step over the option without forming a pointer past the capture. */
			if (!have_bytes(wp, (size_t)optlen * 4)) {
				nd_printf("[|udp]");
				return;
			}
			wp += optlen * 4;
			ilen -= optlen;
		} while ((i2 & 0x80000000) == 0);
	}
	if (hasext) {
		if (!have_bytes(wp, 4)) {
			nd_printf("[|udp]");
			return;
		}
		const int extlen = (int)(get_be32(wp) & 0xffff) + 1;
		if (extlen > ilen) {
			nd_printf(" !ext");
			return;
		}
		if (!have_bytes(wp, (size_t)extlen * 4)) {
			nd_printf("[|udp]");
			return;
		}
		wp += extlen * 4;
	}
	if (contype == 0x1f) {
		if (!have_bytes(wp, 4)) {
			nd_printf("[|udp]");
			return;
		}
		nd_printf(" 0x%04x", get_be32(wp) >> 16);
	}
}

/*
 * RTCP (RFC 1889 section 6): one packet at `hdr`, read no further than
 * `ep`; returns the start of the next packet.
 */
#define RTCP_PT_SR 200
#define RTCP_PT_RR 201
#define RTCP_PT_SDES 202
#define RTCP_PT_BYE 203
#define RTCP_HDRLEN 8
#define RTCP_SR_LEN 20
#define RTCP_RR_LEN 24

/* True when the n bytes at p lie before ep and were captured. */
static int rtcp_have(const u_char *p, size_t n, const u_char *ep)
{
	return p <= ep && (size_t)(ep - p) >= n && have_bytes(p, n);
}

const u_char *rtcp_print(const u_char *hdr, const u_char *ep)
{
	const netdissect_options *ndo = gndo;

	if (!rtcp_have(hdr, RTCP_HDRLEN, ep)) {
		nd_printf(" [|rtcp]");
		return ep;
	}
	const u_int flags = get_be16(hdr);
	const u_int len = (get_be16(hdr + 2) + 1) * 4;
	const uint32_t ssrc = get_be32(hdr + 4);
	u_int cnt = (flags >> 8) & 0x1f;
	const u_char *rr = hdr + RTCP_HDRLEN;

	switch (flags & 0xff) {
	case RTCP_PT_SR:
		nd_printf(" sr");
		if (len != cnt * RTCP_RR_LEN + RTCP_SR_LEN + RTCP_HDRLEN)
			nd_printf(" [%d]", (int)len);
		if (ndo->ndo_vflag)
			nd_printf(" %u", ssrc);
		if (!rtcp_have(rr, RTCP_SR_LEN, ep)) {
			nd_printf(" [|rtcp]");
			return ep;
		}
		nd_printf(" @%.2f %u %up %ub",
		    (double)get_be32(rr) + (double)get_be32(rr + 4) / 4294967296.0, get_be32(rr + 8),
		    get_be32(rr + 12), get_be32(rr + 16));
		rr += RTCP_SR_LEN;
		break;
	case RTCP_PT_RR:
		nd_printf(" rr");
		if (len != cnt * RTCP_RR_LEN + RTCP_HDRLEN)
			nd_printf(" [%d]", (int)len);
		if (ndo->ndo_vflag)
			nd_printf(" %u", ssrc);
		break;
	case RTCP_PT_SDES:
		nd_printf(" sdes %d", (int)len);
		if (ndo->ndo_vflag)
			nd_printf(" %u", ssrc);
		cnt = 0;
		break;
	case RTCP_PT_BYE:
		nd_printf(" bye %d", (int)len);
		if (ndo->ndo_vflag)
			nd_printf(" %u", ssrc);
		cnt = 0;
		break;
	default:
		nd_printf(" type-0x%x %d", flags & 0xff, (int)len);
		cnt = 0;
		break;
	}
	if (cnt > 1)
		nd_printf(" c%d", (int)cnt);
	for (u_int i = 0; i < cnt; i++, rr += RTCP_RR_LEN) {
		if (!rtcp_have(rr, RTCP_RR_LEN, ep)) {
			nd_printf(" [|rtcp]");
			return ep;
		}
		if (ndo->ndo_vflag)
			nd_printf(" %u", get_be32(rr));
		nd_printf(" %ul %us %uj @%.2f+%.2f", get_be32(rr + 4) & 0xffffff, get_be32(rr + 8),
		    get_be32(rr + 12), (double)get_be32(rr + 16) / 65536.0,
		    (double)get_be32(rr + 20) / 65536.0);
	}
	if (len > (size_t)(ep - hdr))
		return ep;
	return hdr + len;
}

/* ---- Endpoints, checksums ---------------------------------------------------- */

void udpipaddr_print(const u_char *ip, int sport, int dport, int ipver)
{
	const struct ip_endpoints ep = ip_endpoints_of(ip, ipver);

	if (ep.nh == IPPROTO_V_UDP) {
		if (sport == -1) {
			nd_printf("%s > ", ep.name(ep.src));
			nd_printf("%s: ", ep.name(ep.dst));
			return;
		}
		ep.print(ep.src);
		nd_out_lit(".");
		udpport_print((u_short)sport);
		nd_out_lit(" > ");
		ep.print(ep.dst);
		nd_out_lit(".");
		udpport_print((u_short)dport);
		nd_out_lit(": ");
		return;
	}
	/* Behind extension headers the IP printer has given the addresses. */
	if (sport == -1)
		return;
	nd_printf("%s > ", udpport_string((u_short)sport));
	nd_printf("%s: ", udpport_string((u_short)dport));
}

int udp_cksum(const struct ip *ip, const u_char *up, u_int len)
{
	return nextproto4_cksum(ip, up, len, IPPROTO_V_UDP);
}

int udp6_cksum(const struct ip6_hdr *ip6, const u_char *up, u_int len)
{
	return nextproto6_cksum(ip6, up, len, IPPROTO_V_UDP);
}

static void udp_cksum_result_print(netdissect_options *ndo, u_int sum, int res)
{
	if (res != 0)
		ND_PRINT("[bad udp cksum 0x%04x -> 0x%04x!] ", sum,
		    in_cksum_shouldbe((uint16_t)sum, (uint16_t)res));
	else
		ND_PRINT("[udp sum ok] ");
}

/*
 * The payload length the UDP header claims.  Scripts parse this line, so it
 * says nothing else, even when the header disagrees with the IP layer.
 */
static void udp_plain_print(netdissect_options *ndo, u_int ulen)
{
	(void)ndo;
	nd_out_lit("UDP, length ");
	nd_out_u32(ulen - UDP_HDRLEN);
}

/* ---- The datagram ------------------------------------------------------------- */

/* What a payload printer of the port and -T dispatches is handed. */
struct udp_payload {
	const u_char *up; /* the UDP header */
	const u_char *cp; /* the payload */
	u_int len;        /* its length: the IP-derived length less the header */
	u_int sport;
	u_int dport;
	const u_char *ip; /* the enclosing header */
	int ipver;        /* ND_IPV4 or ND_IPV6: what `ip` is */
};

typedef void (*udp_payload_printer)(netdissect_options *, const struct udp_payload *);

/* Which port of the datagram a row tests. */
enum { BY_EITHER, BY_DPORT, BY_SPORT };

struct udp_port_row {
	u_short lo, hi; /* the ports lo to hi */
	u_char side;
	udp_payload_printer print;
};

/*
 * The application printers by port, searched in this order; the first row
 * whose test is true wins.  Several ports of one protocol are rows next to
 * each other.  A row whose printer has not landed has a null `print` and
 * names the call it will make: it keeps its place in the order (so that a
 * later row cannot take its datagrams) and prints the plain line meanwhile.
 *
 * To land a printer: replace the null of its row by
 *     [](netdissect_options *ndo, const struct udp_payload *u) {
 *             ns_print(ndo, u->cp, u->len, 0); }
 * and declare it in printers.h.  Port numbers come from ports.def.
 */
#define UDP_ROW(port, side, print) { port, port, side, print }
static constexpr struct udp_port_row udp_port_rows[] = {
	UDP_ROW(NAMESERVER_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { ns_print(u->cp, u->len, 0); }),
	UDP_ROW(MULTICASTDNS_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { ns_print(u->cp, u->len, 1); }),
	UDP_ROW(TIMED_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { timed_print(u->cp); }),
	UDP_ROW(TFTP_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { tftp_print(u->cp, u->len); }),
	UDP_ROW(BOOTPC_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { bootp_print(u->cp, u->len); }),
	UDP_ROW(BOOTPS_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { bootp_print(u->cp, u->len); }),
	UDP_ROW(RIP_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { rip_print(u->cp, u->len); }),
	UDP_ROW(AODV_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) {
		    aodv_print(u->cp, u->len, u->ipver == ND_IPV6);
	    }),
	UDP_ROW(ISAKMP_PORT, BY_EITHER,
	    [](netdissect_options *ndo, const struct udp_payload *u) {
		    isakmp_print(ndo, u->cp, u->len, u->ip, u->ipver);
	    }),
	UDP_ROW(ISAKMP_NATT_PORT, BY_EITHER,
	    [](netdissect_options *ndo, const struct udp_payload *u) {
		    isakmp_rfc3948_print(ndo, u->cp, u->len, u->ip, u->ipver);
	    }),
	UDP_ROW(ISAKMP_USER1_PORT, BY_EITHER,
	    [](netdissect_options *ndo, const struct udp_payload *u) {
		    isakmp_print(ndo, u->cp, u->len, u->ip, u->ipver);
	    }),
	UDP_ROW(ISAKMP_USER2_PORT, BY_EITHER,
	    [](netdissect_options *ndo, const struct udp_payload *u) {
		    isakmp_print(ndo, u->cp, u->len, u->ip, u->ipver);
	    }),
	UDP_ROW(SNMP_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { snmp_print(u->cp, u->len); }),
	UDP_ROW(SNMPTRAP_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { snmp_print(u->cp, u->len); }),
	UDP_ROW(NTP_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { ntp_print(u->cp, u->len); }),
	UDP_ROW(KERBEROS_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { krb_print(u->cp); }),
	UDP_ROW(KERBEROS_SEC_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { krb_print(u->cp); }),
	UDP_ROW(L2TP_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { l2tp_print(u->cp, u->len); }),
	UDP_ROW(NETBIOS_NS_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) {
		    nbt_udp137_print(u->cp, (int)u->len);
	    }),
	UDP_ROW(NETBIOS_DGRAM_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) {
		    nbt_udp138_print(u->cp, (int)u->len);
	    }),
	UDP_ROW(VAT_PORT, BY_DPORT,
	    [](netdissect_options *, const struct udp_payload *u) { vat_print(u->cp, u->up); }),
	UDP_ROW(ZEPHYR_SRV_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { zephyr_print(u->cp, (int)u->len); }),
	UDP_ROW(ZEPHYR_CLT_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { zephyr_print(u->cp, (int)u->len); }),
	{ RX_LOW_PORT, RX_HIGH_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) {
		    rx_print(u->cp, (int)u->len, (int)u->sport, (int)u->dport, u->ip);
	    } },
	UDP_ROW(RIPNG_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { ripng_print(u->cp, u->len); }),
	UDP_ROW(DHCP6_SERV_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { dhcp6_print(u->cp, u->len); }),
	UDP_ROW(DHCP6_CLI_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { dhcp6_print(u->cp, u->len); }),
	UDP_ROW(BABEL_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { babel_print(u->cp, u->len); }),
	UDP_ROW(BABEL_OLD_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { babel_print(u->cp, u->len); }),
	UDP_ROW(WB_PORT, BY_DPORT,
	    [](netdissect_options *, const struct udp_payload *u) { wb_print(u->cp, u->len); }),
	UDP_ROW(CISCO_AUTORP_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) {
		    cisco_autorp_print(u->cp, u->len);
	    }),
	UDP_ROW(RADIUS_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { radius_print(u->cp, u->len); }),
	UDP_ROW(RADIUS_NEW_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { radius_print(u->cp, u->len); }),
	UDP_ROW(RADIUS_ACCOUNTING_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { radius_print(u->cp, u->len); }),
	UDP_ROW(RADIUS_NEW_ACCOUNTING_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { radius_print(u->cp, u->len); }),
	UDP_ROW(HSRP_PORT, BY_DPORT,
	    [](netdissect_options *, const struct udp_payload *u) { hsrp_print(u->cp, u->len); }),
	UDP_ROW(LWRES_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { lwres_print(u->cp, u->len); }),
	UDP_ROW(LDP_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { ldp_print(u->cp, u->len); }),
	UDP_ROW(OLSR_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) {
		    olsr_print(u->cp, u->len, u->ipver == ND_IPV6);
	    }),
	UDP_ROW(LSPPING_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { lspping_print(u->cp, u->len); }),
	{ BFD_CONTROL_PORT, BFD_ECHO_PORT, BY_DPORT,
	    [](netdissect_options *, const struct udp_payload *u) { bfd_print(u->cp, u->len, u->dport); } },
	UDP_ROW(LMP_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { lmp_print(u->cp, u->len); }),
	UDP_ROW(VQP_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { vqp_print(u->cp, u->len); }),
	UDP_ROW(SFLOW_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { sflow_print(u->cp, u->len); }),
	UDP_ROW(LWAPP_CONTROL_PORT, BY_DPORT,
	    [](netdissect_options *, const struct udp_payload *u) { lwapp_control_print(u->cp, u->len, 1); }),
	UDP_ROW(LWAPP_CONTROL_PORT, BY_SPORT,
	    [](netdissect_options *, const struct udp_payload *u) { lwapp_control_print(u->cp, u->len, 0); }),
	UDP_ROW(LWAPP_DATA_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { lwapp_data_print(u->cp, u->len); }),
	UDP_ROW(SIP_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { sip_print(u->cp, u->len); }),
	UDP_ROW(SYSLOG_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { syslog_print(u->cp, u->len); }),
	UDP_ROW(OTV_PORT, BY_EITHER,
	    [](netdissect_options *, const struct udp_payload *u) { otv_print(u->cp, u->len); }),
};
#undef UDP_ROW

static int udp_port_row_matches(const struct udp_port_row &row, u_int sport, u_int dport)
{
	const int s = sport >= row.lo && sport <= row.hi;
	const int d = dport >= row.lo && dport <= row.hi;
	switch (row.side) {
	case BY_DPORT:
		return d;
	case BY_SPORT:
		return s;
	default:
		return s || d;
	}
}

/* The first matching row's printer; null when none matches or its printer has not landed. */
static udp_payload_printer udp_port_lookup(u_int sport, u_int dport)
{
	for (const struct udp_port_row &row : udp_port_rows)
		if (udp_port_row_matches(row, sport, dport))
			return row.print;
	return nullptr;
}

/*
 * Payload types forced with -T.  Every printer below gets the endpoint
 * prefix first, except those flagged as printing their own; a null printer
 * (one that has not landed) prints the plain line after the prefix.  Types
 * without a row (carp and zmtp1 belong to other layers) print nothing.
 */
struct udp_forced_row {
	int type;
	int own_endpoints;
	udp_payload_printer print;
};

static constexpr struct udp_forced_row udp_forced_rows[] = {
	{ PT_VAT, 0, [](netdissect_options *, const struct udp_payload *u) { vat_print(u->cp, u->up); } },
	{ PT_WB, 0, [](netdissect_options *, const struct udp_payload *u) { wb_print(u->cp, u->len); } },
	/* By the message direction at cp + 4; the RPC printers give their own endpoints. */
	{ PT_RPC, 1,
	    [](netdissect_options *ndo, const struct udp_payload *u) {
		    if (!have_bytes(ndo, u->cp + 4, 4)) {
			    ND_PRINT("[|rpc]");
			    return;
		    }
		    if (get_be32(u->cp + 4) == SUNRPC_CALL)
			    sunrpcrequest_print(u->cp, u->len, u->ip, u->ipver);
		    else
			    nfsreply_print(u->cp, u->len, u->ip, u->ipver);
	    } },
	{ PT_RTP, 0,
	    [](netdissect_options *, const struct udp_payload *u) { rtp_print(u->cp, u->len, u->up); } },
	{ PT_RTCP, 0,
	    [](netdissect_options *ndo, const struct udp_payload *u) {
		    const u_char *ep = u->up + nd_captured_len(ndo, u->up, u->len + UDP_HDRLEN);
		    for (const u_char *cp = u->cp; cp < ep;)
			    cp = rtcp_print(cp, ep);
	    } },
	{ PT_SNMP, 0, [](netdissect_options *, const struct udp_payload *u) { snmp_print(u->cp, u->len); } },
	{ PT_CNFP, 0, [](netdissect_options *, const struct udp_payload *u) { cnfp_print(u->cp, u->ip); } },
	{ PT_TFTP, 0, [](netdissect_options *, const struct udp_payload *u) { tftp_print(u->cp, u->len); } },
	{ PT_AODV, 0,
	    [](netdissect_options *, const struct udp_payload *u) {
		    aodv_print(u->cp, u->len, u->ipver == ND_IPV6);
	    } },
	{ PT_RADIUS, 0,
	    [](netdissect_options *, const struct udp_payload *u) { radius_print(u->cp, u->len); } },
	{ PT_VXLAN, 0, [](netdissect_options *, const struct udp_payload *u) { vxlan_print(u->cp, u->len); } },
};

static void udp_forced_print(netdissect_options *ndo, const struct udp_payload *u, u_int ulen)
{
	for (const struct udp_forced_row &row : udp_forced_rows) {
		if (row.type != ndo->ndo_packettype)
			continue;
		if (row.print == nullptr || !row.own_endpoints)
			udpipaddr_print(u->ip, (int)u->sport, (int)u->dport, u->ipver);
		if (row.print == nullptr)
			udp_plain_print(ndo, ulen);
		else
			row.print(ndo, u);
		return;
	}
}

/* AppleTalk DDP in UDP behind an LLAP header: the ports of the gateways. */
static int udp_kip_port(u_int port)
{
	return (port >= 200 && port <= 327) || (port >= 768 && port <= 895) ||
	    (port >= 16512 && port <= 16639);
}

void udp_print(const u_char *bp, u_int length, const u_char *bp2, int fragmented, int ipver)
{
	netdissect_options *ndo = gndo;
	const u_char *up = bp;

	if (!have_bytes(up, 4)) {
		udpipaddr_print(bp2, -1, -1, ipver);
		nd_printf("[|udp]");
		return;
	}
	const u_int sport = get_be16(up + UDP_SPORT);
	const u_int dport = get_be16(up + UDP_DPORT);

	if (length < UDP_HDRLEN) {
		udpipaddr_print(bp2, (int)sport, (int)dport, ipver);
		nd_printf("truncated-udp %d", (int)length);
		return;
	}
	if (!have_bytes(up, UDP_HDRLEN)) {
		udpipaddr_print(bp2, (int)sport, (int)dport, ipver);
		nd_printf("[|udp]");
		return;
	}
	const u_int ulen = get_be16(up + UDP_ULEN);
	if (ulen < UDP_HDRLEN) {
		udpipaddr_print(bp2, (int)sport, (int)dport, ipver);
		nd_printf("truncated-udplength %d", (int)ulen);
		return;
	}

	const struct udp_payload u = { up, up + UDP_HDRLEN, length - UDP_HDRLEN, sport, dport, bp2,
		ipver };

	if (ndo->ndo_packettype) {
		udp_forced_print(ndo, &u, ulen);
		return;
	}

	if (!ndo->ndo_qflag) {
		/* Sun RPC to or from NFS; these print their own endpoints. */
		if (have_bytes(u.cp + 4, 4)) {
			const uint32_t direction = get_be32(u.cp + 4);
			if (dport == NFS_PORT && direction == SUNRPC_CALL) {
				nfsreq_print(u.cp, u.len, bp2, ipver);
				return;
			}
			if (sport == NFS_PORT && direction == SUNRPC_REPLY) {
				nfsreply_print(u.cp, u.len, bp2, ipver);
				return;
			}
		}
		if (have_bytes(u.cp, 3) && get_u8(u.cp + 2) == 2 &&
		    (udp_kip_port(sport) || udp_kip_port(dport))) {
			if (ndo->ndo_vflag)
				nd_printf("kip ");
			llap_print(u.cp, u.len);
			return;
		}
	}

	udpipaddr_print(bp2, (int)sport, (int)dport, ipver);

	if (ndo->ndo_vflag && !ndo->ndo_Kflag && !fragmented) {
		const u_int sum = get_be16(up + UDP_SUM);
		/* IPv4 checks only under -vv, and a zero sum there means none was sent. */
		if (ipver == ND_IPV4 && ndo->ndo_vflag > 1 && sum == 0)
			nd_printf("[no cksum] ");
		else if ((ipver == ND_IPV6 || ndo->ndo_vflag > 1) && have_bytes(up, length)) {
			const int res = ip_transport_cksum(bp2, ipver, up, length, IPPROTO_V_UDP);
			if (res >= 0)
				udp_cksum_result_print(ndo, sum, res);
		}
	}

	if (ndo->ndo_qflag) {
		udp_plain_print(ndo, ulen);
		return;
	}
	if (udp_payload_printer print = udp_port_lookup(sport, dport)) {
		print(ndo, &u);
		return;
	}
	udp_plain_print(ndo, ulen);
}

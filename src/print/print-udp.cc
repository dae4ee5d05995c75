/*
 * UDP (RFC 768): the datagram header, its checksum over the IP
 * pseudo-header, and the choice of the payload's printer by -T, by payload
 * and by port.  Also the headers reached only that way: the vat audio
 * header, RTP (RFC 1889, and version 1) and RTCP.
 */
#include "netdissect.h"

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

#define IPPROTO_UDP_NUM 17

#define SUNRPC_CALL 0
#define SUNRPC_REPLY 1

/* Well-known ports, in the order of the dispatch below. */
#define NAMESERVER_PORT 53
#define MULTICASTDNS_PORT 5353
#define TIMED_PORT 525
#define TFTP_PORT 69
#define BOOTPS_PORT 67
#define BOOTPC_PORT 68
#define RIP_PORT 520
#define AODV_PORT 654
#define ISAKMP_PORT 500
#define ISAKMP_NATT_PORT 4500
#define ISAKMP_PORT_USER1 7500
#define ISAKMP_PORT_USER2 8500
#define SNMP_PORT 161
#define SNMPTRAP_PORT 162
#define NTP_PORT 123
#define KERBEROS_PORT 88
#define KERBEROS_SEC_PORT 750
#define L2TP_PORT 1701
#define NETBIOS_NS_PORT 137
#define NETBIOS_DGRAM_PORT 138
#define VAT_PORT 3456
#define ZEPHYR_SRV_PORT 2103
#define ZEPHYR_CLT_PORT 2104
#define RX_PORT_LOW 7000
#define RX_PORT_HIGH 7009
#define RIPNG_PORT 521
#define DHCP6_SERV_PORT 546
#define DHCP6_CLI_PORT 547
#define BABEL_PORT 6696
#define BABEL_PORT_OLD 6697
#define WB_PORT 4567
#define CISCO_AUTORP_PORT 496
#define RADIUS_PORT 1645
#define RADIUS_NEW_PORT 1812
#define RADIUS_ACCOUNTING_PORT 1646
#define RADIUS_NEW_ACCOUNTING_PORT 1813
#define HSRP_PORT 1985
#define LWRES_PORT 921
#define LDP_PORT 646
#define OLSR_PORT 698
#define LSPPING_PORT 3503
#define BFD_CONTROL_PORT 3784
#define BFD_ECHO_PORT 3785
#define LMP_PORT 701
#define VQP_PORT 1589
#define SFLOW_PORT 6343
#define LWAPP_DATA_PORT 12222
#define LWAPP_CONTROL_PORT 12223
#define SIP_PORT 5060
#define SYSLOG_PORT 514
#define OTV_PORT 8472
#define NFS_PORT 2049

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
		printf("[|udp]");
		return;
	}
	const u_int ts = get_be16(hdr);
	if ((ts & 0xf060) != 0) {
		printf("udp/vt %u %d / %d", udp_ulen(up) - UDP_HDRLEN, ts & 0x3ff, ts >> 10);
		return;
	}
	if (!have_bytes(hdr, 8)) {
		printf("[|udp]");
		return;
	}
	const uint32_t i0 = get_be32(hdr);
	const uint32_t i1 = get_be32(hdr + 4);
	printf("udp/vat %u c%d %u%s", udp_ulen(up) - 16, (int)(i0 & 0xffff), i1,
	    (i0 & 0x800000) ? "*" : "");
	if (i0 & 0x1f0000)
		printf(" f%d", (int)((i0 >> 16) & 0x1f));
	if (i0 & 0x3f000000)
		printf(" s%d", (int)((i0 >> 24) & 0x3f));
}

/* The RTP header; `len` is the payload length, `up` the UDP header. */
void rtp_print(const u_char *hdr, u_int len, const u_char *up)
{
	if (!have_bytes(hdr, 8)) {
		printf("[|udp]");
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
	printf("udp/%s %d c%d %s%s %d %u", ptype, dlen, contype, (hasopt || hasext) ? "+" : "",
	    hasmarker ? "*" : "", (int)(i0 & 0xffff), i1);
	if (!gndo->ndo_vflag)
		return;

	if (!have_bytes(hdr + 8, 4)) {
		printf("[|udp]");
		return;
	}
	printf(" %u", get_be32(hdr + 8));
	if (hasopt) {
		uint32_t i2;
		do {
			if (!have_bytes(wp, 4)) {
				printf("[|udp]");
				return;
			}
			i2 = get_be32(wp);
			const int optlen = (i2 >> 16) & 0xff;
			if (optlen == 0 || optlen > ilen) {
				printf(" !opt");
				return;
			}
			/* Step over the option without forming a pointer past the capture. */
			if (!have_bytes(wp, (size_t)optlen * 4)) {
				printf("[|udp]");
				return;
			}
			wp += optlen * 4;
			ilen -= optlen;
		} while ((i2 & 0x80000000) == 0);
	}
	if (hasext) {
		if (!have_bytes(wp, 4)) {
			printf("[|udp]");
			return;
		}
		const int extlen = (int)(get_be32(wp) & 0xffff) + 1;
		if (extlen > ilen) {
			printf(" !ext");
			return;
		}
		if (!have_bytes(wp, (size_t)extlen * 4)) {
			printf("[|udp]");
			return;
		}
		wp += extlen * 4;
	}
	if (contype == 0x1f) {
		if (!have_bytes(wp, 4)) {
			printf("[|udp]");
			return;
		}
		printf(" 0x%04x", get_be32(wp) >> 16);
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
		printf(" [|rtcp]");
		return ep;
	}
	const u_int flags = get_be16(hdr);
	const u_int len = (get_be16(hdr + 2) + 1) * 4;
	const uint32_t ssrc = get_be32(hdr + 4);
	u_int cnt = (flags >> 8) & 0x1f;
	const u_char *rr = hdr + RTCP_HDRLEN;

	switch (flags & 0xff) {
	case RTCP_PT_SR:
		printf(" sr");
		if (len != cnt * RTCP_RR_LEN + RTCP_SR_LEN + RTCP_HDRLEN)
			printf(" [%d]", (int)len);
		if (ndo->ndo_vflag)
			printf(" %u", ssrc);
		if (!rtcp_have(rr, RTCP_SR_LEN, ep)) {
			printf(" [|rtcp]");
			return ep;
		}
		printf(" @%.2f %u %up %ub",
		    (double)get_be32(rr) + (double)get_be32(rr + 4) / 4294967296.0, get_be32(rr + 8),
		    get_be32(rr + 12), get_be32(rr + 16));
		rr += RTCP_SR_LEN;
		break;
	case RTCP_PT_RR:
		printf(" rr");
		if (len != cnt * RTCP_RR_LEN + RTCP_HDRLEN)
			printf(" [%d]", (int)len);
		if (ndo->ndo_vflag)
			printf(" %u", ssrc);
		break;
	case RTCP_PT_SDES:
		printf(" sdes %d", (int)len);
		if (ndo->ndo_vflag)
			printf(" %u", ssrc);
		cnt = 0;
		break;
	case RTCP_PT_BYE:
		printf(" bye %d", (int)len);
		if (ndo->ndo_vflag)
			printf(" %u", ssrc);
		cnt = 0;
		break;
	default:
		printf(" type-0x%x %d", flags & 0xff, (int)len);
		cnt = 0;
		break;
	}
	if (cnt > 1)
		printf(" c%d", (int)cnt);
	for (u_int i = 0; i < cnt; i++, rr += RTCP_RR_LEN) {
		if (!rtcp_have(rr, RTCP_RR_LEN, ep)) {
			printf(" [|rtcp]");
			return ep;
		}
		if (ndo->ndo_vflag)
			printf(" %u", get_be32(rr));
		printf(" %ul %us %uj @%.2f+%.2f", get_be32(rr + 4) & 0xffffff, get_be32(rr + 8),
		    get_be32(rr + 12), (double)get_be32(rr + 16) / 65536.0,
		    (double)get_be32(rr + 20) / 65536.0);
	}
	if (len > (size_t)(ep - hdr))
		return ep;
	return hdr + len;
}

/* ---- Endpoints, checksums ---------------------------------------------------- */

void udpipaddr_print(const u_char *ip, int sport, int dport)
{
	const u_char *src, *dst;
	const char *(*name)(const u_char *);
	u_int nh;

	if (const struct ip6_hdr *ip6 = ip6_header_of(ip)) {
		src = ip6->ip6_src;
		dst = ip6->ip6_dst;
		name = getname6;
		nh = get_u8(&ip6->ip6_nxt);
	} else {
		const struct ip *ip4 = (const struct ip *)ip;
		src = ip4->ip_src;
		dst = ip4->ip_dst;
		name = getname;
		nh = get_u8(&ip4->ip_p);
	}

	if (nh == IPPROTO_UDP_NUM) {
		if (sport == -1) {
			printf("%s > ", name(src));
			printf("%s: ", name(dst));
			return;
		}
		printf("%s.%s > ", name(src), udpport_string((u_short)sport));
		printf("%s.%s: ", name(dst), udpport_string((u_short)dport));
		return;
	}
	/* Behind extension headers the IP printer has given the addresses. */
	if (sport == -1)
		return;
	printf("%s > ", udpport_string((u_short)sport));
	printf("%s: ", udpport_string((u_short)dport));
}

int udp_cksum(const struct ip *ip, const u_char *up, u_int len)
{
	return nextproto4_cksum(ip, up, len, IPPROTO_UDP_NUM);
}

int udp6_cksum(const struct ip6_hdr *ip6, const u_char *up, u_int len)
{
	return nextproto6_cksum(ip6, up, len, IPPROTO_UDP_NUM);
}

static void udp_cksum_result_print(u_int sum, int res)
{
	if (res != 0)
		printf("[bad udp cksum 0x%04x -> 0x%04x!] ", sum,
		    in_cksum_shouldbe((uint16_t)sum, (uint16_t)res));
	else
		printf("[udp sum ok] ");
}

/*
 * The payload length the UDP header claims.  Scripts parse this line, so it
 * says nothing else, even when the header disagrees with the IP layer.
 */
static void udp_plain_print(u_int ulen, u_int length, int fragmented)
{
	(void)length;
	(void)fragmented;
	printf("UDP, length %u", ulen - UDP_HDRLEN);
}

/* ---- The datagram ------------------------------------------------------------- */

/*
 * The application printers by port.  Rows whose printer has not landed yet
 * keep their place in the order (so that a lower row cannot take their
 * datagrams) and print the plain line meanwhile.
 */
static void udp_port_dispatch(const u_char *cp, u_int len, u_int sport, u_int dport,
    const u_char *ip, int is_ip6, u_int ulen, u_int length, int fragmented)
{
#define UDP_PORT_IS(p) (sport == (p) || dport == (p))
	if (UDP_PORT_IS(NAMESERVER_PORT)) {
		/* ns_print(cp, len, 0) lands with the DNS printer. */
	} else if (UDP_PORT_IS(MULTICASTDNS_PORT)) {
		/* ns_print(cp, len, 1) lands with the DNS printer. */
	} else if (UDP_PORT_IS(TIMED_PORT)) {
		timed_print(cp);
		return;
	} else if (UDP_PORT_IS(TFTP_PORT)) {
		/* tftp_print(cp, len) lands with the TFTP printer. */
	} else if (UDP_PORT_IS(BOOTPC_PORT) || UDP_PORT_IS(BOOTPS_PORT)) {
		/* bootp_print(cp, len) lands with the BOOTP printer. */
	} else if (UDP_PORT_IS(RIP_PORT)) {
		rip_print(cp, len);
		return;
	} else if (UDP_PORT_IS(AODV_PORT)) {
		aodv_print(cp, len, is_ip6);
		return;
	} else if (UDP_PORT_IS(ISAKMP_PORT)) {
		/* isakmp_print(ndo, cp, len, ip) lands with the ISAKMP printer. */
	} else if (UDP_PORT_IS(ISAKMP_NATT_PORT)) {
		/* isakmp_rfc3948_print(ndo, cp, len, ip) lands with the ISAKMP printer. */
	} else if (UDP_PORT_IS(ISAKMP_PORT_USER1) || UDP_PORT_IS(ISAKMP_PORT_USER2)) {
		/* isakmp_print(ndo, cp, len, ip) lands with the ISAKMP printer. */
	} else if (UDP_PORT_IS(SNMP_PORT) || UDP_PORT_IS(SNMPTRAP_PORT)) {
		snmp_print(cp, len);
		return;
	} else if (UDP_PORT_IS(NTP_PORT)) {
		/* ntp_print(cp, len) lands with the NTP printer. */
	} else if (UDP_PORT_IS(KERBEROS_PORT) || UDP_PORT_IS(KERBEROS_SEC_PORT)) {
		krb_print(cp);
		return;
	} else if (UDP_PORT_IS(L2TP_PORT)) {
		/* l2tp_print(cp, len) lands with the L2TP printer. */
	} else if (UDP_PORT_IS(NETBIOS_NS_PORT)) {
		/* nbt_udp137_print(cp, len) lands with the NetBIOS printer. */
	} else if (UDP_PORT_IS(NETBIOS_DGRAM_PORT)) {
		/* nbt_udp138_print(cp, len) lands with the NetBIOS printer. */
	} else if (dport == VAT_PORT) {
		vat_print(cp, cp - UDP_HDRLEN);
		return;
	} else if (UDP_PORT_IS(ZEPHYR_SRV_PORT) || UDP_PORT_IS(ZEPHYR_CLT_PORT)) {
		zephyr_print(cp, (int)len);
		return;
	} else if ((sport >= RX_PORT_LOW && sport <= RX_PORT_HIGH) ||
	    (dport >= RX_PORT_LOW && dport <= RX_PORT_HIGH)) {
		rx_print(cp, (int)len, (int)sport, (int)dport, ip);
		return;
	} else if (UDP_PORT_IS(RIPNG_PORT)) {
		ripng_print(cp, len);
		return;
	} else if (UDP_PORT_IS(DHCP6_SERV_PORT) || UDP_PORT_IS(DHCP6_CLI_PORT)) {
		/* dhcp6_print(cp, len) lands with the DHCPv6 printer. */
	} else if (UDP_PORT_IS(BABEL_PORT) || UDP_PORT_IS(BABEL_PORT_OLD)) {
		babel_print(cp, len);
		return;
	} else if (dport == WB_PORT) {
		wb_print(cp, len);
		return;
	} else if (UDP_PORT_IS(CISCO_AUTORP_PORT)) {
		cisco_autorp_print(cp, len);
		return;
	} else if (UDP_PORT_IS(RADIUS_PORT) || UDP_PORT_IS(RADIUS_NEW_PORT) ||
	    UDP_PORT_IS(RADIUS_ACCOUNTING_PORT) || UDP_PORT_IS(RADIUS_NEW_ACCOUNTING_PORT)) {
		/* radius_print(cp, len) lands with the RADIUS printer. */
	} else if (dport == HSRP_PORT) {
		hsrp_print(cp, len);
		return;
	} else if (UDP_PORT_IS(LWRES_PORT)) {
		lwres_print(cp, len);
		return;
	} else if (UDP_PORT_IS(LDP_PORT)) {
		ldp_print(cp, len);
		return;
	} else if (UDP_PORT_IS(OLSR_PORT)) {
		olsr_print(cp, len, is_ip6);
		return;
	} else if (UDP_PORT_IS(LSPPING_PORT)) {
		lspping_print(cp, len);
		return;
	} else if (dport == BFD_CONTROL_PORT || dport == BFD_ECHO_PORT) {
		bfd_print(cp, len, dport);
		return;
	} else if (UDP_PORT_IS(LMP_PORT)) {
		lmp_print(cp, len);
		return;
	} else if (UDP_PORT_IS(VQP_PORT)) {
		vqp_print(cp, len);
		return;
	} else if (UDP_PORT_IS(SFLOW_PORT)) {
		/* sflow_print(cp, len) lands with the sFlow printer. */
	} else if (dport == LWAPP_CONTROL_PORT) {
		lwapp_control_print(cp, len, 1);
		return;
	} else if (sport == LWAPP_CONTROL_PORT) {
		lwapp_control_print(cp, len, 0);
		return;
	} else if (UDP_PORT_IS(LWAPP_DATA_PORT)) {
		lwapp_data_print(cp, len);
		return;
	} else if (UDP_PORT_IS(SIP_PORT)) {
		sip_print(cp, len);
		return;
	} else if (UDP_PORT_IS(SYSLOG_PORT)) {
		/* syslog_print(cp, len) lands with the syslog printer. */
	} else if (UDP_PORT_IS(OTV_PORT)) {
		otv_print(cp, len);
		return;
	}
	udp_plain_print(ulen, length, fragmented);
#undef UDP_PORT_IS
}

/*
 * A packet type forced with -T.  Types whose printer has not landed yet print
 * the plain line meanwhile.
 */
static void udp_forced_print(const u_char *up, u_int length, const u_char *ip, int is_ip6,
    u_int sport, u_int dport, u_int ulen, int fragmented)
{
	const u_char *cp = up + UDP_HDRLEN;
	const u_int len = length - UDP_HDRLEN;

	switch (gndo->ndo_packettype) {
	case PT_VAT:
		udpipaddr_print(ip, (int)sport, (int)dport);
		vat_print(cp, up);
		break;
	case PT_WB:
		udpipaddr_print(ip, (int)sport, (int)dport);
		wb_print(cp, len);
		break;
	case PT_RPC:
		/* no endpoints here: the RPC printers give their own */
		if (!have_bytes(cp + 4, 4)) {
			printf("[|rpc]");
			break;
		}
		if (get_be32(cp + 4) == SUNRPC_CALL)
			sunrpcrequest_print(cp, len, ip);
		else
			nfsreply_print(cp, len, ip);
		break;
	case PT_RTP:
		udpipaddr_print(ip, (int)sport, (int)dport);
		rtp_print(cp, len, up);
		break;
	case PT_RTCP: {
		udpipaddr_print(ip, (int)sport, (int)dport);
		const u_char *ep = gndo->ndo_snapend;
		if ((size_t)(ep - up) > length)
			ep = up + length;
		while (cp < ep)
			cp = rtcp_print(cp, ep);
		break;
	}
	case PT_SNMP:
		udpipaddr_print(ip, (int)sport, (int)dport);
		snmp_print(cp, length - UDP_HDRLEN);
		break;
	case PT_CNFP:
		udpipaddr_print(ip, (int)sport, (int)dport);
		cnfp_print(cp, ip);
		break;
	case PT_TFTP:
		udpipaddr_print(ip, (int)sport, (int)dport);
		/* tftp_print(cp, len) lands with the TFTP printer. */
		udp_plain_print(ulen, length, fragmented);
		break;
	case PT_AODV:
		udpipaddr_print(ip, (int)sport, (int)dport);
		aodv_print(cp, len, is_ip6);
		break;
	case PT_RADIUS:
		udpipaddr_print(ip, (int)sport, (int)dport);
		/* radius_print(cp, len) lands with the RADIUS printer. */
		udp_plain_print(ulen, length, fragmented);
		break;
	case PT_VXLAN:
		udpipaddr_print(ip, (int)sport, (int)dport);
		vxlan_print(cp, len);
		break;
	default:
		/* carp and zmtp1 belong to other layers: nothing. */
		break;
	}
}

/* AppleTalk DDP in UDP behind an LLAP header: the ports of the gateways. */
static int udp_kip_port(u_int port)
{
	return (port >= 200 && port <= 327) || (port >= 768 && port <= 895) ||
	    (port >= 16512 && port <= 16639);
}

void udp_print(const u_char *bp, u_int length, const u_char *bp2, int fragmented)
{
	const netdissect_options *ndo = gndo;
	const u_char *up = bp;
	const struct ip *ip = (const struct ip *)bp2;
	const struct ip6_hdr *ip6 = NULL;

	ip6 = ip6_header_of(bp2);

	if (!have_bytes(up, 4)) {
		udpipaddr_print(bp2, -1, -1);
		printf("[|udp]");
		return;
	}
	const u_int sport = get_be16(up + UDP_SPORT);
	const u_int dport = get_be16(up + UDP_DPORT);

	if (length < UDP_HDRLEN) {
		udpipaddr_print(bp2, (int)sport, (int)dport);
		printf("truncated-udp %d", (int)length);
		return;
	}
	if (!have_bytes(up, UDP_HDRLEN)) {
		udpipaddr_print(bp2, (int)sport, (int)dport);
		printf("[|udp]");
		return;
	}
	const u_int ulen = get_be16(up + UDP_ULEN);
	if (ulen < UDP_HDRLEN) {
		udpipaddr_print(bp2, (int)sport, (int)dport);
		printf("truncated-udplength %d", (int)ulen);
		return;
	}

	const u_char *cp = up + UDP_HDRLEN;
	const u_int len = length - UDP_HDRLEN;
	const int is_ip6 = ip6 != NULL;

	if (ndo->ndo_packettype) {
		udp_forced_print(up, length, bp2, is_ip6, sport, dport, ulen, fragmented);
		return;
	}

	if (!ndo->ndo_qflag) {
		/* Sun RPC to or from NFS; these print their own endpoints. */
		if (have_bytes(cp + 4, 4)) {
			const uint32_t direction = get_be32(cp + 4);
			if (dport == NFS_PORT && direction == SUNRPC_CALL) {
				nfsreq_print(cp, len, bp2);
				return;
			}
			if (sport == NFS_PORT && direction == SUNRPC_REPLY) {
				nfsreply_print(cp, len, bp2);
				return;
			}
		}
		if (have_bytes(cp, 3) && get_u8(cp + 2) == 2 &&
		    (udp_kip_port(sport) || udp_kip_port(dport))) {
			if (ndo->ndo_vflag)
				printf("kip ");
			llap_print(cp, len);
			return;
		}
	}

	udpipaddr_print(bp2, (int)sport, (int)dport);

	if (ndo->ndo_vflag && !ndo->ndo_Kflag && !fragmented) {
		const u_int sum = get_be16(up + UDP_SUM);
		if (ip6 == NULL) {
			if (ndo->ndo_vflag > 1) {
				if (sum == 0)
					printf("[no cksum] ");
				else if (have_bytes(up, length))
					udp_cksum_result_print(sum, udp_cksum(ip, up, length));
			}
		} else if (get_be16(ip6->ip6_plen) != 0 && have_bytes(up, length)) {
			udp_cksum_result_print(sum, udp6_cksum(ip6, up, length));
		}
	}

	if (ndo->ndo_qflag) {
		udp_plain_print(ulen, length, fragmented);
		return;
	}
	udp_port_dispatch(cp, len, sport, dport, bp2, is_ip6, ulen, length, fragmented);
}

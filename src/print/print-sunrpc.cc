/*
 * ONC RPC calls (RFC 1831) that are not NFS: the endpoints, the procedure of
 * the port mapper and, for the procedures that name one, the program and its
 * version by the system's RPC program database.
 *
 *   0     4       8        12       16       20     24
 *   +-----+-------+--------+--------+--------+------+------------------
 *   | xid | CALL  | rpcver | program| version| proc | credential, ...
 *   +-----+-------+--------+--------+--------+------+------------------
 */
#include <netdb.h>
#include <string.h>

#include "netdissect.h"
#include "tok-check.h"

#define SUNRPC_PMAPPORT 111
#define SUNRPC_MSG_VERSION 2

enum {
	SUNRPC_PMAPPROC_NULL = 0,
	SUNRPC_PMAPPROC_SET = 1,
	SUNRPC_PMAPPROC_UNSET = 2,
	SUNRPC_PMAPPROC_GETPORT = 3,
	SUNRPC_PMAPPROC_DUMP = 4,
	SUNRPC_PMAPPROC_CALLIT = 5,
};

static constexpr struct tok proc2str[] = {
	{SUNRPC_PMAPPROC_NULL, "null"},
	{SUNRPC_PMAPPROC_SET, "set"},
	{SUNRPC_PMAPPROC_UNSET, "unset"},
	{SUNRPC_PMAPPROC_GETPORT, "getport"},
	{SUNRPC_PMAPPROC_DUMP, "dump"},
	{SUNRPC_PMAPPROC_CALLIT, "call"},
	{0, NULL},
};
static_assert(tok_keys_unique(proc2str));

/*
 * The name of an RPC program from the system's database, or "#%u"; the
 * database's text is made safe to print.
 */
static const char *progstr(uint32_t prog)
{
	static char buf[32];
	static uint32_t lastprog;

	if (lastprog != 0 && prog == lastprog)
		return buf;
	struct rpcent ent, *rp = NULL;
	char work[1024];
	if (getrpcbynumber_r((int)prog, &ent, work, sizeof(work), &rp) != 0 || rp == NULL ||
	    rp->r_name == NULL) {
		nd_snprintf(buf, sizeof(buf), "#%u", prog);
	} else {
		size_t i = 0;
		for (; i < sizeof(buf) - 1 && rp->r_name[i] != '\0'; i++) {
			u_char c = (u_char)rp->r_name[i];
			buf[i] = (c > 0x20 && c < 0x7f) ? (char)c : '?';
		}
		buf[i] = '\0';
	}
	lastprog = prog;
	return buf;
}

void sunrpcrequest_print(const u_char *bp, u_int length, const u_char *bp2, int ipver)
{
	/* The whole call header through the procedure word, or nothing. */
	if (!have_bytes(bp, 24)) {
		nd_printf("[|rpc]");
		return;
	}

	char srcid[20], dstid[20];
	nd_snprintf(srcid, sizeof(srcid), "0x%x", get_be32(bp));
	if (!gndo->ndo_nflag)
		nd_snprintf(dstid, sizeof(dstid), "sunrpc");
	else
		nd_snprintf(dstid, sizeof(dstid), "0x%x", SUNRPC_PMAPPORT);

	const char *src = "?", *dst = "?";
	if (have_bytes(bp2, 1)) {
		/* the network layer decided the family, whatever the version nibble says */
		switch (ipver == ND_IPV6 ? 6 : 4) {
		case 4:
			if (have_bytes(bp2, IP_HDRLEN)) {
				const struct ip *ip = (const struct ip *)bp2;
				src = ipaddr_string(ip->ip_src);
				/* one name at a time: the cache keeps them */
				nd_printf("%s.%s > ", src, srcid);
				nd_printf("%s.%s: %d", ipaddr_string(ip->ip_dst), dstid, length);
				goto proc;
			}
			break;
		case 6:
			if (have_bytes(bp2, IP6_HDRLEN)) {
				const struct ip6_hdr *ip6 = (const struct ip6_hdr *)bp2;
				nd_printf("%s.%s > ", ip6addr_string(ip6->ip6_src), srcid);
				nd_printf("%s.%s: %d", ip6addr_string(ip6->ip6_dst), dstid, length);
				goto proc;
			}
			break;
		default:
			break;
		}
	}
	nd_printf("%s.%s > %s.%s: %d", src, srcid, dst, dstid, length);

proc : {
	const uint32_t proc = get_be32(bp + 20);
	/* the default text brings its own blank: "  proc #N" */
	nd_printf(" %s", tok2str(proc2str, " proc #%u", (int)proc));
	const uint32_t rpcver = get_be32(bp + 8);
	if (rpcver != SUNRPC_MSG_VERSION)
		nd_printf(" [rpcver %u]", rpcver);

	switch (proc) {
	case SUNRPC_PMAPPROC_SET:
	case SUNRPC_PMAPPROC_UNSET:
	case SUNRPC_PMAPPROC_GETPORT:
	case SUNRPC_PMAPPROC_CALLIT: {
		const uint32_t prog = get_be32(bp + 12);
		if (!gndo->ndo_nflag)
			nd_printf(" %s", progstr(prog));
		else
			nd_printf(" %u", prog);
		nd_printf(".%u", get_be32(bp + 16));
		break;
	}
	default:
		break;
	}
}
}

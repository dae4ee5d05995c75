/*
 * Name and address conversions for the filter compiler.  Host, network,
 * service and protocol names go through the system resolver and databases;
 * link-layer host names through the ethers table; ethertype and LLC names
 * through the library's own tables below.
 */
#include "nametoaddr.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/ether.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include "gencode.h"
#include "grammar-int.h"

namespace {

// Tables of these end with a row whose name is null. lookup() has no other bound, so new rows go
// before it.
struct name_value {
	const char *name;
	int value;
};

/* Ethertype names, matched exactly (case-sensitive), first match wins. */
constexpr name_value eproto_db[] = {
	{"pup", 0x0200},      {"xns", 0x0600},      {"ip", 0x0800},      {"ip6", 0x86dd},
	{"arp", 0x0806},      {"rarp", 0x8035},     {"sprite", 0x0500},  {"mopdl", 0x6001},
	{"moprc", 0x6002},    {"decnet", 0x6003},   {"lat", 0x6004},     {"sca", 0x6007},
	{"lanbridge", 0x8038}, {"vexp", 0x805b},    {"vprod", 0x805c},   {"atalk", 0x809b},
	{"atalkarp", 0x80f3}, {"loopback", 0x9000}, {"decdts", 0x803e},  {"decdns", 0x803c},
	{nullptr, 0},
};

/* IEEE 802.2 SAP names. */
constexpr name_value llc_db[] = {
	{"iso", 0xfe}, {"stp", 0x42}, {"ipx", 0xe0}, {"netbeui", 0xf0}, {nullptr, 0},
};

int lookup(const name_value *table, const char *name)
{
	for (const name_value *p = table; p->name != nullptr; p++)
		if (strcmp(p->name, name) == 0)
			return p->value;
	// No row holds a negative value, so -1 cannot be mistaken for a match.
	return PROTO_UNDEF;
}

// False for the terminating '\0', which lets the parsers below look at the next character without
// a separate end check.
bool is_hex_digit(char c)
{
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/* Static result of trawl_nametoaddr, as the host database's own entry was. */
constexpr int MAX_HOST_ADDRS = 64;
uint32_t host_addrs[MAX_HOST_ADDRS];
// One slot more than the addresses, for the terminating null.
uint32_t *host_addr_list[MAX_HOST_ADDRS + 1];

} // namespace

struct addrinfo *trawl_nametoaddrinfo(const char *name)
{
	struct addrinfo hints;
	struct addrinfo *res = nullptr;

	// getaddrinfo() requires the hint fields that are not used to be zero or null.
	memset(&hints, 0, sizeof hints);
	hints.ai_family = PF_UNSPEC;
	// Fixing the socket type keeps the resolver from listing an address once per type.
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_protocol = IPPROTO_TCP;
	if (getaddrinfo(name, nullptr, &hints, &res) != 0)
		return nullptr;
	return res;
}

uint32_t **trawl_nametoaddr(const char *name)
{
	struct addrinfo hints;
	struct addrinfo *res = nullptr;

	memset(&hints, 0, sizeof hints);
	hints.ai_family = AF_INET;
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_protocol = IPPROTO_TCP;
	if (getaddrinfo(name, nullptr, &hints, &res) != 0 || res == nullptr)
		return nullptr;

	int n = 0;
	// Addresses beyond the first 64 distinct ones are dropped.
	for (const struct addrinfo *ai = res; ai != nullptr && n < MAX_HOST_ADDRS; ai = ai->ai_next) {
		if (ai->ai_family != AF_INET || ai->ai_addr == nullptr)
			continue;
		const struct sockaddr_in *sin = (const struct sockaddr_in *)ai->ai_addr;
		const uint32_t a = ntohl(sin->sin_addr.s_addr);
		// The resolver may list an address twice; only its first occurrence is kept.
		bool seen = false;
		for (int i = 0; i < n; i++)
			seen = seen || host_addrs[i] == a;
		if (seen)
			continue;
		host_addrs[n] = a;
		host_addr_list[n] = &host_addrs[n];
		n++;
	}
	// The addresses were copied out above, so the resolver's list can go.
	freeaddrinfo(res);
	if (n == 0)
		return nullptr;
	host_addr_list[n] = nullptr;
	return host_addr_list;
}

// An unknown name and a network numbered 0 both give 0.
uint32_t trawl_nametonetaddr(const char *name)
{
	const struct netent *np = getnetbyname(name);
	if (np == nullptr)
		return 0;
	// The networks database already holds host order, so there is no ntohl() here.
	return (uint32_t)np->n_net;
}

int trawl_nametoport(const char *name, int *port, int *proto)
{
	// -1 marks a protocol without an entry, since the ports found are 0 to 65535.
	int tcp_port = -1, udp_port = -1;

	/* getservbyname returns static storage: take each port before the next call. */
	const struct servent *sp = getservbyname(name, "tcp");
	if (sp != nullptr)
		tcp_port = ntohs((uint16_t)sp->s_port);
	sp = getservbyname(name, "udp");
	if (sp != nullptr)
		udp_port = ntohs((uint16_t)sp->s_port);

	// TCP wins when the ports differ: TCP 1000 with UDP 2000 yields 1000 and IPPROTO_TCP. Equal
	// ports yield PROTO_UNDEF, meaning either protocol.
	if (tcp_port >= 0) {
		*port = tcp_port;
		*proto = (udp_port == tcp_port) ? PROTO_UNDEF : IPPROTO_TCP;
		return 1;
	}
	if (udp_port >= 0) {
		*port = udp_port;
		*proto = IPPROTO_UDP;
		return 1;
	}
	// The outputs are left untouched when neither protocol knows the name.
	return 0;
}

int trawl_nametoportrange(const char *name, int *port1, int *port2, int *proto)
{
	int p1, p2;

	// Two numbers need no database and fit either protocol. Anything else, even a number paired
	// with a name, goes on to the lookups, which treat both halves as service names.
	if (sscanf(name, "%d-%d", &p1, &p2) == 2) {
		*port1 = p1;
		*port2 = p2;
		*proto = PROTO_UNDEF;
		return 1;
	}

	const char *hyphen = strchr(name, '-');
	if (hyphen == nullptr)
		return 0;
	const size_t first_len = (size_t)(hyphen - name);
	// The first name needs a terminated copy because the hyphen follows it in the caller's
	// constant text; the second already ends with the string.
	char *first = (char *)malloc(first_len + 1);
	if (first == nullptr)
		return 0;
	memcpy(first, name, first_len);
	first[first_len] = '\0';

	// Set only if both lookups succeed. Ends with different protocols, such as TCP and UDP, give
	// PROTO_UNDEF for the range.
	int proto1, proto2;
	const int ok = trawl_nametoport(first, &p1, &proto1) && trawl_nametoport(hyphen + 1, &p2, &proto2);
	// Released before the result is tested, so both ways out free it.
	free(first);
	if (!ok)
		return 0;
	*port1 = p1;
	*port2 = p2;
	*proto = (proto1 == proto2) ? proto1 : PROTO_UNDEF;
	return 1;
}

int trawl_nametoproto(const char *name)
{
	const struct protoent *p = getprotobyname(name);
	if (p == nullptr)
		return PROTO_UNDEF;
	return p->p_proto;
}

int trawl_nametoeproto(const char *name)
{
	return lookup(eproto_db, name);
}

int trawl_nametollc(const char *name)
{
	return lookup(llc_db, name);
}

/*
 * Each dot-separated part is a decimal number taken modulo 256 (no further
 * validation: "400" gives 144).  A part written in hexadecimal ("0x0a", which
 * the scanner admits in dotted addresses) is read as hexadecimal.
 */
int __trawl_atoin(const char *s, uint32_t *addr)
{
	int len = 0;

	*addr = 0;
	for (;;) {
		// Unsigned, so a very long part wraps; as 256 divides 2^32, the low eight bits kept below
		// are still right.
		uint32_t n = 0;
		// The prefix counts only with a hexadecimal digit after it. "0x0a.1" gives 0x0a01 and 16
		// bits.
		if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && is_hex_digit(s[2])) {
			for (s += 2; *s != '\0' && *s != '.'; s++)
				n = n * 16 + (uint32_t)xdtoi((unsigned char)*s);
		} else {
			for (; *s != '\0' && *s != '.'; s++)
				n = n * 10 + (uint32_t)(*s - '0');
		}
		*addr = (*addr << 8) | (n & 0xff);
		len += 8;
		if (*s == '\0')
			return len;
		++s;
	}
}

int __trawl_atodn(const char *s, uint32_t *addr)
{
	// The area fills the upper 6 of 16 bits and the node the lower 10: "1.5" gives (1 << 10) | 5 =
	// 0x405.
	int area, node;

	// bpf_error() does not return, so both numbers are set past this point.
	if (sscanf(s, "%d.%d", &area, &node) != 2)
		bpf_error("malformed decnet address '%s'", s);
	*addr = (((uint32_t)area << 10) & 0xfc00) | ((uint32_t)node & 0x3ff);
	return 32;
}

void trawl_ether_parse(const char *s, unsigned char out[6])
{
	int i = 0;

	memset(out, 0, 6);
	while (*s != '\0' && i < 6) {
		// At most one separator is skipped before each group.
		if (*s == ':' || *s == '.' || *s == '-')
			s++;
		// Also ends the parse at the '\0' after a trailing separator.
		if (!is_hex_digit(*s))
			break;
		int d = xdtoi((unsigned char)*s++);
		// A second digit joins the group, so "0:1b" and "001b" both start with bytes 00 and 1b.
		if (is_hex_digit(*s))
			d = (d << 4) | xdtoi((unsigned char)*s++);
		out[i++] = (unsigned char)d;
	}
}

unsigned char *trawl_ether_aton(const char *s)
{
	// Allocated with malloc() because callers release it with free().
	unsigned char *e = (unsigned char *)malloc(6);
	if (e == nullptr)
		return nullptr;
	trawl_ether_parse(s, e);
	return e;
}

unsigned char *trawl_ether_hostton(const char *name)
{
	struct ether_addr ea;

	// ether_hostton() returns 0 on success.
	if (ether_hostton(name, &ea) != 0)
		return nullptr;
	unsigned char *e = (unsigned char *)malloc(6);
	if (e == nullptr)
		return nullptr;
	memcpy(e, ea.ether_addr_octet, 6);
	return e;
}

void __trawl_nametodnaddr(const char *name)
{
	// Leaving through bpf_error() is what honours the [[noreturn]] in the declaration.
	bpf_error("decnet name support not included, '%s' cannot be translated\n", name);
}

/*
 * Address and number names: IPv4 and IPv6 host names, Ethernet station
 * names and vendor prefixes, service names, ethertype and SNAP names, IPX
 * service types, DECnet and ISO NSAP addresses, generic link addresses.
 *
 * Every conversion is cached.  A miss records the key *before* any
 * database is asked, so each distinct value leaves the process at most once
 * and later calls never allocate.  Names live until the process ends.
 *
 * Host addresses, asked for on every packet, sit in open-addressed tables
 * keyed by the whole address (hashed with a per-process seed, at most half
 * full, doubled as they fill); 16-bit numbers (ports, ethertypes, IPX
 * services, DECnet addresses) index a table of all 65536 values directly.
 * The rarer kinds (Ethernet and other link addresses, NSAPs, SNAP
 * identifiers) keep 4096-bucket chains whose last node is an empty
 * placeholder (next pointer null) that a miss claims.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/ether.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

/* netdissect.h has its own Ethernet constants; only ether_ntohost is
 * wanted from the system's Ethernet header. */
#undef ETHER_ADDR_LEN
#undef ETHERMTU

#include "nd-hash.h"
#include "nd-out.h"
#include "netdissect.h"
#include "tok-check.h"

#define HASHNAMESIZE 4096

/* ---- cache nodes ---------------------------------------------------------- */

/* A slot of an open-addressed host table; `used` marks a claimed key. */
struct h4slot {
	uint32_t addr;
	uint32_t used;
	const char *name;
};

struct h6slot {
	uint8_t addr[16];
	const char *name; /* claimed slots have a name or are being named */
	uint32_t used;
};

template <class Slot> struct host_table {
	Slot *slots;
	size_t mask; /* slots minus one; 0 before the first key */
	size_t count;
};

/*
 * A table of every 16-bit value's name, made when first used.  `named` is
 * set once a database or built-in list gave one of them a name: until then
 * every value's name is its number.
 */
struct num_table {
	const char **names;
	bool named;
};

/*
 * Ethernet addresses use the three 16-bit words as key; byte strings and
 * NSAPs keep their bytes in e_nsap with their length in e_len.  e_kind
 * separates the byte-string users sharing bytestringtable (generic link
 * addresses, reversed 802.15.4 addresses and Q.922 addresses), whose texts
 * differ for the same bytes.
 */
struct enamemem {
	u_short e_addr0;
	u_short e_addr1;
	u_short e_addr2;
	const char *e_name;
	u_char *e_nsap;
	u_int e_len;
	u_char e_kind;
	struct enamemem *e_nxt;
};

struct protoidmem {
	uint32_t p_oui;
	u_short p_proto;
	const char *p_name;
	struct protoidmem *p_nxt;
};

enum { BS_LINKADDR = 0, BS_LE64 = 1, BS_Q922 = 2 };

static struct host_table<h4slot> hnametable;
static struct host_table<h6slot> h6nametable;
static struct num_table tporttable;
static struct num_table uporttable;
static struct num_table eprototable;
static struct num_table dnaddrtable;
static struct num_table ipxsaptable;
static struct enamemem enametable[HASHNAMESIZE];
static struct enamemem bytestringtable[HASHNAMESIZE];
static struct enamemem nsaptable[HASHNAMESIZE];
static struct protoidmem protoidtable[HASHNAMESIZE];

/* The -f network: both 0 (every address passes) unless -f was given. */
static uint32_t f_localnet;
static uint32_t f_netmask;

/* ---- storage -------------------------------------------------------------- */

/*
 * Cache nodes, keys and names come from one zeroed pool that grows in
 * chunks and is only given back by addrtoname_reset (tests).  Running out
 * of memory is fatal with the caller's message.
 */
struct pool_chunk {
	struct pool_chunk *next;
	size_t used;
	size_t size;
	alignas(max_align_t) unsigned char data[];
};

#define POOL_CHUNK_DATA 16384

static struct pool_chunk *pool_head;

/* n bytes aligned to `align` (a power of two no larger than max_align_t). */
static void *pool_get(size_t n, size_t align, const char *what)
{
	if (n > POOL_CHUNK_DATA / 4) {
		/* A large block gets a chunk of its own, kept behind the head so
		 * that the head's free space stays in use. */
		struct pool_chunk *c = (struct pool_chunk *)calloc(1, sizeof(*c) + n);
		if (c == NULL)
			error("%s", what);
		c->size = c->used = n;
		if (pool_head == NULL) {
			pool_head = c;
		} else {
			c->next = pool_head->next;
			pool_head->next = c;
		}
		return c->data;
	}
	size_t at = pool_head != NULL ? (pool_head->used + align - 1) & ~(align - 1) : 0;
	if (pool_head == NULL || at > pool_head->size || pool_head->size - at < n) {
		struct pool_chunk *c =
		    (struct pool_chunk *)calloc(1, sizeof(*c) + POOL_CHUNK_DATA);
		if (c == NULL)
			error("%s", what);
		c->size = POOL_CHUNK_DATA;
		c->next = pool_head;
		pool_head = c;
		at = 0;
	}
	pool_head->used = at + n;
	return pool_head->data + at;
}

/* Zeroed storage for cache nodes and key bytes. */
static void *pool_alloc(size_t n, const char *what)
{
	return pool_get(n, alignof(max_align_t), what);
}

static char *pool_strdup(const char *s, const char *what)
{
	const size_t n = strlen(s) + 1;
	char *p = (char *)pool_get(n, 1, what);
	memcpy(p, s, n);
	return p;
}

/*
 * The length of the well-formed UTF-8 sequence of two to four bytes at q
 * (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF), or 0.
 * The C1 controls (U+0080 to U+009F) count as not printable and give 0 too.
 */
static size_t utf8_printable_len(const u_char *q)
{
	const u_char c = q[0];
	size_t n;
	uint32_t cp;

	if (c >= 0xc2 && c <= 0xdf) {
		n = 2;
		cp = c & 0x1f;
	} else if (c >= 0xe0 && c <= 0xef) {
		n = 3;
		cp = c & 0x0f;
	} else if (c >= 0xf0 && c <= 0xf4) {
		n = 4;
		cp = c & 0x07;
	} else {
		return 0;
	}
	for (size_t i = 1; i < n; i++) {
		if ((q[i] & 0xc0) != 0x80) /* also stops at the terminating NUL */
			return 0;
		cp = cp << 6 | (q[i] & 0x3f);
	}
	if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10ffff ||
	    (cp >= 0xd800 && cp <= 0xdfff) || cp < 0xa0)
		return 0;
	return n;
}

/*
 * A copy of a name that came from a database (hosts, ethers, services),
 * made safe to print.  Well-formed UTF-8 (café.example.org) stays as it is;
 * a control character becomes "^" and the character 0x40 away, and any other
 * byte with the high bit set "M-" and its low seven bits (escaped again if
 * that is a control), as the safe text printers show packet bytes.  A name
 * from a reverse lookup is chosen by whoever runs that zone, so it may hold
 * anything.
 */
static size_t safe_name_put(const char *s, char *out)
{
	size_t n = 0;

	for (const u_char *q = (const u_char *)s; *q != '\0';) {
		const size_t u = utf8_printable_len(q);
		if (u != 0) {
			if (out != NULL)
				memcpy(out + n, q, u);
			n += u;
			q += u;
			continue;
		}
		u_char c = *q++;
		if (c & 0x80) {
			if (out != NULL) {
				out[n] = 'M';
				out[n + 1] = '-';
			}
			n += 2;
			c &= 0x7f;
		}
		if (c < 0x20 || c == 0x7f) {
			if (out != NULL)
				out[n] = '^';
			n++;
			c ^= 0x40;
		}
		if (out != NULL)
			out[n] = (char)c;
		n++;
	}
	if (out != NULL)
		out[n] = '\0';
	return n + 1;
}

static const char *pool_safe_name(const char *s, const char *what)
{
	char *p = (char *)pool_get(safe_name_put(s, NULL), 1, what);
	safe_name_put(s, p);
	return p;
}

/* ---- platform lookups ----------------------------------------------------- */

static int sys_host_by_addr(int family, const void *addr, char *name, size_t namelen)
{
	struct sockaddr_in sin;
	struct sockaddr_in6 sin6;
	const struct sockaddr *sa;
	socklen_t salen;

	if (family == AF_INET) {
		memset(&sin, 0, sizeof(sin));
		sin.sin_family = AF_INET;
		memcpy(&sin.sin_addr, addr, 4);
		sa = (const struct sockaddr *)&sin;
		salen = sizeof(sin);
	} else {
		memset(&sin6, 0, sizeof(sin6));
		sin6.sin6_family = AF_INET6;
		memcpy(&sin6.sin6_addr, addr, 16);
		sa = (const struct sockaddr *)&sin6;
		salen = sizeof(sin6);
	}
	if (getnameinfo(sa, salen, name, (socklen_t)namelen, NULL, 0, NI_NAMEREQD) != 0)
		return -1;
	return 0;
}

static int sys_ether_to_host(const u_char *ea, char *name, size_t namelen)
{
	char buf[1025]; /* ether_ntohost writes a line's host field unbounded */
	struct ether_addr e;

	memcpy(e.ether_addr_octet, ea, 6);
	memset(buf, 0, sizeof(buf));
	if (ether_ntohost(buf, &e) != 0)
		return -1;
	nd_snprintf(name, namelen, "%s", buf);
	return 0;
}

static void sys_services(void (*add)(const char *name, u_int port, const char *proto))
{
	const struct servent *sv;

	setservent(0);
	while ((sv = getservent()) != NULL)
		add(sv->s_name, ntohs((uint16_t)sv->s_port), sv->s_proto);
	endservent();
}

static const struct addrtoname_resolver sys_resolver = {
	sys_host_by_addr,
	sys_ether_to_host,
	sys_services,
};

static const struct addrtoname_resolver *resolver = &sys_resolver;

void addrtoname_set_resolver(const struct addrtoname_resolver *r)
{
	resolver = r != NULL ? r : &sys_resolver;
}

/* ---- lookups -------------------------------------------------------------- */

/* ---- host and number tables ---------------------------------------------- */

static uint64_t slot_hash(const h4slot &k)
{
	return nd_hash_words(&k.addr, 1);
}

static uint64_t slot_hash(const h6slot &k)
{
	return nd_hash_bytes(k.addr, sizeof(k.addr));
}

static bool slot_is(const h4slot &sl, const h4slot &k)
{
	return sl.addr == k.addr;
}

static bool slot_is(const h6slot &sl, const h6slot &k)
{
	return memcmp(sl.addr, k.addr, sizeof(k.addr)) == 0;
}

/* The slot of `key` in t: its own if known, else a fresh one claimed for it. */
template <class Slot> static Slot *host_slot(struct host_table<Slot> *t, const Slot &key)
{
	if ((t->count + 1) * 2 > t->mask + 1) {
		size_t n = t->mask == 0 ? 1024 : (t->mask + 1) * 2;
		Slot *fresh = (Slot *)calloc(n, sizeof(Slot));
		if (fresh == NULL)
			error("newhnamemem: calloc");
		for (size_t i = 0; t->mask != 0 && i <= t->mask; i++) {
			if (!t->slots[i].used)
				continue;
			size_t j = (size_t)slot_hash(t->slots[i]) & (n - 1);
			while (fresh[j].used)
				j = (j + 1) & (n - 1);
			fresh[j] = t->slots[i];
		}
		free(t->slots);
		t->slots = fresh;
		t->mask = n - 1;
	}
	size_t i = (size_t)slot_hash(key) & t->mask;
	for (; t->slots[i].used; i = (i + 1) & t->mask)
		if (slot_is(t->slots[i], key))
			return &t->slots[i];
	t->slots[i] = key;
	t->slots[i].used = 1;
	t->count++;
	return &t->slots[i];
}

template <class Slot> static void host_table_reset(struct host_table<Slot> *t)
{
	free(t->slots);
	t->slots = NULL;
	t->mask = 0;
	t->count = 0;
}

/* Where the name of v goes in t (null until named). */
static const char **num_slot(struct num_table *t, u_int v)
{
	if (t->names == NULL) {
		t->names = (const char **)calloc(65536, sizeof(*t->names));
		if (t->names == NULL)
			error("newhnamemem: calloc");
	}
	return &t->names[v & 0xffff];
}

/* A name from a database or a built-in list: the first one for v stays. */
static void num_preset(struct num_table *t, u_int v, const char *name)
{
	const char **slot = num_slot(t, v);
	if (*slot == NULL)
		*slot = name;
	t->named = true;
}

static void num_table_reset(struct num_table *t)
{
	free(t->names);
	t->names = NULL;
	t->named = false;
}

static struct enamemem *lookup_emem(const u_char *ep)
{
	const u_int i = (u_int)(ep[0] << 8 | ep[1]);
	const u_int j = (u_int)(ep[2] << 8 | ep[3]);
	const u_int k = (u_int)(ep[4] << 8 | ep[5]);
	struct enamemem *tp;

	for (tp = &enametable[(j ^ k) & (HASHNAMESIZE - 1)]; tp->e_nxt != NULL; tp = tp->e_nxt)
		if (tp->e_addr0 == i && tp->e_addr1 == j && tp->e_addr2 == k)
			return tp;
	tp->e_addr0 = (u_short)i;
	tp->e_addr1 = (u_short)j;
	tp->e_addr2 = (u_short)k;
	tp->e_nxt = (struct enamemem *)pool_alloc(sizeof(*tp), "lookup_emem: calloc");
	return tp;
}

static u_int bytes_hash(const u_char *b, u_int len)
{
	if (len >= 6)
		return (u_int)((b[2] << 8 | b[3]) ^ (b[4] << 8 | b[5])) & (HASHNAMESIZE - 1);
	if (len >= 4)
		return (u_int)(b[2] << 8 | b[3]) & (HASHNAMESIZE - 1);
	return 0;
}

/* Walk a chain of byte-string nodes keyed by (kind, length, bytes). */
static struct enamemem *lookup_bytes(struct enamemem *tp, u_char kind, const u_char *b,
    u_int len, const char *calloc_msg, const char *malloc_msg)
{
	for (; tp->e_nxt != NULL; tp = tp->e_nxt)
		if (tp->e_kind == kind && tp->e_len == len && memcmp(tp->e_nsap, b, len) == 0)
			return tp;
	tp->e_nsap = (u_char *)pool_get(len > 0 ? len : 1, 1, malloc_msg);
	memcpy(tp->e_nsap, b, len);
	tp->e_len = len;
	tp->e_kind = kind;
	tp->e_nxt = (struct enamemem *)pool_alloc(sizeof(*tp), calloc_msg);
	return tp;
}

static struct enamemem *lookup_bytestring(u_char kind, const u_char *bs, u_int len)
{
	return lookup_bytes(&bytestringtable[bytes_hash(bs, len)], kind, bs, len,
	    "lookup_bytestring: calloc", "lookup_bytestring: calloc");
}

static struct enamemem *lookup_nsap(const u_char *nsap, u_int len)
{
	const u_int h = len >= 6 ? bytes_hash(nsap + len - 6, 6) : 0;
	return lookup_bytes(&nsaptable[h], 0, nsap, len, "lookup_nsap: calloc",
	    "lookup_nsap: malloc");
}

static struct protoidmem *lookup_protoid(const u_char *pi)
{
	const uint32_t oui = (uint32_t)pi[0] << 16 | (uint32_t)pi[1] << 8 | pi[2];
	const u_short proto = (u_short)(pi[3] << 8 | pi[4]);
	struct protoidmem *tp;

	for (tp = &protoidtable[(proto ^ oui) & (HASHNAMESIZE - 1)]; tp->p_nxt != NULL;
	    tp = tp->p_nxt)
		if (tp->p_oui == oui && tp->p_proto == proto)
			return tp;
	tp->p_oui = oui;
	tp->p_proto = proto;
	tp->p_nxt = (struct protoidmem *)pool_alloc(sizeof(*tp), "lookup_protoid: calloc");
	return tp;
}

/* ---- hosts ---------------------------------------------------------------- */

/* A copy of a database name, cut at its first '.' with -N. */
static const char *keep_host_name(char *name)
{
	if (gndo->ndo_Nflag) {
		char *dot = strchr(name, '.');
		if (dot != NULL)
			*dot = '\0';
	}
	return pool_safe_name(name, "getname: strdup");
}

const char *intoa(uint32_t addr)
{
	static char buf[sizeof("255.255.255.255") + 1];

	nd_snprintf(buf, sizeof(buf), "%u.%u.%u.%u", addr >> 24, (addr >> 16) & 0xff,
	    (addr >> 8) & 0xff, addr & 0xff);
	return buf;
}

const char *getname(const u_char *ap)
{
	const uint32_t addr = raw_be32(ap);
	h4slot key = {addr, 0, NULL};
	h4slot *p = host_slot(&hnametable, key);

	if (p->name != NULL)
		return p->name;
	if (!gndo->ndo_nflag && (addr & f_netmask) == f_localnet) {
		char host[NI_MAXHOST];
		if (resolver->host_by_addr(AF_INET, ap, host, sizeof(host)) == 0) {
			p->name = keep_host_name(host);
			return p->name;
		}
	}
	p->name = pool_strdup(intoa(addr), "getname: strdup");
	return p->name;
}

/*
 * Starts fetching the cache slot of an IPv4 address from memory, for a
 * printer that will ask for its name soon: on traces of many hosts the
 * slot is rarely in the processor's cache, and the fetches of the two
 * addresses of a datagram then overlap each other and the work in between.
 */
void getname_prefetch(const u_char *ap)
{
	if (gndo->ndo_nflag || hnametable.mask == 0)
		return;
	const h4slot key = {raw_be32(ap), 0, NULL};
	__builtin_prefetch(&hnametable.slots[(size_t)slot_hash(key) & hnametable.mask]);
}

const char *getname6(const u_char *ap)
{
	char host[NI_MAXHOST];
	h6slot key;

	memset(&key, 0, sizeof(key));
	memcpy(key.addr, ap, 16);
	const size_t before = h6nametable.count;
	h6slot *p = host_slot(&h6nametable, key);
	if (h6nametable.count == before)
		return p->name;

	if (!gndo->ndo_nflag && resolver->host_by_addr(AF_INET6, ap, host, sizeof(host)) == 0) {
		p->name = keep_host_name(host);
		return p->name;
	}
	char text[INET6_ADDRSTRLEN];
	if (inet_ntop(AF_INET6, ap, text, sizeof(text)) == NULL)
		text[0] = '\0';
	p->name = pool_strdup(text, "getname6: strdup");
	return p->name;
}

/*
 * The names above written to the output.  With -n a name is the address's
 * numeric form, whatever the cache holds (nothing but that form, as no
 * database is asked): it is formatted straight into the output, sparing the
 * cache's memory traffic on traces of many hosts.
 */
void ipaddr_print(const u_char *ap)
{
	if (gndo->ndo_nflag) {
		nd_out_field<15>([ap](char *p) { return nd_fmt_ipv4(p, ap); });
		return;
	}
	nd_out_str(getname(ap));
}

void ip6addr_print(const u_char *ap)
{
	if (gndo->ndo_nflag) {
		nd_out_field<ND_IPV6_TEXT_MAX>([ap](char *p) { return nd_fmt_ipv6(p, ap); });
		return;
	}
	nd_out_str(getname6(ap));
}

/* ---- link addresses ------------------------------------------------------- */

static const char hex[] = "0123456789abcdef";

static const char *oui_name(uint32_t oui)
{
	for (const struct tok *t = oui_values; t->s != NULL; t++)
		if ((uint32_t)t->v == oui)
			return t->s;
	return "Unknown";
}

const char *etheraddr_string(const u_char *ep)
{
	struct enamemem *tp = lookup_emem(ep);

	if (tp->e_name != NULL)
		return tp->e_name;
	if (!gndo->ndo_nflag) {
		char host[1025];
		if (resolver->ether_to_host(ep, host, sizeof(host)) == 0) {
			tp->e_name = pool_safe_name(host, "etheraddr_string: strdup");
			return tp->e_name;
		}
	}

	char buf[sizeof("00:00:00:00:00:00 (oui )") + 64];
	char *cp = buf;
	for (int i = 0; i < 6; i++) {
		if (i > 0)
			*cp++ = ':';
		*cp++ = hex[ep[i] >> 4];
		*cp++ = hex[ep[i] & 0xf];
	}
	*cp = '\0';
	if (!gndo->ndo_nflag) {
		const uint32_t oui = (uint32_t)ep[0] << 16 | (uint32_t)ep[1] << 8 | ep[2];
		nd_snprintf(cp, sizeof(buf) - (size_t)(cp - buf), " (oui %s)", oui_name(oui));
	}
	tp->e_name = pool_strdup(buf, "etheraddr_string: strdup");
	return tp->e_name;
}

/* An Ethernet address's name written out: with -n always its hex form. */
void etheraddr_print(const u_char *ep)
{
	if (!gndo->ndo_nflag) {
		nd_out_str(etheraddr_string(ep));
		return;
	}
	nd_out_field<17>([ep](char *p) {
		for (int i = 0; i < 6; i++) {
			if (i > 0)
				*p++ = ':';
			*p++ = hex[ep[i] >> 4];
			*p++ = hex[ep[i] & 0xf];
		}
		return p;
	});
}

/* Lower-case hex pairs joined by ':', in the given order or reversed. */
static const char *colon_hex(struct enamemem *tp, const u_char *b, u_int len, int reversed,
    const char *what)
{
	char *cp = (char *)pool_get(3 * (size_t)len, 1, what);

	tp->e_name = cp;
	for (u_int i = 0; i < len; i++) {
		const u_char c = reversed ? b[len - 1 - i] : b[i];
		if (i > 0)
			*cp++ = ':';
		*cp++ = hex[c >> 4];
		*cp++ = hex[c & 0xf];
	}
	*cp = '\0';
	return tp->e_name;
}

const char *le64addr_string(const u_char *ep)
{
	struct enamemem *tp = lookup_bytestring(BS_LE64, ep, 8);

	if (tp->e_name != NULL)
		return tp->e_name;
	return colon_hex(tp, ep, 8, 1, "le64addr_string: malloc");
}

/* How many of the length bytes at p were captured (all of them outside a packet). */
static u_int captured_of(const u_char *p, u_int length)
{
	if (gndo->ndo_snapend == NULL)
		return length;
	return nd_captured_len(gndo, p, length);
}

/*
 * Q.922 address (2 to 4 bytes; bit 0x01 of each byte is the address
 * extension bit, 0 meaning that more bytes follow):
 *
 *   byte 0: DLCI high 6 bits (0xfc), C/R (0x02), EA 0
 *   byte 1: DLCI next 4 bits (0xf0), FECN, BECN, DE, EA
 *   byte 2: final (EA 1): 6 DLCI bits (0xfc) and D/C; or middle (EA 0):
 *           7 DLCI bits (0xfe), and byte 3 must end the address
 *   byte 3: 6 DLCI bits (0xfc) and D/C, EA 1
 *
 * Reads no more than `length` bytes, nor past the end of the capture.
 */
const char *q922_string(const u_char *p, u_int length)
{
	static char buf[16];
	const u_int avail = captured_of(p, length);

	buf[0] = '\0';
	if (avail < 2 || (p[0] & 0x01) != 0)
		return buf;

	u_int dlci = (u_int)(p[0] & 0xfc) >> 2;
	dlci = dlci << 4 | (u_int)(p[1] & 0xf0) >> 4;
	if ((p[1] & 0x01) == 0) {
		if (avail < 3)
			return buf;
		if (p[2] & 0x01) {
			dlci = dlci << 6 | (u_int)(p[2] & 0xfc) >> 2;
		} else {
			if (avail < 4 || (p[3] & 0x01) == 0)
				return buf;
			dlci = dlci << 7 | (u_int)(p[2] & 0xfe) >> 1;
			dlci = dlci << 6 | (u_int)(p[3] & 0xfc) >> 2;
		}
	}
	nd_snprintf(buf, sizeof(buf), "DLCI %u", dlci);
	return buf;
}

const char *linkaddr_string(const u_char *ep, u_int type, u_int len)
{
	if (len == 0)
		return "<empty>";
	if (type == LINKADDR_ETHER && len == 6)
		return etheraddr_string(ep);
	if (type == LINKADDR_FRELAY) {
		/* q922_string's text lives in one static buffer; a copy per
		 * address lets two of them stand in one line.  The parser reads
		 * at most 4 bytes, and only captured ones: those are the key. */
		const u_int n = captured_of(ep, len < 4 ? len : 4);
		struct enamemem *tp = lookup_bytestring(BS_Q922, ep, n);
		if (tp->e_name == NULL)
			tp->e_name = pool_strdup(q922_string(ep, n), "linkaddr_string: malloc");
		return tp->e_name;
	}

	struct enamemem *tp = lookup_bytestring(BS_LINKADDR, ep, len);
	if (tp->e_name != NULL)
		return tp->e_name;
	return colon_hex(tp, ep, len, 0, "linkaddr_string: malloc");
}

/* ---- numbers -------------------------------------------------------------- */

static const char *cached_number(struct num_table *table, u_int v, const char *fmt)
{
	const char **name = num_slot(table, v);

	if (*name != NULL)
		return *name;
	char buf[16];
	nd_snprintf(buf, sizeof(buf), fmt, v);
	*name = pool_strdup(buf, "newhnamemem: calloc");
	return *name;
}

const char *etherproto_string(u_short port)
{
	return cached_number(&eprototable, port, "%04x");
}

const char *tcpport_string(u_short port)
{
	return cached_number(&tporttable, port, "%u");
}

const char *udpport_string(u_short port)
{
	return cached_number(&uporttable, port, "%u");
}

/* A port's name written out; a table no database filled holds only numbers. */
void tcpport_print(u_short port)
{
	if (!tporttable.named) {
		nd_out_u32(port);
		return;
	}
	nd_out_str(tcpport_string(port));
}

void udpport_print(u_short port)
{
	if (!uporttable.named) {
		nd_out_u32(port);
		return;
	}
	nd_out_str(udpport_string(port));
}

const char *ipxsap_string(u_short port)
{
	return cached_number(&ipxsaptable, port, "%04x");
}

const char *protoid_string(const u_char *pi)
{
	struct protoidmem *tp = lookup_protoid(pi);

	if (tp->p_name != NULL)
		return tp->p_name;
	char buf[sizeof("ff:ff:ff:ff:ff")];
	nd_snprintf(buf, sizeof(buf), "%x:%x:%x:%x:%x", pi[0], pi[1], pi[2], pi[3], pi[4]);
	tp->p_name = pool_strdup(buf, "lookup_protoid: calloc");
	return tp->p_name;
}

/* DECnet Phase IV address: area in the top 6 bits, node in the low 10. */
const char *dnnum_string(u_short dnaddr)
{
	char buf[sizeof("63.1023")];

	nd_snprintf(buf, sizeof(buf), "%d.%d", dnaddr >> 10, dnaddr & 0x3ff);
	return pool_strdup(buf, "dnnum_string: malloc");
}

/* No DECnet node database here: the name form is the numeric form. */
const char *dnname_string(u_short dnaddr)
{
	return dnnum_string(dnaddr);
}

const char *dnaddr_string(u_short dnaddr)
{
	const char **name = num_slot(&dnaddrtable, dnaddr);

	if (*name != NULL)
		return *name;
	const char *text = gndo->ndo_nflag ? dnnum_string(dnaddr) : dnname_string(dnaddr);
	name = num_slot(&dnaddrtable, dnaddr);
	*name = text;
	return *name;
}

#define ISONSAP_MAX_LENGTH 20

const char *isonsap_string(const u_char *nsap, int nsap_length)
{
	if (nsap_length < 1 || nsap_length > ISONSAP_MAX_LENGTH)
		return "isonsap_string: illegal length";

	struct enamemem *tp = lookup_nsap(nsap, (u_int)nsap_length);
	if (tp->e_name != NULL)
		return tp->e_name;

	/* 2 hex digits a byte, a '.' after the first and every second one after
	 * it except the last: 51 bytes for 20. */
	char *cp = (char *)pool_get(sizeof("xx.xxxx.xxxx.xxxx.xxxx.xxxx.xxxx.xxxx.xxxx.xxxx.xx"),
	    1, "isonsap_string: malloc");
	tp->e_name = cp;
	for (int i = 0; i < nsap_length; i++) {
		*cp++ = hex[nsap[i] >> 4];
		*cp++ = hex[nsap[i] & 0xf];
		if (i + 1 < nsap_length && (i & 1) == 0)
			*cp++ = '.';
	}
	*cp = '\0';
	return tp->e_name;
}

/* ---- start-up databases --------------------------------------------------- */

/* The library's ethertype names, also the filter language's keywords. */
static constexpr struct tok eproto_names[] = {
	{ 0x0200, "pup" },
	{ 0x0600, "xns" },
	{ 0x0800, "ip" },
	{ 0x86dd, "ip6" },
	{ 0x0806, "arp" },
	{ 0x8035, "rarp" },
	{ 0x0500, "sprite" },
	{ 0x6001, "mopdl" },
	{ 0x6002, "moprc" },
	{ 0x6003, "decnet" },
	{ 0x6004, "lat" },
	{ 0x6007, "sca" },
	{ 0x8038, "lanbridge" },
	{ 0x805b, "vexp" },
	{ 0x805c, "vprod" },
	{ 0x809b, "atalk" },
	{ 0x80f3, "atalkarp" },
	{ 0x9000, "loopback" },
	{ 0x803e, "decdts" },
	{ 0x803c, "decdns" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(eproto_names));

struct protoidlist {
	u_char protoid[5];
	const char *name;
};

static constexpr struct protoidlist protoidlist[] = {
	{ { 0x00, 0x00, 0x0c, 0x01, 0x07 }, "CiscoMLS" },
	{ { 0x00, 0x00, 0x0c, 0x20, 0x00 }, "CiscoCDP" },
	{ { 0x00, 0x00, 0x0c, 0x20, 0x01 }, "CiscoCGMP" },
	{ { 0x00, 0x00, 0x0c, 0x20, 0x03 }, "CiscoVTP" },
	{ { 0x00, 0xe0, 0x2b, 0x00, 0xbb }, "ExtremeEDP" },
};

struct etherlist {
	u_char addr[6];
	const char *name;
};

static constexpr struct etherlist etherlist[] = {
	{ { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff }, "Broadcast" },
};

/* IPX SAP service types (Novell). */
static constexpr struct tok ipxsap_db[] = {
	{ 0x0000, "Unknown" },
	{ 0x0001, "User" },
	{ 0x0002, "User Group" },
	{ 0x0003, "PrintQueue" },
	{ 0x0004, "FileServer" },
	{ 0x0005, "JobServer" },
	{ 0x0006, "Gateway" },
	{ 0x0007, "PrintServer" },
	{ 0x0008, "ArchiveQueue" },
	{ 0x0009, "ArchiveServer" },
	{ 0x000a, "JobQueue" },
	{ 0x000b, "Administration" },
	{ 0x000f, "Novell TI-RPC" },
	{ 0x0017, "Diagnostics" },
	{ 0x0020, "NetBIOS" },
	{ 0x0021, "NAS SNA Gateway" },
	{ 0x0023, "NACS AsyncGateway" },
	{ 0x0024, "RemoteBridge/RoutingService" },
	{ 0x0026, "BridgeServer" },
	{ 0x0027, "TCP/IP Gateway" },
	{ 0x0028, "Point-to-point X.25 BridgeServer" },
	{ 0x0029, "3270 Gateway" },
	{ 0x002a, "CHI Corp" },
	{ 0x002c, "PC Chalkboard" },
	{ 0x002d, "TimeSynchServer" },
	{ 0x002e, "ARCserve5.0/PalindromeBackup" },
	{ 0x0045, "DI3270 Gateway" },
	{ 0x0047, "AdvertisingPrintServer" },
	{ 0x004a, "NetBlazerModems" },
	{ 0x004b, "BtrieveVAP" },
	{ 0x004c, "NetwareSQL" },
	{ 0x004d, "XtreeNetwork" },
	{ 0x0050, "BtrieveVAP4.11" },
	{ 0x0052, "QuickLink" },
	{ 0x0053, "PrintQueueUser" },
	{ 0x0058, "Multipoint X.25 Router" },
	{ 0x0060, "STLB/NLM" },
	{ 0x0064, "ARCserve" },
	{ 0x0066, "ARCserve3.0" },
	{ 0x0072, "WAN CopyUtility" },
	{ 0x007a, "TES-NetwareVMS" },
	{ 0x0092, "WATCOM Debugger/EmeraldTapeBackupServer" },
	{ 0x0095, "DDA OBGYN" },
	{ 0x0098, "NetwareAccessServer" },
	{ 0x009a, "Netware for VMS II/NamedPipeServer" },
	{ 0x009b, "NetwareAccessServer" },
	{ 0x009e, "PortableNetwareServer/SunLinkNVT" },
	{ 0x00a1, "PowerchuteAPC UPS" },
	{ 0x00aa, "LAWserve" },
	{ 0x00ac, "CompaqIDA StatusMonitor" },
	{ 0x0100, "PIPE STAIL" },
	{ 0x0102, "LAN ProtectBindery" },
	{ 0x0103, "OracleDataBaseServer" },
	{ 0x0107, "Netware386/RSPX RemoteConsole" },
	{ 0x010f, "NovellSNA Gateway" },
	{ 0x0111, "TestServer" },
	{ 0x0112, "HP PrintServer" },
	{ 0x0114, "CSA MUX" },
	{ 0x0115, "CSA LCA" },
	{ 0x0116, "CSA CM" },
	{ 0x0117, "CSA SMA" },
	{ 0x0118, "CSA DBA" },
	{ 0x0119, "CSA NMA" },
	{ 0x011a, "CSA SSA" },
	{ 0x011b, "CSA STATUS" },
	{ 0x011e, "CSA APPC" },
	{ 0x0126, "SNA TEST SSA Profile" },
	{ 0x012a, "CSA TRACE" },
	{ 0x012b, "NetwareSAA" },
	{ 0x012e, "IKARUS VirusScan" },
	{ 0x0130, "CommunicationsExecutive" },
	{ 0x0133, "NNS DomainServer/NetwareNamingServicesDomain" },
	{ 0x0135, "NetwareNamingServicesProfile" },
	{ 0x0137, "Netware386 PrintQueue/NNS PrintQueue" },
	{ 0x0141, "LAN SpoolServer" },
	{ 0x0152, "IRMALAN Gateway" },
	{ 0x0154, "NamedPipeServer" },
	{ 0x0166, "NetWareManagement" },
	{ 0x0168, "Intel PICKIT CommServer/Intel CAS TalkServer" },
	{ 0x0173, "Compaq" },
	{ 0x0174, "Compaq SNMP Agent" },
	{ 0x0175, "Compaq" },
	{ 0x0180, "XTreeServer/XTreeTools" },
	{ 0x018a, "NASI ServicesBroadcastServer" },
	{ 0x01b0, "GARP Gateway" },
	{ 0x01b1, "Binfview" },
	{ 0x01bf, "IntelLanDeskManager" },
	{ 0x01ca, "AXTEC" },
	{ 0x01cb, "ShivaNetModem/E" },
	{ 0x01cc, "ShivaLanRover/E" },
	{ 0x01cd, "ShivaLanRover/T" },
	{ 0x01ce, "ShivaUniversal" },
	{ 0x01d8, "CastelleFAXPressServer" },
	{ 0x01da, "CastelleLANPressPrintServer" },
	{ 0x01dc, "CastelleFAX/Xerox7033 FaxServer/ExcelLanFax" },
	{ 0x01f0, "LEGATO" },
	{ 0x01f5, "LEGATO" },
	{ 0x0233, "NMS Agent/NetwareManagementAgent" },
	{ 0x0237, "NMS IPX Discovery/LANternReadWriteChannel" },
	{ 0x0238, "NMS IP Discovery/LANternTrapAlarmChannel" },
	{ 0x023a, "LANtern" },
	{ 0x023c, "MAVERICK" },
	{ 0x023f, "NovellSMDR" },
	{ 0x024e, "NetwareConnect" },
	{ 0x024f, "NASI ServerBroadcast Cisco" },
	{ 0x026a, "NMS ServiceConsole" },
	{ 0x026b, "TimeSynchronizationServer Netware 4.x" },
	{ 0x0278, "DirectoryServer Netware 4.x" },
	{ 0x027b, "NetwareManagementAgent" },
	{ 0x0280, "Novell File and Printer Sharing Service for PC" },
	{ 0x0304, "NovellSAA Gateway" },
	{ 0x0308, "COM/VERMED" },
	{ 0x030a, "GalacticommWorldgroupServer" },
	{ 0x030c, "IntelNetport2/HP JetDirect/HP Quicksilver" },
	{ 0x0320, "AttachmateGateway" },
	{ 0x0327, "MicrosoftDiagnostiocs" },
	{ 0x0328, "WATCOM SQL Server" },
	{ 0x0335, "MultiTechSystems MultisynchCommServer" },
	{ 0x0343, "Xylogics RemoteAccessServer/LANModem" },
	{ 0x0355, "ArcadaBackupExec" },
	{ 0x0358, "MSLCD1" },
	{ 0x0361, "NETINELO" },
	{ 0x037e, "Powerchute UPS Monitoring" },
	{ 0x037f, "ViruSafeNotify" },
	{ 0x0386, "HP Bridge" },
	{ 0x0387, "HP Hub" },
	{ 0x0394, "NetWare SAA Gateway" },
	{ 0x039b, "LotusNotes" },
	{ 0x03b7, "CertusAntiVirus" },
	{ 0x03c4, "ARCserve4.0" },
	{ 0x03c7, "LANspool3.5" },
	{ 0x03d7, "LexmarkPrinterServer" },
	{ 0x03d8, "LexmarkXLE PrinterServer" },
	{ 0x03dd, "BanyanENS NetwareClient" },
	{ 0x03de, "GuptaSequelBaseServer/NetWareSQL" },
	{ 0x03e1, "UnivelUnixware" },
	{ 0x03e4, "UnivelUnixware" },
	{ 0x03fc, "IntelNetport" },
	{ 0x03fd, "PrintServerQueue" },
	{ 0x040a, "ipnServer" },
	{ 0x040d, "LVERRMAN" },
	{ 0x040e, "LVLIC" },
	{ 0x0414, "NET Silicon (DPI)/Kyocera" },
	{ 0x0429, "SiteLockVirus" },
	{ 0x0432, "UFHELPR???" },
	{ 0x0433, "Synoptics281xAdvancedSNMPAgent" },
	{ 0x0444, "MicrosoftNT SNA Server" },
	{ 0x0448, "Oracle" },
	{ 0x044c, "ARCserve5.01" },
	{ 0x0457, "CanonGP55" },
	{ 0x045a, "QMS Printers" },
	{ 0x045b, "DellSCSI Array" },
	{ 0x0491, "NetBlazerModems" },
	{ 0x04ac, "OnTimeScheduler" },
	{ 0x04b0, "CD-Net" },
	{ 0x0513, "EmulexNQA" },
	{ 0x0520, "SiteLockChecks" },
	{ 0x0529, "SiteLockChecks" },
	{ 0x052d, "CitrixOS2 AppServer" },
	{ 0x0535, "Tektronix" },
	{ 0x0536, "Milan" },
	{ 0x055d, "Attachmate SNA gateway" },
	{ 0x056b, "IBM8235 ModemServer" },
	{ 0x056c, "ShivaLanRover/E PLUS" },
	{ 0x056d, "ShivaLanRover/T PLUS" },
	{ 0x0580, "McAfeeNetShield" },
	{ 0x05b8, "NLM to workstation communication (Revelation Software)" },
	{ 0x05ba, "CompatibleSystemsRouters" },
	{ 0x05be, "CheyenneHierarchicalStorageManager" },
	{ 0x0606, "JCWatermarkImaging" },
	{ 0x060c, "AXISNetworkPrinter" },
	{ 0x0610, "AdaptecSCSIManagement" },
	{ 0x0621, "IBM AntiVirus" },
	{ 0x0640, "Windows95 RemoteRegistryService" },
	{ 0x064e, "MicrosoftIIS" },
	{ 0x067b, "Microsoft Win95/98 File and Print Sharing for NetWare" },
	{ 0x067c, "Microsoft Win95/98 File and Print Sharing for NetWare" },
	{ 0x076c, "Xerox" },
	{ 0x079b, "ShivaLanRover/E 115" },
	{ 0x079c, "ShivaLanRover/T 115" },
	{ 0x07b4, "CubixWorldDesk" },
	{ 0x07c2, "Quarterdeck IWare Connect V2.x NLM" },
	{ 0x07c1, "Quarterdeck IWare Connect V3.x NLM" },
	{ 0x0810, "ELAN License Server Demo" },
	{ 0x0824, "ShivaLanRoverAccessSwitch/E" },
	{ 0x086a, "ISSC Collector" },
	{ 0x087f, "ISSC DAS AgentAIX" },
	{ 0x0880, "Intel Netport PRO" },
	{ 0x0881, "Intel Netport PRO" },
	{ 0x0b29, "SiteLock" },
	{ 0x0c29, "SiteLockApplications" },
	{ 0x0c2c, "LicensingServer" },
	{ 0x2101, "PerformanceTechnologyInstantInternet" },
	{ 0x2380, "LAI SiteLock" },
	{ 0x238c, "MeetingMaker" },
	{ 0x4808, "SiteLockServer/SiteLockMetering" },
	{ 0x5555, "SiteLockUser" },
	{ 0x6312, "Tapeware" },
	{ 0x6f00, "RabbitGateway" },
	{ 0x7703, "MODEM" },
	{ 0x8002, "NetPortPrinters" },
	{ 0x8008, "WordPerfectNetworkVersion" },
	{ 0x85be, "Cisco EIGRP" },
	{ 0x8888, "WordPerfectNetworkVersion/QuickNetworkManagement" },
	{ 0x9000, "McAfeeNetShield" },
	{ 0x9604, "CSA-NT_MON" },
	{ 0xb6a8, "OceanIsleReachoutRemoteControl" },
	{ 0xf11f, "SiteLockMetering" },
	{ 0xf1ff, "SiteLock" },
	{ 0xf503, "Microsoft SQL Server" },
	{ 0xf905, "IBM TimeAndPlace" },
	{ 0xfbfb, "TopCallIII FaxServer" },
	{ 0xffff, "AnyService/Wildcard" },
	{ 0, NULL }
};
static_assert(tok_keys_unique(ipxsap_db));

static void init_etherarray(void)
{
	for (const struct etherlist &el : etherlist) {
		struct enamemem *tp = lookup_emem(el.addr);
		if (tp->e_name != NULL)
			continue;
		char host[1025];
		if (resolver->ether_to_host(el.addr, host, sizeof(host)) == 0)
			tp->e_name = pool_safe_name(host, "init_etherarray: strdup");
		else
			tp->e_name = el.name;
	}
}

static void add_service(const char *name, u_int port, const char *proto)
{
	struct num_table *table;

	if (strcmp(proto, "tcp") == 0)
		table = &tporttable;
	else if (strcmp(proto, "udp") == 0)
		table = &uporttable;
	else
		return;
	if (*num_slot(table, port) == NULL)
		*num_slot(table, port) = pool_safe_name(name, "init_servarray: strdup");
	table->named = true;
}

static void init_servarray(void)
{
	resolver->services(add_service);
}

static void init_eprotoarray(void)
{
	for (const struct tok *t = eproto_names; t->s != NULL; t++)
		num_preset(&eprototable, (u_int)t->v, t->s);
}

static void init_protoidarray(void)
{
	u_char protoid[5];

	protoid[0] = protoid[1] = protoid[2] = 0;
	for (const struct tok *t = eproto_names; t->s != NULL; t++) {
		protoid[3] = (u_char)(t->v >> 8);
		protoid[4] = (u_char)t->v;
		struct protoidmem *tp = lookup_protoid(protoid);
		if (tp->p_name == NULL)
			tp->p_name = pool_strdup(t->s, "init_protoidarray: strdup");
	}
	for (const struct protoidlist &pl : protoidlist) {
		struct protoidmem *tp = lookup_protoid(pl.protoid);
		if (tp->p_name == NULL)
			tp->p_name = pl.name;
	}
}

static void init_ipxsaparray(void)
{
	for (const struct tok *t = ipxsap_db; t->s != NULL; t++)
		num_preset(&ipxsaptable, (u_int)t->v, t->s);
}

void init_addrtoname(uint32_t localnet, uint32_t mask)
{
	if (gndo->ndo_fflag) {
		f_localnet = localnet;
		f_netmask = mask;
	}
	if (gndo->ndo_nflag)
		return;
	init_etherarray();
	init_servarray();
	init_eprotoarray();
	init_protoidarray();
	init_ipxsaparray();
}

void addrtoname_reset(void)
{
	while (pool_head != NULL) {
		struct pool_chunk *next = pool_head->next;
		free(pool_head);
		pool_head = next;
	}
	host_table_reset(&hnametable);
	host_table_reset(&h6nametable);
	num_table_reset(&tporttable);
	num_table_reset(&uporttable);
	num_table_reset(&eprototable);
	num_table_reset(&dnaddrtable);
	num_table_reset(&ipxsaptable);
	memset(enametable, 0, sizeof(enametable));
	memset(bytestringtable, 0, sizeof(bytestringtable));
	memset(nsaptable, 0, sizeof(nsaptable));
	memset(protoidtable, 0, sizeof(protoidtable));
	f_localnet = 0;
	f_netmask = 0;
}

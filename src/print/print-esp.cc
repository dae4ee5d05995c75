/*
 * The IP security headers: ESP (RFC 4303), AH (RFC 4302) and IPComp
 * (RFC 3173); and the security associations of -E, with which ESP payloads
 * and IKEv2 encrypted payloads are decrypted in place.
 *
 * ESP:  +------------------+------------------+-----+--------------------+
 *       | SPI (4)          | sequence (4)     | IV  | payload ...        |
 *       +------------------+------------------+-----+--------------------+
 *       ... padding | pad length (1) | next header (1) | authenticator   |
 *
 * -E takes a comma- or newline-separated list of entries:
 *   ALGO:SECRET                 the default association
 *   SPI@ADDRESS ALGO:SECRET     the association of one SPI and destination
 *   ikev2 I|R 0xICOOKIE 0xRCOOKIE AUTHALGO:x ALGO:SECRET
 *   file NAME                   entries read from a file, one a line
 * A SECRET of "0x" and hex digits is binary; otherwise it is the text.
 *
 * Secrets never reach the output or a message, and are wiped from memory
 * (the -E text itself as soon as it is parsed, the associations at exit).
 */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include "netdissect.h"

#define ESP_HDRLEN 8  /* SPI and sequence number */
#define AH_FIXEDLEN 8 /* next header, length, reserved, SPI */
#define ESP_SECRET_MAX 256
#define ESP_LINE_MAX 1024 /* lines of a secrets file: 1022 characters, newline, NUL */
#define HMAC96_AUTHLEN 12

struct sa_list {
	struct sa_list *next;
	struct sockaddr_storage daddr; /* AF_UNSPEC for the default and IKEv2 entries */
	uint32_t spi;
	int initiator; /* IKEv2: given for the initiator (I) */
	u_char spii[8]; /* IKEv2 initiator cookie */
	u_char spir[8]; /* IKEv2 responder cookie */
	const EVP_CIPHER *evp;
	int ivlen;
	int authlen;
	u_char authsecret[ESP_SECRET_MAX]; /* kept for the layout; not used */
	int authsecret_len;
	u_char secret[ESP_SECRET_MAX];
	int secretlen;
};

/* ---- Secrets ----------------------------------------------------------------- */

static void sa_wipe(struct sa_list *sa)
{
	OPENSSL_cleanse(sa, sizeof(*sa));
}

void esp_print_free_secrets(netdissect_options *ndo)
{
	struct sa_list *sa = ndo->ndo_sa_list_head;
	while (sa != NULL) {
		struct sa_list *next = sa->next;
		sa_wipe(sa);
		free(sa);
		sa = next;
	}
	ndo->ndo_sa_list_head = NULL;
	ndo->ndo_sa_default = NULL;
}

static OSSL_PROVIDER *esp_legacy_provider, *esp_default_provider;

static void esp_free_secrets_at_exit(void)
{
	esp_print_free_secrets(gndo);
	if (esp_legacy_provider != NULL)
		OSSL_PROVIDER_unload(esp_legacy_provider);
	if (esp_default_provider != NULL)
		OSSL_PROVIDER_unload(esp_default_provider);
	esp_legacy_provider = esp_default_provider = NULL;
}

/*
 * Ciphers come from the crypto library by name; the legacy provider holds
 * the older ones (DES, Blowfish, CAST), the default provider the rest.
 */
static void esp_init(void)
{
	static int initialized;
	if (initialized)
		return;
	initialized = 1;
	esp_legacy_provider = OSSL_PROVIDER_load(NULL, "legacy");
	esp_default_provider = OSSL_PROVIDER_load(NULL, "default");
	atexit(esp_free_secrets_at_exit);
}

static const EVP_CIPHER *esp_cipher_byname(const char *name)
{
	if (strcasecmp(name, "3des") == 0)
		name = "DES-EDE3-CBC";
	return EVP_get_cipherbyname(name);
}

static void esp_print_addsa(netdissect_options *ndo, const struct sa_list *sa, int sa_def)
{
	struct sa_list *nsa = (struct sa_list *)malloc(sizeof(*nsa));
	if (nsa == NULL)
		(*ndo->ndo_error)(ndo, "ran out of memory to allocate sa structure");
	memcpy(nsa, sa, sizeof(*nsa));
	nsa->next = ndo->ndo_sa_list_head;
	ndo->ndo_sa_list_head = nsa;
	if (sa_def)
		ndo->ndo_sa_default = nsa;
}

static u_int hexdigit(netdissect_options *ndo, char hex)
{
	if (hex >= '0' && hex <= '9')
		return (u_int)(hex - '0');
	if (hex >= 'A' && hex <= 'F')
		return (u_int)(hex - 'A' + 10);
	if (hex >= 'a' && hex <= 'f')
		return (u_int)(hex - 'a' + 10);
	/* The digit belongs to the key: it is not shown. */
	(*ndo->ndo_error)(ndo, "invalid hex digit in espsecret");
	return 0;
}

static u_int hex2byte(netdissect_options *ndo, const char *hexstring)
{
	return (hexdigit(ndo, hexstring[0]) << 4) | hexdigit(ndo, hexstring[1]);
}

/*
 * Hex digits, two a byte, into binbuf; the number of bytes, 0 when they do
 * not fit.  A single trailing digit is left out, with a warning.
 */
static int espprint_decode_hex(netdissect_options *ndo, u_char *binbuf, size_t binbuf_len,
    const char *hex)
{
	const size_t digits = strlen(hex);
	const size_t len = digits / 2;

	if (len > binbuf_len) {
		(*ndo->ndo_warning)(ndo, "secret is too big: %d\n", (int)len);
		return 0;
	}
	if (digits % 2)
		(*ndo->ndo_warning)(ndo, "odd number of hex digits in espsecret: the last is ignored");
	for (size_t i = 0; i < len; i++)
		binbuf[i] = (u_char)hex2byte(ndo, hex + 2 * i);
	return (int)len;
}

/* ALGO:SECRET into sa; 0 when the entry is to be dropped. */
static int espprint_decode_encalgo(netdissect_options *ndo, char *decode, struct sa_list *sa)
{
	char *colon = strchr(decode, ':');
	if (colon == NULL) {
		(*ndo->ndo_warning)(ndo, "failed to decode espsecret: no ':' after the algorithm");
		return 0;
	}
	*colon = '\0';
	char *secret = colon + 1;

	size_t len = strlen(decode);
	if (len > 7 && strcmp(decode + len - 7, "-hmac96") == 0) {
		decode[len - 7] = '\0';
		sa->authlen = HMAC96_AUTHLEN;
	} else {
		sa->authlen = 0;
	}
	len = strlen(decode);
	if (len > 4 && strcmp(decode + len - 4, "-cbc") == 0)
		decode[len - 4] = '\0';

	const EVP_CIPHER *evp = esp_cipher_byname(decode);
	if (evp == NULL) {
		(*ndo->ndo_warning)(ndo, "failed to find cipher algo %s\n", decode);
		sa->evp = NULL;
		sa->ivlen = 0;
		sa->authlen = 0;
		return 0;
	}
	sa->evp = evp;
	sa->ivlen = EVP_CIPHER_iv_length(evp);

	if (secret[0] == '0' && secret[1] == 'x') {
		sa->secretlen = espprint_decode_hex(ndo, sa->secret, sizeof(sa->secret), secret + 2);
		if (sa->secretlen == 0)
			return 0;
	} else {
		len = strlen(secret);
		if (len > sizeof(sa->secret))
			len = sizeof(sa->secret);
		memcpy(sa->secret, secret, len);
		sa->secretlen = (int)len;
	}
	return 1;
}

/* The authentication algorithm of an IKEv2 line: only its name counts. */
static int espprint_decode_authalgo(netdissect_options *ndo, char *decode, struct sa_list *sa)
{
	char *colon = strchr(decode, ':');
	if (colon == NULL) {
		(*ndo->ndo_warning)(ndo, "failed to decode espsecret: no ':' after the algorithm");
		return 0;
	}
	*colon = '\0';
	if (strcasecmp(decode, "sha1") == 0 || strcasecmp(decode, "md5") == 0)
		sa->authlen = HMAC96_AUTHLEN;
	return 1;
}

/*
 * A word of an entry as a warning may show it: one that holds a ":" may be
 * an algorithm and its secret in the wrong place, and is withheld.
 */
static const char *esp_shown(const char *word)
{
	return strchr(word, ':') != NULL ? "(withheld: it may hold a secret)" : word;
}

/* The next blank-separated word of *sp, or null. */
static char *esp_next_word(char **sp)
{
	char *s = *sp;
	while (*s == ' ' || *s == '\t')
		s++;
	if (*s == '\0') {
		*sp = s;
		return NULL;
	}
	char *w = s;
	while (*s != '\0' && *s != ' ' && *s != '\t')
		s++;
	if (*s != '\0')
		*s++ = '\0';
	*sp = s;
	return w;
}

static void esp_print_decode_ikeline(netdissect_options *ndo, char *line, const char *file,
    u_int lineno)
{
	char *rest = line;
	char *init = esp_next_word(&rest);
	char *icookie = init ? esp_next_word(&rest) : NULL;
	char *rcookie = icookie ? esp_next_word(&rest) : NULL;
	char *authkey = rcookie ? esp_next_word(&rest) : NULL;
	char *enckey = authkey ? esp_next_word(&rest) : NULL;

	if (enckey == NULL) {
		(*ndo->ndo_warning)(ndo, "print_esp: failed to find all fields for ikev2 at %s:%u", file,
		    lineno);
		return;
	}
	if ((init[0] != 'I' && init[0] != 'R') || strncmp(icookie, "0x", 2) != 0 ||
	    strncmp(rcookie, "0x", 2) != 0 || strlen(icookie) != 18 || strlen(rcookie) != 18) {
		(*ndo->ndo_warning)(ndo, "print_esp: line %s:%u improperly formatted.", file, lineno);
		(*ndo->ndo_warning)(ndo, "init=%s icookie=%s(%u) rcookie=%s(%u)", esp_shown(init),
		    esp_shown(icookie), (u_int)strlen(icookie), esp_shown(rcookie),
		    (u_int)strlen(rcookie));
		return;
	}

	struct sa_list sa;
	memset(&sa, 0, sizeof(sa));
	sa.initiator = init[0] == 'I';
	if (espprint_decode_hex(ndo, sa.spii, sizeof(sa.spii), icookie + 2) == 8 &&
	    espprint_decode_hex(ndo, sa.spir, sizeof(sa.spir), rcookie + 2) == 8 &&
	    espprint_decode_encalgo(ndo, enckey, &sa) && espprint_decode_authalgo(ndo, authkey, &sa))
		esp_print_addsa(ndo, &sa, 0);
	sa_wipe(&sa);
}

static void esp_print_decode_onesecret(netdissect_options *ndo, char *line, const char *file,
    u_int lineno);

/* The entries of a secrets file, one a line; "#" starts a comment line. */
static void esp_print_decode_file(netdissect_options *ndo, const char *filename)
{
	FILE *secretfile = fopen(filename, "r");
	if (secretfile == NULL) {
		fprintf(stderr, "%s: %s: %s\n", program_name, filename, strerror(errno));
		exit(3);
	}
	char line[ESP_LINE_MAX];
	u_int lineno = 0;
	while (fgets(line, sizeof(line), secretfile) != NULL) {
		lineno++;
		char *nl = strchr(line, '\n');
		if (nl != NULL)
			*nl = '\0';
		if (line[0] == '\0' || line[0] == '#')
			continue;
		esp_print_decode_onesecret(ndo, line, filename, lineno);
	}
	OPENSSL_cleanse(line, sizeof(line));
	fclose(secretfile);
}

static void esp_print_decode_onesecret(netdissect_options *ndo, char *line, const char *file,
    u_int lineno)
{
	struct sa_list sa;
	int sa_def = 0;
	memset(&sa, 0, sizeof(sa));

	while (*line == ' ' || *line == '\t')
		line++;
	char *spikey = line;
	char *decode = strpbrk(line, " \t");
	if (decode != NULL) {
		*decode++ = '\0';
		while (*decode == ' ' || *decode == '\t')
			decode++;
	} else {
		/* One word: the default association. */
		decode = spikey;
		spikey = NULL;
		sa_def = 1;
	}

	if (spikey != NULL && strcasecmp(spikey, "file") == 0) {
		esp_print_decode_file(ndo, decode);
		return;
	}
	if (spikey != NULL && strcasecmp(spikey, "ikev2") == 0) {
		esp_print_decode_ikeline(ndo, decode, file, lineno);
		return;
	}

	if (spikey != NULL) {
		char *at = strchr(spikey, '@');
		char *end = NULL;
		unsigned long spino = 0;
		if (at != NULL) {
			*at = '\0';
			errno = 0;
			spino = strtoul(spikey, &end, 0);
		}
		if (at == NULL || end == spikey || *end != '\0' || errno != 0 || spino > 0xffffffffUL) {
			if (at != NULL)
				*at = '@';
			(*ndo->ndo_warning)(ndo, "print_esp: failed to decode spi# %s\n", esp_shown(spikey));
			return;
		}
		sa.spi = (uint32_t)spino;
		const char *addr = at + 1;
		struct sockaddr_in6 *sin6 = (struct sockaddr_in6 *)&sa.daddr;
		struct sockaddr_in *sin = (struct sockaddr_in *)&sa.daddr;
		if (inet_pton(AF_INET6, addr, &sin6->sin6_addr) == 1) {
			sin6->sin6_family = AF_INET6;
		} else if (inet_pton(AF_INET, addr, &sin->sin_addr) == 1) {
			sin->sin_family = AF_INET;
		} else {
			(*ndo->ndo_warning)(ndo, "print_esp: can not decode IP# %s\n", esp_shown(addr));
			return;
		}
	}

	if (espprint_decode_encalgo(ndo, decode, &sa))
		esp_print_addsa(ndo, &sa, sa_def);
	sa_wipe(&sa);
}

void esp_print_decodesecret(netdissect_options *ndo)
{
	esp_init();
	if (ndo->ndo_espsecret == NULL)
		return;

	/* A copy to cut into entries; the -E text is wiped at once. */
	const size_t n = strlen(ndo->ndo_espsecret);
	char *copy = (char *)malloc(n + 1);
	if (copy == NULL)
		(*ndo->ndo_error)(ndo, "ran out of memory to allocate sa structure");
	memcpy(copy, ndo->ndo_espsecret, n + 1);
	OPENSSL_cleanse(ndo->ndo_espsecret, n);
	ndo->ndo_espsecret = NULL;

	char *p = copy;
	for (;;) {
		char *sep = strpbrk(p, ",\n");
		if (sep != NULL)
			*sep = '\0';
		esp_print_decode_onesecret(ndo, p, "cmdline", 0);
		if (sep == NULL)
			break;
		p = sep + 1;
	}
	OPENSSL_cleanse(copy, n + 1);
	free(copy);
}

/* ---- Decryption -------------------------------------------------------------- */

/*
 * Decrypts the len bytes at ct in place with the key of sa and the IV at
 * iv.  A key the library refuses is reported (without the key) and the
 * bytes stay as they were.
 */
static void esp_decrypt(netdissect_options *ndo, const struct sa_list *sa, const u_char *iv,
    u_char *ct, int len)
{
	EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
	if (ctx == NULL)
		return;
	int ok = EVP_CipherInit_ex(ctx, sa->evp, NULL, NULL, NULL, 0) == 1;
	if (ok && sa->secretlen != EVP_CIPHER_CTX_key_length(ctx) &&
	    (EVP_CIPHER_flags(sa->evp) & EVP_CIPH_VARIABLE_LENGTH))
		EVP_CIPHER_CTX_set_key_length(ctx, sa->secretlen);
	/* The key buffer is zero past the secret when the cipher wants more. */
	ok = ok && EVP_CIPHER_CTX_key_length(ctx) <= (int)sizeof(sa->secret) &&
	    EVP_CipherInit_ex(ctx, NULL, NULL, sa->secret, iv, 0) == 1;
	if (!ok) {
		(*ndo->ndo_warning)(ndo, "espkey init failed");
	} else {
		EVP_CIPHER_CTX_set_padding(ctx, 0);
		int outl = 0;
		EVP_CipherUpdate(ctx, ct, &outl, ct, len);
	}
	EVP_CIPHER_CTX_free(ctx);
}

/* True when len bytes can be deciphered: some, and whole blocks. */
static int esp_decryptable(const EVP_CIPHER *evp, long len)
{
	if (len <= 0)
		return 0;
	const int bs = EVP_CIPHER_block_size(evp);
	return bs <= 1 || len % bs == 0;
}

int esp_print_decrypt_buffer_by_ikev2(netdissect_options *ndo, int initiator, const u_char spii[8],
    const u_char spir[8], const u_char *buf, const u_char *end)
{
	const int init = initiator != 0;
	const struct sa_list *sa = ndo->ndo_sa_list_head;
	for (; sa != NULL; sa = sa->next)
		if (sa->spi == 0 && sa->initiator == init && memcmp(spii, sa->spii, 8) == 0 &&
		    memcmp(spir, sa->spir, 8) == 0)
			break;
	if (sa == NULL || sa->evp == NULL)
		return 0;

	if (end < buf || !have_bytes(ndo, buf, (size_t)(end - buf)))
		return 0;
	const long avail = end - buf;
	if (avail < (long)sa->ivlen + sa->authlen)
		return 0;
	u_char *ct = (u_char *)buf + sa->ivlen;
	const u_char *ctend = end - sa->authlen;
	if (!esp_decryptable(sa->evp, ctend - ct))
		return 0;
	esp_decrypt(ndo, sa, buf, ct, (int)(ctend - ct));
	ndo->ndo_packetp = ct;
	ndo->ndo_snapend = ctend;
	return 1;
}

/* The association of a packet: by SPI and destination, else the default. */
static const struct sa_list *esp_find_sa(netdissect_options *ndo, uint32_t spi, int family,
    const u_char *dst)
{
	for (const struct sa_list *sa = ndo->ndo_sa_list_head; sa != NULL; sa = sa->next) {
		if (sa->spi != spi || sa->daddr.ss_family != family)
			continue;
		if (family == AF_INET6) {
			const struct sockaddr_in6 *sin6 = (const struct sockaddr_in6 *)&sa->daddr;
			if (memcmp(&sin6->sin6_addr, dst, 16) == 0)
				return sa;
		} else {
			const struct sockaddr_in *sin = (const struct sockaddr_in *)&sa->daddr;
			if (memcmp(&sin->sin_addr, dst, 4) == 0)
				return sa;
		}
	}
	return ndo->ndo_sa_default;
}

/* ---- The headers ------------------------------------------------------------- */

int esp_print(netdissect_options *ndo, const u_char *bp, u_int length, const u_char *bp2,
    int ipver, int *nhdr, int *padlen)
{
	if (!have_bytes(ndo, bp, ESP_HDRLEN + 1)) {
		ND_PRINT("[|ESP]");
		return -1;
	}
	const uint32_t spi = get_be32(bp);
	ND_PRINT("ESP(spi=0x%08x", spi);
	ND_PRINT(",seq=0x%x)", get_be32(bp + 4));
	ND_PRINT(", length %u", length);

	if (ndo->ndo_sa_list_head == NULL) {
		if (ndo->ndo_espsecret == NULL)
			return -1;
		esp_print_decodesecret(ndo);
		if (ndo->ndo_sa_list_head == NULL)
			return -1;
	}

	size_t protected_len;
	const struct sa_list *sa;
	switch (ipver) {
	case ND_IPV6: {
		if (!have_bytes(ndo, bp2, IP6_HDRLEN))
			return -1;
		const struct ip6_hdr *ip6 = (const struct ip6_hdr *)bp2;
		const u_int plen = get_be16(ip6->ip6_plen);
		if (plen == 0)
			return -1; /* a jumbogram */
		protected_len = IP6_HDRLEN + plen;
		sa = esp_find_sa(ndo, spi, AF_INET6, ip6->ip6_dst);
		break;
	}
	case ND_IPV4: {
		if (!have_bytes(ndo, bp2, IP_HDRLEN))
			return -1;
		const struct ip *ip = (const struct ip *)bp2;
		if (get_be16(ip->ip_off) & IP_MF)
			return -1; /* the trailer is in the last fragment */
		protected_len = get_be16(ip->ip_len);
		sa = esp_find_sa(ndo, spi, AF_INET, ip->ip_dst);
		break;
	}
	default:
		return -1;
	}
	if (sa == NULL)
		return -1;

	/* The protected datagram must be captured; bytes after it are ignored. */
	if (bp < bp2 || !have_bytes(ndo, bp2, protected_len))
		return -1;
	const size_t hdroff = (size_t)(bp - bp2);
	const size_t authlen = (size_t)sa->authlen;
	if (protected_len < hdroff + ESP_HDRLEN + authlen)
		return -1;
	const u_char *ep = bp2 + protected_len - authlen;

	int advance = ESP_HDRLEN;
	if (sa->evp != NULL) {
		const u_char *iv = bp + ESP_HDRLEN;
		if ((size_t)(ep - iv) < (size_t)sa->ivlen)
			return -1;
		u_char *secret = (u_char *)iv + sa->ivlen;
		if (!esp_decryptable(sa->evp, ep - secret))
			return -1;
		esp_decrypt(ndo, sa, iv, secret, (int)(ep - secret));
		advance = ESP_HDRLEN + sa->ivlen;
	}

	/* The trailer: pad length and next header, just before the authenticator. */
	if (ep - (bp + advance) < 2)
		return -1;
	const u_int pad = get_u8(ep - 2);
	const u_int nh = get_u8(ep - 1);
	if ((size_t)pad + 2 > (size_t)(ep - (bp + advance)))
		return -1;

	/* What the next printer must not take for its own: trailer and authenticator. */
	if (padlen != NULL)
		*padlen = (int)(pad + 2 + authlen);
	if (nhdr != NULL)
		*nhdr = (int)nh;
	ND_PRINT(": ");
	return advance;
}

int ah_print(const u_char *bp)
{
	const netdissect_options *ndo = gndo;

	if (!have_bytes(bp, 12)) {
		nd_printf("[|AH]");
		return -1;
	}
	const int sumlen = get_u8(bp + 1) << 2;
	nd_printf("AH(spi=0x%08x", get_be32(bp + 4));
	if (ndo->ndo_vflag)
		nd_printf(",sumlen=%d", sumlen);
	nd_printf(",seq=0x%x", get_be32(bp + 8));
	if (!have_bytes(bp, (size_t)AH_FIXEDLEN + sumlen))
		nd_printf("[truncated]");
	nd_printf("): ");
	return AH_FIXEDLEN + sumlen;
}

int ipcomp_print(const u_char *bp, int *nhdr)
{
	(void)nhdr; /* the compressed payload is not decoded */
	if (!have_bytes(bp, 9)) {
		nd_printf("[|IPCOMP]");
		return -1;
	}
	nd_printf("IPComp(cpi=0x%04x)", get_be16(bp + 2));
	return -1;
}

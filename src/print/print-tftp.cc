/*
 * TFTP (RFC 1350), with option negotiation (RFC 2347): the opcode, then the
 * file name, mode and options of a request, the block number of data and
 * acknowledgements, or the code and text of an error.
 */
#include "netdissect.h"
#include "tok-check.h"

enum {
	TFTP_RRQ = 1,
	TFTP_WRQ = 2,
	TFTP_DATA = 3,
	TFTP_ACK = 4,
	TFTP_ERROR = 5,
	TFTP_OACK = 6,
};

static constexpr struct tok op2str[] = {
	{ TFTP_RRQ, "RRQ" },
	{ TFTP_WRQ, "WRQ" },
	{ TFTP_DATA, "DATA" },
	{ TFTP_ACK, "ACK" },
	{ TFTP_ERROR, "ERROR" },
	{ TFTP_OACK, "OACK" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(op2str));

static constexpr struct tok err2str[] = {
	{ 0, "EUNDEF" },
	{ 1, "ENOTFOUND" },
	{ 2, "EACCESS" },
	{ 3, "ENOSPACE" },
	{ 4, "EBADOP" },
	{ 5, "EBADID" },
	{ 6, "EEXISTS" },
	{ 7, "ENOUSER" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(err2str));

static const char tstr[] = " [|tftp]";

/*
 * The strings after a request's file name (the mode, then option names and
 * values), from the zero byte at q that ends the file name.  Empty strings
 * print nothing; the walk never leaves the payload or the capture.
 */
static void tftp_strings_print(const u_char *bp, u_int length, const u_char *q)
{
	const u_char *ep = gndo->ndo_snapend;
	if (ep > bp && (size_t)(ep - bp) > length)
		ep = bp + length;

	while (q < ep) {
		q++; /* past the zero byte */
		if (q >= ep)
			break;
		if (get_u8(q) != '\0') {
			nd_printf(" ");
			fn_print(q, ep);
		}
		while (q < ep && get_u8(q) != '\0')
			q++;
	}
}

void tftp_print(const u_char *bp, u_int length)
{
	nd_printf(" %d", (int)length);
	if (!have_bytes(bp, 2)) {
		nd_printf("%s", tstr);
		return;
	}
	const u_int opcode = get_be16(bp);
	const char *name = tok2str(op2str, "tftp-#%d", (int)opcode);
	nd_printf(" %s", name);
	if (*name == 't')
		return;

	switch (opcode) {
	case TFTP_RRQ:
	case TFTP_WRQ:
	case TFTP_OACK: {
		const u_char *ep = gndo->ndo_snapend;
		const u_char *p = bp + 2;
		nd_printf(" ");
		if (opcode != TFTP_OACK)
			nd_printf("\"");
		const int cut = fn_print(p, ep);
		if (opcode != TFTP_OACK)
			nd_printf("\"");
		if (cut) {
			nd_printf("%s", tstr);
			return;
		}
		const u_char *q = p;
		while (get_u8(q) != '\0') /* fn_print saw this zero byte */
			q++;
		tftp_strings_print(bp, length, q);
		break;
	}

	case TFTP_DATA:
	case TFTP_ACK:
		if (!have_bytes(bp + 2, 2)) {
			nd_printf("%s", tstr);
			return;
		}
		nd_printf(" block %d", get_be16(bp + 2));
		break;

	case TFTP_ERROR: {
		if (!have_bytes(bp + 2, 2)) {
			nd_printf("%s", tstr);
			return;
		}
		nd_printf(" %s \"", tok2str(err2str, "tftp-err-#%d \"", get_be16(bp + 2)));
		const int cut = fn_print(bp + 4, gndo->ndo_snapend);
		nd_printf("\"");
		if (cut)
			nd_printf("%s", tstr);
		break;
	}

	default:
		nd_printf("(unknown #%d)", (int)opcode);
		break;
	}
}

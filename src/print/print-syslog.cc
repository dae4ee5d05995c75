/*
 * Syslog (RFC 3164): "<", a priority of up to three digits, ">", the text.
 * The priority holds the facility (times 8) and the severity.
 */
#include "netdissect.h"
#include "tok-check.h"

// Prints a syslog packet as facility and severity and, when verbose, its text. syslog_print parses
// the priority, splits it by the two masks and looks both parts up in the tables. A malformed
// priority and a short capture both end at `trunc`.
#define SYSLOG_MAX_DIGITS 3 /* the priority: at most "<999>" */
#define SYSLOG_SEVERITY_MASK 0x0007
#define SYSLOG_FACILITY_MASK 0x03f8

static constexpr struct tok syslog_severity_values[] = {
	{ 0, "emergency" },
	{ 1, "alert" },
	{ 2, "critical" },
	{ 3, "error" },
	{ 4, "warning" },
	{ 5, "notice" },
	{ 6, "info" },
	{ 7, "debug" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(syslog_severity_values));

static constexpr struct tok syslog_facility_values[] = {
	{ 0, "kernel" },
	{ 1, "user" },
	{ 2, "mail" },
	{ 3, "daemon" },
	{ 4, "auth" },
	{ 5, "syslog" },
	{ 6, "lpr" },
	{ 7, "news" },
	{ 8, "uucp" },
	{ 9, "cron" },
	{ 10, "authpriv" },
	{ 11, "ftp" },
	{ 12, "ntp" },
	{ 13, "security" },
	{ 14, "console" },
	{ 15, "cron" },
	{ 16, "local0" },
	{ 17, "local1" },
	{ 18, "local2" },
	{ 19, "local3" },
	{ 20, "local4" },
	{ 21, "local5" },
	{ 22, "local6" },
	{ 23, "local7" },
	{ 0, NULL },
};
static_assert(tok_keys_unique(syslog_facility_values));

// Before a byte at `msg_off` is read, have_bytes must have accepted that offset; the digit loop
// renews this after every step.
void syslog_print(const u_char *pptr, u_int len)
{
	u_int msg_off = 0;
	u_int pri = 0;

	if (!have_bytes(pptr, 1) || get_u8(pptr) != '<')
		goto trunc;
	msg_off++;
	if (!have_bytes(pptr + msg_off, 1))
		goto trunc;
	// Offsets 1 to 3 may hold digits; a fourth fails the '>' test below. "<>" passes with priority
	// 0.
	while (msg_off <= SYSLOG_MAX_DIGITS && get_u8(pptr + msg_off) >= '0' &&
	    get_u8(pptr + msg_off) <= '9') {
		pri = pri * 10 + (get_u8(pptr + msg_off) - '0');
		msg_off++;
		if (!have_bytes(pptr + msg_off, 1))
			goto trunc;
	}
	if (get_u8(pptr + msg_off) != '>')
		goto trunc;
	msg_off++;

	{
		// Priority 34 gives facility 4 (auth) and severity 2 (critical); 999 gives facility 124,
		// which has no name.
		const u_int facility = (pri & SYSLOG_FACILITY_MASK) >> 3;
		const u_int severity = pri & SYSLOG_SEVERITY_MASK;
		const char *fname = tok2str(syslog_facility_values, "unknown (%u)", (int)facility);
		const char *sname = tok2str(syslog_severity_values, "unknown (%u)", (int)severity);

		if (!gndo->ndo_vflag) {
			nd_printf("SYSLOG %s.%s, length: %u", fname, sname, len);
			return;
		}
		nd_printf("SYSLOG, length: %u\n\tFacility %s (%u), Severity %s (%u)\n\tMsg: ", len, fname,
		    facility, sname, severity);
	}
	// Bounded by `len`, so a capture that ends sooner prints its text and then the marker.
	for (; msg_off < len; msg_off++) {
		if (!have_bytes(pptr + msg_off, 1))
			goto trunc;
		safeputchar(get_u8(pptr + msg_off));
	}
	if (gndo->ndo_vflag > 1)
		print_unknown_data(pptr, "\n\t", (int)len);
	return;
trunc:
	nd_printf("[|syslog]");
}

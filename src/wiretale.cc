/*
 * wiretale: the driver.  Turns the command line into one run: options, the
 * packet source (a savefile, a list of savefiles, or a live interface), the
 * filter, the callback that prints or writes each packet, the loop, and the
 * exit status.
 */
#include "netdissect.h"

#include <errno.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef WIRETALE_VERSION
#error "WIRETALE_VERSION comes from the build (project version)"
#endif

/* The option letters; a colon marks an option with an argument. */
static constexpr char OPTION_STRING[] =
    "aAbB:c:C:dDeE:fF:G:hHi:IKlLm:M:nNOpqr:Rs:StT:uUV:vw:W:xXy:Yz:Z:";

enum {
	FILENAME_MAX_CHARS = 1024, /* savefile names, without the NUL */
	LISTLINE_SIZE = 1024,	   /* a line of the -V list, with the NUL */
	STDOUT_BUFFER = 1 << 20,
};

/* ---- Driver state ---------------------------------------------------------- */

static trawl_t *pd;
static char stdout_buffer[STDOUT_BUFFER]; /* standard output's, until exit */
static int dflag;
static int Lflag;
static char *zflag;
static int supports_monitor_mode;
/* The interface of a live capture (ours; lives for the whole run). */
static char *device;

/* The writer of plain -w output, closed (and checked) at the end of the run. */
static trawl_dumper_t *out_dumper;
// Shares the buffer of dumpinfo.CurrentFileName, which stays in place because the plain writer
// does not rotate.
static const char *out_name;

/* User data of the rotating writer. */
struct dump_info {
	// The argument of -w as given. It is kept apart from CurrentFileName because each rotation
	// expands it afresh.
	char *WFileName;
	// Owned buffer from malloc; replace_current_name frees it at each rotation.
	char *CurrentFileName;
	// Handle on which new writers are opened. main repoints it when a -V list moves on to its next
	// savefile.
	trawl_t *pd;
	// Null while one savefile is closed and the next not yet open, and also when rotation is not
	// in use, which is how main tells whether there is a writer to close.
	trawl_dumper_t *p;
};
static struct dump_info dumpinfo;

struct packet_type_name {
	const char *name;
	int code;
};

static constexpr struct packet_type_name packet_types[] = {
	{"vat", PT_VAT},
	{"wb", PT_WB},
	{"rpc", PT_RPC},
	{"rtp", PT_RTP},
	{"rtcp", PT_RTCP},
	{"snmp", PT_SNMP},
	{"cnfp", PT_CNFP},
	{"tftp", PT_TFTP},
	{"aodv", PT_AODV},
	{"carp", PT_CARP},
	{"radius", PT_RADIUS},
	{"zmtp1", PT_ZMTP1},
	{"vxlan", PT_VXLAN},
};

/* ---- Usage and listings ---------------------------------------------------- */

[[noreturn]] static void usage(void)
{
	fprintf(stderr, "%s version %s\n", program_name, WIRETALE_VERSION);
	fprintf(stderr, "%s\n", trawl_lib_version());
	fprintf(stderr, "Usage: %s [-aAbdDefhHIKlLnNOpqRStuUvxX] [ -B size ] [ -c count ]\n",
	    program_name);
	fprintf(stderr, "\t\t[ -C file_size ] [ -E algo:secret ] [ -F file ] [ -G seconds ]\n");
	fprintf(stderr, "\t\t[ -i interface ] [ -M secret ]\n");
	fprintf(stderr, "\t\t[ -r file ] [ -s snaplen ] [ -T type ] [ -V file ] [ -w file ]\n");
	fprintf(stderr, "\t\t[ -W filecount ] [ -y datalinktype ] [ -z command ]\n");
	fprintf(stderr, "\t\t[ -Z user ] [ expression ]\n");
	exit(1);
}

// Numbers the devices from 1 in list order. interface_arg counts through the same list in the same
// way, so the two have to stay in step.
[[noreturn]] static void list_interfaces_and_exit(void)
{
	char ebuf[TRAWL_ERRBUF_SIZE];
	trawl_if_t *devs = NULL;

	ebuf[0] = '\0';
	if (trawl_findalldevs(&devs, ebuf) < 0)
		error("%s", ebuf);
	int i = 0;
	for (trawl_if_t *d = devs; d != NULL; d = d->next) {
		printf("%d.%s", ++i, d->name);
		if (d->description != NULL)
			printf(" (%s)", d->description);
		printf("\n");
	}
	trawl_freealldevs(devs);
	exit(0);
}

/*
 * A secret of the command line (-E, -M), taken into memory of our own; the
 * argument itself is blanked so that it does not show in the process list.
 */
static char *secret_copies[2];

static void wipe_secrets(void)
{
	for (char *s : secret_copies)
		if (s != NULL)
			explicit_bzero(s, strlen(s));
}

static char *take_secret(char *arg, int which)
{
	char *copy = strdup(arg);
	if (copy == NULL)
		error("out of memory");
	memset(arg, 'x', strlen(arg));
	if (secret_copies[which] != NULL) {
		explicit_bzero(secret_copies[which], strlen(secret_copies[which]));
		free(secret_copies[which]);
	} else if (secret_copies[0] == NULL && secret_copies[1] == NULL) {
		atexit(wipe_secrets);
	}
	secret_copies[which] = copy;
	return copy;
}

// A link type counts as printable when either of the two lookups knows it.
static int has_printer(int dlt)
{
	return lookup_ndo_printer(dlt) != NULL || lookup_printer(dlt) != NULL;
}

// Needs an opened handle, since the link types are asked of it. n counts down, so the list comes
// out from its last entry to its first.
[[noreturn]] static void show_dlts_and_exit(const char *device, trawl_t *p)
{
	int *dlts = NULL;
	int n = trawl_list_datalinks(p, &dlts);
	if (n < 0)
		error("%s", trawl_geterr(p));
	if (n == 0)
		error("No data link types.");

	if (supports_monitor_mode)
		fprintf(stderr, "Data link types for %s %s (use option -y to set):\n", device,
		    gndo->ndo_Iflag ? "when in monitor mode" : "when not in monitor mode");
	else
		fprintf(stderr, "Data link types for %s (use option -y to set):\n", device);

	while (--n >= 0) {
		const char *name = trawl_datalink_val_to_name(dlts[n]);
		if (name == NULL) {
			fprintf(stderr, "  DLT %d (printing not supported)\n", dlts[n]);
			continue;
		}
		const char *desc = trawl_datalink_val_to_description(dlts[n]);
		fprintf(stderr, "  %s (%s)", name, desc != NULL ? desc : "");
		if (!has_printer(dlts[n]))
			fprintf(stderr, " (printing not supported)");
		fprintf(stderr, "\n");
	}
	trawl_free_datalinks(dlts);
	exit(0);
}

/* ---- Statistics and signals ----------------------------------------------- */

static const char *plural(u_int n)
{
	return n == 1 ? "" : "s";
}

// Prints the counts on one line after the program name or, when verbose, on a line each. Each path
// clears infoprint, so a postponed request is used up even when no statistics can be had.
static void info(int verbose)
{
	struct trawl_stat st;

	if (pd == NULL) { /* between two savefiles, or after the last */
		infoprint = 0;
		return;
	}
	// Preset so that the test further down has a defined value even if trawl_stats does not fill
	// in this field.
	st.ps_ifdrop = 0;
	if (trawl_stats(pd, &st) < 0) {
		fprintf(stderr, "trawl_stats: %s\n", trawl_geterr(pd));
		infoprint = 0;
		return;
	}
	if (!verbose)
		fprintf(stderr, "%s: ", program_name);
	const char *sep = verbose ? "\n" : ", ";
	fprintf(stderr, "%u packet%s captured", packets_captured, plural(packets_captured));
	fputs(sep, stderr);
	fprintf(stderr, "%u packet%s received by filter", st.ps_recv, plural(st.ps_recv));
	fputs(sep, stderr);
	fprintf(stderr, "%u packet%s dropped by kernel", st.ps_drop, plural(st.ps_drop));
	if (st.ps_ifdrop != 0) {
		fputs(sep, stderr);
		fprintf(stderr, "%u packet%s dropped by interface\n", st.ps_ifdrop,
		    plural(st.ps_ifdrop));
	} else {
		fputs("\n", stderr);
	}
	infoprint = 0;
}

static void ndo_info_hook(netdissect_options *ndo, int verbose)
{
	info(verbose);
}

typedef void (*sighandler_fn)(int);

// Returns the previous handler, which main needs for SIGHUP, or SIG_ERR on failure.
static sighandler_fn setsignal(int sig, sighandler_fn func)
{
	struct sigaction newsa, oldsa;

	memset(&newsa, 0, sizeof(newsa));
	newsa.sa_handler = func;
	sigemptyset(&newsa.sa_mask);
	// No SA_RESTART: a stop signal has to be able to break into a blocking read, such as that of a
	// -V list coming through a pipe.
	newsa.sa_flags = 0;
	if (sigaction(sig, &newsa, &oldsa) < 0)
		return SIG_ERR;
	return oldsa.sa_handler;
}

/* Set when SIGPIPE ended the run: the reader of our output went away. */
static volatile sig_atomic_t reader_gone;
/* Set by every stop signal, also one that comes while no handle is open. */
static volatile sig_atomic_t stop_requested;

// Does not end the process itself but asks the packet loop to stop, so that main can still close
// its output and report. The flag is set before pd is looked at: if no handle is open at that
// moment, the main loop finds stop_requested instead.
static void cleanup(int signo)
{
	if (signo == SIGPIPE)
		reader_gone = 1;
	stop_requested = 1;
	// Cancels the pending tick of verbose_stats_dump, which would otherwise go on rearming itself.
	alarm(0);
	if (pd != NULL)
		trawl_breakloop(pd);
}

static void child_cleanup(int signo)
{
	// wait can change errno, and the code that was interrupted may be about to read its own value.
	int saved = errno;
	wait(NULL);
	errno = saved;
}

// infodelay is nonzero while a dump callback is handling a packet. The request is then only noted
// in infoprint, and the callback prints the report once the packet is finished; otherwise it is
// printed at once.
static void requestinfo(int signo)
{
	if (infodelay)
		infoprint = infoprint + 1;
	else
		info(0);
}

// The carriage return makes each count overwrite the last one. A tick that falls inside a packet
// prints nothing but still rearms the alarm, which fires just once per call.
static void verbose_stats_dump(int signo)
{
	struct trawl_stat st;

	st.ps_ifdrop = 0;
	if (infodelay == 0 && pd != NULL && trawl_stats(pd, &st) >= 0)
		fprintf(stderr, "Got %u\r", packets_captured);
	alarm(1);
}

static void drop_setuid(void)
{
	// The group goes first, because after setuid has given up root the process may no longer be
	// allowed to change its group.
	if (setgid(getgid()) != 0 || setuid(getuid()) != 0)
		fprintf(stderr, "Warning: setgid/setuid failed !\n");
}

static void droproot(const char *username, const char *chroot_dir)
{
	struct passwd *pw = getpwnam(username);
	if (pw == NULL) {
		fprintf(stderr, "wiretale: Couldn't find user '%.32s'\n", username);
		exit(1);
	}
	// initgroups and setgid need root, which setuid takes away, so setuid comes last. A failure in
	// any of the three ends the run, so it does not carry on with the old rights.
	if (initgroups(pw->pw_name, pw->pw_gid) != 0 || setgid(pw->pw_gid) != 0 ||
	    setuid(pw->pw_uid) != 0) {
		fprintf(stderr, "wiretale: Couldn't change to '%.32s' uid=%lu gid=%lu: %s\n", username,
		    (unsigned long)pw->pw_uid, (unsigned long)pw->pw_gid, strerror(errno));
		exit(1);
	}
}

/* ---- Savefile output ------------------------------------------------------- */

static char *get_next_file(FILE *fp, char *buf);

static int getWflagChars(int x)
{
	int c = 0;
	if (x < 2)
		return 0;
	for (x -= 1; x > 0; x /= 10)
		c++;
	return c;
}

/* Builds a savefile name into buffer (FILENAME_MAX_CHARS + 1 bytes). */
static void MakeFilename(char *buffer, const char *orig_name, int cnt, int max_chars)
{
	// The name is built in two steps, so that the time is expanded before the counter is appended.
	char *filename = (char *)malloc(FILENAME_MAX_CHARS + 1);
	if (filename == NULL)
		error("Makefilename: malloc");

	// orig_name is a strftime pattern only under -G, filled in with the start of the current
	// interval; without -G its percent signs stay as they are.
	if (gndo->ndo_Gflag != 0) {
		struct tm tm;
		if (localtime_r(&gndo->ndo_Gflag_time, &tm) == NULL)
			error("MakeTimedFilename: localtime");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
		size_t n = strftime(filename, FILENAME_MAX_CHARS + 1, orig_name, &tm);
#pragma GCC diagnostic pop
		/* 0 for a pattern: the expansion did not fit, and the buffer is undefined. */
		if (n == 0 && orig_name[0] != '\0')
			error("too many output files or filename is too long (> %d)",
			    FILENAME_MAX_CHARS);
		filename[n] = '\0';
	} else {
		snprintf(filename, FILENAME_MAX_CHARS + 1, "%s", orig_name);
	}

	// Without padding the first file keeps the bare name, so -C alone turns f into f, f1, f2. With
	// -W 12 the width is 2 and the names run from f00 to f11.
	if (cnt == 0 && max_chars == 0) {
		snprintf(buffer, FILENAME_MAX_CHARS + 1, "%s", filename);
	} else {
		int n = snprintf(buffer, FILENAME_MAX_CHARS + 1, "%s%0*d", filename, max_chars, cnt);
		// snprintf returns the full length it wanted, so this catches a name that was cut short
		// and might have lost its counter.
		if (n < 0 || n > FILENAME_MAX_CHARS)
			error("too many output files or filename is too long (> %d)",
			    FILENAME_MAX_CHARS);
	}
	free(filename);
}

/*
 * The savefiles this run reads, by device and inode: a savefile it writes
 * must be none of them, or opening it for writing would destroy the input.
 */
struct input_file {
	dev_t dev;
	ino_t ino;
	char *name;
};
static struct input_file *input_files;
static size_t n_input_files;

/* The file behind a name, or behind standard input or output for "-". */
static int stat_savefile(const char *name, int std_fd, struct stat *st)
{
	if (strcmp(name, "-") == 0)
		return fstat(std_fd, st);
	return stat(name, st);
}

static void note_input(const char *name)
{
	struct stat st;
	if (stat_savefile(name, STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode))
		return;
	struct input_file *n = (struct input_file *)realloc(input_files,
	    (n_input_files + 1) * sizeof(*n));
	char *copy = strdup(name);
	if (n == NULL || copy == NULL)
		error("out of memory");
	input_files = n;
	input_files[n_input_files++] = {st.st_dev, st.st_ino, copy};
}

/* Every savefile of a -V list that is a regular file, without moving the
 * list's own reader: the list is opened once more by name. */
static void note_listed_inputs(const char *list_name)
{
	struct stat st;
	if (strcmp(list_name, "-") == 0 || stat(list_name, &st) != 0 || !S_ISREG(st.st_mode))
		return;
	FILE *f = fopen(list_name, "r");
	if (f == NULL)
		return;
	char line[LISTLINE_SIZE];
	while (get_next_file(f, line) != NULL)
		note_input(line);
	fclose(f);
}

/* Stops the run before a savefile that is also an input is opened for writing. */
static void check_not_input(const char *name)
{
	struct stat st;
	if (stat_savefile(name, STDOUT_FILENO, &st) != 0)
		return; /* a new file */
	for (size_t i = 0; i < n_input_files; i++) {
		if (input_files[i].dev == st.st_dev && input_files[i].ino == st.st_ino)
			error("output file %s is the same file as input file %s",
			    strcmp(name, "-") == 0 ? "(standard output)" : name,
			    strcmp(input_files[i].name, "-") == 0 ? "(standard input)"
								   : input_files[i].name);
	}
}

static trawl_dumper_t *open_dumper(trawl_t *p, const char *name)
{
	check_not_input(name);
	trawl_dumper_t *d = trawl_dump_open(p, name); /* "-": standard output */
	if (d == NULL)
		error("%s", trawl_geterr(p));
	return d;
}

/* Closes a writer; a record, flush or close that failed is fatal. */
static void close_dumper(trawl_dumper_t *d, const char *name)
{
	// Cleared before each call, so that a failure which sets no errno shows up as 0 and gets the
	// message without a reason.
	errno = 0;
	int bad = trawl_dump_flush(d) < 0;
	int err = errno;
	errno = 0;
	// The close stands first in the condition so that it runs even after a failed flush, whose
	// error is then the one reported.
	if (trawl_dump_close(d) < 0 && !bad) {
		bad = 1;
		err = errno;
	}
	/* A reader that went away (SIGPIPE ended the run) is a normal end. */
	if (!bad || err == EPIPE || reader_gone)
		return;
	if (err != 0)
		error("error writing savefile %s: %s", name, strerror(err));
	error("error writing savefile %s", name);
}

// The command runs in a child so that the capture need not wait for it; child_cleanup collects the
// child on SIGCHLD.
static void compress_savefile(const char *filename)
{
	pid_t child = fork();
	if (child != 0)
		return; /* parent, or no child could be made */

	// 19 is the lowest priority, which lets the capture go ahead of the command.
	setpriority(PRIO_PROCESS, 0, 19);
	execlp(zflag, zflag, filename, (char *)NULL);
	fprintf(stderr, "compress_savefile:execlp(%s, %s): %s\n", zflag, filename, strerror(errno));
	// _exit and not exit: the child has a copy of the parent's stdio buffers, and flushing them
	// here would write the same text twice.
	_exit(1);
}

// The old name is gone after this call, so callers close and compress the old file first. The new
// buffer holds nothing usable until MakeFilename fills it.
static void replace_current_name(struct dump_info *di)
{
	char *name = (char *)malloc(FILENAME_MAX_CHARS + 1);
	if (name == NULL)
		error("dump_packet_and_trunc: malloc");
	free(di->CurrentFileName);
	di->CurrentFileName = name;
}

// Callback for -w with -C or -G. Both rotation checks come before the write, time first and then
// size, so the packet that triggers a rotation goes into the new file.
static void dump_packet_and_trunc(u_char *user, const struct trawl_pkthdr *h, const u_char *sp)
{
	struct dump_info *di = (struct dump_info *)user;
	netdissect_options *ndo = gndo;

	packets_captured++;
	// Makes requestinfo and verbose_stats_dump hold back until this packet is done.
	infodelay = infodelay + 1;

	if (ndo->ndo_Gflag != 0) {
		time_t now = time(NULL);
		if (now == (time_t)-1)
			error("dump_and_trunc_packet: can't get current_time: %s", strerror(errno));
		// Goes by the clock and not by the packet's timestamp, and is looked at only when a packet
		// arrives, so a quiet interval opens no file. The next interval is counted from now, which
		// is also the time MakeFilename puts into the new name.
		if (now - ndo->ndo_Gflag_time >= ndo->ndo_Gflag) {
			ndo->ndo_Gflag_time = now;
			ndo->ndo_Gflag_count++;
			close_dumper(di->p, di->CurrentFileName);
			// Leaves no pointer to the closed writer while the next one is being opened.
			di->p = NULL;
			if (zflag != NULL)
				compress_savefile(di->CurrentFileName);
			// Without -C, -W limits how many files -G makes: with -W 2 the first rotation opens
			// the second file and the second rotation exits. With -C, -W sets the ring of numbers
			// used further down.
			if (ndo->ndo_Cflag == 0 && ndo->ndo_Wflag > 0 &&
			    ndo->ndo_Gflag_count >= ndo->ndo_Wflag) {
				fprintf(stderr, "Maximum file limit reached: %d\n", ndo->ndo_Wflag);
				exit(0);
			}
			replace_current_name(di);
			MakeFilename(di->CurrentFileName, di->WFileName, 0,
			    ndo->ndo_Cflag ? ndo->ndo_WflagChars : 0);
			di->p = open_dumper(di->pd, di->CurrentFileName);
		}
	}

	// The size is tested before writing, so a file ends with the packet that took it over the
	// limit.
	if (ndo->ndo_Cflag != 0 && trawl_dump_ftell(di->p) > ndo->ndo_Cflag) {
		close_dumper(di->p, di->CurrentFileName);
		di->p = NULL;
		if (zflag != NULL)
			compress_savefile(di->CurrentFileName);
		ndo->ndo_Cflag_count++;
		// Closes the ring: with -W 3 the counter runs 0, 1, 2 and then 0 again, which brings the
		// first name back into use.
		if (ndo->ndo_Wflag > 0 && ndo->ndo_Cflag_count >= ndo->ndo_Wflag)
			ndo->ndo_Cflag_count = 0;
		replace_current_name(di);
		MakeFilename(di->CurrentFileName, di->WFileName, ndo->ndo_Cflag_count,
		    ndo->ndo_WflagChars);
		di->p = open_dumper(di->pd, di->CurrentFileName);
	}

	trawl_dump((u_char *)di->p, h, sp);
	if (ndo->ndo_Uflag)
		trawl_dump_flush(di->p);

	// Lowered before infoprint is tested. A request that came during the packet is answered here,
	// and one that comes after this line is answered by requestinfo directly.
	infodelay = infodelay - 1;
	if (infoprint)
		info(0);
}

// Callback for plain -w; user is the writer itself and not a dump_info.
static void dump_packet(u_char *user, const struct trawl_pkthdr *h, const u_char *sp)
{
	packets_captured++;
	infodelay = infodelay + 1;

	trawl_dump(user, h, sp);
	if (gndo->ndo_Uflag)
		trawl_dump_flush((trawl_dumper_t *)user);

	infodelay = infodelay - 1;
	if (infoprint)
		info(0);
}

/* ---- Savefile input -------------------------------------------------------- */

/*
 * The next line of the -V list (at most LISTLINE_SIZE - 1 characters),
 * without its newline; null at the end.  The handlers are installed without
 * restart, so a read that a signal interrupted (the running count's alarm
 * while a slow list is read) is tried again unless the run is stopping.
 */
static char *get_next_file(FILE *fp, char *buf)
{
	size_t n = 0;
	while (n < LISTLINE_SIZE - 1) {
		// Cleared so that an EINTR left over from an earlier call is not taken for the cause of
		// this EOF.
		errno = 0;
		int c = getc(fp);
		if (c == EOF) {
			if (ferror(fp) && errno == EINTR && !stop_requested) {
				// The error mark stays on the stream until cleared, and the next EOF would be
				// judged by it.
				clearerr(fp);
				continue;
			}
			break;
		}
		buf[n++] = (char)c;
		if (c == '\n')
			break;
	}
	buf[n] = '\0';
	// No characters at all means the end of the list. A blank line has at least its newline and
	// comes back as an empty name.
	if (n == 0)
		return NULL;
	if (buf[n - 1] == '\n')
		buf[n - 1] = '\0';
	return buf;
}

static trawl_t *open_savefile(const char *name)
{
	char ebuf[TRAWL_ERRBUF_SIZE];

	ebuf[0] = '\0';
	trawl_t *p = trawl_open_offline(name, ebuf); /* "-": standard input */
	if (p == NULL)
		error("%s", ebuf);
	return p;
}

static void announce_savefile(const char *name, int dlt)
{
	const char *dltname = trawl_datalink_val_to_name(dlt);
	if (dltname == NULL) {
		fprintf(stderr, "reading from file %s, link-type %u\n", name, (u_int)dlt);
		return;
	}
	const char *desc = trawl_datalink_val_to_description(dlt);
	fprintf(stderr, "reading from file %s, link-type %s (%s)\n", name, dltname,
	    desc != NULL ? desc : "");
}

// main uses this for the second and later files of a -V list, as each new handle gets a program of
// its own. A program already held in fcode must be freed by the caller first.
static void install_filter(trawl_t *p, struct bpf_program *fcode, const char *text,
    uint32_t netmask)
{
	if (trawl_compile(p, fcode, text, gndo->ndo_Oflag, netmask) < 0)
		error("%s", trawl_geterr(p));
	if (trawl_setfilter(p, fcode) < 0)
		error("%s", trawl_geterr(p));
}

/* ---- Options ---------------------------------------------------------------- */

/* Decimal arguments: trailing garbage ignored, text that is no number is 0. */
static long long decimal_arg(const char *s)
{
	// A number too large saturates at the limit of long long, so the range checks in main turn it
	// down.
	return strtoll(s, NULL, 10);
}

// Base 0 accepts decimal, octal and hexadecimal, so 0x100 means 256. Unlike decimal_arg, it treats
// trailing text as an error. A length of 0 asks for the maximum, 65535.
static int parse_snaplen(const char *s)
{
	char *end;
	errno = 0;
	long v = strtol(s, &end, 0);
	if (*s == '\0' || *end != '\0' || errno != 0 || v < 0 || v > 65535)
		error("invalid snaplen %s", s);
	return v == 0 ? 65535 : (int)v;
}

/* The device named by -i: a name, or a number counting from 1 in -D order. */
static char *interface_arg(const char *arg)
{
	if (strcmp(arg, "0") == 0)
		error("Invalid adapter index");

	char *end;
	errno = 0;
	long n = strtol(arg, &end, 10);
	// Whatever is not a number from start to end is a device name: in eth0 strtol stops at the
	// first letter. The result is a copy in both cases and belongs to the caller.
	if (*arg == '\0' || *end != '\0' || errno != 0)
		return strdup(arg);
	if (n <= 0)
		error("Invalid adapter index");

	char ebuf[TRAWL_ERRBUF_SIZE];
	trawl_if_t *devs = NULL;
	ebuf[0] = '\0';
	if (trawl_findalldevs(&devs, ebuf) < 0)
		error("%s", ebuf);
	trawl_if_t *d = devs;
	// Index 3 takes two steps from the head; walking off the end leaves d null, which is reported
	// as an invalid index.
	for (long i = 1; d != NULL && i < n; i++)
		d = d->next;
	if (d == NULL)
		error("Invalid adapter index");
	// Copied because the name belongs to the device list that is freed next.
	char *name = strdup(d->name);
	trawl_freealldevs(devs);
	return name;
}

int main(int argc, char **argv)
{
	netdissect_options *ndo = &Gndo;
	char ebuf[TRAWL_ERRBUF_SIZE];
	int cnt = -1;
	char *RFileName = NULL;
	char *VFileName = NULL;
	char *WFileName = NULL;
	char *infile = NULL;
	char *username = NULL;
	int lflag = 0;
	int op;

	/* 1. Context defaults. */
	ndo->ndo_jflag = -1;
	ndo->ndo_Oflag = 1;
	ndo->ndo_Rflag = 1;
	ndo->ndo_dlt = -1;
	ndo->ndo_default_print = ndo_default_print;
	ndo->ndo_printf = wiretale_printf;
	ndo->ndo_error = ndo_error;
	ndo->ndo_warning = ndo_warning;
	ndo->ndo_info = ndo_info_hook;
	ndo->ndo_snaplen = 65535;

	/* 2. Program name. */
	const char *slash = argv[0] != NULL ? strrchr(argv[0], '/') : NULL;
	program_name = slash != NULL ? (char *)slash + 1 : (argv[0] != NULL ? argv[0] : (char *)"wiretale");

	/* 3. Platform hook. */
	ebuf[0] = '\0';
	if (abort_on_misalignment(ebuf, sizeof(ebuf)) < 0)
		error("%s", ebuf);

	/* 4. Options.  "+": the expression starts at the first non-option word. */
	char optstring[sizeof(OPTION_STRING) + 1];
	snprintf(optstring, sizeof(optstring), "+%s", OPTION_STRING);
	opterr = 0;
	while ((op = getopt(argc, argv, optstring)) != -1) {
		switch (op) {
		case 'a':
			break;
		case 'A':
			ndo->ndo_Aflag++;
			break;
		case 'b':
			ndo->ndo_bflag++;
			break;
		case 'B': {
			long long kib = decimal_arg(optarg);
			if (kib <= 0 || kib >= INT_MAX / 1024 + 1)
				error("invalid packet buffer size %s", optarg);
			ndo->ndo_Bflag = (int)(kib * 1024);
			break;
		}
		case 'c': {
			long long v = decimal_arg(optarg);
			if (v <= 0 || v > INT_MAX)
				error("invalid packet count %s", optarg);
			cnt = (int)v;
			break;
		}
		case 'C': {
			long long v = decimal_arg(optarg);
			if (v < 0 || v > INT_MAX / 1000000)
				error("invalid file size %s", optarg);
			ndo->ndo_Cflag = (int)(v * 1000000);
			break;
		}
		case 'd':
			dflag++;
			break;
		case 'D':
			list_interfaces_and_exit();
		case 'e':
			ndo->ndo_eflag++;
			break;
		case 'E':
			ndo->ndo_espsecret = take_secret(optarg, 0);
			break;
		case 'f':
			ndo->ndo_fflag++;
			break;
		case 'F':
			infile = optarg;
			break;
		case 'G': {
			long long v = decimal_arg(optarg);
			if (v < 0 || v > INT_MAX)
				error("invalid number of seconds %s", optarg);
			ndo->ndo_Gflag = (int)v;
			ndo->ndo_Gflag_count = 0;
			ndo->ndo_Gflag_time = time(NULL);
			if (ndo->ndo_Gflag_time == (time_t)-1)
				error("main: can't get current time: %s", strerror(errno));
			break;
		}
		case 'h':
			usage();
		case 'H':
			ndo->ndo_Hflag++;
			break;
		case 'i':
			free(device);
			device = interface_arg(optarg);
			break;
		case 'I':
			ndo->ndo_Iflag++;
			break;
		case 'K':
			ndo->ndo_Kflag++;
			break;
		case 'l':
			lflag = 1;
			break;
		case 'L':
			Lflag++;
			break;
		case 'm':
			fprintf(stderr, "%s: ignoring option `-m %s' ", program_name, optarg);
			fprintf(stderr, "(no libsmi support)\n");
			break;
		case 'M':
			ndo->ndo_sigsecret = take_secret(optarg, 1);
			break;
		case 'n':
			ndo->ndo_nflag++;
			break;
		case 'N':
			ndo->ndo_Nflag++;
			break;
		case 'O':
			ndo->ndo_Oflag = 0;
			break;
		case 'p':
			ndo->ndo_pflag++;
			break;
		case 'q':
			ndo->ndo_qflag++;
			ndo->ndo_suppress_default_print++;
			break;
		case 'r':
			RFileName = optarg;
			break;
		case 'R':
			ndo->ndo_Rflag = 0;
			break;
		case 's':
			ndo->ndo_snaplen = parse_snaplen(optarg);
			break;
		case 'S':
			ndo->ndo_Sflag++;
			break;
		case 't':
			ndo->ndo_tflag++;
			break;
		case 'T': {
			int found = 0;
			for (const auto &pt : packet_types) {
				if (strcasecmp(optarg, pt.name) == 0) {
					ndo->ndo_packettype = pt.code;
					found = 1;
					break;
				}
			}
			if (!found)
				error("unknown packet type `%s'", optarg);
			break;
		}
		case 'u':
			ndo->ndo_uflag++;
			break;
		case 'U':
			ndo->ndo_Uflag++;
			break;
		case 'v':
			ndo->ndo_vflag++;
			break;
		case 'V':
			VFileName = optarg;
			break;
		case 'w':
			WFileName = optarg;
			break;
		case 'W': {
			long long v = decimal_arg(optarg);
			if (v < 0 || v > INT_MAX)
				error("invalid number of output files %s", optarg);
			ndo->ndo_Wflag = (int)v;
			ndo->ndo_WflagChars = getWflagChars(ndo->ndo_Wflag);
			break;
		}
		case 'x':
			ndo->ndo_xflag++;
			ndo->ndo_suppress_default_print++;
			break;
		case 'X':
			ndo->ndo_Xflag++;
			ndo->ndo_suppress_default_print++;
			break;
		case 'y':
			ndo->ndo_dltname = optarg;
			ndo->ndo_dlt = trawl_datalink_name_to_val(optarg);
			if (ndo->ndo_dlt < 0)
				error("invalid data link type %s", ndo->ndo_dltname);
			break;
		case 'z':
			free(zflag);
			zflag = strdup(optarg);
			break;
		case 'Z':
			username = optarg;
			break;
		case 'Y':
		default:
			usage();
		}
	}

	/* Without -l or -U, one write per megabyte of text.  stdio sizes a
	 * buffer it allocates itself by the block size, whatever size is asked
	 * for, so the buffer is given. */
	if (lflag) {
		setvbuf(stdout, NULL, _IOLBF, 0);
	} else if (ndo->ndo_Uflag) {
		setvbuf(stdout, NULL, _IOFBF, 0);
	} else {
		setvbuf(stdout, stdout_buffer, _IOFBF, sizeof(stdout_buffer));
	}

	/* 5. Timestamp mode. */
	if (ndo->ndo_tflag == 0 || ndo->ndo_tflag == 4)
		thiszone = gmt2local(0);
	else if (ndo->ndo_tflag > 5)
		error("only -t, -tt, -ttt, -tttt and -ttttt are supported");

	/* 6. Options that exclude one another. */
	if (ndo->ndo_fflag != 0 && (VFileName != NULL || RFileName != NULL))
		error("-f can not be used with -V or -r");
	if (VFileName != NULL && RFileName != NULL)
		error("-V and -r are mutually exclusive.");

	uint32_t localnet = 0, netmask = 0;
	FILE *VFile = NULL;
	char VFileLine[LISTLINE_SIZE];
	int first_dlt;

	if (RFileName != NULL || VFileName != NULL) {
		/* 7. Savefile source. */
		drop_setuid();
		if (VFileName != NULL) {
			VFile = strcmp(VFileName, "-") == 0 ? stdin : fopen(VFileName, "r");
			if (VFile == NULL)
				error("Unable to open file: %s\n", strerror(errno));
			RFileName = get_next_file(VFile, VFileLine);
			if (RFileName == NULL)
				error("Nothing in %s\n", VFileName);
			if (WFileName != NULL)
				note_listed_inputs(VFileName);
		}
		if (WFileName != NULL)
			note_input(RFileName);
		pd = open_savefile(RFileName);
		first_dlt = trawl_datalink(pd);
		announce_savefile(RFileName, first_dlt);
	} else {
		/* 8. Live source. */
		if (device == NULL) {
			ebuf[0] = '\0';
			char *dev = trawl_lookupdev(ebuf);
			if (dev == NULL)
				error("%s", ebuf);
			device = strdup(dev);
		}
		ebuf[0] = '\0';
		pd = trawl_create(device, ebuf);
		if (pd == NULL)
			error("%s", ebuf);
		supports_monitor_mode = trawl_can_set_rfmon(pd) == 1;

		int status = trawl_set_snaplen(pd, ndo->ndo_snaplen);
		if (status != 0)
			error("%s: Can't set snapshot length: %s", device, trawl_statustostr(status));
		status = trawl_set_promisc(pd, !ndo->ndo_pflag);
		if (status != 0)
			error("%s: Can't set promiscuous mode: %s", device, trawl_statustostr(status));
		if (ndo->ndo_Iflag) {
			status = trawl_set_rfmon(pd, 1);
			if (status != 0)
				error("%s: Can't set monitor mode: %s", device, trawl_statustostr(status));
		}
		status = trawl_set_timeout(pd, 1000);
		if (status != 0)
			error("%s: trawl_set_timeout failed: %s", device, trawl_statustostr(status));
		if (ndo->ndo_Bflag != 0) {
			status = trawl_set_buffer_size(pd, ndo->ndo_Bflag);
			if (status != 0)
				error("%s: Can't set buffer size: %s", device, trawl_statustostr(status));
		}

		status = trawl_activate(pd);
		if (status < 0) {
			const char *errtext = trawl_geterr(pd);
			if (status == TRAWL_ERROR)
				error("%s", errtext);
			if ((status == TRAWL_ERROR_NO_SUCH_DEVICE || status == TRAWL_ERROR_PERM_DENIED) &&
			    errtext[0] != '\0')
				error("%s: %s\n(%s)", device, trawl_statustostr(status), errtext);
			error("%s: %s", device, trawl_statustostr(status));
		} else if (status > 0) {
			const char *errtext = trawl_geterr(pd);
			if (status == TRAWL_WARNING)
				warning("%s", errtext);
			else if (status == TRAWL_WARNING_PROMISC_NOTSUP && errtext[0] != '\0')
				warning("%s: %s\n(%s)", device, trawl_statustostr(status), errtext);
			else
				warning("%s: %s", device, trawl_statustostr(status));
		}

		drop_setuid();
		if (Lflag)
			show_dlts_and_exit(device, pd);
		if (ndo->ndo_dlt >= 0) {
			if (trawl_set_datalink(pd, ndo->ndo_dlt) < 0)
				error("%s", trawl_geterr(pd));
			fprintf(stderr, "%s: data link type %s\n", program_name, ndo->ndo_dltname);
			fflush(stderr);
		}
		int snap = trawl_snapshot(pd);
		if (ndo->ndo_snaplen < snap) {
			warning("snaplen raised from %d to %d", ndo->ndo_snaplen, snap);
			ndo->ndo_snaplen = snap;
		}
		ebuf[0] = '\0';
		if (trawl_lookupnet(device, &localnet, &netmask, ebuf) < 0) {
			localnet = 0;
			netmask = 0;
			warning("%s", ebuf);
		}
		first_dlt = trawl_datalink(pd);
	}

	/* 9. Filter text. */
	char *cmdbuf = infile != NULL ? read_infile(infile) : copy_argv(&argv[optind]);
	struct bpf_program fcode = {0, NULL};
	if (trawl_compile(pd, &fcode, cmdbuf, ndo->ndo_Oflag, netmask) < 0)
		error("%s", trawl_geterr(pd));

	/* 10. -d: the compiled program, and nothing else. */
	if (dflag) {
		bpf_dump(&fcode, dflag);
		trawl_close(pd);
		free(cmdbuf);
		exit(0);
	}

	/* 11. Name caches and checksum tables. */
	init_addrtoname(localnet, netmask);
	init_checksum();

	/* 12. Signals. */
	setsignal(SIGPIPE, cleanup);
	setsignal(SIGTERM, cleanup);
	setsignal(SIGINT, cleanup);
	setsignal(SIGCHLD, child_cleanup);
	sighandler_fn oldhandler = setsignal(SIGHUP, cleanup);
	if (oldhandler != SIG_DFL && oldhandler != SIG_ERR)
		setsignal(SIGHUP, oldhandler);

	/* 13. Give up root when asked. */
	if ((getuid() == 0 || geteuid() == 0) && username != NULL)
		droproot(username, NULL);

	/* 14. The filter. */
	if (trawl_setfilter(pd, &fcode) < 0)
		error("%s", trawl_geterr(pd));

	/* 15. The callback. */
	trawl_handler callback;
	u_char *callback_user;
	struct print_info printinfo = {};
	int live = RFileName == NULL;

	if (WFileName != NULL) {
		dumpinfo.CurrentFileName = (char *)malloc(FILENAME_MAX_CHARS + 1);
		if (dumpinfo.CurrentFileName == NULL)
			error("malloc of dumpinfo.CurrentFileName");
		MakeFilename(dumpinfo.CurrentFileName, WFileName, 0,
		    ndo->ndo_Cflag ? ndo->ndo_WflagChars : 0);
		trawl_dumper_t *p = open_dumper(pd, dumpinfo.CurrentFileName);
		if (ndo->ndo_Cflag != 0 || ndo->ndo_Gflag != 0) {
			callback = dump_packet_and_trunc;
			dumpinfo.WFileName = WFileName;
			dumpinfo.pd = pd;
			dumpinfo.p = p;
			callback_user = (u_char *)&dumpinfo;
		} else {
			callback = dump_packet;
			out_dumper = p;
			out_name = dumpinfo.CurrentFileName;
			callback_user = (u_char *)p;
		}
		if (ndo->ndo_Uflag)
			trawl_dump_flush(p);
		if (live)
			setsignal(SIGUSR1, requestinfo);
		if (ndo->ndo_vflag > 0) {
			setsignal(SIGALRM, verbose_stats_dump);
			alarm(1);
		}
	} else {
		printinfo = get_print_info(first_dlt);
		callback = print_packet;
		callback_user = (u_char *)&printinfo;
		if (live)
			setsignal(SIGUSR1, requestinfo);
	}

	/* 16. Announce a live capture. */
	if (live) {
		if (WFileName == NULL && ndo->ndo_vflag == 0)
			fprintf(stderr,
			    "%s: verbose output suppressed, use -v or -vv for full protocol decode\n",
			    program_name);
		else
			fprintf(stderr, "%s: ", program_name);
		const char *dltname = trawl_datalink_val_to_name(first_dlt);
		if (dltname == NULL) {
			fprintf(stderr, "listening on %s, link-type %u, capture size %u bytes\n", device,
			    (u_int)first_dlt, (u_int)ndo->ndo_snaplen);
		} else {
			const char *desc = trawl_datalink_val_to_description(first_dlt);
			fprintf(stderr, "listening on %s, link-type %s (%s), capture size %u bytes\n",
			    device, dltname, desc != NULL ? desc : "", (u_int)ndo->ndo_snaplen);
		}
		fflush(stderr);
	}

	/* 17. The loop, once per savefile. */
	int status;
	int loop_failed = 0; /* in any file of a -V list, not only the last */
	int stdout_errno = 0;
	for (;;) {
		if (stop_requested) /* came while the handle was being opened */
			trawl_breakloop(pd);
		status = trawl_loop(pd, cnt, callback, callback_user);
		if (status == -1)
			loop_failed = 1;
		if (WFileName == NULL) {
			if (status == -2)
				putchar('\n');
			errno = 0;
			if (fflush(stdout) != 0 && stdout_errno == 0)
				stdout_errno = errno;
		}
		if (status == -1)
			fprintf(stderr, "%s: trawl_loop: %s\n", program_name, trawl_geterr(pd));
		if (live)
			info(1);
		/* No handler may see the handle once it is closed. */
		trawl_t *done = pd;
		pd = NULL;
		trawl_close(done);
		if (status == -2 || VFile == NULL || stop_requested)
			break;

		RFileName = get_next_file(VFile, VFileLine);
		if (RFileName == NULL || stop_requested)
			break;
		if (WFileName != NULL) {
			/* A list read from a pipe was not known in advance: a later
			 * file must not be one written already. */
			note_input(RFileName);
			check_not_input(dumpinfo.CurrentFileName);
		}
		pd = open_savefile(RFileName);
		int new_dlt = trawl_datalink(pd);
		if (WFileName != NULL && new_dlt != first_dlt)
			error("%s: new dlt does not match original", RFileName);
		if (WFileName == NULL) {
			printinfo = get_print_info(new_dlt);
		} else {
			dumpinfo.pd = pd;
		}
		announce_savefile(RFileName, new_dlt);
		trawl_freecode(&fcode);
		install_filter(pd, &fcode, cmdbuf, netmask);
	}
	if (VFile != NULL && VFile != stdin)
		fclose(VFile);

	/* 18. Close the savefile being written; a lost write is an error. */
	if (out_dumper != NULL)
		close_dumper(out_dumper, out_name);
	else if (dumpinfo.p != NULL)
		close_dumper(dumpinfo.p, dumpinfo.CurrentFileName);

	/* Lost packet text is an error too, unless the reader went away. */
	if (WFileName == NULL && !reader_gone) {
		errno = 0;
		if ((fflush(stdout) != 0 || ferror(stdout)) && stdout_errno == 0)
			stdout_errno = errno != 0 ? errno : -1;
		if (stdout_errno > 0 && stdout_errno != EPIPE)
			error("error writing standard output: %s", strerror(stdout_errno));
		if (stdout_errno < 0)
			error("error writing standard output");
	}

	trawl_freecode(&fcode);
	free(cmdbuf);
	exit(loop_failed ? 1 : 0);
}

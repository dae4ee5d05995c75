/*
 * The filter language's scanner and parser, as the compile operation drives
 * them: lex_init(text), trawl_parse(), lex_cleanup().  Not reentrant: one
 * compilation at a time.
 */
#ifndef TRAWL_GRAMMAR_INT_H
#define TRAWL_GRAMMAR_INT_H

/* Makes the scanner read `text` (null reads as the empty string).  The text
 * must stay alive until lex_cleanup(). */
void lex_init(const char *text);
/* Releases the scanner's input; safe to call when there is none. */
void lex_cleanup(void);

/* Parses the whole input, calling the code generator; 0 on success.  Errors
 * never return: they leave through bpf_error(). */
int trawl_parse(void);

/* Frees the parser's grown stacks, if an error left them behind (called by
 * lex_cleanup). */
void parser_release_stacks(void);

/* Next token for the parser; its value is left in trawl_lval. */
int trawl_lex(void);
/* The parser's error hook: counts the error and fails with the message. */
void trawl_error(const char *msg);

/* Number text -> value: 0x/0X hexadecimal, leading 0 octal, else decimal;
 * digits are not checked against the base; wraps as a 32-bit integer. */
int stoi(const char *s);
/* Value of one hexadecimal digit (0-9, a-f, A-F). */
int xdtoi(int c);

/* One row of a name table; the table ends with a row whose name is null. */
struct trawl_tok {
	int v;
	const char *s;
};
/* Looks a name up ignoring case: its value, or -1. */
int str2tok(const char *name, const struct trawl_tok *table);

/* Packet-filter log fields are not supported here: both always fail. */
int pfreason_to_num(const char *name);
int pfaction_to_num(const char *name);

#endif

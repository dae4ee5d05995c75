#!/usr/bin/env bash
# The manual pages format without a warning; wiretale.1 has an entry for
# every option letter of the usage text, and trawl.3 describes every
# function of trawl.h.
#   manual.sh WIRETALE SOURCE-DIR
set -u
wiretale=$1 src=$2
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
command -v groff >/dev/null || { echo "SKIP: no groff"; exit 77; }

for page in "$src/man/wiretale.1" "$src/man/trawl.3"; do
	warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww "$page" 2>&1 >/dev/null)
	[ -z "$warnings" ] || fail "$page: groff says: $warnings"
	[ "$(LC_ALL=C.UTF-8 groff -man -Tutf8 "$page" 2>/dev/null | wc -l)" -gt 50 ] ||
		fail "$page: formats to almost nothing"
done

# The usage text: the letters in the first bracket and the letter of every
# "[ -X arg ]" group.
usage=$("$wiretale" -h 2>&1)
[ -n "$usage" ] || fail "no usage text"
letters=$(printf '%s\n' "$usage" | sed -n 's/.*\[-\([A-Za-z]*\)\].*/\1/p' | head -n 1)
letters="$letters$(printf '%s\n' "$usage" | grep -o '\[ -[A-Za-z] ' | cut -c4 | tr -d '\n')"
[ ${#letters} -ge 40 ] || fail "only ${#letters} option letters found in the usage text: $letters"
for ((i = 0; i < ${#letters}; i++)); do
	l=${letters:i:1}
	# An entry of the option list: ".B \-l" or ".BI \-l " starting a line.
	grep -Eq "^\.BI? \\\\-$l( |$)" "$src/man/wiretale.1" ||
		fail "wiretale.1 has no entry for -$l"
done

# Every function of the public header, in the synopsis and in the text.
functions=$(grep -oE '\b(trawl|bpf)_[a-z_]+\(' "$src/lib/trawl/include/trawl.h" | tr -d '(' | sort -u)
[ "$(printf '%s\n' "$functions" | wc -l)" -ge 60 ] || fail "too few functions found in trawl.h"
for f in $functions; do
	grep -q "^\.BI\? \"[^\"]*[ *]$f(" "$src/man/trawl.3" || fail "trawl.3: $f is not in the synopsis"
	grep -q "^\.BR $f ()" "$src/man/trawl.3" || fail "trawl.3: $f is not described"
done

[ $fails -eq 0 ] && echo "manual pages: all checks passed"
exit $((fails > 0))

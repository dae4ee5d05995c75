#!/usr/bin/env bash
# The bash completion: every option of the usage text after a dash,
# interface names after -i (from the program's -D list, else the system's),
# file names after -r, -w, -V and -F, the packet types after -T.
#   completion.sh WIRETALE SOURCE-DIR
set -u
wiretale=$(realpath "$1") src=$(realpath "$2")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/wiretale-compl.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# shellcheck source=/dev/null
source "$src/completion/wiretale"
[ "$(complete -p wiretale 2>/dev/null)" = "complete -F _wiretale wiretale" ] ||
	fail "the completion is not registered for wiretale"

# The words bash would offer for the command line "$@" (the last word is
# the one being completed), one a line, sorted.
offers() {
	COMP_WORDS=("$@")
	COMP_CWORD=$(($# - 1))
	COMPREPLY=()
	_wiretale "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
	printf '%s\n' "${COMPREPLY[@]}" | sort
}

# Options: every letter of the usage text, and -Y, which only prints it, not.
usage=$("$wiretale" -h 2>&1)
letters=$(printf '%s\n' "$usage" | sed -n 's/.*\[-\([A-Za-z]*\)\].*/\1/p' | head -n 1)
letters="$letters$(printf '%s\n' "$usage" | grep -o '\[ -[A-Za-z] ' | cut -c4 | tr -d '\n')"
[ ${#letters} -ge 40 ] || fail "only ${#letters} option letters in the usage text"
opts=$(offers "$wiretale" -)
for ((i = 0; i < ${#letters}; i++)); do
	grep -qx -- "-${letters:i:1}" <<< "$opts" || fail "-${letters:i:1} is not offered"
done
grep -qx -- -Y <<< "$opts" && fail "-Y is offered"
[ "$(offers "$wiretale" -v -n -r x -)" = "$opts" ] || fail "options differ later on the line"

# Interfaces from -D, through a stand-in for the program.
cat > "$tmp/fake" <<'SH'
#!/bin/sh
[ "$1" = -D ] || exit 1
printf '1.eth9 (Fake Ethernet)\n2.dummy0\n3.wlan7 (Wireless)\n'
SH
chmod +x "$tmp/fake"
[ "$(offers "$tmp/fake" -i '')" = "$(printf 'dummy0\neth9\nwlan7')" ] ||
	fail "-i: $(offers "$tmp/fake" -i '' | tr '\n' ' ')"
[ "$(offers "$tmp/fake" -n -i e)" = eth9 ] || fail "-i e: $(offers "$tmp/fake" -n -i e | tr '\n' ' ')"
# When -D lists nothing, the kernel's interfaces.
if [ -d /sys/class/net ]; then
	printf '#!/bin/sh\nexit 1\n' > "$tmp/none" && chmod +x "$tmp/none"
	[ "$(offers "$tmp/none" -i '')" = "$(command ls /sys/class/net | sort)" ] ||
		fail "-i without -D: $(offers "$tmp/none" -i '' | tr '\n' ' ')"
fi

# File names.
mkdir "$tmp/caps" && touch "$tmp/caps/mon.sav" "$tmp/caps/mon.sav.gz" "$tmp/caps/tue.sav"
for opt in -r -w -V -F; do
	got=$(offers "$wiretale" "$opt" "$tmp/caps/mo")
	[ "$got" = "$(printf '%s\n%s' "$tmp/caps/mon.sav" "$tmp/caps/mon.sav.gz")" ] ||
		fail "$opt: $(tr '\n' ' ' <<< "$got")"
done
[ -z "$(offers "$wiretale" -c 1)" ] || fail "-c offers something"

# Packet types.
[ "$(offers "$wiretale" -T r)" = "$(printf 'radius\nrpc\nrtcp\nrtp')" ] ||
	fail "-T r: $(offers "$wiretale" -T r | tr '\n' ' ')"

[ $fails -eq 0 ] && echo "bash completion: all checks passed"
exit $((fails > 0))

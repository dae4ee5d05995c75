#!/usr/bin/env bash
# A run never writes over one of its own inputs: with the output the same
# file as an input (by name, through a symbolic link or a hard link, in a -V
# list, or as a file that rotation opens), it stops with a message and exit
# status 1, and the input keeps every byte.
#   same-file.sh WIRETALE SOURCE-DIR
set -u
wiretale=$(realpath "$1") src=$(realpath "$2")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/wiretale-same.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
export TZ=UTC LC_ALL=C
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# in.sav is the sample; other.sav is a different savefile. Rotation with
# -C 1 after one megabyte needs a bigger input: big.sav.
cp "$src/samples/sample.sav" in.sav || exit 1
head -c 24 in.sav > other.sav && tail -c +25 in.sav | head -c 74 >> other.sav
head -c 24 in.sav > big.sav
for i in $(seq 2000); do tail -c +25 in.sav; done >> big.sav
cp in.sav in.orig && cp big.sav big.orig
ln -s in.sav link.sav
ln in.sav hard.sav
printf 'other.sav\nin.sav\n' > list
mkdir ring && cp big.sav ring/out1 && cp big.sav ring/out1.orig

# name | arguments | the output named in the message | the input named
cases=(
	"same name|-r in.sav -w in.sav|in.sav|in.sav"
	"symbolic link as output|-r in.sav -w link.sav|link.sav|in.sav"
	"symbolic link as input|-r link.sav -w ./in.sav|./in.sav|link.sav"
	"hard link|-r hard.sav -w in.sav|in.sav|hard.sav"
	"second file of a -V list|-V list -w in.sav|in.sav|in.sav"
	"size rotation|-r in.sav -w in.sav -C 1|in.sav|in.sav"
	"time rotation|-r in.sav -w in.sav -G 60|in.sav|in.sav"
	"standard input|-r - -w in.sav|in.sav|(standard input)"
	"standard output|-r in.sav -w -|(standard output)|in.sav"
	"a later file of the size rotation|-r ring/out1 -w ring/out -C 1|ring/out1|ring/out1"
	"a later file of a ring of three|-r ring/out1 -w ring/out -C 1 -W 3|ring/out1|ring/out1"
)

for c in "${cases[@]}"; do
	IFS='|' read -r name args out in <<< "$c"
	# shellcheck disable=SC2086
	case $name in
	"standard input") "$wiretale" $args < in.sav > out.txt 2> err.txt ;;
	"standard output") "$wiretale" $args >> in.sav 2> err.txt ;;
	*) "$wiretale" $args > out.txt 2> err.txt ;;
	esac
	rc=$?
	[ $rc -eq 1 ] || fail "$name: exit status $rc, not 1"
	want="wiretale: output file $out is the same file as input file $in"
	grep -qxF "$want" err.txt || fail "$name: standard error: $(cat err.txt)"
	cmp -s in.sav in.orig || { fail "$name: the input changed"; cp in.orig in.sav; }
	cmp -s ring/out1 ring/out1.orig || { fail "$name: ring/out1 changed"; cp ring/out1.orig ring/out1; }
done

# The ring cases wrote their first file before they stopped at the second.
[ -s ring/out ] && [ -s ring/out0 ] || fail "the size rotation did not write its first file"

# A list read from a pipe is known only file by file: the run stops when a
# later file is the one it writes.
printf 'other.sav\nin.sav\n' | "$wiretale" -V - -w in.sav > /dev/null 2> err.txt
rc=$?
[ $rc -eq 1 ] && grep -qxF "wiretale: output file in.sav is the same file as input file in.sav" err.txt ||
	fail "-V - : exit $rc: $(cat err.txt)"
cp in.orig in.sav

# Different files are written as always, also a new one in place of none.
"$wiretale" -r in.sav -w copy.sav 2> err.txt || fail "plain copy: exit $?: $(cat err.txt)"
cmp -s in.sav copy.sav || fail "plain copy differs from its input"
"$wiretale" -r in.sav -w copy.sav 2> err.txt || fail "copy over an older copy: exit $?: $(cat err.txt)"

[ $fails -eq 0 ] && echo "all same-file checks passed"
exit $((fails > 0))

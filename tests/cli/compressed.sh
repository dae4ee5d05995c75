#!/usr/bin/env bash
# Compressed savefiles: the same packets from a plain, a gzip, a zstd and an
# xz file print the same, in the classic and the block format, from a file
# and from a pipe; a cut or corrupt compressed file stops with its error and
# exit status 1, after the packets before the fault, each printed once.
#   compressed.sh WIRETALE GOLDEN-RUN SOURCE-DIR
set -u
wiretale=$(realpath "$1") golden_run=$(realpath "$2") src=$(realpath "$3")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/wiretale-z.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
export TZ=UTC LC_ALL=C
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

for tool in gzip zstd xz; do
	command -v $tool >/dev/null || { echo "SKIP: no $tool command"; exit 77; }
done

# A classic file of some 300 KB (the sample's records 400 times over, so that
# the decoders refill their buffers many times) and the sample as a block file.
classic=$tmp/classic.sav ng=$tmp/ng.sav
head -c 24 "$src/samples/sample.sav" > "$classic"
tail -c +25 "$src/samples/sample.sav" > "$tmp/records"
for i in $(seq 400); do cat "$tmp/records"; done >> "$classic"
"$golden_run" --format ng-be --write-savefile "$ng" "$src/samples/sample.case" >/dev/null ||
	fail "writing the block-format file"

# Turns the byte at OFFSET (negative: from the end) of FILE into another.
flip() { # FILE OFFSET
	local size at old
	size=$(stat -c %s "$1")
	at=$2
	[ "$at" -lt 0 ] && at=$((size + at))
	old=$(od -An -tu1 -j "$at" -N1 "$1" | tr -d ' ')
	printf "\\$(printf %03o $(((old ^ 0x5a) & 0xff)))" |
		dd of="$1" bs=1 seek="$at" conv=notrunc status=none
}

compress() { # TOOL FILE -> FILE.TOOL
	case $1 in
	gzip) gzip -c "$2" > "$2.gzip" ;;
	zstd) zstd -q -c "$2" > "$2.zstd" ;;
	xz) xz -c "$2" > "$2.xz" ;;
	esac
}

for plain in "$classic" "$ng"; do
	"$wiretale" -n -r "$plain" > "$plain.out" 2> "$plain.err" || fail "$plain: exit $?"
	[ -s "$plain.out" ] || fail "$plain printed nothing"
	for tool in gzip zstd xz; do
		compress $tool "$plain"
		z=$plain.$tool
		"$wiretale" -n -r "$z" > "$z.out" 2> "$z.err"
		rc=$?
		[ $rc -eq 0 ] || fail "$z: exit $rc: $(cat "$z.err")"
		cmp -s "$plain.out" "$z.out" || fail "$z: output differs from the plain file's"
		[ "$(cat "$z.err")" = "reading from file $z, link-type EN10MB (Ethernet)" ] ||
			fail "$z: standard error: $(cat "$z.err")"
		# From a pipe.
		cat "$z" | "$wiretale" -n -r - > "$z.pipe" 2>/dev/null || fail "$z through a pipe: exit $?"
		cmp -s "$plain.out" "$z.pipe" || fail "$z through a pipe: output differs"
		# Copied with -w, the packets come out as a plain classic file.
		"$wiretale" -r "$z" -w "$z.copy" 2>/dev/null || fail "$z -w: exit $?"
		"$wiretale" -n -r "$z.copy" > "$z.copy.out" 2>/dev/null
		cmp -s "$plain.out" "$z.copy.out" || fail "$z -w: the copy prints differently"
	done
done

# Two gzip members and two zstd frames one after the other read as one
# stream: the second half is a run of further records.
gzip -c "$classic" > "$tmp/two.gz" && gzip -c "$tmp/records" >> "$tmp/two.gz"
zstd -q -c "$classic" > "$tmp/two.zst" && zstd -q -c "$tmp/records" >> "$tmp/two.zst"
xz -c "$classic" > "$tmp/two.xz" && xz -c "$tmp/records" >> "$tmp/two.xz"
cat "$classic" "$tmp/records" > "$tmp/two.sav"
"$wiretale" -n -r "$tmp/two.sav" > "$tmp/two.out" 2>/dev/null
for z in two.gz two.zst two.xz; do
	"$wiretale" -n -r "$tmp/$z" > "$tmp/$z.out" 2>/dev/null || fail "$z: exit $?"
	cmp -s "$tmp/two.out" "$tmp/$z.out" || fail "$z: concatenated streams print differently"
done

# Cut short in the middle: the packets before the cut are printed, each once
# and in order, and the run ends with the decoder's reason and status 1.
lines=$(wc -l < "$classic.out")
for tool in gzip zstd xz; do
	f=$classic.$tool.cut
	head -c $(($(stat -c %s "$classic.$tool") / 2)) "$classic.$tool" > "$f"
	"$wiretale" -n -r "$f" > "$f.out" 2> "$f.err"
	rc=$?
	[ $rc -eq 1 ] || fail "$f: exit $rc, not 1"
	grep -qx "wiretale: \(trawl_loop: \)\?error reading dump file: $tool stream is cut short" "$f.err" ||
		fail "$f: standard error: $(cat "$f.err")"
	n=$(wc -l < "$f.out")
	[ "$n" -lt "$lines" ] || fail "$f: printed $n lines of $lines"
	# A prefix of the full output, but for its last line, which a record
	# cut by the fault may end differently.
	if [ "$n" -gt 1 ]; then
		head -n $((n - 1)) "$f.out" | cmp -s - <(head -n $((n - 1)) "$classic.out") ||
			fail "$f: the packets before the cut differ from the file's"
	fi
done
[ "$(wc -l < "$classic.gzip.cut.out")" -gt 0 ] || fail "the cut gzip file printed no packet before its end"

# A checksum at the end of the stream that does not match: the packets come
# out once each and in order, then the error, and status 1. gzip and xz give
# every packet before the check fails; zstd keeps back the bytes of its last
# decoding step. The byte is the CRC-32 of gzip, the content checksum of
# zstd, the footer's CRC-32 of xz.
for spec in gzip:-8 zstd:-1 xz:-12; do
	tool=${spec%%:*} at=${spec#*:}
	f=$classic.$tool.bad
	cp "$classic.$tool" "$f" && flip "$f" "$at"
	"$wiretale" -n -r "$f" > "$f.out" 2> "$f.err"
	rc=$?
	[ $rc -eq 1 ] || fail "$f: exit $rc, not 1"
	grep -q "^wiretale: trawl_loop: error reading dump file: $tool stream is corrupt (.*)$" "$f.err" ||
		fail "$f: standard error: $(cat "$f.err")"
	if [ $tool = zstd ]; then
		[ -s "$f.out" ] && head -c "$(stat -c %s "$f.out")" "$classic.out" | cmp -s - "$f.out" ||
			fail "$f: the packets are not the first of the file, once each"
	else
		cmp -s "$f.out" "$classic.out" || fail "$f: the packets are not those of the file, once each"
	fi
done

# Corrupt in the middle: whatever came out before, the run fails.
for tool in gzip zstd xz; do
	f=$classic.$tool.mid
	cp "$classic.$tool" "$f"
	half=$(($(stat -c %s "$f") / 2))
	for i in $(seq "$half" $((half + 15))); do flip "$f" "$i"; done
	"$wiretale" -n -r "$f" > /dev/null 2> "$f.err"
	rc=$?
	[ $rc -eq 1 ] || fail "$f: exit $rc, not 1"
	grep -q "^wiretale: " "$f.err" || fail "$f: no error message"
done

# A compressed stream that is no savefile.
echo hello | gzip -c > "$tmp/text.gz"
"$wiretale" -r "$tmp/text.gz" > /dev/null 2> "$tmp/text.err"
rc=$?
[ $rc -eq 1 ] && [ "$(cat "$tmp/text.err")" = "wiretale: unknown file format" ] ||
	fail "gzip text: exit $rc: $(cat "$tmp/text.err")"

[ $fails -eq 0 ] && echo "all compressed savefile checks passed"
exit $((fails > 0))

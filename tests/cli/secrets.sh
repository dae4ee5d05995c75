#!/usr/bin/env bash
# The secrets of -E and -M never show in the process list: while wiretale
# waits for its input, its command line holds neither of them.
#   secrets.sh WIRETALE
set -u
wiretale=$(realpath "$1")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/wiretale-secrets.XXXXXX") || exit 1
trap 'exec 3>&- 2>/dev/null; kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
mkfifo "$tmp/in" || exit 1

"$wiretale" -E 'aes128-cbc:0x00112233445566778899aabbccddeeff' -M 'tcp-md5-key' \
	-r "$tmp/in" > /dev/null 2>&1 &
pid=$!
# Opening the fifo for writing lets wiretale's open return; it then blocks
# reading the savefile header, having parsed its options long before.
exec 3> "$tmp/in"
cmdline=""
for _ in $(seq 50); do
	cmdline=$(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null)
	case "$cmdline" in *xxxxxxxx*) break ;; esac
	sleep 0.1
done
fails=0
case "$cmdline" in
*00112233445566778899aabbccddeeff*) echo "FAIL: the -E secret shows: $cmdline"; fails=1 ;;
esac
case "$cmdline" in
*tcp-md5-key*) echo "FAIL: the -M secret shows: $cmdline"; fails=1 ;;
esac
case "$cmdline" in
*-E*-M*) ;;
*) echo "FAIL: no command line read: $cmdline"; fails=1 ;;
esac
[ "$fails" = 0 ] && echo "1 passed, 0 failed"
exit "$fails"

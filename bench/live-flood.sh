#!/bin/sh
# Live-capture benchmark: several processes flood one end of a veth pair
# with small frames while `wiretale -i va -w /dev/null` captures on the
# other; reports the rate offered, the frames captured, the kernel's drops,
# and wiretale's peak memory.
#
#   bench/live-flood.sh BUILD_DIR [SENDERS] [FRAMES] [FRAME_BYTES] [-B KiB]
#
# FRAMES is the total over all senders (default 6000000, 4 senders, 60-byte
# frames).  Root only.  Everything happens in a network namespace of the
# benchmark's own, removed at the end; no frame leaves it.  BUILD_DIR must
# hold wiretale and bench-flood; a build without the sanitizers gives the
# meaningful numbers.
set -eu
build=${1:?usage: bench/live-flood.sh BUILD_DIR [SENDERS] [FRAMES] [FRAME_BYTES] [BUFFER_KIB]}
senders=${2:-4}
frames=${3:-6000000}
size=${4:-60}
bufkib=${5:-}
build=$(cd "$build" && pwd)
for tool in wiretale bench-flood; do
	if [ ! -x "$build/$tool" ]; then
		echo "live-flood.sh: $build/$tool is missing; build it first" >&2
		exit 1
	fi
done
if [ "$(id -u)" != 0 ]; then
	echo "live-flood.sh: needs root (network namespaces)" >&2
	exit 1
fi

ns=wt-bench-$$
work=$(mktemp -d)
cleanup() {
	[ -n "${cap:-}" ] && kill -9 "$cap" 2>/dev/null || true
	ip netns del "$ns" 2>/dev/null || true
	rm -rf "$work"
}
trap cleanup EXIT INT TERM
ip netns add "$ns"
in_ns() { ip netns exec "$ns" "$@"; }
in_ns ip link add va type veth peer name vb
for d in va vb; do
	in_ns sh -c "echo 1 > /proc/sys/net/ipv6/conf/$d/disable_ipv6"
	in_ns ip link set "$d" up
done

extra=
[ -n "$bufkib" ] && extra="-B $bufkib"
# shellcheck disable=SC2086
ip netns exec "$ns" "$build/wiretale" -i va $extra -w /dev/null 2>"$work/err" &
cap=$!
i=0
while ! grep -q "listening on" "$work/err" 2>/dev/null; do
	i=$((i + 1))
	if [ $i -gt 100 ]; then
		echo "live-flood.sh: wiretale did not start:" >&2
		cat "$work/err" >&2
		exit 1
	fi
	sleep 0.05
done

per=$((frames / senders))
start=$(date +%s.%N)
s=0
while [ $s -lt "$senders" ]; do
	ip netns exec "$ns" "$build/bench-flood" vb "$per" "$size" >"$work/flood$s" &
	s=$((s + 1))
done
s=0
while [ $s -lt "$senders" ]; do
	while [ ! -s "$work/flood$s" ]; do sleep 0.01; done
	s=$((s + 1))
done
end=$(date +%s.%N)
sleep 2 # the last blocks retire within the read time-out
rss=$(awk '/VmHWM/ { print $2 }' "/proc/$cap/status")
kill -INT "$cap"
wait "$cap" || true
cap=

sent=$(cat "$work"/flood* | awk '{ n += $1 } END { print n }')
longest=$(cat "$work"/flood* | awk '$2 > t { t = $2 } END { print t }')
captured=$(awk '/packets? captured$/ { print $1 }' "$work/err")
dropped=$(awk '/dropped by kernel/ { print $1 }' "$work/err")
awk -v s="$sent" -v t="$longest" -v w0="$start" -v w1="$end" -v c="$captured" -v d="$dropped" \
    -v r="$rss" -v n="$senders" -v b="$size" 'BEGIN {
	if (t <= 0) t = 0.001
	printf "senders %d, %d-byte frames: sent %d in %.3f s, offered %.2f Mpps\n", n, b, s, t, s / t / 1e6
	printf "captured %d, dropped by kernel %d (%.3f %%), not seen %d\n", c, d, s ? 100 * d / s : 0, s - c - d
	printf "wiretale peak RSS %d KB\n", r
}'

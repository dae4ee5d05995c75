#!/bin/sh
# Reading benchmarks: packets per second and peak memory of wiretale
# reading a large savefile, beside the time of merely reading the file.
#
#   bench/run.sh BUILD_DIR [PACKETS]
#
# Builds nothing: BUILD_DIR must hold wiretale, gen-trace and bench-measure
# (a build without the sanitizers gives the meaningful numbers). The trace,
# one million packets by default, is written once to BUILD_DIR/bench/ and
# reused. Memory must stay flat whatever the size of the file: compare the
# peak RSS of runs over traces of different lengths.
set -eu
build=${1:?usage: bench/run.sh BUILD_DIR [PACKETS]}
packets=${2:-1000000}
build=$(cd "$build" && pwd)
for tool in wiretale gen-trace bench-measure; do
	if [ ! -x "$build/$tool" ]; then
		echo "run.sh: $build/$tool is missing; build it first" >&2
		exit 1
	fi
done

dir="$build/bench"
mkdir -p "$dir"
trace="$dir/trace-$packets.sav"
if [ ! -f "$trace" ]; then
	echo "generating $trace ($packets packets)" >&2
	"$build/gen-trace" "$trace.tmp" "$packets"
	mv "$trace.tmp" "$trace"
fi
bytes=$(wc -c < "$trace")

measure() { # name, then the command; its standard output goes to /dev/null
	name=$1
	shift
	"$build/bench-measure" -o "$dir/last" "$@" > /dev/null 2>"$dir/stderr" || {
		echo "$name: failed:" >&2
		cat "$dir/stderr" >&2
		exit 1
	}
	set -- $(tr ' ' '\n' < "$dir/last" | sed 's/.*=//')
	secs=$1 rss=$2
	awk -v n="$name" -v s="$secs" -v r="$rss" -v p="$packets" -v b="$bytes" 'BEGIN {
		if (s <= 0) s = 0.001
		printf "%-28s %8.3f s %12.0f packets/s %8.1f MB/s %8d KB peak RSS\n",
		    n, s, p / s, b / s / 1e6, r }'
}

echo "trace: $packets packets, $bytes bytes"
measure "cat" cat "$trace"
measure "wiretale -r -w /dev/null" "$build/wiretale" -r "$trace" -w /dev/null
# -n: printing must not wait on name lookups of the trace's addresses.
measure "wiretale -r -n -x" "$build/wiretale" -r "$trace" -n -x

# Compressed copies of the trace, made once: reading them must cost the
# decoder's time, and peak memory no larger than that of the plain file.
for tool in gzip zstd xz; do
	command -v $tool > /dev/null || continue
	z="$trace.$tool"
	if [ ! -f "$z" ]; then
		echo "compressing $trace with $tool" >&2
		$tool -c "$trace" > "$z.tmp"
		mv "$z.tmp" "$z"
	fi
	measure "wiretale -r $tool -w /dev/null" "$build/wiretale" -r "$z" -w /dev/null
	measure "wiretale -r $tool -n -x" "$build/wiretale" -r "$z" -n -x
done

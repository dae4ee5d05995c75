#!/bin/sh
# Compile benchmark: time and peak memory of compiling (and optimizing) long
# filters, "host" terms and "port" terms joined by "or", on Ethernet.
#
#   bench/filter.sh BUILD_DIR
#
# BUILD_DIR must hold bench-filter and bench-measure (a build without the
# sanitizers gives the meaningful numbers). Each filter is compiled in a
# process of its own, so the peak RSS is that one compilation's.
set -eu
build=${1:?usage: bench/filter.sh BUILD_DIR}
build=$(cd "$build" && pwd)
for tool in bench-filter bench-measure; do
	if [ ! -x "$build/$tool" ]; then
		echo "filter.sh: $build/$tool is missing; build it first" >&2
		exit 1
	fi
done
dir="$build/bench"
mkdir -p "$dir"

run() { # kind terms [-O]
	label="$2 $1 terms${3:+ (-O)}"
	"$build/bench-measure" -o "$dir/last" "$build/bench-filter" "$@" > "$dir/out" 2>&1 || true
	set -- $(tr ' ' '\n' < "$dir/last" | sed 's/.*=//')
	printf '%-24s %8.3f s %8d KB peak RSS   %s\n' "$label" "$1" "$2" "$(cat "$dir/out")"
}

for n in 10 100 1000 10000; do
	run host $n
	run host $n -O
done
run port 1000
run port 1000 -O

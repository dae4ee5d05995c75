#!/bin/sh
# Runs one libFuzzer target over a copy of its seed corpus.
#   run-fuzzer.sh TARGET SEED_DIR WORK_DIR RUNS SECONDS
# The seeds are copied into WORK_DIR (in the build tree) so that the inputs
# the fuzzer adds never land in the repository. Crashes are written there.
set -eu
target=$1 seeds=$2 work=$3 runs=${4:-200000} seconds=${5:-60}

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
if [ -d "$seeds" ]; then
	cp -R "$seeds/." "$work/corpus/"
fi
cd "$work"
exec "$target" -runs="$runs" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
	-artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus"

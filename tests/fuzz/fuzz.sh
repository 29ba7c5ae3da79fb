#!/bin/sh
# Runs fuzz targets at once, each for SECONDS, from the corpus kept in
# WORK_DIR/<target>/corpus (seeded from the committed one), and says per
# target how far it got: executions, coverage (libFuzzer's cov: and ft:) and
# corpus size. An input that found a fault is left as WORK_DIR/<target>/crash-*
# (or leak-*, timeout-*, oom-*): add it to tests/fuzz/corpus/<target>/ with
# its fix.
#
# usage: fuzz.sh [--fresh] BIN_DIR CORPUS_DIR WORK_DIR SECONDS TARGET...
#   SECONDS  - for the environment's FUZZ_SECONDS, 600 without it
#   --fresh  start from the committed corpus alone, with a fixed seed (the
#            short runs of the test suite)
set -eu
fresh=0
if [ "$1" = --fresh ]; then
    fresh=1
    shift
fi
bin_dir=$1 corpus_dir=$2 work_dir=$3 seconds=$4
shift 4
[ "$seconds" != - ] || seconds=${FUZZ_SECONDS:-600}

for target in "$@"; do
    dir=$work_dir/$target
    [ $fresh = 0 ] || rm -rf "$dir"
    mkdir -p "$dir/corpus"
    rm -f "$dir/rc"
    seed=0
    [ $fresh = 0 ] || seed=1
    # The JSON target's paths are as long as the probe's longest.
    max_len=4096
    [ "$target" != json ] || max_len=70000
    # New inputs go to the kept corpus; the committed one is read only.
    (
        rc=0
        "$bin_dir/${target}_fuzz" -max_total_time="$seconds" -max_len="$max_len" -seed=$seed \
            -print_final_stats=1 -artifact_prefix="$dir/" \
            "$dir/corpus" "$corpus_dir/$target" >"$dir/log" 2>&1 || rc=$?
        echo $rc >"$dir/rc"
    ) &
done
wait

failed=0
for target in "$@"; do
    dir=$work_dir/$target
    stats=$(grep -E '^#[0-9]+' "$dir/log" | tail -n 1 || true)
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")
    echo "$target: ${execs:-?} executions in ${seconds}s; last: $stats"
    if [ "$(cat "$dir/rc")" != 0 ]; then
        echo "$target: FAILED (exit code $(cat "$dir/rc")); its log, $dir/log, ends:"
        tail -n 40 "$dir/log"
        for found in "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-*; do
            [ ! -e "$found" ] || echo "$target: the input: $found"
        done
        failed=1
    fi
done
exit $failed

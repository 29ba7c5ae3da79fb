#!/bin/sh
# Runs fuzz targets at once and says per target how far it got: executions,
# coverage (libFuzzer's cov: and ft:) and corpus size. An input that found a
# fault is left as WORK_DIR/<target>/crash-* (or leak-*, timeout-*, oom-*):
# add it to tests/fuzz/corpus/<target>/ with its fix.
#
# usage: fuzz.sh BIN_DIR CORPUS_DIR WORK_DIR LIMIT TARGET...
#   LIMIT  SECONDS: each target for that long, from the corpus kept in
#            WORK_DIR/<target>/corpus (seeded from the committed one); '-'
#            for the environment's FUZZ_SECONDS, 600 without it (make fuzz)
#          runs=N: each target for N inputs, the committed corpus's
#            included, from that corpus alone and with a fixed seed, so that
#            every machine tries the same inputs (the test suite's runs)
set -eu
same_addresses=
bin_dir=$1 corpus_dir=$2 work_dir=$3 limit=$4
shift 4
case $limit in
runs=*)
    runs=${limit#runs=}
    case $runs in
    '' | *[!0-9]*) echo "fuzz.sh: '$limit' is no count of inputs: give runs=N, N a number" >&2; exit 2 ;;
    esac
    # Fresh, with a fixed seed, no time limit and no timed reload of the
    # corpus folder: the same inputs anywhere.
    fresh=1 seed=1 limit_flag=-runs=$runs reload=0 what="$runs inputs"
    # Nor addresses that differ from run to run: the compares libFuzzer
    # traces take in pointers, and with them the inputs it tries next.
    if setarch "$(uname -m)" -R true 2>/dev/null; then
        same_addresses="setarch $(uname -m) -R"
    else
        echo "fuzz.sh: setarch -R cannot turn off address randomisation here; the inputs tried may differ from another machine's" >&2
    fi
    ;;
*)
    [ "$limit" != - ] || limit=${FUZZ_SECONDS:-600}
    fresh=0 seed=0 limit_flag=-max_total_time=$limit reload=1 what="${limit}s"
    ;;
esac

for target in "$@"; do
    dir=$work_dir/$target
    [ $fresh = 0 ] || rm -rf "$dir"
    mkdir -p "$dir/corpus"
    rm -f "$dir/rc"
    # The JSON target's paths are as long as the probe's longest.
    max_len=4096
    [ "$target" != json ] || max_len=70000
    # New inputs go to the kept corpus; the committed one is read only.
    (
        rc=0
        started=$(date +%s.%N)
        $same_addresses "$bin_dir/${target}_fuzz" "$limit_flag" -max_len="$max_len" -seed=$seed -reload=$reload \
            -print_final_stats=1 -artifact_prefix="$dir/" \
            "$dir/corpus" "$corpus_dir/$target" >"$dir/log" 2>&1 || rc=$?
        echo $rc >"$dir/rc"
        echo "$started $(date +%s.%N)" | awk '{ printf "%.1f\n", $2 - $1 }' >"$dir/seconds"
    ) &
done
wait

failed=0
for target in "$@"; do
    dir=$work_dir/$target
    stats=$(grep -E '^#[0-9]+' "$dir/log" | tail -n 1 || true)
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")
    echo "$target: ${execs:-?} executions ($what) in $(cat "$dir/seconds")s; last: $stats"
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

#!/usr/bin/env bash
# Runs one fuzz target for a while and fails on any finding.
#   run.sh <binary> <name> <seconds> <work folder> [--fresh] [libFuzzer options...]
# The corpus grows in <work>/corpus/<name> (emptied first with --fresh), starting from the seeds
# and the regression inputs in this folder; a finding is saved in <work>/artifacts/<name>/ and
# the whole output in <work>/logs/<name>.log.
set -euo pipefail
binary=$1 name=$2 seconds=$3 work=$4
shift 4
fresh=
if [ "${1:-}" = --fresh ]; then
    fresh=--fresh
    shift
fi
here=$(cd "$(dirname "$0")" && pwd)

corpus=$work/corpus/$name
artifacts=$work/artifacts/$name
scratch=$work/tmp/$name
log=$work/logs/$name.log
[ "$fresh" = --fresh ] && rm -rf "$corpus"
rm -rf "$scratch"
mkdir -p "$corpus" "$artifacts" "$scratch" "$(dirname "$log")"

# Inputs larger than a real one would only slow the search down.
case $name in
    sealed) max_len=1024 ;;
    answer) max_len=8192 ;;
    *) max_len=16384 ;;
esac
# Templates: no single allocation near what a hostile facet asks for (a value is at most 8 MiB,
# the text too), and an input slower than a few of the library's time limits is a finding.
extra=()
case $name in
    template) extra=(-malloc_limit_mb=128 -timeout=10) ;;
esac
inputs=("$corpus" "$here/seeds/$name")
[ -d "$here/regressions/$name" ] && inputs+=("$here/regressions/$name")

status=0
start=$SECONDS
TMPDIR=$scratch "$binary" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -max_len="$max_len" -dict="$here/dict/$name.dict" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "${extra[@]}" "$@" "${inputs[@]}" >"$log" 2>&1 || status=$?
rm -rf "$scratch"

# The last status line carries the coverage: "#N DONE cov: C ft: F corp: ..."
last=$(grep -a -E '^#[0-9]+' "$log" | tail -n 1 || true)
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
corp=$(sed -n 's/.* corp: \([0-9]*\/[0-9a-zA-Z]*\).*/\1/p' <<<"$last")
echo "fuzz $name: ${runs:-?} runs in $((SECONDS - start)) s (${speed:-?}/s), cov ${cov:-?}, ft ${ft:-?}," \
    "corpus ${corp:-?}, peak ${rss:-?} MB"

if [ "$status" -ne 0 ]; then
    grep -a -v -E '^#[0-9]+' "$log" | tail -n 80
    echo "fuzz $name: FINDING (exit $status); the input is in $artifacts/" >&2
    echo "  replay: $binary <input>; then make it a seed and a regression test (docs/fuzzing.md)" >&2
    exit 1
fi

#!/usr/bin/env bash
# Long fuzz runs: builds the preset "fuzz" and runs one target, or all of them one after another,
# for the given seconds each (default 3600). The corpus grows in build/fuzz/long/corpus/<target>
# and is kept between runs; a finding lands in build/fuzz/long/artifacts/<target>/.
#   scripts/fuzz.sh <answer|mtom|request|wsdl|sealed|all> [seconds] [libFuzzer options...]
# e.g. scripts/fuzz.sh mtom 7200 -jobs=2 -workers=2
set -euo pipefail
cd "$(dirname "$0")/.."
all=(answer mtom request wsdl sealed)
target=${1:-}
seconds=${2:-3600}
if [ -z "$target" ] || ! [[ " all ${all[*]} " == *" $target "* ]] || ! [[ $seconds =~ ^[0-9]+$ ]]; then
    echo "usage: scripts/fuzz.sh <$(IFS='|' && echo "${all[*]}")|all> [seconds] [libFuzzer options...]" >&2
    exit 2
fi
shift $(($# < 2 ? $# : 2))
targets=("$target")
[ "$target" = all ] && targets=("${all[@]}")

bash scripts/build.sh fuzz
for name in "${targets[@]}"; do
    bash fuzz/run.sh "build/fuzz/bin/fuzz_$name" "$name" "$seconds" build/fuzz/long "$@"
done

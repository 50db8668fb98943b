#!/usr/bin/env bash
# Builds and runs every test: the release build, the AddressSanitizer + UBSan build, then a short
# run of each fuzz target (docs/fuzzing.md). `scripts/test.sh default` (or `asan`, `fuzz`) runs one
# preset only.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("${@:-default asan fuzz}")
read -r -a presets <<<"${presets[*]}"
for preset in "${presets[@]}"; do
    echo "== $preset =="
    start=$SECONDS
    bash scripts/build.sh "$preset"
    built=$SECONDS
    ctest --preset "$preset" -j2
    echo "== $preset: build $((built - start)) s, tests $((SECONDS - built)) s =="
done

#!/usr/bin/env bash
# Builds and runs every test: the release build, then the AddressSanitizer + UBSan build.
# `scripts/test.sh default` (or `asan`) runs one preset only.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("${@:-default asan}")
read -r -a presets <<<"${presets[*]}"
for preset in "${presets[@]}"; do
    echo "== $preset =="
    start=$SECONDS
    bash scripts/build.sh "$preset"
    built=$SECONDS
    ctest --preset "$preset" -j2
    echo "== $preset: build $((built - start)) s, tests $((SECONDS - built)) s =="
done

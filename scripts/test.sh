#!/usr/bin/env bash
# Builds and runs every test: the release build (with clang-tidy as tests), the AddressSanitizer +
# LeakSanitizer + UBSan build and the ThreadSanitizer build, installing what is missing first.
# `scripts/test.sh default` (or `asan`, `tsan`, several) runs those presets only.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("${@:-default asan tsan}")
read -r -a presets <<<"${presets[*]}"
total=$SECONDS
for preset in "${presets[@]}"; do
    echo "== $preset =="
    start=$SECONDS
    bash scripts/build.sh "$preset"
    built=$SECONDS
    ctest --preset "$preset" -j2
    echo "== $preset: build $((built - start)) s, tests $((SECONDS - built)) s =="
done
echo "== ${presets[*]}: $((SECONDS - total)) s in all =="

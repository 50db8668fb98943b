#!/usr/bin/env bash
# Builds and runs every test: the release build (with clang-tidy as tests), the AddressSanitizer +
# LeakSanitizer + UBSan build, the ThreadSanitizer build, a short run of each fuzz target
# (docs/fuzzing.md), then the Debian package once (built, installed into this machine, used and
# purged; needs root). `scripts/test.sh default` (or `asan`, `tsan`, `fuzz`, `package`, several)
# runs those steps only.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("${@:-default asan tsan fuzz package}")
read -r -a presets <<<"${presets[*]}"
total=$SECONDS
# As many tests side by side as the machine has cores (at least 2, at most 8): the tests were
# written for two at a time on two cores, so the load per core stays what they expect.
jobs=$(nproc)
[ "$jobs" -ge 2 ] || jobs=2
[ "$jobs" -le 8 ] || jobs=8
for preset in "${presets[@]}"; do
    echo "== $preset =="
    start=$SECONDS
    if [ "$preset" = package ]; then
        bash scripts/install-deps.sh
        cmake --preset default >/dev/null
        ctest --preset package
        echo "== package: $((SECONDS - start)) s =="
        continue
    fi
    bash scripts/build.sh "$preset"
    built=$SECONDS
    ctest --preset "$preset" -j"$jobs"
    echo "== $preset: build $((built - start)) s, tests $((SECONDS - built)) s =="
done
echo "== ${presets[*]}: $((SECONDS - total)) s in all =="

#!/usr/bin/env bash
# Builds and runs every test: the release build, then the AddressSanitizer + UBSan build, then
# the Debian package once (built, installed into this machine, used and purged; needs root).
# `scripts/test.sh default` (or `asan`, or `package`) runs one step only.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("${@:-default asan package}")
read -r -a presets <<<"${presets[*]}"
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
    ctest --preset "$preset" -j2
    echo "== $preset: build $((built - start)) s, tests $((SECONDS - built)) s =="
done

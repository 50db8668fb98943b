#!/usr/bin/env bash
# Transfer benchmark of the client library: one call with a request of 1 MiB, 100 MiB and 1 GiB
# (plain XML, MTOM, the binary file inline as base64) and an answer of the same sizes, against
# curl moving the same bytes to the same nginx on 127.0.0.1; wall time (median) and peak memory.
# Builds the benchmark's targets first. Not a CTest test: timings depend on the machine.
set -euo pipefail

usage() {
    cat <<'USAGE'
usage: bench/transfer/transfer.sh [--build-dir DIR] [--no-build] [--runs N] [--sizes LIST]
                                  [--work DIR] [--before LIBRARY]
  --build-dir DIR  build tree to use (default: build/default, configured with preset "default")
  --no-build       use what is built
  --runs N         measured runs per program and case (default 5), after one warm-up run
  --sizes LIST     comma-separated sizes, e.g. 1M,100M,1G (the default)
  --work DIR       where the large files go (default $TMPDIR or /tmp); needs 8x the largest size
  --before LIBRARY a kept copy of an earlier client library (its samples folder beside it), run
                   in the same rounds for a before-and-after table
USAGE
}

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$source_dir/build/default
build=1
bench_args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --build-dir) build_dir=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --runs | --sizes | --work | --before) bench_args+=("$1" "$2"); shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
done

if [ "$build" -eq 1 ]; then
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DPLOMIK_WERROR=ON >/dev/null
    fi
    cmake --build "$build_dir" --target quendarix_bench_transfer -j2 >/dev/null
fi
df -h "${TMPDIR:-/tmp}" | tail -1 | awk '{print "free space in " $6 ": " $4}'
exec "$build_dir/bench/transfer/quendarix_bench_transfer" "${bench_args[@]}"

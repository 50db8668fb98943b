#!/usr/bin/env bash
# Start-up benchmark of the tool against a bare dialog built from the same control table.
# Builds the benchmark targets, then measures from fork/exec to the dialog shown with its lists
# filled, on a virtual X server (xcb) and on Qt's offscreen platform, with a fresh user and with
# stored settings. Not a CTest test: timings depend on the machine. See docs/benchmarks.md.
set -euo pipefail

usage() {
    cat <<'USAGE'
usage: bench/startup.sh [--runs N] [--warmup N] [--preset NAME | --build-dir DIR] [--no-build]
                        [--platform xcb|offscreen|both] [--no-map] [--parts] [--csv-dir DIR]
                        [--before PROGRAM]
  --runs N        measured runs per program and configuration (default 30, at most 1000)
  --warmup N      unmeasured runs first (default 3)
  --preset NAME   CMake configure preset to build (default: default, into build/NAME)
  --build-dir DIR build into DIR instead (RelWithDebInfo, warnings as errors)
  --no-build      use what is built
  --platform P    xcb (Xvfb), offscreen, or both (default both)
  --no-map        skip the cross-check of the unmodified executable by the X server's MapNotify
  --parts         also measure the bare form with one part of the tool's start-up added at a
                  time, and the what-if of loading the library on a second thread (xcb)
  --csv-dir DIR   keep every sample, one CSV per configuration
  --before PROGRAM  also run PROGRAM (a kept copy of an earlier plomik_bench_tool) as "before",
                  interleaved with the others, for a before-and-after table from one sitting
USAGE
}

runs=30
warmup=3
preset=default
build_dir=
build=1
platforms="xcb offscreen"
map=1
parts=0
csv_dir=
before=
while [ $# -gt 0 ]; do
    case "$1" in
    --runs) runs=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --preset) preset=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --platform)
        case "$2" in
        xcb | offscreen) platforms=$2 ;;
        both) platforms="xcb offscreen" ;;
        *) usage >&2; exit 2 ;;
        esac
        shift 2 ;;
    --no-map) map=0; shift ;;
    --parts) parts=1; shift ;;
    --csv-dir) csv_dir=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
done

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -z "$build_dir" ]; then
    build_dir=$root/build/$preset
    configure=(cmake --preset "$preset")
else
    build_dir=$(realpath -m "$build_dir")
    configure=(cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
        -DPLOMIK_WERROR=ON)
fi
if [ "$build" = 1 ]; then
    # The machine is shared: two jobs at most.
    (cd "$root" && { [ -f "$build_dir/CMakeCache.txt" ] || "${configure[@]}"; } &&
        cmake --build "$build_dir" --target plomik_bench -j2) >&2
fi

runner=$build_dir/bench/plomik_bench_run
bare=$build_dir/bench/plomik_bench_bare
tool=$build_dir/bench/plomik_bench_tool
parts_program=$build_dir/bench/plomik_bench_parts
shipped=$build_dir/bin/Brelim.Tools.Plomik64
for program in "$runner" "$bare" "$tool" "$parts_program" "$shipped"; do
    [ -x "$program" ] || { echo "not built: $program" >&2; exit 1; }
done
proxy_dir=$(sed -n 's/^PLOMIK_BENCH_PROXY_DIR:PATH=//p' "$build_dir/CMakeCache.txt")
library=${proxy_dir:-$build_dir/bin}/Brelim.Tools.Quendarix_x64.so
[ -f "$library" ] || { echo "no client library: $library" >&2; exit 1; }
title=$("$tool" --print-title)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
child_log=$work/child.log
[ -z "$csv_dir" ] || mkdir -p "$csv_dir"

# Each scenario is a user of its own: no settings at all, or one stored set (root, interface,
# method keys and a sealed password) written through the real dialog.
user_env() { echo "XDG_CONFIG_HOME=$work/$1/config" "XDG_DATA_HOME=$work/$1/data"; }
# shellcheck disable=SC2046
if ! env $(user_env stored) QT_QPA_PLATFORM=offscreen "$tool" --seed-settings 2>>"$child_log"; then
    echo "storing the settings failed:" >&2
    cat "$child_log" >&2
    exit 1
fi

# One Xvfb per configuration. -noreset: without it the server resets whenever its last client
# leaves, that is after every run, and the next start waits for the reset.
on_platform() {
    local platform=$1
    shift
    if [ "$platform" = xcb ]; then
        xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" env -u QT_QPA_PLATFORM "$@"
    else
        env QT_QPA_PLATFORM=offscreen "$@"
    fi
}

csv_args() { [ -z "$csv_dir" ] || echo "--csv $csv_dir/$1.csv"; }

status=0
echo "client library: $library"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for platform in $platforms; do
    for scenario in fresh stored; do
        echo
        echo "== $platform, $scenario user: start to dialog shown with lists filled (probe)"
        # shellcheck disable=SC2046
        on_platform "$platform" env $(user_env "$scenario") \
            "$runner" --runs "$runs" --warmup "$warmup" --child-log "$child_log" \
            $(csv_args "$platform-$scenario") bare="$bare" ${before:+before="$before"} \
            tool="$tool" || status=1
    done
done
if [ "$map" = 1 ] && [[ " $platforms " == *" xcb "* ]]; then
    echo
    echo "== xcb, fresh user: start to dialog window mapped (X server MapNotify)"
    # shellcheck disable=SC2046
    on_platform xcb env $(user_env fresh) \
        "$runner" --watch map --title "$title" --runs "$runs" --warmup "$warmup" \
        --child-log "$child_log" $(csv_args xcb-map) \
        bare="$bare" tool="$tool" shipped="$shipped" || status=1
fi
if [ "$parts" = 1 ] && [[ " $platforms " == *" xcb "* ]]; then
    echo
    echo "== xcb, fresh user: the bare form plus one part of the tool's start-up (probe)"
    # shellcheck disable=SC2046
    on_platform xcb env $(user_env fresh) \
        "$runner" --runs "$runs" --warmup "$warmup" --child-log "$child_log" \
        $(csv_args xcb-parts) bare="$bare" linked="$parts_program" \
        translations="$parts_program --translations" icon="$parts_program --app-icon" \
        icon-48px="$parts_program --app-icon-48" library="$parts_program --library" \
        tool="$tool" tool-preload="$tool --preload-library" || status=1
fi
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "machine: $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n1)," \
    "Qt $(qtpaths6 --qt-version 2>/dev/null || echo '?'), $(date -u '+%Y-%m-%d %H:%M UTC')"
if [ "$status" != 0 ]; then
    echo "some runs failed; the programs' messages:" >&2
    tail -n 20 "$child_log" >&2
fi
exit "$status"

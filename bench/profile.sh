#!/usr/bin/env bash
# Where the tool's start-up spends its instructions, against the bare dialog: runs both programs
# once under callgrind (a fresh user, and the tool also with stored settings) and prints the
# inclusive instruction counts of the start-up's parts. Counts do not depend on the machine's
# load, unlike the timings of bench/startup.sh, which builds the programs used here.
set -euo pipefail

usage() {
    echo "usage: bench/profile.sh [--preset NAME | --build-dir DIR] [--platform offscreen|xcb]"
}

build_dir=
preset=default
platform=offscreen
inside_xvfb=0
while [ $# -gt 0 ]; do
    case "$1" in
    --preset) preset=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --platform)
        case "$2" in xcb | offscreen) platform=$2 ;; *) usage >&2; exit 2 ;; esac
        shift 2 ;;
    --inside-xvfb) inside_xvfb=1; shift ;; # this script, started again on its own Xvfb
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
done
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$(realpath -m "${build_dir:-$root/build/$preset}")
bare=$build_dir/bench/plomik_bench_bare
tool=$build_dir/bench/plomik_bench_tool
for program in "$bare" "$tool"; do
    [ -x "$program" ] || { echo "not built: $program (run bench/startup.sh first)" >&2; exit 1; }
done
command -v valgrind >/dev/null || { echo "valgrind is missing" >&2; exit 1; }
if [ "$platform" = xcb ] && [ "$inside_xvfb" = 0 ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
        bash "${BASH_SOURCE[0]}" --build-dir "$build_dir" --platform xcb --inside-xvfb
fi
if [ "$platform" = xcb ]; then
    unset QT_QPA_PLATFORM
else
    export QT_QPA_PLATFORM=offscreen
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
user_env() { echo "XDG_CONFIG_HOME=$work/$1/config" "XDG_DATA_HOME=$work/$1/data"; }
# shellcheck disable=SC2046
env $(user_env stored) QT_QPA_PLATFORM=offscreen "$tool" --seed-settings >&2 ||
    { echo "storing the settings failed" >&2; exit 1; }

# The program's own process only: Qt may fork a helper (D-Bus autolaunch) that inherits counts.
profile() { # NAME USER PROGRAM
    local out=$work/$1.callgrind pid
    # shellcheck disable=SC2046
    env $(user_env "$2") valgrind --tool=callgrind --callgrind-out-file="$out.%p" "$3" \
        >/dev/null 2>&1 &
    pid=$!
    wait "$pid"
    callgrind_annotate --inclusive=yes --threshold=100 "$out.$pid" >"$work/$1.txt" 2>/dev/null
}
profile bare fresh "$bare"
profile tool fresh "$tool"
profile stored stored "$tool"

# The largest inclusive count of a function, a pattern for "file:function", in million.
count() { # NAME PATTERN
    awk -v pattern="$2( \\[|$)" '
        $0 ~ pattern { gsub(",", "", $1); if ($1 + 0 > best) best = $1 + 0 }
        END { printf "%.2f", best / 1e6 }' "$work/$1.txt"
}
total() { awk '/PROGRAM TOTALS/ { gsub(",", "", $1); printf "%.2f", $1 / 1e6 }' "$work/$1.txt"; }

echo "callgrind, $platform, million instructions (inclusive):"
printf '%-58s %8s %8s %8s\n' "part" "bare" "tool" "stored"
row() { # LABEL PATTERN
    printf '%-58s %8s %8s %8s\n' "$1" "$(count bare "$2")" "$(count tool "$2")" \
        "$(count stored "$2")"
}
printf '%-58s %8s %8s %8s\n' "whole process (to exit)" "$(total bare)" "$(total tool)" \
    "$(total stored)"
row "linking at exec (ld.so)" ':_dl_start'
row "QApplication constructor" ':QApplication::QApplication\(int&, char\*\*, int\)'
row "font database (fontconfig), first text measured" ':QFontDatabasePrivate::ensureFontDatabase\(\)'
row "Czech translations" ':plomik::LoadFrameworkTranslations\(QTranslator&\)'
row "icon images decoded (AppIconImages, second thread)" ':plomik::AppIconImages\(\)'
row "icon made of them (AppIcon, GUI thread)" ':plomik::AppIcon\(QList<QImage> const&\)'
row "client library loaded (second thread)" \
    'PreloadLibrary\(\)::\{lambda\(\)#1\}> > >::_M_run\(\)'
row "waiting for it, and binding (EnsureProxyLoaded)" ':plomik::ProxyBinding::EnsureProxyLoaded\(\)'
row "interface list (library's GetSupportedInterfaces)" 'Exports.cpp:GetSupportedInterfaces'
row "method list (library's GetSupportedMethods)" 'Exports.cpp:GetSupportedMethods'
row "stored settings opened (SettingsStore::OpenKey)" ':plomik::SettingsStore::OpenKey\(.*'
row "stored settings applied (MainDialog::LoadKey)" ':plomik::MainDialog::LoadKey\(.*'
row "dialog shown and run (QDialog::exec)" ':QDialog::exec\(\)'

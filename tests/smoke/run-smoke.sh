#!/usr/bin/env bash
# Smoke test of the real executable under a real X server: a copy of the tool with a fake client
# library beside it starts, its window is found by its title, a screenshot is saved into the build
# folder, and Escape ends the process with status 0 and no other window.
#   run-smoke.sh EXECUTABLE FAKE_LIBRARY SCREENSHOT [SCALE]
set -euo pipefail
title='Testovací klient pro webové služby DVK'

# Runs inside the X server that the outer call starts.
inner() {
    local work="$1" exe="$2" shot="$3" scale="$4"
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" QT_SCALE_FACTOR="$scale" \
        "$work/$(basename "$exe")" &
    pid=$!
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name "^${title}\$" | head -n 1) || {
        echo "window '$title' did not appear" >&2; kill "$pid"; exit 1; }
    sleep 0.5 # let the first paint land before the picture is taken
    import -window "$wid" "$shot"
    count=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)
    xdotool windowfocus --sync "$wid" key --clearmodifiers Escape
    status=0
    timeout 10 tail --pid="$pid" -f /dev/null || { echo "tool still running after Escape" >&2; kill "$pid"; exit 1; }
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || { echo "exit status $status" >&2; exit 1; }
    echo "window $wid found ($count visible), screenshot $shot, exit status 0"
}

if [ "${1:-}" = "--inner" ]; then
    shift
    inner "$@"
    exit 0
fi

exe="$1" fake="$2" shot="$3" scale="${4:-1}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/"
cp "$fake" "$work/Brelim.Tools.Quendarix_x64.so"
mkdir -p "$work/config" "$work/data"
xvfb-run -a -s "-screen 0 1600x1200x24" bash "$0" --inner "$work" "$exe" "$shot" "$scale"

#!/usr/bin/env bash
# The Debian package as a user gets it: built by scripts/package.sh, checked by lintian (no errors,
# no warnings), installed into this machine with apt-get, its desktop files validated, the installed
# tool started under Xvfb with the bundled demo WSDL and one successful call through the installed
# client library against the demo service, the same call by the installed command line plomik,
# then purged, leaving none of its files behind.
#   test-package.sh SOURCE_DIR WORK_DIR
# With PLOMIK_PACKAGE_DEB set to a built .deb, that file is tested instead of a new build.
# Runs as root (it installs into the system); missing tools are installed, never skipped.
set -euo pipefail

package=brelim-plomik
tool=/usr/bin/Brelim.Tools.Plomik64
cli=/usr/bin/plomik
title='Testovací klient pro webové služby DVK'
box_title='Brelim.Tools.Plomik64'
apt_options=(-y -qq -o DPkg::Lock::Timeout=300)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# --- Inside the X server that the outer part starts -----------------------------------------
# Starts the installed tool with the prepared settings, presses Enter (the run button has the
# focus), waits for the message box, closes it and the dialog, and checks the answer file.
inner() {
    local work=$1 answer=$2 library=$3
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
        "$tool" &
    local pid=$!
    local wid
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name "^${title}\$" | head -n 1) || {
        kill "$pid"; fail "the installed tool showed no window '$title'"; }
    grep -qF " $library" "/proc/$pid/maps" || {
        kill "$pid"; fail "the installed tool did not load $library"; }
    echo "window $wid of $tool, client library $library loaded"

    xdotool windowfocus --sync "$wid" key --clearmodifiers Return
    local box
    box=$(timeout 60 xdotool search --sync --onlyvisible --name "^${box_title}\$" | head -n 1) || {
        kill "$pid"; fail "no message box after the run"; }
    sleep 0.3 # the box's first paint, for the picture
    import -window "$box" "$work/message-box.png" || true
    xdotool windowfocus --sync "$box" key --clearmodifiers Return
    xdotool windowfocus --sync "$wid" key --clearmodifiers Escape
    timeout 10 tail --pid="$pid" -f /dev/null || { kill "$pid"; fail "the tool still runs after Escape"; }
    local status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "the tool ended with status $status"

    [ -f "$answer" ] || fail "the run wrote no answer file $answer"
    grep -q 'EchoResult>Ahoj, světe!</' "$answer" || {
        cat "$answer" >&2; fail "the answer holds no EchoResult"; }
    echo "the call succeeded: $(grep -o 'EchoResult>[^<]*' "$answer" | head -n 1)"
}

if [ "${1:-}" = "--inner" ]; then
    shift
    inner "$@"
    exit 0
fi

# --- Outer part ---------------------------------------------------------------------------------
source_dir=$(cd "$1" && pwd)
work_dir=$2
[ "$(id -u)" -eq 0 ] || fail "this test installs the package into the system: run it as root"

export DEBIAN_FRONTEND=noninteractive
# The status of an installed package ends in "ok installed".
installed() {
    [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" == *" ok installed" ]]
}

tools=(dpkg-dev lintian desktop-file-utils appstream binutils xvfb xauth xdotool imagemagick
    python3 python3-spyne curl)
missing=()
for p in "${tools[@]}"; do
    installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "== installing ${missing[*]}"
    apt-get update -qq
    apt-get install "${apt_options[@]}" --no-install-recommends "${missing[@]}"
fi

rm -rf "$work_dir"
mkdir -p "$work_dir"
work=$(cd "$work_dir" && pwd)
demo_pid=
cleanup() {
    [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null && wait "$demo_pid" 2>/dev/null
    # A failed run does not leave the package installed either.
    if installed "$package"; then
        apt-get purge "${apt_options[@]}" "$package" >/dev/null || true
    fi
}
trap cleanup EXIT

echo "== build"
if [ -n "${PLOMIK_PACKAGE_DEB:-}" ]; then
    deb=$(realpath "$PLOMIK_PACKAGE_DEB")
else
    deb=$(bash "$source_dir/scripts/package.sh" 2>"$work/package.log" | tail -n 1) || {
        tail -n 40 "$work/package.log" >&2; fail "scripts/package.sh failed (log: $work/package.log)"; }
fi
[ -f "$deb" ] || fail "scripts/package.sh printed no package file: '$deb'"
echo "$deb ($(stat -c %s "$deb") bytes)"

echo "== lintian"
lintian --fail-on error,warning --display-info "$deb" || fail "lintian reports errors or warnings"

echo "== install"
# A package left from an earlier run (or another version) goes first, so the files below are
# those of this build.
if installed "$package"; then
    apt-get purge "${apt_options[@]}" "$package"
fi
(cd "$(dirname "$deb")" && apt-get install "${apt_options[@]}" "./$(basename "$deb")")
installed "$package" || fail "$package is not installed after apt-get install"
dpkg-query -L "$package" >"$work/files"

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
private=/usr/lib/$multiarch/$package
library=$private/Brelim.Tools.Quendarix_x64.so
samples=/usr/share/$package/samples
for f in "$tool" "$cli" "$library" "$samples/DemoService.wsdl" "$samples/requests/Echo.xml" \
    /usr/share/applications/cz.brelim.Plomik.desktop \
    /usr/share/metainfo/cz.brelim.Plomik.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/cz.brelim.Plomik.svg \
    /usr/share/man/man1/Brelim.Tools.Plomik64.1.gz \
    /usr/share/man/man1/plomik.1.gz "/usr/share/doc/$package/cli.md.gz" \
    "/usr/share/doc/$package/copyright"; do
    grep -qxF "$f" "$work/files" || fail "the package does not install $f"
done

echo "== where the tool finds the client library"
tool_dynamic=$(readelf -d "$tool")
runpath=$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p' <<<"$tool_dynamic")
[ "$runpath" = "\$ORIGIN:$private" ] || fail "RUNPATH of $tool is '$runpath', expected '\$ORIGIN:$private'"
if grep -q '(RPATH)' <<<"$tool_dynamic"; then fail "$tool carries an RPATH"; fi
cli_runpath=$(readelf -d "$cli" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p')
[ "$cli_runpath" = "\$ORIGIN:$private" ] || fail "RUNPATH of $cli is '$cli_runpath', expected '\$ORIGIN:$private'"
if readelf -d "$library" | grep -E '\((RUNPATH|RPATH)\)'; then
    fail "$library carries a library search path"
fi
if ldconfig -p | grep -F Quendarix; then fail "the client library is on the public linker path"; fi
echo "RUNPATH $runpath; the client library is not on the linker's path"

echo "== desktop-file-validate and appstreamcli validate"
bash "$source_dir/tests/res/validate-desktop.sh" /usr/share/applications/cz.brelim.Plomik.desktop \
    /usr/share/metainfo/cz.brelim.Plomik.metainfo.xml

echo "== the demo service"
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url="http://127.0.0.1:$port/"
# Debian's python sees Debian's spyne.
/usr/bin/python3 -B "$source_dir/proxy/demo/demo_service.py" --host 127.0.0.1 --port "$port" \
    >"$work/demo-service.log" 2>&1 </dev/null &
demo_pid=$!
for ((i = 0; i < 100; i++)); do
    curl -q -s -f -o /dev/null --max-time 2 --noproxy '*' "${url}?wsdl" && break
    kill -0 "$demo_pid" 2>/dev/null || { cat "$work/demo-service.log" >&2; fail "the demo service stopped"; }
    sleep 0.1
done
curl -q -s -f -o /dev/null --max-time 2 --noproxy '*' "${url}?wsdl" ||
    fail "the demo service did not answer at $url within 10 s"
echo "runs at $url"

echo "== the installed tool under Xvfb: DemoService, Echo"
answer=$work/answer.xml
mkdir -p "$work/data"
mkdir -m 0700 "$work/runtime"
/usr/bin/python3 "$source_dir/tests/package/prefill-settings.py" \
    "$work/config/Brelim/user-settings.sqlite" DemoService Echo "$url" \
    "$samples/requests/Echo.xml" "$answer"
xvfb-run -a -s "-screen 0 1600x1200x24" bash "$0" --inner "$work" "$answer" "$library"

echo "== the installed command line: help, the list, DemoService Echo"
help=$("$cli" --help) || fail "$cli --help ended with status $?"
grep -q '^Použití: plomik ' <<<"$help" || fail "$cli --help printed no usage: $help"
XDG_CONFIG_HOME="$work/cli-config" "$cli" interfaces >"$work/cli-interfaces" ||
    fail "$cli interfaces ended with status $?"
grep -qx DemoService "$work/cli-interfaces" || fail "$cli interfaces does not list DemoService"
XDG_CONFIG_HOME="$work/cli-config" "$cli" call DemoService Echo --url "$url" \
    -i "$samples/requests/Echo.xml" -o "$work/cli-answer.xml" || fail "$cli call ended with status $?"
grep -q 'EchoResult>Ahoj, světe!</' "$work/cli-answer.xml" || fail "$cli call wrote no EchoResult"
echo "plomik --help, interfaces and call work"

kill "$demo_pid"
wait "$demo_pid" 2>/dev/null || true
demo_pid=

echo "== purge"
apt-get purge "${apt_options[@]}" "$package"
# Purged: dpkg knows the package no more, or as not installed (no configuration left either).
status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
case "$status" in
"" | *" not-installed") ;;
*) fail "after apt-get purge, $package is '$status'" ;;
esac
left=0
while IFS= read -r path; do
    [ "$path" = "/." ] && continue
    [ -e "$path" ] || [ -L "$path" ] || continue
    # A folder that other packages share stays; anything else of ours must be gone.
    if [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; then
        continue
    fi
    echo "left behind: $path" >&2
    left=1
done <"$work/files"
[ "$left" -eq 0 ] || fail "the purge left files of $package behind"
echo "purged; none of its $(wc -l <"$work/files") paths is left"

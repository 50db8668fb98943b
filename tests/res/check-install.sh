#!/usr/bin/env bash
# Installs the desktop component into a temporary prefix and checks the tree a desktop reads:
# nine hicolor PNGs of the size their folder names (8-bit RGBA), the scalable SVG, the desktop
# entry and the metainfo, all under one desktop id, naming the executable and the release, and an
# offline AppStream check of the tree.
set -euo pipefail
cmake=$1
build=$2
datadir=$3
id=$4
executable=$5
version=$6

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --component plomik_desktop --prefix "$prefix" >/dev/null
share=$prefix/$datadir
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

for n in 256 128 64 48 40 32 24 20 16; do
    png=$share/icons/hicolor/${n}x${n}/apps/$id.png
    [ -f "$png" ] || { fail "missing $png"; continue; }
    # PNG header: signature (8), chunk length and "IHDR" (8), width, height, bit depth, colour type.
    read -r w h depth type < <(od -An -tu1 -j16 -N10 "$png" |
        awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8, $9, $10}')
    [ "$w" = "$n" ] && [ "$h" = "$n" ] || fail "$png is ${w}x${h}, expected ${n}x${n}"
    [ "$depth" = 8 ] && [ "$type" = 6 ] || fail "$png is not 8-bit RGBA (depth $depth, colour type $type)"
done
count=$(find "$share/icons/hicolor" -name "$id.png" | wc -l)
[ "$count" = 9 ] || fail "expected 9 PNG icons, found $count"

svg=$share/icons/hicolor/scalable/apps/$id.svg
[ -f "$svg" ] && grep -q '<svg' "$svg" || fail "missing or empty $svg"

desktop=$share/applications/$id.desktop
[ -f "$desktop" ] || fail "missing $desktop"
grep -qx "Icon=$id" "$desktop" || fail "$desktop does not name the icon $id"
grep -qx "Exec=$executable" "$desktop" || fail "$desktop does not run $executable"

metainfo=$share/metainfo/$id.metainfo.xml
[ -f "$metainfo" ] || fail "missing $metainfo"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "$metainfo does not launch $id.desktop"
grep -q "<binary>$executable</binary>" "$metainfo" || fail "$metainfo does not provide $executable"
grep -q "<release version=\"$version\"" "$metainfo" || fail "$metainfo lacks release $version"
grep -q '@' "$desktop" "$metainfo" && fail "a template variable was left unreplaced"

[ "$failed" = 0 ] || exit 1
echo "== appstreamcli validate-tree --no-net"
appstreamcli validate-tree --no-net --pedantic "$prefix"

#!/usr/bin/env bash
# Renders the application icon into the PNG sizes that the tool and the desktop use.
# The PNGs are committed, so a build needs no SVG renderer; run this after editing an SVG.
#   app-icon.svg     the icon (and the scalable icon that is installed)
#   app-icon-16.svg  the same design redrawn on the 16 px grid, used for 16 px only
# Each PNG is then stored with no row filter (optipng -f0): the icon is flat colours, so the file is
# smaller that way, and the tool decodes all nine at every start in about half the work (no
# Paeth or average filter to undo per byte).
# Needs rsvg-convert (Debian package librsvg2-bin) and optipng (package optipng).
# Usage: render-icons.sh [output folder]   (default: icons/ beside this script)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out="${1:-$here/icons}"
sizes=(256 128 64 48 40 32 24 20 16)

command -v rsvg-convert >/dev/null || { echo "rsvg-convert not found (apt-get install librsvg2-bin)" >&2; exit 1; }
command -v optipng >/dev/null || { echo "optipng not found (apt-get install optipng)" >&2; exit 1; }
mkdir -p "$out"
for n in "${sizes[@]}"; do
    src="$here/app-icon.svg"
    [ -f "$here/app-icon-$n.svg" ] && src="$here/app-icon-$n.svg"
    # rsvg-convert always writes 8-bit RGBA with a real alpha channel.
    rsvg-convert --width "$n" --height "$n" --format png --output "$out/app-icon-$n.png" "$src"
    # Kept 8-bit RGBA (-nb -nc -np), as Qt reads every size alike.
    optipng -quiet -f0 -zc9 -zm8 -zs0 -nb -nc -np "$out/app-icon-$n.png"
done
echo "rendered ${#sizes[@]} sizes into $out"

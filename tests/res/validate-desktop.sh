#!/usr/bin/env bash
# Validates the desktop entry and the AppStream metadata offline.
# Errors and warnings fail; hints, infos and pedantic notes are printed only. (The one expected
# hint: Development and Network are both main categories, so menus may list the tool twice.)
set -euo pipefail
desktop=$1
metainfo=$2

echo "== desktop-file-validate $desktop"
report=$(desktop-file-validate "$desktop" 2>&1) || { echo "$report"; exit 1; }
[ -n "$report" ] && echo "$report"
# desktop-file-validate exits 0 on warnings; treat them as failures too.
if grep -E ': (error|warning): ' <<<"$report" >/dev/null; then
    echo "desktop entry has errors or warnings" >&2
    exit 1
fi

echo "== appstreamcli validate --no-net $metainfo"
# Fails (exit 3) on errors and warnings; --pedantic only adds notes to the report.
appstreamcli validate --no-net --pedantic "$metainfo"

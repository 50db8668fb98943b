#!/usr/bin/env bash
# The executable's library search path (RUNPATH, or RPATH in sanitizer builds): present, and every
# entry is $ORIGIN or an absolute folder. An empty or relative entry makes the loader search the
# current directory, where a stranger's Brelim.Tools.Quendarix_x64.so would be loaded.
#   check-runpath.sh EXECUTABLE
set -euo pipefail
exe=$1
dynamic=$(readelf -d "$exe")
paths=$(sed -n 's/.*(R[UN]*PATH).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
[ -n "$paths" ] || { echo "FAIL: $exe has no RUNPATH or RPATH" >&2; exit 1; }
echo "search path: $paths"
# awk keeps empty fields, a trailing one too.
bad=$(awk -F: '{ for (i = 1; i <= NF; i++) if ($i !~ /^(\$ORIGIN|\$\{ORIGIN\})(\/|$)/ && $i !~ /^\//) print "[" $i "]" }' <<<"$paths")
[ -z "$bad" ] || { echo "FAIL: entries that name the current directory: $bad" >&2; exit 1; }

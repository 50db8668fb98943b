#!/usr/bin/env bash
# The tool's executable links at exec only what its start needs: the client library's libraries
# (libxml2, libcrypto, libcurl) come with the library on its loading thread, libsodium with the
# first stored password, toml++ is compiled in. A NEEDED entry for any of them puts its loading
# back on the path to the first paint.
#   check-start-links.sh EXECUTABLE
set -euo pipefail
exe=$1
needed=$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
[ -n "$needed" ] || { echo "FAIL: readelf shows no NEEDED entries for $exe" >&2; exit 1; }
echo "NEEDED: $(tr '\n' ' ' <<<"$needed")"
late=$(grep -E '^lib(xml2|crypto|ssl|curl|sodium|tomlplusplus)\.so' <<<"$needed" || true)
[ -z "$late" ] || { echo "FAIL: linked at exec: $(tr '\n' ' ' <<<"$late")" >&2; exit 1; }

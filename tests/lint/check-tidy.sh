#!/usr/bin/env bash
# clang-tidy with the repository's .clang-tidy over the project's own sources as the build compiles
# them (its compile_commands.json): every translation unit under the source folder, generated ones
# in the build folder aside. The files are taken in PARTS interleaved parts so that CTest can spread
# them over its jobs; this run checks part PART (1-based).
#   check-tidy.sh CLANG_TIDY SOURCE_DIR BUILD_DIR PART PARTS
set -euo pipefail
tidy="$1" source_dir="$2" build_dir="$3" part="$4" parts="$5"

mapfile -t files < <(python3 - "$build_dir/compile_commands.json" "$source_dir" "$build_dir" \
    "$part" "$parts" <<'EOF'
import json, os, sys
database, source, build, part, parts = sys.argv[1:]
source = os.path.realpath(source) + os.sep
build = os.path.realpath(build) + os.sep
with open(database, encoding="utf-8") as f:
    entries = json.load(f)
files = sorted({os.path.realpath(os.path.join(e["directory"], e["file"])) for e in entries})
ours = [f for f in files if f.startswith(source) and not f.startswith(build)]
for f in ours[int(part) - 1::int(parts)]:
    print(f)
EOF
)
if [ ${#files[@]} -eq 0 ]; then
    echo "no source files in $build_dir/compile_commands.json for part $part of $parts" >&2
    exit 1
fi

failed=0
for file in "${files[@]}"; do
    status=0
    out=$("$tidy" -p "$build_dir" --quiet "$file" 2>&1) || status=$?
    # The count of warnings in system headers is noise; findings and errors stay.
    grep -v ' warnings\? generated\.$' <<<"$out" || true
    [ "$status" -eq 0 ] || failed=$((failed + 1))
done
echo "clang-tidy part $part of $parts: ${#files[@]} files, $failed with findings"
[ "$failed" -eq 0 ]

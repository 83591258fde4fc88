#!/usr/bin/env bash
# Rewrites the golden streams' digests and read-back texts from a build.
# Run it only for an intended change, and review the diff of the .txt
# files before committing: they show every command of every side.
#
# Usage: tests/golden/regenerate.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-$top/build}
zephra="$build/bin/zephra"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for argsFile in "$here"/*.args; do
    name=$(basename "$argsFile" .args)
    args=()
    while IFS= read -r line; do
        [ -z "$line" ] || [ "${line:0:1}" = "#" ] && continue
        args+=("${line//@EXAMPLES@/$top/examples}")
    done < "$argsFile"
    root="$work/$name-root"
    "$zephra" --root "$root" print --output "$work/$name.prn" "${args[@]}" >/dev/null
    "$zephra" --root "$root" inspect "$work/$name.prn" > "$here/$name.txt"
    (cd "$work" && sha256sum "$name.prn") > "$here/$name.sha256"
    echo "$name: $(cut -c1-16 "$here/$name.sha256")"
done

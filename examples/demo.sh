#!/usr/bin/env bash
# The demo: prints the two-sided example card (examples/card.json: the
# front and back designs with text, shapes and magnetic stripe data) through
# the driver into a job file, then reads the job back as the printer would
# and draws each side and panel as PNG previews.
#
# Usage: examples/demo.sh [BUILD_DIR]   (default: build; ./dev demo calls it)
# Everything it makes is under BUILD_DIR/demo, in its own installation root,
# so it never touches the user's printers.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
zephra="$build/bin/zephra"
if [ ! -x "$zephra" ]; then
    echo "demo: $zephra is not built; run ./dev build first" >&2
    exit 1
fi

out="$build/demo"
rm -rf "$out"
mkdir -p "$out"
root="$out/root"

# The demo printer has a duplex unit and a magnetic encoder (ModelFlags
# 0x77); dmDuplex 3 asks for both sides.
echo "== printing examples/card.json (two-sided, with magnetic stripe data)"
"$zephra" --root "$root" print --set ModelFlags=0x77 --set dmDuplex=3 \
    --output "$out/card.prn" "$here/card.json"

echo
echo "== what the printer will do with it"
status=0
"$zephra" --root "$root" inspect "$out/card.prn" --png "$out/preview" || status=$?

echo
echo "job file: $out/card.prn"
echo "previews:"
for f in "$out"/preview/*-preview.png; do
    [ -e "$f" ] && echo "  $f"
done
echo "panels:   $out/preview/"
exit "$status"

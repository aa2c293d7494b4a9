#!/usr/bin/env bash
# Replays a scenario with the Windows build under Wine (the real GDI) and holds every frame
# against the Linux replay of the same scenario: per frame the share of pixels that differ, and
# overall which kind of drawing (text, lines, rings, icons) the differences lie in.
#   scripts/compare-windows.sh [SCENARIO]     default: samples/demo.jsonl
# Builds what is missing first (the default preset and, through scripts/windows.sh, the Windows one).
set -euo pipefail
cd "$(dirname "$0")/.."
scenario=${1:-samples/demo.jsonl}

scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target olvane-framediff
scripts/windows.sh --build >/dev/null

out=build-windows/compare
rm -rf "$out"
mkdir -p "$out"
scripts/wine.sh build-windows/bin/olvane-replay.exe "$scenario" --out "$out" >/dev/null
build/tools/framediff/olvane-framediff "$scenario" "$out"

#!/usr/bin/env bash
# Draws the differential cases (tests/reference/gdi_cases.cpp) twice, with our Win32 layer and
# with a reference GDI (the same source built with MinGW-w64 against the real windows.h, run under
# Wine), and compares the two; fails on any difference that
# tests/reference/known-differences.txt does not give a reason for.
#   scripts/reference.sh [NAME-PREFIX]   only the cases whose names start so
# The outputs are left in build/reference/ (ours.txt, reference.txt).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh test windows
cmake --preset default >/dev/null
cmake --build --preset default --target gdi_cases gdi_compare >/dev/null

out=build/reference
mkdir -p "$out"
# Static, so that the program needs no MinGW runtime DLLs in the Wine prefix.
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -Wextra -static -o "$out/gdi_cases.exe" \
  -Iplatform/win32/include tests/reference/gdi_cases.cpp -lgdi32 -lmsimg32

prefix=${1:-}
build/tests/reference/gdi_cases "$out/ours.txt" "$prefix"
# Wine maps the working directory, so the relative path names the same file.
scripts/wine.sh "$out/gdi_cases.exe" "$out/reference.txt" "$prefix"
build/tests/reference/gdi_compare "$out/ours.txt" "$out/reference.txt" tests/reference/known-differences.txt

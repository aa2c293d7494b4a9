#!/usr/bin/env bash
# Checks the file map, both ways: every tracked C++ file has its row in docs/architecture.md's map
# (under the heading of its folder, `### \`folder/\``, each row naming its files from there) and
# every file a row names exists; and the build lists every tracked source: each .cpp is named in a
# CMakeLists.txt of its own folder or one above it (or, by its path from the top, in any CMake
# file). So a file added without its row or its line in the build is reported, never left out.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files -- '*.cpp')
if ((${#sources[@]} == 0)); then
  echo "check-map: no tracked sources found (is this a git checkout?)" >&2
  exit 1
fi
mapfile -t cmake_files < <(git ls-files -- 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake')

# True when the CMake file names the source: by its file name as a word of its own.
names() {
  local cmake=$1 base=$2
  grep -qE "(^|[[:space:]/\"(])${base//./\\.}([[:space:])\"]|$)" "$cmake"
}

missing=()
for src in "${sources[@]}"; do
  base=${src##*/}
  found=
  dir=${src%/*}
  [[ $dir == "$src" ]] && dir=.
  while :; do
    if [[ -e $dir/CMakeLists.txt ]] && names "$dir/CMakeLists.txt" "$base"; then
      found=1
      break
    fi
    [[ $dir == . ]] && break
    [[ $dir == */* ]] && dir=${dir%/*} || dir=.
  done
  if [[ -z $found ]] && grep -qF "$src" "${cmake_files[@]}"; then found=1; fi
  [[ -n $found ]] || missing+=("$src")
done
failed=
if ((${#missing[@]} > 0)); then
  printf 'check-map: %s is in no CMakeLists.txt\n' "${missing[@]}" >&2
  echo "check-map: list each source where its target is made" >&2
  failed=1
fi

# The files the map names: the backquoted names in the first cell of each row, from the folder of
# the heading above them.
map=docs/architecture.md
mapfile -t mapped < <(awk '
  /^### `[^`]*\/`$/ { dir = $0; sub(/^### `/, "", dir); sub(/`$/, "", dir); next }
  /^#/ { dir = "" }
  dir != "" && /^\| *`/ {
    split($0, cells, "|"); cell = cells[2]
    while (match(cell, /`[^`]+`/)) {
      print dir substr(cell, RSTART + 1, RLENGTH - 2)
      cell = substr(cell, RSTART + RLENGTH)
    }
  }' "$map" | sort -u)
mapfile -t cxx < <(git ls-files -- '*.cpp' '*.h' | sort -u)
mapfile -t unmapped < <(comm -23 <(printf '%s\n' "${cxx[@]}") <(printf '%s\n' "${mapped[@]}") | grep -v '^$')
mapfile -t stale < <(comm -13 <(printf '%s\n' "${cxx[@]}") <(printf '%s\n' "${mapped[@]}") | grep -v '^$')
for f in "${unmapped[@]}"; do
  echo "check-map: $f has no row in $map" >&2
  failed=1
done
for f in "${stale[@]}"; do
  echo "check-map: $map names $f, which is not a tracked file" >&2
  failed=1
done
if [[ -n $failed ]]; then
  echo "check-map: give each file pair its row in the map, under its folder" >&2
  exit 1
fi
echo "check-map: the build lists all ${#sources[@]} sources, and the map names all ${#cxx[@]} C++ files"

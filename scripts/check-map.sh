#!/usr/bin/env bash
# Checks that the build lists every tracked source file: each .cpp is named in a CMakeLists.txt
# of its own folder or one above it (or, by its path from the top, in any CMake file), so that a
# file added without its line in the build is reported instead of silently left out.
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
if ((${#missing[@]} > 0)); then
  printf 'check-map: %s is in no CMakeLists.txt\n' "${missing[@]}" >&2
  echo "check-map: list each source where its target is made" >&2
  exit 1
fi
echo "check-map: the build lists all ${#sources[@]} sources"

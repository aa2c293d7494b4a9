#!/usr/bin/env bash
# Checks that every tracked C++ file is as the root .clang-format lays it out. Names the files
# that differ; `clang-format -i FILE` fixes one.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh format
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.cc' '*.h' '*.hpp')
if ((${#files[@]} == 0)); then
  echo "check-format: no tracked C++ files found (is this a git checkout?)" >&2
  exit 1
fi
if ! clang-format --dry-run -Werror "${files[@]}"; then
  echo "check-format: the files above differ from .clang-format; run clang-format -i on them" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files as .clang-format has them"

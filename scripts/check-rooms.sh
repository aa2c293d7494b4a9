#!/usr/bin/env bash
# Checks the roads between top-level rooms that an include path would let run back: nothing
# outside tests/ takes a header or a source from tests/, and nothing in gst/, host/ or scenario/
# takes one from tools/ (the replay tool is a host of those libraries, never their source).
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
report() {
  echo "check-rooms: $1" >&2
  status=1
}

# tests/ is on no include path outside tests/, so a header from it is reached by its path or by
# its folder under tests/ ("support/..."); sources by path in a CMake file.
while IFS= read -r hit; do
  report "$hit: reaches into tests/"
done < <(git grep -nE '#include "(tests/|support/)' -- '*.cpp' '*.h' ':!tests' || true)
while IFS= read -r hit; do
  report "$hit: reaches into tests/"
done < <(git grep -nE '(SOURCE_DIR\}|\.\.)/tests(/|\b)' -- 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' ':!tests' ||
  true)

# The replay tool's own headers, by name, and its libraries, in the rooms it builds on.
mapfile -t tool_headers < <(git ls-files -- 'tools/*.h' | sed 's@.*/@@' | sort -u)
for room in gst host scenario; do
  for header in "${tool_headers[@]}"; do
    while IFS= read -r hit; do
      report "$hit: takes the replay tool's $header"
    done < <(git grep -nE "#include \"([^\"]*/)?${header//./\\.}\"" -- "$room" || true)
  done
  while IFS= read -r hit; do
    report "$hit: links or reaches the replay tool"
  done < <(git grep -nE 'olvane_replay\b|tools/' -- "$room/*CMakeLists.txt" || true)
done

if ((status == 0)); then echo "check-rooms: no road runs back into tests/ or tools/"; fi
exit $status

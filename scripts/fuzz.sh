#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one briefly over its seed corpus.
# A target is an executable fuzz_NAME built from fuzz/NAME/, with its seeds in fuzz/NAME/corpus/.
#   scripts/fuzz.sh [SECONDS]   (default 20 seconds per target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

scripts/setup.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

status=0
for dir in fuzz/*/; do
  name=$(basename "$dir")
  bin=build-fuzz/fuzz/$name/fuzz_$name
  # fuzz/CMakeLists.txt makes every subfolder with a CMakeLists.txt one target; one that left
  # no program behind is a broken entry, not one to pass over.
  [[ -f $dir/CMakeLists.txt ]] || continue
  if [[ ! -x $bin ]]; then
    echo "fuzz: $dir built no $bin" >&2
    status=1
    continue
  fi
  work=$(mktemp -d)
  echo "fuzz: $name for ${seconds}s"
  if ! ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
      "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=0 \
      "$work" "$dir/corpus" >"$work.log" 2>&1; then
    tail -n 60 "$work.log"
    status=1
  fi
  rm -rf "$work" "$work.log"
done
exit $status

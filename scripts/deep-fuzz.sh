#!/usr/bin/env bash
# Deep fuzzing of one target: libFuzzer's fork mode on the given cores for the given time, with a
# large input size, the corpus kept outside the tree (it grows to thousands of files), and every
# finding minimised and copied into the target's seed corpus, where scripts/fuzz.sh replays it in CI.
#   scripts/deep-fuzz.sh TARGET [SECONDS] [CORES] [MAX_LEN]
#     TARGET    a folder of fuzz/ (datacallback, element_feed, image, ...)
#     SECONDS   default 600; CORES default 2; MAX_LEN default 1048576 bytes
#   OLVANE_FUZZ_HOME  where corpora and findings live (default ~/.cache/olvane-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/deep-fuzz.sh TARGET [SECONDS] [CORES] [MAX_LEN]}
seconds=${2:-600}
cores=${3:-2}
max_len=${4:-1048576}
[[ -d fuzz/$target ]] || { echo "deep-fuzz: no target fuzz/$target" >&2; exit 2; }

home=${OLVANE_FUZZ_HOME:-$HOME/.cache/olvane-fuzz}/$target
mkdir -p "$home/corpus" "$home/findings"
scripts/setup.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "fuzz_$target"
bin=$PWD/build-fuzz/fuzz/$target/fuzz_$target

# The quarantine (freed memory held back to catch a use after free) and the stack store (every
# allocation's stack) grow with the run; bounding both keeps a long run's memory flat. Measured on
# the data-callback target: 916 MB after 1.9 million runs with the defaults, 96 MB after 2.6
# million with these. A finding's own stack is whole; only allocation stacks are cut to 2 frames.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:quarantine_size_mb=16:thread_local_quarantine_size_kb=64:malloc_context_size=2
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
log=$home/run-$(date -u +%Y%m%dT%H%M%S).log
echo "deep-fuzz: $target for ${seconds}s on $cores cores, max_len $max_len; corpus $home/corpus, log $log"
set +e
"$bin" -fork="$cores" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" \
    -max_len="$max_len" -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$home/findings/" \
    "$home/corpus" "fuzz/$target/corpus" >"$log" 2>&1
set -e
# The last status line: executions, coverage (edges) and features, corpus size.
grep -E '^#[0-9]+' "$log" | tail -n 1 || true

found=0
for artifact in "$home"/findings/crash-* "$home"/findings/leak-* "$home"/findings/timeout-* "$home"/findings/oom-*; do
  [[ -f $artifact ]] || continue
  found=$((found + 1))
  name=regress-$(basename "$artifact")
  minimised=$home/findings/min-$(basename "$artifact")
  "$bin" -minimize_crash=1 -runs=20000 -max_total_time=120 -exact_artifact_path="$minimised" "$artifact" \
      >"$minimised.log" 2>&1 || true
  [[ -f $minimised ]] || cp "$artifact" "$minimised"
  cp "$minimised" "fuzz/$target/corpus/$name"
  echo "deep-fuzz: finding $(basename "$artifact") minimised into fuzz/$target/corpus/$name"
  mv "$artifact" "$artifact.done"
done
echo "deep-fuzz: $target: $found finding(s)"
[[ $found -eq 0 ]]

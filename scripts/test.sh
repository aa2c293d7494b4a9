#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the whole test suite.
#   scripts/test.sh              plain build in build/, then the formatting and file map checks
#   scripts/test.sh --sanitize   AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
#   scripts/test.sh --tsan       ThreadSanitizer (the concurrency tests), in build-tsan/
set -euo pipefail
cd "$(dirname "$0")/.."

preset=default
case "${1:-}" in
  "") ;;
  --sanitize) preset=asan ;;
  --tsan) preset=tsan ;;
  *) echo "usage: scripts/test.sh [--sanitize|--tsan]" >&2; exit 2 ;;
esac

scripts/setup.sh test
# Configure, build and test, as the workflow preset of that name says.
cmake --workflow --preset "$preset"
# The plain run also checks the formatting, the file map and the roads between rooms that CI
# checks, so a tree that passes here passes there.
if [[ $preset == default ]]; then
  scripts/check-format.sh
  scripts/check-map.sh
  scripts/check-rooms.sh
fi

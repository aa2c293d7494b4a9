#!/usr/bin/env bash
# gdi_compare fails on a difference no known difference excuses, passes when one does, and
# fails on a reference output that lacks a case.
#   compare_test.sh GDI_COMPARE WORKDIR
set -euo pipefail
compare=$1
dir=$2
mkdir -p "$dir"
cd "$dir"
printf 'case a/one 2 1\nres ok 1\npx 203040*2\nend\ncase b/two 2 1\npx 203040*2\nend\n' >ours.txt
printf 'case a/one 2 1\nres ok 1\npx 203040*1 ff*1\nend\ncase b/two 2 1\npx 203040*2\nend\n' >ref.txt
printf '# none\n' >none.txt
printf 'a/*   a reason\n' >known.txt

if "$compare" ours.txt ref.txt none.txt >out.txt; then echo "an unexcused difference passed"; exit 1; fi
grep -q '^DIFFERS: a/one' out.txt || { echo "the differing case is not named"; cat out.txt; exit 1; }
grep -q '1 pixels differ (0 drawn by us only, 1 by the reference only) in x 1..1, y 0..0' out.txt ||
  { echo "the difference is not described"; cat out.txt; exit 1; }
"$compare" ours.txt ref.txt known.txt >out.txt || { echo "an excused difference failed"; cat out.txt; exit 1; }
grep -q '1 of 2 cases match the reference, 1 differ as known, 0 differ otherwise' out.txt ||
  { echo "wrong summary"; cat out.txt; exit 1; }
head -4 ref.txt >short.txt
if "$compare" ours.txt short.txt known.txt >out.txt; then echo "a missing case passed"; exit 1; fi
echo ok

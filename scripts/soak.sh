#!/usr/bin/env bash
# The long soak: builds the plain preset and runs the soak program for many frames, writing its
# reports to a log beside the build.
#   scripts/soak.sh [FRAMES] [PORTS] [SEED]   (default 2,000,000 frames over 8 ports, seed 1)
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-2000000}
ports=${2:-8}
seed=${3:-1}

scripts/setup.sh test
cmake --preset default >/dev/null
cmake --build --preset default --target olvane_soak
log=build/soak-$frames-$ports-$seed.log
echo "soak: $frames frames over $ports ports; reports in $log"
build/tests/soak/olvane_soak --frames "$frames" --ports "$ports" --seed "$seed" | tee "$log"

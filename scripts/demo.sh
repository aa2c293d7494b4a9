#!/usr/bin/env bash
# The main job: sets up what is missing, builds, and runs the example client.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target example_client
build/examples/client/example_client

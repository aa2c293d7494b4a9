#!/usr/bin/env bash
# The main job: sets up what is missing, builds, and replays the sample scenario through the
# component into frames/, one PNG per frame, with a contact sheet frames/sheet.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh main
cmake --preset replay >/dev/null
cmake --build --preset replay --target olvane-replay
# Frames of an earlier, longer replay would otherwise stay beside the new ones.
rm -f frames/port*-*.png frames/sheet.png
build/tools/replay/olvane-replay samples/demo.jsonl --out frames \
  --background samples/background.png --sheet frames/sheet.png

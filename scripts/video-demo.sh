#!/usr/bin/env bash
# The replay over video: makes a short camera-like clip (the sample still with a ball moving over
# it, from GStreamer's test sources) and replays the sample scenario over it, one MP4 per port:
# video/cam.mp4, video/out-1.mp4, video/out-2.mp4, video/out-3.mp4.
#   scripts/video-demo.sh [--picture FILE]   also draws port 1's replay as an animated PNG
set -euo pipefail
cd "$(dirname "$0")/.."
picture=
case "${1:-}" in
  "") ;;
  --picture) picture=${2:?--picture needs a file name} ;;
  *) echo "usage: scripts/video-demo.sh [--picture FILE]" >&2; exit 2 ;;
esac

scripts/setup.sh main
cmake --preset replay >/dev/null
cmake --build --preset replay --target olvane-replay olvane-animation
mkdir -p video
rm -rf video/frames video/small

# Four seconds at 25 frames a second, the size of the sample's first camera.
size=width=704,height=576,framerate=25/1
gst-launch-1.0 -q -e compositor name=mix ! "video/x-raw,$size" ! videoconvert ! x264enc ! mp4mux ! \
  filesink location=video/cam.mp4 \
  filesrc location=samples/background.png ! pngdec ! imagefreeze num-buffers=100 ! videoconvert ! \
  videoscale ! "video/x-raw,$size" ! mix. \
  videotestsrc pattern=ball background-color=0x00000000 foreground-color=0xFFE0E0E0 num-buffers=100 ! \
  "video/x-raw,format=BGRA,$size" ! mix.

if [[ -z $picture ]]; then
  build/tools/replay/olvane-replay samples/demo.jsonl --video-in video/cam.mp4 --video-out video/out.mp4
  exit 0
fi
build/tools/replay/olvane-replay samples/demo.jsonl --video-in video/cam.mp4 --video-out video/out.mp4 \
  --out video/frames
# Half size and every second frame keep the picture well under a megabyte.
mkdir -p video/small
gst-launch-1.0 -q multifilesrc location=video/frames/port1-%06d.png start-index=1 \
  caps=image/png,framerate=25/1 ! pngdec ! videoconvert ! videoscale ! video/x-raw,width=352,height=288 ! \
  videoconvert ! pngenc ! multifilesink location=video/small/%03d.png
build/tools/replay/olvane-animation "$picture" 80 $(ls video/small/*.png | awk 'NR % 2 == 1')
echo "video-demo: $picture"

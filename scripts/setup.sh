#!/usr/bin/env bash
# Installs the Debian 12 packages that one kind of work needs, when they are missing.
# Quiet and quick when everything is there already.
#   scripts/setup.sh [GROUP ...]   groups: main (default), test, fuzz, bench, windows, format
# Each group holds only what its command needs on top of main: the main job builds and runs the
# replay tool and the GStreamer element (GStreamer's libraries, its check library among them, its
# command-line tools, and the plugin sets that decode and encode videos); the tests add GoogleTest;
# fuzzing adds clang and libFuzzer's runtime; the benchmarks add Google Benchmark, Cairo and the
# text overlay element GStreamer keeps with its X plugins (a peer of the element); the
# Windows build adds MinGW-w64, Wine, and llvm-dlltool, lld-link and clang for the MSVC import
# library and the client built in the platform compiler's ABI; the formatting check adds clang-format.
set -euo pipefail

main=(
  g++ cmake ninja-build pkg-config
  libfreetype-dev libfontconfig-dev fontconfig libpng-dev libgdk-pixbuf-2.0-dev libjsoncpp-dev rapidjson-dev libicu-dev
  fonts-dejavu-core fonts-wqy-microhei fonts-wqy-zenhei
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav
  gstreamer1.0-tools
)
# gstreamer1.0-tools: gst-launch-1.0 for scripts/video-demo.sh and the README's video commands
# after scripts/demo.sh, gst-inspect-1.0 for the element tests and the install check.
test=(googletest libgtest-dev libgmock-dev)
fuzz=(clang libclang-rt-14-dev)
bench=(libbenchmark-dev libcairo2-dev gstreamer1.0-x)
windows=(g++-mingw-w64-x86-64 wine64 llvm lld clang)
format=(clang-format)

groups=("$@")
((${#groups[@]})) || groups=(main)
packages=("${main[@]}")
for g in "${groups[@]}"; do
  case $g in
    main) ;;
    test) packages+=("${test[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    format) packages+=("${format[@]}") ;;
    *) echo "setup: unknown group '$g' (main, test, fuzz, bench, windows, format)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

#!/usr/bin/env bash
# Builds Olvane, installs it into a temporary prefix, and builds and runs a tiny client against the
# installed copy twice: once found with find_package(olvane), once with pkg-config. Each client must
# load every Olvane library from the prefix, with no LD_LIBRARY_PATH; so must the GStreamer plugin.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh test
cmake --preset default >/dev/null
cmake --build --preset default

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install build --prefix "$prefix" >/dev/null
unset LD_LIBRARY_PATH

# Fails unless bin loads Olvane's libraries (those its name pattern matches), every one from the
# prefix.
check_loaded_from_prefix() {
  local what=$1 bin=$2 pattern=$3
  local libs
  libs=$(ldd "$bin" | grep -E "$pattern" || true)
  if [[ -z $libs ]] || grep -v -F "=> $prefix/" <<<"$libs"; then
    echo "check-install: $what does not load Olvane from $prefix:" >&2
    echo "$libs" >&2
    exit 1
  fi
}

# Runs a client and checks where its Olvane libraries were loaded from.
run_client() {
  local how=$1 bin=$2
  echo "check-install: $how client"
  check_loaded_from_prefix "$how client" "$bin" 'lib(olvane|olvane-win32|quillet|qvconfigsdk)\.so'
  "$bin"
}

cmake -S tests/install -B "$work/cmake-client" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-client" >/dev/null
run_client find_package "$work/cmake-client/install_client"

pcdir=$(dirname "$(find "$prefix" -name olvane.pc -print -quit)")
export PKG_CONFIG_PATH=$pcdir
libdir=$(pkg-config --variable=libdir olvane)
# shellcheck disable=SC2046  # pkg-config's flags are meant to split
g++ -std=c++20 tests/install/Client.cpp $(pkg-config --cflags olvane) -o "$work/pc-client" \
  $(pkg-config --libs olvane) -Wl,-rpath,"$libdir"
run_client pkg-config "$work/pc-client"

# The GStreamer plugin: installed in the prefix's plugin folder, loading Olvane from the prefix.
echo "check-install: GStreamer plugin"
plugin=$(find "$prefix" -path '*/gstreamer-1.0/libgstolvane.so' -print -quit)
[[ -n $plugin ]] || { echo "check-install: libgstolvane.so is not installed" >&2; exit 1; }
check_loaded_from_prefix "the plugin" "$plugin" 'lib(olvane|olvane-win32)\.so'
GST_PLUGIN_PATH=$(dirname "$plugin") GST_REGISTRY=$work/registry.bin gst-inspect-1.0 olvaneoverlay >/dev/null
echo "check-install: passed"

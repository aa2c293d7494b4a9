#!/usr/bin/env bash
# The Windows x64 build, tested under Wine: installs MinGW-w64 and Wine when missing, builds
# JsonCpp (Debian's source package of the version libjsoncpp-dev has) and GoogleTest (the
# sources Debian's googletest package installs) for Windows once into build-windows/deps, then
# configures, builds and runs the test suite through Wine.
#   scripts/windows.sh            build and test (build-windows/), then check the Windows SDK
#                                 that `cmake --install` lays out and make its ZIP
#   scripts/windows.sh --build    build only
#   scripts/windows.sh --deps     the dependencies only
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

mode=test
case "${1:-}" in
  "") ;;
  --build) mode=build ;;
  --deps) mode=deps ;;
  *) echo "usage: scripts/windows.sh [--build|--deps]" >&2; exit 2 ;;
esac

scripts/setup.sh test windows
deps=$root/build-windows/deps
prefix=$deps/prefix
toolchain=$root/cmake/toolchains/mingw-w64-x86_64.cmake
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-6}

# The version of libjsoncpp-dev, from the source package it was built from.
jsoncpp_source=$(dpkg-query -W -f='${source:Package}' libjsoncpp-dev)
jsoncpp_version=$(dpkg-query -W -f='${source:Version}' libjsoncpp-dev)
stamp=$prefix/.jsoncpp-$jsoncpp_version

if [[ ! -e $stamp ]]; then
  echo "windows: JsonCpp $jsoncpp_version for Windows" >&2
  # apt with a private list of sources and its own state and cache: the machine's lists stay as
  # they are. The source entries are the machine's own Debian entries, as deb-src.
  apt=$deps/apt
  rm -rf "$apt" "$deps/jsoncpp-src" "$deps/jsoncpp-build"
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$deps/jsoncpp-src"
  if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /debian-archive-keyring/ && !/security/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
      /etc/apt/sources.list.d/*.sources >"$apt/sources.list.d/debian.sources"
  fi
  if [[ -e /etc/apt/sources.list ]]; then
    sed -n 's/^deb \(.*debian[^ ]* [a-z]*\( main\| [a-z]* main\).*\)$/deb-src \1/p' /etc/apt/sources.list |
      grep -v security >"$apt/sources.list" || true
  fi
  aptopts=(-q -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/sources.list.d"
           -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o APT::Sandbox::User=root)
  apt-get "${aptopts[@]}" update >/dev/null
  (cd "$deps/jsoncpp-src" && apt-get "${aptopts[@]}" source --download-only "$jsoncpp_source=$jsoncpp_version" >/dev/null)
  # With Debian's patches applied where dpkg-source is there; the upstream tarball alone otherwise.
  if command -v dpkg-source >/dev/null; then
    (cd "$deps/jsoncpp-src" && dpkg-source --no-check -x ./*.dsc tree >/dev/null)
  else
    tarball=$(ls "$deps"/jsoncpp-src/*.orig.tar.* | head -n 1)
    mkdir -p "$deps/jsoncpp-src/tree"
    tar -xf "$tarball" -C "$deps/jsoncpp-src/tree" --strip-components=1
  fi
  cmake -S "$deps/jsoncpp-src/tree" -B "$deps/jsoncpp-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_TESTS=OFF \
    -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF \
    -DJSONCPP_WITH_CMAKE_PACKAGE=ON -DCMAKE_POSITION_INDEPENDENT_CODE=OFF >/dev/null
  cmake --build "$deps/jsoncpp-build" -j "$jobs" >/dev/null
  cmake --install "$deps/jsoncpp-build" >/dev/null
  touch "$stamp"
fi

gtest_version=$(dpkg-query -W -f='${Version}' googletest)
stamp=$prefix/.googletest-$gtest_version
if [[ ! -e $stamp ]]; then
  echo "windows: GoogleTest $gtest_version for Windows" >&2
  rm -rf "$deps/googletest-build"
  cmake -S /usr/src/googletest -B "$deps/googletest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=ON \
    -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$deps/googletest-build" -j "$jobs" >/dev/null
  cmake --install "$deps/googletest-build" >/dev/null
  touch "$stamp"
fi

# RapidJSON is headers alone, the same for every target: Debian's copy, where the cross build
# looks (the build machine's /usr/include is never on a Windows include path).
if [[ ! -e $prefix/include/rapidjson/document.h ]]; then
  mkdir -p "$prefix/include"
  cp -r /usr/include/rapidjson "$prefix/include/"
fi

[[ $mode == deps ]] && exit 0
if [[ $mode == build ]]; then
  cmake --preset windows >/dev/null
  exec cmake --build --preset windows
fi
# The first run makes the Wine prefix; doing it once here keeps parallel tests from racing to.
scripts/wine.sh cmd /c exit >/dev/null 2>&1 || true
cmake --workflow --preset windows

# The Windows SDK: installed into a temporary prefix, the two kinds of client (the platform
# compiler's ABI against lib/Olvane.lib, MinGW-w64 through the CMake package) built from that tree
# alone and run under Wine, then the ZIP of it (build-windows/package/).
sdk_work=$(mktemp -d)
trap 'rm -rf "$sdk_work"' EXIT
cmake --install build-windows --prefix "$sdk_work/sdk" >/dev/null
for required in bin/Olvane.dll bin/Quillet.dll bin/qvconfigsdk.dll lib/Olvane.lib lib/libOlvane.dll.a \
  include/olvane/Olvane.h include/win32/types.h lib/cmake/olvane/olvaneConfig.cmake; do
  [[ -e $sdk_work/sdk/$required ]] || { echo "windows: the SDK lacks $required" >&2; exit 1; }
done
echo "windows: clients built from the installed SDK"
cmake -S tests/msabi -B "$sdk_work/clients" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -Dolvane_DIR="$sdk_work/sdk/lib/cmake/olvane" >/dev/null
cmake --build "$sdk_work/clients" >/dev/null
ctest --test-dir "$sdk_work/clients" --output-on-failure
(cd build-windows && cpack --config CPackConfig.cmake >/dev/null)
ls build-windows/package/olvane-*-win64.zip

#!/usr/bin/env bash
# Runs a Windows program under Wine as the Windows tests and tools expect: Debian's wine64 loader
# (the package puts no command on the PATH), a Wine prefix of the project's own, no debug chatter,
# and code page 936 as the ANSI code page (Wine takes it from the locale).
#   scripts/wine.sh PROGRAM.exe [ARGS...]
# WINEPREFIX may be set to use another prefix; the first run creates it (some seconds).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
loader=$(command -v wine64 || true)
[[ -n $loader ]] || loader=/usr/lib/wine/wine64
[[ -x $loader ]] || { echo "wine.sh: no wine64 loader; run scripts/setup.sh windows" >&2; exit 2; }
export WINEPREFIX=${WINEPREFIX:-$root/build-windows/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

mkdir -p "$WINEPREFIX"
# Wine's null graphics driver: windows (hidden ones, for the component's GetWindowRect) can be
# made without a display, and nothing depends on one being there.
if [[ ! -e $WINEPREFIX/.olvane-null-driver ]]; then
  env LC_ALL=zh_CN.UTF-8 "$loader" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  # The desktop process that the prefix's first run started keeps the driver it found; only a
  # new session reads the setting, so this one is let end first.
  server=$(dirname "$loader")/wineserver
  [[ -x $server ]] || server=$(command -v wineserver || true)
  [[ -n $server ]] && "$server" -w
  touch "$WINEPREFIX/.olvane-null-driver"
fi
# Wine finds its fonts through fontconfig. fonts-wqy-zenhei is installed for the bitmap strikes of
# its Sharp face, which the engine names; its other two faces would take over Wine's choice for
# Chinese and monospaced text from Micro Hei, so Wine is shown the system's fonts without them
# (scripts/wine-fonts.conf), as the Linux layer chooses (docs/win32.md).
export FONTCONFIG_FILE=${FONTCONFIG_FILE:-$root/scripts/wine-fonts.conf}
exec env LC_ALL=zh_CN.UTF-8 "$loader" "$@"

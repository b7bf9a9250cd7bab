#!/usr/bin/env bash
# Cross-builds korvex-tool.exe, korvexctl.exe and the test programs that run on Windows for
# x86_64-w64-mingw32, with the Qt of tools/windows/qt.sh's cache, the same warnings as the Linux
# build and -Werror, in a build folder of its own (out/windows); a whole build then makes the
# installer and the portable zip (tools/windows/package.sh).
#
# Usage: tools/windows/build.sh [--dir out/NAME] [target ...]   (all targets when none is named)
#
# Installs what the Windows build, its tests and its installer need when a package is missing
# (MinGW-w64, Wine, NSIS, Xvfb, ...). Takes the machine-wide build lock (/tmp/korvex-build.lock)
# like tools/build.sh, and compiles at nice 19. The Qt cache must be current: tools/windows/qt.sh
# builds it (about an hour and a quarter on two cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir="$root/out/windows"
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) [[ "$2" = /* ]] && dir=$2 || dir="$root/$2"; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "build.sh: unknown option '$1' (try --help)" >&2; exit 64 ;;
    *) break ;;
  esac
done
targets=()
for t in "$@"; do targets+=(--target "$t"); done

# Compilers and the Windows runtime (wine64), the installer's tools (nsis, zip) and what the tests
# look with (unzip for the zip, xvfb, imagemagick for the screenshot, xdotool for the window).
"$root/tools/ensure-deps.sh" g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 nsis zip unzip xvfb xdotool \
  x11-utils imagemagick

if ! "$root/tools/windows/qt.sh" --check >/dev/null; then
  echo "build.sh: the Qt cache for Windows is missing or out of date; tools/windows/qt.sh builds it" >&2
  exit 1
fi
qt=$("$root/tools/windows/qt.sh" --path)

exec 9>/tmp/korvex-build.lock
if ! flock -n 9; then
  echo "build.sh: another build holds the build lock (/tmp/korvex-build.lock); waiting for it to finish" >&2
  flock 9
  echo "build.sh: lock taken, building" >&2
fi

# A folder configured with another Qt (the cache moved or was rebuilt) starts afresh.
if [ -f "$dir/CMakeCache.txt" ] && ! grep -qF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  "$dir/CMakeCache.txt"; then
  rm -rf -- "$dir"
fi
if [ ! -f "$dir/build.ninja" ]; then
  # Optimised like the Linux build, without debug information: the programs go into the installer
  # as they are built.
  nice -n 19 cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DKORVEX_WERROR=ON >/dev/null
fi
nice -n 19 cmake --build "$dir" -j2 "${targets[@]}"
# A whole build ends with the installer and the zip.
if ((${#targets[@]} == 0)); then
  nice -n 19 "$root/tools/windows/package.sh" --dir "$dir"
fi

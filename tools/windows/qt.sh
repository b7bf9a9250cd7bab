#!/usr/bin/env bash
# Builds the Qt 6.4.2 modules korvex-tool uses (qtbase: Core, Gui, Widgets, Test with the windows
# and offscreen platform plugins; qtserialport; qtsvg) for x86_64-w64-mingw32 with MinGW-w64's g++
# (posix threads), against Debian's own Qt 6.4.2 host tools (moc, rcc, uic), into a cache folder
# outside the tree. The project is then built with the cache's lib/cmake/Qt6/qt.toolchain.cmake.
#
# Usage: tools/windows/qt.sh [--check | --path | --key | --rebuild | --help]
#   (none)     builds the cache unless it is present and current; prints its path last
#   --check    exits 0 when the cache is present and current, 1 otherwise; builds nothing
#   --path     prints the cache path and nothing else
#   --key      prints the cache key (e.g. for a CI cache) and nothing else
#   --rebuild  builds the cache anew even when it is current
#
# Environment:
#   KORVEX_QT_MINGW       the cache folder (default ~/.cache/korvex-tool/qt-mingw-6.4.2)
#   KORVEX_QT_MINGW_JOBS  parallel compile jobs (default 2; the build runs at nice 19, idle I/O)
#   TMPDIR                where the temporary build folder goes (default /tmp; ~1.5 GB)
#
# The cache holds a stamp (.korvex-qt-mingw-stamp) with a key made of the Qt version, the configure
# flags, the module archives' sha256 sums and this script (its comment lines aside, so that editing
# a comment costs no rebuild); it is reused only while the key matches. The build goes into a
# sibling folder "<cache>.partial" and is renamed into place only once complete, so a run killed
# midway leaves nothing that looks like a cache (the next run clears what it left). Sources: qtbase
# from Debian's source archive (apt-get source qt6-base; a deb-src entry for Debian's main archive
# is added when none is configured), qtserialport and qtsvg from ../shared/third-party, checked
# against the sha256 sums in its README. A cold build takes about 40 minutes on two cores.
set -euo pipefail

qt_version=6.4.2
script=$(readlink -f "$0")
root=$(cd "$(dirname "$script")/../.." && pwd)
third_party="$root/../shared/third-party"
cache=${KORVEX_QT_MINGW:-$HOME/.cache/korvex-tool/qt-mingw-$qt_version}
jobs=${KORVEX_QT_MINGW_JOBS:-2}
stamp_name=.korvex-qt-mingw-stamp
partial_marker=.korvex-qt-mingw-partial

die() {
  echo "qt.sh: $*" >&2
  exit 1
}

mode=build
case "${1:-}" in
  "") ;;
  --check) mode=check ;;
  --path) mode=path ;;
  --key) mode=key ;;
  --rebuild) mode=rebuild ;;
  -h | --help)
    sed -n '2,/^set -euo/p' "$script" | sed '$d' | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  *) die "unknown option '$1' (try --help)" ;;
esac
[ $# -le 1 ] || die "one option at most (try --help)"

# The cache path ends up in CMake files: it must be absolute, and characters that CMake lists or
# strings treat specially are refused rather than half-handled.
case "$cache" in
  "") die "KORVEX_QT_MINGW is empty" ;;
  *[\;\"\\\$\`]* | *$'\n'*) die "cache path '$cache' holds a character CMake cannot take (; \" \\ \$ \` or a line break)" ;;
esac
cache=$(realpath -m -- "$cache")
[ "$cache" != / ] || die "the cache path cannot be /"
case "$cache/" in
  "$root"/*) die "the cache ($cache) must be outside the repository ($root)" ;;
esac
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || die "KORVEX_QT_MINGW_JOBS must be a positive number, not '$jobs'"

if [ "$mode" = path ]; then
  echo "$cache"
  exit 0
fi

# ---- what the build is made of (everything here is part of the cache key) --------------------

triple=x86_64-w64-mingw32
# qtbase: only the modules and plugins the project loads. tabletevent: Debian's source lacks
# src/3rdparty/wintab. direct2d stays on (turning it off breaks linking qwindows.dll in 6.4.2;
# Debian's MinGW-w64 has DirectWrite 3). freetype stays on: the offscreen plugin needs it.
# OpenGL goes off through INPUT_opengl (configure's -no-opengl): FEATURE_opengl=OFF alone leaves
# dynamic OpenGL on, and the windows plugin then wants a GL context class that is not built.
# Every third-party library is the bundled one: the MinGW sysroot has none of them.
qtbase_flags=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DFEATURE_gui=ON
  -DFEATURE_widgets=ON
  -DFEATURE_testlib=ON
  -DFEATURE_network=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_xml=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_concurrent=OFF
  -DFEATURE_printsupport=OFF
  -DINPUT_opengl=no
  -DFEATURE_vulkan=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_icu=OFF
  -DFEATURE_glib=OFF
  -DFEATURE_zstd=OFF
  -DFEATURE_system_zlib=OFF
  -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_png=OFF
  -DFEATURE_system_libb2=OFF
  -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_textmarkdownreader=OFF
)
module_flags=(
  -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
)
modules=(qtserialport qtsvg)

# The module archives' sha256 sums, from the README beside them (a table row: | file | sum |).
declare -A sums
if [ -r "$third_party/README.md" ]; then
  while IFS='|' read -r _ file sum _; do
    file=${file//[[:space:]]/}
    sum=${sum//[[:space:]]/}
    if [[ "$sum" =~ ^[0-9a-f]{64}$ ]]; then sums[$file]=$sum; fi
  done <"$third_party/README.md"
fi
archive_of() { echo "$1-everywhere-src-$qt_version.tar.xz"; }

key_text() {
  echo "qt $qt_version for $triple"
  echo "qtbase: ${qtbase_flags[*]}"
  echo "modules ${modules[*]}: ${module_flags[*]}"
  local m
  for m in "${modules[@]}"; do
    echo "$(archive_of "$m"): ${sums[$(archive_of "$m")]:-unknown}"
  done
  echo "script: $(grep -v '^[[:space:]]*\(#.*\)\{0,1\}$' "$script" | sha256sum | cut -d' ' -f1)"
}
key=$(key_text | sha256sum | cut -d' ' -f1)
if [ "$mode" = key ]; then
  echo "$key"
  exit 0
fi

cache_is_current() {
  [ -f "$cache/$stamp_name" ] && [ -f "$cache/lib/cmake/Qt6/qt.toolchain.cmake" ] &&
    grep -qx "key: $key" "$cache/$stamp_name"
}

if [ "$mode" = check ]; then
  if cache_is_current; then
    echo "qt.sh: the Qt $qt_version cache for Windows is current: $cache"
    exit 0
  fi
  echo "qt.sh: no current Qt $qt_version cache for Windows at $cache (tools/windows/qt.sh builds it)"
  exit 1
fi

# ---- one run at a time per cache; clear what a killed run left ----------------------------

mkdir -p -- "$(dirname -- "$cache")"
partial="$cache.partial"
log="$cache.log"
exec 9>"$cache.lock"
if ! flock -n 9; then
  echo "qt.sh: another run is building $cache; waiting for it"
  flock 9
fi

if [ "$mode" = build ] && cache_is_current; then
  echo "qt.sh: Qt $qt_version for Windows is current, reusing it"
  echo "$cache"
  exit 0
fi

# Only folders this script made are ever removed: the cache path may be set by hand, and a
# mistyped one must not cost the user a folder.
is_ours_or_absent() { # folder marker
  [ ! -e "$1" ] && [ ! -L "$1" ] && return 0
  [ -d "$1" ] && [ ! -L "$1" ] || return 1
  [ -f "$1/$2" ] || [ -z "$(ls -A -- "$1")" ]
}
is_ours_or_absent "$cache" "$stamp_name" ||
  die "$cache exists and is not a Qt cache made by this script; remove it or set KORVEX_QT_MINGW to another folder"
is_ours_or_absent "$partial" "$partial_marker" ||
  die "$partial exists and was not made by this script; remove it or set KORVEX_QT_MINGW to another folder"
rm -rf -- "$partial"
tmp=${TMPDIR:-/tmp}
for stale in "$tmp"/korvex-qt-mingw-build.*; do
  [ -f "$stale/$partial_marker" ] || continue
  pid=$(cat "$stale/$partial_marker" 2>/dev/null || true)
  [[ "$pid" =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null && continue
  echo "qt.sh: removing $stale, left by a run that did not finish"
  rm -rf -- "$stale"
done

start=$(date +%s)
build=$(mktemp -d "$tmp/korvex-qt-mingw-build.XXXXXX")
echo $$ >"$build/$partial_marker"
cleanup() {
  rm -rf -- "$build" "$partial"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
: >"$log"
echo "qt.sh: building Qt $qt_version for Windows into $cache (log: $log, build folder: $build)"

step() { echo "qt.sh: [$(date +%H:%M:%S)] $*"; }
# Runs a command with its output in the log; on failure shows the log's end.
logged() {
  echo "+ $*" >>"$log"
  if ! "$@" >>"$log" 2>&1; then
    echo "qt.sh: failed: $*" >&2
    echo "---- last lines of $log ----" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}
heavy=(nice -n 19)
command -v ionice >/dev/null && heavy+=(ionice -c3)

# ---- packages ------------------------------------------------------------------------------

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
pkgs=(cmake ninja-build perl xz-utils dpkg-dev qt6-base-dev qt6-base-dev-tools g++-mingw-w64-x86-64-posix)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  step "installing missing packages: ${missing[*]}"
  logged "${sudo_cmd[@]}" apt-get update -q
  logged env DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi
host_qt=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
case "$host_qt" in
  "$qt_version"+* | "$qt_version"-*) ;;
  *) die "Debian's Qt host tools are $host_qt; this script builds Qt $qt_version and needs the same version" ;;
esac

# ---- sources -------------------------------------------------------------------------------

[ -r "$third_party/README.md" ] || die "cannot read $third_party/README.md"
for m in "${modules[@]}"; do
  archive=$(archive_of "$m")
  [ -n "${sums[$archive]:-}" ] || die "$third_party/README.md gives no sha256 for $archive"
  [ -f "$third_party/$archive" ] || die "$third_party/$archive is missing"
  echo "${sums[$archive]}  $third_party/$archive" | sha256sum --quiet -c - ||
    die "$third_party/$archive does not match the sha256 in $third_party/README.md"
done

mkdir "$build/src"
if ! apt-get source --print-uris -q qt6-base >/dev/null 2>&1; then
  . /etc/os-release
  [ -n "${VERSION_CODENAME:-}" ] || die "cannot tell the Debian release from /etc/os-release"
  step "adding a deb-src entry for Debian's main archive (/etc/apt/sources.list.d/debian-src.sources)"
  printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" \
    "Suites: $VERSION_CODENAME $VERSION_CODENAME-updates" "Components: main" \
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
    "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
  logged "${sudo_cmd[@]}" apt-get update -q
fi
step "fetching qtbase's source (apt-get source qt6-base)"
(cd "$build/src" && logged apt-get source -q qt6-base)
qtbase_src=$(find "$build/src" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
[ -n "$qtbase_src" ] || die "apt-get source qt6-base unpacked no source folder"
grep -q "QT_REPO_MODULE_VERSION \"$qt_version\"" "$qtbase_src/.cmake.conf" ||
  die "the qtbase source in $qtbase_src is not Qt $qt_version"
for m in "${modules[@]}"; do
  tar -C "$build/src" -xJf "$third_party/$(archive_of "$m")"
done

# ---- build ---------------------------------------------------------------------------------

mkdir "$partial"
echo $$ >"$partial/$partial_marker"
# The compilers: the Qt toolchain file loads this one again for every project built with the cache.
toolchain="$partial/lib/cmake/korvex-mingw-w64-x86_64.cmake"
mkdir -p "$(dirname "$toolchain")"
cat >"$toolchain" <<EOF
# MinGW-w64 for 64-bit Windows, posix threads (Debian's g++-mingw-w64-x86-64-posix).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

step "configuring qtbase"
logged cmake -G Ninja -S "$qtbase_src" -B "$build/qtbase" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_INSTALL_PREFIX="$partial" "${qtbase_flags[@]}"
step "building qtbase ($jobs jobs; the long part)"
logged "${heavy[@]}" cmake --build "$build/qtbase" --parallel "$jobs"
logged cmake --install "$build/qtbase"
for m in "${modules[@]}"; do
  step "configuring and building $m"
  logged cmake -G Ninja -S "$build/src/$m-everywhere-src-$qt_version" -B "$build/$m" \
    -DCMAKE_TOOLCHAIN_FILE="$partial/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$partial" "${module_flags[@]}"
  logged "${heavy[@]}" cmake --build "$build/$m" --parallel "$jobs"
  logged cmake --install "$build/$m"
done

# The installed CMake files name the folder they were installed into (the toolchain file above,
# above all): point them at the final place. Binaries need nothing: the build is relocatable.
step "moving the build into place"
grep -rlIZF -- "$partial" "$partial" | FROM="$partial" TO="$cache" xargs -0 -r perl -pi -e 's/\Q$ENV{FROM}\E/$ENV{TO}/g'
if grep -rlIF -- "$partial" "$partial" >/dev/null; then
  die "some installed files still name $partial"
fi
{
  echo "Qt $qt_version for Windows ($triple), built by tools/windows/qt.sh on $(date -u +%Y-%m-%dT%H:%M:%SZ)"
  echo "qtbase source: $(basename "$qtbase_src"); host tools: qt6-base-dev-tools $host_qt"
  echo "compiler: $($triple-g++-posix --version | head -n 1)"
  key_text
  echo "key: $key"
} >"$partial/$stamp_name"
rm -f -- "$partial/$partial_marker"
rm -rf -- "$cache"
mv -T -- "$partial" "$cache"

took=$(($(date +%s) - start))
printf 'qt.sh: done in %dm%02ds; %s in %s\n' $((took / 60)) $((took % 60)) "$(du -sh -- "$cache" | cut -f1)" "$cache"
echo "$cache"

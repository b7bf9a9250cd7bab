#!/usr/bin/env bash
# Configures (once) and builds the given targets (all when none) in a build folder.
# Builds are serialised machine-wide with a lock, since the machine has two cores.
# Usage: tools/build.sh [--dir out/NAME] [--sanitize] [--package] [--werror] [target ...]
#   --werror  turns KORVEX_WERROR on in that build folder (compiler warnings fail the build); out/
#             always has it
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/out"
extra=()
werror=0
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir="$root/$2"; shift 2 ;;
    --sanitize) extra+=(-DKORVEX_SANITIZE=ON); shift ;;
    # The programs alone, as the Debian package ships them (tools/package.sh).
    --package) extra+=(-DCMAKE_BUILD_TYPE=Release -DKORVEX_BUILD_TESTS=OFF); shift ;;
    --werror) werror=1; shift ;;
    *) break ;;
  esac
done
# The default folder out/ is always built with the flags ./test.sh uses (warnings fail), so that
# ./run.sh, a build by hand and ./test.sh share every object instead of compiling it again.
[ "$dir" = "$root/out" ] && werror=1
targets=()
for t in "$@"; do targets+=(--target "$t"); done
exec 9>/tmp/korvex-build.lock
if ! flock -n 9; then
  echo "tools/build.sh: another build holds the build lock (/tmp/korvex-build.lock); waiting for it to finish" >&2
  flock 9
  echo "tools/build.sh: lock taken, building" >&2
fi
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
fi
if [ "$werror" = 1 ] && ! grep -q '^KORVEX_WERROR:BOOL=ON' "$dir/CMakeCache.txt"; then
  cmake -S "$root" -B "$dir" -DKORVEX_WERROR=ON >/dev/null
fi
cmake --build "$dir" -j2 "${targets[@]}"

#!/usr/bin/env bash
# Builds everything and runs every test through CTest; non-zero on any failure.
#   ./test.sh             the normal build in out/
#   ./test.sh --sanitize  an AddressSanitizer + UndefinedBehaviorSanitizer build in out/sanitize
set -euo pipefail
cd "$(dirname "$0")"
tools/ensure-deps.sh
tools/check-format.sh
dir=out
args=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=out/sanitize
  args=(--dir out/sanitize --sanitize)
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
tools/build.sh --werror "${args[@]}"
ctest --test-dir "$dir" --output-on-failure -j2

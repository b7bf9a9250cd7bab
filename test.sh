#!/usr/bin/env bash
# Builds everything and runs every test through CTest; non-zero on any failure.
#   ./test.sh             the normal build in out/: formatting, the naming rule, every test
#   ./test.sh --fast      the same without the tests that run in real time (label "slow": link drills,
#                         concurrency drill, end-to-end download, link simulator, point report)
#   ./test.sh --sanitize  an AddressSanitizer + UndefinedBehaviorSanitizer build in out/sanitize
set -euo pipefail
cd "$(dirname "$0")"
tools/ensure-deps.sh
tools/check-format.sh
dir=out
args=()
ctest_args=()
case "${1:-}" in
  --sanitize)
    dir=out/sanitize
    args=(--dir out/sanitize --sanitize)
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # The busy-line drill holds the link to wall-clock bounds with another device chattering every
    # few ms; under the sanitizers' slowdown it measures the instrumentation, not the link. It runs
    # in the plain suite.
    ctest_args=(-E '^tst_drill_busy_line$')
    ;;
  --fast) ctest_args=(-LE slow) ;;
  "") ;;
  *) echo "test.sh: unknown option '$1' (--fast, --sanitize)" >&2; exit 64 ;;
esac
tools/build.sh --werror "${args[@]}"
[ "$dir" = out ] && tools/check-names.py "$dir"
status=0
ctest --test-dir "$dir" --output-on-failure -j2 "${ctest_args[@]}" || status=$?
# What was skipped, and why (CTest shows a test program as skipped only when all of it was).
grep -hE '^SKIP +: ' "$dir/Testing/Temporary/LastTest.log" 2>/dev/null | sed 's/^SKIP *: /skipped: /' | sort -u || true
exit "$status"

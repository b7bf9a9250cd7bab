#!/usr/bin/env bash
# Builds the libFuzzer targets in out/fuzz (clang, ASan + UBSan) and runs each for SECONDS, two at a
# time on the two cores. New inputs go to fuzz/corpus-work/<target> (not in git); the seeds in
# fuzz/corpus/<target> are only read. A finding is kept as out/fuzz/findings/<target>-crash-...;
# the run then ends non-zero. Prints one line of figures per target.
#   ./fuzz/run.sh [--no-build] SECONDS [target ...]   targets: xif snvt project datafile link (default all)
# --no-build runs the targets as last built (while another build holds the machine's build lock).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_first=1
if [ "${1:-}" = "--no-build" ]; then build_first=0; shift; fi
seconds=${1:?usage: fuzz/run.sh [--no-build] SECONDS [target ...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(xif snvt project datafile link)
build="$root/out/fuzz"

"$root/tools/ensure-deps.sh" clang libclang-rt-14-dev
[ $build_first = 1 ] || [ -x "$build/fuzz_link" ] || { echo "fuzz/run.sh: nothing built yet in $build" >&2; exit 2; }
[ $build_first = 0 ] || (
  # One build at a time on this machine, as tools/build.sh does.
  exec 9>/tmp/korvex-build.lock
  flock 9
  if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -G Ninja >/dev/null
  fi
  cmake --build "$build" -j2
)

# Largest input tried per target: a big real XIF or project table is a few kilobytes.
declare -A max_len=([xif]=16384 [snvt]=8192 [project]=16384 [datafile]=4096 [link]=2048)
mkdir -p "$build/logs" "$build/findings"
# The harnesses write their scratch files here; memory is faster than the disk.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
# A smaller quarantine keeps a long run of the allocation-heavy text parsers under the memory limit;
# freed memory is still poisoned and reuse of it still caught for a while. (What still grows over a
# run is the sanitizer's store of allocation stacks: the harnesses themselves keep a flat size.)
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64:malloc_context_size=10}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

fixtures=${KORVEX_FIXTURES_DIR:-$(sed -n 's/^KORVEX_FIXTURES_DIR:INTERNAL=//p' "$root/out/CMakeCache.txt" 2>/dev/null || true)}
fixtures=${fixtures%%:*}

run_one() {
  local t=$1 work="$root/fuzz/corpus-work/$1"
  local extra=()
  mkdir -p "$work"
  # The real devices' XIF files kept outside the repository are read too when present (never copied
  # in): KORVEX_FIXTURES_DIR, or the folder the normal build in out/ found for the tests.
  if [ "$t" = xif ] && [ -n "$fixtures" ] && [ -d "$fixtures/xif" ]; then extra+=("$fixtures/xif"); fi
  # Findings of an earlier run are kept apart, so the figures count this run's own.
  mkdir -p "$build/findings/earlier"
  find "$build/findings" -maxdepth 1 -name "$t-*" -exec mv -t "$build/findings/earlier" {} +
  local dict=()
  [ -f "$root/fuzz/dict/$t.dict" ] && dict=(-dict="$root/fuzz/dict/$t.dict")
  "$build/fuzz_$t" -max_total_time="$seconds" -max_len="${max_len[$t]}" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 "${dict[@]}" -artifact_prefix="$build/findings/$t-" \
    "$work" "$root/fuzz/corpus/$t" "${extra[@]}" >"$build/logs/$t.log" 2>&1 || true
}

pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  # Two at a time: wait for the older one before starting a third.
  if [ ${#pids[@]} -ge 2 ]; then
    wait "${pids[0]}"
    pids=("${pids[@]:1}")
  fi
done
wait

status=0
printf '%-9s %14s %10s %8s %8s %s\n' target executions exec/s cov features findings
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  found=$(ls "$build/findings" | grep -c "^$t-" || true)
  printf '%-9s %14s %10s %8s %8s %s\n' "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$found"
  if grep -qE 'ERROR: (libFuzzer|AddressSanitizer|UndefinedBehaviorSanitizer)|runtime error|\*\*\* ' "$log"; then
    echo "  finding: see $log"
    status=1
  fi
done
exit $status

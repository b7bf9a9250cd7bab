#!/usr/bin/env bash
# Tests the Windows build (tools/windows/build.sh) under Wine, in a scratch Wine prefix with one
# persistent wineserver:
#   tests       every Windows test program, offscreen, with a time limit each (run_wine_tests.py);
#   parity      korvexctl.exe's data files, project files, dumps and point lists of the example
#               project and of a project per XIF file (examples and real devices), byte for byte
#               those of the Linux korvexctl;
#   serial      korvexctl.exe over a Wine COM port linked to korvex-sim's pseudo-terminal: download,
#               discover, restart, and a simulator that goes away;
#   screenshot  korvex-tool.exe in a real window (the windows platform) on Xvfb, saved as
#               out/windows/screenshot.png;
#   installer   the installer run silently, the installed korvexctl.exe used, the uninstaller run
#               silently and everything gone again; the portable zip unpacked and used.
#
# Usage: tools/windows/test.sh [--dir out/windows] [-R REGEX] [STEP ...]   (all steps when none)
#   -R REGEX  only the test programs whose names match
#
# The Linux korvexctl and korvex-sim (out/bin) are built first when missing. Long CPU work runs at
# nice 19; the serial step runs at normal priority, since the link keeps real time.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir="$root/out/windows"
regex=()
steps=()
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) [[ "$2" = /* ]] && dir=$2 || dir="$root/$2"; shift 2 ;;
    -R) regex=(-R "$2"); shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
    tests | parity | serial | screenshot | installer) steps+=("$1"); shift ;;
    *) echo "test.sh: unknown argument '$1' (try --help)" >&2; exit 64 ;;
  esac
done
((${#steps[@]})) || steps=(tests parity serial screenshot installer)
say() { echo "test.sh: $*"; }

[ -f "$dir/bin/korvexctl.exe" ] || { echo "test.sh: no Windows build in $dir (tools/windows/build.sh)" >&2; exit 1; }
if [ ! -x "$root/out/bin/korvexctl" ] || [ ! -x "$root/out/bin/korvex-sim" ]; then
  "$root/tools/build.sh" korvexctl korvex-sim
fi
linux_korvexctl=$root/out/bin/korvexctl
qt=$("$root/tools/windows/qt.sh" --path)
version=$(sed -n 's/^project(korvex-tool VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

# ---- the Wine prefix ----------------------------------------------------------------------------

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
winpath() { echo "Z:$(readlink -f "$1" | tr / '\\')"; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvex-windows-test.XXXXXX")
export WINEPREFIX=$scratch/prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko (they would be offered in a dialog); nothing else of Wine's is changed.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The programs find Qt and MinGW-w64's runtime where they are, as a Windows PATH.
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
export WINEPATH="$(winpath "$qt/bin");$(winpath "$gcc_dir");$(winpath /usr/x86_64-w64-mingw32/lib)"
background=()
cleanup() {
  local pid
  for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$wineserver" -k 2>/dev/null || true
  rm -rf -- "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The prefix's services start with its first program and keep its output streams: all on /dev/null.
# wineserver wants the prefix's folder to be there.
mkdir -p "$WINEPREFIX"
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" wineboot -i </dev/null >/dev/null 2>&1
# Runs a Windows program with a time limit; a program over it is stopped with its whole prefix
# (wineserver -k) and the server started again. Output goes where the caller sends it.
wine_run() { # SECONDS PROGRAM ARGS...
  local limit=$1 pid code=0
  shift
  "$wine" "$@" </dev/null &
  pid=$!
  if ! timeout "$limit" tail --pid="$pid" -f /dev/null; then
    "$wineserver" -k
    wait "$pid" 2>/dev/null || true
    "$wineserver" -p </dev/null >/dev/null 2>&1
    return 124
  fi
  wait "$pid" || code=$?
  return "$code"
}

results=()
record() { # STEP OUTCOME
  results+=("$(printf '%-11s %s' "$1" "$2")")
}
failures=0
check() { # DESCRIPTION COMMAND... : runs it and counts a failure
  local what=$1 output
  shift
  if output=$("$@" 2>&1); then
    return 0
  fi
  failures=$((failures + 1))
  echo "FAIL: $what"
  printf '%s\n' "$output" | head -n 30 | sed 's/^/    /'
  return 1
}

# ---- tests --------------------------------------------------------------------------------------

step_tests() {
  say "the test programs under Wine"
  nice -n 19 python3 "$root/tools/windows/run_wine_tests.py" "$dir" "${regex[@]}"
}

# ---- parity -------------------------------------------------------------------------------------

# The same commands on both sides, each in its own folder: linux/ with out/bin/korvexctl, windows/
# with korvexctl.exe under Wine. One XIF file per project, imported into a device of a new project.
parity_side() { # SIDE
  local side=$1 folder=$scratch/parity/$1 example=$root/Projects/example
  mkdir -p "$folder/example"
  cp "$example".{prj,sg1,sg2,sg3} "$folder/example/"
  cp "$root/SNVT.csv" "$folder/"
  cd "$folder"
  run() { # one korvexctl command; its stdout into the file named by OUT when set
    local out=${OUT:-/dev/null}
    if [ "$side" = linux ]; then
      "$linux_korvexctl" "$@" >"$out" 2>>"$folder/errors.txt"
    else
      wine_run 120 "$dir/bin/korvexctl.exe" "$@" >"$out" 2>>"$folder/errors.txt"
    fi
  }
  run build example/example.prj
  OUT=example/dump.txt run dump example/example.dat
  run export-points example/example.prj -o example/points.csv
  local xif project
  for xif in "$root"/examples/xif/*.xif "$root"/../shared/fixtures/xif/*.xif; do
    [ -f "$xif" ] || continue
    project=$(basename "$xif" .xif)
    mkdir -p "$project"
    { head -n 8 "$example.sg1"; printf '\r\nDevice\r\n\r\n\r\n\r\n2\r\n3\r\nimported\r\n'; } >"$project/site.sg1"
    { head -n 13 "$example.sg2"; for _ in $(seq 13); do printf '\r\n'; done; } >"$project/site.sg2"
    { head -n 20 "$example.sg3"; for _ in $(seq 20); do printf '\r\n'; done; } >"$project/site.sg3"
    cp "$example.prj" "$project/site.prj"
    cp "$xif" "$project/device.xif"
    run import-xif "$project/site.prj" --device Device --accept-pid --snvt SNVT.csv "$project/device.xif"
    run accept "$project/site.prj" --start 1
    run build "$project/site.prj"
    OUT=$project/dump.txt run dump "$project/site.dat"
    run export-points "$project/site.prj" -o "$project/points.csv"
    rm "$project/device.xif"
  done
  # The Windows console ends its lines with CR LF: the dumps are compared as text.
  for f in */dump.txt; do sed -i 's/\r$//' "$f"; done
  rm -f errors.txt
}

step_parity() {
  say "korvexctl.exe against the Linux korvexctl"
  rm -rf "$scratch/parity"
  (parity_side linux) || { echo "FAIL: the Linux side"; return 1; }
  (parity_side windows) || { echo "FAIL: the Windows side"; cat "$scratch/parity/windows/errors.txt" 2>/dev/null; return 1; }
  local files
  files=$(cd "$scratch/parity/linux" && find . -type f | sort)
  [ -n "$files" ] || { echo "FAIL: nothing was made"; return 1; }
  if ! diff -r "$scratch/parity/linux" "$scratch/parity/windows" >"$scratch/parity.diff"; then
    echo "FAIL: the files differ"
    head -n 40 "$scratch/parity.diff"
    return 1
  fi
  say "$(echo "$files" | wc -l) files the same, among them $(echo "$files" | grep -c '\.dat$') data files"
}

# ---- serial -------------------------------------------------------------------------------------

# korvex-sim on a pseudo-terminal; its name linked as COM5 in the prefix. Prints the pty's path.
start_sim() { # LOG RECEIVED ARGS...
  local log=$1 received=$2 port="" tries
  shift 2
  : >"$log.port"
  "$root/out/bin/korvex-sim" --save-config "$received" "$@" >"$log.port" 2>"$log" </dev/null &
  background+=($!)
  sim_pid=$!
  for tries in $(seq 50); do
    port=$(head -n 1 "$log.port")
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || return 1
  ln -sfn "$port" "$WINEPREFIX/dosdevices/com5"
}

step_serial() {
  say "korvexctl.exe on COM5, linked to korvex-sim's pseudo-terminal"
  local folder=$scratch/serial
  mkdir -p "$folder"
  failures=0
  cd "$folder"
  cp "$root"/Projects/example.{prj,sg1,sg2,sg3} .
  "$linux_korvexctl" build example.prj >/dev/null
  start_sim "$folder/sim.log" "$folder/received.dat" --baud 19200 ||
    { echo "FAIL: korvex-sim did not start"; return 1; }
  check "download over COM5 (exit code)" wine_run 180 "$dir/bin/korvexctl.exe" download --port COM5 example.dat
  check "the simulator received the data file" cmp example.dat received.dat
  check "restart over COM5" wine_run 120 "$dir/bin/korvexctl.exe" restart --port COM5
  kill "$sim_pid"
  wait "$sim_pid" 2>/dev/null || true
  start_sim "$folder/sim2.log" "$folder/received2.dat" --baud 115200 --service-pin-after 1500 ||
    { echo "FAIL: korvex-sim did not start again"; return 1; }
  discovered() {
    wine_run 120 "$dir/bin/korvexctl.exe" discover --port COM5 --timeout 20 --json >discovered.json &&
      grep -q '"neuronId"' discovered.json
  }
  check "discover over COM5" discovered
  # The far side goes away in the middle of a download: the port is reported gone (exit 2).
  kill "$sim_pid"
  wait "$sim_pid" 2>/dev/null || true
  start_sim "$folder/sim3.log" "$folder/received3.dat" --baud 19200 ||
    { echo "FAIL: korvex-sim did not start a third time"; return 1; }
  (sleep 1.5 && kill "$sim_pid") &
  local code=0
  wine_run 120 "$dir/bin/korvexctl.exe" download --port COM5 example.dat >gone.out 2>gone.err || code=$?
  check "a simulator gone midway ends the download with exit 2 (was $code)" test "$code" = 2
  check "... naming the port" grep -q "COM5" gone.err
  ((failures == 0))
}

# ---- screenshot ---------------------------------------------------------------------------------

step_screenshot() {
  say "korvex-tool.exe in a window on Xvfb"
  local display=:47 shot=$dir/screenshot.png window="" tries
  Xvfb "$display" -screen 0 1280x960x24 -nolisten tcp >/dev/null 2>&1 &
  background+=($!)
  local xvfb=$!
  sleep 1
  cp "$root"/Projects/example.{prj,sg1,sg2,sg3} "$scratch/"
  DISPLAY=$display "$wine" "$dir/bin/korvex-tool.exe" --open "$(winpath "$scratch/example.prj")" \
    </dev/null >"$scratch/window.log" 2>&1 &
  local tool=$!
  for tries in $(seq 60); do
    window=$(DISPLAY=$display xdotool search --name "KORVEX Tool" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 1
  done
  if [ -z "$window" ]; then
    echo "FAIL: no window appeared"
    cat "$scratch/window.log"
    return 1
  fi
  sleep 3
  DISPLAY=$display import -window root "$shot"
  DISPLAY=$display xdotool key --window "$window" ctrl+q
  if ! timeout 20 tail --pid="$tool" -f /dev/null; then
    "$wineserver" -k
    "$wineserver" -p </dev/null >/dev/null 2>&1
  fi
  kill "$xvfb" 2>/dev/null || true
  say "saved $shot ($(identify -format '%wx%h' "$shot"))"
}

# ---- installer ----------------------------------------------------------------------------------

step_installer() {
  local setup=$dir/korvex-tool-$version-setup.exe zip=$dir/korvex-tool-$version-windows-x64.zip
  [ -f "$setup" ] && [ -f "$zip" ] || { echo "FAIL: $setup or $zip is missing (tools/windows/package.sh)"; return 1; }
  say "the installer, silently: $(basename "$setup") ($(du -h "$setup" | cut -f1))"
  failures=0
  local drive=$WINEPREFIX/drive_c target=$WINEPREFIX/drive_c/KORVEX
  local before=$scratch/drive-before.txt after=$scratch/drive-after.txt
  # What the machine held before, to compare with what the uninstaller leaves.
  (cd "$drive" && find . -path ./users -prune -o -path ./windows -prune -o -print | sort) >"$before"
  "$wine" reg export 'HKEY_LOCAL_MACHINE\Software\Classes' "$(winpath "$scratch/classes-before.reg")" >/dev/null 2>&1
  # Nothing from the build folders may help the installed programs: an empty WINEPATH.
  WINEPATH="" check "setup.exe /S exits 0" wine_run 180 "$setup" /S '/D=C:\KORVEX'
  check "the programs are installed" test -f "$target/korvex-tool.exe" -a -f "$target/korvexctl.exe" \
    -a -f "$target/Qt6Core.dll" -a -f "$target/platforms/qwindows.dll" -a -f "$target/SNVT.csv" \
    -a -f "$target/examples/project/example.prj" -a -f "$target/uninstall.exe"
  check "a Start-menu entry" test -f "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/KORVEX Tool/KORVEX Tool.lnk"
  check ".prj files open in the tool" bash -c "'$wine' reg query 'HKLM\\Software\\Classes\\KorvexTool.Project\\shell\\open\\command' | grep -q 'korvex-tool.exe'"
  check "the installed korvexctl.exe --version" bash -c "WINEPATH= '$wine' 'C:\\KORVEX\\korvexctl.exe' --version </dev/null | tr -d '\\r' | grep -qx 'korvexctl $version'"
  # A user's copy of the installed example, built with the installed program, as on Linux.
  local work=$drive/users/Public/korvex-example
  mkdir -p "$work"
  cp "$target"/examples/project/example.{prj,sg1,sg2,sg3} "$work/"
  check "a build of the installed example" bash -c "cd '$work' && WINEPATH= '$wine' 'C:\\KORVEX\\korvexctl.exe' build example.prj </dev/null >/dev/null"
  mkdir -p "$scratch/linux-example"
  cp "$root"/Projects/example.{prj,sg1,sg2,sg3} "$scratch/linux-example/"
  "$linux_korvexctl" build "$scratch/linux-example/example.prj" >/dev/null
  check "... the same data file as on Linux" cmp "$scratch/linux-example/example.dat" "$work/example.dat"
  # A project of one device without NVs, made from the example's files as parity_side does.
  local example=$target/examples/project/example
  { head -n 8 "$example.sg1"; printf '\r\nDevice\r\n\r\n\r\n\r\n2\r\n3\r\nimported\r\n'; } >"$work/site.sg1"
  { head -n 13 "$example.sg2"; for _ in $(seq 13); do printf '\r\n'; done; } >"$work/site.sg2"
  { head -n 20 "$example.sg3"; for _ in $(seq 20); do printf '\r\n'; done; } >"$work/site.sg3"
  cp "$example.prj" "$work/site.prj"
  check "an import with the installed SNVT.csv (none in the working folder)" bash -c "cd '$work' &&
    WINEPATH= '$wine' 'C:\\KORVEX\\korvexctl.exe' import-xif site.prj --device Device --accept-pid \
    'C:\\KORVEX\\examples\\xif\\room_controller.xif' </dev/null >/dev/null"
  rm -rf "$work"

  # The uninstaller copies itself away and runs from there: wait for the folder to go.
  check "uninstall.exe /S exits 0" wine_run 120 "$target/uninstall.exe" /S
  local tries
  for tries in $(seq 60); do
    [ -e "$target" ] || break
    sleep 1
  done
  sleep 2
  check "the installation folder is gone" test ! -e "$target"
  (cd "$drive" && find . -path ./users -prune -o -path ./windows -prune -o -print | sort) >"$after"
  check "nothing installed is left" diff "$before" "$after"
  "$wine" reg export 'HKEY_LOCAL_MACHINE\Software\Classes' "$(winpath "$scratch/classes-after.reg")" >/dev/null 2>&1
  check "the registry's file types are as before" cmp "$scratch/classes-before.reg" "$scratch/classes-after.reg"
  check "no uninstall entry is left" bash -c "! '$wine' reg query 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\korvex-tool' >/dev/null 2>&1"

  say "the portable zip: $(basename "$zip") ($(du -h "$zip" | cut -f1))"
  local portable=$drive/portable
  mkdir -p "$portable"
  unzip -q "$zip" -d "$portable"
  check "korvexctl.exe from the unpacked zip" bash -c "WINEPATH= '$wine' 'C:\\portable\\korvex-tool-$version\\korvexctl.exe' --version </dev/null | tr -d '\\r' | grep -qx 'korvexctl $version'"
  rm -rf "$portable"
  ((failures == 0))
}

# ---- all ----------------------------------------------------------------------------------------

start=$(date +%s)
status=0
for step in "${steps[@]}"; do
  began=$(date +%s)
  if ("step_$step"); then
    record "$step" "passed ($(($(date +%s) - began)) s)"
  else
    record "$step" "FAILED ($(($(date +%s) - began)) s)"
    status=1
  fi
done
echo
echo "Windows build under Wine ($(wine64 --version 2>/dev/null || "$wine" --version)):"
printf '  %s\n' "${results[@]}"
echo "  total       $(($(date +%s) - start)) s"
exit "$status"

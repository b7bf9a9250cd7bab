#!/usr/bin/env bash
# The desktop tool's command line as a shell or a file manager gives it, before any window: the
# project named as the one argument (the desktop entry's "korvex-tool %f") or by --open, what is
# refused (exit 64), and a display that is named but cannot be reached (exit 3, not Qt's abort).
# Usage: command_line.sh KORVEX_TOOL SOURCE_DIR
set -uo pipefail
tool=$1
source=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config
mkdir -p "$HOME"
cd "$scratch" || exit 1
cp "$source"/Projects/example.* "$scratch/"
failures=0
passes=0
fail() {
  failures=$((failures + 1))
  echo "FAIL: $1"
  [ -n "${2:-}" ] && printf '%s\n' "$2" | head -n 20 | sed 's/^/    /'
}

# Refused command lines: arguments | exit code | text standard error must hold.
while IFS='|' read -r arguments code text; do
  [ -z "$arguments" ] && continue
  eval "set -- $arguments"
  errors=$(QT_QPA_PLATFORM=offscreen "$tool" "$@" 2>&1 >/dev/null)
  status=$?
  if [ "$status" != "$code" ] || ! grep -qF -- "$text" <<<"$errors"; then
    fail "korvex-tool $arguments: exit $status" "$errors"
  else
    passes=$((passes + 1))
  fi
done <<'CASES'
a.prj b.prj|64|Unexpected argument 'b.prj' (one project is opened at a time).
--open a.prj b.prj|64|Unexpected argument 'b.prj' (the project is already named by --open).
-x.prj|64|'-x.prj' is read as options; name such a project ./-x.prj
--screenshot|64|--screenshot
CASES

# The one argument opens the project as --open does: the same pictures are drawn.
QT_QPA_PLATFORM=offscreen "$tool" --screenshot by-option --open example.prj >/dev/null 2>&1
QT_QPA_PLATFORM=offscreen "$tool" --screenshot by-name example.prj >/dev/null 2>&1
QT_QPA_PLATFORM=offscreen "$tool" --screenshot empty >/dev/null 2>&1
for shot in device-list.png project-list.png; do
  if ! cmp -s "by-option/$shot" "by-name/$shot"; then
    fail "korvex-tool example.prj draws $shot as --open example.prj does"
  elif cmp -s "by-name/$shot" "empty/$shot"; then
    fail "korvex-tool example.prj: $shot shows no project"
  else
    passes=$((passes + 1))
  fi
done
# A name that is no project is reported with its name, as --open reports it.
errors=$(QT_QPA_PLATFORM=offscreen "$tool" --screenshot missing "no such.prj" 2>&1 >/dev/null)
if grep -qF "no such.prj" <<<"$errors"; then passes=$((passes + 1)); else fail "a missing project is named" "$errors"; fi

# A display that is named but answers nothing: one line naming it, exit 3; help still answered.
free=$(for n in $(seq 947 999); do [ -e "/tmp/.X11-unix/X$n" ] || { echo "$n"; break; }; done)
while IFS='|' read -r environment code text; do
  [ -z "$environment" ] && continue
  eval "set -- $environment"
  errors=$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$scratch" "$@" \
    timeout 20 "$tool" example.prj 2>&1 >/dev/null)
  status=$?
  if [ "$status" != "$code" ] || ! grep -qF -- "$text" <<<"$errors" || grep -q "Reinstalling" <<<"$errors"; then
    fail "$environment korvex-tool: exit $status" "$errors"
  else
    passes=$((passes + 1))
  fi
done <<CASES
DISPLAY=:$free|3|cannot reach the display: no X server lets this user in at DISPLAY=:$free; without one use the command-line tool
DISPLAY=:$free QT_QPA_PLATFORM=xcb|3|at DISPLAY=:$free
WAYLAND_DISPLAY=gone-0|3|no Wayland compositor listens at WAYLAND_DISPLAY=gone-0
DISPLAY=:$free WAYLAND_DISPLAY=gone-0|3|DISPLAY=:$free, and no Wayland compositor listens at WAYLAND_DISPLAY=gone-0
QT_QPA_PLATFORM=xcb|3|DISPLAY is not set
CASES
# No display at all.
errors=$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$tool" 2>&1 >/dev/null)
status=$?
if [ "$status" = 3 ] && grep -qF "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)" <<<"$errors"; then
  passes=$((passes + 1))
else
  fail "no display: exit $status" "$errors"
fi
output=$(env -u QT_QPA_PLATFORM DISPLAY=":$free" "$tool" --help 2>&1)
if [ $? = 0 ] && grep -q "^Usage: korvex-tool .*\[FILE.prj\]" <<<"$output"; then
  passes=$((passes + 1))
else
  fail "--help with an unreachable display" "$output"
fi

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]

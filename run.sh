#!/usr/bin/env bash
# Builds the desktop tool and starts it in the repository root, which holds SNVT.csv and the example
# project under Projects/ (where the file dialogs start). Arguments go to korvex-tool, e.g.
#   ./run.sh --open Projects/example.prj
#   ./run.sh --screenshot docs/screenshots --open Projects/example.prj   (needs no display)
# With --simulate, korvex-sim plays the gateway on a pseudo-terminal, with one LON device behind it,
# and the tool starts with that port chosen; the simulator stops when the tool ends:
#   ./run.sh --simulate --open Projects/example.prj
#   ./run.sh --simulate --screenshot docs/screenshots --open Projects/example.prj
set -euo pipefail
cd "$(dirname "$0")"
# ./run.sh --package builds the Debian package instead (tools/package.sh; --check also tries it).
if [ "${1:-}" = "--package" ]; then
  shift
  exec tools/package.sh "$@"
fi
offscreen=0
simulate=0
args=()
for arg in "$@"; do
  case "$arg" in
    --simulate) simulate=1 ;;
    # Drawn off-screen, or only printed: no window needed.
    --screenshot|--help|-h|--help-all|--version|-V) offscreen=1; args+=("$arg") ;;
    *) args+=("$arg") ;;
  esac
done
# Said before a build that would take minutes only to end here.
if [ "$offscreen" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "korvex-tool needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set); without one use the command-line tool: tools/build.sh korvexctl && out/bin/korvexctl --help" >&2
  exit 3
fi
tools/ensure-deps.sh
targets=(korvex-tool korvexctl)
[ "$simulate" = 1 ] && targets+=(korvex-sim)
tools/build.sh "${targets[@]}"
[ "$simulate" = 0 ] && exec out/bin/korvex-tool "${args[@]}"

# The simulated gateway: the device "Room 1.12" of the example project (same Program ID), not yet
# commissioned; its service pin is pressed 3 s after the New Device Wizard opens, or at once when
# "service-pin" is typed here. What it receives by Load CFG is kept in out/simulated-gateway.dat.
simdir=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$simdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# Standard input stays the terminal's, so that "service-pin" typed here reaches the simulator.
out/bin/korvex-sim --device 04A1B2C3D4E5,80000A510C040410,2C,1,12,2 --service-pin-after 3000 \
  --save-config out/simulated-gateway.dat <&0 >"$simdir/port" &
sim_pid=$!
for _ in $(seq 50); do
  [ -s "$simdir/port" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "korvex-sim did not start" >&2; exit 1; }
  sleep 0.1
done
# A project of the repository (Projects/) is opened from a copy in out/simulated-project/: the tool
# stores the simulator's port in what it saves, which would change the tracked example.
for i in "${!args[@]}"; do
  if [ "${args[$i]}" = --open ] && [ $((i + 1)) -lt ${#args[@]} ]; then
    project=${args[$((i + 1))]}
    case "$(cd "$(dirname "$project")" 2>/dev/null && pwd)" in
    "$PWD/Projects")
      mkdir -p out/simulated-project
      base=${project%.prj}
      cp "$base".* out/simulated-project/
      args[$((i + 1))]=out/simulated-project/$(basename "$project")
      echo "Opening a copy of $project: ${args[$((i + 1))]}"
      ;;
    esac
  fi
done
port=$(head -n 1 "$simdir/port")
[ -n "$port" ] || { echo "korvex-sim did not say its port" >&2; exit 1; }
echo "korvex-sim plays the KORVEX gateway on $port (chosen in the tool's port list)."
echo "Discover: the simulator presses the service pin 3 s after the wizard opens; type service-pin and Enter here to press it at once."
status=0
out/bin/korvex-tool --port "$port" "${args[@]}" || status=$?
exit "$status"

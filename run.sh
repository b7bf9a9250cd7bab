#!/usr/bin/env bash
# Builds the desktop tool and starts it in the repository root, which holds SNVT.csv and the example
# project under Projects/ (where the file dialogs start). Arguments go to korvex-tool, e.g.
#   ./run.sh --open Projects/example.prj
#   ./run.sh --screenshot docs/screenshots --open Projects/example.prj   (needs no display)
set -euo pipefail
cd "$(dirname "$0")"
offscreen=0
for arg in "$@"; do [ "$arg" = "--screenshot" ] && offscreen=1; done
tools/ensure-deps.sh
tools/build.sh korvex-tool korvexctl
if [ "$offscreen" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "korvex-tool needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set); without one use the command-line tool: tools/build.sh korvexctl && out/bin/korvexctl --help" >&2
  exit 3
fi
exec out/bin/korvex-tool "$@"

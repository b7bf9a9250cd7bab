#!/usr/bin/env bash
# Builds what is needed and starts the desktop tool in the repository root, which holds SNVT.csv.
set -euo pipefail
cd "$(dirname "$0")"
tools/ensure-deps.sh
tools/build.sh
if [ ! -x out/bin/korvex-tool ]; then
  echo "The desktop tool is not built yet; the logic and its tests are (see ./test.sh)."
  exit 0
fi
exec out/bin/korvex-tool "$@"

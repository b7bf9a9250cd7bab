#!/usr/bin/env bash
# Checks that every C++ file of the repository is formatted as .clang-format says; lists the files
# that are not. Fix with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/korvex-format.$$; then
  grep -oE '^[^:]+\.(cpp|h)' /tmp/korvex-format.$$ | sort -u | sed 's/^/not formatted: /' >&2
  rm -f /tmp/korvex-format.$$
  exit 1
fi
rm -f /tmp/korvex-format.$$
echo "clang-format: ${#files[@]} files formatted as .clang-format says"

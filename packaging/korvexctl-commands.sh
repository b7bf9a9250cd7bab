#!/usr/bin/env bash
# Writes the COMMANDS section of korvexctl's man page for help2man --include: every command named
# in `korvexctl --help`, with its own --help text, so the page lists every command and option.
# Usage: korvexctl-commands.sh KORVEXCTL OUTPUT
set -euo pipefail
korvexctl=$1
output=$2
commands=$("$korvexctl" --help | awk '/^Commands:/ { listing = 1; next } listing && /^  [a-z]/ { print $1 }')
[ -n "$commands" ] || { echo "korvexctl --help lists no command" >&2; exit 1; }
{
  echo "[COMMANDS]"
  for command in $commands; do
    echo ".SS $command"
    echo ".nf"
    # roff: a backslash is written \e, a line starting with . or ' is escaped.
    "$korvexctl" "$command" --help | sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/"
    echo ".fi"
  done
  echo "[SEE ALSO]"
  echo ".BR korvex-tool (1),"
  echo ".BR korvex-sim (1)"
} >"$output.tmp"
mv "$output.tmp" "$output"

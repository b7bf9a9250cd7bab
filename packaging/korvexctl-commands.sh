#!/usr/bin/env bash
# Writes the COMMANDS section of korvexctl's man page for help2man --include: every command named
# in `korvexctl --help`, with its own --help text, so the page lists every command and option.
# Usage: korvexctl-commands.sh KORVEXCTL OUTPUT
set -euo pipefail
korvexctl=$1
output=$2
# The help is shown unfilled (.nf) and indented by man: its lines are wrapped here to fit 80 columns,
# a continued option text under its own column.
wrap() {
  awk -v width=70 '
    {
      line = $0
      # The column the text of a continuation starts in: an option'"'"'s description ("  -o, --out <F>  Text"),
      # else the line'"'"'s own indent.
      match(line, /^ */)
      hang = RLENGTH
      if (match(line, /^ +-[^ ]+( [^ ]+)*  +/))
        hang = RLENGTH
      while (length(line) > width) {
        cut = 0
        for (i = width + 1; i > hang + 1; --i)
          if (substr(line, i, 1) == " ") { cut = i; break }
        if (cut == 0)
          break
        print substr(line, 1, cut - 1)
        rest = substr(line, cut + 1)
        sub(/^ +/, "", rest)
        line = sprintf("%" hang "s%s", "", rest)
      }
      print line
    }'
}
commands=$("$korvexctl" --help | awk '/^Commands:/ { listing = 1; next } listing && /^  [a-z]/ { print $1 }')
[ -n "$commands" ] || { echo "korvexctl --help lists no command" >&2; exit 1; }
{
  echo "[COMMANDS]"
  for command in $commands; do
    echo ".SS $command"
    echo ".nf"
    # roff: a backslash is written \e, a line starting with . or ' is escaped.
    "$korvexctl" "$command" --help | wrap | sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/"
    echo ".fi"
  done
  echo "[SEE ALSO]"
  echo ".BR korvex-tool (1),"
  echo ".BR korvex-sim (1)"
} >"$output.tmp"
mv "$output.tmp" "$output"

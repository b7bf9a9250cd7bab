#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR (stripped, prefix /usr) and uses what was installed, as
# a user would, from a folder that has nothing to do with the source tree.
# Usage: installed_programs.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The programs keep nothing in the user's own folders (the window's recent projects): home and
# settings are the scratch folder's.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config
mkdir -p "$HOME"
failures=0
passes=0
check() { # check DESCRIPTION COMMAND... : runs the command, counts and reports the outcome
  local what=$1
  shift
  local output
  if output=$("$@" 2>&1); then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    echo "FAIL: $what"
    printf '%s\n' "$output" | head -n 20 | sed 's/^/    /'
  fi
}

root=$scratch/root
if ! DESTDIR=$root cmake --install "$build" --prefix /usr --strip >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
usr=$root/usr
data=$usr/share/korvex-tool

# Every file a user needs is in place.
for file in bin/korvex-tool bin/korvexctl bin/korvex-sim share/korvex-tool/SNVT.csv \
  share/korvex-tool/examples/README.md share/korvex-tool/examples/xif/room_controller.xif \
  share/korvex-tool/examples/xif/energy_meter.xif share/korvex-tool/examples/xif/valve_actuator.xif \
  share/korvex-tool/examples/project/example.prj share/korvex-tool/examples/project/example.sg1 \
  share/korvex-tool/examples/project/example.sg2 share/korvex-tool/examples/project/example.sg3 \
  share/man/man1/korvex-tool.1.gz share/man/man1/korvexctl.1.gz share/man/man1/korvex-sim.1.gz \
  share/doc/korvex-tool/copyright share/doc/korvex-tool/changelog.gz share/doc/korvex-tool/README.md \
  share/doc/korvex-tool/docs/screenshots/device-list.png \
  share/bash-completion/completions/korvexctl share/applications/korvex-tool.desktop \
  share/icons/hicolor/scalable/apps/korvex-tool.svg share/metainfo/com.korvex.KorvexTool.metainfo.xml \
  share/mime/packages/korvex-tool.xml; do
  check "installed: $file" test -s "$usr/$file"
done

# The programs are stripped and name no folder of the machine that built them.
for program in korvex-tool korvexctl korvex-sim; do
  check "$program is stripped" bash -c "! readelf -S '$usr/bin/$program' | grep -qE '\.symtab|\.debug_info'"
  check "$program holds no source path" bash -c "! grep -qaF '$source' '$usr/bin/$program'"
done

# From an unrelated folder, with the installed programs first on PATH.
work=$scratch/elsewhere
mkdir -p "$work"
cd "$work" || exit 1
export PATH=$usr/bin:$PATH
check "korvexctl --version" bash -c '[ "$(korvexctl --version)" = "$(korvexctl -V)" ] && korvexctl --version | grep -qE "^korvexctl [0-9]+\.[0-9]+"'
check "korvex-sim --version" bash -c 'korvex-sim --version | grep -qE "^korvex-sim [0-9]+\.[0-9]+"'
check "korvex-tool --version" bash -c '[ "$(korvex-tool --version)" = "$(korvex-tool -V)" ] && korvex-tool --version | grep -qE "^korvex-tool [0-9]+\.[0-9]+"'
check "korvex-sim -V" bash -c '[ "$(korvex-sim --version)" = "$(korvex-sim -V)" ]'
check "korvex-tool --help: usage line with every option" bash -c \
  'korvex-tool --help | head -n 1 | grep -qxF "Usage: korvex-tool [-h] [--help-all] [-V] [--open FILE.prj] [--screenshot DIR] [--port PATH]... [FILE.prj]"'
check "an unknown option is quoted as typed, exit 64" bash -c \
  'korvex-tool --colour 2>&1 >/dev/null | grep -qF "'"'"'--colour'"'"'" && { korvex-tool --colour 2>/dev/null; [ $? = 64 ]; }'

# A new project with one device made by korvexctl, then its XIF imported with the installed SNVT.csv:
# there is none in the working folder or beside the project.
mkdir -p site
example=$data/examples/project/example
check "korvexctl new" korvexctl new site/site.prj
check "korvexctl device add" korvexctl device add site/site.prj "AHU valve" --subnet 2 --node 3 --description "New valve"
check "import-xif without a table: exit 2" bash -c \
  "korvexctl import-xif site/site.prj --device 'AHU valve' '$data/examples/xif/valve_actuator.xif' --snvt missing.csv; [ \$? = 2 ]"
check "import-xif with the installed SNVT.csv" \
  korvexctl import-xif site/site.prj --device "AHU valve" "$data/examples/xif/valve_actuator.xif"
check "the imported NVs are typed" grep -q 'SNVT_' site/site.sg2
check "korvexctl keeps nothing in the home folder" bash -c '[ -z "$(ls -A "$HOME")" ]'

# The desktop tool draws the installed example project off-screen.
cp "$example".* site/
check "korvex-tool --screenshot" korvex-tool --screenshot shots --open site/example.prj
check "screenshots drawn" bash -c 'ls shots/*.png >/dev/null && [ "$(ls shots/*.png | wc -l)" -ge 3 ]'

# Man pages render; korvexctl's lists every command.
# Each has the sections --help does not give, and fits 80 columns.
for page in korvex-tool korvexctl korvex-sim; do
  check "man -l $page.1.gz" bash -c "MANWIDTH=100 man -l -P cat '$usr/share/man/man1/$page.1.gz' 2>/dev/null | grep -q '^NAME'"
  for section in "EXIT STATUS" FILES ENVIRONMENT EXAMPLES; do
    check "man $page: $section" bash -c "MANWIDTH=80 man -l -P cat '$usr/share/man/man1/$page.1.gz' 2>/dev/null | grep -qx '$section'"
  done
  check "man $page: 80 columns" bash -c \
    "[ \"\$(MANWIDTH=80 man -l -P cat '$usr/share/man/man1/$page.1.gz' 2>/dev/null | awk 'length > 80' | wc -l)\" = 0 ]"
done
check "man korvexctl: the SNVT.csv search order" bash -c \
  "MANWIDTH=200 man -l -P cat '$usr/share/man/man1/korvexctl.1.gz' 2>/dev/null | grep -q 'the working folder, the project.s folder, then'"
commands=$(korvexctl --help | awk '/^Commands:/ { listing = 1; next } listing && /^  [a-z]/ { print $1 }')
manual=$(MANWIDTH=200 man -l -P cat "$usr/share/man/man1/korvexctl.1.gz" 2>/dev/null)
for command in $commands; do
  check "man korvexctl: $command" grep -q "korvexctl $command " <<<"$manual"
done

# Desktop entry and AppStream metainfo.
check "desktop-file-validate" desktop-file-validate "$usr/share/applications/korvex-tool.desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$usr/share/metainfo/com.korvex.KorvexTool.metainfo.xml"

# The project file's type as a desktop finds it (gio, as GNOME asks): a .prj of ours by its first
# section, another program's .prj stays text; the desktop entry is the one that opens it.
check "update-mime-database" update-mime-database "$usr/share/mime"
check "update-desktop-database" update-desktop-database "$usr/share/applications"
printf 'PROJCS["WGS_84_UTM_zone_32N",GEOGCS["GCS_WGS_1984"]]\n' >site/map.prj
printf '\357\273\277[COMMUNICATION]\r\nSerial port=\r\n' >site/marked.prj
cp site/example.prj site/project-without-extension
mime_query() { XDG_DATA_DIRS=$usr/share:/usr/share XDG_CURRENT_DESKTOP=GNOME xdg-mime query "$@" 2>/dev/null; }
for row in example.prj:application/x-korvex-project marked.prj:application/x-korvex-project \
  project-without-extension:application/x-korvex-project map.prj:text/plain; do
  check "xdg-mime query filetype ${row%%:*}" test "$(mime_query filetype "site/${row%%:*}")" = "${row#*:}"
done
check "xdg-mime query default" test "$(mime_query default application/x-korvex-project)" = korvex-tool.desktop

# bash completion of the installed korvexctl.
complete_words() { # complete_words WORD... : what completing the last word offers
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _korvexctl; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$usr/share/bash-completion/completions/korvexctl" "$@"
}
check "completion: commands" test "$(complete_words korvexctl import-x)" = import-xif
check "completion: options" grep -qx -- --snvt <<<"$(complete_words korvexctl import-xif --sn)"
check "completion: --format values" test "$(complete_words korvexctl export-points --format '' | tr '\n' ' ')" = "csv html pdf "
check "completion: --separator values" test "$(complete_words korvexctl export-points --separator s)" = semicolon
check "completion: no files for a number" test -z "$(complete_words korvexctl accept --start '')"
check "completion: device actions" test "$(complete_words korvexctl device a)" = add
check "completion: help COMMAND" test "$(complete_words korvexctl help dum)" = dump
check "completion: settings keys" grep -qx "Baud rate=" <<<"$(complete_words korvexctl settings site/site.prj Ba)"
# Files by the command's extension: a project for build, a data file for dump, folders for both.
touch site/extra.dat site/extra.txt
check "completion: build offers projects" test "$(complete_words korvexctl build site/s | tr '\n' ' ')" = "site/site.prj "
check "completion: dump offers data files" test "$(complete_words korvexctl dump site/e | tr '\n' ' ')" = "site/extra.dat "
touch site/points.csv
check "completion: import-points offers point lists" \
  test "$(complete_words korvexctl import-points site/site.prj site/p | tr '\n' ' ')" = "site/points.csv "
check "completion: folders" test "$(complete_words korvexctl build si)" = site

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]

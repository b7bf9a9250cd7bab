#!/usr/bin/env bash
# Makes the Windows installer korvex-tool-<version>-setup.exe and the portable zip
# korvex-tool-<version>-windows-x64.zip from the Windows build (tools/windows/build.sh).
#
# Usage: tools/windows/package.sh [--dir out/windows]
#
# What goes in: korvex-tool.exe and korvexctl.exe; every DLL they load, found from their imports
# (objdump -p) in the Qt cache and MinGW-w64's runtime, and the DLLs those load in turn; the Qt
# plugins the programs load at run time (the windows and offscreen platforms, the Windows style,
# the image formats and the SVG icon engine), with their own imports; SNVT.csv beside the programs
# (where the programs look for it), the example XIF files and the example project. The installer
# (NSIS) adds a Start-menu entry, opens .prj files with the tool and installs an uninstaller that
# removes exactly what was installed. The zip holds the same folder: unpack and run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir="$root/out/windows"
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) [[ "$2" = /* ]] && dir=$2 || dir="$root/$2"; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package.sh: unknown argument '$1' (try --help)" >&2; exit 64 ;;
  esac
done
die() {
  echo "package.sh: $*" >&2
  exit 1
}

qt=$("$root/tools/windows/qt.sh" --path)
version=$(sed -n 's/^project(korvex-tool VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || die "cannot read the version from CMakeLists.txt"
for program in korvex-tool korvexctl; do
  [ -f "$dir/bin/$program.exe" ] || die "$dir/bin/$program.exe is missing (tools/windows/build.sh builds it)"
done
triple=x86_64-w64-mingw32
objdump=$triple-objdump
strip=$triple-strip
# Where a DLL may come from: the Qt cache and the MinGW-w64 runtime (posix threads).
gcc_dir=$(dirname "$($triple-g++-posix -print-libgcc-file-name)")
search=("$qt/bin" "$gcc_dir" "/usr/$triple/lib" "/usr/$triple/bin")

name=korvex-tool-$version
stage="$dir/package/$name"
rm -rf -- "$dir/package"
mkdir -p "$stage"

# The DLLs a program or DLL imports that are not Windows' own: every import is looked for in the
# search folders; one found nowhere is taken for a system DLL (KERNEL32.dll, ...), which objdump
# cannot tell apart otherwise.
imports() {
  "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}
find_dll() {
  local d f
  for d in "${search[@]}"; do
    f=$(find "$d" -maxdepth 1 -iname "$1" -print -quit 2>/dev/null)
    [ -n "$f" ] && { echo "$f"; return 0; }
  done
  return 1
}
declare -A shipped
ship_with_imports() { # FILE DESTINATION-FOLDER
  local file=$1 dest=$2 dll found
  install -m 0644 "$file" "$dest/"
  while read -r dll; do
    [ -n "${shipped[${dll,,}]:-}" ] && continue
    if found=$(find_dll "$dll"); then
      shipped[${dll,,}]=1
      ship_with_imports "$found" "$stage"
    fi
  done < <(imports "$file")
}

for program in korvex-tool korvexctl; do
  ship_with_imports "$dir/bin/$program.exe" "$stage"
  chmod 0755 "$stage/$program.exe"
done
# Plugins are loaded by name at run time, not imported: the ones the programs use.
for plugin in platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll \
  imageformats/qsvg.dll imageformats/qico.dll imageformats/qjpeg.dll imageformats/qgif.dll \
  iconengines/qsvgicon.dll; do
  [ -f "$qt/plugins/$plugin" ] || die "the Qt cache has no plugin $plugin"
  mkdir -p "$stage/$(dirname "$plugin")"
  ship_with_imports "$qt/plugins/$plugin" "$stage/$(dirname "$plugin")"
done
# Everything is stripped of symbols (the programs are built without debug information already).
find "$stage" -name '*.exe' -o -name '*.dll' | while read -r f; do "$strip" --strip-unneeded "$f"; done

install -m 0644 "$root/SNVT.csv" "$stage/"
mkdir -p "$stage/examples/xif" "$stage/examples/project"
install -m 0644 "$root/examples/README.md" "$stage/examples/"
install -m 0644 "$root"/examples/xif/*.xif "$stage/examples/xif/"
install -m 0644 "$root"/Projects/example.{prj,sg1,sg2,sg3,csv} "$stage/examples/project/"
# The program's icon for the Start menu, the installer and the .prj files, drawn from its SVG.
convert -background none "$root/src/app/resources/korvex-tool.svg" -define icon:auto-resize=256,48,32,16 \
  "$stage/korvex-tool.ico"

# The installer's file list and the uninstaller's, made from the folder: the uninstaller removes
# these files and then each folder only if it is empty (what a user put there stays).
list="$dir/package/files.nsh"
{
  echo "!macro InstallFiles"
  (cd "$stage" && find . -type d | sort) | while read -r d; do
    rel=${d#./}
    [ "$d" = . ] && rel=""
    echo "  SetOutPath \"\$INSTDIR${rel:+\\${rel//\//\\}}\""
    (cd "$stage/$d" && find . -maxdepth 1 -type f | sort) | while read -r f; do
      echo "  File \"$stage/${rel:+$rel/}${f#./}\""
    done
  done
  echo "!macroend"
  echo "!macro UninstallFiles"
  (cd "$stage" && find . -type f | sort) | while read -r f; do
    rel=${f#./}
    echo "  Delete \"\$INSTDIR\\${rel//\//\\}\""
  done
  (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
    rel=${d#./}
    echo "  RMDir \"\$INSTDIR\\${rel//\//\\}\""
  done
  echo "!macroend"
} >"$list"

setup="$dir/$name-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DFILES="$list" -DOUTFILE="$setup" \
  -DICON="$stage/korvex-tool.ico" "$root/tools/windows/installer.nsi"

zip="$dir/$name-windows-x64.zip"
rm -f -- "$zip"
(cd "$dir/package" && zip -q -r -X "$zip" "$name")
printf 'package.sh: %s (%s), %s (%s); installed %s\n' "$setup" "$(du -h "$setup" | cut -f1)" "$zip" \
  "$(du -h "$zip" | cut -f1)" "$(du -sh "$stage" | cut -f1)"

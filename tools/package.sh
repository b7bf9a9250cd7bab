#!/usr/bin/env bash
# Builds the Debian package korvex-tool_<version>_<arch>.deb in out/package: a Release build of the
# programs and their man pages (no tests), installed by the CMake install rules, stripped, with the
# library dependencies found by dpkg-shlibdeps. Also started by ./run.sh --package.
#   tools/package.sh            builds out/package/korvex-tool_<version>_<arch>.deb and says its path
#   tools/package.sh --check    then holds it to Debian's rules with lintian (an error or a warning
#                               fails), installs it with dpkg -i (needs root), uses the installed
#                               programs from a scratch folder and removes the package again
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/ensure-deps.sh
tools/build.sh --dir out/package --package korvex-tool korvexctl korvex-sim man_pages package_docs
(cd out/package && cpack -G DEB >cpack.log) || { cat out/package/cpack.log >&2; exit 1; }
deb=$(ls -t out/package/korvex-tool_*.deb | head -n 1)
echo "$deb"
dpkg-deb --info "$deb" | sed -n 's/^ *\(Package\|Version\|Architecture\|Depends\|Installed-Size\):/  &/p'
[ "${1:-}" = "--check" ] || exit 0

# Debian's rules: errors and warnings fail; info and pedantic notes are shown.
lintian --fail-on error,warning --display-info "$deb"
echo "lintian: no error or warning"

# The package on this machine: installed, used, removed. Another korvex-tool package already
# installed is not touched.
if dpkg-query -W -f='${Status}' korvex-tool 2>/dev/null | grep -q "install ok installed"; then
  echo "korvex-tool is already installed as a package here; --check leaves it alone" >&2
  exit 1
fi
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" dpkg -i "$deb"
# The programs run in a scratch folder that is also their home and settings folder, so that
# nothing lands in the user's own (the window's recent projects).
scratch=$(mktemp -d)
trap '"${sudo_cmd[@]}" dpkg -r korvex-tool >/dev/null; rm -rf "$scratch"' EXIT
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config"
cd "$scratch"
/usr/bin/korvexctl --version
/usr/bin/korvex-sim --version
cp /usr/share/korvex-tool/examples/project/example.* "$scratch/"
/usr/bin/korvexctl build "$scratch/example.prj"
/usr/bin/korvexctl dump "$scratch/example.dat" >"$scratch/example.txt"
head -n 3 "$scratch/example.txt"
QT_QPA_PLATFORM=offscreen /usr/bin/korvex-tool --screenshot "$scratch/shots" --open "$scratch/example.prj"
ls "$scratch/shots"
# Nothing landed in the user's folders but the window's recent projects, in the scratch settings folder.
[ ! -e "$scratch/.config" ] || { echo "the programs wrote into HOME/.config" >&2; exit 1; }
echo "dpkg -i, korvexctl --version, a build and screenshots from the installed package: done"

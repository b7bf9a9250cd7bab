#!/usr/bin/env bash
# Builds the Debian package korvex-tool_<version>_<arch>.deb in out/package: a Release build of the
# programs and their man pages (no tests), installed by the CMake install rules, stripped, with the
# library dependencies found by dpkg-shlibdeps. Also started by ./run.sh --package.
#   tools/package.sh            builds out/package/korvex-tool_<version>_<arch>.deb and says its path
#   tools/package.sh --check    then installs it with dpkg -i (needs root), runs korvexctl --version
#                               from the installed package and removes the package again
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/ensure-deps.sh
tools/build.sh --dir out/package --package korvex-tool korvexctl korvex-sim man_pages
(cd out/package && cpack -G DEB >cpack.log) || { cat out/package/cpack.log >&2; exit 1; }
deb=$(ls -t out/package/korvex-tool_*.deb | head -n 1)
echo "$deb"
dpkg-deb --info "$deb" | sed -n 's/^ *\(Package\|Version\|Architecture\|Depends\|Installed-Size\):/  &/p'
[ "${1:-}" = "--check" ] || exit 0

# The package on this machine: installed, used, removed. Another korvex-tool package already
# installed is not touched.
if dpkg-query -W -f='${Status}' korvex-tool 2>/dev/null | grep -q "install ok installed"; then
  echo "korvex-tool is already installed as a package here; --check leaves it alone" >&2
  exit 1
fi
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" dpkg -i "$deb"
trap '"${sudo_cmd[@]}" dpkg -r korvex-tool >/dev/null' EXIT
cd /
/usr/bin/korvexctl --version
/usr/bin/korvex-sim --version
scratch=$(mktemp -d)
cp /usr/share/korvex-tool/examples/project/example.* "$scratch/"
/usr/bin/korvexctl build "$scratch/example.prj"
/usr/bin/korvexctl dump "$scratch/example.dat" | head -n 3
QT_QPA_PLATFORM=offscreen /usr/bin/korvex-tool --screenshot "$scratch/shots" --open "$scratch/example.prj"
ls "$scratch/shots"
rm -rf "$scratch"
echo "dpkg -i, korvexctl --version, a build and screenshots from the installed package: done"

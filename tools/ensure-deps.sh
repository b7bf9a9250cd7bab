#!/usr/bin/env bash
# Installs the Debian packages the build needs, and only when one is missing.
# Usage: tools/ensure-deps.sh [extra-package ...]
set -euo pipefail
pkgs=(cmake g++ ninja-build ccache pkg-config qt6-base-dev qt6-serialport-dev libsimpleini-dev clang-format "$@")
# The naming rule (.clang-tidy, tools/check-names.py).
pkgs+=(clang-tidy)
# Man pages (help2man) and what the install test checks with (man, appstreamcli,
# desktop-file-validate); dpkg-shlibdeps (dpkg-dev) finds the Debian package's dependencies.
pkgs+=(help2man man-db appstream desktop-file-utils dpkg-dev)
# The install test asks for the project file's type as a desktop would (xdg-mime over gio,
# update-mime-database from shared-mime-info).
pkgs+=(xdg-utils shared-mime-info libglib2.0-bin)
# tools/package.sh --check holds the Debian package to Debian's rules with lintian.
pkgs+=(lintian)
# Qt SVG draws the register map as SVG; pdfinfo (poppler-utils) reads the point list's PDF back in its test,
# xmllint (libxml2-utils) checks that the SVG is valid XML.
pkgs+=(qt6-svg-dev poppler-utils libxml2-utils)
# A font with CJK characters: the PDF point list draws what its body font lacks from another font, and its
# test reads such characters back (a bare Debian has no font for them; WenQuanYi Micro Hei is 5 MB).
pkgs+=(fonts-wqy-microhei)
missing=()
for p in "${pkgs[@]}"; do
  # A package whose triggers another apt run still has to process is installed and usable.
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -qE "install ok (installed|triggers-pending|triggers-awaited)" ||
    missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi

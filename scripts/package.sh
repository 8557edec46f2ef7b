#!/usr/bin/env bash
# Makes the Debian packages the Debian way, in build-deb/: the source package, qtesk (the desktop
# program), qtesk-tools (qtesk-split and qtesk-join, without Qt) and their -dbgsym packages, built
# by dpkg-buildpackage with the test suite run during the build; then lintian checks them all.
#
#     scripts/package.sh
#
# The version, the date and the maintainer are the newest entry of debian/changelog's; the build
# is reproducible: the same tree gives the same files, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/sources.sh

mapfile -t build_depends < <(debian_build_depends)
ensure_packages "${PACKAGE_PACKAGES[@]}" "${build_depends[@]}"

version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
out=build-deb
tree=$out/qtesk-$version
rm -rf "$out"
mkdir -p "$tree"
# The source package is made of the project's files alone, never of a build folder.
copy_project "$tree"

(cd "$tree" && dpkg-buildpackage --build=full --no-sign)
changes=$out/qtesk_${version}_$arch.changes
lintian --pedantic --display-info --fail-on error,warning "$changes"
echo "Made and checked, in $out:"
sed -n '/^Files:/,/^[^ ]/{/^ /s/.* //p}' "$changes" | sed 's/^/  /'

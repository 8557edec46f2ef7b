#!/usr/bin/env bash
# Makes the Debian packages the Debian way, in build-deb/: the upstream tarball, the source package,
# qtesk (the desktop program), qtesk-tools (qtesk-split and qtesk-join, without Qt) and their
# -dbgsym packages, built by dpkg-buildpackage with the test suite run during the build; then
# lintian checks them all.
#
#     scripts/package.sh
#
# The upstream tarball is the project's files without debian/, as upstream releases them: its
# names, modes, owners and times are fixed (the release date of CMakeLists.txt), so whoever makes
# it, under whatever umask, gets the same bytes. The package's version is debian/changelog's; the
# build is reproducible: the same tree gives the same files, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/sources.sh

mapfile -t build_depends < <(debian_build_depends)
ensure_packages "${PACKAGE_PACKAGES[@]}" "${build_depends[@]}"

version=$(dpkg-parsechangelog -S Version)
# The version without its epoch and Debian revision.
upstream=${version#*:}
upstream=${upstream%-*}
project_version=$(sed -n 's/^project(QTesk VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
release_date=$(sed -n 's/^set(QTESK_RELEASE_DATE \([0-9-]*\))$/\1/p' CMakeLists.txt)
if [ -z "$project_version" ] || [ -z "$release_date" ]; then
    echo "CMakeLists.txt names no version in project() or no QTESK_RELEASE_DATE" >&2
    exit 1
fi
# A pre-release (2.0.1~rc1) or a repack (2.0.0+ds) is still of the version upstream builds.
if [ "${upstream%%[~+]*}" != "$project_version" ]; then
    echo "debian/changelog's $version is not of the version CMakeLists.txt builds," \
        "$project_version" >&2
    exit 1
fi
arch=$(dpkg --print-architecture)
out=build-deb
tree=$out/qtesk-$upstream
orig=$out/qtesk_$upstream.orig.tar.xz
rm -rf "$out"
mkdir -p "$out"

# What the checkout's umask made of the modes is not kept: read for all, written by the owner.
modes=a+rX,u+w,go-w
# Of the project's files alone, never of a build folder.
project_files | grep -zv '^debian/' | LC_ALL=C sort -z |
    tar --null -T - --format=gnu --owner=0 --group=0 --numeric-owner \
        --mtime="$release_date 00:00:00 UTC" --mode="$modes" \
        --transform="s|^|qtesk-$upstream/|S" -cf - |
    xz -6 --threads=1 >"$orig"
# The tree built is the tarball and debian/, so that the source package is exactly that.
tar -xf "$orig" -C "$out"
project_files | grep -z '^debian/' | tar --null -T - -cf - | tar -xf - -C "$tree"
chmod -R "$modes" "$tree/debian"

(cd "$tree" && dpkg-buildpackage --build=full --no-sign)
changes=$out/qtesk_${version#*:}_$arch.changes
# A warning is ours to mend only in our own packaging: an entry that a rebuilder or another
# distribution adds to debian/changelog may draw warnings that are theirs.
fail_on=error
if [ "$(dpkg-parsechangelog -S Maintainer)" = "$(sed -n 's/^Maintainer: //p' debian/control)" ]; then
    fail_on=error,warning
fi
# Standards-Version follows current Debian's policy, which is newer than a stable release's
# lintian knows; that alone is no fault of the package.
lintian --pedantic --display-info --fail-on "$fail_on" --suppress-tags newer-standards-version \
    "$changes"
echo "Made and checked, in $out:"
sed -n '/^Files:/,/^[^ ]/{/^ /s/.* //p}' "$changes" | sed 's/^/  /'

#!/usr/bin/env bash
# Builds the Debian package build-deb/qtesk_VERSION_ARCH.deb with Debian's compiler flags and
# checks it with lintian. Whoever builds it is its maintainer:
#   DEBFULLNAME="Your Name" DEBEMAIL=you@example.org scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

if [ -z "${DEBFULLNAME:-}" ] || [ -z "${DEBEMAIL:-}" ]; then
    echo "Set DEBFULLNAME and DEBEMAIL to the name and address of the package's maintainer." >&2
    exit 2
fi
ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

# Every hardening feature Debian has, as its own packages are built.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
rm -rf build-deb
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF -DQTESK_MAINTAINER="$DEBFULLNAME <$DEBEMAIL>" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build build-deb --parallel "$(nproc)"
(cd build-deb && cpack -G DEB)
lintian --fail-on error,warning build-deb/qtesk_*.deb
echo "Made and checked: $(ls build-deb/qtesk_*.deb)"

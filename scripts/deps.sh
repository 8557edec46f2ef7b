# Sourced by run.sh and test.sh: installs the Debian packages that are missing.

# ensure_packages PACKAGE...
ensure_packages() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ "${#missing[@]}" -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "These Debian packages are missing, and there is no sudo to install them with:" >&2
            echo "  ${missing[*]}" >&2
            echo "Install them as root, then run this again:" >&2
            echo "  su -c 'apt-get update && apt-get install -y --no-install-recommends ${missing[*]}'" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    echo "Installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What a plain configure of the tree needs: the tests are on by default, so GoogleTest too.
BUILD_PACKAGES=(cmake make g++ libcli11-dev libpng-dev qt6-base-dev libgtest-dev)
# The round-trip formats: nlohmann-json reads and writes the manifest, nettle hashes its tiles.
BUILD_PACKAGES+=(nlohmann-json3-dev nettle-dev)
# pugixml writes and reads the maps for Tiled; it never loads external entities or a DTD, so a
# hostile map can neither reach other files nor expand without bound. zlib inflates the layers
# Tiled saves compressed; libpng needs it too, but the maps call it themselves.
BUILD_PACKAGES+=(libpugixml-dev zlib1g-dev)
# Qt Linguist's tools: the build makes the desktop program's translations with them.
BUILD_PACKAGES+=(qt6-tools-dev qt6-l10n-tools)
# What the desktop program needs to run: Qt's platform plugins and a font for its dialogs.
RUN_PACKAGES=(qt6-qpa-plugins fonts-dejavu-core)
TEST_PACKAGES=(libbenchmark-dev imagemagick bsdutils)
# strace makes a file appear at a tile's name between the check and the write.
TEST_PACKAGES+=(strace)
# Tiled itself, the real reader of our maps: tmxrasterizer draws a map as Tiled shows it, and
# tiled --export-map saves it again as Tiled's editor would.
TEST_PACKAGES+=(tiled)
# The installed tree's checks: the icons drawn, the desktop entry, AppStream data, manual pages
# and completion validated as a desktop and Debian would.
TEST_PACKAGES+=(librsvg2-bin desktop-file-utils appstream groff-base man-db bash-completion)
# ... and the file types a desktop gives a .raw file, with the applications it offers for them.
TEST_PACKAGES+=(shared-mime-info libglib2.0-bin)
# The sanitized desktop program on a real X server, driven by synthetic keys.
TEST_PACKAGES+=(xvfb xdotool)
# A window manager, which frames the window some time after it shows, as a desktop's does.
TEST_PACKAGES+=(openbox)
# The sanitizer build and the fuzzers: clang, its sanitizer and libFuzzer runtimes, and
# llvm-symbolizer for readable reports.
TEST_PACKAGES+=(clang libclang-rt-14-dev llvm)
# The checks of the sources: their format and clang-tidy's findings.
TEST_PACKAGES+=(clang-format clang-tidy)
# What scripts/package.sh needs beside the package's Build-Depends.
# build-essential is what every Debian build may take for granted: Build-Depends names none of it.
PACKAGE_PACKAGES=(build-essential dpkg-dev debhelper lintian)

# debian_build_depends: the names in debian/control's Build-Depends, without versions or build
# profiles; debhelper-compat is provided by debhelper.
debian_build_depends() {
    sed -n '/^Build-Depends:/,/^[^ ]/{s/^Build-Depends://;/^[^ ]/d;p}' debian/control |
        tr ',' '\n' | sed 's/[(<].*//; s/ //g; /^$/d; s/^debhelper-compat$/debhelper/'
}
# What bench/compare.sh times qtesk-split against, GNU time for the peak memory, gnuplot for its
# chart.
BENCH_PACKAGES=(imagemagick libvips-tools time gnuplot-nox)

# configure_and_build [TARGET...]: build/, keeping what else it was configured with (once
# ./test.sh has made its warnings errors, they stay so and nothing is rebuilt for the change).
configure_and_build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    local targets=()
    for target in "$@"; do
        targets+=(--target "$target")
    done
    cmake --build build --parallel "$(nproc)" "${targets[@]}"
}

# configure_and_build_ci: build/ as the checks build it, from the ci preset: warnings are errors.
configure_and_build_ci() {
    cmake --preset ci
    cmake --build --preset ci --parallel "$(nproc)"
}

# configure_and_build_sanitized [TARGET...]: the suite and the fuzzers under AddressSanitizer and
# UndefinedBehaviorSanitizer, built with clang in build-asan. Warnings are errors, as the checks
# have them, whichever script builds it.
configure_and_build_sanitized() {
    cmake --preset asan -DQTESK_WERROR=ON
    local targets=()
    for target in "$@"; do
        targets+=(--target "$target")
    done
    cmake --build --preset asan --parallel "$(nproc)" "${targets[@]}"
}

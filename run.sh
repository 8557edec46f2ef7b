#!/usr/bin/env bash
# Builds the desktop program and opens the bundled sample image in it (256 x 192, with a palette).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

# Said before the build, which takes minutes on a new machine.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display to show the window on. On a virtual one, with Debian's xvfb and xauth" >&2
    echo "installed (apt-get install xvfb xauth): xvfb-run -a ./run.sh" >&2
    exit 1
fi
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
configure_and_build qtesk

echo "Answer the prompt with width 256 and height 192."
exec ./build/shell/qtesk "$PWD/examples/sample.raw"

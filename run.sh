#!/usr/bin/env bash
# Builds the desktop program and opens the bundled sample image in it (256 x 192, with a palette).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
configure_and_build qtesk

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display to show the window on; on a virtual one (package xvfb): xvfb-run -a ./run.sh" >&2
    exit 1
fi
echo "Answer the prompt with width 256 and height 192."
exec ./build/shell/qtesk "$PWD/examples/sample.raw"

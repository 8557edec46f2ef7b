#!/usr/bin/env bash
# Builds qtesk-split and cuts the bundled sample image into tiles.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

ensure_packages "${BUILD_PACKAGES[@]}"
configure_and_build qtesk-split

out=$(mktemp -d "${TMPDIR:-/tmp}/qtesk-sample.XXXXXX")
./build/cli/qtesk-split --width 256 --height 192 --base "$out/sample.raw" examples/sample.raw
echo "The sample's tiles and their palettes are in $out"

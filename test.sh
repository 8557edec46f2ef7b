#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build
ctest --test-dir build --output-on-failure --parallel "$(nproc)"

# Again under the sanitizers, where any report fails its test, and each fuzzer for a few seconds.
configure_and_build_sanitized
ctest --preset asan --parallel "$(nproc)"

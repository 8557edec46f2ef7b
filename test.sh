#!/usr/bin/env bash
# Builds everything and runs the whole test suite, with the checks of the sources.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
scripts/format.sh
# Warnings are errors in both builds, whatever the default.
configure_and_build_ci
ctest --preset ci --no-tests=error --parallel "$(nproc)"

# Without the desktop program, where Qt cannot be found: the core, the preview and the tools build
# and pass alone.
cmake --preset core
cmake --build --preset core --parallel "$(nproc)"
ctest --preset core --no-tests=error --parallel "$(nproc)"

# Again under the sanitizers, where any report fails its test, and each fuzzer for a few seconds.
configure_and_build_sanitized
ctest --preset asan --no-tests=error --parallel "$(nproc)"

# clang-tidy on what the change touches, with the sanitizer build's compile commands.
scripts/tidy.sh build-asan

#!/usr/bin/env bash
# Checks every C++ file of the project against the checked-in .clang-format; with --fix, formats
# them.
#
#     scripts/format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sources.sh

mapfile -t files < <(cxx_sources)
if [ ${#files[@]} -eq 0 ]; then
    echo "format: no C++ file found" >&2
    exit 1
fi

if [ "${1:-}" = --fix ]; then
    clang-format -i "${files[@]}"
    exit
fi
if ! clang-format --dry-run -Werror "${files[@]}"; then
    echo "format: scripts/format.sh --fix formats them as .clang-format says" >&2
    exit 1
fi
echo "format: ${#files[@]} files as .clang-format says"

#!/usr/bin/env bash
# Checks every tracked C++ file against the checked-in .clang-format; with --fix, formats them.
#
#     scripts/format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "format: not a git checkout, so no list of tracked files; not checked" >&2
    exit 0
fi
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')

if [ "${1:-}" = --fix ]; then
    clang-format -i "${files[@]}"
    exit
fi
if ! clang-format --dry-run -Werror "${files[@]}"; then
    echo "format: scripts/format.sh --fix formats them as .clang-format says" >&2
    exit 1
fi
echo "format: ${#files[@]} files as .clang-format says"

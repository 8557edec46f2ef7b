#!/usr/bin/env bash
# Runs clang-tidy with the committed .clang-tidy on the C++ files a change touches: those changed,
# committed or not, since the merge base with main (on main itself, since the last commit), and
# the files that include a changed header. Every file with --all, when .clang-tidy changed or when
# there is nothing to compare with (outside a git checkout too). Any finding fails the run.
#
#     scripts/tidy.sh [--all] [BUILD]     BUILD: a configured build folder, build-asan by default
#
# The sanitizer build is the default since it is built with clang and has the fuzzers as well.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sources.sh

all=false
build=build-asan
for argument in "$@"; do
    case $argument in
        --all) all=true ;;
        -*) echo "usage: scripts/tidy.sh [--all] [BUILD]" >&2; exit 2 ;;
        *) build=$argument ;;
    esac
done
commands=$build/compile_commands.json
if [ ! -f "$commands" ]; then
    echo "tidy: no $commands; configure $build first (./test.sh does)" >&2
    exit 2
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    all=true
fi

# What the change is measured against: empty for the whole tree.
base=
if ! $all; then
    for branch in main origin/main; do
        if git rev-parse -q --verify "$branch^{commit}" >/dev/null; then
            base=$(git merge-base HEAD "$branch" || true)
            break
        fi
    done
    if [ -z "$base" ] || [ "$base" = "$(git rev-parse HEAD)" ]; then
        base=$(git rev-parse -q --verify 'HEAD~1^{commit}' || true)
    fi
    if [ -n "$base" ] && [ -n "$(git diff --name-only "$base" -- .clang-tidy
                                 git ls-files --others --exclude-standard -- .clang-tidy)" ]; then
        base=
    fi
fi

# The translation units the build compiles, by their path from here.
declare -A compiled=()
real=$(pwd -P)
while IFS= read -r file; do
    file=${file#"$PWD/"}
    compiled[${file#"$real/"}]=1
done < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$commands")

mapfile -t sources < <(cxx_sources)
if [ -z "$base" ]; then
    picked=("${sources[@]}")
    scope="every file"
else
    mapfile -t changed < <(git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.h'
                           git ls-files --others --exclude-standard -- '*.cpp' '*.h')
    # A changed header brings in every file that includes it, directly or through another header.
    declare -A seen=()
    picked=()
    queue=()
    pick() {
        [ -z "${seen[$1]:-}" ] || return 0
        seen[$1]=1
        picked+=("$1")
        if [[ $1 == *.h ]]; then
            queue+=("$1")
        fi
    }
    for file in "${changed[@]}"; do
        pick "$file"
    done
    while [ ${#queue[@]} -gt 0 ]; do
        header=${queue[0]}
        queue=("${queue[@]:1}")
        while IFS= read -r file; do
            pick "$file"
        done < <(grep -lsF "#include \"$header\"" "${sources[@]}" || true)
    done
    scope="the change since $(git rev-parse --short "$base")"
fi

files=()
for file in "${picked[@]}"; do
    if [ -n "${compiled[$file]:-}" ]; then
        files+=("$file")
    elif [[ $file == *.cpp ]]; then
        echo "tidy: $file is not compiled in $build; not checked" >&2
    fi
done
if [ ${#files[@]} -eq 0 ]; then
    echo "tidy: no compiled file in $scope"
    exit 0
fi

# One clang-tidy a file, side by side; each file's findings are shown whole.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
start=$SECONDS
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc)" bash -c '
    log=$1/${2//\//_}.log
    clang-tidy -p "$0" --quiet --warnings-as-errors="*" "$2" >"$log" 2>&1 || mv "$log" "$log.failed"
' "$build" "$logs"
failed=("$logs"/*.failed)
if [ -e "${failed[0]}" ]; then
    # Each finding once, though a header's come from every file that includes it; and without
    # clang-tidy's counts of what it did not show.
    cat "${failed[@]}" | awk '
        function flush() {
            if (block != "" && !(block in shown)) {
                shown[block] = 1
                printf "%s", block
            }
            block = ""
        }
        / (warning|error): / { flush() }
        /^[0-9]+ (warning|error)s? (and [0-9]+ errors? )?generated\.$/ { next }
        { block = block $0 "\n" }
        END { flush() }'
    echo "tidy: findings in ${#failed[@]} of ${#files[@]} files ($scope)" >&2
    exit 1
fi
echo "tidy: ${#files[@]} files ($scope) without findings, in $((SECONDS - start)) s"

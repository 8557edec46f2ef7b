#!/usr/bin/env bash
# Runs the fuzzers side by side, each for SECONDS, from its committed corpus and regression cases:
#
#     fuzz/run.sh SECONDS [TARGET...]        TARGET: dimensions open names preview pngtile
#                                            pngimage manifest tiledmap (all by default)
#
# The fuzzers are built in build-asan first. With QTESK_FUZZ_BUILD set to a build folder (as the
# test suite sets it) the fuzzers already built there run as they are.
# Inputs that reach new code are kept in BUILD/fuzz/found/TARGET for the next run. A crash is
# saved in BUILD/fuzz/crashes/TARGET; replay it with BUILD/fuzz/qtesk_fuzz_TARGET FILE, and once
# mended copy it to fuzz/regressions/TARGET/, which every run replays first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
    echo "usage: fuzz/run.sh SECONDS [dimensions|open|names|preview|pngtile|pngimage|manifest|tiledmap]..." >&2
    exit 2
fi
seconds=$1
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(dimensions open names preview pngtile pngimage manifest tiledmap)

if [ -n "${QTESK_FUZZ_BUILD:-}" ]; then
    build=$QTESK_FUZZ_BUILD
else
    cd "$here/.."
    source scripts/deps.sh
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    configure_and_build_sanitized "${targets[@]/#/qtesk_fuzz_}"
    build=$PWD/build-asan
fi

# fuzz TARGET: one fuzzer's run, its output on stdout.
fuzz() {
    local target=$1
    local found=$build/fuzz/found/$target crashes=$build/fuzz/crashes/$target
    mkdir -p "$found" "$crashes"
    local corpora=("$found" "$here/corpus/$target")
    [ -d "$here/regressions/$target" ] && corpora+=("$here/regressions/$target")
    local options=()
    [ -f "$here/dict/$target.dict" ] && options+=(-dict="$here/dict/$target.dict")
    # The first folder takes what is found; the committed ones are only read.
    "$build/fuzz/qtesk_fuzz_$target" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$crashes/" "${options[@]}" "${corpora[@]}" 2>&1
}

if [ ${#targets[@]} -eq 1 ]; then
    fuzz "${targets[0]}"
    exit
fi

pids=()
for target in "${targets[@]}"; do
    fuzz "$target" >"$build/fuzz/$target.log" &
    pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    log=$build/fuzz/$target.log
    if wait "${pids[$i]}"; then
        status=passed
    else
        status=FAILED
        failed=1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    printf '%-10s %s: %s runs in %s s (%s/s), %s, log %s\n' "$target" "$status" "${runs:-?}" \
        "$seconds" "${speed:-?}" "${coverage:-cov: ?}" "$log"
    if [ "$status" = FAILED ]; then
        tail -n 30 "$log"
        ls -1 "$build/fuzz/crashes/$target"
    fi
done
exit "$failed"

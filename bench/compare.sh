#!/usr/bin/env bash
# Times qtesk-split beside the floor (bench/floor.cpp: a plain open/write/close loop over the same
# tile files), ImageMagick and libvips, on one file system, in one interleaved run, and prints a
# Markdown table of medians, spread, ratio to the floor and peak memory.
#
# Every case is split into an empty folder ("fresh") and into a folder that already holds the
# tiles of an earlier run ("re-split"). In a re-split the floor writes over the old tiles without
# emptying them first: every old file is a tile of the same length, so that is the least work
# that leaves the right bytes. ImageMagick and libvips empty every old file, as a plain loop with
# O_TRUNC does; that costs far more on some file systems, and ImageMagick alone takes minutes at
# 8192 x 8192, so their re-splits and that loop are timed on request only.
#
# Before timing, the tiles of every tool are compared byte for byte with qtesk-split's on the
# smallest size, after a fresh split and after a re-split. Every run is started through
# /usr/bin/time -v, for its peak memory; its own start (printed) is in every figure.
#
# ImageMagick and libvips write no palette copies, so they run in the cases without a palette.
# libvips has no command that writes headerless tiles, so it runs
#   vips dzsave IMAGE.v OUT --tile-size 64 --overlap 0 --depth one --suffix .pgm
# (one process, its own tiler, every tile a 64 x 64 PGM: 13 header bytes, then our 4096 bytes),
# from a .v copy of the image made beforehand by vips rawload, untimed: its loaders do not take a
# headerless file by name. The other choice, one `vips crop` process per tile, pays a start-up
# of about 50 ms for each of them. Beyond 8192 x 8192 (--slow-largest) they are left out: a run of
# ImageMagick alone would take minutes and gigabytes.
#
# More tables come from the same rounds: the desktop's open of the largest image
# (bench/open.cpp) beside `cat` of the same cached file, batches of 16 images of 2048 x 2048
# into 16 folders and into one, with -j 1 and with the default, and the PNG round trip at
# 4096 x 4096: the split into PNG tiles beside the raw split and ImageMagick cutting the image
# into 64 x 64 PNG tiles, and the join of the PNG tiles beside the raw join; and at the same size
# the split into PNG tiles with a manifest and a map for Tiled beside the one with the manifest
# alone, and the join of the map beside the join of the PNG tiles. --chart draws the fresh splits
# without a palette as an SVG with gnuplot.
set -euo pipefail
export LC_ALL=C

usage() {
    cat <<'EOF'
usage: bench/compare.sh [OPTION]...
  -r, --rounds N          timed rounds of qtesk-split and the floor (default 5)
      --slow-rounds N     of those, the rounds that ImageMagick and libvips run in too (default 3)
  -s, --sizes LIST        image sizes, comma-separated, each N (N x N) or WxH
                          (default 1024,4096,8192,16384)
      --slow-largest N    the largest image, in pixels, that ImageMagick and libvips split
                          (default 67108864, 8192 x 8192: beyond, ImageMagick takes minutes and
                          gigabytes a run)
      --no-open           leave out the open of the largest image beside cat
      --no-batch          leave out the batches of 16 images of 2048 x 2048
      --no-png            leave out the PNG round trip at 4096 x 4096: the split into PNG
                          tiles beside the raw split and ImageMagick's, the joins of both,
                          and the map for Tiled
      --no-tiled          leave out the map for Tiled: the split that writes it and its join
      --chart FILE.svg    also draw the fresh splits without a palette, time against image
                          size on log scales, with gnuplot
  -d, --dir DIR           run in a temporary folder made inside DIR, removed afterwards
                          (default: inside the build folder, on the same file system as the build)
  -b, --build DIR         build folder (default: build/ of this tree, configured when missing);
                          qtesk-split and qtesk-floor are built in it
      --split FILE        time this qtesk-split instead of the build folder's (used as it is)
      --slow-resplits     time ImageMagick and libvips in the re-splits too
      --with-truncating-loop
                          in the re-splits, also the plain loop that empties every old file
                          (O_TRUNC) before writing it
      --quick             a smoke run of about a minute: --sizes 1024,4096 --rounds 3
                          --slow-rounds 1
  -h, --help              this text
EOF
}

die() {
    echo "compare.sh: $*" >&2
    exit 1
}

rounds=5
slow_rounds=3
sizes=1024,4096,8192,16384
slow_largest=$((8192 * 8192))
with_open=1
with_batch=1
with_png=1
with_tiled=1
chart=
run_parent=
build=
split=
truncating=0
slow_resplits=0
while [ $# -gt 0 ]; do
    case $1 in
        -r | --rounds) rounds=${2:?}; shift ;;
        --slow-rounds) slow_rounds=${2:?}; shift ;;
        -s | --sizes) sizes=${2:?}; shift ;;
        -d | --dir) run_parent=${2:?}; shift ;;
        -b | --build) build=${2:?}; shift ;;
        --split) split=${2:?}; shift ;;
        --with-truncating-loop) truncating=1 ;;
        --slow-resplits) slow_resplits=1 ;;
        --slow-largest) slow_largest=${2:?}; shift ;;
        --no-open) with_open=0 ;;
        --no-batch) with_batch=0 ;;
        --no-png) with_png=0 ;;
        --no-tiled) with_tiled=0 ;;
        --chart) chart=${2:?}; shift ;;
        --quick) sizes=1024,4096; rounds=3; slow_rounds=1 ;;
        -h | --help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
    shift
done
[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "--rounds takes a number from 1: $rounds"
[[ $slow_rounds =~ ^[0-9]+$ ]] || die "--slow-rounds takes a number: $slow_rounds"
((slow_rounds <= rounds)) || slow_rounds=$rounds
[[ $slow_largest =~ ^[0-9]+$ ]] || die "--slow-largest takes a number of pixels: $slow_largest"
[ -n "${EPOCHREALTIME:-}" ] || die "needs bash 5 or later (EPOCHREALTIME)"
[ -z "$chart" ] || chart=$(cd "$(dirname "$chart")" && pwd)/$(basename "$chart")

# Sizes as WxH, smallest first: the smallest is the one checked byte for byte.
size_list=()
IFS=, read -r -a given_sizes <<<"$sizes"
for size in "${given_sizes[@]}"; do
    [[ $size =~ ^[0-9]+$ ]] && size=${size}x${size}
    [[ $size =~ ^([1-9][0-9]*)x([1-9][0-9]*)$ ]] || die "a size is N or WxH: $size"
    ((BASH_REMATCH[1] % 64 == 0 && BASH_REMATCH[2] % 64 == 0)) ||
        die "sides must be multiples of 64: $size"
    size_list+=("$size")
done
[ "${#size_list[@]}" -gt 0 ] || die "no sizes given"
mapfile -t size_list < <(printf '%s\n' "${size_list[@]}" |
    awk -Fx '{ print $1 * $2 "\t" $0 }' | sort -n -u | cut -f2)

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/deps.sh source-path=SCRIPTDIR/..
source "$root/scripts/deps.sh"
ensure_packages "${BENCH_PACKAGES[@]}"
[ -z "$chart" ] || ensure_packages gnuplot-nox
[ "$with_png" = 0 ] || ensure_packages python3
[ "$with_png" = 1 ] || with_tiled=0

if [ -z "$build" ]; then
    ensure_packages "${BUILD_PACKAGES[@]}"
    (cd "$root" && configure_and_build qtesk-split qtesk-join qtesk-floor qtesk-open) >/dev/null
    build=$root/build
else
    cmake --build "$build" --parallel "$(nproc)" --target qtesk-split --target qtesk-join \
        --target qtesk-floor --target qtesk-open >/dev/null
fi
build=$(cd "$build" && pwd)
floor=$build/bench/qtesk-floor
opener=$build/bench/qtesk-open
[ -x "$opener" ] || die "no qtesk-open at $opener"
[ -n "$split" ] || split=$build/cli/qtesk-split
[ -x "$split" ] || die "no qtesk-split at $split"
joiner=$(dirname "$split")/qtesk-join
[ "$with_png" = 0 ] || [ -x "$joiner" ] || die "no qtesk-join beside $split (or --no-png)"
[ -x "$floor" ] || die "no qtesk-floor at $floor"
split=$(cd "$(dirname "$split")" && pwd)/$(basename "$split")

work=$(mktemp -d "${run_parent:-$build}/qtesk-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
inputs=$work/inputs
results=$work/results.tsv
mkdir "$inputs"
: >"$results"

square() {
    local w=${1%x*} h=${1#*x}
    if [ "$w" = "$h" ]; then echo "${w}²"; else echo "$1"; fi
}

# The tools, in the order of the table's rows.
tools=(floor trunc qtesk magick vips)
declare -A label=([floor]="floor" [trunc]="plain loop, O_TRUNC" [qtesk]="qtesk-split"
    [magick]="ImageMagick" [vips]="libvips")

# image SIZE PALETTE VERSION: the image's path; with a palette, its .ACT lies beside it.
image() {
    if [ "$2" = 1 ]; then echo "$inputs/pal-$1-$3.raw"; else echo "$inputs/img-$1-$3.raw"; fi
}

# Two images of each size, A and B, and the .v copies that libvips reads.
make_inputs() {
    local size version plain
    for size in "${size_list[@]}"; do
        for version in A B; do
            plain=$(image "$size" 0 "$version")
            head -c $((${size%x*} * ${size#*x})) /dev/urandom >"$plain"
            ln "$plain" "$(image "$size" 1 "$version")"
            head -c 768 /dev/urandom >"$inputs/pal-$size-$version.ACT"
            vips rawload "$plain" "${plain%.raw}.v" "${size%x*}" "${size#*x}" 1
        done
    done
}

# command_for TOOL SIZE PALETTE VERSION FOLDER MODE: sets cmd to the command that splits that
# image into FOLDER, tiles named img000.Raw, ...; MODE is 0 for a fresh split, 1 for a re-split.
cmd=()
command_for() {
    local tool=$1 size=$2 palette=$3 folder=$5 mode=$6 source
    local w=${size%x*} h=${size#*x}
    source=$(image "$size" "$palette" "$4")
    case $tool in
        qtesk) cmd=("$split" -q -W "$w" -H "$h" -o "$folder/img.raw" "$source") ;;
        floor | trunc)
            cmd=("$floor")
            if [ "$tool" = floor ] && [ "$mode" = 1 ]; then
                cmd+=(--no-truncate)
            fi
            cmd+=("$w" "$h" "$source" "$folder/img")
            if [ "$palette" = 1 ]; then
                cmd+=("${source%.raw}.ACT")
            fi
            ;;
        magick)
            cmd=(convert -size "${w}x${h}" -depth 8 "gray:$source" -crop 64x64 +repage -depth 8
                "gray:$folder/img%03d.Raw")
            ;;
        vips)
            cmd=(vips dzsave "${source%.raw}.v" "$folder/img" --tile-size 64 --overlap 0
                --depth one --suffix .pgm)
            ;;
    esac
}

# run TOOL SIZE PALETTE VERSION FOLDER MODE: runs the command, and fails loudly with its messages.
run() {
    command_for "$@"
    "${cmd[@]}" >/dev/null 2>"$work/stderr" || {
        cat "$work/stderr" >&2
        die "${label[$1]} failed: ${cmd[*]}"
    }
}

# --- Byte for byte, on the smallest size: a fresh split of A, then a re-split of B over it.

same_tiles() { # OURS THEIRS TOOL
    diff -rq "$1" "$2" >&2 || die "${label[$3]}: tiles differ from qtesk-split's (above)"
}

# libvips's tiles are PGM files named X_Y.pgm: the header, then the tile's bytes.
same_vips_tiles() { # OURS THEIRS COLUMNS ROWS
    local header=$work/pgm-header x y number files
    printf 'P5\n64 64\n255\n' >"$header"
    files=$(find "$2/img_files/0" -type f | wc -l)
    [ "$files" -eq $(($3 * $4)) ] || die "libvips: $files tiles, qtesk-split $(($3 * $4))"
    for ((y = 0; y < $4; y++)); do
        for ((x = 0; x < $3; x++)); do
            printf -v number '%03d' $((y * $3 + x))
            if ! cmp -s -n 13 "$header" "$2/img_files/0/${x}_$y.pgm" ||
                ! cmp -i 13:0 "$2/img_files/0/${x}_$y.pgm" "$1/img$number.Raw" >&2; then
                die "libvips: tile ${x}_$y differs from qtesk-split's img$number.Raw"
            fi
        done
    done
}

check_outputs() {
    local size=${size_list[0]} version mode tool palette folder
    local columns=$((${size%x*} / 64)) rows=$((${size#*x} / 64))
    for version in A B; do
        mode=0
        [ "$version" = B ] && mode=1
        for palette in 0 1; do
            for tool in qtesk floor trunc magick vips; do
                if { [ "$palette" = 1 ] || ! slow_size "$size"; } &&
                    { [ "$tool" = magick ] || [ "$tool" = vips ]; }; then
                    continue
                fi
                folder=$work/check-$tool-$palette
                mkdir -p "$folder"
                if [ "$tool" = trunc ] && [ "$mode" = 0 ]; then
                    run floor "$size" "$palette" A "$folder" 0 # the old tiles it empties
                    continue
                fi
                run "$tool" "$size" "$palette" "$version" "$folder" "$mode"
                case $tool in
                    qtesk) ;;
                    vips) same_vips_tiles "$work/check-qtesk-0" "$folder" "$columns" "$rows" ;;
                    *) same_tiles "$work/check-qtesk-$palette" "$folder" "$tool" ;;
                esac
            done
        done
    done
    rm -rf "$work"/check-*
}

# --- The rounds.
#
# A fresh split writes into a new, empty folder, removed right after the run, before its files
# reach the disk (removing tiles that are on disk costs far more on some file systems than
# writing them did). A re-split writes over tiles that are on disk, as tiles of an earlier
# session would be: the folder is kept from run to run, synced before each, and every re-split
# takes the image that the folder does not hold, so every byte changes. The tools whose tiles
# have the same names take turns on one folder; libvips has its own.

declare -A size_rank holds tool_rank
for i in "${!size_list[@]}"; do
    size_rank[${size_list[$i]}]=$i
done
for i in "${!tools[@]}"; do
    tool_rank[${tools[$i]}]=$i
done

settle() {
    sync -f "$work"
}

# time_one NAME COMMAND...: runs it once, settled first, through /usr/bin/time; sets elapsed (in
# microseconds) and rss (the peak, in KiB), and fails loudly with its messages.
elapsed=0
rss=0
time_one() {
    local name=$1 start end
    shift
    settle
    start=$EPOCHREALTIME
    /usr/bin/time -v -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
        cat "$work/stderr" "$work/time" >&2
        die "$name failed: $*"
    }
    end=$EPOCHREALTIME
    elapsed=$((${end/./} - ${start/./}))
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
}

# slow_size SIZE: ImageMagick and libvips split images of this size.
slow_size() {
    ((${1%x*} * ${1#*x} <= slow_largest))
}

# --- The open of the largest image beside cat, and the batches.
#
# The open is the desktop's (bench/open.cpp: image::LoadImageFile), beside `cat IMAGE >
# /dev/null` of the same cached file and the open's one read of before. A batch is 16 images of
# 2048 x 2048, each in a folder of its own with its tiles beside it, or all into one folder, with
# -j 1 and with the default (every core); every run writes into new folders.

extra=$work/extra.tsv
: >"$extra"

# timed SECTION LABEL COMMAND...: one run, appended to the extra results.
timed() {
    local section=$1 name=$2
    shift 2
    time_one "$name" "$@"
    printf '%s\t%s\t%s\t%s\n' "$section" "$name" "$elapsed" "$rss" >>"$extra"
}

# again SECTION LABEL: the run just timed, in another table too.
again() {
    printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$elapsed" "$rss" >>"$extra"
}

make_batch_inputs() {
    local n
    mkdir "$inputs/batch"
    for n in $(seq -w 1 16); do
        head -c $((2048 * 2048)) /dev/urandom >"$inputs/batch/$n.raw"
    done
}

# batch_run FOLDERS JOBS: the 16 images into 16 folders ("many") or one ("one"); JOBS is an
# option such as -j1, or "default" for none.
batch_run() {
    local where=$1 jobs=$2 run=$work/batch n images=() flags=()
    [ "$jobs" = default ] || flags=("$jobs")
    mkdir "$run"
    if [ "$where" = many ]; then
        for n in $(seq -w 1 16); do
            mkdir "$run/$n"
            ln "$inputs/batch/$n.raw" "$run/$n/img.raw"
            images+=("$run/$n/img.raw")
        done
        timed batch "16 folders, $jobs" "$split" -q "${flags[@]}" "${images[@]}"
    else
        mkdir "$run/out"
        timed batch "one folder, $jobs" "$split" -q "${flags[@]}" -o "$run/out/" \
            "$inputs/batch/"*.raw
    fi
    rm -rf "$run"
}

# The PNG round trip, at 4096 x 4096 with a palette: the split into PNG tiles beside the raw
# split (with its palette copies) and ImageMagick cutting the image into 64 x 64 PNG tiles, then
# the join of the PNG tiles beside the join of the raw ones, each from tiles made beforehand.
png_side=4096
make_png_inputs() {
    local at=$inputs/png
    mkdir -p "$at/raw" "$at/png"
    head -c $((png_side * png_side)) /dev/urandom >"$at/img.raw"
    head -c 768 /dev/urandom >"$at/img.ACT"
    "$split" -q -W "$png_side" -o "$at/raw/" "$at/img.raw"
    "$split" -q -W "$png_side" --format png -o "$at/png/" "$at/img.raw"
    # The join of the PNG tiles gives the image back, byte for byte.
    "$joiner" -q --format png -W "$png_side" -H "$png_side" -o "$work/check.raw" "$at/png/img.raw"
    cmp -s "$work/check.raw" "$at/img.raw" || die "the PNG tiles do not join back to the image"
    rm -f "$work/check.raw" "$work/check.ACT"
    if [ "$with_tiled" = 1 ]; then
        # Every tile of random bytes is distinct, so the tileset holds them all: its worst case.
        mkdir "$at/tiled"
        "$split" -q -W "$png_side" --format png --tiled img.tmx --manifest img.json \
            -o "$at/tiled/" "$at/img.raw"
        "$joiner" -q --tiled "$at/tiled/img.tmx" -o "$work/check.raw"
        cmp -s "$work/check.raw" "$at/img.raw" || die "the map does not join back to the image"
        rm -f "$work/check.raw" "$work/check.ACT"
    fi
    # The same indices and palette as a PNG image, and the largest size's image as one.
    make_png "$at/img.png" "$png_side" "$png_side" 8 "$at/img.raw" "$at/img.ACT"
    local largest=${size_list[-1]} raw
    raw=$(image "$largest" 1 A)
    make_png "$at/large.png" "${largest%x*}" "${largest#*x}" 8 "$raw" "${raw%.raw}.ACT"
    make_png "$at/onebit.png" 46336 46336 1
}

# A PNG for the PNG image's rows: make_png OUT WIDTH HEIGHT DEPTH [RAW ACT], indexed from the raw
# image and its palette, or grey and all zeros without them (a few hundred kilobytes can declare
# 46336 x 46336 at one bit). Written by Python's zlib: ImageMagick would hold the whole image.
make_png() {
    python3 - "$@" <<'PY'
import struct, sys, zlib
out, w, h, depth = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
raw = open(sys.argv[5], "rb") if len(sys.argv) > 5 else None
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(out, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n")
    f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, 3 if raw else 0, 0, 0, 0)))
    if raw:
        f.write(chunk(b"PLTE", open(sys.argv[6], "rb").read(768)))
    deflate, rows = zlib.compressobj(6), (w * depth + 7) // 8
    zero = bytes(rows + 1)
    for y in range(h):
        data = deflate.compress(b"\0" + raw.read(rows) if raw else zero)
        if data:
            f.write(chunk(b"IDAT", data))
    f.write(chunk(b"IDAT", deflate.flush()) + chunk(b"IEND", b""))
PY
}

png_round() {
    local job at=$inputs/png out=$work/png-out side=$png_side jobs
    jobs=(raw-split png-split magick raw-join png-join ref-join sheet-join png-image)
    [ "$with_tiled" = 0 ] || jobs+=(manifest-split tiled-split tiled-join)
    for job in $(shuf -e "${jobs[@]}"); do
        mkdir "$out"
        case $job in
            raw-split) timed pngsplit "raw split" "$split" -q -W "$side" -o "$out/" "$at/img.raw" ;;
            png-split) timed pngsplit "PNG split" "$split" -q -W "$side" --format png \
                -o "$out/" "$at/img.raw" ;;
            magick) timed pngsplit "ImageMagick, PNG tiles" convert -size "${side}x${side}" \
                -depth 8 "gray:$at/img.raw" -crop 64x64 +repage "$out/img%03d.png" ;;
            raw-join) timed pngjoin "raw join" "$joiner" -q -W "$side" -H "$side" \
                -o "$out/img.raw" "$at/raw/img.raw" ;;
            png-join)
                timed pngjoin "PNG join" "$joiner" -q --format png -W "$side" -H "$side" \
                    -o "$out/img.raw" "$at/png/img.raw"
                # The map's join is held against this very run.
                [ "$with_tiled" = 0 ] || again tiled "PNG join"
                ;;
            manifest-split) timed tiled "PNG split, manifest" "$split" -q -W "$side" \
                --format png --manifest img.json -o "$out/" "$at/img.raw" ;;
            tiled-split) timed tiled "PNG split, manifest and map" "$split" -q -W "$side" \
                --format png --tiled img.tmx --manifest img.json -o "$out/" "$at/img.raw" ;;
            tiled-join) timed tiled "map join" "$joiner" -q --tiled "$at/tiled/img.tmx" \
                -o "$out/img.raw" ;;
            # The image the tiles came from read beside them, which keeps the indices.
            ref-join) timed pngjoin "PNG join, reference" "$joiner" -q --format png \
                -W "$side" -H "$side" --reference "$at/img.raw" -o "$out/img.raw" \
                "$at/png/img.raw" ;;
            # The raw tiles back into one indexed PNG, the palette inside.
            sheet-join) timed pngjoin "join to a PNG" "$joiner" -q -W "$side" -H "$side" \
                -o "$out/img.png" "$at/raw/img.raw" ;;
            png-image) timed pngsplit "PNG image, raw tiles" "$split" -q -o "$out/" "$at/img.png" ;;
        esac
        rm -rf "$out"
    done
    # The PNG image's memory: a split of the largest size beside the raw split, and --sizes of
    # a small file that declares 46336 x 46336; beside the start of the program.
    local raw
    raw=$(image "${size_list[-1]}" 1 A)
    for job in $(shuf -e start raw large sizes); do
        mkdir "$out"
        case $job in
            start) timed pngmemory "start (--version)" "$split" --version ;;
            raw) timed pngmemory "raw split" "$split" -q -W "${size_list[-1]%x*}" -o "$out/" "$raw" ;;
            large) timed pngmemory "PNG image split" "$split" -q -o "$out/" "$at/large.png" ;;
            sizes) timed pngmemory "--sizes, 46336² at one bit" "$split" --sizes "$at/onebit.png" ;;
        esac
        rm -rf "$out"
    done
}

extra_round() {
    local job largest=${size_list[-1]}
    [ "$with_png" = 0 ] || png_round
    if [ "$with_open" = 1 ]; then
        cat "$(image "$largest" 0 A)" >/dev/null
        for job in $(shuf -e cat open one-read); do
            case $job in
                cat) timed open "cat" cat "$(image "$largest" 0 A)" ;;
                open) timed open "qtesk open" "$opener" "$(image "$largest" 0 A)" ;;
                one-read) timed open "one read (before)" "$opener" --one-read \
                    "$(image "$largest" 0 A)" ;;
            esac
        done
    fi
    if [ "$with_batch" = 1 ]; then
        for job in $(shuf -e many:-j1 many:default one:-j1 one:default); do
            batch_run "${job%:*}" "${job#*:}"
        done
    fi
}

# measure TOOL SIZE PALETTE MODE: one timed run, with its peak memory, appended to the results.
measure() {
    local tool=$1 size=$2 palette=$3 mode=$4 folder version=A
    if [ "$mode" = 0 ]; then
        folder=$work/fresh
        mkdir "$folder"
    else
        folder=$work/resplit-$size-$palette
        [ "$tool" = vips ] && folder=$work/resplit-vips-$size
        [ "${holds[$folder]}" = A ] && version=B
    fi
    command_for "$tool" "$size" "$palette" "$version" "$folder" "$mode"
    time_one "${label[$tool]}" "${cmd[@]}"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' \
        $((size_rank[$size] * 4 + palette * 2 + mode)) "$size" "$palette" "$mode" \
        "${tool_rank[$tool]}" "$tool" "${label[$tool]}" "$elapsed" "$rss" \
        >>"$results"
    if [ "$mode" = 0 ]; then
        rm -rf "$folder"
    else
        holds[$folder]=$version
    fi
}

# The folders that the re-splits write over, holding the tiles of image A, and a first fresh
# split at every size by the quick tools, untimed, to warm the caches.
prepare_rounds() {
    local size palette folder
    for size in "${size_list[@]}"; do
        for palette in 0 1; do
            folder=$work/resplit-$size-$palette
            mkdir "$folder"
            run floor "$size" "$palette" A "$folder" 0
            holds[$folder]=A
            mkdir "$work/warm"
            run qtesk "$size" "$palette" A "$work/warm" 0
            rm -rf "$work/warm"
        done
        if [ "$slow_resplits" = 1 ] && ((slow_rounds > 0)) && slow_size "$size"; then
            folder=$work/resplit-vips-$size
            mkdir "$folder"
            run vips "$size" 0 A "$folder" 0
            holds[$folder]=A
        fi
    done
}

# round N: every tool on every case once, in a random order within each size and palette.
round() {
    local round=$1 size palette runs job began
    for size in "${size_list[@]}"; do
        began=$SECONDS
        for palette in 0 1; do
            runs=(qtesk:0 qtesk:1 floor:0 floor:1)
            if [ "$truncating" = 1 ]; then
                runs+=(trunc:1)
            fi
            if [ "$palette" = 0 ] && ((round <= slow_rounds)) && slow_size "$size"; then
                runs+=(magick:0 vips:0)
                if [ "$slow_resplits" = 1 ]; then
                    runs+=(magick:1 vips:1)
                fi
            fi
            for job in $(shuf -e "${runs[@]}"); do
                measure "${job%:*}" "$size" "$palette" "${job#*:}"
            done
        done
        echo "  $(square "$size"): $((SECONDS - began)) s" >&2
    done
}

# The start of a command through /usr/bin/time, beside a plain start, in milliseconds.
wrapper_start() {
    local i start middle end
    start=$EPOCHREALTIME
    for i in {1..50}; do /bin/true; done
    middle=$EPOCHREALTIME
    for i in {1..50}; do /usr/bin/time -v -o "$work/time" /bin/true; done
    end=$EPOCHREALTIME
    awk -v plain=$((${middle/./} - ${start/./})) -v timed=$((${end/./} - ${middle/./})) \
        'BEGIN { printf "%.1f ms (a plain start %.1f ms)", timed / 50000, plain / 50000 }'
}

fs_type=$(df --output=fstype "$work" | tail -n 1)
load_before=$(uptime | sed 's/.*load average: //')
echo "Running in $work: $fs_type ($(stat -f -c %T "$work")), $(nproc) cores," \
    "load average $load_before" >&2
began=$SECONDS
make_inputs
[ "$with_batch" = 0 ] || make_batch_inputs
[ "$with_png" = 0 ] || make_png_inputs
echo "Checking every tool's tiles byte for byte at $(square "${size_list[0]}")" >&2
check_outputs
prepare_rounds
for ((r = 1; r <= rounds; r++)); do
    echo "Round $r of $rounds" >&2
    round "$r"
    extra_round
done
load_after=$(uptime | sed 's/.*load average: //')

# --- The tables.

echo
version=$("$split" --version 2>/dev/null | awk '{ print $2 }') || version="(no --version)"
echo "qtesk-split $version, $(convert -version | awk 'NR == 1 { print $2, $3 }')," \
    "$(vips --version); $(nproc) cores, $fs_type."
slow_cases="fresh splits"
[ "$slow_resplits" = 1 ] && slow_cases="fresh splits and re-splits"
echo "$rounds rounds, ImageMagick and libvips in $slow_rounds of them ($slow_cases);" \
    "$((SECONDS - began)) s in all; load average before $load_before, after $load_after."
echo "Every figure includes the start of a command through /usr/bin/time: $(wrapper_start)."
echo
echo "| case | tool | median s | spread s (min–max) | × floor | peak RSS MiB |"
echo "|---|---|---:|---:|---:|---:|"
# shellcheck disable=SC2016 # awk's fields, not the shell's
sort -t $'\t' -k1,1n -k5,5n -k8,8n "$results" | awk -F'\t' '
    function name(size, palette, mode,    side) {
        split(size, side, "x")
        return (side[1] == side[2] ? side[1] "²" : size) (palette ? ", palette" : "") \
               (mode ? ", re-split" : ", fresh")
    }
    function flush(    median) {
        if (count == 0) return
        median = count % 2 ? times[(count + 1) / 2] : (times[count / 2] + times[count / 2 + 1]) / 2
        median /= 1e6
        if (tool == "floor") floor_median[group] = median
        printf "| %s | %s | %.3f | %.3f–%.3f | %.2f | %.1f |\n", title, tool_label, median,
               times[1] / 1e6, times[count] / 1e6, median / floor_median[group], peak / 1024
        count = 0; peak = 0
    }
    {
        if ($1 SUBSEP $6 != last) { flush(); last = $1 SUBSEP $6 }
        group = $1; tool = $6; tool_label = $7; title = name($2, $3, $4)
        times[++count] = $8
        if ($9 > peak) peak = $9
    }
    END { flush() }
'
echo
echo "Re-split ÷ fresh split, medians (the floor: its re-split ÷ its fresh split):"
echo
echo "| case | qtesk-split | floor |"
echo "|---|---:|---:|"
# shellcheck disable=SC2016 # awk's fields, not the shell's
sort -t $'\t' -k1,1n -k8,8n "$results" | awk -F'\t' '
    ($6 == "qtesk" || $6 == "floor") {
        key = $2 SUBSEP $3
        if (!(key in seen)) { seen[key] = 1; order[++cases] = key }
        n = ++count[key, $4, $6]; times[key, $4, $6, n] = $8
    }
    function median(key, mode, tool,    n) {
        n = count[key, mode, tool]
        return n % 2 ? times[key, mode, tool, (n + 1) / 2] \
                     : (times[key, mode, tool, n / 2] + times[key, mode, tool, n / 2 + 1]) / 2
    }
    END {
        for (c = 1; c <= cases; c++) {
            split(order[c], k, SUBSEP); split(k[1], side, "x")
            printf "| %s | %.2f | %.2f |\n",
                   (side[1] == side[2] ? side[1] "²" : k[1]) (k[2] ? ", palette" : ""),
                   median(order[c], 1, "qtesk") / median(order[c], 0, "qtesk"),
                   median(order[c], 1, "floor") / median(order[c], 0, "floor")
        }
    }
'

# extra_table SECTION TITLE BASE: the median, the spread and the ratio to the median of the row
# BASE; in the batches, to the row of the same folders with -j1; for the map, to the same run
# without it.
extra_table() {
    grep -q "^$1"$'\t' "$extra" || return 0
    echo
    echo "$2"
    echo
    echo "| run | median s | spread s (min–max) | × $3 | peak RSS MiB |"
    echo "|---|---:|---:|---:|---:|"
    # shellcheck disable=SC2016 # awk's fields, not the shell's
    awk -F'\t' -v section="$1" -v base="$3" '
        $1 == section {
            if (!($2 in n)) order[++rows] = $2
            t[$2, ++n[$2]] = $3
            if ($4 > peak[$2]) peak[$2] = $4
        }
        function median(label,    c, i, j, v, s) {
            c = n[label]
            for (i = 1; i <= c; i++) s[i] = t[label, i]
            for (i = 1; i <= c; i++)
                for (j = i + 1; j <= c; j++)
                    if (s[j] < s[i]) { v = s[i]; s[i] = s[j]; s[j] = v }
            lo[label] = s[1]; hi[label] = s[c]
            return c % 2 ? s[(c + 1) / 2] : (s[c / 2] + s[c / 2 + 1]) / 2
        }
        END {
            for (r = 1; r <= rows; r++) m[order[r]] = median(order[r])
            for (r = 1; r <= rows; r++) {
                label = order[r]; ref = base
                if (section == "batch") { ref = label; sub(/, .*/, ", -j1", ref) }
                if (section == "tiled") ref = label ~ /join/ ? "PNG join" : "PNG split, manifest"
                printf "| %s | %.3f | %.3f–%.3f | %.2f | %.1f |\n", label, m[label] / 1e6,
                       lo[label] / 1e6, hi[label] / 1e6, m[label] / m[ref], peak[label] / 1024
            }
        }
    ' <(sort -t $'\t' -k1,1 -k2,2 "$extra")
}

extra_table open "The desktop's open of $(square "${size_list[-1]}"), cached, beside cat:" cat
extra_table batch "16 images of 2048², fresh, with -j 1 and the default ($(nproc) cores):" "-j 1"
extra_table pngsplit "A split of $png_side², palette, fresh: raw tiles, PNG tiles, ImageMagick's PNG tiles:" \
    "raw split"
extra_table pngjoin "A join of $png_side², palette: raw tiles, PNG tiles (with the reference image), raw tiles to a PNG:" "raw join"
extra_table tiled "A split of $png_side², palette, fresh, into PNG tiles with a manifest, and with a map for Tiled; the map's join beside the PNG join:" \
    "the same without the map"
extra_table pngmemory "A PNG image of $(square "${size_list[-1]}"), palette, split into raw tiles, beside the raw split, and --sizes:" \
    "raw split"

# --- The chart: fresh splits without a palette, time against size, log scales.

if [ -n "$chart" ]; then
    # shellcheck disable=SC2016 # awk's fields, not the shell's
    sort -t $'\t' -k1,1n -k5,5n -k8,8n "$results" | awk -F'\t' -v dir="$work" '
        $3 == 0 && $4 == 0 {
            split($2, side, "x"); key = $6 SUBSEP side[1] * side[2]
            if (!(key in n)) order[++rows] = key
            t[key, ++n[key]] = $8
        }
        END {
            for (r = 1; r <= rows; r++) {
                key = order[r]; c = n[key]; split(key, k, SUBSEP)
                m = c % 2 ? t[key, (c + 1) / 2] : (t[key, c / 2] + t[key, c / 2 + 1]) / 2
                printf "%s %.6f\n", k[2], m / 1e6 >> (dir "/chart-" k[1] ".dat")
            }
        }'
    plots=()
    for tool in qtesk floor magick vips; do
        if [ -s "$work/chart-$tool.dat" ]; then
            plots+=("'$work/chart-$tool.dat' using 1:2 with linespoints title '${label[$tool]}'")
        fi
    done
    joined=$(printf '%s, ' "${plots[@]}")
    gnuplot <<EOF
set terminal svg size 720,480 enhanced font 'DejaVu Sans,12' background '#ffffff'
set output '$chart'
set title 'A fresh split into 64 × 64 tiles, no palette: medians of $rounds rounds (ImageMagick and libvips: $slow_rounds)'
set xlabel 'image size, pixels'
set ylabel 'seconds'
set logscale xy
set format x '10^{%L}'
set format y '10^{%L}'
set grid
set key top left
plot ${joined%, }
EOF
    echo "Chart: $chart" >&2
fi

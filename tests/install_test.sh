#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR, as a package would be made, and checks what lands
# there: the file list, the programs, the desktop entry, the AppStream data, the manual pages,
# the icons and the completion.
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION DESKTOP
# DESKTOP is 1 for a build with the desktop program, 0 for one of the command-line tools alone.
set -uo pipefail
build=$1 source=$2 version=$3 with_desktop=$4

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! DESTDIR="$root" cmake --install "$build" --prefix /usr >"$root.log" 2>&1; then
    cat "$root.log" >&2
    rm -f "$root.log"
    echo "FAIL: cmake --install" >&2
    exit 1
fi
rm -f "$root.log"
usr=$root/usr

# Exactly these files: nothing the programs do not use.
expected=(
    bin/qtesk-join
    bin/qtesk-split
    share/bash-completion/completions/qtesk-join
    share/bash-completion/completions/qtesk-split
    share/man/man1/qtesk-join.1.gz
    share/man/man1/qtesk-split.1.gz
)
pages=(qtesk-split qtesk-join)
if [ "$with_desktop" = 1 ]; then
    expected+=(
        bin/qtesk
        share/applications/qtesk.desktop
        share/icons/hicolor/128x128/apps/qtesk.png
        share/icons/hicolor/16x16/apps/qtesk.png
        share/icons/hicolor/256x256/apps/qtesk.png
        share/icons/hicolor/32x32/apps/qtesk.png
        share/icons/hicolor/48x48/apps/qtesk.png
        share/icons/hicolor/64x64/apps/qtesk.png
        share/icons/hicolor/scalable/apps/qtesk.svg
        share/man/man1/qtesk.1.gz
        share/metainfo/io.github.qtesk.QTesk.metainfo.xml
        share/mime/packages/qtesk.xml
    )
    pages+=(qtesk)
fi
installed=$(cd "$usr" && find . -type f | sed 's|^\./||' |
    LC_ALL=C sort)
if [ "$installed" != "$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)" ]; then
    fail "installed files differ:"
    diff <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) <(echo "$installed") >&2
fi

# The programs run from there.
for tool in qtesk-split qtesk-join; do
    out=$("$usr/bin/$tool" --version)
    [ "$out" = "$tool $version" ] || fail "$tool --version printed '$out'"
done
mkdir "$root/tiles"
"$usr/bin/qtesk-split" -q -W 256 -H 192 -o "$root/tiles/s.raw" "$source/examples/sample.raw" \
    >/dev/null || fail "qtesk-split failed on the sample"
[ "$(ls "$root/tiles" | wc -l)" -eq 24 ] || fail "qtesk-split did not write 12 tiles and palettes"
cmp -s "$root/tiles/s011.Act" "$source/examples/sample.ACT" || fail "the tiles' palette differs"
"$usr/bin/qtesk-join" -q -W 256 -H 192 -o "$root/joined.raw" "$root/tiles/s.raw" ||
    fail "qtesk-join failed on the sample's tiles"
cmp -s "$root/joined.raw" "$source/examples/sample.raw" && cmp -s "$root/joined.ACT" \
    "$source/examples/sample.ACT" || fail "qtesk-join did not give back the sample and its palette"
# The manual pages render without a warning, as lintian renders them, and carry the version.
for page in "${pages[@]}"; do
    file=$usr/share/man/man1/$page.1.gz
    out=$(zcat "$file" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$out" ] || fail "groff on $page.1: $out"
    # man's sandbox refuses to start under a faked clock (a reproducibility check's), and a build
    # is no place to guard against a page of our own.
    out=$(LC_ALL=C.UTF-8 MAN_DISABLE_SECCOMP=1 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 \
        >/dev/null)
    [ -z "$out" ] || fail "man on $page.1: $out"
    zcat "$file" | grep -q "^\.TH .* \"QTesk $version\"" || fail "$page.1 is not of version $version"
    # whatis and apropos keep ASCII alone of the NAME line.
    out=$(LC_ALL=C.UTF-8 lexgrog "$file")
    [[ $out == *": \"$page - "*64x64* ]] || fail "the NAME line of $page.1 reads $out"
done

# What only the desktop program installs, and the program itself.
if [ "$with_desktop" = 1 ]; then
    # The desktop program answers --help and --version without a display.
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$usr/bin/qtesk" --version 2>&1)
    [ "$out" = "qtesk $version" ] || fail "qtesk --version printed '$out'"
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$usr/bin/qtesk" --help 2>&1) &&
        grep -q '^Usage: qtesk \[IMAGE\]$' <<<"$out" || fail "qtesk --help printed '$out'"
    # The desktop program has no way out but its window, so it must still be up after a while.
    QT_QPA_PLATFORM=offscreen timeout 2 "$usr/bin/qtesk" >"$root/qtesk.log" 2>&1
    status=$?
    [ $status -eq 124 ] || fail "qtesk ended by itself, status $status: $(cat "$root/qtesk.log")"

    # The desktop entry and the AppStream data validate, and what they name is there.
    desktop=$usr/share/applications/qtesk.desktop
    out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] ||
        fail "desktop-file-validate: $out"
    exec_line=$(sed -n 's/^Exec=//p' "$desktop")
    [ -x "$usr/bin/${exec_line%% *}" ] || fail "Exec=$exec_line names no installed program"
    # It claims only the type it defines, never one that every binary file or a camera's photo has.
    mime=$(sed -n 's/^MimeType=//p' "$desktop")
    [ "$mime" = "image/x-qtesk-raw;" ] || fail "MimeType=$mime"
    grep -q '<mime-type type="image/x-qtesk-raw">' "$usr/share/mime/packages/qtesk.xml" ||
        fail "mime/packages/qtesk.xml does not define image/x-qtesk-raw"
    # As a desktop finds them: a raw image is of that type and offers QTesk, a Panasonic camera's
    # *.raw keeps its own type, and QTesk is nobody's default for any binary file.
    mkdir -p "$root/home" "$root/files"
    cp -r "$usr/share/mime" "$usr/share/applications" "$root/home/"
    update-mime-database "$root/home/mime" && update-desktop-database "$root/home/applications" ||
        fail "update-mime-database or update-desktop-database failed"
    head -c 4096 /dev/zero >"$root/files/map.raw"
    printf 'IIU\0\010\0\0\0 panasonic' >"$root/files/camera.raw"
    desktop_gio() {
        env XDG_DATA_HOME="$root/home" XDG_DATA_DIRS=/usr/share XDG_CONFIG_HOME="$root/home" \
            PATH="$usr/bin:$PATH" gio "$@" 2>&1
    }
    type_of() { desktop_gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
    [ "$(type_of "$root/files/map.raw")" = image/x-qtesk-raw ] ||
        fail "a .raw file is of type $(type_of "$root/files/map.raw")"
    [ "$(type_of "$root/files/camera.raw")" = image/x-panasonic-rw ] ||
        fail "a Panasonic .raw is of type $(type_of "$root/files/camera.raw")"
    grep -qx $'\tqtesk.desktop' <<<"$(desktop_gio mime image/x-qtesk-raw)" ||
        fail "gio mime image/x-qtesk-raw does not offer QTesk: $(desktop_gio mime image/x-qtesk-raw)"
    for type in application/octet-stream image/x-panasonic-rw; do
        ! grep -q qtesk <<<"$(desktop_gio mime $type)" || fail "gio mime $type names QTesk"
    done
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ -f "$usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "Icon=$icon is not installed"
    metainfo=$usr/share/metainfo/io.github.qtesk.QTesk.metainfo.xml
    # The project has no web address: AppStream 1.0 and later warn of the missing homepage and
    # fail for it, while older validators neither warn nor know the tag to override. So a
    # failure passes only when that warning is its one error or warning.
    if ! out=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
        homepage='^W: [^ ]*: url-homepage-missing$'
        if ! grep -q "$homepage" <<<"$out" || grep -E '^[EW]: ' <<<"$out" | grep -qv "$homepage"; then
            fail "appstreamcli validate: $out"
        fi
    fi
    grep -q "<launchable type=\"desktop-id\">qtesk.desktop</launchable>" "$metainfo" ||
        fail "the metainfo does not launch qtesk.desktop"
    grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"

    # Each theme icon has the size of its folder; the scalable one draws.
    for png in "$usr"/share/icons/hicolor/*x*/apps/qtesk.png; do
        size=$(basename "$(dirname "$(dirname "$png")")")
        [ "$(identify -format '%wx%h' "$png")" = "$size" ] || fail "$png is not $size"
    done
    rsvg-convert -w 48 -h 48 -o "$root/scalable.png" "$usr/share/icons/hicolor/scalable/apps/qtesk.svg" ||
        fail "the scalable icon does not draw"
fi

# Completion: every option each program lists, files where a file is named, none for numbers.
#   complete_words PROGRAM WORD...
complete_words() {
    (cd "$root/tiles" && PATH="$usr/bin:$PATH" bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        shift
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        "_${1//-/_}" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$usr/share/bash-completion/completions/$1" "$@")
}
for tool in qtesk-split qtesk-join; do
    offered=$(complete_words $tool --)
    for option in $("$usr/bin/$tool" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        grep -qx -- "$option" <<<"$offered" || fail "$tool completion does not offer $option"
    done
    [ "$(complete_words $tool s000.R | LC_ALL=C sort)" = "s000.Raw" ] ||
        fail "$tool completion does not offer the file of IMAGE or BASE"
    [ -z "$(complete_words $tool -W s0)" ] || fail "$tool completion offers files for --width"
done
# After an option that names a file, the next word is that file, never another option.
for option in -o --base -p --palette --preview --manifest; do
    [ "$(complete_words qtesk-split $option s011.A)" = "s011.Act" ] &&
        [ -z "$(complete_words qtesk-split $option --)" ] ||
        fail "qtesk-split completion does not offer files for $option"
done
[ "$(complete_words qtesk-split -n s000.R)" = "s000.Raw" ] ||
    fail "qtesk-split completion does not offer the image after -n"
for option in -o --output -p --palette --manifest; do
    [ "$(complete_words qtesk-join $option s011.A)" = "s011.Act" ] &&
        [ -z "$(complete_words qtesk-join $option --)" ] ||
        fail "qtesk-join completion does not offer files for $option"
done
for tool in qtesk-split qtesk-join; do
    [ "$(complete_words $tool --format '' | LC_ALL=C sort | tr '\n' ' ')" = "png raw " ] ||
        fail "$tool completion does not offer the formats after --format"
done
[ -z "$(complete_words qtesk-join --palette-from s0)" ] ||
    fail "qtesk-join completion offers files for --palette-from"

[ $failures -eq 0 ] && echo "The installed tree is complete."
exit $((failures > 0))

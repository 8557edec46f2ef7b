#!/usr/bin/env bash
# The sanitized desktop program starts on a real X server, opens an image, ends on Escape and
# has no sanitizer report. Qt's offscreen platform, which the other tests use, loads none of the
# X and D-Bus libraries that this start-up goes through.
#   xdisplay_test.sh QTESK IMAGE WIDTH HEIGHT
# Exit status 77 (skipped) only when Xvfb is not installed.
set -uo pipefail
program=$1 image=$2 width=$3 height=$4

if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is not installed: skipped"
    exit 77
fi
if ! command -v xdotool >/dev/null; then
    echo "FAIL: xdotool is needed to answer the prompt and close the window" >&2
    exit 1
fi

work=$(mktemp -d)
xserver='' qtesk=''
cleanup() {
    [ -n "$qtesk" ] && kill -9 "$qtesk" 2>/dev/null
    [ -n "$xserver" ] && kill "$xserver" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -s "$work/qtesk.log" ]; then
        echo "--- what qtesk printed:" >&2
        cat "$work/qtesk.log" >&2
    fi
    exit 1
}

# Fails with qtesk's exit status when it has ended, else with the message.
fail_waiting() {
    if ! kill -0 "$qtesk" 2>/dev/null; then
        wait "$qtesk"
        local status=$?
        qtesk=''
        fail "qtesk ended with exit status $status while $1 was awaited"
    fi
    fail "$1 did not come up"
}

# Runs "$@" every tenth of a second until it prints something, for at most 30 seconds (the
# sanitized program takes a few to start), or until qtesk has ended.
poll() {
    local out
    for _ in $(seq 300); do
        [ -n "$qtesk" ] && ! kill -0 "$qtesk" 2>/dev/null && return 1
        out=$("$@" 2>/dev/null) && [ -n "$out" ] && {
            echo "$out"
            return 0
        }
        sleep 0.1
    done
    return 1
}

# Xvfb picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xserver=$!
poll grep . "$work/display" >/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
DISPLAY=":$(cat "$work/display")"
export DISPLAY
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The build's own settings and suppression files are what is tested, so none from outside; and
# no session bus, as on a bare X server, so that Qt's D-Bus start-up is the same everywhere.
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS DBUS_SESSION_BUS_ADDRESS

visible() { xdotool search --onlyvisible --pid "$qtesk"; }

"$program" "$image" >"$work/qtesk.log" 2>&1 &
qtesk=$!

# The dimensions prompt comes first, alone.
prompt=$(poll visible) || fail_waiting "the dimensions prompt"
[ "$(wc -w <<<"$prompt")" = 1 ] || fail "more than the dimensions prompt came up first"
xdotool windowfocus --sync "$prompt"
xdotool key ctrl+a type "$width"
xdotool key Tab ctrl+a type "$height"
xdotool key Return

# Then the main window, alone: a refused size would have put up a message box.
main_visible() { visible | grep -vx "$prompt"; }
main=$(poll main_visible) || fail_waiting "the main window"
sleep 1
[ "$(visible)" = "$main" ] || fail "another window is open beside the main window (a refusal?)"

xdotool windowfocus --sync "$main"
xdotool key Escape
for _ in $(seq 600); do
    kill -0 "$qtesk" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$qtesk" 2>/dev/null && fail "qtesk did not end on Escape"
wait "$qtesk"
status=$?
qtesk=''

if grep -qE 'ERROR: [A-Za-z]*Sanitizer|runtime error:|WARNING: [A-Za-z]*Sanitizer' "$work/qtesk.log"; then
    fail "a sanitizer report (exit status $status)"
fi
[ "$status" = 0 ] || fail "exit status $status"
echo "qtesk opened $image on $DISPLAY and ended cleanly"
cat "$work/qtesk.log"

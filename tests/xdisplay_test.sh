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

source "$(dirname "$0")/xserver.sh"
start_xserver
# The build's own settings and suppression files are what is tested, so none from outside; and
# no session bus, as on a bare X server, so that Qt's D-Bus start-up is the same everywhere.
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS DBUS_SESSION_BUS_ADDRESS

# The dimensions prompt comes first, alone.
start_qtesk "$program" "$image" "$width" "$height"

# Then the main window, alone: a refused size would have put up a message box.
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

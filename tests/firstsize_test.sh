#!/usr/bin/env bash
# Under a real window manager, which frames the window only some time after it shows, the window
# opened with an image comes up at the size that switching the preview off and on again gives.
# The offscreen platform of the other tests has no frame to wait for.
#   firstsize_test.sh QTESK IMAGE WIDTH HEIGHT
# Exit status 77 (skipped) only when Xvfb is not installed.
set -uo pipefail
program=$1 image=$2 width=$3 height=$4

if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is not installed: skipped"
    exit 77
fi
for tool in openbox xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is needed (scripts/deps.sh installs it)" >&2
        exit 1
    fi
done

source "$(dirname "$0")/xserver.sh"
start_xserver
# Openbox's settings of its own, none of the user's; no session bus, as on a bare X server.
export XDG_CONFIG_HOME=$work/config
unset DBUS_SESSION_BUS_ADDRESS

# Openbox runs its start-up command once it manages the screen.
openbox --startup "touch $work/managed" >"$work/openbox.log" 2>&1 &
manager=$!
poll ls "$work/managed" >/dev/null || { cat "$work/openbox.log" >&2; fail "openbox did not start"; }

size() { xdotool getwindowgeometry "$main" | sed -n 's/^ *Geometry: //p'; }
# The size once it has held for half a second: the window manager's frame comes in steps.
settled() {
    local last='' now
    for _ in $(seq 100); do
        now=$(size)
        [ -n "$now" ] && [ "$now" = "$last" ] && {
            echo "$now"
            return 0
        }
        last=$now
        sleep 0.5
    done
    return 1
}

start_qtesk "$program" "$image" "$width" "$height"
main=$(poll main_visible) || fail_waiting "the main window"
first=$(settled) || fail "the window's size did not settle"

xdotool windowactivate --sync "$main"
xdotool key alt+p
off=$(settled)
xdotool key alt+p
again=$(settled)

echo "first shown: $first; preview off: $off; on again: $again"
[ "$off" != "$first" ] || fail "the window kept its size with the preview off"
[ "$first" = "$again" ] || fail "the first size $first is not the size $again of the preview on"

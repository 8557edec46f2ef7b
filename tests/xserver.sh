# Sourced by the tests that run qtesk on a real X server: a work folder, Xvfb on a free display,
# qtesk started on an image with its prompt answered, and what ends them all.
# The script sets qtesk to the program's process once it starts it.

work=$(mktemp -d)
xserver='' manager='' qtesk='' prompt=''
cleanup() {
    [ -n "$qtesk" ] && kill -9 "$qtesk" 2>/dev/null
    [ -n "$manager" ] && kill "$manager" 2>/dev/null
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

# Xvfb on a display it picks and writes to fd 3; DISPLAY and Qt's platform set for it.
start_xserver() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xserver=$!
    poll grep . "$work/display" >/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
    DISPLAY=":$(cat "$work/display")"
    export DISPLAY
    export QT_QPA_PLATFORM=xcb
    export XDG_RUNTIME_DIR=$work/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
}

visible() { xdotool search --onlyvisible --pid "$qtesk"; }
# What shows of qtesk beside the prompt.
main_visible() { visible | grep -vx "$prompt"; }

# start_qtesk PROGRAM IMAGE WIDTH HEIGHT: qtesk on the image, and the prompt that comes up first,
# alone, answered; prompt is its window.
start_qtesk() {
    "$1" "$2" >"$work/qtesk.log" 2>&1 &
    qtesk=$!
    prompt=$(poll visible) || fail_waiting "the dimensions prompt"
    [ "$(wc -w <<<"$prompt")" = 1 ] || fail "more than the dimensions prompt came up first"
    xdotool windowfocus --sync "$prompt"
    xdotool key ctrl+a type "$3"
    xdotool key Tab ctrl+a type "$4"
    xdotool key Return
}

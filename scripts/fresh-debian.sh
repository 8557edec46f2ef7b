#!/usr/bin/env bash
# Tries the README's two commands as a new user would, on a minimal Debian 12 (bookworm) made by
# debootstrap with nothing but apt: the project is copied in without git or any build, then
#   1. ./run.sh without a display must say so before it builds anything, and deps.sh must say
#      what to run as root when there is no sudo;
#   2. xvfb-run -a ./run.sh, with xvfb and xauth installed as the README says: the sample opens,
#      the prompt is answered (256, 192) and the window closed, and run.sh must end with 0;
#   3. ./test.sh must pass;
#   4. with --package: scripts/package.sh, twice, byte-identical; then in a second new bookworm,
#      qtesk-tools alone (no Qt comes with it) splits and joins the sample, qtesk installs beside
#      it and starts from its desktop entry, the autopkgtest passes, and a .raw file offers QTesk
#      while application/octet-stream does not; the source package builds there with nothing but
#      its Build-Depends and gives the same packages, byte for byte, and so it does under the
#      nocheck profile without the tests' Build-Depends.
# Each step's time is printed. Needs root and debootstrap; the chroots are removed at the end
# unless --keep is given.
#
#     scripts/fresh-debian.sh [--package] [--keep] [--mirror URL] [DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sources.sh

package=false keep=false mirror=http://deb.debian.org/debian
while [ $# -gt 0 ]; do
    case $1 in
        --package) package=true ;;
        --keep) keep=true ;;
        --mirror) mirror=$2; shift ;;
        -*) echo "usage: $0 [--package] [--keep] [--mirror URL] [DIR]" >&2; exit 2 ;;
        *) break ;;
    esac
    shift
done
work=${1:-$(mktemp -d "${TMPDIR:-/tmp}/qtesk-fresh.XXXXXX")}
if [ "$(id -u)" -ne 0 ] || ! command -v debootstrap >/dev/null; then
    echo "Run as root, with debootstrap installed (apt-get install debootstrap)." >&2
    exit 2
fi

mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[i]}" 2>/dev/null || true
    done
    # Only once nothing is mounted in them may the chroots go.
    if ! $keep && ! grep -qF " $work/" /proc/mounts; then
        rm -rf "$work"
    fi
}
trap cleanup EXIT

start=$SECONDS
step() {
    echo
    echo "=== [$((SECONDS - start)) s] $*"
}

# new_chroot DIR: a minimal bookworm with proc, sys, pts and shm, and the host's name service.
new_chroot() {
    debootstrap --variant=minbase bookworm "$1" "$mirror" >"$1.debootstrap.log" 2>&1 ||
        { tail -20 "$1.debootstrap.log" >&2; exit 1; }
    cp /etc/resolv.conf "$1/etc/resolv.conf"
    mount -t proc proc "$1/proc" && mounted+=("$1/proc")
    mount -t sysfs sys "$1/sys" && mounted+=("$1/sys")
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$1/dev/pts" && mounted+=("$1/dev/pts")
    mkdir -p "$1/dev/shm" && mount -t tmpfs shm "$1/dev/shm" && mounted+=("$1/dev/shm")
}
# inside CHROOT COMMAND: runs a bash command in the chroot, as root, in the project's copy.
inside() {
    local root=$1
    shift
    chroot "$root" env -i HOME=/root TERM=dumb PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
        bash -c "cd /root/qtesk && $*"
}

mkdir -p "$work"
machine=$work/machine
step "a minimal bookworm in $machine"
new_chroot "$machine"
mkdir -p "$machine/root/qtesk"
copy_project "$machine/root/qtesk"

step "./run.sh without a display"
set +e
out=$(inside "$machine" ./run.sh 2>&1)
status=$?
set -e
echo "$out"
[ $status -ne 0 ] && grep -q 'xvfb-run -a ./run.sh' <<<"$out" && ! grep -q Installing <<<"$out" ||
    { echo "FAIL: ./run.sh did not say first that there is no display" >&2; exit 1; }

step "deps.sh for a user without sudo"
inside "$machine" "useradd -m someone"
set +e
cp scripts/deps.sh "$machine/tmp/deps.sh"
out=$(chroot "$machine" su someone -s /bin/bash -c 'source /tmp/deps.sh; ensure_packages xvfb' 2>&1)
status=$?
set -e
echo "$out"
[ $status -ne 0 ] && grep -q 'apt-get install' <<<"$out" ||
    { echo "FAIL: deps.sh did not say what to run as root" >&2; exit 1; }

step "xvfb-run -a ./run.sh, the prompt answered and the window closed"
inside "$machine" "apt-get update -qq && apt-get install -y -qq --no-install-recommends xvfb xauth xdotool \
    >/dev/null"
inside "$machine" 'xvfb-run -a bash -c "
    ./run.sh >/root/run.log 2>&1 & run=\$!
    # The build comes first: wait for the dimensions prompt as long as it takes.
    for _ in \$(seq 3600); do
        prompt=\$(xdotool search --onlyvisible --class qtesk 2>/dev/null | head -1)
        [ -n \"\$prompt\" ] && break
        kill -0 \$run 2>/dev/null || break
        sleep 1
    done
    [ -n \"\$prompt\" ] || { cat /root/run.log; echo FAIL: no prompt; exit 1; }
    xdotool windowfocus --sync \$prompt
    xdotool key ctrl+a type 256; xdotool key Tab ctrl+a type 192; xdotool key Return
    sleep 3
    windows=\$(xdotool search --onlyvisible --class qtesk | wc -l)
    echo \"windows of qtesk after the prompt: \$windows\"
    xdotool search --onlyvisible --class qtesk | head -1 | xargs -I{} xdotool windowfocus --sync {} key Escape
    wait \$run; status=\$?
    tail -3 /root/run.log
    [ \$status -eq 0 ] && [ \$windows -eq 1 ] || { echo FAIL: run.sh ended with \$status; exit 1; }
"'

step "./test.sh"
inside "$machine" ./test.sh

step "the plain build of the README"
inside "$machine" "cmake -S . -B build-plain >/dev/null && cmake --build build-plain --parallel >/dev/null && ls build-plain/shell/qtesk build-plain/cli/qtesk-split build-plain/cli/qtesk-join"

if $package; then
    step "scripts/package.sh, twice"
    inside "$machine" "scripts/package.sh >/root/package1.log 2>&1 || { tail -40 /root/package1.log; exit 1; }
        sed -n '/^[EWIPX]: /p' /root/package1.log
        mkdir -p /root/first && cp build-deb/*.deb build-deb/*.dsc build-deb/*.tar.xz /root/first/
        scripts/package.sh >/root/package2.log 2>&1 || { tail -40 /root/package2.log; exit 1; }
        for f in /root/first/*; do cmp \"\$f\" \"build-deb/\${f##*/}\"; done
        echo 'two builds: byte-identical'"

    tools=$work/tools
    step "a second minimal bookworm in $tools: qtesk-tools alone"
    new_chroot "$tools"
    mkdir -p "$tools/root/qtesk"
    cp -r "$machine/root/qtesk/examples" "$machine/root/qtesk/debian" "$tools/root/qtesk/"
    cp "$machine"/root/qtesk/build-deb/*.deb "$machine"/root/qtesk/build-deb/*.changes \
        "$machine"/root/qtesk/build-deb/*.dsc "$machine"/root/qtesk/build-deb/*.tar.xz \
        "$machine"/root/qtesk/build-deb/*.buildinfo "$tools/root/"
    inside "$tools" "apt-get update -qq && apt-get install -y -qq ../qtesk-tools_*.deb >/dev/null
        if dpkg -l | grep -E '^ii +(libqt6|libx11|libgl)'; then echo 'FAIL: Qt, X11 or GL came along'; exit 1; fi
        echo \"installed: \$(dpkg -l | grep -c ^ii) packages, none of Qt, X11 or GL\"
        mkdir -p /tmp/t && qtesk-split -W 256 -H 192 -o /tmp/t/s.raw examples/sample.raw
        qtesk-join -W 256 -H 192 -o /tmp/j.raw /tmp/t/s.raw
        cmp /tmp/j.raw examples/sample.raw && cmp /tmp/j.ACT examples/sample.ACT && echo 'split and joined: equal'"

    step "qtesk beside it: its desktop entry starts it; the file types"
    # What a desktop has: GIO, and desktop-file-utils, whose trigger indexes the entries' types.
    inside "$tools" "apt-get install -y -qq ../qtesk_*.deb xvfb xauth xdotool libglib2.0-bin \
        desktop-file-utils >/dev/null
        gio mime application/octet-stream
        gio mime application/octet-stream | grep -q qtesk && { echo 'FAIL: QTesk claims every binary file'; exit 1; }
        cp examples/sample.raw /tmp/map.raw
        type=\$(gio info -a standard::content-type /tmp/map.raw | sed -n 's/^ *standard::content-type: //p')
        echo \"a .raw file is \$type\"; gio mime \"\$type\"
        gio mime \"\$type\" | grep -q qtesk.desktop || { echo 'FAIL: a .raw file does not offer QTesk'; exit 1; }
        xvfb-run -a bash -c '
            gio launch /usr/share/applications/qtesk.desktop /tmp/map.raw &
            for _ in \$(seq 30); do xdotool search --onlyvisible --class qtesk >/dev/null && break; sleep 1; done
            xdotool search --onlyvisible --class qtesk >/dev/null || { echo FAIL: the desktop entry started nothing; exit 1; }
            echo \"the desktop entry started qtesk\"; pkill -x qtesk; true'"

    step "the source package built under nocheck, without the tests' Build-Depends: the same packages"
    inside "$tools" "apt-get build-dep -y -qq -P nocheck ../qtesk_*.dsc >/dev/null
        if dpkg -l libgtest-dev 2>/dev/null | grep -q ^ii; then echo 'FAIL: GoogleTest is installed'; exit 1; fi
        rm -rf /root/nocheck && mkdir /root/nocheck && cd /root/nocheck
        dpkg-source -x ../qtesk_*.dsc src >/dev/null
        (cd src && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage --build=binary --no-sign -Pnocheck \
            >../build.log 2>&1) || { tail -40 build.log; exit 1; }
        for f in *.deb; do cmp \"\$f\" \"../\$f\"; done
        echo \"built under nocheck: \$(ls *.deb | wc -l) packages, byte-identical to the first build\""

    step "the source package built where only its Build-Depends are installed: the same packages"
    inside "$tools" "apt-get build-dep -y -qq ../qtesk_*.dsc >/dev/null
        rm -rf /root/rebuild && mkdir /root/rebuild && cd /root/rebuild
        dpkg-source -x ../qtesk_*.dsc src >/dev/null
        (cd src && dpkg-buildpackage --build=binary --no-sign >../build.log 2>&1) ||
            { tail -40 build.log; exit 1; }
        for f in *.deb; do cmp \"\$f\" \"../\$f\"; done
        echo \"rebuilt here: \$(ls *.deb | wc -l) packages, byte-identical to the first build\""

step "the autopkgtest, on the packages installed here"
    inside "$tools" "apt-get install -y -qq autopkgtest >/dev/null
        autopkgtest --no-built-binaries ../qtesk_*.dsc ../qtesk-tools_*.deb ../qtesk_*.deb -- null"
fi

step "done: everything passed"

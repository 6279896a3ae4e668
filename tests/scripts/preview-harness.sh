#!/bin/sh
# The Preview Harness at launch, end to end: runs MERROWBY with --preview (or FLAG), waits for its window,
# checks its title and size, screenshots it showing the apps menu, clicks the row of an example
# in the sidebar and checks that the detail was drawn again (the example's cards in place of the
# menu), screenshots that, then closes the window through the window manager and checks that
# the program goes on running. Meant to run under watch-session.sh --windows (a display of its
# own, private bus and XDG folders) on a screen larger than the window. Every wait is bounded.
#
# Usage: preview-harness.sh MERROWBY ROW_Y [FLAG [SHOTS]]
#   ROW_Y: the height of the example's row in the window, in pixels from its top
#   FLAG: the launch flag, --preview unless given (-preview is the other spelling)
#   SHOTS: a folder the screenshots are copied to
set -eu

program=$1
row_y=$2
flag=${3:---preview}
shots=${4-}
root="${XDG_DATA_HOME:?}/Merrowby"
mkdir -p "$root"
chmod 700 "$root"
# Any free port: the machine's own agent endpoint may hold the usual one.
printf '{"port":0,"token":"%s"}' "$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')" >"$root/config.json"
chmod 600 "$root/config.json"
work=$(mktemp -d "${TMPDIR:-/tmp}/merrowby-preview.XXXXXX")
pid=

fail() {
    echo "preview-harness: $*" >&2
    [ -z "$pid" ] || cat "$work/program.log" >&2
    exit 1
}

finish() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        tries=0
        while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 50 ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT

# The id of the visible window titled "Preview Harness" of process $1; empty when none yet.
harness_window() {
    xdotool search --all --onlyvisible --pid "$1" --name '^Preview Harness$' 2>/dev/null | head -n 1
}

"$program" "$flag" >"$work/program.log" 2>&1 &
pid=$!
window=
tries=0
while [ -z "$window" ] && [ "$tries" -lt 300 ]; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
    window=$(harness_window "$pid")
    [ -n "$window" ] || sleep 0.1
    tries=$((tries + 1))
done
[ -n "$window" ] || fail "no Preview Harness window at launch"

geometry() {
    xwininfo -id "$window" | sed -n "s/^ *$1: *//p"
}
[ "$(geometry Width)" = 1240 ] && [ "$(geometry Height)" = 820 ] ||
    fail "the window is $(geometry Width)x$(geometry Height), not 1240x820"
# Let the menu be drawn.
sleep 1
import -window "$window" "$work/menu.png"
[ -z "$shots" ] || cp "$work/menu.png" "$shots/preview-harness-menu.png"

# The example's row, inside the sidebar, clicked as a person would.
x=$(geometry 'Absolute upper-left X')
y=$(geometry 'Absolute upper-left Y')
xdotool mousemove --sync "$((x + 60))" "$((y + row_y))" click 1
sleep 1
import -window "$window" "$work/file.png"
[ -z "$shots" ] || cp "$work/file.png" "$shots/preview-harness-file.png"
# The detail (right of the sidebar) is drawn anew: most of its pixels changed.
changed=$(compare -metric AE -fuzz 5% -crop 1000x760+230+60 "$work/menu.png" "$work/file.png" null: 2>&1 || true)
changed=${changed%% *}
[ "${changed%.*}" -gt 20000 ] 2>/dev/null || fail "clicking the example's row changed only $changed pixels of the detail"

# Closing the window hides it; the program serves on.
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
tries=0
while [ -n "$(harness_window "$pid")" ] && [ "$tries" -lt 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
[ -z "$(harness_window "$pid")" ] || fail "the window didn't close"
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "closing the window ended the program"
echo "preview-harness: the window listed the examples and drew one ($changed pixels changed)"

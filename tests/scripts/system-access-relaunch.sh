#!/bin/sh
# The System Access window's "Restart Merrowby", end to end: runs MERROWBY with -systemAccess,
# waits for its window, screenshots it into SHOTS (when given), clicks "Restart Merrowby", and
# checks that the program ended and a new instance came up with exactly "-waitFor <old id>
# -systemAccess", opened the window again and is the only instance left. Meant to run under
# watch-session.sh --windows (a display of its own, private bus and XDG folders). Every wait is
# bounded.
#
# Usage: system-access-relaunch.sh MERROWBY [SHOTS]
set -eu

program=$1
shots=${2-}
root="${XDG_DATA_HOME:?}/Merrowby"
mkdir -p "$root"
chmod 700 "$root"
# Any free port: the machine's own agent endpoint may hold the usual one.
printf '{"port":0,"token":"%s"}' "$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')" >"$root/config.json"
chmod 600 "$root/config.json"
# A user who has seen the welcome window: it doesn't open over the System Access window.
mkdir -p "${XDG_CONFIG_HOME:?}/Merrowby"
printf '[General]\nwelcomeShown=true\n' >"$XDG_CONFIG_HOME/Merrowby/Merrowby.conf"

fail() {
    echo "system-access-relaunch: $*" >&2
    exit 1
}

# The id of the visible window titled "System Access" of process $1; empty when none yet.
access_window() {
    xdotool search --all --onlyvisible --pid "$1" --name '^System Access$' 2>/dev/null | head -n 1
}

wait_window() {
    tries=0
    while [ "$tries" -lt 300 ]; do
        id=$(access_window "$1")
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
        tries=$((tries + 1))
    done
    return 1
}

"$program" -systemAccess >"$XDG_RUNTIME_DIR/first.log" 2>&1 &
first=$!
window=$(wait_window "$first") || fail "the first instance showed no System Access window"
# Let the statuses be read and drawn.
sleep 1
[ -z "$shots" ] || import -window root "$shots/system-access.png"

# "Restart Merrowby" sits at the start of the last row, inside the 20-point margin. The
# window's own corner, not its frame's: xwininfo's absolute position of the client window.
x=$(xwininfo -id "$window" | sed -n 's/^ *Absolute upper-left X: *//p')
y=$(xwininfo -id "$window" | sed -n 's/^ *Absolute upper-left Y: *//p')
height=$(xwininfo -id "$window" | sed -n 's/^ *Height: *//p')
xdotool mousemove "$((x + 60))" "$((y + height - 30))" click 1

# The old instance ends by its own quit.
tries=0
while kill -0 "$first" 2>/dev/null && [ "$tries" -lt 200 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
kill -0 "$first" 2>/dev/null && fail "the first instance didn't quit: $(cat "$XDG_RUNTIME_DIR/first.log")"

# The new one: the same program, with exactly the hand-over arguments.
second=
tries=0
while [ -z "$second" ] && [ "$tries" -lt 100 ]; do
    for pid in $(pgrep -f -- "-waitFor $first -systemAccess" || true); do
        [ "$(tr '\0' ' ' <"/proc/$pid/cmdline")" = "$program -waitFor $first -systemAccess " ] && second=$pid
    done
    sleep 0.1
    tries=$((tries + 1))
done
[ -n "$second" ] || fail "no new instance with -waitFor $first -systemAccess"
wait_window "$second" >/dev/null || fail "the new instance showed no System Access window"
# A relaunch leaves exactly one instance in this session: the new one.
binary=$(readlink -f "$program")
running=
for pid in $(pgrep -f -- "$program" || true); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$binary" ] || continue
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" || continue
    running="$running $pid"
done
[ "$running" = " $second" ] || fail "instances running in this session after the relaunch:$running"
[ -z "$shots" ] || import -window root "$shots/system-access-relaunched.png"
kill "$second"
tries=0
while kill -0 "$second" 2>/dev/null && [ "$tries" -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
echo "system-access-relaunch: relaunched $first as $second"

#!/bin/sh
# A global shortcut through the real program: the program over a store with one counter app whose
# shortcut the user chose (Super+Alt+K, "ctrl+opt+k"), another program (xlogo) with the keyboard,
# and the keys pressed with xdotool. The app's state file counts each press; the same keys with
# Caps Lock on count too; and once the program quits its keys are free for another client.
#
# Usage: shortcut-press.sh MERROWBY HOLD_KEY_GRAB
# Meant to run under keyring-session.sh (private XDG folders and session bus), itself under
# watch-session.sh --windows --keyring, which hands the display through. Every wait is bounded.
set -eu

program=$1
grabber=$2
: "${DISPLAY:?}"
root="${XDG_DATA_HOME:?}/Merrowby"
app=tally
state="$root/apps/$app/state.json"

mkdir -p "$root/apps/$app"
chmod 700 "$root"
# Any free port: the machine's own agent endpoint may hold the usual one.
printf '{"port":0,"token":"%s"}' "$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')" >"$root/config.json"
chmod 600 "$root/config.json"
cat >"$root/apps/$app/app.json" <<'APP'
{"schema": "merrowby/v0", "app": "tally", "name": "Tally", "permissions": [],
 "state": {"count": {"type": "number", "default": 0}},
 "actions": {"bump": {"steps": [{"increment": {"count": 1}}]}},
 "shortcuts": {"actions": {"bump": {"keys": "ctrl+opt+k"}}},
 "cards": [{"id": "main", "layout": {"column": [{"stat": "$count", "label": "Presses"}]}}]}
APP
printf '{"granted": [], "approved_at": 1, "via": "user"}' >"$root/apps/$app/grants.json"
# The user said yes to the app's suggestion once.
printf '{"tally/actions.bump": "ctrl+opt+k"}' >"$root/shortcuts.json"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/merrowby-shortcut-press.XXXXXX")
program_pid=
other_pid=
stop() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
finish() {
    status=$?
    trap - EXIT INT TERM HUP
    stop "$other_pid"
    stop "$program_pid"
    if [ "$status" -ne 0 ]; then
        echo "--- program" >&2
        cat "$tmp/program.log" >&2 || true
    fi
    rm -rf "$tmp"
    exit "$status"
}
trap finish EXIT INT TERM HUP

# Runs the command until it succeeds, for at most $1 tenths of a second.
await() {
    limit=$1
    shift
    tries=0
    until "$@"; do
        if [ "$tries" -ge "$limit" ]; then
            return 1
        fi
        sleep 0.1
        tries=$((tries + 1))
    done
}
fail() {
    echo "shortcut-press.sh: $*" >&2
    exit 1
}
count_is() {
    [ "$(sed -n 's/.*"count": *\([0-9][0-9]*\).*/\1/p' "$state" 2>/dev/null)" = "$1" ]
}

QT_LOGGING_RULES="merrowby.library.info=true" "$program" >"$tmp/program.log" 2>&1 &
program_pid=$!
await 600 grep -q "apps loaded" "$tmp/program.log" || fail "the program didn't load its apps"

# Another program has the keyboard.
xlogo -geometry 200x200+500+300 &
other_pid=$!
await 100 sh -c "xdotool search --onlyvisible --class xlogo >'$tmp/window'" || fail "xlogo showed no window"
xdotool windowactivate --sync "$(head -n 1 "$tmp/window")"

# The program grabs the keys once its launch is done: a press before that is simply not heard.
await 100 sh -c "! '$grabber' 107 72 </dev/null | grep -q held" || fail "the program never grabbed Super+Alt+K"
xdotool key super+alt+k
await 100 count_is 1 || fail "Super+Alt+K didn't run the app's action (count $(cat "$state" 2>/dev/null))"
xdotool key Caps_Lock
xdotool key super+alt+k
xdotool key Caps_Lock
await 100 count_is 2 || fail "with Caps Lock on the shortcut didn't run"

# Quitting lets go of the keys.
stop "$program_pid"
program_pid=
"$grabber" 107 72 </dev/null | grep -q held || fail "the keys stayed grabbed after the quit"
echo "shortcut presses pass"

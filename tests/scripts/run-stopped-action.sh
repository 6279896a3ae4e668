#!/bin/sh
# Runs an app's exposed actions the desktop's ways while the program is not running: `merrowby
# --run` (what a launcher's menu starts) starts the program the way the agent bridge does and
# runs the action once it is up; org.freedesktop.Application's ActivateAction (gdbus) has the
# session bus start it through the service file the install writes. A run that fails, and an
# action that gives a result, show as notifications on python3-dbusmock's notification server.
#
# Usage: run-stopped-action.sh MERROWBY SOURCE_FOLDER
#
# Makes one approved app in $XDG_DATA_HOME/Merrowby, writes the share files for MERROWBY into
# $XDG_DATA_HOME as scripts/run does, and prints "run-stopped-action: ok" when every answer is the
# one expected. Meant to run under keyring-session.sh, whose bus starts what that folder names.
set -eu

. "$(dirname "$0")/program-store.sh"
program=$1
source=$2
root="${XDG_DATA_HOME:?}/Merrowby"
store_root "$root"
mkdir -p "$root/apps/tally"
cat >"$root/apps/tally/app.json" <<'APP'
{"schema": "merrowby/v0", "app": "tally", "name": "Tally", "permissions": [],
 "state": {"n": {"type": "number", "default": 0}, "zero": {"type": "number", "default": 0}},
 "actions": {"add_one": {"expose": true, "steps": [{"increment": {"n": 1}}]},
             "roll": {"expose": true, "steps": [{"random": "number", "min": 7, "max": 7, "as": "r"}]},
             "broken": {"expose": true, "steps": [{"random": "text", "length": "$zero", "as": "t"}]}},
 "cards": [{"id": "main", "layout": {"text": "{$n}"}}]}
APP
printf '{"granted": [], "approved_at": 1, "via": "user"}' >"$root/apps/tally/grants.json"
cmake -DSHARE="$XDG_DATA_HOME" -DPROGRAM="$program" -DREFRESH=OFF -P "$source/cmake/DesktopEntry.cmake" >/dev/null

failed=0
expect() { # what, wanted, got
    if [ "$2" != "$3" ]; then
        echo "run-stopped-action: $1: wanted '$2', got '$3'" >&2
        failed=1
    fi
}

owner() { # the process that owns the name on the session bus, empty when none does
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetConnectionUnixProcessID "$1" 2>/dev/null | sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
}

notices=$(mktemp)
/usr/bin/python3 -m dbusmock --session --template notification_daemon -l "$notices" >/dev/null 2>&1 &
server=$!
merrowby=
finish() {
    [ -z "$merrowby" ] || kill "$merrowby" 2>/dev/null || true
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -f "$notices"
}
trap finish EXIT
owned() { [ -n "$(owner "$1")" ]; }
unowned() { [ -z "$(owner "$1")" ]; }
await owned org.freedesktop.Notifications || { echo "run-stopped-action: no notification server" >&2; exit 1; }

# Ends the program that a run started, so the next run finds none.
stop_merrowby() {
    merrowby=$(owner org.merrowby.Merrowby)
    if [ -z "$merrowby" ]; then
        echo "run-stopped-action: $1 left no program running" >&2
        failed=1
        return
    fi
    kill "$merrowby"
    await unowned org.merrowby.Merrowby || { echo "run-stopped-action: the program didn't stop" >&2; exit 1; }
    await ended "$merrowby" || { echo "run-stopped-action: the program didn't end" >&2; exit 1; }
    merrowby=
}
# Gone, or a zombie its parent (the bus, or whoever took over a detached start) hasn't reaped.
ended() { ! kill -0 "$1" 2>/dev/null || [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" = Z ]; }
counter_is() { grep -q "\"n\": *$1\\b" "$root/apps/tally/state.json" 2>/dev/null; }
noticed() { grep " Notify " "$notices" | grep -qF "$1"; }

unowned org.merrowby.Merrowby || { echo "run-stopped-action: a program runs already" >&2; exit 1; }
out=$("$program" --run tally/add_one 2>&1) && code=0 || code=$?
expect "--run tally/add_one with nothing running" "0 Done" "$code $out"
await counter_is 1 || expect "the counter after --run" 1 "$(cat "$root/apps/tally/state.json" 2>/dev/null)"
stop_merrowby "--run tally/add_one"

sentence="random's 'length' must be a whole number from 1 to 1024, not 0"
out=$("$program" --run tally/broken 2>&1) && code=0 || code=$?
expect "--run tally/broken with nothing running" "1 merrowby: $sentence" "$code $out"
await noticed "\"$sentence\"" || expect "the failure's notice" "Broken in Tally: $sentence" "$(cat "$notices")"
stop_merrowby "--run tally/broken"

out=$(gdbus call --session --dest org.merrowby.Merrowby --object-path /org/merrowby/Merrowby \
    --method org.freedesktop.Application.ActivateAction tally--roll '[]' '{}' 2>&1) && code=0 || code=$?
expect "ActivateAction tally--roll with nothing running" "0 ()" "$code $out"
await noticed '"Roll in Tally" "7"' || expect "the result's notice" "Roll in Tally: 7" "$(cat "$notices")"
stop_merrowby "ActivateAction tally--roll"

out=$(gdbus call --session --dest org.merrowby.Merrowby --object-path /org/merrowby/Merrowby \
    --method org.freedesktop.Application.ActivateAction tally--add-uone '[]' '{}' 2>&1) && code=0 || code=$?
expect "ActivateAction tally--add-uone with nothing running" "0 ()" "$code $out"
await counter_is 2 || expect "the counter after ActivateAction" 2 "$(cat "$root/apps/tally/state.json" 2>/dev/null)"
# A run without a result shows no notice: the two above are all.
expect "notices" 2 "$(grep -c " Notify " "$notices")"
stop_merrowby "ActivateAction tally--add-uone"

if [ "$failed" -eq 0 ]; then
    echo "run-stopped-action: ok"
else
    cat "$HOME/.local/state/merrowby/merrowby.log" >&2 2>/dev/null || true
fi
exit "$failed"

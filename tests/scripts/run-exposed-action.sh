#!/bin/sh
# Runs an app's exposed actions in the real program the ways the desktop does: `merrowby --run`
# from a script and org.freedesktop.Application's ActivateAction (gdbus, as a desktop's launcher
# menu calls it), then reads the counter they raised back from the store.
#
# Usage: run-exposed-action.sh MERROWBY
#
# Makes one approved app in $XDG_DATA_HOME/Merrowby whose "add_one" is exposed and whose "quiet"
# is not, starts MERROWBY, waits until it reports its apps, and prints "run-exposed-action: ok"
# when every answer is the one expected. Meant to run under keyring-session.sh, which gives a
# private bus, keyring and XDG folders and leaves no display.
set -eu

. "$(dirname "$0")/program-store.sh"
program=$1
root="${XDG_DATA_HOME:?}/Merrowby"
store_root "$root"
mkdir -p "$root/apps/tally"
cat >"$root/apps/tally/app.json" <<'APP'
{"schema": "merrowby/v0", "app": "tally", "name": "Tally", "permissions": [],
 "state": {"n": {"type": "number", "default": 0}},
 "actions": {"add_one": {"expose": true, "steps": [{"increment": {"n": 1}}]},
             "quiet": {"steps": [{"set": {"n": 0}}]}},
 "cards": [{"id": "main", "layout": {"text": "{$n}"}}]}
APP
printf '{"granted": [], "approved_at": 1, "via": "user"}' >"$root/apps/tally/grants.json"

start_program "$program" run-exposed-action

failed=0
expect() { # what, wanted, got
    if [ "$2" != "$3" ]; then
        echo "run-exposed-action: $1: wanted '$2', got '$3'" >&2
        failed=1
    fi
}

out=$("$program" --run tally/add_one 2>&1) && code=0 || code=$?
expect "--run tally/add_one" "0 Done" "$code $out"
out=$("$program" --run tally/quiet 2>&1) && code=0 || code=$?
expect "--run tally/quiet" "1 merrowby: Tally doesn't offer that action any more" "$code $out"
out=$("$program" --run gone/add_one 2>&1) && code=0 || code=$?
expect "--run gone/add_one" "1 merrowby: That card isn't in Merrowby any more" "$code $out"
out=$(gdbus call --session --dest org.merrowby.Merrowby --object-path /org/merrowby/Merrowby \
    --method org.freedesktop.Application.ActivateAction tally--add-uone '[]' '{}' 2>&1) && code=0 || code=$?
expect "ActivateAction tally--add-uone" "0 ()" "$code $out"

# Both runs raised the counter, which the store keeps.
tries=0
until grep -q '"n": *2' "$root/apps/tally/state.json" 2>/dev/null; do
    if [ "$tries" -ge 200 ]; then
        echo "run-exposed-action: the store's state is $(cat "$root/apps/tally/state.json" 2>/dev/null)" >&2
        failed=1
        break
    fi
    sleep 0.05
    tries=$((tries + 1))
done
if [ "$failed" -eq 0 ]; then echo "run-exposed-action: ok"; else grep "Merrowby" "$log" >&2 || true; fi
exit "$failed"

#!/bin/sh
# A card launcher's menu follows what its app can run: the real program over a store whose app
# has a launcher offering its exposed action. Started with the app turned off, the program writes
# the launcher again without the action; started again with the app turned on, the action is
# back. Prints "launcher-readiness: ok" when both hold.
#
# Usage: launcher-readiness.sh MERROWBY
#
# Meant to run under keyring-session.sh (each start asks the keyring for the key that verifies
# the app's approval), which gives private XDG folders and no display.
set -eu

. "$(dirname "$0")/program-store.sh"
program=$1
root="${XDG_DATA_HOME:?}/Merrowby"
store_root "$root"
mkdir -p "$root/apps/tally" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME/Merrowby"
cat >"$root/apps/tally/app.json" <<'APP'
{"schema": "merrowby/v0", "app": "tally", "name": "Tally", "permissions": [],
 "state": {"n": {"type": "number", "default": 0}},
 "actions": {"add_one": {"expose": true, "steps": [{"increment": {"n": 1}}]}},
 "cards": [{"id": "main", "layout": {"text": "{$n}"}}]}
APP
printf '{"granted": [], "approved_at": 1, "via": "user"}' >"$root/apps/tally/grants.json"
launcher="$XDG_DATA_HOME/applications/merrowby-card-tally.desktop"
# The launcher as the program left it while the app could run its action.
cat >"$launcher" <<EOF2
[Desktop Entry]
Type=Application
Name=Tally
Exec=$program merrowby://card/tally?from=mac-app
X-Merrowby-Card=tally
X-Merrowby-Card-Look=v1|square.stack|||tally--add-uone=Add one
Actions=tally--add-uone;

[Desktop Action tally--add-uone]
Name=Add one
Exec=$program --run tally/add_one
EOF2

failed=0
offers() { grep -qx 'Actions=tally--add-uone;' "$launcher"; }
offers_nothing() { grep -q '^X-Merrowby-Card=tally$' "$launcher" && ! grep -q '^Actions=' "$launcher"; }

# Turned off, then on again: each start writes the launcher for how the app stands.
for turned in off on; do
    if [ "$turned" = off ]; then
        printf '[General]\nturnedOffApps=tally\n' >"$XDG_CONFIG_HOME/Merrowby/Merrowby.conf"
        wanted=offers_nothing
    else
        printf '[General]\n' >"$XDG_CONFIG_HOME/Merrowby/Merrowby.conf"
        wanted=offers
    fi
    start_program "$program" launcher-readiness
    if ! await "$wanted"; then
        echo "launcher-readiness: turned $turned, the launcher reads:" >&2
        cat "$launcher" >&2
        cat "$log" >&2
        failed=1
    fi
    stop_program
done

[ "$failed" -ne 0 ] || echo "launcher-readiness: ok"
exit "$failed"

#!/bin/sh
# Launches the program over a store of approved apps and reports what it said about them.
#
# Usage: launch-store.sh MERROWBY COUNT [IDLE_SECONDS]
#
# Makes COUNT apps (each with two sources and a card) in $XDG_DATA_HOME/Merrowby the way an
# older program left them: approvals without integrity codes or behaviour pins, which the launch
# signs and pins. Then runs MERROWBY with the library's log on, waits until it reports every
# app's status, and prints the statuses and the milliseconds from start to that report. With
# IDLE_SECONDS it lets the program run that much longer and prints its resident memory in KiB.
# Meant to run under keyring-session.sh, which gives a private keyring and XDG folders and
# leaves no display, unless watch-session.sh --keyring hands its display through.
set -eu
. "$(dirname "$0")/program-store.sh"

program=$1
count=$2
idle=${3-}
root="${XDG_DATA_HOME:?}/Merrowby"
store_root "$root"

i=1
while [ "$i" -le "$count" ]; do
    id=$(printf 'app-%02d' "$i")
    mkdir -p "$root/apps/$id"
    cat >"$root/apps/$id/app.json" <<APP
{"schema": "merrowby/v0", "app": "$id", "name": "App $i", "permissions": ["usage.read"],
 "state": {"device": {"type": "object"}, "usage": {"type": "object"}},
 "sources": {"device": {"system": "device", "every": 60}, "usage": {"system": "usage", "every": 60}},
 "cards": [{"id": "main", "layout": {"column": [{"text": "\$device.name"}, {"text": "\$usage.cpu"}]}}]}
APP
    printf '{"granted": ["usage.read"], "approved_at": 1, "via": "user"}' >"$root/apps/$id/grants.json"
    i=$((i + 1))
done

start=$(date +%s%N)
start_program "$program" launch-store.sh
ready=$(date +%s%N)
grep "Merrowby: " "$log" | grep -v "MCP:" || true
echo "launch-store.sh: statuses after $(((ready - start) / 1000000)) ms"
if [ -n "$idle" ]; then
    sleep "$idle"
    echo "launch-store.sh: resident after ${idle} s: $(awk '/^VmRSS/ {print $2}' "/proc/$pid/status") KiB"
fi

#!/bin/sh
# The real program started over COUNT approved apps whose cards show in pop-outs maps none of
# its modules nor their libraries: once its windows are up, /proc/<pid>/maps names no
# libmerrowby-*.so, tesseract, leptonica, zxing-cpp, libecal, libedataserver, pocketsphinx,
# sphinxbase, libgfortran (the speech model's) or GStreamer. Prints
# "start-maps: ok" and the count of distinct shared libraries mapped.
#
# Usage: start-maps.sh MERROWBY COUNT
# Meant to run under watch-session.sh --keyring session (a display, a private keyring and XDG
# folders).
set -eu
. "$(dirname "$0")/program-store.sh"

program=$1
count=$2
root="${XDG_DATA_HOME:?}/Merrowby"
store_root "$root"

open=
i=1
while [ "$i" -le "$count" ]; do
    id=$(printf 'app-%02d' "$i")
    mkdir -p "$root/apps/$id"
    cat >"$root/apps/$id/app.json" <<APP
{"schema": "merrowby/v0", "app": "$id", "name": "App $i", "permissions": ["usage.read"],
 "state": {"usage": {"type": "object"}, "seen": {"type": "number", "default": 0}},
 "sources": {"usage": {"system": "usage", "every": 5}},
 "cards": [{"id": "main", "layout": {"column": [
   {"text": "App $i"}, {"stat": "\$usage.cpu", "label": "CPU"}, {"text": "Seen {\$seen} times"}]}}]}
APP
    printf '{"granted": ["usage.read"], "approved_at": 1, "via": "user"}' >"$root/apps/$id/grants.json"
    open="${open:+$open, }$id"
    i=$((i + 1))
done

# A first launch signs and pins the approvals, as a store in use has them.
start_program "$program" start-maps.sh
stop_program

mkdir -p "$XDG_CONFIG_HOME/Merrowby"
printf '[General]\nopenPopOuts=%s\n' "$open" >>"$XDG_CONFIG_HOME/Merrowby/Merrowby.conf"
start_program "$program" start-maps.sh
shown() { [ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)" -ge "$count" ]; }
if ! await shown; then
    echo "start-maps.sh: the program showed $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l) of $count pop-outs" >&2
    cat "$log" >&2
    exit 1
fi

libraries=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$pid/maps" | sort -u)
unwanted=$(printf '%s\n' "$libraries" | grep -E '/libmerrowby-|libtesseract|liblept|libZXing|libecal|libedataserver|libpocketsphinx|libsphinxbase|libgfortran|libgst' || true)
echo "start-maps: $(printf '%s\n' "$libraries" | wc -l) shared libraries mapped"
if [ -n "$unwanted" ]; then
    echo "start-maps.sh: a start maps what it doesn't use:" >&2
    printf '%s\n' "$unwanted" >&2
    exit 1
fi
echo "start-maps: ok"

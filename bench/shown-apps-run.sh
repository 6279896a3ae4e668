#!/bin/sh
# One round of shown-apps.sh, under tests/scripts/keyring-session.sh (a private keyring and XDG
# folders): a display of its own, a loopback HTTP server, COUNT approved apps whose fetch source
# runs every 5 s, shown in pop-outs or hidden, and the program's CPU, VmRSS and PSS read from
# /proc after a warm-up. Prints one line: count, mode, CPU % of one core, VmRSS and PSS in KiB,
# the fetches the server answered a second and the CPU time per fetch; then the share of each
# thread (by name) that used any.
#
# Usage: shown-apps-run.sh MERROWBY COUNT shown|hidden SECONDS
set -eu

program=$1
count=$2
mode=$3
seconds=$4
warmup=${WARMUP:-15}
here=$(cd "$(dirname "$0")" && pwd)
root="${XDG_DATA_HOME:?}/Merrowby"
work=$(mktemp -d "${TMPDIR:-/tmp}/merrowby-shown.XXXXXX")
pids=

finish() {
    status=$?
    trap - EXIT INT TERM HUP
    for pid in $pids; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [ -z "${KEEP_LOG-}" ] || cat "$work/program.log" "$root/apps/app-001/state.json" "$root/apps/app-001/runtime.json" >"$KEEP_LOG" 2>/dev/null || true
    rm -rf "$work"
    exit "$status"
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

await() {
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ "$tries" -lt 100 ] || return 1
        sleep 0.1
    done
}

# ---- a display of its own, on a number no one else uses ----
display=
for attempt in 1 2 3 4 5 6 7 8; do
    number=$((100 + $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 100))
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    if await test -e "/tmp/.X11-unix/X$number"; then
        pids="$xvfb $pids"
        display=":$number"
        break
    fi
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
done
if [ -z "$display" ]; then
    echo "shown-apps-run.sh: no display started" >&2
    exit 1
fi
export DISPLAY="$display"
export QT_QPA_PLATFORM=xcb
export XDG_SESSION_TYPE=x11

# ---- the loopback HTTP server every app fetches from ----
python3 "$here/shown-apps-server.py" "$work/port" >"$work/server.log" 2>&1 &
pids="$! $pids"
if ! await test -s "$work/port"; then
    echo "shown-apps-run.sh: the HTTP server did not start" >&2
    cat "$work/server.log" >&2
    exit 1
fi
port=$(cat "$work/port")

# ---- the store: approvals without integrity codes, which the launch signs and pins ----
mkdir -p "$root/apps"
chmod 700 "$root"
printf '{"port":0,"token":"%s"}' "$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')" >"$root/config.json"
chmod 600 "$root/config.json"
open=
i=1
while [ "$i" -le "$count" ]; do
    id=$(printf 'app-%03d' "$i")
    mkdir -p "$root/apps/$id"
    cat >"$root/apps/$id/app.json" <<APP
{"schema": "merrowby/v0", "app": "$id", "name": "App $i", "permissions": ["net:127.0.0.1"],
 "state": {"feed": {"type": "object"}, "seen": {"type": "number", "default": 0}},
 "sources": {"feed": {"fetch": "http://127.0.0.1:$port/feed/$id", "every": 5}},
 "cards": [{"id": "main", "layout": {"column": [
   {"text": "Feed of App $i: {\$feed.n}"},
   {"stat": "\$feed.n", "label": "Count"},
   {"text": "Updated {\$meta.feed.updated | time:'local':'seconds'}"},
   {"text": "Seen {\$seen} times"}]}}]}
APP
    printf '{"granted": ["net:127.0.0.1"], "approved_at": 1, "via": "user"}' >"$root/apps/$id/grants.json"
    open="${open:+$open, }$id"
    i=$((i + 1))
done

# Starts the program and waits until it has loaded its apps and holds the integrity key.
launch() {
    QT_LOGGING_RULES="merrowby.library.info=true;merrowby.runtime.info=true" $wrap "$program" >"$work/program.log" 2>&1 &
    pid=$!
    pids="$pid $pids"
    tries=0
    until grep -q "apps loaded" "$work/program.log" && grep -q "gave the integrity key" "$work/program.log"; do
        if ! kill -0 "$pid" 2>/dev/null || [ "$tries" -ge 600 ]; then
            echo "shown-apps-run.sh: the program did not load its apps" >&2
            cat "$work/program.log" >&2
            exit 1
        fi
        sleep 0.05
        tries=$((tries + 1))
    done
}

# ---- a first launch signs and pins the approvals and quits, as a store in use has them ----
wrap=
launch
sleep 1
kill "$pid"
wait "$pid" 2>/dev/null || true

# ---- the measured launch ----
mkdir -p "$XDG_CONFIG_HOME/Merrowby"
if [ "$mode" = shown ]; then
    printf '[General]\nopenPopOuts=%s\n' "$open" >>"$XDG_CONFIG_HOME/Merrowby/Merrowby.conf"
fi
# PROFILE names a program the measured launch runs under (heaptrack: its file lands in the
# current folder); the figures are then of the program as the profiler runs it, its overhead in.
wrap=${PROFILE-}
launch
if [ -n "$wrap" ]; then
    # The profiler starts the program as its child: the figures are read from that child.
    name=$(basename "$program" | cut -c1-15)
    for child in $(pgrep -P "$pid"); do
        [ "$(cat "/proc/$child/comm" 2>/dev/null)" != "$name" ] || pid=$child
    done
fi
sleep "$warmup"

# utime + stime of the process (all its threads), in clock ticks.
ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}'; }
requests() { wc -l <"$work/server.log" | tr -d ' '; }
# The same per thread name (the main thread, the store's writer, the network thread...).
threads() {
    for task in /proc/"$pid"/task/*; do
        printf '%s %s\n' "$(tr ' ' _ <"$task/comm")" "$(sed 's/.*) //' "$task/stat" | awk '{print $12 + $13}')"
    done | awk '{sum[$1] += $2} END {for (name in sum) print name, sum[name]}' | sort
}
hz=$(getconf CLK_TCK)
threads >"$work/threads.before"
before=$(ticks)
served=$(requests)
start=$(date +%s%N)
sleep "$seconds"
after=$(ticks)
end=$(date +%s%N)
threads >"$work/threads.after"
served=$(($(requests) - served))
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
pss=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup")
# SMAPS=<file> keeps the program's mappings as measured, to split its memory by what holds it.
[ -z "${SMAPS-}" ] || cp "/proc/$pid/smaps" "$SMAPS"
if grep -q "failed validation" "$work/program.log"; then
    grep "failed validation" "$work/program.log" | head -3 >&2
    exit 1
fi
awk -v n="$count" -v m="$mode" -v t="$((after - before))" -v hz="$hz" -v ns="$((end - start))" \
    -v rss="$rss" -v pss="$pss" -v req="$served" \
    'BEGIN { s = ns / 1e9; printf "%4d apps %-6s  CPU %6.2f %% of one core  VmRSS %7d KiB  PSS %7d KiB  %5.1f fetches/s  %5.2f ms CPU a fetch\n", n, m, 100 * t / hz / s, rss, pss, req / s, req ? 1000 * t / hz / req : 0 }'
join -a 2 -e 0 -o 0,1.2,2.2 "$work/threads.before" "$work/threads.after" |
    awk -v hz="$hz" -v ns="$((end - start))" '{ d = $3 - $2; if (d > 0) printf "      thread %-16s %6.2f %% of one core\n", $1, 100 * d / hz / (ns / 1e9) }'

#!/bin/sh
# Runs the program while the keyring's first prompt stays open, and checks what it does meanwhile.
#
# Usage: keyring-prompt.sh MERROWBY ready
#        keyring-prompt.sh MERROWBY quit TERM|INT|HUP
#
# Meant to run under `keyring-session.sh prompting`. The store holds one approved app that an
# older program left unsigned, so the launch needs the integrity key, which the keyring only makes
# after a prompt that nobody answers.
#   ready  the endpoint listens and answers, and the library has loaded the app (list_apps names
#          it), while the prompt is open; standard error says once that the program waits for the
#          keyring to be unlocked.
#   quit   once the prompt shows, the signal ends the program as its Quit does (status 0) within
#          two seconds.
# With a display (DISPLAY, which watch-session.sh --keyring hands through the keyring session), a
# StatusNotifierWatcher (sni-watcher.py) runs on the session's bus and "ready" also waits for the
# tray item to register.
set -eu

program=$1
check=$2
signal=${3-}
prompts=${MERROWBY_KEYRING_PROMPTS:?run under keyring-session.sh prompting}
root="${XDG_DATA_HOME:?}/Merrowby"
id=waiting-app
mkdir -p "$root/apps/$id"
chmod 700 "$root"
token=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
# Any free port: the machine's own agent endpoint may hold the usual one.
printf '{"port":0,"token":"%s"}' "$token" >"$root/config.json"
chmod 600 "$root/config.json"
cat >"$root/apps/$id/app.json" <<APP
{"schema": "merrowby/v0", "app": "$id", "name": "Waiting", "permissions": ["usage.read"],
 "state": {"usage": {"type": "object"}},
 "sources": {"usage": {"system": "usage", "every": 60}},
 "cards": [{"id": "main", "layout": {"column": [{"text": "\$usage.cpu"}]}}]}
APP
printf '{"granted": ["usage.read"], "approved_at": 1, "via": "user"}' >"$root/apps/$id/grants.json"

log=$(mktemp)
tray=$(mktemp)
watcher_pid=
if [ -n "${DISPLAY-}" ]; then
    /usr/bin/python3 "$(dirname "$0")/sni-watcher.py" >"$tray" 2>&1 &
    watcher_pid=$!
    tries=0
    until grep -q "^ready" "$tray"; do
        tries=$((tries + 1))
        if [ "$tries" -ge 100 ]; then
            echo "keyring-prompt.sh: the StatusNotifierWatcher did not start" >&2
            cat "$tray" >&2
            exit 1
        fi
        sleep 0.1
    done
fi
QT_LOGGING_RULES="merrowby.library.info=true;merrowby.mcp.info=true" "$program" >"$log" 2>&1 &
pid=$!
finish() {
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ -n "$watcher_pid" ]; then
        kill "$watcher_pid" 2>/dev/null || true
        wait "$watcher_pid" 2>/dev/null || true
    fi
    rm -f "$log" "$tray" "${headers-}"
}
trap finish EXIT

fail() {
    echo "keyring-prompt.sh: $1" >&2
    echo "--- the program's output:" >&2
    cat "$log" >&2
    echo "--- the keyring's:" >&2
    cat "$prompts" >&2
    exit 1
}

# Polls a condition ten times a second for at most 20 seconds, failing if the program ends.
await() {
    what=$1
    shift
    tries=0
    until "$@"; do
        kill -0 "$pid" 2>/dev/null || fail "the program ended before $what"
        tries=$((tries + 1))
        [ "$tries" -lt 200 ] || fail "no $what within 20 seconds"
        sleep 0.1
    done
}

prompted() { grep -q "^prompt " "$prompts"; }
listening() { grep -q "agents reach Merrowby at" "$log"; }
waiting() { grep -q "waiting for the keyring to be unlocked" "$log"; }
registered() { grep -q "^registered " "$tray"; }

# One JSON-RPC call to the endpoint in the session (none before initialize); prints the answer's
# body and keeps its headers.
headers=$(mktemp)
session=
call() {
    curl -s --max-time 10 -D "$headers" -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
        -H 'Accept: application/json, text/event-stream' ${session:+-H "Mcp-Session-Id: $session"} \
        --data "$1" "http://127.0.0.1:$port/mcp" || true
}

await "keyring prompt" prompted

case $check in
ready)
    await "endpoint" listening
    await "line about the wait" waiting
    if [ -n "$watcher_pid" ]; then
        await "tray item" registered
    fi
    port=$(sed -n 's|.*agents reach Merrowby at http://127.0.0.1:\([0-9]*\)/mcp.*|\1|p' "$log" | head -n 1)
    answer=$(call '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"keyring-prompt","version":"1"}}}')
    printf %s "$answer" | grep -q '"serverInfo"' || fail "the endpoint didn't answer initialize: $answer"
    session=$(tr -d '\r' <"$headers" | sed -n 's/^[Mm][Cc][Pp]-[Ss]ession-[Ii][Dd]: *//p' | head -n 1)
    call '{"jsonrpc":"2.0","method":"notifications/initialized"}' >/dev/null
    # The library has loaded the app, which waits for the key instead of running.
    answer=$(call '{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_apps","arguments":{}}}')
    printf %s "$answer" | grep -q "$id" || fail "list_apps didn't name the installed app: $answer"
    # A moment more, so that a line repeated on each keyring call would show.
    sleep 1
    waits=$(grep -c "waiting for the keyring to be unlocked" "$log" || true)
    [ "$waits" = 1 ] || fail "the wait for the keyring was said $waits times, not once"
    [ -z "$watcher_pid" ] || grep "^registered " "$tray"
    echo "keyring-prompt.sh: ready while the keyring prompts"
    ;;
quit)
    kill "-$signal" "$pid"
    tries=0
    while kill -0 "$pid" 2>/dev/null && [ -z "$(sed -n 's/^State:[[:space:]]*Z.*/zombie/p' "/proc/$pid/status" 2>/dev/null)" ]; do
        tries=$((tries + 1))
        [ "$tries" -lt 20 ] || fail "still running 2 seconds after SIG$signal"
        sleep 0.1
    done
    status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" = 0 ] || fail "SIG$signal ended the program with status $status, not as its Quit does"
    echo "keyring-prompt.sh: SIG$signal quit within 2 s"
    ;;
*)
    fail "unknown check '$check' (ready or quit)"
    ;;
esac

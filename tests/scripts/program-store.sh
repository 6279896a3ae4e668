# Sourced by the scripts that run the real program over a store they make: the store's folder
# and agent config, and the program started with the library's log on, waited for until it
# reports its apps and stopped when the script ends. Sets `log` (the program's output) and `pid`.
# Also a bounded wait for a condition, `await`.

# store_root ROOT: the store's folder, private, with a config on any free port (the machine's
# own agent endpoint may hold the usual one).
store_root() {
    mkdir -p "$1/apps"
    chmod 700 "$1"
    printf '{"port":0,"token":"%s"}' "$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')" >"$1/config.json"
    chmod 600 "$1/config.json"
}

# start_program PROGRAM NAME: runs PROGRAM until the script ends and waits until it reports its
# apps; NAME says who failed when it never does.
start_program() {
    log=$(mktemp)
    QT_LOGGING_RULES="merrowby.library.info=true" "$1" >"$log" 2>&1 &
    pid=$!
    trap stop_program EXIT
    tries=0
    until grep -q "apps loaded" "$log"; do
        if ! kill -0 "$pid" 2>/dev/null || [ "$tries" -ge 600 ]; then
            echo "$2: the program reported no statuses" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.05
        tries=$((tries + 1))
    done
}

# await COMMAND...: polls COMMAND 20 times a second until it succeeds, for at most 30 s; a hang
# guard, never the verdict.
await() {
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ "$tries" -lt 600 ] || return 1
        sleep 0.05
    done
}

stop_program() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -f "$log"
}

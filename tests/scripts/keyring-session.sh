#!/bin/sh
# Runs a test program against a Secret Service of its own, so the user's keyring is never
# touched: HOME and the XDG folders point into a fresh temporary folder, and
#   session, locked  start a private D-Bus bus with a gnome-keyring-daemon whose login keyring
#                    is created there and unlocked (the "locked" tests lock it themselves);
#   absent           leave the program without any bus to reach;
#   prompting        start a private D-Bus bus with tests/scripts/secret-prompter.py, a Secret
#                    Service with no login keyring whose prompts are never answered (the lines
#                    it prints, one per prompt shown, are in the file MERROWBY_KEYRING_PROMPTS).
# The program sees the mode in MERROWBY_KEYRING_TEST; its keyring tests skip without it.
# Works headless and as root. The bus starts on demand only what a test puts in the temporary
# data home's dbus-1/services (a session's own folder), so no password prompt (and no second
# keyring daemon) can ever appear: whatever would need one is refused at once.
# Nothing waits forever: the daemons get a few seconds to come up, the program a bounded time,
# and both daemons are stopped and reaped however the run ends.
#
# Usage: keyring-session.sh MODE PROGRAM [ARGUMENT...]
set -eu

# Seconds; the CTest entries allow more than all of them together. KEYRING_SESSION_SECONDS gives
# the program longer (the benchmarks that measure it for a minute).
start_seconds=10
program_seconds=${KEYRING_SESSION_SECONDS:-90}
stop_seconds=5

mode=${1-}
case $mode in
session | locked | absent | prompting) shift ;;
*)
    echo "keyring-session.sh: unknown mode '$mode' (session, locked, absent or prompting)" >&2
    exit 2
    ;;
esac
if [ $# -eq 0 ]; then
    echo "keyring-session.sh: no program to run" >&2
    exit 2
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/merrowby-keyring.XXXXXX")
bus_pid=
keyring_pid=
program_pid=

# Whether a child still runs (a finished one waits to be reaped as a zombie).
running() {
    [ -r "/proc/$1/stat" ] || return 1
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
    [ -n "$state" ] && [ "$state" != Z ]
}

# Asks a child to end, kills it when it doesn't within stop_seconds, and reaps it.
stop() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || true
    tries=0
    while running "$1" && [ "$tries" -lt $((stop_seconds * 10)) ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    kill -9 "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

finish() {
    status=$?
    trap - EXIT INT TERM HUP
    stop "$program_pid"
    stop "$keyring_pid"
    stop "$bus_pid"
    rm -rf "$tmp"
    exit "$status"
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/cache" "$tmp/runtime"
chmod 700 "$tmp" "$tmp/runtime"

export HOME="$tmp/home"
export XDG_DATA_HOME="$tmp/data"
export XDG_CONFIG_HOME="$tmp/config"
export XDG_CACHE_HOME="$tmp/cache"
export XDG_RUNTIME_DIR="$tmp/runtime"
export MERROWBY_KEYRING_TEST="$mode"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SECRET_BACKEND

bus="$tmp/runtime/bus"
# Without a bus every call fails as it does on a desktop with no Secret Service.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$bus"

# Polls a condition ten times a second for at most start_seconds.
await() {
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        if [ "$tries" -ge $((start_seconds * 10)) ]; then
            return 1
        fi
        sleep 0.1
    done
}

keyring_up() {
    running "$keyring_pid" || return 1
    dbus-send --session --print-reply --reply-timeout=1000 --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets \
        2>/dev/null | grep -q "boolean true"
}

if [ "$mode" != absent ]; then
    # A session bus like the standard one, with the user's service folder only.
    cat >"$tmp/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$XDG_DATA_HOME/dbus-1/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    dbus-daemon --config-file="$tmp/bus.conf" --nofork --nopidfile >"$tmp/bus.log" 2>&1 &
    bus_pid=$!
    if ! await test -S "$bus"; then
        echo "keyring-session.sh: the D-Bus bus did not start" >&2
        cat "$tmp/bus.log" >&2
        exit 1
    fi

    if [ "$mode" = prompting ]; then
        export MERROWBY_KEYRING_PROMPTS="$tmp/keyring.log"
        /usr/bin/python3 "$(dirname "$0")/secret-prompter.py" >"$tmp/keyring.log" 2>&1 &
    else
        # The throwaway login keyring's password; it guards nothing outside this run.
        printf %s merrowby-test |
            gnome-keyring-daemon --foreground --unlock --components=secrets >"$tmp/keyring.log" 2>&1 &
    fi
    keyring_pid=$!
    if ! await keyring_up; then
        echo "keyring-session.sh: the Secret Service did not start" >&2
        cat "$tmp/keyring.log" >&2
        exit 1
    fi
fi

# In the background (reading nothing), so that a signal to this script ends the run at once.
timeout -k "$stop_seconds" "$program_seconds" "$@" </dev/null &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=
if [ "$status" -eq 124 ]; then
    echo "keyring-session.sh: '$1' did not finish within $program_seconds seconds" >&2
fi
exit "$status"

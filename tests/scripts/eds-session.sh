#!/bin/sh
# Runs a test program against a calendar store of its own: HOME and the XDG folders point into a
# fresh temporary folder, and a private D-Bus session bus whose only service folder is the
# system's session services starts the source registry and the calendar factory on demand. The
# user's calendars are never touched. The program sees MERROWBY_EDS_TEST=1; its tests of the
# live store skip without it.
# Nothing waits forever: the bus gets a few seconds to come up, the program a bounded time, and
# the bus (whose loss ends the services it started) is stopped however the run ends.
#
# Usage: eds-session.sh PROGRAM [ARGUMENT...]
set -eu

start_seconds=10
program_seconds=${EDS_SESSION_SECONDS:-150}

if [ $# -eq 0 ]; then
    echo "eds-session.sh: no program to run" >&2
    exit 2
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/merrowby-eds.XXXXXX")
bus_pid=
cleanup() {
    if [ -n "$bus_pid" ]; then
        kill "$bus_pid" 2>/dev/null || true
        wait "$bus_pid" 2>/dev/null || true
    fi
    # The services notice the lost bus and quit; give them a moment before their files go.
    sleep 1
    rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache"
export XDG_RUNTIME_DIR="$tmp/runtime"
# No online accounts, no GNOME settings: the registry sees only the folders above.
export GSETTINGS_BACKEND=memory

cat >"$tmp/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$tmp/runtime</listen>
  <servicedir>/usr/share/dbus-1/services</servicedir>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

dbus-daemon --config-file="$tmp/bus.conf" --nofork --nopidfile --print-address=3 3>"$tmp/address" &
bus_pid=$!
waited=0
while [ ! -s "$tmp/address" ]; do
    if [ "$waited" -ge $((start_seconds * 10)) ]; then
        echo "eds-session.sh: the bus didn't start" >&2
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$tmp/address")
export DBUS_SESSION_BUS_ADDRESS MERROWBY_EDS_TEST=1

status=0
timeout --kill-after=5 "$program_seconds" "$@" || status=$?
exit "$status"

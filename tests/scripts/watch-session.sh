#!/bin/sh
# Runs a test program against desktop services of its own, so nothing of the machine's desktop
# is touched: HOME, XDG_RUNTIME_DIR and the XDG folders point into a fresh temporary folder,
# and one private D-Bus bus stands in for both the system and the session bus, with
#   - python3-dbusmock's NetworkManager, UPower, power-profiles, BlueZ and logind services
#     (logind with a session "auto" for this user),
#   - a PulseAudio server with a null output and a null input,
#   - Xvfb with openbox on a display of its own.
# The program sees MERROWBY_WATCH_TEST=1; its desktop-service tests skip without it (and fail in
# CI). Every wait is bounded and every service is stopped however the run ends.
#
# With --windows, only the private bus and the display with its window manager are started:
# the harness of the window tests, which see MERROWBY_DESKTOP_TEST=1 instead and read the
# windows with xprop/xwininfo, press keys with xdotool and take screenshots with import.
# With --no-window-manager the display has none (as a session's display has before its window
# manager starts). With --keyring MODE the program runs under tests/scripts/keyring-session.sh
# MODE inside the session, with this session's display handed through (that script clears it).
#
# The screen is 1024x768 unless MERROWBY_TEST_SCREEN gives another size (WIDTHxHEIGHT). The
# program gets 120 s unless WATCH_SESSION_SECONDS gives another number.
#
# Usage: watch-session.sh [--windows] [--no-window-manager] [--keyring MODE] PROGRAM [ARGUMENT...]
set -eu

services=yes
window_manager=yes
keyring=
while [ $# -gt 0 ]; do
    case $1 in
    --windows)
        services=no
        shift
        ;;
    --no-window-manager)
        window_manager=no
        shift
        ;;
    --keyring)
        if [ $# -lt 2 ]; then
            echo "watch-session.sh: --keyring needs a mode" >&2
            exit 2
        fi
        keyring=$2
        shift 2
        ;;
    *) break ;;
    esac
done

start_seconds=10
program_seconds=${WATCH_SESSION_SECONDS:-120}
stop_seconds=5
python=/usr/bin/python3

if [ $# -eq 0 ]; then
    echo "watch-session.sh: no program to run" >&2
    exit 2
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/merrowby-watch.XXXXXX")
pids=
program_pid=

running() {
    [ -r "/proc/$1/stat" ] || return 1
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
    [ -n "$state" ] && [ "$state" != Z ]
}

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
    for pid in $pids; do stop "$pid"; done
    rm -rf "$tmp"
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
        if [ "$tries" -ge $((start_seconds * 10)) ]; then
            return 1
        fi
        sleep 0.1
    done
}

mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/cache" "$tmp/runtime"
chmod 700 "$tmp" "$tmp/runtime"
export HOME="$tmp/home"
export XDG_DATA_HOME="$tmp/data"
export XDG_CONFIG_HOME="$tmp/config"
export XDG_CACHE_HOME="$tmp/cache"
export XDG_RUNTIME_DIR="$tmp/runtime"
export XDG_SESSION_TYPE=x11
if [ "$services" = yes ]; then
    export MERROWBY_WATCH_TEST=1
else
    export MERROWBY_DESKTOP_TEST=1
fi
unset WAYLAND_DISPLAY PULSE_SERVER DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS

# ---- one bus for both roles ----
bus="$tmp/runtime/bus"
cat >"$tmp/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$tmp/bus.conf" --nofork --nopidfile >"$tmp/bus.log" 2>&1 &
pids="$! $pids"
if ! await test -S "$bus"; then
    echo "watch-session.sh: the D-Bus bus did not start" >&2
    cat "$tmp/bus.log" >&2
    exit 1
fi
export DBUS_SESSION_BUS_ADDRESS="unix:path=$bus"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$bus"

owned() {
    dbus-send --session --print-reply --reply-timeout=1000 --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"
}

start_services() {
    # ---- the mocked system services ----
    for template in networkmanager upower power_profiles_daemon bluez5 logind; do
        "$python" -m dbusmock --session --template "$template" >"$tmp/$template.log" 2>&1 &
        pids="$! $pids"
    done
    for name in org.freedesktop.NetworkManager org.freedesktop.UPower net.hadess.PowerProfiles org.bluez \
        org.freedesktop.login1; do
        if ! await owned "$name"; then
            echo "watch-session.sh: the mocked $name did not start" >&2
            cat "$tmp"/*.log >&2
            exit 1
        fi
    done
    dbus-send --session --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 \
        org.freedesktop.DBus.Mock.AddSession string:auto string:seat0 uint32:"$(id -u)" string:"$(id -un)" \
        boolean:true >/dev/null

    # ---- a sound server with an output and an input that are nothing ----
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
        --load=module-native-protocol-unix --load=module-cli-protocol-unix --load="module-null-sink sink_name=speakers" \
        --load="module-null-source source_name=microphone" >"$tmp/pulse.log" 2>&1 &
    pids="$! $pids"
    if ! await pactl info >/dev/null 2>&1; then
        echo "watch-session.sh: PulseAudio did not start" >&2
        cat "$tmp/pulse.log" >&2
        exit 1
    fi
}
if [ "$services" = yes ]; then
    start_services
fi

# ---- a display with a window manager ----
# Xvfb takes a free display number itself and writes it once it listens, so another test
# starting a display at the same moment can't take the same one. A display that the window
# manager can't reach (seen now and then on a loaded machine) is given up and started again.
start_display() {
    : >"$tmp/display"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 "${MERROWBY_TEST_SCREEN:-1024x768}x24" 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
    xvfb_pid=$!
    pids="$xvfb_pid $pids"
    if ! await grep -q '^[0-9][0-9]*$' "$tmp/display"; then
        echo "watch-session.sh: Xvfb did not start" >&2
        cat "$tmp/xvfb.log" >&2
        stop "$xvfb_pid"
        return 1
    fi
    export DISPLAY=":$(cat "$tmp/display")"
    if [ "$window_manager" = no ]; then
        return 0
    fi
    openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
    openbox_pid=$!
    pids="$openbox_pid $pids"
    if ! await sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'; then
        echo "watch-session.sh: openbox did not start on $DISPLAY" >&2
        cat "$tmp/openbox.log" "$tmp/xvfb.log" >&2
        stop "$openbox_pid"
        stop "$xvfb_pid"
        return 1
    fi
}
attempt=1
until start_display; do
    if [ "$attempt" -ge 3 ]; then
        exit 1
    fi
    attempt=$((attempt + 1))
done

if [ -n "$keyring" ]; then
    set -- sh "$(dirname "$0")/keyring-session.sh" "$keyring" env DISPLAY="$DISPLAY" "$@"
fi
timeout -k "$stop_seconds" "$program_seconds" "$@" </dev/null &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=
if [ "$status" -eq 124 ]; then
    echo "watch-session.sh: '$1' did not finish within $program_seconds seconds" >&2
fi
exit "$status"

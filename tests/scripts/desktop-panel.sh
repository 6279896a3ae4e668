#!/bin/sh
# The real program on an XFCE desktop whose panel never hides: launched with the Dock panel shown
# and "Hide the desktop's panel" on, it turns the panel's auto-hide on and remembers what it had;
# ended as a person's quit ends it (SIGTERM), it puts the panel back and forgets. The session
# names no desktop (XDG_CURRENT_DESKTOP unset): the program finds the panel by what runs.
#
# Usage: desktop-panel.sh MERROWBY
# Meant to run under keyring-session.sh (private XDG folders and bus) inside watch-session.sh
# --keyring, which hands the display through. XFCE's settings are a real xfconfd on that bus, and
# the panel a real xfce4-panel on the display.
set -eu

: "${DISPLAY:?}"
program=$1
daemon=/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd
[ -x "$daemon" ] || { echo "desktop-panel.sh: needs xfconf (scripts/deps installs it)" >&2; exit 1; }
command -v xfce4-panel >/dev/null || { echo "desktop-panel.sh: needs xfce4-panel (scripts/deps)" >&2; exit 1; }
unset MERROWBY_SANDBOX XDG_CURRENT_DESKTOP

root="${XDG_DATA_HOME:?}/Merrowby"
mkdir -p "$root" "${XDG_CONFIG_HOME:?}/Merrowby"
chmod 700 "$root"
printf '{"port":0,"token":"%s"}' "$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')" >"$root/config.json"
chmod 600 "$root/config.json"
conf="$XDG_CONFIG_HOME/Merrowby/Merrowby.conf"
printf '[General]\ndockShown=true\ndockHidesMacDock=true\n' >"$conf"

# One panel at the top, already set up (no first-start question), never hiding.
channel="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
mkdir -p "$channel"
cp "$(dirname "$0")/../peers/xfce4-panel.xml" "$channel/xfce4-panel.xml"

log=$(mktemp)
"$daemon" >/dev/null 2>&1 &
xfconfd=$!
panel=
pid=
finish() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
    [ -n "$panel" ] && kill "$panel" 2>/dev/null || true
    [ -n "$panel" ] && wait "$panel" 2>/dev/null || true
    kill "$xfconfd" 2>/dev/null || true
    wait "$xfconfd" 2>/dev/null || true
    rm -f "$log"
}
trap finish EXIT

behaviour() {
    xfconf-query -c xfce4-panel -p /panels/panel-1/autohide-behavior 2>/dev/null || echo unset
}
# Waits (at most 30 s) until the panel's behaviour is the value.
await() {
    tries=0
    until [ "$(behaviour)" = "$1" ]; do
        if [ "$tries" -ge 600 ]; then
            echo "desktop-panel.sh: the panel's auto-hide stayed $(behaviour), not $1" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.05
        tries=$((tries + 1))
    done
}

tries=0
until [ "$(behaviour)" = 0 ]; do
    [ "$tries" -ge 200 ] && { echo "desktop-panel.sh: xfconfd didn't come up" >&2; exit 1; }
    sleep 0.05
    tries=$((tries + 1))
done
xfce4-panel >/dev/null 2>&1 &
panel=$!
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ListNames 2>/dev/null | grep -q '"org.xfce.Panel"'; do
    [ "$tries" -ge 400 ] && { echo "desktop-panel.sh: xfce4-panel didn't come up" >&2; exit 1; }
    sleep 0.05
    tries=$((tries + 1))
done

"$program" >"$log" 2>&1 &
pid=$!
await 2
grep -q '^macDockAutoHideBefore=.*panel-1.*0' "$conf" || {
    echo "desktop-panel.sh: nothing remembered in $conf:" >&2
    cat "$conf" >&2
    exit 1
}
echo "desktop-panel.sh: the panel hides while the Dock shows"

kill -TERM "$pid"
wait "$pid" || true
pid=
await 0
if grep -q '^macDockAutoHideBefore' "$conf"; then
    echo "desktop-panel.sh: the remembered value stayed after the quit" >&2
    exit 1
fi
echo "desktop-panel.sh: the panel came back at quit"

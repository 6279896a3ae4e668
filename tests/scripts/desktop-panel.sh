#!/bin/sh
# The real program on an XFCE desktop whose panel never hides: launched with the Dock panel shown
# and "Hide the desktop's panel" on, it turns the panel's auto-hide on and remembers what it had;
# ended as a person's quit ends it (SIGTERM), it puts the panel back and forgets.
#
# Usage: desktop-panel.sh MERROWBY
# Meant to run under keyring-session.sh (private XDG folders and bus) inside watch-session.sh
# --keyring, which hands the display through. XFCE's settings are a real xfconfd on that bus.
set -eu

: "${DISPLAY:?}"
program=$1
daemon=/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd
[ -x "$daemon" ] || { echo "desktop-panel.sh: needs xfconf (scripts/deps installs it)" >&2; exit 1; }
unset MERROWBY_SANDBOX

root="${XDG_DATA_HOME:?}/Merrowby"
mkdir -p "$root" "${XDG_CONFIG_HOME:?}/Merrowby"
chmod 700 "$root"
printf '{"port":0,"token":"%s"}' "$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')" >"$root/config.json"
chmod 600 "$root/config.json"
conf="$XDG_CONFIG_HOME/Merrowby/Merrowby.conf"
printf '[General]\ndockShown=true\ndockHidesMacDock=true\n' >"$conf"

log=$(mktemp)
"$daemon" >/dev/null 2>&1 &
xfconfd=$!
pid=
finish() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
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
until xfconf-query -c xfce4-panel -p /panels -n -a -t int -s 1 2>/dev/null; do
    [ "$tries" -ge 200 ] && { echo "desktop-panel.sh: xfconfd didn't come up" >&2; exit 1; }
    sleep 0.05
    tries=$((tries + 1))
done
xfconf-query -c xfce4-panel -p /panels/panel-1/autohide-behavior -n -t uint -s 0

XDG_CURRENT_DESKTOP=XFCE "$program" >"$log" 2>&1 &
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

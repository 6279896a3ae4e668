#!/bin/sh
# A widget's button through two real processes: the program over a store with one counter app,
# and the widget host showing that app's card, sharing the group folder under $XDG_DATA_HOME and
# the session bus. Clicks are real pointer clicks (xdotool) on the widget's window.
#
#   1. One click runs the app's action: the app's state changes and the host's log says the done
#      mark came back ("done").
#   2. A flood of clicks: every one is answered and run.
#   3. The program is stopped: a click waits its 3 seconds and says "no answer"; its request
#      stays. Started again, the program answers that request without running it.
# Requests planted in the folder with an id that would name a path outside it, or that isn't their
# file's name, are removed unrun and leave no mark anywhere.
# What the two processes left in the group folder is the owner's alone: folders 0700, files 0600.
#
# Usage: widget-click.sh MERROWBY MERROWBY_WIDGETS [SCREENSHOT.png]
# Meant to run under keyring-session.sh (private XDG folders and session bus), itself under
# watch-session.sh --windows --keyring, which hands the display through. Every wait is bounded.
set -eu

program=$1
host=$2
screenshot=${3-}
: "${DISPLAY:?}"
root="${XDG_DATA_HOME:?}/Merrowby"
app=tally
actions="$root/group/widget-actions"
state="$root/apps/$app/state.json"

mkdir -p "$root/apps/$app" "${XDG_CONFIG_HOME:?}/Merrowby"
chmod 700 "$root"
# Any free port: the machine's own agent endpoint may hold the usual one.
printf '{"port":0,"token":"%s"}' "$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')" >"$root/config.json"
chmod 600 "$root/config.json"
# The card is one wide button, the widget's first row.
cat >"$root/apps/$app/app.json" <<'APP'
{"schema": "merrowby/v0", "app": "tally", "name": "Tally", "permissions": [],
 "state": {"count": {"type": "number", "default": 0}},
 "actions": {"bump": {"steps": [{"increment": {"count": 1}}]}},
 "cards": [{"id": "main", "layout": {"column": [
   {"button": "Count {$count}", "on": "bump", "size": "l", "grow": true}]}}]}
APP
printf '{"granted": [], "approved_at": 1, "via": "user"}' >"$root/apps/$app/grants.json"
printf '{"widgets": [{"family": "medium", "card": {"id": "%s", "name": "Tally"}, "x": 100, "y": 100}]}' "$app" \
    >"$XDG_CONFIG_HOME/Merrowby/widgets.json"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/merrowby-widget-click.XXXXXX")
program_pid=
host_pid=
stop() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
finish() {
    status=$?
    trap - EXIT INT TERM HUP
    stop "$host_pid"
    stop "$program_pid"
    if [ "$status" -ne 0 ]; then
        echo "--- program" >&2
        cat "$tmp/program.log" >&2 || true
        echo "--- widget host" >&2
        cat "$tmp/host.log" >&2 || true
    fi
    rm -rf "$tmp"
    exit "$status"
}
trap finish EXIT INT TERM HUP

# Runs the command until it succeeds, for at most $1 tenths of a second.
await() {
    limit=$1
    shift
    tries=0
    until "$@"; do
        if [ "$tries" -ge "$limit" ]; then
            return 1
        fi
        sleep 0.1
        tries=$((tries + 1))
    done
}
fail() {
    echo "widget-click.sh: $*" >&2
    exit 1
}
count() {
    sed -n 's/.*"count": *\([0-9][0-9]*\).*/\1/p' "$state" 2>/dev/null
}
mode_is() {
    [ "$(stat -c %a "$2")" = "$1" ] || fail "$2 has the mode $(stat -c %a "$2"), not $1"
}
count_is() {
    [ "$(count)" = "$1" ]
}
answers() {
    grep -c "on bump: $1 after" "$tmp/host.log" 2>/dev/null || true
}
answers_are() {
    [ "$(answers "$1")" = "$2" ]
}

start_program() {
    QT_LOGGING_RULES="merrowby.library.info=true" "$program" >>"$tmp/program.log" 2>&1 &
    program_pid=$!
    await 600 grep -q "apps loaded" "$tmp/program.log" || fail "the program didn't load its apps"
}
start_program
await 100 test -f "$root/group/widgets/$app.json" || fail "the program wrote no snapshot"

QT_LOGGING_RULES="com.merrowby.mac.widgets.buttons.info=true" "$host" >"$tmp/host.log" 2>&1 &
host_pid=$!
await 100 sh -c "xdotool search --name '^Card$' >'$tmp/window'" || fail "the widget host showed no widget"
window=$(head -n 1 "$tmp/window")
# The middle of the card's button, on the screen: the card's padding and half the button down.
eval "$(xdotool getwindowgeometry --shell "$window")"
x=$((X + WIDTH / 2))
y=$((Y + 28))
# The widget draws its card once its snapshot is read.
sleep 1
if [ -n "$screenshot" ]; then
    import -window root "$screenshot"
fi

# ---- 1. one click ----
xdotool mousemove "$x" "$y" click 1
await 100 answers_are done 1 || fail "the click got no done mark: $(grep 'on bump' "$tmp/host.log" || true)"
await 50 count_is 1 || fail "the app's count is '$(count)', not 1"
echo "widget-click.sh: $(grep 'on bump' "$tmp/host.log" | head -n 1 | sed 's/.*Click [^ ]* //')"
# The program left the card as the run changed it before its done mark, and the widget read it
# again when the click ended.
grep -q '"count": *1' "$root/group/widgets/$app.json" || fail "the snapshot didn't follow the click"
mode_is 700 "$root/group"
mode_is 700 "$actions"
mode_is 600 "$actions/last-click-$app"
if [ -n "$screenshot" ]; then
    sleep 0.5
    import -window root "${screenshot%.png}-after.png"
fi

# ---- 2. a flood of clicks, with hostile requests among them ----
now=$(date +%s.%N)
printf '{"id": "../../escaped", "app": "%s", "action": "bump", "args": {}, "at": %s}' "$app" "$now" \
    >"$actions/escaped.json"
printf '{"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "app": "%s", "action": "bump", "args": {}, "at": %s}' \
    "$app" "$now" >"$actions/0f8fad5b-d9cb-469f-a165-70867728950e.json"
xdotool mousemove "$x" "$y" click --repeat 20 --delay 20 1
await 200 answers_are done 21 || fail "$(answers done) of 21 clicks were answered"
await 50 count_is 21 || fail "after the flood the count is '$(count)', not 21"
[ "$(answers "no answer")" = 0 ] || fail "a click of the flood got no answer"
[ ! -e "$actions/escaped.json" ] && [ ! -e "$actions/0f8fad5b-d9cb-469f-a165-70867728950e.json" ] ||
    fail "a planted request is still there"
[ -z "$(find "$root" -name 'escaped*' -o -iname '0f8fad5b*')" ] || fail "a planted request left a mark"
echo "widget-click.sh: a flood of 20 clicks: all answered, the count is 21; planted requests removed unrun"

# ---- 3. the program isn't running ----
stop "$program_pid"
program_pid=
xdotool mousemove "$x" "$y" click 1
await 100 answers_are "no answer" 1 || fail "the click without the program didn't end unanswered"
left=$(ls "$actions" | grep -c '\.json$' || true)
[ "$left" = 1 ] || fail "$left requests are waiting, not 1"
mode_is 600 "$actions/$(ls "$actions" | grep '\.json$')"
echo "widget-click.sh: without the program: $(grep 'no answer' "$tmp/host.log" | head -n 1 | sed 's/.*: no answer/no answer/')"
start_program
await 100 sh -c "ls '$actions' | grep -q '\\.done\$'" || fail "the waiting click wasn't answered at the start"
[ "$(ls "$actions" | grep -c '\.json$' || true)" = 0 ] || fail "the waiting request is still there"
sleep 0.5
count_is 21 || fail "the click made while the program was away ran (count '$(count)')"
echo "widget-click.sh: the waiting click was answered at the start, not run"
echo "widget-click.sh: widget clicks pass"

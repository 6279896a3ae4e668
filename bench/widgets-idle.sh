#!/bin/sh
# The idle widget host with 10 widgets against a bare Qt Quick program with 10 empty windows
# (bench/bare_quick_windows.cpp), each on Xvfb with openbox (the window tests' harness): the
# resident memory of each once settled, and the share of one core each takes over a quiet spell.
# The figures to hold: at most 1.5 times the bare program's memory, and under 0.1 % of one core.
# Needs a tree built with -DMERROWBY_BENCH=ON (the targets merrowby-widgets and
# bare_quick_windows); IDLE_SECONDS=N sets the quiet spell (30).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD:-$top/build}"
if [ -z "${MERROWBY_DESKTOP_TEST-}" ]; then
    exec sh "$top/tests/scripts/watch-session.sh" --windows sh "$0" "$@"
fi
idle=${IDLE_SECONDS:-30}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
folder="$tmp/data/Merrowby/group/widgets"
mkdir -p "$folder" "$tmp/config/Merrowby"
chmod -R 700 "$tmp/data"
index=
widgets=
i=0
while [ "$i" -lt 10 ]; do
    id=$(printf 'app-%02d' "$i")
    cat >"$folder/$id.json" <<SNAP
{"app":"$id","name":"App $i","layout":{"column":[{"row":[{"text":"Today","size":"l"},{"badge":"{\$streak} day streak"}]},
 {"row":[{"stat":"\$glasses","label":"Glasses"},{"stat":"\$goal","label":"Goal"}]},{"text":"Two more before lunch."}]},
 "roots":{"glasses":$i,"goal":8,"streak":12,"settings":{},"meta":{}},"unavailable":{},"written":1767225600}
SNAP
    index="$index${index:+,}{\"id\":\"$id\",\"name\":\"App $i\"}"
    widgets="$widgets${widgets:+,}{\"family\":\"small\",\"card\":{\"id\":\"$id\",\"name\":\"App $i\"},\"x\":$((20 + (i % 5) * 190)),\"y\":$((20 + (i / 5) * 190))}"
    i=$((i + 1))
done
echo "[$index]" >"$folder/index.json"
echo "{\"widgets\":[$widgets]}" >"$tmp/config/Merrowby/widgets.json"

ticks=$(getconf CLK_TCK)
# Prints "<name>: <KiB resident> KiB, <share>% of one core over <idle> s" for a program.
measure() {
    name=$1
    shift
    XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" "$@" >"$tmp/$name.log" 2>&1 &
    pid=$!
    sleep 5
    cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
    before=$(cpu)
    sleep "$idle"
    after=$(cpu)
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    share=$(awk -v t="$((after - before))" -v hz="$ticks" -v s="$idle" 'BEGIN {printf "%.3f", 100 * t / hz / s}')
    echo "$name: $rss KiB resident, $share% of one core over $idle s"
    eval "${name}_rss=$rss"
}
measure bare "$build/bench/bare_quick_windows"
measure widgets "$build/bin/merrowby-widgets"
awk -v w="$widgets_rss" -v b="$bare_rss" 'BEGIN {printf "memory: %.2f times the bare program (at most 1.5)\n", w / b}'

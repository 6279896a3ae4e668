#!/usr/bin/env bash
# 20 approved apps shown in pop-outs, each fetching every 5 s from a loopback server: the real
# program's resident memory 60 s after it has loaded its apps (target: at most 60 MB), three
# rounds of bench/shown-apps-run.sh, then the median and the range, beside the floor: a bare Qt
# Quick program with 20 empty windows of a card's size (bench/bare_quick_windows), on a display of
# its own for the same 60 s, and the ratio of the two. Needs a built tree
# (scripts/build merrowby); MERROWBY=<program> measures another build. With --profile the one
# round runs under heaptrack, whose file is left in the current folder (heaptrack_print reads it);
# profile a build configured with -DMERROWBY_MIMALLOC=OFF, as heaptrack sees no object that
# mimalloc's operator new makes. SMAPS=<file> keeps the last round's mappings (bench/shown-apps-run.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
program="${MERROWBY:-$top/build/bin/merrowby}"
export KEYRING_SESSION_SECONDS=150 WARMUP=0
rounds=3
if [ "${1-}" = --profile ]; then
    command -v heaptrack >/dev/null || { echo "shown-apps-memory.sh: --profile needs heaptrack (Debian package heaptrack)" >&2; exit 1; }
    export PROFILE=heaptrack
    rounds=1
    if readelf -d "$program" | grep 'NEEDED.*libmimalloc' >/dev/null; then
        echo "shown-apps-memory.sh: $program allocates with mimalloc: the profile misses every C++ object (build with -DMERROWBY_MIMALLOC=OFF)" >&2
    fi
fi
figures=()
for ((round = 1; round <= rounds; round++)); do
    # The whole round's output is read (a pipe cut short would end the round early); its first
    # line holds the figures.
    out=$(sh "$top/tests/scripts/keyring-session.sh" session sh "$top/bench/shown-apps-run.sh" "$program" 20 shown 60)
    line=${out%%$'\n'*}
    echo "$line"
    figures+=("$(sed -n 's/.*VmRSS *\([0-9]*\) KiB.*/\1/p' <<<"$line")")
done
printf '%s\n' "${figures[@]}" | sort -n |
    awk '{ v[NR] = $1 } END { printf "resident memory at 60 s: %.1f MB [%.1f-%.1f] over %d rounds\n", v[int((NR + 1) / 2)] / 1024, v[1] / 1024, v[NR] / 1024, NR }'
median=$(printf '%s\n' "${figures[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
floor_program="$top/build/bench/bare_quick_windows"
if [ -x "$floor_program" ] && command -v xvfb-run >/dev/null; then
    floor=$(xvfb-run -a -s "-screen 0 1920x1080x24" sh -c '
        "$1" 20 420x300 & pid=$!
        sleep 60
        awk "/^VmRSS/ {print \$2}" "/proc/$pid/status"
        kill "$pid"' floor "$floor_program")
    awk -v m="$median" -v f="$floor" 'BEGIN { printf "floor (20 bare Qt Quick windows): %.1f MB; the program: %.2fx the floor\n", f / 1024, m / f }'
else
    echo "floor: build bench/bare_quick_windows and install xvfb-run to measure it beside"
fi

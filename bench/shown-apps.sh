#!/usr/bin/env bash
# Apps on screen: the share of one core the real program spends, and its VmRSS and PSS, with 20
# and 100 approved apps whose fetch source runs every 5 s against a loopback HTTP server, their
# cards shown in pop-outs on an Xvfb display of its own and then hidden (no pop-out open). CPU
# is read from /proc/<pid>/stat over MEASURE_SECONDS (60) after a warm-up (WARMUP, 15), the memory from
# /proc/<pid>/status and /proc/<pid>/smaps_rollup at the end. Each round runs in a private
# keyring session (tests/scripts/keyring-session.sh). Needs a built tree (scripts/build);
# APPS="20 100" and MODES="shown hidden" choose the rounds; MERROWBY=<program>
# measures another build; FEED_CHANGES=each or never makes every fetch bring a new value or
# none (bench/shown-apps-server.py).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
program="${MERROWBY:-$top/build/bin/merrowby}"
seconds="${MEASURE_SECONDS:-60}"
export KEYRING_SESSION_SECONDS=$((seconds + 90))
for count in ${APPS:-20 100}; do
  for mode in ${MODES:-shown hidden}; do
    sh "$top/tests/scripts/keyring-session.sh" session sh "$top/bench/shown-apps-run.sh" "$program" "$count" "$mode" "$seconds"
  done
done

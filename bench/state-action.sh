#!/usr/bin/env bash
# An agent's set_state and run_action of a one-step action through the official MCP SDK client
# against the real program on Xvfb with openbox (the window tests' harness) and a private
# keyring (which signs the installed app's approval at launch), the app's card shown in the
# status menu: the median, least and most milliseconds of each call's round trip. The time from
# the call to the redrawn card within the program is agent_state_bench's. Needs a built tree and
# the peers installed by CTest (ctest -R peers_npm_install); ROUNDS=N sets the calls (200).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD:-$top/build}"
exec sh "$top/tests/scripts/watch-session.sh" --windows sh -c \
  "exec sh '$top/tests/scripts/keyring-session.sh' session env DISPLAY=\$DISPLAY node '$build/tests/peers/state-action-client.mjs' \
     --merrowby '${MERROWBY:-$build/bin/merrowby}' --watcher '$top/tests/scripts/sni-watcher.py' --rounds '${ROUNDS:-200}'"

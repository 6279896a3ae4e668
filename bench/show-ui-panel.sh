#!/usr/bin/env bash
# The time from an agent's show_ui call to its question panel being mapped on the screen: the
# official MCP SDK client against the real program on Xvfb with openbox (the window tests'
# harness), the panel found mapped with xdotool and closed with Escape each round. Prints the
# median, least and most milliseconds. Needs a built tree and the peers installed by CTest
# (ctest -R peers_npm_install); ROUNDS=N sets the rounds (20).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD:-$top/build}"
exec sh "$top/tests/scripts/watch-session.sh" --windows node "$build/tests/peers/show-ui-client.mjs" \
  --merrowby "${MERROWBY:-$build/bin/merrowby}" --rounds "${ROUNDS:-20}"

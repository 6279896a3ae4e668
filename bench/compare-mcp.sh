#!/usr/bin/env bash
# Agent tool round trips with the official MCP TypeScript SDK client, against merrowby's loopback
# endpoint and against the SDK's own Node server answering the same calls with the same bytes, in
# one run: the median microseconds of validate_app on an example app of the usual size (3.6 KiB)
# and on a 20 KiB app and of a one-entry get_catalog on each, the ratios, and the client alone
# against canned answers over a kept-alive connection, as events and as JSON (what no server can
# go below), and closing each connection after a JSON answer. Needs a built tree (scripts/build);
# installs the SDK when missing. CALLS=N sets the calls per measured round (three rounds each
# side); MERROWBY=<program> measures another build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work="$top/build/bench-compare"
mkdir -p "$work"
cp "$top/bench/compare/package.json" "$top/bench/compare/mcp-roundtrip.mjs" "$work/"
if [ ! -d "$work/node_modules/@modelcontextprotocol/sdk" ] || [ ! -d "$work/node_modules/zod" ]; then
  (cd "$work" && npm install --silent --no-audit --no-fund)
fi
cd "$work" && node mcp-roundtrip.mjs --merrowby "${MERROWBY:-$top/build/bin/merrowby}" --calls "${CALLS:-200}" \
  --example "$top/examples/lists-and-menus.json"

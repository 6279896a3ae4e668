#!/usr/bin/env bash
# Validating the 256 KiB app document of validator_bench beside node's JSON.parse of the same
# bytes, in one run. Prints the median milliseconds of one validation, of our own JSON reading
# alone and of node's JSON.parse (of the text decoded once, and with the bytes decoded each time),
# and the ratios. Needs a built
# tree (scripts/build, or the build folder given as the one argument, such as a Release build for
# measuring) and node (scripts/deps).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
work="$build/bench-compare"
mkdir -p "$work"
read -r ours_check ours_parse < <(MERROWBY_DENSE_DOCUMENT="$work/dense.json" "$build/bench/validator_bench" \
  --benchmark_filter='^(ValidateDenseDocument|ParseDenseDocument)$' \
  --benchmark_repetitions=9 --benchmark_report_aggregates_only=true --benchmark_format=json |
  python3 -c '
import json, sys
medians = {b["run_name"]: b["real_time"] for b in json.load(sys.stdin)["benchmarks"] if b.get("aggregate_name") == "median"}
print("%.3f %.3f" % (medians["ValidateDenseDocument"], medians["ParseDenseDocument"]))')
# Both of node's figures warmed up, as in a long-running program: JSON.parse of the text decoded
# once, and the bytes decoded and parsed each time (what the validator's reading does).
read -r node_parse node_decode < <(node - "$work/dense.json" <<'JS'
const bytes = require('fs').readFileSync(process.argv[2]);
const text = bytes.toString('utf8');
const median = (run) => {
  for (let i = 0; i < 200; ++i) run();
  const times = [];
  for (let i = 0; i < 500; ++i) {
    const start = process.hrtime.bigint();
    run();
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  times.sort((a, b) => a - b);
  return times[times.length >> 1].toFixed(3);
};
console.log(median(() => JSON.parse(text)), median(() => JSON.parse(bytes.toString('utf8'))));
JS
)
python3 - "$ours_check" "$ours_parse" "$node_parse" "$node_decode" "$(stat -c %s "$work/dense.json")" <<'PY'
import sys
check, parse, node, decode, size = map(float, sys.argv[1:])
print(f"An app document of {size / 1024:.0f} KiB:")
print(f"  node's JSON.parse:                  {node:7.3f} ms")
print(f"  node, decoding the bytes and parse: {decode:7.3f} ms")
print(f"  our JSON reading alone:             {parse:7.3f} ms  ({parse / node:.2f}x JSON.parse, {parse / decode:.2f}x with decoding)")
print(f"  validated (read too):               {check:7.3f} ms  ({check / node:.2f}x JSON.parse, {check / decode:.2f}x with decoding)")
PY

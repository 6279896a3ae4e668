#!/usr/bin/env bash
# Validating app documents beside node's JSON.parse of the same bytes, in one run: the 256 KiB
# document dense in cards, actions and bindings, and the document dense in controls at 1, 20 and
# 256 KiB (bench/validator_bench.cpp). Prints, for each, the median time of one validation, of our
# own JSON reading alone and of node's JSON.parse (of the text decoded once, and with the bytes
# decoded each time), and the ratios. Needs a built tree (scripts/build, or the build folder
# given as the one argument, such as a Release build for measuring) and node (scripts/deps).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
work="$build/bench-compare"
mkdir -p "$work"
ours=$(MERROWBY_BENCH_DOCUMENTS="$work" "$build/bench/validator_bench" \
  --benchmark_filter='^(Validate|Parse)(Dense|Controls)Document' \
  --benchmark_repetitions=9 --benchmark_report_aggregates_only=true --benchmark_format=json |
  python3 -c '
import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("aggregate_name") == "median":
        scale = {"ms": 1e3, "us": 1.0, "ns": 1e-3}[b["time_unit"]]
        print(b["run_name"], "%.3f" % (b["real_time"] * scale))')
# node's figures warmed up, as in a long-running program: JSON.parse of the text decoded once,
# and the bytes decoded and parsed each time (what the validator's reading does).
theirs=$(node - "$work" <<'JS'
const fs = require('fs');
const path = require('path');
const median = (run, rounds) => {
  for (let i = 0; i < rounds; ++i) run();
  const times = [];
  for (let i = 0; i < rounds; ++i) {
    const start = process.hrtime.bigint();
    run();
    times.push(Number(process.hrtime.bigint() - start) / 1e3);
  }
  times.sort((a, b) => a - b);
  return times[times.length >> 1].toFixed(3);
};
for (const name of ['dense', 'controls-1', 'controls-20', 'controls-256']) {
  const bytes = fs.readFileSync(path.join(process.argv[2], name + '.json'));
  const text = bytes.toString('utf8');
  const rounds = bytes.length < 4096 ? 20000 : bytes.length < 65536 ? 2000 : 500;
  console.log(name, bytes.length, median(() => JSON.parse(text), rounds),
              median(() => JSON.parse(bytes.toString('utf8')), rounds));
}
JS
)
python3 - "$ours" "$theirs" <<'PY'
import sys
ours = dict((line.split()[0], float(line.split()[1])) for line in sys.argv[1].splitlines())
rows = [("dense", "DenseDocument"), ("controls-1", "ControlsDocument/1"),
        ("controls-20", "ControlsDocument/20"), ("controls-256", "ControlsDocument/256")]
theirs = dict((line.split()[0], line.split()[1:]) for line in sys.argv[2].splitlines())
for name, run in rows:
    size, node, decode = int(theirs[name][0]), float(theirs[name][1]), float(theirs[name][2])
    parse, check = ours["Parse" + run], ours["Validate" + run]
    print(f"{name}.json, {size / 1024:.1f} KiB:")
    print(f"  node's JSON.parse:                  {node:9.1f} us")
    print(f"  node, decoding the bytes and parse: {decode:9.1f} us")
    print(f"  our JSON reading alone:             {parse:9.1f} us  ({parse / node:.2f}x JSON.parse, {parse / decode:.2f}x with decoding)")
    print(f"  validated (read too):               {check:9.1f} us  ({check / node:.2f}x JSON.parse, {check / decode:.2f}x with decoding)")
PY

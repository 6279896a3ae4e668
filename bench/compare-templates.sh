#!/usr/bin/env bash
# Evaluating 200 one-binding card templates, beside LiquidJS 10 (Node) and Jinja2 rendering the
# same texts, in one run: the median microseconds of one pass over all 200 for each, and the
# ratios. Needs a built tree (scripts/build); installs LiquidJS and Jinja2 when missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work="$top/build/bench-compare"
mkdir -p "$work"
cp "$top/bench/compare/package.json" "$top/bench/compare/templates.mjs" "$top/bench/compare/templates.py" "$work/"
if [ ! -d "$work/node_modules/liquidjs" ]; then (cd "$work" && npm install --silent --no-audit --no-fund); fi
if ! /usr/bin/python3 -c 'import jinja2' 2>/dev/null; then
  sudo=""; if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get install -y --no-install-recommends python3-jinja2 >/dev/null
fi

ours=$("$top/build/bench/bindings_bench" --benchmark_filter='^EvaluateOneBindingTemplates$' \
  --benchmark_repetitions=9 --benchmark_report_aggregates_only=true --benchmark_format=json |
  python3 -c 'import json,sys; r=[b for b in json.load(sys.stdin)["benchmarks"] if b.get("aggregate_name")=="median"][0]; print("%.1f" % r["real_time"])')
liquid=$(cd "$work" && node templates.mjs)
jinja=$(cd "$work" && /usr/bin/python3 templates.py)
python3 - "$ours" "$liquid" "$jinja" <<'PY'
import sys
ours, liquid, jinja = map(float, sys.argv[1:])
print(f"Merrowby bindings: {ours:8.1f} us per 200 templates")
print(f"LiquidJS 10:       {liquid:8.1f} us  ({liquid / ours:.1f}x Merrowby's time)")
print(f"Jinja2:            {jinja:8.1f} us  ({jinja / ours:.1f}x Merrowby's time)")
PY

#!/usr/bin/env bash
# Evaluating 200 card templates beside LiquidJS 10 (Node) and Jinja2 rendering the same texts
# with the same data, in one run: one binding each, then one binding and two pipes each (four
# forms in turn: trim and upper, number with two places and default, replace and lower, lower
# and truncate; the other engines use their nearest filters). Prints the median microseconds of
# one pass over all 200 for each engine, and the ratios. Needs a built tree (scripts/build);
# installs LiquidJS and Jinja2 when missing.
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

# Both of our figures come from one run of the benchmark program.
read -r ours_one ours_two < <("$top/build/bench/bindings_bench" \
  --benchmark_filter='^(EvaluateOneBindingTemplates|EvaluateTwoPipeTemplates)$' \
  --benchmark_repetitions=9 --benchmark_report_aggregates_only=true --benchmark_format=json |
  python3 -c '
import json, sys
medians = {b["run_name"]: b["real_time"] for b in json.load(sys.stdin)["benchmarks"] if b.get("aggregate_name") == "median"}
print("%.1f %.1f" % (medians["EvaluateOneBindingTemplates"], medians["EvaluateTwoPipeTemplates"]))')
liquid_one=$(cd "$work" && node templates.mjs one)
liquid_two=$(cd "$work" && node templates.mjs two)
jinja_one=$(cd "$work" && /usr/bin/python3 templates.py one)
jinja_two=$(cd "$work" && /usr/bin/python3 templates.py two)
python3 - "$ours_one" "$liquid_one" "$jinja_one" "$ours_two" "$liquid_two" "$jinja_two" <<'PY'
import sys
figures = list(map(float, sys.argv[1:]))
for title, (ours, liquid, jinja) in (("one binding", figures[:3]), ("one binding, two pipes", figures[3:])):
    print(f"200 templates, {title}:")
    print(f"  Merrowby bindings: {ours:8.1f} us")
    print(f"  LiquidJS 10:       {liquid:8.1f} us  ({liquid / ours:.1f}x Merrowby's time)")
    print(f"  Jinja2:            {jinja:8.1f} us  ({jinja / ours:.1f}x Merrowby's time)")
PY

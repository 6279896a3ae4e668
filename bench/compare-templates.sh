#!/usr/bin/env bash
# Evaluating 200 card templates beside LiquidJS 10 (Node) and Jinja2 rendering the same texts
# with the same data, in one run: one binding each, then one binding and two pipes each (four
# forms in turn: trim and upper, number with two places and default, replace and lower, lower
# and truncate; the other engines use their nearest filters), then a grouped decimal and a day in
# a named zone each, whose 200 lines must come out byte for byte the same from all three engines
# before any is timed (the run fails if they differ). Prints the median microseconds of one pass
# over all 200 for each engine, and the ratios. Needs a built tree (scripts/build, or the build
# folder given as the one argument, such as a Release build for measuring); installs LiquidJS and
# Jinja2 when missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
work="$build/bench-compare"
mkdir -p "$work"
cp "$top/bench/compare/package.json" "$top/bench/compare/templates.mjs" "$top/bench/compare/templates.py" "$work/"
if [ ! -d "$work/node_modules/liquidjs" ]; then (cd "$work" && npm install --silent --no-audit --no-fund); fi
if ! /usr/bin/python3 -c 'import jinja2' 2>/dev/null; then
  sudo=""; if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get install -y --no-install-recommends python3-jinja2 >/dev/null
fi

# The dated templates' lines, from each engine, before anything is timed.
MERROWBY_TEMPLATE_LINES="$work/dates-merrowby.txt" "$build/bench/bindings_bench" \
  --benchmark_filter='^EvaluateDatePipeTemplates$' --benchmark_min_time=0.01 >/dev/null
(cd "$work" && node templates.mjs dates lines >dates-liquid.txt)
(cd "$work" && /usr/bin/python3 templates.py dates lines >dates-jinja.txt)
for other in liquid jinja; do
  if ! cmp -s "$work/dates-merrowby.txt" "$work/dates-$other.txt"; then
    echo "The dated templates' lines differ between Merrowby and $other:" >&2
    diff "$work/dates-merrowby.txt" "$work/dates-$other.txt" | head -n 20 >&2
    exit 1
  fi
done

# All three of our figures come from one run of the benchmark program: the median of many short
# samples of a few passes each, as the other engines' figures are medians of single passes, so
# that a sample the machine's other work interrupts weighs no more on one side than the other.
read -r ours_one ours_two ours_dates < <("$build/bench/bindings_bench" \
  --benchmark_filter='^(EvaluateOneBindingTemplates|EvaluateTwoPipeTemplates|EvaluateDatePipeTemplates)$' \
  --benchmark_repetitions=301 --benchmark_min_time=0.002 --benchmark_report_aggregates_only=true \
  --benchmark_format=json |
  python3 -c '
import json, sys
medians = {b["run_name"]: b["real_time"] for b in json.load(sys.stdin)["benchmarks"] if b.get("aggregate_name") == "median"}
print("%.1f %.1f %.1f" % tuple(medians[name] for name in ("EvaluateOneBindingTemplates", "EvaluateTwoPipeTemplates", "EvaluateDatePipeTemplates")))')
liquid_one=$(cd "$work" && node templates.mjs one)
liquid_two=$(cd "$work" && node templates.mjs two)
liquid_dates=$(cd "$work" && node templates.mjs dates)
jinja_one=$(cd "$work" && /usr/bin/python3 templates.py one)
jinja_two=$(cd "$work" && /usr/bin/python3 templates.py two)
jinja_dates=$(cd "$work" && /usr/bin/python3 templates.py dates)
python3 - "$ours_one" "$liquid_one" "$jinja_one" "$ours_two" "$liquid_two" "$jinja_two" \
  "$ours_dates" "$liquid_dates" "$jinja_dates" <<'PY'
import sys
figures = list(map(float, sys.argv[1:]))
for title, (ours, liquid, jinja) in (("one binding", figures[:3]), ("one binding, two pipes", figures[3:6]),
                                     ("a grouped decimal and a day in a named zone", figures[6:])):
    print(f"200 templates, {title}:")
    print(f"  Merrowby bindings: {ours:8.1f} us")
    print(f"  LiquidJS 10:       {liquid:8.1f} us  ({liquid / ours:.1f}x Merrowby's time)")
    print(f"  Jinja2:            {jinja:8.1f} us  ({jinja / ours:.1f}x Merrowby's time)")
PY

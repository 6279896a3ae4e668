#!/usr/bin/env bash
# Reading the 1 MiB YAML and TOML documents of formats_bench beside PyYAML's C loader
# (CSafeLoader, over libyaml) and python3's tomllib reading the same bytes. Prints the median
# milliseconds of one reading for each reader and the ratios. Needs a tree built with
# -DMERROWBY_BENCH=ON (the formats_bench target) and python3-yaml.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work="$top/build/bench-compare/formats"
mkdir -p "$work"
read -r ours_yaml ours_toml < <(MERROWBY_FORMAT_DOCUMENTS="$work" "$top/build/bench/formats_bench" \
  --benchmark_filter='^(ReadYAMLDocument|ReadTOMLDocument)$' \
  --benchmark_repetitions=9 --benchmark_report_aggregates_only=true --benchmark_format=json |
  python3 -c '
import json, sys
medians = {b["run_name"]: b["real_time"] for b in json.load(sys.stdin)["benchmarks"] if b.get("aggregate_name") == "median"}
print("%.1f %.1f" % (medians["ReadYAMLDocument"], medians["ReadTOMLDocument"]))')
python3 - "$work" "$ours_yaml" "$ours_toml" <<'PY'
import statistics, sys, time, tomllib, yaml
work, ours_yaml, ours_toml = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
yaml_bytes = open(f"{work}/bench.yaml", "rb").read()
toml_bytes = open(f"{work}/bench.toml", "rb").read()
def median_ms(read, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        read()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)
pyyaml = median_ms(lambda: yaml.load(yaml_bytes, Loader=yaml.CSafeLoader), 5)
toml = median_ms(lambda: tomllib.loads(toml_bytes.decode()), 9)
print(f"YAML 1 MiB: Merrowby {ours_yaml:.1f} ms, PyYAML CSafeLoader {pyyaml:.1f} ms, ratio {ours_yaml / pyyaml:.3f}")
print(f"TOML 1 MiB: Merrowby {ours_toml:.1f} ms, tomllib {toml:.1f} ms, ratio {ours_toml / toml:.3f}")
PY

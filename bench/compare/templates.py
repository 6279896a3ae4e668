# Renders the same 200 templates as bindings_bench with Jinja2 (compiled once) and prints the
# median microseconds of one pass over all 200. "one": one binding each; "two": one binding and
# two filters each, in four forms taken in turn (see templates.mjs).
import sys
import time

import jinja2

env = jinja2.Environment()
if len(sys.argv) > 1 and sys.argv[1] == "two":
    data = {}
    for i in range(50):
        data[f"name_{i}"] = f"  Market Stall {i}  "
        data[f"price_{i}"] = i * 1234.567
    forms = [
        "{{{{ name_{k} | trim | upper }}}}",
        "{{{{ price_{k} | round(2) | default('none') }}}}",
        "{{{{ name_{k} | replace(' ', '-') | lower }}}}",
        "{{{{ name_{k} | lower | truncate(12) }}}}",
    ]
    sources = [f"Item {i}: " + forms[i % 4].format(k=i % 50) + " left" for i in range(200)]
else:
    data = {f"key_{i}": (i * 1.5 if i % 2 else f"value {i}") for i in range(50)}
    sources = [f"Item {i}: {{{{ key_{i % 50} }}}} left" for i in range(200)]
templates = [env.from_string(s) for s in sources]

passes = []
for _ in range(500):
    start = time.perf_counter_ns()
    for t in templates:
        t.render(data)
    passes.append((time.perf_counter_ns() - start) / 1000)
passes.sort()
print(f"{passes[len(passes) // 2]:.1f}")

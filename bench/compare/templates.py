# Renders the same 200 one-binding templates with Jinja2 (compiled once) and prints the median
# microseconds of one pass over all 200.
import time

import jinja2

env = jinja2.Environment()
data = {f"key_{i}": (i * 1.5 if i % 2 else f"value {i}") for i in range(50)}
templates = [env.from_string(f"Item {i}: {{{{ key_{i % 50} }}}} left") for i in range(200)]

passes = []
for _ in range(500):
    start = time.perf_counter_ns()
    for t in templates:
        t.render(data)
    passes.append((time.perf_counter_ns() - start) / 1000)
passes.sort()
print(f"{passes[len(passes) // 2]:.1f}")

# Renders the same 200 templates as bindings_bench with Jinja2 (compiled once) and prints the
# median microseconds of one pass over all 200. "one": one binding each; "two": one binding and
# two filters each, in four forms taken in turn; "dates": a grouped decimal and a day in a named
# zone each, through two filters of the environment's own, as Jinja2 has neither (see
# templates.mjs). With "lines" after the form, prints the 200 rendered lines instead of timing
# them.
import sys
import time
from datetime import datetime, timezone
from decimal import Decimal
from zoneinfo import ZoneInfo

import jinja2

env = jinja2.Environment()
form = sys.argv[1] if len(sys.argv) > 1 else "one"
if form == "two":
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
elif form == "dates":
    # The shortest decimal of the value rounded half to even, as ICU and Intl round it.
    env.filters["number"] = lambda value, places: format(Decimal(repr(value)), f",.{places}f")
    env.filters["day"] = lambda text, zone: (
        datetime.fromisoformat(text).astimezone(ZoneInfo(zone)).strftime("%a, %b %-d")
    )
    data = {}
    for i in range(50):
        data[f"price_{i}"] = i * 1234.567
        due = datetime.fromtimestamp(1800000000 + i * 284400, timezone.utc)
        data[f"due_{i}"] = due.strftime("%Y-%m-%dT%H:%M:%SZ")
    sources = [
        f"Item {i}: {{{{ price_{i % 50} | number(2) }}}} due {{{{ due_{i % 50} | day('America/New_York') }}}} left"
        for i in range(200)
    ]
else:
    data = {f"key_{i}": (i * 1.5 if i % 2 else f"value {i}") for i in range(50)}
    sources = [f"Item {i}: {{{{ key_{i % 50} }}}} left" for i in range(200)]
templates = [env.from_string(s) for s in sources]

if len(sys.argv) > 2 and sys.argv[2] == "lines":
    for t in templates:
        print(t.render(data))
else:
    passes = []
    for _ in range(500):
        start = time.perf_counter_ns()
        for t in templates:
            t.render(data)
        passes.append((time.perf_counter_ns() - start) / 1000)
    passes.sort()
    print(f"{passes[len(passes) // 2]:.1f}")

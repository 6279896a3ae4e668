# Reads the feed file feeds_bench writes with feedparser, the yardstick of the feed reader, and
# prints the median milliseconds of one reading (of five); with "once", reads it once and prints
# nothing, for a whole-process timing.
import statistics
import sys
import time

import feedparser

data = open(sys.argv[1], 'rb').read()
if len(sys.argv) > 2 and sys.argv[2] == 'once':
    feedparser.parse(data)
    sys.exit(0)
times = []
for _ in range(5):
    start = time.perf_counter()
    entries = feedparser.parse(data).entries
    times.append((time.perf_counter() - start) * 1000)
print(f"feedparser: {statistics.median(times):.1f} ms for {len(entries)} entries of {len(data)} bytes")

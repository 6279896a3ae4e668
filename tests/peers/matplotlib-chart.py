#!/usr/bin/env python3
# Plots the charts given on stdin with matplotlib, as a person would for the same data, and prints
# what the plot shows for each: the value axis limits, the data extremes and the category labels
# in their order along the x axis. Input: a JSON list of {"kind": "bars" | "line", "labels": [...],
# "values": [...]}; output: a JSON list of {"ylim": [low, high], "extremes": [min, max], "labels": [...]}.
import json
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

out = []
for chart in json.load(sys.stdin):
    figure, axes = plt.subplots()
    labels, values = chart["labels"], chart["values"]
    if chart["kind"] == "bars":
        drawn = axes.bar(labels, values)
        heights = [float(bar.get_height()) for bar in drawn]
    else:
        (drawn,) = axes.plot(labels, values)
        heights = [float(value) for value in drawn.get_ydata()]
    figure.canvas.draw()
    out.append({
        "ylim": [float(limit) for limit in axes.get_ylim()],
        "extremes": [min(heights), max(heights)],
        "labels": [tick.get_text() for tick in axes.get_xticklabels()],
    })
    plt.close(figure)
json.dump(out, sys.stdout)

#!/usr/bin/env python3
"""Plots the multiscale entropy curves that `nQuillet-data show --multiscale` lists.

Usage: plot_multiscale.py LISTING.csv PICTURE.png [NAME...]

One curve per course (sample entropy against the scale tau), named by NAME in course order
when given, else by the listing's course column. Needs matplotlib; without it, says so and
ends with status 0, the listing being the result.
"""
import csv
import sys


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    listing, picture, names = argv[1], argv[2], argv[3:]
    with open(listing, newline="") as f:
        rows = list(csv.reader(f))
    header, courses = rows[0], rows[1:]
    columns = [i for i, name in enumerate(header) if name.startswith("sampen_s")]
    scales = [int(header[i][len("sampen_s"):]) for i in columns]
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print(f"plot_multiscale: matplotlib is not installed, so no picture; the curves are in {listing}",
              file=sys.stderr)
        return 0
    figure, axes = plt.subplots(figsize=(6, 4), dpi=100)
    for k, row in enumerate(courses):
        label = names[k] if k < len(names) else row[0]
        axes.plot(scales, [float(row[i]) for i in columns], marker="o", label=label)
    axes.set_xlabel("scale \N{GREEK SMALL LETTER TAU}")
    axes.set_ylabel("sample entropy")
    axes.set_xticks(scales)
    axes.grid(alpha=0.3)
    axes.legend()
    figure.tight_layout()
    figure.savefig(picture)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

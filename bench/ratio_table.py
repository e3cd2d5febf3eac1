#!/usr/bin/env python3
"""Ratio table of a decode_bench JSON output (--benchmark_format=json or
--benchmark_out=FILE): for each encoding and pixel size, the time of Kestrel,
libvncclient and the bare library work, and Kestrel's time over each of the
other two. With repetitions, the medians are used, or with --best the
fastest repetition of each case (on a shared machine the quietest moment).

    bench/ratio_table.py [--best] decode.json
"""
import json
import sys

VARIANTS = ("kestrel", "libvncclient", "bare", "kestrel-loopback", "libvncclient-loopback")
ENCODINGS = ["raw", "copyrect", "rre", "corre", "hextile", "zlibhex", "zlib", "tight",
             "tight-jpeg-high", "tight-jpeg-low"]


def times(report, best):
    """{(encoding, bits): {variant: milliseconds}} from the report's cases."""
    runs, medians = {}, {}
    for case in report["benchmarks"]:
        if case.get("error_occurred"):
            continue
        parts = case.get("run_name", case["name"]).split("/")
        if len(parts) != 4 or parts[0] != "decode":
            continue
        _, encoding, bits, variant = parts
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[case.get("time_unit", "ns")]
        value = case["real_time"] * scale
        key = (encoding, int(bits))
        if case.get("run_type") == "aggregate":
            if case.get("aggregate_name") == "median":
                medians.setdefault(key, {})[variant] = value
        else:
            runs.setdefault(key, {}).setdefault(variant, []).append(value)
    table = {}
    for key, row in runs.items():
        for variant, values in row.items():
            values.sort()
            pick = values[0] if best else medians.get(key, {}).get(variant, values[len(values) // 2])
            table.setdefault(key, {})[variant] = pick
    return table


def cell(value, digits=None):
    """Times to four significant figures, ratios to `digits` decimals."""
    if value is None:
        return "-"
    return f"{value:.4g}" if digits is None else f"{value:.{digits}f}"


def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b


def main():
    args = sys.argv[1:]
    best = "--best" in args
    args = [a for a in args if a != "--best"]
    if len(args) != 1:
        sys.exit(__doc__)
    with open(args[0]) as f:
        report = json.load(f)
    table = times(report, best)
    # The benchmark's own order; random interleaving shuffles the report.
    order = sorted(table, key=lambda key: (ENCODINGS.index(key[0]) if key[0] in ENCODINGS
                                           else len(ENCODINGS), key))
    print("| encoding | bits | kestrel ms | libvncclient ms | bare ms "
          "| kestrel/libvncclient | kestrel/bare | loopback kestrel/libvncclient |")
    print("|---|---|---|---|---|---|---|---|")
    for key in order:
        row = table.get(key, {})
        k, v, b, kl, vl = (row.get(variant) for variant in VARIANTS)
        print(f"| {key[0]} | {key[1]} | {cell(k)} | {cell(v)} | {cell(b)} "
              f"| {cell(ratio(k, v), 2)} | {cell(ratio(k, b), 2)} | {cell(ratio(kl, vl), 2)} |")


if __name__ == "__main__":
    main()

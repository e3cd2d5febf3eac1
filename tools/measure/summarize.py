#!/usr/bin/env python3
"""The table of tools/measure-viewers from its raw rows.

    summarize.py RESULTS.tsv

Rows (tab-separated): rep viewer phase cpu_percent peak_rss_mb threads
x_cpu_percent net_kb_per_s picture_bytes. Prints, per viewer and phase, the
median over the repetitions with the spread (lowest..highest), and the ratios
of each Kestrel variant's median to the floor (bare SDL loop) and to TigerVNC's
vncviewer in the same phase; then the bytes to the first complete picture and
their ratios to vncviewer's against the goals.
"""

import statistics
import sys
from collections import defaultdict

BARE = "bare-sdl"
# The window-surface floor woken as often as Kestrel's main loop: Kestrel's own
# floor since it draws without a renderer, used whenever it was measured.
PACED = "bare-sdl-paced"
TIGER = "vncviewer"
PHASES = ("a-chooser-idle", "b-connected-idle", "c-changing")
# The floor is measured once a repetition, not connected: it stands for both idle phases.
FLOOR_PHASE = {"a-chooser-idle": "idle", "b-connected-idle": "idle"}
# Each Kestrel variant's floor: the bare loop with the same renderer.
FLOOR = {
    "kestrel-software": "bare-sdl-software",
    "kestrel-software-noaccel": "bare-sdl-software-noaccel",
}
# Bytes to the first complete picture, as a fraction of vncviewer's at most.
BYTE_GOALS = {"kestrel-jpeg": 1 / 10, "kestrel-jpeg16": 1 / 10, "kestrel": 1 / 5}


def median_spread(values):
    if not values:
        return None, ""
    return statistics.median(values), "%s..%s" % (short(min(values)), short(max(values)))


def short(value):
    return "%d" % value if abs(value) >= 1000 else "%.3g" % value


def ratio(a, b):
    if a is None or b is None:
        return "-"
    if b == 0:
        return "inf" if a else "-"
    r = a / b
    return "%.0f" % r if r >= 100 else "%.2f" % r


def main():
    rows = defaultdict(lambda: defaultdict(list))  # (viewer, phase) -> column -> values
    viewers = []
    with open(sys.argv[1]) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 9 or parts[0] == "rep":
                continue
            _, viewer, phase, cpu, rss, threads, xcpu, net, picture = parts[:9]
            if viewer not in viewers:
                viewers.append(viewer)
            cell = rows[(viewer, phase)]
            for key, value in (("cpu", cpu), ("rss", rss), ("threads", threads), ("xcpu", xcpu),
                               ("net", net), ("picture", picture)):
                if value not in ("", "-"):
                    cell[key].append(float(value))

    def med(viewer, phase, key):
        return median_spread(rows.get((viewer, phase), {}).get(key, []))[0]

    reps = max((len(c["cpu"]) for c in rows.values()), default=0)
    print("Medians of %d repetitions (spread lowest..highest). CPU in %% of one core;" % reps)
    print("X CPU: the viewers' own Xvfb over the same window; net: server-to-viewer KB/s.")
    header = ("viewer", "phase", "CPU %", "spread", "peak RSS MB", "threads", "X CPU %",
              "net KB/s", "CPU / bare", "RSS / bare", "CPU / vncviewer", "RSS / vncviewer")
    table = [header]
    for phase in PHASES + ("idle",):
        for viewer in viewers:
            cell = rows.get((viewer, phase))
            if not cell or not cell["cpu"]:
                continue
            cpu, spread = median_spread(cell["cpu"])
            rss = median_spread(cell["rss"])[0]
            threads = median_spread(cell["threads"])[0]
            xcpu = median_spread(cell["xcpu"])[0]
            net = median_spread(cell["net"])[0]
            vs_bare = rss_bare = vs_tiger = rss_tiger = "-"
            if viewer.startswith("kestrel"):
                if phase in FLOOR_PHASE:
                    floor = FLOOR.get(viewer) or (
                        PACED if med(PACED, "idle", "cpu") is not None else BARE)
                    vs_bare = ratio(cpu, med(floor, FLOOR_PHASE[phase], "cpu"))
                    rss_bare = ratio(rss, med(floor, FLOOR_PHASE[phase], "rss"))
                if phase != "a-chooser-idle":
                    vs_tiger = ratio(cpu, med(TIGER, phase, "cpu"))
                    rss_tiger = ratio(rss, med(TIGER, phase, "rss"))
            table.append((viewer, phase, "%.2f" % cpu, spread, "%.1f" % rss,
                          "%g" % threads, "-" if xcpu is None else "%.2f" % xcpu,
                          "-" if net is None else "%.1f" % net, vs_bare, rss_bare, vs_tiger,
                          rss_tiger))
    print_table(table)

    print()
    print("Bytes to the first complete picture (server to viewer, up to the first")
    print("1.5 s of quiet after ServerInit, unchanging desktop):")
    tiger = med(TIGER, "b-connected-idle", "picture")
    table = [("viewer", "bytes", "spread", "/ vncviewer", "goal", "met")]
    for viewer in viewers:
        values = rows.get((viewer, "b-connected-idle"), {}).get("picture", [])
        if not values:
            continue
        value, spread = median_spread(values)
        goal = BYTE_GOALS.get(viewer)
        met = "-"
        if goal is not None and tiger:
            met = "yes" if value <= goal * tiger else "no"
        table.append((viewer, "%d" % value, spread, ratio(value, tiger),
                      "<= %.2f" % goal if goal else "-", met))
    print_table(table)
    return 0


def print_table(table):
    widths = [max(len(str(row[i])) for row in table) for i in range(len(table[0]))]
    for n, row in enumerate(table):
        print("| " + " | ".join(str(v).ljust(w) for v, w in zip(row, widths)) + " |")
        if n == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The tables of tools/measure-first-picture from its raw rows.

    first_picture_summary.py RESULTS.tsv

Rows (tab-separated): part case viewer rep key value, one value each; the
picture part's keys are the relay's status (count_relay.py) and the viewer's
memory (proc_memory.py), the cpu part's those of proc_sample.py. Prints
medians over the repetitions with the spread (lowest..highest): the time to
the first complete picture beside vncviewer's, the restart after a refused
SetScale, the steps of each connection, the memory, and the CPU of the idle
and error pages, each against its goal.
"""

import sys
from collections import defaultdict

from summarize import median_spread, print_table, ratio  # the Viewers tables' own

KESTREL = "kestrel"
TIGER = "vncviewer"
PICTURE_GOAL = 2.0  # Kestrel's time at most this many times vncviewer's
RESTART_GOAL_MS = 50.0  # from the refused connection's close to the next accept
IDLE_STATES = ("chooser", "static")
ERROR_STATES = ("error-size", "error-killed")


def fmt(value, pattern="%.3f"):
    return "-" if value is None else pattern % value


VIEWERS = []  # every viewer of the rows, in order


def load(path):
    # (part, case, viewer) -> key -> rep -> value
    data = defaultdict(lambda: defaultdict(dict))
    cases = defaultdict(list)  # part -> cases in order
    with open(path) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 6 or parts[0] == "part":
                continue
            part, case, viewer, rep, key, value = parts[:6]
            if case not in cases[part]:
                cases[part].append(case)
            if viewer not in VIEWERS:
                VIEWERS.append(viewer)
            try:
                number = float(value)
            except ValueError:
                continue
            data[(part, case, viewer)][key][rep] = number
    return data, cases


def values(data, part, case, viewer, key, known_only=True):
    found = data.get((part, case, viewer), {}).get(key, {})
    return [v for v in found.values() if not known_only or v >= 0]


def med(data, part, case, viewer, key):
    return median_spread(values(data, part, case, viewer, key))[0]


def per_rep(data, part, case, viewer, fn):
    """fn(rep values dict) over the repetitions, the known results only."""
    cell = data.get((part, case, viewer), {})
    reps = set()
    for found in cell.values():
        reps.update(found)
    out = []
    for rep in sorted(reps):
        value = fn({key: found[rep] for key, found in cell.items() if rep in found})
        if value is not None:
            out.append(value)
    return out


def since(row, key):
    value = row.get(key)
    return None if value is None or value < 0 else value


def picture_tables(data, cases):
    print("Time to the first complete picture (s, from the first connection to the")
    print("end of the first update burst):")
    table = [("desktop", "kestrel s", "spread", "vncviewer s", "spread", "kestrel / vncviewer",
              "goal", "met", "kestrel KB", "vncviewer KB", "kestrel connections")]
    for case in cases:
        k, k_spread = median_spread(values(data, "picture", case, KESTREL, "picture_seconds"))
        t, t_spread = median_spread(values(data, "picture", case, TIGER, "picture_seconds"))
        met = "-"
        if k is not None and t:
            met = "yes" if k <= PICTURE_GOAL * t else "no"
        kb = med(data, "picture", case, KESTREL, "picture_bytes")
        tb = med(data, "picture", case, TIGER, "picture_bytes")
        conns = med(data, "picture", case, KESTREL, "connections")
        table.append((case, fmt(k), k_spread, fmt(t), t_spread, ratio(k, t),
                      "<= %.1f" % PICTURE_GOAL, met, fmt(kb and kb / 1024, "%.0f"),
                      fmt(tb and tb / 1024, "%.0f"), fmt(conns, "%g")))
    print_table(table)

    controls = [v for v in VIEWERS if v not in (KESTREL, TIGER)]
    if controls:
        print()
        print("vncviewer asking for other encodings, beside Kestrel's time:")
        table = [("desktop", "viewer", "s", "spread", "KB", "kestrel / it")]
        for case in cases:
            k = med(data, "picture", case, KESTREL, "picture_seconds")
            for viewer in controls:
                v, spread = median_spread(values(data, "picture", case, viewer, "picture_seconds"))
                if v is None:
                    continue
                vb = med(data, "picture", case, viewer, "picture_bytes")
                table.append((case, viewer, fmt(v), spread, fmt(vb and vb / 1024, "%.0f"),
                              ratio(k, v)))
        print_table(table)

    print()
    print("Restart after the refused SetScale (ms, from the first connection's close")
    print("to the second one's accept):")
    table = [("desktop", "gap ms", "spread", "goal", "met")]
    for case in cases:
        gaps = [v * 1000 for v in values(data, "picture", case, KESTREL, "restart_gap")]
        if not gaps:
            continue
        gap, spread = median_spread(gaps)
        table.append((case, "%.1f" % gap, spread, "<= %.0f" % RESTART_GOAL_MS,
                      "yes" if gap <= RESTART_GOAL_MS else "no"))
    print_table(table)

    print()
    print("Steps (ms from the first connection's accept, medians): the first")
    print("connection's ServerInit, the viewer's SetScale on it and its close, the")
    print("second one's accept and ServerInit; on the picture's connection the first")
    print("update request and update byte, and the picture (its burst's last byte);")
    print("burst: from that first update byte; blocked: the relay's wait to hand the")
    print("server's bytes to the viewer.")
    steps = [("c1 init", "conn1_serverinit"), ("c1 SetScale", "conn1_setscale"),
             ("c1 close", "conn1_close"), ("c2 accept", "conn2_accept"),
             ("c2 init", "conn2_serverinit")]
    table = [("desktop", "viewer") + tuple(s[0] for s in steps) +
             ("request", "update", "picture", "burst", "blocked")]

    def conn_key(row, key):
        n = int(row.get("picture_connection", 0))
        return since(row, "conn%d_%s" % (n, key)) if n else None

    def ms_of(key):
        return lambda row: None if conn_key(row, key) is None else conn_key(row, key) * 1000

    def burst(row):
        a, b = conn_key(row, "update"), since(row, "picture_seconds")
        return None if a is None or b is None else (b - a) * 1000

    def blocked(row):
        return sum(v for k, v in row.items() if k.endswith("_s2c_blocked")) * 1000

    for case in cases:
        for viewer in VIEWERS:
            if not values(data, "picture", case, viewer, "picture_seconds"):
                continue
            cells = []
            for _, key in steps:
                v = med(data, "picture", case, viewer, key)
                cells.append("-" if v is None else "%.1f" % (v * 1000))
            pic = med(data, "picture", case, viewer, "picture_seconds")
            rest = [median_spread(per_rep(data, "picture", case, viewer, fn))[0]
                    for fn in (ms_of("request"), ms_of("update"))]
            rest.append(pic * 1000)
            rest += [median_spread(per_rep(data, "picture", case, viewer, fn))[0]
                     for fn in (burst, blocked)]
            table.append((case, viewer) + tuple(cells) + tuple(fmt(v, "%.1f") for v in rest))
    print_table(table)

    print()
    print("Memory (MB): Kestrel's at start-up on the chooser, and each viewer's once")
    print("its picture is complete (VmRSS; peak VmHWM over the whole run; anon and")
    print("file+shm its parts; bss: the resident part of the program's zero-filled")
    print("data, of its whole size):")
    table = [("desktop", "viewer", "start-up RSS", "start-up bss", "RSS", "peak", "spread",
              "anon", "file+shm", "bss", "bss size", "peak / vncviewer")]
    for case in cases:
        tiger_peak = med(data, "picture", case, TIGER, "hwm_mb")
        for viewer in VIEWERS:
            peak, spread = median_spread(values(data, "picture", case, viewer, "hwm_mb"))
            if peak is None:
                continue
            cols = [med(data, "picture", case, viewer, key)
                    for key in ("startup_rss_mb", "startup_bss_mb", "rss_mb")]
            rest = [med(data, "picture", case, viewer, key)
                    for key in ("anon_mb", "file_mb", "bss_mb", "bss_size_mb")]
            table.append((case, viewer) + tuple(fmt(v, "%.1f") for v in cols) +
                         (fmt(peak, "%.1f"), spread) + tuple(fmt(v, "%.1f") for v in rest) +
                         (ratio(peak, tiger_peak) if viewer == KESTREL else "-",))
    print_table(table)


def cpu_table(data, cases):
    print("CPU (% of one core over each window), Kestrel's pages idle and on the")
    print("error page; X CPU: the viewer display's Xvfb over the same window:")
    idle = {}
    for case in cases:
        for state in IDLE_STATES:
            if case.startswith(state):
                idle[state] = med(data, "cpu", case, KESTREL, "cpu")
    highest = max((v for v in idle.values() if v is not None), default=None)
    table = [("page", "viewer", "CPU %", "spread", "X CPU %", "threads", "/ chooser",
              "/ static", "goal", "met")]
    for case in cases:
        for viewer in (KESTREL, TIGER):
            cpu, spread = median_spread(values(data, "cpu", case, viewer, "cpu"))
            if cpu is None:
                continue
            xcpu = med(data, "cpu", case, viewer, "xcpu")
            threads = med(data, "cpu", case, viewer, "threads")
            goal = met = "-"
            if viewer == KESTREL and case in ERROR_STATES and highest is not None:
                goal = "<= an idle page"
                met = "yes" if cpu <= highest else "no"
            table.append((case, viewer, "%.2f" % cpu, spread, fmt(xcpu, "%.2f"),
                          fmt(threads, "%g"),
                          ratio(cpu, idle.get("chooser")) if viewer == KESTREL else "-",
                          ratio(cpu, idle.get("static")) if viewer == KESTREL else "-",
                          goal, met))
    print_table(table)
    print("(goal: the error page's median at most an idle page's, the higher of the two;")
    print("the ratios to each are beside it)")


def main():
    data, cases = load(sys.argv[1])
    if cases.get("picture"):
        picture_tables(data, cases["picture"])
        print()
    if cases.get("cpu"):
        cpu_table(data, cases["cpu"])
    return 0


if __name__ == "__main__":
    sys.exit(main())

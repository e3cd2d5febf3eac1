#!/usr/bin/env python3
"""CPU, peak memory and threads of running processes over a window of time.

    proc_sample.py SECONDS PID [PID...]

For each PID, one line after SECONDS:
    PID cpu_percent peak_rss_mb max_threads
cpu_percent is the CPU time over the window, in percent of one core: the
threads' run time in nanoseconds (schedstat), so that an idle program's few
milliseconds are not lost in the clock ticks of utime + stime; when threads
ended during the window (their time is then gone from schedstat), the ticks
(utime + stime, and cutime + cstime of waited-for children) are used. The peak resident size
(VmHWM) is reset at the start (clear_refs 5), so it is the window's own peak;
threads are sampled every 0.25 s. A process that ends early reports what was
seen up to then.
"""

import os
import sys
import time

TICKS = os.sysconf("SC_CLK_TCK")
SAMPLE_SECONDS = 0.25


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # After the command name: state is field 3, utime..cstime are 14..17.
    return sum(int(v) for v in fields[11:15])


def task_ns(pid):
    """Run time in nanoseconds of each of the process's threads."""
    times = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                times[task] = int(f.read().split()[0])
        except (OSError, IndexError, ValueError):
            pass
    return times


def window_ns(first, last):
    """Run time between two task_ns readings; threads that ended are left out."""
    return sum(ns - first.get(task, 0) for task, ns in last.items())


def status(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            values[key] = value.split()
    return int(values["VmHWM"][0]), int(values["Threads"][0])


def reset_peak(pid):
    try:
        with open("/proc/%d/clear_refs" % pid, "w") as f:
            f.write("5")
    except OSError:
        pass  # an older kernel: the peak is then the process's own


def main():
    seconds = float(sys.argv[1])
    pids = [int(p) for p in sys.argv[2:]]
    start, last, peak, threads, alive = {}, {}, {}, {}, {}
    ns_start, ns_last, ended = {}, {}, {}
    for pid in pids:
        ended[pid] = False
        ns_start[pid] = ns_last[pid] = {}
        try:
            reset_peak(pid)
            ns_start[pid] = ns_last[pid] = task_ns(pid)
            start[pid] = last[pid] = cpu_ticks(pid)
            peak[pid], threads[pid] = status(pid)
            alive[pid] = True
        except OSError:
            start[pid] = last[pid] = peak[pid] = threads[pid] = 0
            alive[pid] = False
    began = time.monotonic()
    end = began + seconds
    while True:
        now = time.monotonic()
        for pid in pids:
            if not alive[pid]:
                continue
            try:
                now_ns = task_ns(pid)
                last[pid] = cpu_ticks(pid)
                if set(ns_last[pid]) - set(now_ns):
                    ended[pid] = True
                ns_last[pid] = now_ns
                hwm, count = status(pid)
                peak[pid] = max(peak[pid], hwm)
                threads[pid] = max(threads[pid], count)
            except OSError:
                alive[pid] = False
        if now >= end:
            break
        time.sleep(min(SAMPLE_SECONDS, end - now))
    wall = time.monotonic() - began
    for pid in pids:
        ticks_s = (last[pid] - start[pid]) / TICKS
        ns_s = window_ns(ns_start[pid], ns_last[pid]) / 1e9
        # Threads that came and went between samples show only in the ticks.
        lost = ended[pid] or not alive[pid] or ticks_s > ns_s + 2 / TICKS
        cpu = (ticks_s if lost else ns_s) / wall * 100
        print("%d %.3f %.1f %d" % (pid, cpu, peak[pid] / 1024, threads[pid]))
    return 0


if __name__ == "__main__":
    sys.exit(main())

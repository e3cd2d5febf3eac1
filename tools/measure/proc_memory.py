#!/usr/bin/env python3
"""The memory of running processes at one moment, from /proc.

    proc_memory.py PID [PID...]

For each PID, one line:
    PID rss_mb hwm_mb anon_mb file_mb bss_mb bss_size_mb
rss is VmRSS now, hwm the peak resident size over the process's life
(VmHWM, never reset here), anon and file the anonymous and file-backed parts
of rss (RssAnon, RssFile + RssShmem). bss is the resident part of the
program's zero-filled data (the anonymous mapping that follows the program
file's own mappings), bss_size that mapping's whole size: a buffer in it
costs only the pages that were touched.
"""

import os
import sys


def status(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            fields = value.split()
            if fields and fields[0].isdigit():
                values[key] = int(fields[0])
    return values


def bss(pid):
    """Resident and whole size in kB of the mapping just after the program's file."""
    program = os.path.realpath("/proc/%d/exe" % pid)
    resident = size = 0
    after_program = False
    current = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5 and not fields[0].endswith(":"):
                name = fields[5] if len(fields) > 5 else ""
                if name == program:
                    after_program = True
                    current = None
                    continue
                start, end = (int(v, 16) for v in fields[0].split("-"))
                current = "bss" if after_program and name == "" else None
                if current:
                    size += (end - start) // 1024
                after_program = False
            elif fields[0] == "Rss:" and current:
                resident += int(fields[1])
    return resident, size


def main():
    for pid in (int(p) for p in sys.argv[1:]):
        try:
            s = status(pid)
            resident, size = bss(pid)
        except OSError:
            print("%d - - - - - -" % pid)
            continue
        file_kb = s.get("RssFile", 0) + s.get("RssShmem", 0)
        print("%d %.1f %.1f %.1f %.1f %.1f %.1f" % (
            pid, s["VmRSS"] / 1024, s["VmHWM"] / 1024, s.get("RssAnon", 0) / 1024,
            file_kb / 1024, resident / 1024, size / 1024))
    return 0


if __name__ == "__main__":
    sys.exit(main())

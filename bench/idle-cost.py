#!/usr/bin/env python3
"""Idle cost of the clock beside the leanest X clock: both run in one Xvfb,
and after a few seconds to settle their CPU time over the next 40 s and their
resident memory at its end are printed, with the ratio.

Usage: idle-cost.py ORVELLIN_BINARY [BARE_WINDOW_BINARY] [SECONDS]
The optional second program (bench/bare_window) is measured the same way, as
the cost of a bare Qt window. Needs Xvfb and xclock (x11-apps).
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from common import fail, start_xvfb, x_environment  # noqa: E402

orvellin = os.path.realpath(sys.argv[1])
bare = os.path.realpath(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2] else None
window = int(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[3] else 40
settle = 3
if not shutil.which("xclock"):
    fail("xclock is missing (Debian package x11-apps)")
# The clock ends by itself after 60 changes of the second.
if settle + window >= 58:
    fail("the window must end before the clock's idle exit")


def cpu_ns(pid):
    """CPU time in nanoseconds of every thread alive now (scheduler
    statistics, finer than the 10 ms ticks of /proc/PID/stat)."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except (OSError, IndexError, ValueError):
            continue
    return total


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


xvfb, display = start_xvfb()
env = x_environment(display)
if not env.get("XDG_RUNTIME_DIR"):
    env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp()
programs = []
try:
    programs.append(("orvellin", subprocess.Popen([orvellin], env=env, stderr=subprocess.DEVNULL)))
    programs.append(("xclock", subprocess.Popen(["xclock", "-update", "1"], env=env, stderr=subprocess.DEVNULL)))
    if bare:
        programs.append(("bare Qt", subprocess.Popen([bare], env=env)))

    time.sleep(settle)
    start = [cpu_ns(p.pid) for _, p in programs]
    time.sleep(window)
    cpu, rss = [], []
    for (name, p), before in zip(programs, start):
        if p.poll() is not None:
            fail(f"{name} ended during the measure")
        cpu.append((cpu_ns(p.pid) - before) // 1000)
        rss.append(rss_kb(p.pid))

    print(f"idle cost over {window} s in one Xvfb:")
    for (name, _), us, kb in zip(programs, cpu, rss):
        print(f"  {name:<9} CPU {us / 1000:8.1f} ms   RSS {kb / 1024:6.1f} MB")
    print(f"  CPU ratio orvellin / xclock: {cpu[0] / (cpu[1] if cpu[1] > 0 else 1):.2f}")
finally:
    for _, p in programs:
        if p.poll() is None:
            p.kill()
            p.wait()
    xvfb.terminate()

#!/usr/bin/env python3
"""End to end: where the window opens. The form places it at 430,173; on a
screen too small for that it opens just inside the screen, and where it fits
it stays at 430,173.

Usage: position.py ORVELLIN_BINARY
"""
import os
import re
import subprocess
import sys

from common import fail, start_xvfb, wait_for, windows, x_environment

binary = os.path.abspath(sys.argv[1])
# screen, where the window's top left corner must be
ROWS = [("640x480x24", (250, 130)), ("800x600x24", (410, 173)), ("1280x1024x24", (430, 173))]

for screen, wanted in ROWS:
    xvfb, display = start_xvfb(screen)
    env = x_environment(display)
    app = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # The window once it is on the screen: it has its name before.
        wid = wait_for(10, lambda: next(iter(windows(env, shown=True)), None))
        if not wid:
            fail(f"on a {screen} screen no clock window was shown within 10 s")

        def where():
            out = subprocess.run(["xdotool", "getwindowgeometry", wid], env=env, capture_output=True,
                                 text=True).stdout
            match = re.search(r"Position: (-?\d+),(-?\d+)", out)
            return (int(match.group(1)), int(match.group(2))) if match else None
        seen = wait_for(10, where)
        if seen != wanted:
            fail(f"on a {screen} screen the window is at {seen}, wanted {wanted}")
        print(f"{screen}: window at {seen[0]},{seen[1]}")
    finally:
        app.kill()
        app.wait()
        xvfb.terminate()
print("window position end-to-end: passed")

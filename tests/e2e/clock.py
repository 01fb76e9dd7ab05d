#!/usr/bin/env python3
"""End to end: the real clock binary in a real X server, without a display,
and on the offscreen platform.

Usage: clock.py ORVELLIN_BINARY
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from common import CAPTION, DIAL_AREA, FACE, expect_exit, fail, faked_clock, find_window, grab_window, \
    keep_screenshot, start_xvfb, stop, wait_for, what_became_of, x_environment

binary = os.path.abspath(sys.argv[1])
work = tempfile.mkdtemp()
xvfb, display = start_xvfb()
env = x_environment(display)
bare = {k: v for k, v in env.items() if k != "DISPLAY"}
# The whole process runs on a clock four times as fast from 12:01:30 (the
# second hand sweeps the lower half, clear of the other hands), so every
# 250 ms tick sees a new second and the idle exit comes after about 15 s.
START = "2026-12-15 12:01:30"
apps = []


def run(*args):
    return subprocess.run(list(args), env=env, capture_output=True, text=True).stdout.strip()


def start(command, app_env, log):
    with open(os.path.join(work, log), "w") as err:
        apps.append(subprocess.Popen(command, env=app_env, stdout=subprocess.DEVNULL, stderr=err))
    return apps[-1]


try:
    # Without any display the program says how to name one and ends with
    # status 1 at once ...
    try:
        done = subprocess.run([binary], env=bare, capture_output=True, timeout=20)
    except subprocess.TimeoutExpired:
        fail("without a display: still running after 20 s")
    if done.returncode != 1:
        fail(f"without a display: exit status {done.returncode}")
    err = done.stderr.decode(errors="replace")
    if err.rstrip("\n") != "orvellin: no display: set DISPLAY or WAYLAND_DISPLAY, or run with -platform offscreen":
        fail(f"without a display: {err}")
    if done.stdout:
        fail(f"without a display: {done.stdout.decode(errors='replace')}")

    # ... and, told to, runs on the offscreen platform.
    offscreen = start([binary, "-platform", "offscreen"], faked_clock(bare, START, speed=4), "offscreen.err")
    app = start([binary], faked_clock(env, START, speed=4), "x.err")

    wid = find_window(env)
    if not wid:
        fail(f"no window titled '{CAPTION}': " + what_became_of(app, os.path.join(work, "x.err")))
    title = run("xprop", "-id", wid, "_NET_WM_NAME")
    if title != f'_NET_WM_NAME(UTF8_STRING) = "{CAPTION}"':
        fail(f"title is {title}")
    hints = run("xprop", "-id", wid, "WM_NORMAL_HINTS")
    if "minimum size: 390 by 350" not in hints:
        fail(f"minimum size: {hints}")
    if "maximum size: 390 by 350" not in hints:
        fail(f"maximum size: {hints}")
    info = run("xwininfo", "-id", wid)
    size = [re.search(rf"{field}:\s*(\S+)", info) for field in ("Width", "Height")]
    geometry = "x".join(m.group(1) if m else "" for m in size)
    if geometry != "390x350":
        fail(f"window is {geometry}")

    shot = None

    def dial_drawn():
        global shot
        shot = grab_window(wid, env)
        return shot and shot.pixel(46, 31) == FACE

    if not wait_for(5, dial_drawn):
        fail(f"no dial face on screen: pixel {shot.pixel(46, 31) if shot else 'none (no screenshot)'}")
    # Hands and numerals in their colours, the readout green on black.
    READOUT = "104x42+16+204"
    for area, rgb, least, what in [(DIAL_AREA, (128, 128, 128), 20, "second hand"),
                                   (DIAL_AREA, (47, 56, 62), 50, "minute hand"),
                                   (DIAL_AREA, (223, 238, 232), 50, "hour hand"),
                                   (DIAL_AREA, (29, 105, 139), 10, "numerals"),
                                   (READOUT, (0, 255, 0), 100, "green readout")]:
        if shot.count(area, rgb) <= least:
            fail(f"no {what}: {shot.count(area, rgb)} pixels of {rgb}")
    if shot.pixel(17, 245) != (0, 0, 0):
        fail(f"readout background is not black: {shot.pixel(17, 245)}")
    keep_screenshot(shot)

    # The program ends by itself, with status 0, after 60 changes of the
    # second.
    expect_exit(app, "a minute of the clock alone", seconds=40, log=os.path.join(work, "x.err"))
    expect_exit(offscreen, "a minute of the clock alone offscreen", seconds=40,
                log=os.path.join(work, "offscreen.err"))
    print("clock end-to-end: passed")
finally:
    stop(*apps, xvfb)
    shutil.rmtree(work, ignore_errors=True)

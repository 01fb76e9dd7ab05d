#!/usr/bin/env python3
"""End to end: the real clock binary on Wayland, in Weston's headless
compositor. The window asks for its title and fixed size, shows the dial and
the readout, is redrawn as the seconds go, and the program ends by itself
with status 0. Skipped (77) when Weston or Qt's Wayland plugin is missing or
the compositor does not start.

Usage: wayland.py ORVELLIN_BINARY
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

from common import CAPTION, FACE, expect_exit, fail, faked_clock, keep_screenshot, read_picture, require_wayland, \
    missing, stop, wait_for, wayland_client

require_wayland("weston-screenshooter")
binary = os.path.abspath(sys.argv[1])
work = tempfile.mkdtemp()
runtime = os.path.join(work, "runtime")
os.mkdir(runtime, 0o700)
SOCKET = "orvellin-e2e"
env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
env.update(XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=SOCKET)
weston = None
app = None
log = os.path.join(work, "app.err")


def errors():
    """The program's own lines on standard error, without the protocol
    traces."""
    with open(log, errors="replace") as f:
        return [line for line in f.read().splitlines() if not line.startswith("[")]


def shot():
    """A picture of the whole screen."""
    shots = os.path.join(work, "shots")
    shutil.rmtree(shots, ignore_errors=True)
    os.mkdir(shots)
    if subprocess.run(["weston-screenshooter"], env=env, cwd=shots, capture_output=True).returncode != 0:
        return None
    taken = glob.glob(os.path.join(shots, "*.png"))
    return read_picture(taken[0]) if len(taken) == 1 else None


try:
    # The pixel renderer, so that the screen can be read back; --debug
    # allows the screenshooter.
    with open(os.path.join(work, "weston.log"), "w") as weston_log:
        weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--use-pixman", "--debug",
                                   "--width=1024", "--height=768", f"--socket={SOCKET}", "--idle-time=0"],
                                  env={k: v for k, v in env.items() if k != "WAYLAND_DISPLAY"}, stdout=weston_log,
                                  stderr=weston_log)
    if not wait_for(10, lambda: os.path.exists(os.path.join(runtime, SOCKET))):
        with open(os.path.join(work, "weston.log"), errors="replace") as f:
            missing("weston did not start: " + " ".join(f.read().splitlines()[-3:]))

    # A clock four times as fast from 12:01:30, as in the X11 end-to-end
    # script: the idle exit comes after about 15 s.
    with open(log, "w") as err:
        app = subprocess.Popen([binary], env=faked_clock(wayland_client(env, WAYLAND_DEBUG="client"),
                                                         "2026-12-15 12:01:30", speed=4), stderr=err)

    # The window as the program asks the compositor for it.
    def requests():
        with open(log, errors="replace") as f:
            return f.read()

    if not wait_for(10, lambda: f'set_title("{CAPTION}")' in requests()):
        fail(f"no window titled '{CAPTION}': " + "\n".join(errors()[:5]))
    if "set_min_size(390, 350)" not in requests():
        fail("no minimum size of 390 x 350")
    if "set_max_size(390, 350)" not in requests():
        fail("no maximum size of 390 x 350")

    # On screen: the dial face, the hands and the green readout on black.
    SCREEN = "1024x768+0+0"

    def dial_shown():
        picture = shot()
        return picture if picture and picture.count(SCREEN, FACE) > 20000 else None

    screen = wait_for(8, dial_shown)
    if not screen:
        fail("no dial face on the screen")
    if screen.count(SCREEN, (0, 255, 0)) <= 100:
        fail("no green readout")
    if screen.count(SCREEN, (47, 56, 62)) <= 50:
        fail("no minute hand")
    keep_screenshot(screen)

    # It ends by itself with status 0, having drawn anew as the seconds went.
    expect_exit(app, "a minute of the clock alone", seconds=40, log=log)
    commits = sum(1 for line in requests().splitlines() if re.search(r"wl_surface@[0-9]*\.commit\(\)", line))
    if commits < 30:
        fail(f"the window was drawn {commits} times in its minute")
    print(f"wayland end-to-end: passed ({commits} frames)")
finally:
    stop(app, weston)
    shutil.rmtree(work, ignore_errors=True)

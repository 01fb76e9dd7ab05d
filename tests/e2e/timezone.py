#!/usr/bin/env python3
"""End to end: the system time zone changes while the clock runs (the file
/etc/localtime replaced, as a desktop's settings do), inside a private mount
namespace so that the machine's own zone is left alone. The dial must follow
within about a second and the readout at its next redraw.

Usage: timezone.py ORVELLIN_BINARY
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from common import enter_private_namespaces, fail, faked_clock, find_window, grab_window, keep_screenshot, stop, \
    search_window, start_xvfb, wait_for, x_environment

enter_private_namespaces(mount=True, network=False)

binary = os.path.abspath(sys.argv[1])
work = tempfile.mkdtemp()
# Copies, so each zone is a file of its own, as when the file is replaced.
shutil.copy("/usr/share/zoneinfo/Etc/UTC", os.path.join(work, "utc"))
shutil.copy("/usr/share/zoneinfo/Etc/GMT-5", os.path.join(work, "utc+5"))  # five hours east of Greenwich
xvfb, display = start_xvfb()
env = x_environment(display)
env.pop("TZ", None)
app = None

READOUT = "104x42+16+204"
# The dial's lower right quarter: the hour hand is not there at 12:01, and
# most of it is at 17:01.
LOWER_RIGHT = "80x80+116+101"
HOUR_HAND = (223, 238, 232)


def use_zone(name):
    subprocess.run(["mount", "--bind", os.path.join(work, name), "/etc/localtime"], check=True)


def start_at(clock_time):
    """The clock, started at that time of 2026-12-15 (read in the zone in
    use) and running at the real pace, so that the minute stays 01 for the
    whole test: only the hour moves with the zone."""
    with open(os.path.join(work, "app.err"), "w") as err:
        return subprocess.Popen([binary], env=faked_clock(env, f"2026-12-15 {clock_time}"), stderr=err)


def readout_drawn(wid):
    shot = grab_window(wid, env)
    return shot if shot and shot.count(READOUT, (0, 255, 0)) > 100 else None


def start_showing(clock_time, which):
    """Starts the clock at that time (as app, for the clean-up) and returns
    its window and its first picture with the readout drawn."""
    global app
    app = start_at(clock_time)
    wid = find_window(env)
    if not wid:
        fail(f"no window for {which}")
    shot = wait_for(5, lambda: readout_drawn(wid))
    if not shot:
        fail(f"{which} drew no readout")
    return wid, shot


try:
    # What 17:01 looks like: a clock started in the eastern zone.
    use_zone("utc+5")
    offset = subprocess.run(["date", "+%z"], env=env, capture_output=True, text=True).stdout.strip()
    if offset != "+0500":
        fail(f"the private /etc/localtime is not in use: date says {offset}")
    _, reference = start_showing("17:01:05", "the reference clock")
    if reference.count(LOWER_RIGHT, HOUR_HAND) <= 50:
        fail("the hour hand does not point at 5 in the reference")
    app.kill()
    app.wait()
    app = None
    if not wait_for(5, lambda: not search_window(env)):
        fail("the reference window did not go")

    # The clock under test starts in UTC.
    use_zone("utc")
    wid, before = start_showing("12:01:05", "the clock under test")
    if before.count(LOWER_RIGHT, HOUR_HAND) != 0:
        fail("the hour hand is not at 12 before the change")
    if before.pixels(READOUT) == reference.pixels(READOUT):
        fail("12:01 and 17:01 look the same")

    # The zone changes under the running program.
    use_zone("utc+5")
    changed_at = time.monotonic()

    def dial_followed():
        shot = grab_window(wid, env)
        return shot if shot and shot.count(LOWER_RIGHT, HOUR_HAND) > 50 else None

    if not wait_for(3, dial_followed):
        fail("the dial did not follow the new zone")
    delay_ms = int((time.monotonic() - changed_at) * 1000)
    # One second, the next tick a quarter of a second later, and the
    # screenshot.
    if delay_ms > 2000:
        fail(f"the dial took {delay_ms} ms to follow the new zone")

    def readout_followed():
        shot = grab_window(wid, env)
        return shot if shot and shot.pixels(READOUT) == reference.pixels(READOUT) else None

    after = wait_for(2, readout_followed)
    if not after:
        fail("the readout does not show 17:01 after the change")
    keep_screenshot(after)
    print(f"time zone end-to-end: passed (dial followed after {delay_ms} ms)")
finally:
    stop(app, xvfb)
    while subprocess.run(["umount", "/etc/localtime"], stderr=subprocess.DEVNULL).returncode == 0:
        pass
    shutil.rmtree(work, ignore_errors=True)

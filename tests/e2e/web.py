#!/usr/bin/env python3
"""End to end: the program built for a server on 127.0.0.1 fetches its page
from a real HTTP server on port 80 inside a private network namespace, shows
it, and is left through the dialog. Nothing outside the namespace is touched.

With --wayland the program runs as a Wayland client of Weston, which shows
its output as a window of the virtual X server and takes the clicks and
keys sent there.

Usage: web.py [--wayland] ORVELLIN_LOOPBACK_BINARY
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from common import DIAL_AREA, FACE, ON_PAGE, PAGE_AREA, WEB, YELLOW, asan_options, enter_private_namespaces, \
    expect_exit, fail, find_dialog, find_window, grab_window, keep_screenshot, stop, require_wayland, serve_page, \
    missing, start_xvfb, wait_for, wayland_client, what_became_of, x_environment

enter_private_namespaces()

wayland = "--wayland" in sys.argv[1:]
binary = os.path.abspath([a for a in sys.argv[1:] if a != "--wayland"][0])
if wayland:
    require_wayland()
work = tempfile.mkdtemp()
secret = os.path.join(work, "secret.png")
with open(secret, "wb") as f:
    f.write(b"not an image")

PAGE = f"""<html><head><title>News</title>
<link rel="stylesheet" href="{secret}"><style>@import url("file://{secret}");</style></head>
<body bgcolor="#ffff00"><h1>Marivane news</h1><p>The clock keeps ticking underneath.</p>
<ul><li>one</li><li>two</li></ul>
<table border="1"><tr><td bgcolor="#ff0000">red cell</td><td>plain</td></tr></table>
<p><a href="http://127.0.0.1/elsewhere">a link</a></p>
<img src="{secret}"><img src="/dev/zero"><img src="http://127.0.0.1/picture.png">
</body></html>""".encode()

server, requests = serve_page(PAGE)
RED = (255, 0, 0)
# The background of windows and dialogs.
WINDOW = (239, 239, 239)
# Weston's output, in its X window (see --width and --height below).
OUTPUT = "1024x768+0+0"

# On Wayland, Weston's window leaves room beside it: the pointer enters it
# from there (see click).
xvfb, display = start_xvfb("1280x1024x24" if wayland else "1024x768x24")
env = x_environment(display)
app = None
weston = None
app_env = env


def run(*args):
    return subprocess.run(list(args), env=env, capture_output=True, text=True).stdout.strip()


# Where the clock window's top left corner is in the X window `wid` that
# shows it: the window itself on X11, a place in Weston's output on Wayland.
origin = (0, 0)
# The last picture taken.
shot = None


def shoot(wid):
    global shot
    shot = grab_window(wid, env)
    return shot


def colour_count(wid, area, rgb):
    picture = shoot(wid)
    return picture.count(area, rgb, origin) if picture else -1


def find_dial(wid):
    """The clock window's corner, from where its 200 x 200 dial face shows."""
    picture = shoot(wid)
    box = picture.bounds(FACE) if picture else None
    if not box:
        return None
    w, h, x, y = box
    return (x - 16, y - 1) if w >= 195 and h >= 195 else None


def click(wid, x, y):
    x, y = x + origin[0], y + origin[1]
    if wayland:
        # Weston follows the pointer only once it has entered its window:
        # in from outside, then a move to the place.
        run("xdotool", "mousemove", "1200", "1000")
        time.sleep(0.2)
        run("xdotool", "mousemove", "--window", wid, str(x + 1), str(y + 1))
        time.sleep(0.3)
    run("xdotool", "mousemove", "--window", wid, str(x), str(y), "click", "1")


def tap_page(wid):
    """Taps the page. On Wayland, waits for the dialog: Weston places it as
    any window, anywhere on its output, so the wait is for the output to
    gain window background (3,000 pixels; the dialog's own 315 x 115 bring
    more than 5,000 wherever it goes) while the page, which it can never
    hide whole, is still up."""
    def dialog_shown():
        picture = shoot(wid)
        return bool(picture) and picture.count(PAGE_AREA, YELLOW, origin) > 0 \
            and picture.count(OUTPUT, WINDOW) > before + 3000
    if wayland:
        picture = shoot(wid)
        if not picture:
            fail("no picture of Weston's output")
        before = picture.count(OUTPUT, WINDOW)
    click(wid, *ON_PAGE)
    # A guard for a dialog that never comes: under the sanitizers, beside
    # both suites on a machine three times slower, 10 s was not enough.
    if wayland and not wait_for(30, dialog_shown):
        picture = shoot(wid)
        after = picture.count(OUTPUT, WINDOW) if picture else None
        fail(f"tapping the page opened no dialog within 30 s (window background on Weston's output: "
             f"{before} pixels before the tap, {after} after)")


def answer(wid, key):
    # On Wayland the dialog is a window of Weston's output, which has had the
    # X server's focus from the start, and Weston gives it the keys.
    if not wayland:
        if not find_dialog(env):
            fail("tapping the page opened no dialog")
    run("xdotool", "key", "--clearmodifiers", key)


try:
    if wayland:
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        weston_log = open(os.path.join(work, "weston.log"), "w")
        # Windows appear and go at once, where they will stay.
        config = os.path.join(work, "weston.ini")
        with open(config, "w") as f:
            f.write("[shell]\nanimation=none\nclose-animation=none\nstartup-animation=none\n"
                    "focus-animation=none\n")
        weston = subprocess.Popen(["weston", "--backend=x11-backend.so", "--use-pixman", "--width=1024",
                                   "--height=768", "--socket=orvellin-web", "--idle-time=0",
                                   f"--config={config}"],
                                  env=dict(env, XDG_RUNTIME_DIR=runtime), stdout=weston_log, stderr=weston_log)
        if not wait_for(10, lambda: os.path.exists(os.path.join(runtime, "orvellin-web"))):
            missing("weston did not start on the X server")
        app_env = wayland_client({k: v for k, v in env.items() if k != "DISPLAY"}, XDG_RUNTIME_DIR=runtime,
                                 WAYLAND_DISPLAY="orvellin-web")
    # What the program opens and where it connects, traced: tools/setup-debian.sh
    # installs strace, so without it the check fails rather than pass unrun.
    trace = os.path.join(work, "trace.txt")
    if not shutil.which("strace"):
        fail("no strace (tools/setup-debian.sh installs it)")
    command = ["strace", "-f", "-qq", "-e", "trace=openat,open,connect", "-o", trace, binary]
    # The leak checker of a sanitized build cannot run under a tracer; the
    # unit tests check for leaks.
    app_env["ASAN_OPTIONS"] = asan_options(app_env, "detect_leaks=0")
    app = subprocess.Popen(command, env=app_env, stderr=subprocess.PIPE, text=True)
    # Weston's window names itself only in the newer property; its class is
    # found either way.
    wid = find_window(env, "Weston Compositor", "--class") if wayland else find_window(env)
    if not wid:
        fail("no clock window: " + what_became_of(app))
    if wayland:
        # Weston takes the keys once its window has the X server's focus,
        # given once, before any dialog: each change of that focus takes
        # Weston's keyboard away from its windows and gives it back, and
        # under load it now and then lost it for good, with the dialog open.
        run("xdotool", "windowfocus", "--sync", wid)

        def settled():
            first = find_dial(wid)
            time.sleep(0.2)
            return first if first and first == find_dial(wid) else None
        origin = wait_for(30, settled)
        if not origin:
            fail("no clock window in Weston's output")
    if not wait_for(5, lambda: colour_count(wid, DIAL_AREA, FACE) > 1000):
        fail("no dial before the fetch")

    # Web: the page shows over the upper left, yellow, with its red cell.
    click(wid, *WEB)
    if not wait_for(10, lambda: colour_count(wid, PAGE_AREA, YELLOW) > 20000):
        fail("the page did not show")
    if colour_count(wid, PAGE_AREA, RED) < 50:
        fail("the table cell's colour is missing")
    if colour_count(wid, "150x30+240+320", YELLOW) != 0:
        fail("the page spills beyond 240 x 320")
    keep_screenshot(shot, "E2E_PAGE_SCREENSHOT")
    line, headers, path = requests[0]
    if line != "GET /pdaindex.php HTTP/1.0" or headers != {"Host": "127.0.0.1"}:
        fail(f"request was {line!r} with {headers!r}")
    if len(requests) != 1:
        fail(f"the page made the panel fetch more: {requests!r}")

    # Tap the page, answer Yes: the clock is back.
    tap_page(wid)
    answer(wid, "Return")
    # Room for a sanitized build on a busy machine three times as slow.
    if not wait_for(15, lambda: colour_count(wid, PAGE_AREA, YELLOW) == 0):
        fail("Yes did not bring the clock back")
    if colour_count(wid, DIAL_AREA, FACE) < 1000:
        fail("no dial after Yes")

    # Again, and Escape ends the program.
    click(wid, *WEB)
    if not wait_for(10, lambda: colour_count(wid, PAGE_AREA, YELLOW) > 20000):
        fail("the page did not show the second time")
    tap_page(wid)
    answer(wid, "Escape")
    expect_exit(app, "Escape")

    if not os.path.exists(trace):
        fail("strace wrote no trace of the program")
    with open(trace) as f:
        lines = f.read().splitlines()
    touched = [l for l in lines if secret in l or "/dev/zero" in l]
    if touched:
        fail("the page made the program open a file it names: " + touched[0])
    inet = [l for l in lines if "connect(" in l and "AF_INET" in l]
    strays = [l for l in inet if "sin_port=htons(80)" not in l or "127.0.0.1" not in l]
    if strays or not inet:
        fail("unexpected network connections: " + repr(strays or inet))
    print("web end-to-end" + (" on Wayland" if wayland else "") + ": passed")
finally:
    stop(app, weston, xvfb)
    server.shutdown()
    shutil.rmtree(work, ignore_errors=True)

#!/usr/bin/env python3
"""Makes the README's pictures from the real program in a virtual X server:
docs/screenshot.png (the clock at 10:10) and docs/page.png (a page, fetched
from a server on 127.0.0.1 port 80 inside a private network namespace). Run as root after building, or through
`bash tools/pictures.sh`, which builds first.

Usage: pictures.py ORVELLIN_BINARY OUTPUT_FOLDER
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from common import CAPTION, PAGE_AREA, WEB, enter_private_namespaces, fail, faked_clock, grab_window, \
    serve_page, start_xvfb, stop, wait_for, windows, x_environment  # noqa: E402

enter_private_namespaces()

binary = os.path.abspath(sys.argv[1])
out = os.path.abspath(sys.argv[2])

# An index page of the kind the program is for: a heading, a few lines of
# news, links and a list long enough to scroll.
PAGE_BACKGROUND = (255, 255, 238)
PAGE = b"""<html><head><title>Pocket index</title></head>
<body bgcolor="#ffffee" text="#202020" link="#1a4f9c">
<h2>Pocket index</h2>
<p>Wednesday: dry, light wind from the west, 4 &deg;C by noon.</p>
<p><b>Trains:</b> the 7:42 runs ten minutes late.</p>
<h3>Links</h3>
<ul>
<li><a href="news.php">News</a></li>
<li><a href="mail.php">Mail (3 new)</a></li>
<li><a href="notes.php">Notes</a></li>
<li><a href="cal.php">Calendar</a></li>
</ul>
<h3>Today</h3>
<ol>
<li>Pick up the parcel</li>
<li>Call the workshop about the bicycle</li>
<li>Water the plants</li>
</ol>
<p><i>Tap the page to go back to the clock.</i></p>
</body></html>"""


def save(picture, name):
    if not picture:
        fail(f"no picture for {name}")
    path = os.path.join(out, name)
    picture.save(path)
    print(f"pictures: {path}")


xvfb = app = server = None
try:
    server, requests = serve_page(PAGE)
    xvfb, display = start_xvfb()
    # The readout shows from the first change of the minute: the clock
    # starts two seconds before 10:10.
    env = faked_clock(x_environment(display), "2026-12-16 10:09:58")
    runtime = os.environ.get("XDG_RUNTIME_DIR") or tempfile.mkdtemp()
    env["XDG_RUNTIME_DIR"] = runtime
    app = subprocess.Popen([binary, "--server", "127.0.0.1"], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    found = wait_for(10, lambda: windows(env, CAPTION, shown=True))
    if not found:
        fail("the clock window did not show")
    wid = found[0]
    time.sleep(4)  # past 10:10:00, the readout drawn
    save(grab_window(wid, env), "screenshot.png")

    subprocess.run(["xdotool", "mousemove", "--window", wid, str(WEB[0]), str(WEB[1]), "click", "1"], env=env,
                   check=True)
    if not wait_for(15, lambda: requests):
        fail("the page was not asked for")
    def page_picture():
        """A picture of the window once the page's own background covers
        most of the panel, else None."""
        picture = grab_window(wid, env)
        return picture if picture and picture.count(PAGE_AREA, PAGE_BACKGROUND) > 240 * 320 // 2 else None

    shown = wait_for(20, page_picture)
    if not shown:
        fail("the page did not show")
    save(shown, "page.png")
finally:
    stop(app, xvfb)
    if server:
        server.shutdown()

#!/usr/bin/python3
"""End to end, as a keyboard and screen-reader user: the program built for a
server on 127.0.0.1 runs in a virtual X server with its accessibility bridge
on, in a private D-Bus session and a private network namespace where a web
server on port 80 serves its page. Only keys are used: Space on the focused
Web button fetches the page (the clock window is a frame with its caption,
and its dial and readout, an image and a label, are named by the time the
readout shows),
the page takes the focus and its text is on the
accessibility bus, Space and Page Down scroll it without fetching again,
Return asks whether to leave, Yes brings the clock back with the focus on
Web, and Escape in the dialog ends the program.

Usage: atspi.py ORVELLIN_LOOPBACK_BINARY   (with Debian's /usr/bin/python3,
which has python3-pyatspi)
"""
import os
import shutil
import subprocess
import sys
import time

from common import CAPTION, LIBFAKETIME, enter_private_namespaces, expect_exit, fail, faked_clock, find_dialog, \
    find_window, missing, stop, serve_page, start_xvfb, wait_for, what_became_of, x_environment

if os.environ.get("ORVELLIN_IN_DBUS") != "1":
    if not shutil.which("dbus-run-session"):
        missing("needs dbus-run-session (Debian's dbus)")
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        missing("needs python3-pyatspi and at-spi2-core")
enter_private_namespaces()
if os.environ.get("ORVELLIN_IN_DBUS") != "1":
    env = dict(os.environ, ORVELLIN_IN_DBUS="1")
    sys.exit(subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(sys.argv[0])] + sys.argv[1:],
                            env=env, stderr=subprocess.DEVNULL if os.environ.get("ORVELLIN_QUIET_DBUS") else None)
             .returncode)

import pyatspi  # noqa: E402

binary = os.path.abspath(sys.argv[1])
WORDS = "Marivane news for the ear"
# Written by hand, the old way: paragraphs never closed, and a table whose
# cells have no row; every word after it is read all the same.
PAGE = ("<html><body><h1>" + WORDS + "</h1>"
        + "<table border=1><td>Left cell<td>Right cell</table>"
        + "<table border=1><tr><th>Name<th>Age<tr><td>Ada<td>36<tr><td>Grace<td>85</table>"
        + "".join(f"<p>Paragraph {i} of a page long enough to scroll." for i in range(60))
        + "<p>The last line.</body></html>").encode()
server, requests = serve_page(PAGE)

xvfb, display = start_xvfb()
env = dict(x_environment(display), QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
app = None


def run(*args):
    return subprocess.run(list(args), env=env, capture_output=True, text=True).stdout.strip()


def key(name):
    run("xdotool", "key", "--clearmodifiers", name)


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def program():
    for candidate in pyatspi.Registry.getDesktop(0):
        if candidate is not None and candidate.name == "Orvellin":
            return candidate
    return None


def find(role, name):
    root = program()
    if not root:
        return None
    for node in walk(root):
        if node.getRoleName() == role and node.name == name:
            return node
    return None


def has(node, state):
    return node is not None and node.getState().contains(state)


def tree():
    lines = []
    root = program()
    if root:
        def visit(node, depth):
            lines.append("  " * depth + f"{node.getRoleName()} {node.name!r}")
            for child in node:
                if child is not None and has(child, pyatspi.STATE_SHOWING):
                    visit(child, depth + 1)
        visit(root, 0)
    return "\n".join(lines)


try:
    pyatspi.Registry.getDesktop(0)  # starts the registry before the program asks for it
    # The program's clock starts just before a minute changes.
    if not os.path.exists(LIBFAKETIME):
        missing("needs faketime")
    app = subprocess.Popen([binary], env=faked_clock(env, "2026-12-16 10:20:57"), stderr=subprocess.PIPE, text=True)
    wid = find_window(env)
    if not wid:
        fail("no clock window: " + what_became_of(app))
    run("xdotool", "windowfocus", "--sync", wid)
    web = wait_for(10, lambda: find("push button", "Web"))
    if not web:
        fail("no Web button on the accessibility bus:\n" + tree())
    if not find("frame", CAPTION):
        fail("the window is not announced as a frame with its caption:\n" + tree())
    # The readout waits for a minute change, three seconds after the start;
    # the time then shows on both.
    def clocks():
        root = program()
        return [f"{n.getRoleName()} {n.name}" for n in walk(root)
                if n.getRoleName() in ("image", "label") and n.name != "trying to connect"] if root else []
    if not wait_for(10, lambda: clocks() == ["image 10:21", "label 10:21"]):
        fail(f"the dial and the readout do not tell the time: {clocks()!r}\n" + tree())
    print("the clock as a screen reader finds it:\n" + tree())
    if not wait_for(5, lambda: has(find("push button", "Web"), pyatspi.STATE_FOCUSED)):
        fail("the Web button does not have the focus at start")

    # Space on Web: the page shows, takes the focus, and is read.
    key("space")
    if not wait_for(15, lambda: has(find("text", "Web page"), pyatspi.STATE_SHOWING)):
        fail("the page did not show:\n" + tree())
    page = find("text", "Web page")
    if not wait_for(5, lambda: has(find("text", "Web page"), pyatspi.STATE_FOCUSED)):
        fail("the page did not take the focus")
    text = page.queryText()
    words = wait_for(10, lambda: (lambda t: t if "The last line." in t else None)(
        page.queryText().getText(0, page.queryText().characterCount)))
    words = words or text.getText(0, text.characterCount)
    for expected in (WORDS, "Left cell", "Right cell", "Paragraph 0 ", "Paragraph 59", "The last line."):
        if expected not in words:
            fail(f"{expected!r} is not on the accessibility bus: {words[:200]!r} ... {words[-200:]!r}")
    # Tables are read cell by cell: each cell a line, and no character a
    # reader should never meet (the text engine's frame marks).
    if "\ufdd0" in words or "\ufdd1" in words:
        fail(f"frame marks in the text on the accessibility bus: {words[:300]!r}")
    lines = [line for line in words.split("\n") if line]
    cells = ["Left cell", "Right cell", "Name", "Age", "Ada", "36", "Grace", "85"]
    if [line for line in lines if line in cells] != cells:
        fail(f"the tables' cells are not lines of their own, in order: {lines[:12]!r}")
    # What a reader asks at an offset is what the text has there.
    at = words.index("Grace")
    line, start, end = text.getTextAtOffset(at + 2, pyatspi.TEXT_BOUNDARY_LINE_START)
    if line.strip() != "Grace" or start != at:
        fail(f"the line at offset {at + 2} is {line!r} from {start}, not the cell 'Grace' from {at}")
    print("the page as a screen reader finds it:\n" + tree())

    # Space and Page Down each scroll the page down; nothing is fetched
    # again.
    def scrolled():
        # The page's one scroll bar that has somewhere to go: the vertical.
        bars = [n.queryValue() for n in walk(page) if n.getRoleName() == "scroll bar"]
        bars = [b for b in bars if b.maximumValue > 0]
        return bars[0].currentValue if bars else None
    before = scrolled()
    if before is None:
        fail("the page has no vertical scroll bar on the accessibility bus:\n" + tree())
    for name in ("space", "Next"):
        key(name)
        if not wait_for(5, lambda: scrolled() > before):
            fail(f"{name} did not scroll the page down (at {scrolled()}, was {before})")
        before = scrolled()
    time.sleep(1)
    if len(requests) != 1:
        fail(f"a key on the page fetched again: {requests!r}")

    # Return asks; Return again takes the default, Yes: the clock is back,
    # with the focus on Web.
    key("Return")
    if not find_dialog(env, seconds=5):
        fail("Return on the page opened no dialog")
    key("Return")
    if not wait_for(5, lambda: not has(find("text", "Web page"), pyatspi.STATE_SHOWING)):
        fail("Yes did not bring the clock back")
    # The window gets the keyboard back from the closed dialog, as a window
    # manager gives it (the virtual X server has none).
    run("xdotool", "windowfocus", "--sync", wid)
    if not wait_for(5, lambda: has(find("push button", "Web"), pyatspi.STATE_FOCUSED)):
        fail("the Web button does not have the focus after Yes")

    # Once more, and Escape ends the program.
    key("space")
    if not wait_for(15, lambda: has(find("text", "Web page"), pyatspi.STATE_FOCUSED)):
        fail("the page did not show the second time")
    key("Return")
    if not find_dialog(env, seconds=5):
        fail("Return on the page opened no dialog the second time")
    key("Escape")
    expect_exit(app, "Escape")
    if len(requests) != 2:
        fail(f"expected two fetches, saw {requests!r}")
    print("keyboard and screen reader end-to-end: passed")
finally:
    stop(app, xvfb)
    server.shutdown()

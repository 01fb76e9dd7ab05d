#!/usr/bin/env python3
"""End to end, under a flood of input: keys held down, a thousand taps or key
presses in a second or two, and long runs of Web, page, dialog and back. The
program built for a server on 127.0.0.1 runs in a virtual X server of its own
for each scenario, inside a private network namespace where port 80 is served
by a web server that counts what it is asked, or by a silent one that counts
connections. Each scenario prints one line of figures.

Scenarios (all of them, one after the other, when none is named):
  held-keys      Return held down for 3 s on the focused Web button, on the
                 page, in the dialog: one fetch, one dialog, one answer
  flood-taps     a thousand taps on Web, then (in a new run of the program) a
                 thousand Return presses on it, while the server keeps silent:
                 two fetches at most, the clock ticking, memory and stack as
                 before
  soak-keys      rounds of Space on Web, Return on the page, Return for Yes
  soak-pointer   the same rounds by pointer: Web, the page, the Yes button
  dialog-return  rounds of Web and the page tapped, the dialog answered by
                 Return sent to its window

Usage: input_flood.py ORVELLIN_LOOPBACK_BINARY [SCENARIO...]

ORVELLIN_SOAK_ROUNDS (default 40) sets the rounds of each soak;
ORVELLIN_CHECK_RSS=0 leaves out the resident memory checks (a sanitized
build keeps what is freed in quarantine, so its memory says nothing here).
"""
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

from common import DIAL_AREA, FACE, ON_PAGE, PAGE_AREA, WEB, YELLOW, close_silent, enter_private_namespaces, fail, \
    focused_window, grab_window, libx11, read_lines, search_window, serve_page, serve_silent, start_xvfb, stop, \
    windows, x_display, x_environment

enter_private_namespaces()

SCENARIOS = ["held-keys", "flood-taps", "soak-keys", "soak-pointer", "dialog-return"]
if len(sys.argv) < 2 or any(name not in SCENARIOS for name in sys.argv[2:]):
    fail("usage: input_flood.py ORVELLIN_LOOPBACK_BINARY [" + "|".join(SCENARIOS) + "]...")
binary = os.path.abspath(sys.argv[1])
SOAK_ROUNDS = int(os.environ.get("ORVELLIN_SOAK_ROUNDS", "40"))
# Resident memory may grow by this much a round after the tenth: from round
# 10 to round 100 it grew by nothing in the normal build.
LEAK_PER_ROUND_KIB = 40
CHECK_RSS = os.environ.get("ORVELLIN_CHECK_RSS", "1") != "0"

PAGE = b"""<html><head><title>News</title></head>
<body bgcolor="#ffff00"><h1>Marivane news</h1><p>The clock keeps ticking underneath.</p></body></html>"""
# A fetch sends its request three ticks (750 ms) after the tap that started
# it, and a tap shows in the window within a tick: what a key or tap should
# not have done has shown by the end of this.
SETTLE = 1.5
MIB = 1024


class Session:
    """A virtual X server and the program running in it."""

    def __init__(self):
        self.xvfb, display = start_xvfb()
        self.display = display
        self.work = tempfile.mkdtemp()
        self.env = dict(x_environment(display), QT_LOGGING_RULES="orvellin.web.debug=true")
        self.app = None
        self.log = []
        self.wid = None
        self.yes = None
        self.held_rounds = 0
        self.rested = 0

    def close(self):
        stop(self.app, self.xvfb)
        shutil.rmtree(self.work, ignore_errors=True)

    def run(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True).stdout.strip()

    def start(self):
        """The program, its window found and focused, its dial drawn."""
        stop(self.app)
        self.app = subprocess.Popen([binary], env=self.env, stderr=subprocess.PIPE, text=True)
        self.rested = time.time()
        self.log = read_lines(self.app.stderr)
        self.wid = self.wait(10, lambda: search_window(self.env), "the clock window")
        self.run("xdotool", "windowfocus", "--sync", self.wid)
        self.wait(5, self.clock_shown, "the dial")

    def alive(self, when):
        status = self.app.poll()
        if status is not None:
            tail = "\n".join(self.log[-12:])
            fail(f"the program ended with status {status} {when}; its last lines:\n{tail}")

    def wait(self, seconds, predicate, what):
        """The first true value of predicate() within the time; fails without
        one, or when the program ends meanwhile. The time counts only while
        the program and the X server could run (asleep or on a core): on a
        busy machine an answer waits for a core as long as the machine makes
        it (up to ten times the time), and a program that hangs asleep
        fails as soon as on a quiet one. Of the two processes' waits the
        longer counts: they may wait at the same time, and their sum could
        then reach twice the wall time."""
        start, waited = time.time(), self.waits_for_a_core()
        while True:
            self.alive(f"while waiting for {what}")
            value = predicate()
            if value:
                return value
            spent = time.time() - start
            queued = max(now - before for now, before in zip(self.waits_for_a_core(), waited))
            if spent - queued > seconds or spent > 10 * seconds:
                self.alive(f"while waiting for {what}")
                fail(f"no {what} within {seconds} s of the program's running time "
                     f"({spent:.1f} s, {queued:.1f} s of them waiting for a core)")
            time.sleep(0.1)

    def waits_for_a_core(self):
        """Seconds the program's and the X server's main threads have each
        been ready to run while other processes had the cores (the kernel's
        schedstat), so far: a pair, 0 where the kernel does not say."""
        waits = []
        for process in (self.app, self.xvfb):
            try:
                with open(f"/proc/{process.pid}/task/{process.pid}/schedstat") as stat:
                    waits.append(int(stat.read().split()[1]) / 1e9)
            except (OSError, IndexError, ValueError, AttributeError):
                waits.append(0.0)
        return waits

    def holds(self, seconds, problem):
        """Fails as soon as problem() names one within the time, or when the
        program ends."""
        end = time.time() + seconds
        while True:
            self.alive("while nothing more was to happen")
            trouble = problem()
            if trouble:
                fail(trouble)
            if time.time() >= end:
                return
            time.sleep(0.1)

    def count(self, text):
        return sum(text in line for line in list(self.log))

    def status(self, field):
        """A figure of /proc/PID/status in KiB, e.g. VmRSS."""
        with open(f"/proc/{self.app.pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        fail(f"no {field} in /proc/{self.app.pid}/status")

    # What shows.

    def shoot(self, wid=None):
        shot = os.path.join(self.work, "shot.png")
        if subprocess.run(["import", "-window", wid or self.wid, shot], env=self.env,
                          capture_output=True).returncode != 0:
            return None
        return shot

    def colour_count(self, area, rgb):
        picture = grab_window(self.wid, self.env)
        return picture.count(area, rgb) if picture else -1

    def signature(self, area):
        """The pixels in the area."""
        picture = grab_window(self.wid, self.env)
        return picture.pixels(area) if picture else None

    def page_shown(self):
        # The dialog, when open, covers under a third of the page.
        return self.colour_count(PAGE_AREA, YELLOW) > 20000

    def clock_shown(self):
        picture = grab_window(self.wid, self.env)
        return bool(picture) and picture.count(PAGE_AREA, YELLOW) == 0 and picture.count(DIAL_AREA, FACE) > 1000

    def dialogs(self):
        return windows(self.env, "Confirmation", shown=True)

    def dialog(self, what):
        """The one dialog open, once it has the keyboard."""
        found = self.wait(5, self.dialogs, f"dialog {what}")
        if len(found) != 1:
            fail(f"{len(found)} dialogs {what}")
        self.wait(5, lambda: focused_window(self.env) == found[0], f"focus in the dialog {what}")
        return found[0]

    def ticking(self):
        """The dial changes twice, each within a few seconds: its second hand
        moves on."""
        first = self.signature(DIAL_AREA)
        second = self.wait(5, lambda: (lambda now: now if now and now != first else None)(
            self.signature(DIAL_AREA)), "move of the second hand")
        self.wait(5, lambda: self.signature(DIAL_AREA) not in (first, second, None),
                  "second move of the second hand")

    def key_down(self, keysym):
        """Whether the X server has the key (an X keysym number) down."""
        x11 = libx11()
        with x_display(self.env) as connection:
            if not connection:
                fail(f"cannot open display {self.env['DISPLAY']}")
            keys = ctypes.create_string_buffer(32)
            x11.XQueryKeymap(connection, keys)
            code = x11.XKeysymToKeycode(connection, keysym)
        return bool(keys.raw[code // 8] & (1 << (code % 8)))

    # Input.

    def keyboard_back(self):
        """The clock window gets the keyboard back from a closed dialog, as a
        window manager gives it (the virtual X server has none)."""
        self.run("xdotool", "windowfocus", "--sync", self.wid)

    def key(self, name):
        self.run("xdotool", "key", "--clearmodifiers", name)

    def hold(self, name, seconds=3):
        """A key held down: the X server repeats it until it is let go."""
        self.run("xdotool", "keydown", name)
        time.sleep(seconds)
        self.run("xdotool", "keyup", name)
        self.alive(f"while {name} was held down")

    def click(self, wid, x, y):
        self.run("xdotool", "mousemove", "--window", wid, str(x), str(y), "click", "1")

    def yes_button(self, dialog):
        """Where the Yes button is in the dialog: the one button in its row
        drawn with the focus frame, the row's only strong colour."""
        if self.yes:
            return self.yes
        shot = self.shoot(dialog)
        if not shot:
            fail("no picture of the dialog")
        size = self.run("convert", shot, "-format", "%w %h", "info:")
        w, h = (int(n) for n in size.split())
        box = self.run("convert", shot, "-crop", f"{w}x{h // 2}+0+{h // 2}", "+repage", "-colorspace", "HSB",
                       "-channel", "G", "-separate", "+channel", "-threshold", "40%", "-format", "%@", "info:")
        bw, bh, bx, by = (int(n) for n in box.replace("x", "+").split("+"))
        if not (40 <= bw <= 200 and 15 <= bh <= 60):
            fail(f"no Yes button found in the {w} x {h} dialog: {box}")
        self.yes = (bx + bw // 2, h // 2 + by + bh // 2)
        return self.yes

    def quit(self, what):
        """Escape in the dialog ends the program, with status 0."""
        self.dialog(f"to quit {what}")
        self.key("Escape")
        try:
            status = self.app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            fail(f"Escape in the dialog did not end the program {what}")
        if status != 0:
            tail = "\n".join(self.log[-12:])
            fail(f"exit status {status} {what}; the last lines:\n{tail}")


def mib(kib):
    return f"{kib / MIB:.1f}"


def held_keys():
    server, requests = serve_page(PAGE)
    s = Session()
    started = time.time()
    try:
        s.start()
        rss = s.status("VmRSS")

        # On the Web button, which has the focus from the start: one fetch;
        # the page shows while the key is still down and takes the repeats.
        s.hold("Return")
        s.wait(10, s.page_shown, "page after Return held on Web")
        s.holds(SETTLE, lambda: (len(requests) != 1 or s.dialogs())
                and f"Return held on Web: {len(requests)} requests, {len(s.dialogs())} dialogs")

        # On the page: one dialog, which stays, waiting for a fresh press.
        s.hold("Return")
        dialog = s.dialog("after Return held on the page")
        s.holds(SETTLE, lambda: (len(requests) != 1 or len(s.dialogs()) != 1)
                and f"Return held on the page: {len(requests)} requests, {len(s.dialogs())} dialogs")
        if not s.page_shown():
            fail("the page went while its dialog was open")

        # In the dialog: one answer, Yes; the repeats that then go to the Web
        # button press nothing. (Without a window manager to give the clock
        # window the keyboard back when the dialog closes, the keys go to the
        # window under the pointer: it is put over the dial.)
        s.run("xdotool", "mousemove", "--window", s.wid, "100", "100")
        s.run("xdotool", "windowfocus", "--sync", dialog)
        s.hold("Return")
        s.wait(5, lambda: not s.dialogs() and s.clock_shown(), "clock after Return held in the dialog")
        s.holds(SETTLE, lambda: (len(requests) != 1 or s.dialogs() or not s.clock_shown())
                and f"Return held in the dialog: {len(requests)} requests, {len(s.dialogs())} dialogs, "
                    f"clock {'shown' if s.clock_shown() else 'gone'}")

        # A fresh key still works: Space on Web fetches once more.
        s.keyboard_back()
        s.key("space")
        s.wait(10, lambda: len(requests) >= 2 and s.page_shown(), "page after Space on Web")
        if len(requests) != 2:
            fail(f"Space on Web after the held keys: {len(requests)} requests in all, not 2")
        rss_after = s.status("VmRSS")
        s.key("Return")
        s.quit("after the held keys")
        print(f"held-keys: passed in {time.time() - started:.1f} s: Return held 3 s on Web, on the page and in "
              f"the dialog gave 1 GET, 1 dialog, 1 answer (Yes); then Space on Web 1 GET; GETs {len(requests)}; "
              f"RSS {mib(rss)} -> {mib(rss_after)} MiB")
    finally:
        s.close()
        server.shutdown()
        server.server_close()


def flood_taps():
    listener, connections = serve_silent()
    s = Session()
    started = time.time()
    figures = []
    try:
        for what, flood in (("taps", lambda: ["xdotool", "mousemove", "--window", s.wid, str(WEB[0]), str(WEB[1]),
                                               "click", "--repeat", "1000", "--delay", "1", "1"]),
                            ("Return presses", lambda: ["xdotool", "key", "--repeat", "1000", "--delay", "1",
                                                        "Return"])):
            # A new run of the program: the Web button has the focus.
            s.start()
            before = len(connections)
            rss, stack = s.status("VmRSS"), s.status("VmStk")

            def bounded(when):
                """Fails unless two fetches ran at most, each on a connection
                of its own, and the stack stayed shallow: the figures."""
                s.alive(f"{when} a thousand {what}")
                fetches = s.count("======= OPEN HOST DLG ========")
                made = len(connections) - before
                gets = sum(bytes(c).count(b"GET /pdaindex.php") for c in connections[before:])
                stack_now = s.status("VmStk")
                if fetches > 2 or made > fetches or gets > 2:
                    fail(f"{when} a thousand {what}: {fetches} fetches, {made} connections, {gets} requests; at "
                         "most 2, one connection a fetch")
                # Each nested fetch takes a few KiB of stack; hundreds would
                # take megabytes.
                if stack_now - stack > 1024:
                    fail(f"{when} a thousand {what}: the stack grew from {stack} to {stack_now} KiB")
                return fetches, made, gets, stack_now

            flood_started = time.time()
            s.run(*flood())
            flood_time = time.time() - flood_started
            bounded("after")
            ignored = s.count("fetches run: ignored")
            if not ignored:
                fail(f"a thousand {what}: none ignored while two fetches ran, so the flood never met the bound")
            # The clock goes on while the fetches wait for the silent server.
            s.ticking()
            # Each fetch runs out its waits and ends without a page, and says
            # so: then no fetch runs any more.
            opened = lambda: s.count("======= OPEN HOST DLG ========")
            s.wait(40, lambda: opened() and s.count("no page from") == opened(),
                   f"end of the fetches after a thousand {what}")
            fetches, made, gets, stack_after = bounded("at the end of the fetches after")
            if made != fetches:
                fail(f"a thousand {what}: {fetches} fetches but {made} connections")
            rss_after = s.status("VmRSS")
            if CHECK_RSS and rss_after - rss > 16 * MIB:
                fail(f"a thousand {what}: resident memory grew from {mib(rss)} to {mib(rss_after)} MiB")
            figures.append(f"1000 {what} in {flood_time:.1f} s: fetches {fetches}, connections {made}, GETs {gets}, "
                           f"ignored {ignored}, RSS {mib(rss)} -> {mib(rss_after)} MiB, VmStk {stack} -> "
                           f"{stack_after} KiB")
        print(f"flood-taps: passed in {time.time() - started:.1f} s: " + "; ".join(figures))
    finally:
        s.close()
        close_silent(listener)


def page_in_round(s, requests, n):
    """The page of round n shows, after one more request."""
    s.wait(10, lambda: len(requests) >= n and s.page_shown(), f"page in round {n}")
    if len(requests) != n:
        fail(f"round {n}: {len(requests)} requests in all")
    # The program leaves by itself after a minute in which no turn of the
    # second found a page on show; in these rounds a page shows for half a
    # second or so, which may miss the turn many times over. So every
    # half minute a round keeps its page up across a turn of the second
    # (and the tick that notices it).
    if time.time() - s.rested > 30:
        time.sleep(1.3)
        s.rested = time.time()


def round_by_keys(s, requests, n):
    s.keyboard_back()
    s.key("space")
    page_in_round(s, requests, n)
    s.key("Return")
    s.dialog(f"in round {n}")
    s.key("Return")


def round_by_pointer(s, requests, n):
    s.click(s.wid, *WEB)
    page_in_round(s, requests, n)
    s.click(s.wid, *ON_PAGE)
    dialog = s.dialog(f"in round {n}")
    s.click(dialog, *s.yes_button(dialog))


XK_RETURN = 0xFF0D


def round_by_return_to_dialog(s, requests, n):
    s.click(s.wid, *WEB)
    page_in_round(s, requests, n)
    s.click(s.wid, *ON_PAGE)
    found = s.wait(5, s.dialogs, f"dialog in round {n}")
    if len(found) != 1:
        fail(f"round {n}: {len(found)} dialogs")
    # xdotool presses the key through the X server, as the dialog has the
    # keyboard; the dialog answers and closes on the press, so the release
    # goes to a window that is gone and never reaches the server: Return
    # stays down and repeats into the clock window, onto the Web button.
    s.run("xdotool", "key", "--window", found[0], "Return")
    s.wait(5, lambda: not s.dialogs() and s.clock_shown(), f"clock back in round {n}")
    if s.key_down(XK_RETURN):
        s.held_rounds += 1
    s.holds(SETTLE, lambda: (len(requests) != n or s.dialogs() or not s.clock_shown())
            and f"round {n}, Return left down after the answer: {len(requests)} requests in all, "
                f"{len(s.dialogs())} dialogs, clock {'shown' if s.clock_shown() else 'gone'}")
    # Let go, or the next round's Return would be no fresh press.
    s.run("xdotool", "keyup", "Return")


def rounds(name, one_round, count, check_rss):
    server, requests = serve_page(PAGE)
    s = Session()
    started = time.time()
    rss = {}
    try:
        s.start()
        rss[0] = s.status("VmRSS")
        for n in range(1, count + 1):
            one_round(s, requests, n)
            s.wait(5, lambda: not s.dialogs() and s.clock_shown(), f"clock back in round {n}")
            if n in (1, 10, count):
                rss[n] = s.status("VmRSS")
        s.holds(SETTLE, lambda: (len(requests) != count or s.dialogs())
                and f"after {count} rounds: {len(requests)} requests, {len(s.dialogs())} dialogs")
        # The answers by Return are there for the Return that stays down
        # after the dialog has gone: rounds in which none stayed down test
        # nothing of it.
        if one_round == round_by_return_to_dialog and s.held_rounds < 1:
            fail(f"in none of {count} rounds did the answer leave Return down")
        took = time.time() - started
        # What a round leaks adds up from round to round; the first rounds
        # fill the caches of fonts, pictures and sockets.
        if check_rss and count > 10 and rss[count] - rss[10] > (count - 10) * LEAK_PER_ROUND_KIB:
            fail(f"resident memory grew from {mib(rss[10])} MiB after round 10 to {mib(rss[count])} MiB after "
                 f"round {count}: over {LEAK_PER_ROUND_KIB} KiB a round")
        # The end: once more to the page, and Escape in the dialog.
        s.keyboard_back()
        s.key("space")
        s.wait(10, lambda: len(requests) == count + 1 and s.page_shown(), "page at the end")
        s.key("Return")
        s.quit(f"after {count} rounds")
        memory = ", ".join(f"{'start' if n == 0 else f'round {n}'} {mib(k)}" for n, k in sorted(rss.items()))
        held = f", Return left down by the answer in {s.held_rounds} rounds" if one_round == round_by_return_to_dialog \
            else ""
        print(f"{name}: passed in {took:.1f} s ({took / count:.2f} s a round): {count} rounds, GETs {count} "
              f"(+1 to quit){held}, RSS MiB: {memory}")
    finally:
        s.close()
        server.shutdown()
        server.server_close()


RUN = {
    "held-keys": held_keys,
    "flood-taps": flood_taps,
    "soak-keys": lambda: rounds("soak-keys", round_by_keys, SOAK_ROUNDS, CHECK_RSS),
    "soak-pointer": lambda: rounds("soak-pointer", round_by_pointer, SOAK_ROUNDS, CHECK_RSS),
    # The answer left Return down in 24 of 25 rounds.
    "dialog-return": lambda: rounds("dialog-return", round_by_return_to_dialog, 8, False),
}
for scenario in sys.argv[2:] or SCENARIOS:
    RUN[scenario]()

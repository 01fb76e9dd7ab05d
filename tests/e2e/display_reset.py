#!/usr/bin/env python3
"""End to end: an X server that resets when its last client leaves, as Xvfb
does and as a bare X server does on a device whose only client is the clock.
A connection made during the reset fails, so a start right after the
previous instance ended meets it. Every such start must show its window; the
answers that need no window (--help, --version, a bad command line) come
without opening any display at all.

Usage: display_reset.py ORVELLIN_BINARY [STARTS]
"""
import os
import socket
import subprocess
import sys
import time

from common import CAPTION, fail, start_xvfb, stop, wait_for, windows, x_environment

binary = os.path.abspath(sys.argv[1])
starts = int(sys.argv[2]) if len(sys.argv) > 2 else 100



xvfb = None
app = None
silent = None
try:
    # A display that takes the connection and never answers: a program that
    # opened it would wait for ever. The answers that need no window come at
    # once, so they cannot meet a reset either.
    os.makedirs("/tmp/.X11-unix", exist_ok=True)
    silent_number = next(n for n in range(1300, 1400) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
    silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    silent.bind(f"/tmp/.X11-unix/X{silent_number}")
    silent.listen(16)
    nowhere = x_environment(silent_number)
    for args, status, stream in [(["--help"], 0, "stdout"), (["--version"], 0, "stdout"),
                                 (["--server", "bad host"], 2, "stderr"), (["--bogus"], 2, "stderr")]:
        try:
            done = subprocess.run([binary] + args, env=nowhere, capture_output=True, text=True, timeout=20)
        except subprocess.TimeoutExpired:
            fail(f"{args!r} with DISPLAY naming a server that never answers: still running after 20 s")
        said = getattr(done, stream)
        if done.returncode != status or not said or "display" in done.stderr:
            fail(f"{args!r} with DISPLAY naming a server that never answers: status {done.returncode}, wanted {status}; "
                 f"stdout {done.stdout[:200]!r}, stderr {done.stderr!r}")
    print("--help, --version and bad command lines open no display")

    xvfb, display = start_xvfb(reset=True)
    # Each start says when it had to try the display again.
    env = dict(x_environment(display), QT_LOGGING_RULES="orvellin.display.debug=true")
    failures = []
    retried = 0
    for i in range(starts):
        started = time.time()
        app = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        seen = wait_for(10, lambda: app.poll() is not None or windows(env, CAPTION, shown=True, timeout=3))
        if app.poll() is not None:
            failures.append(f"start {i + 1}: ended with status {app.returncode} after {time.time() - started:.2f} s "
                            f"(a window {'was not' if seen is True else 'was'} seen): "
                            f"{app.stderr.read().strip()!r}")
            app = None
            continue
        if not seen:
            fail(f"start {i + 1}: no window within 10 s")
        # The clock is the server's only client again; ending it starts the
        # reset, and the next start follows at once.
        app.kill()
        app.wait()
        retried += "answered after" in app.stderr.read()
        app = None
    if failures:
        fail(f"{len(failures)} of {starts} starts right after the previous one ended failed:\n" +
             "\n".join(failures[:5]))
    # How many starts met a reset depends on how fast the build starts:
    # said, not required (none of 100 in the normal build here, a few in
    # ten in a build with assertions).
    print(f"{starts} starts, each right after the previous one ended: every one showed its window, "
          f"{retried} after trying the display again")
    print("display reset end-to-end: passed")
finally:
    stop(app, xvfb)
    if silent:
        silent.close()
        os.unlink(f"/tmp/.X11-unix/X{silent_number}")

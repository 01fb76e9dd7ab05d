#!/usr/bin/env python3
"""End to end: an X server that resets when its last client leaves, as Xvfb
does and as a bare X server does on a device whose only client is the clock.
A connection made during the reset fails, so a start right after the
previous instance ended may meet it; and a few starts meet a refused first
connection for certain. Every such start must show its window; the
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
REFUSED_STARTS = 5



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
        seen = wait_for(30, lambda: app.poll() is not None or windows(env, CAPTION, shown=True, timeout=3))
        if app.poll() is not None:
            failures.append(f"start {i + 1}: ended with status {app.returncode} after {time.time() - started:.2f} s "
                            f"(a window {'was not' if seen is True else 'was'} seen): "
                            f"{app.stderr.read().strip()!r}")
            app = None
            continue
        if not seen:
            fail(f"start {i + 1}: no window within 30 s")
        # The clock is the server's only client again; ending it starts the
        # reset, and the next start follows at once.
        app.kill()
        app.wait()
        retried += "answered after" in app.stderr.read()
        app = None
    if failures:
        fail(f"{len(failures)} of {starts} starts right after the previous one ended failed:\n" +
             "\n".join(failures[:5]))
    # How many of those starts met a reset depends on how fast the build
    # starts (none of 100 in the normal build here, a few in ten in a build
    # with assertions): said, not required.
    print(f"{starts} starts, each right after the previous one ended: every one showed its window, "
          f"{retried} after trying the display again")

    # Starts that meet a refused connection for certain: the display's
    # socket first takes the connection and closes it at once, as a server
    # in its reset does, and then leads to the server.
    for i in range(REFUSED_STARTS):
        number = next(n for n in range(1400, 1500) if not os.path.lexists(f"/tmp/.X11-unix/X{n}"))
        door_path = f"/tmp/.X11-unix/X{number}"
        door = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        door.bind(door_path)
        door.listen(4)
        door.settimeout(20)
        try:
            app = subprocess.Popen([binary], env=dict(env, DISPLAY=f":{number}"), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True)
            try:
                first, _ = door.accept()
            except socket.timeout:
                fail(f"refused start {i + 1}: the program did not connect within 20 s")
            first.close()
            door.close()
            os.unlink(door_path)
            os.symlink(f"/tmp/.X11-unix/X{display}", door_path)
            env_here = dict(env, DISPLAY=f":{number}")
            seen = wait_for(30, lambda: app.poll() is not None or windows(env_here, CAPTION, shown=True, timeout=3))
            if app.poll() is not None:
                fail(f"refused start {i + 1}: ended with status {app.returncode} after its first connection was "
                     f"refused: {app.stderr.read().strip()!r}")
            if not seen:
                app.kill()
                app.wait()
                fail(f"refused start {i + 1}: no window within 30 s after its first connection was refused; "
                     f"it said: {app.stderr.read().strip()!r}")
            app.kill()
            app.wait()
            said = app.stderr.read()
            app = None
            if "answered after" not in said:
                fail(f"refused start {i + 1}: showed its window without saying it tried the display again: "
                     f"{said.strip()!r}")
        finally:
            door.close()
            if os.path.lexists(door_path):
                os.unlink(door_path)
    print(f"{REFUSED_STARTS} starts whose first connection was refused: each tried again and showed its window")
    print("display reset end-to-end: passed")
finally:
    stop(app, xvfb)
    if silent:
        silent.close()
        os.unlink(f"/tmp/.X11-unix/X{silent_number}")

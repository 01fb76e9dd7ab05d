#!/usr/bin/env python3
"""End to end: the program's command line. A table of arguments with the exit
status and the one line each must give, with a display and without one; then
--server against real servers on 127.0.0.1 and ::1, port 80, inside a private
network namespace, checking the exact request each one receives.

Usage: commandline.py ORVELLIN_BINARY VERSION
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading

from common import DIAL_AREA, FACE, WEB, Picture, asan_options, enter_private_namespaces, fail, grab_window, skip, start_xvfb, \
    stop, wait_for, windows

enter_private_namespaces()

binary = os.path.abspath(sys.argv[1])
version = sys.argv[2]

BAD_HOST = r"^orvellin: --server wants a host name or an IP address, not '{}'\n$"
HINT = "orvellin: no display: set DISPLAY or WAYLAND_DISPLAY, or run with -platform offscreen\n"

# (arguments, exit status, stdout pattern, stderr pattern); patterns match the whole output.
WITH_DISPLAY = [
    (["--version"], 0, rf"^orvellin {re.escape(version)}\n$", r"^$"),
    (["-v"], 0, rf"^orvellin {re.escape(version)}\n$", r"^$"),
    (["--help"], 0, r"^Usage: .*orvellin \[options\]\n(.*\n)*  --server <HOST> +Fetch the page from port 80 of HOST",
     r"^$"),
    (["-h", "--server", "bad host"], 0, r"^Usage: ", r"^$"),
    (["-platform", "offscreen", "--version"], 0, r"^orvellin ", r"^$"),
    (["--bogus"], 2, r"^$", r"^orvellin: Unknown option 'bogus'\. \(see orvellin --help\)\n$"),
    (["stray"], 2, r"^$", r"^orvellin: unexpected argument 'stray' \(see orvellin --help\)\n$"),
    (["--server"], 2, r"^$", r"^orvellin: Missing value after '--server'\. \(see orvellin --help\)\n$"),
    (["--server", "a", "--server", "b"], 2, r"^$", r"^orvellin: --server is given more than once\n$"),
    (["--server", ""], 2, r"^$", BAD_HOST.format("")),
    (["--server", "exa mple.org"], 2, r"^$", BAD_HOST.format("exa mple\\.org")),
    (["--server", "example.org\n"], 2, r"^$", BAD_HOST.format(r"example\.org\\x0a")),
    (["--server", "exam\x1bple.org"], 2, r"^$", BAD_HOST.format(r"exam\\x1bple\.org")),
    (["--server", "-example.org"], 2, r"^$", BAD_HOST.format(r"-example\.org")),
    (["--server", "example..org"], 2, r"^$", BAD_HOST.format(r"example\.\.org")),
    (["--server", "exa_mple.org"], 2, r"^$", BAD_HOST.format(r"exa_mple\.org")),
    (["--server", "a" * 64 + ".org"], 2, r"^$", BAD_HOST.format("a{64}\\.org")),
    (["--server", "example.org:8080"], 2, r"^$", BAD_HOST.format(r"example\.org:8080")),
    (["--server", "http://example.org"], 2, r"^$", BAD_HOST.format(r"http://example\.org")),
    (["--server", "1.2.3"], 2, r"^$", BAD_HOST.format(r"1\.2\.3")),
    (["--server", "256.1.1.1"], 2, r"^$", BAD_HOST.format(r"256\.1\.1\.1")),
    (["--server", "010.0.0.1"], 2, r"^$", BAD_HOST.format(r"010\.0\.0\.1")),
    (["--server", "::g"], 2, r"^$", BAD_HOST.format("::g")),
    (["--server", "::1 "], 2, r"^$", BAD_HOST.format("::1 ")),
    (["--server", "[::1"], 2, r"^$", BAD_HOST.format(r"\[::1")),
    (["--server", "[example.org]"], 2, r"^$", BAD_HOST.format(r"\[example\.org\]")),
    (["--server", "fe80::1%lo"], 2, r"^$", BAD_HOST.format("fe80::1%lo")),
    (["--server", "bücher.example"], 2, r"^$", BAD_HOST.format("bücher\\.example")),
]
WITHOUT_DISPLAY = [
    ([], 1, r"^$", "^" + re.escape(HINT) + "$"),
    (["--server", "127.0.0.1"], 1, r"^$", "^" + re.escape(HINT) + "$"),
    (["--version"], 0, rf"^orvellin {re.escape(version)}\n$", r"^$"),
    (["--help"], 0, r"^Usage: ", r"^$"),
    (["--bogus"], 2, r"^$", r"^orvellin: Unknown option 'bogus'\. \(see orvellin --help\)\n$"),
    # A framebuffer that is not one: a clear line and status 1, not an abort.
    # Qt's framebuffer plugin keeps its input handlers when it finds no
    # screen, so a sanitized build's leak report is left out here.
    (["-platform", "linuxfb:fb=/dev/null"], 1, r"^$",
     r"\norvellin: the linuxfb window system found no screen \(it needs a framebuffer device: /dev/fb0, "
     r"or name one with -platform linuxfb:fb=DEVICE\)\n$", {"detect_leaks": "0"}),
]

work = tempfile.mkdtemp()
xvfb = None
app = None
listeners = []
requests = []
# A picture with no pixels, for a window that cannot be read yet.
EMPTY = Picture(b"P6\n0 0\n255\n")
PAGE = b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body bgcolor=\"#ffff00\"><p>here</p></body></html>"


def serve(listener):
    while True:
        try:
            conn, _ = listener.accept()
        except OSError:
            return
        with conn:
            data = b""
            conn.settimeout(5)
            try:
                while b"\r\n\r\n" not in data:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                requests.append(data)
                conn.sendall(PAGE)
            except OSError:
                pass


def listen(family, address):
    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if family == socket.AF_INET6:
        listener.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
    listener.bind((address, 80))
    listener.listen(4)
    listeners.append(listener)
    threading.Thread(target=serve, args=(listener,), daemon=True).start()


def run(env, *args):
    return subprocess.run(list(args), env=env, capture_output=True, text=True).stdout.strip()


def check_table(rows, env, label):
    for args, status, out, err, *asan in rows:
        row_env = env
        if asan:
            row_env = dict(env, ASAN_OPTIONS=asan_options(env, *(f"{k}={v}" for k, v in asan[0].items())))
        try:
            done = subprocess.run([binary] + args, env=row_env, capture_output=True, timeout=20)
        except subprocess.TimeoutExpired:
            fail(f"{label} {args!r}: still running after 20 s")
        stdout, stderr = done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")
        if done.returncode != status:
            fail(f"{label} {args!r}: exit status {done.returncode}, wanted {status}; stderr {stderr!r}")
        if not re.search(out, stdout):
            fail(f"{label} {args!r}: stdout {stdout!r} does not match {out!r}")
        if not re.search(err, stderr):
            fail(f"{label} {args!r}: stderr {stderr!r} does not match {err!r}")
        if label == "with a display" and status != 0 and windows(env):
            fail(f"{label} {args!r}: a window opened")


try:
    listen(socket.AF_INET, "127.0.0.1")
    ipv6 = True
    try:
        listen(socket.AF_INET6, "::1")
    except OSError:
        # The other rows run all the same; the run then counts as skipped,
        # not passed: the ::1 rows are the only ones of Host: [::1].
        ipv6 = False

    bare = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    check_table(WITHOUT_DISPLAY, bare, "without a display")

    # An X display that is named but not there (an expired forwarded
    # session): the same one line and status 1, not an abort.
    gone = next(n for n in range(1200, 1300) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
    unreachable = "^" + re.escape(f"orvellin: cannot open the display :{gone}: set DISPLAY or WAYLAND_DISPLAY, "
                                  "or run with -platform offscreen\n") + "$"
    check_table([([], 1, r"^$", unreachable)], dict(bare, DISPLAY=f":{gone}"), "with a display that is gone")
    check_table([(["-display", f":{gone}"], 1, r"^$", unreachable)], bare, "with -display naming one that is gone")

    xvfb, display = start_xvfb()
    # The display named on the command line only: Qt's -display reaches X
    # and is not taken for one of the program's own options.
    x = dict(bare, DISPLAY=f":{display}")
    check_table([(["-display", f":{display}"] + r[0],) + r[1:] for r in WITH_DISPLAY], x, "with a display")

    # --server, and the server= line of the settings file: the request keeps
    # its form, with the chosen host in its Host line. The program was built
    # to ask localhost.
    config = os.path.join(work, "config")
    settings = os.path.join(config, "orvellin", "orvellin.conf")
    os.makedirs(os.path.dirname(settings))

    def fetch(args, field, setting=None, err=r"^$"):
        label = " ".join(args) + (f" with server={setting} in the settings" if setting is not None else "")
        if setting is None:
            if os.path.exists(settings):
                os.remove(settings)
        else:
            with open(settings, "w") as f:
                f.write(f"[General]\nserver={setting}\n")
        requests.clear()
        global app
        app = subprocess.Popen([binary] + args, env=dict(x, XDG_CONFIG_HOME=config), stderr=subprocess.PIPE,
                               text=True)
        # A window has its name before it is shown: the click waits for the
        # window on the screen with its dial drawn.
        wid = wait_for(10, lambda: next(iter(windows(x, shown=True)), None))
        if not wid or not wait_for(10, lambda: (grab_window(wid, x) or EMPTY).count(DIAL_AREA, FACE) > 1000):
            app.kill()
            fail(f"{label}: no window with its dial; stderr {app.communicate()[1]!r}")
        run(x, "xdotool", "mousemove", "--window", wid, str(WEB[0]), str(WEB[1]), "click", "1")
        if not wait_for(10, lambda: requests):
            fail(f"{label}: no request reached the server")
        wanted = b"GET /pdaindex.php HTTP/1.0\r\nHost: " + field.encode() + b"\r\n\r\n"
        if requests != [wanted]:
            fail(f"{label}: the server got {requests!r}, wanted {wanted!r}")
        app.kill()
        stderr = app.communicate()[1]
        app = None
        lines = "".join(l + "\n" for l in stderr.splitlines() if not l.startswith("QStandardPaths"))
        if not re.search(err, lines):
            fail(f"{label}: stderr {lines!r} does not match {err!r}")
        print(f"{label}: Host: {field}")

    servers = [("127.0.0.1", "127.0.0.1"), ("localhost", "localhost")]
    if ipv6:
        servers += [("::1", "[::1]"), ("[::1]", "[::1]"), ("0:0:0:0:0:0:0:1", "[0:0:0:0:0:0:0:1]")]
    for argument, field in servers:
        fetch(["--server", argument], field)
    fetch([], "127.0.0.1", setting="127.0.0.1")
    fetch(["--server", "localhost"], "localhost", setting="127.0.0.1")
    fetch([], "localhost", setting="bad host",
          err="^" + re.escape(f"orvellin: {settings}: server=bad host is not a host name or an IP address; "
                              "asking localhost\n") + "$")
    fetch([], "localhost")
    if not ipv6:
        skip("no IPv6 on loopback: every row but those of ::1 passed")
    print("command line end-to-end: passed")
finally:
    stop(app, xvfb)
    for listener in listeners:
        listener.close()
    shutil.rmtree(work, ignore_errors=True)

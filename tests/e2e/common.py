"""What the end-to-end scripts share: failing and skipping, waiting for a
condition and for a program's end, private namespaces, a virtual X server and
the clock window in it, screenshots and their colours, a faked clock, Weston's
prerequisites, a web server and a silent one, and a program's output read as
it comes."""
import contextlib
import ctypes
import fcntl
import glob
import http.server
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
# The clock window's title.
CAPTION = "The Marivane v1.0"
# Where things are in the clock window (areas as WxH+X+Y, points as (x, y)),
# and their colours.
DIAL_AREA = "200x200+16+1"
PAGE_AREA = "240x320+0+0"
WEB = (192, 223)
ON_PAGE = (230, 310)
FACE = (145, 162, 172)
YELLOW = (255, 255, 0)
LIBFAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def skip(message):
    print("skipped: " + message)
    sys.exit(SKIP)


def missing(message):
    """A tool that tools/setup-debian.sh installs is missing, or does not
    start. After the set-up (the test command runs it first and says so in
    ORVELLIN_TOOLS_INSTALLED) that is a failure, not a skip; a run by hand
    without the set-up skips."""
    if os.environ.get("ORVELLIN_TOOLS_INSTALLED") == "1":
        fail("after the set-up: " + message)
    skip(message)


def wait_for(seconds, predicate):
    """The first true value of predicate() within the time, or None."""
    end = time.time() + seconds
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return None


def read_lines(stream):
    """The lines of a stream, without their line ends, in a list that grows as
    they come: read in a thread of its own, so that the writer never waits
    on a full pipe."""
    lines = []

    def read():
        for line in stream:
            lines.append(line.rstrip("\n"))

    threading.Thread(target=read, daemon=True).start()
    return lines


def enter_private_namespaces(mount=False, network=True):
    """Runs the calling script again inside a private network namespace with
    loopback up (unless network=False) and a private mount namespace (with
    mount=True), and exits with its status; inside, returns. Skipped without
    root or unshare, or where such namespaces are not allowed."""
    flags = (["-n"] if network else []) + (["-m"] if mount else [])
    if os.environ.get("ORVELLIN_IN_NAMESPACES") != "1":
        if os.geteuid() != 0 or not shutil.which("unshare"):
            skip("private namespaces need root and unshare")
        if subprocess.run(["unshare"] + flags + ["true"], stderr=subprocess.DEVNULL).returncode != 0:
            skip(f"private namespaces are not allowed here (unshare {' '.join(flags)})")
        env = dict(os.environ, ORVELLIN_IN_NAMESPACES="1")
        sys.exit(subprocess.run(["unshare"] + flags + [sys.executable, os.path.abspath(sys.argv[0])] + sys.argv[1:],
                                env=env).returncode)
    if network:
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    if mount:
        subprocess.run(["mount", "--make-rprivate", "/"], check=True)


def expect_exit(app, what, seconds=10, log=None):
    """Waits up to `seconds` for the program to end after `what`; fails
    unless it ends, and with status 0 (then with the last lines of its
    standard error, from the file `log` or else from its pipe, leaving out
    Wayland protocol traces)."""
    try:
        status = app.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        app.kill()
        app.wait()
        fail(f"{what} did not end the program within {seconds} s")
    if status != 0:
        text, _ = standard_error(app, log)
        fail(f"exit status {status}:\n" + "\n".join(last_lines(text)))


def standard_error(app, log=None):
    """What the program has written to its standard error so far, from the
    file `log`, or else from its pipe, read without waiting (what is read
    there is used up); and whether the pipe was found full."""
    if log:
        with open(log, errors="replace") as f:
            return f.read(), False
    if not app.stderr:
        return "", False
    fd = app.stderr.fileno()
    capacity = fcntl.fcntl(fd, fcntl.F_GETPIPE_SZ)
    os.set_blocking(fd, False)
    chunks = []
    try:
        while chunk := os.read(fd, 65536):
            chunks.append(chunk)
    except BlockingIOError:
        pass
    finally:
        os.set_blocking(fd, True)
    data = b"".join(chunks)
    # A program that fills the pipe waits for it to be read. (A short write
    # that does not fit waits whole, so a full pipe may lack up to PIPE_BUF
    # bytes.)
    return data.decode(errors="replace"), len(data) > capacity - select.PIPE_BUF


def last_lines(text):
    """The last ten lines of a program's output, leaving out Wayland protocol
    traces."""
    return [line for line in text.splitlines() if not line.startswith("[")][-10:]


def what_became_of(app, log=None):
    """Whether the program still runs or how it ended, with the last lines
    of its standard error so far (see standard_error): for a failure that
    expected it to show something. A program still running with its pipe
    full may seem to hang for that alone: that is said too."""
    status = app.poll()
    state = "still runs" if status is None else f"ended with status {status}"
    text, full = standard_error(app, log)
    tail = last_lines(text)
    return f"the program {state}" + (", its standard error pipe full" if full and status is None else "") + \
        (":\n" + "\n".join(tail) if tail else ", and wrote nothing")


def start_xvfb(screen="1024x768x24", reset=False):
    """A virtual X server on a display number it picks itself, so that
    servers started side by side never take the same one: (process, number).
    Tried three times: two servers picking at the same moment may both go
    for one number, and one of them then gives up. With reset=True it resets
    whenever its last client leaves, as a bare X server does."""
    message = ""
    for _ in range(3):
        read, write = os.pipe()
        log = tempfile.TemporaryFile()
        process = subprocess.Popen(["Xvfb", "-displayfd", str(write)] + ([] if reset else ["-noreset"]) +
                                   ["-screen", "0", screen, "-nolisten", "tcp"],
                                   pass_fds=[write], stdout=subprocess.DEVNULL, stderr=log)
        os.close(write)
        with os.fdopen(read) as numbers:
            number = numbers.readline().strip()
        if number:
            return process, number
        process.wait()
        log.seek(0)
        message = log.read().decode(errors="replace").strip().splitlines()[-3:]
        time.sleep(0.5)
    fail(f"the X server did not start: {message}")


def stop(*processes):
    """Ends each process given that still runs (None is skipped): asks it to
    end, so that a server can remove its sockets and locks, kills it after
    5 s, and waits for it."""
    for process in processes:
        if process is None or process.poll() is not None:
            continue
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def x_environment(display, base=None):
    """The environment (os.environ, or base) of a client of the X display
    numbered `display`, and of no other window system."""
    env = {k: v for k, v in (os.environ if base is None else base).items()
           if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["DISPLAY"] = f":{display}"
    return env


def windows(env, title=CAPTION, by="--name", shown=False, timeout=None):
    """The ids of the windows of that title (or class, with by="--class"),
    with shown=True only those on the screen: a window has its name before
    it is shown. With a timeout (s), none when the query waits longer on
    the server (one that connects while the server resets can wait for
    many seconds)."""
    try:
        return subprocess.run(["xdotool", "search"] + (["--onlyvisible"] if shown else []) + [by, f"^{title}$"],
                              env=env, capture_output=True, text=True, timeout=timeout).stdout.split()
    except subprocess.TimeoutExpired:
        return []


def focused_window(env):
    """The id of the window that has the X server's focus."""
    return subprocess.run(["xdotool", "getwindowfocus"], env=env, capture_output=True, text=True).stdout.strip()


def search_window(env, title=CAPTION, by="--name"):
    """The id of a window of that title (or class, with by="--class"), or
    None."""
    found = windows(env, title, by)
    return found[0] if found else None


def find_window(env, title=CAPTION, by="--name", seconds=10):
    """search_window, waiting up to `seconds` for the window."""
    return wait_for(seconds, lambda: search_window(env, title, by))


def find_dialog(env, title="Confirmation", seconds=10):
    """The id of the one shown window of that title once it has the X
    server's focus, which the program gives a dialog as it opens, waiting up
    to `seconds`; or None. A window has its name before it is shown, and a
    key sent before it has the focus goes to the window under the pointer."""
    def ready():
        found = windows(env, title, shown=True)
        return found[0] if len(found) == 1 and found[0] == focused_window(env) else None
    return wait_for(seconds, ready)


def asan_options(env, *options):
    """The environment's sanitizer options with these added (a build
    without sanitizers ignores them)."""
    return ":".join(filter(None, [env.get("ASAN_OPTIONS"), *options]))


def faked_clock(env, start, speed=None):
    """The environment with the process's time of day starting at `start`
    ("2026-12-15 12:01:30") and, with a speed, running that many times as
    fast. Timers keep the real pace: at speed 4 every 250 ms tick sees a new
    second."""
    if not os.path.exists(LIBFAKETIME):
        fail(f"no {LIBFAKETIME} (Debian's faketime)")
    # A sanitized build must be told that the preloaded library comes first,
    # and must not read the clock while it maps its first heap regions: that
    # read starts the preloaded library, whose own first allocation then waits
    # on the region being mapped, and the program hangs before its window.
    asan = ["verify_asan_link_order=0", "allocator_release_to_os_interval_ms=-1"]
    return dict(env, LD_PRELOAD=":".join(filter(None, [LIBFAKETIME, env.get("LD_PRELOAD")])),
                ASAN_OPTIONS=asan_options(env, *asan),
                FAKETIME=f"@{start}" + (f" x{speed}" if speed else ""), FAKETIME_DONT_FAKE_MONOTONIC="1")


def wayland_client(env, **more):
    """The environment with Qt's Wayland platform (and `more`). Mesa's EGL
    library, which Qt's Wayland plugin starts for the window, loads a driver
    that keeps an allocation of its one-time set-up and is unloaded at the
    end. That driver has no frame pointers and, once unloaded, no name: only
    a sanitized build's full unwinder reaches libEGL_mesa.so, which the leak
    suppressions name. It costs about half a second of CPU."""
    return dict(env, QT_QPA_PLATFORM="wayland", ASAN_OPTIONS=asan_options(env, "fast_unwind_on_malloc=0"), **more)


def require_wayland(*tools):
    """Goes on only where Weston, the tools named and Qt's Wayland platform
    plugin are installed (missing())."""
    for tool in ("weston",) + tools:
        if not shutil.which(tool):
            missing(f"no {tool}")
    plugins = subprocess.run(["qtpaths6", "--query", "QT_INSTALL_PLUGINS"], capture_output=True,
                             text=True).stdout.strip() if shutil.which("qtpaths6") else ""
    if not glob.glob(os.path.join(plugins or "/usr/lib/x86_64-linux-gnu/qt6/plugins", "platforms",
                                  "libqwayland-*.so")):
        missing("no Qt Wayland platform plugin (qt6-wayland)")


class Picture:
    """A screenshot's pixels, read once: colours are counted and compared
    here rather than by an ImageMagick run for each question. An area is
    written as ImageMagick's geometry, WxH+X+Y, and cut to the picture.
    Anything but a whole binary PPM picture raises ValueError."""

    def __init__(self, ppm):
        # Binary PPM: P6, width, height and largest value, each after white
        # space or comment lines, then one white space and the RGB bytes.
        token = re.compile(rb"(?:\s|#[^\n]*\n)*(\S+)")
        fields, at = [], 0
        for _ in range(4):
            match = token.match(ppm, at)
            if not match:
                raise ValueError(f"not a PPM picture: {ppm[:20]!r}")
            fields.append(match.group(1))
            at = match.end()
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError(f"a picture of an unexpected kind: {b' '.join(fields)!r}")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.ppm = ppm
        self.data = ppm[at + 1:at + 1 + 3 * self.width * self.height]
        if len(self.data) != 3 * self.width * self.height:
            raise ValueError(f"a picture cut short: {len(self.data)} bytes for {self.width} x {self.height}")

    def rows(self, area, offset=(0, 0)):
        """The RGB bytes of each row of the area, moved by offset."""
        w, h, x, y = (int(n) for n in re.fullmatch(r"(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", area).groups())
        x, y = x + offset[0], y + offset[1]
        left, right = max(x, 0), min(x + w, self.width)
        for row in range(max(y, 0), min(y + h, self.height)):
            start = 3 * row * self.width
            yield self.data[start + 3 * left:start + 3 * right] if left < right else b""

    def pixel(self, x, y):
        """The colour (r, g, b) at a point."""
        at = 3 * (y * self.width + x)
        return tuple(self.data[at:at + 3])

    def count(self, area, rgb, offset=(0, 0)):
        """How many pixels of the colour (r, g, b) the area holds."""
        return sum(colour_mask(row, rgb).bit_count() for row in self.rows(area, offset))

    def bounds(self, rgb):
        """The smallest area (w, h, x, y) holding every pixel of the colour,
        or None when there is none."""
        found = []
        for y, row in enumerate(self.rows(f"{self.width}x{self.height}+0+0")):
            mask = colour_mask(row, rgb)
            if mask:
                # Bit 8 * i stands for pixel i.
                found.append((y, ((mask & -mask).bit_length() - 1) // 8, (mask.bit_length() - 1) // 8))
        if not found:
            return None
        left, right = min(f[1] for f in found), max(f[2] for f in found)
        return right - left + 1, found[-1][0] - found[0][0] + 1, left, found[0][0]

    def pixels(self, area):
        """The area's pixels, to compare with another picture's."""
        return b"".join(self.rows(area))

    def save(self, path):
        return subprocess.run(["convert", "ppm:-", path], input=self.ppm).returncode == 0


def colour_mask(row, rgb):
    """Where the colour (r, g, b) is in a row of RGB bytes: a number with
    a byte for each pixel, pixel i in bit 8 * i, 1 where the pixel has the
    colour. Each channel is mapped by bytes.translate and the three are
    and-ed: a loop over the pixels in Python took most of a polling test's
    time."""
    mask = -1
    for channel, value in enumerate(rgb):
        mask &= int.from_bytes(row[channel::3].translate(_MARKS[value]), "little")
    return mask if row else 0


# For each byte value v, the table that maps v to 1 and every other byte to 0.
_MARKS = [bytes(1 if i == value else 0 for i in range(256)) for value in range(256)]


def picture_of(command, env=None):
    """The Picture that an ImageMagick command writes as PPM on its standard
    output, or None when it writes none."""
    done = subprocess.run(command, env=env, capture_output=True)
    if done.returncode != 0:
        return None
    try:
        return Picture(done.stdout)
    except ValueError:
        return None


class _XImage(ctypes.Structure):
    """The head of Xlib's XImage, up to its destroy function."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p),
                ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)
_libx11 = None


def libx11():
    """Xlib, loaded once, with an error handler that lets a failed request
    (a window that is gone) return its failure instead of ending the
    process."""
    global _libx11
    if _libx11 is None:
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        x.XSetErrorHandler.restype = ctypes.c_void_p
        uint = ctypes.POINTER(ctypes.c_uint)
        x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), uint, uint, uint, uint]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XSetErrorHandler(ctypes.cast(_X_ERROR_HANDLER, ctypes.c_void_p))
        _libx11 = x
    return _libx11


@contextlib.contextmanager
def x_display(env):
    """A connection to the X server that env's DISPLAY names, or None."""
    x = libx11()
    display = x.XOpenDisplay(env["DISPLAY"].encode())
    try:
        yield display
    finally:
        if display:
            x.XCloseDisplay(display)


def grab_window(wid, env):
    """A Picture of the X window, or None when it cannot be taken. It is read
    over a connection of this process: a screenshot program started for each
    look cost more than everything else a polling test does."""
    x = libx11()
    window = int(wid, 0)
    with x_display(env) as display:
        if not display:
            return None
        root, at_x, at_y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not x.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(at_x), ctypes.byref(at_y),
                              ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth)):
            return None
        z_pixmap, all_planes = 2, 0xFFFFFFFFFFFFFFFF
        image = x.XGetImage(display, window, 0, 0, width, height, all_planes, z_pixmap)
        if image:
            try:
                head = image.contents
                w, h, line = head.width, head.height, head.bytes_per_line
                # Four bytes a pixel, blue first: what a true-colour X server
                # (Xvfb at depth 24) gives.
                kind = (head.bits_per_pixel, head.byte_order, head.red_mask, head.green_mask, head.blue_mask)
                raw = ctypes.string_at(head.data, line * h) if kind == (32, 0, 0xFF0000, 0xFF00, 0xFF) else None
            finally:
                head.destroy_image(ctypes.cast(image, ctypes.c_void_p))
    # Another pixel format, or a window only partly on the screen (which X
    # will not read whole): ImageMagick reads what it can.
    if not image or raw is None:
        return picture_of(["import", "-window", wid, "-depth", "8", "ppm:-"], env)
    if line != 4 * w:
        raw = b"".join(raw[row * line:row * line + 4 * w] for row in range(h))
    rgb = bytearray(3 * w * h)
    rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]
    return Picture(b"P6\n%d %d\n255\n" % (w, h) + bytes(rgb))


def read_picture(path):
    """A Picture of an image file, or None when it cannot be read."""
    return picture_of(["convert", path, "-depth", "8", "ppm:-"])


def keep_screenshot(picture, variable="E2E_SCREENSHOT"):
    """Saves the picture where the environment variable says, when it is
    set. The picture is there to be looked at, not checked: one that cannot
    be saved fails no test."""
    if picture and os.environ.get(variable):
        picture.save(os.environ[variable])


def serve_page(page):
    """A web server on 127.0.0.1:80 that answers GET /pdaindex.php with the
    page and anything else with 404: (server, requests), each request as
    (request line, headers, path)."""
    requests = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            requests.append((self.requestline, dict(self.headers), self.path))
            if self.path != "/pdaindex.php":
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.end_headers()
            self.wfile.write(page)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 80), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, requests


def serve_silent():
    """A server on 127.0.0.1:80 that takes every connection and what is sent
    on it, and never answers: (listener, connections), each connection as a
    bytearray of what it has received so far. Closing the listener with
    close_silent frees the port."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 80))
    listener.listen(16)
    connections = []

    def keep(conn, received):
        with conn:
            while True:
                try:
                    chunk = conn.recv(4096)
                except OSError:
                    return
                if not chunk:
                    return
                received += chunk

    def accept():
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            received = bytearray()
            connections.append(received)
            threading.Thread(target=keep, args=(conn, received), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    return listener, connections


def close_silent(listener):
    """Ends a serve_silent server: its thread, blocked in accept, is woken."""
    try:
        listener.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    listener.close()

"""What the end-to-end scripts share: failing and skipping, waiting for a
condition, private namespaces, a virtual X server, a web server and a silent
one, and a program's output read as it comes."""
import http.server
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def skip(message):
    print("skipped: " + message)
    sys.exit(SKIP)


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


def enter_private_namespaces(mount=False):
    """Runs the calling script again inside a private network namespace (and
    a private mount namespace with mount=True), with loopback up there, and
    exits with its status; inside, returns. Skipped without root or unshare."""
    if os.environ.get("ORVELLIN_IN_NETNS") != "1":
        if os.geteuid() != 0 or not shutil.which("unshare"):
            skip("private namespaces need root and unshare")
        env = dict(os.environ, ORVELLIN_IN_NETNS="1")
        flags = ["-n", "-m"] if mount else ["-n"]
        sys.exit(subprocess.run(["unshare"] + flags + [sys.executable, os.path.abspath(sys.argv[0])] + sys.argv[1:],
                                env=env).returncode)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    if mount:
        subprocess.run(["mount", "--make-rprivate", "/"], check=True)


def expect_exit(app, what):
    """Waits up to 10 s for the program to end after `what`; fails unless it
    ends, and with status 0."""
    try:
        status = app.wait(timeout=10)
    except subprocess.TimeoutExpired:
        fail(f"{what} did not end the program")
    if status != 0:
        fail(f"exit status {status}: {app.stderr.read()}")


def start_xvfb(screen="1024x768x24"):
    """A virtual X server on a display number it picks itself, so that
    servers started side by side never take the same one: (process, number).
    Tried three times: two servers picking at the same moment may both go
    for one number, and one of them then gives up."""
    message = ""
    for _ in range(3):
        read, write = os.pipe()
        log = tempfile.TemporaryFile()
        process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-noreset", "-screen", "0", screen,
                                    "-nolisten", "tcp"], pass_fds=[write], stdout=subprocess.DEVNULL, stderr=log)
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

#!/usr/bin/env python3
"""The fetch against host names whose lookup is slow: inside private network
and mount namespaces, a resolver on 127.0.0.1 answers one name after three
seconds and never answers another, and a web server on 127.0.0.1:80 serves
a page. The window must keep ticking meanwhile; the slow name's page is
shown, the silent name's lookup is given up. Runs the fault test binary's
lookup cases there.

Usage: slow_dns.py TEST_FAULTS_BINARY
"""
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

from common import enter_private_namespaces, fail

DELAY = 3.0

enter_private_namespaces(mount=True)
work = tempfile.mkdtemp()
resolv = os.path.join(work, "resolv.conf")
with open(resolv, "w") as f:
    # The resolver library would wait 30 s: longer than the program does.
    f.write("nameserver 127.0.0.1\noptions timeout:30 attempts:1\n")
subprocess.run(["mount", "--bind", resolv, os.path.realpath("/etc/resolv.conf")], check=True)

dns = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
dns.bind(("127.0.0.1", 53))


asked = set()  # the first label of each name asked for


def answer(query, peer):
    ident, flags, qdcount = struct.unpack(">HHH", query[:6])
    end = 12
    labels = []
    while query[end] != 0:
        labels.append(query[end + 1:end + 1 + query[end]].decode("ascii", "replace"))
        end += query[end] + 1
    if labels:
        asked.add(labels[0])
    if labels and labels[0] == "silent":
        return
    time.sleep(DELAY)
    question = query[12:end + 5]
    qtype = struct.unpack(">H", query[end + 1:end + 3])[0]
    header = struct.pack(">HHHHHH", ident, 0x8180, 1, 1 if qtype == 1 else 0, 0, 0)
    body = question
    if qtype == 1:
        body += struct.pack(">HHHIH", 0xC00C, 1, 1, 60, 4) + socket.inet_aton("127.0.0.1")
    dns.sendto(header + body, peer)


def serve_dns():
    while True:
        query, peer = dns.recvfrom(512)
        threading.Thread(target=answer, args=(query, peer), daemon=True).start()


threading.Thread(target=serve_dns, daemon=True).start()

web = socket.socket()
web.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
web.bind(("127.0.0.1", 80))
web.listen(4)


def serve_web():
    while True:
        peer, _ = web.accept()
        request = b""
        while b"\r\n\r\n" not in request:
            data = peer.recv(4096)
            if not data:
                break
            request += data
        peer.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                     b"<html><body><p>Behind a slow lookup</p></body></html>")
        peer.close()


threading.Thread(target=serve_web, daemon=True).start()

env = dict(os.environ, ORVELLIN_SLOW_DNS_HOST="slow.orvellin.test", ORVELLIN_SILENT_DNS_HOST="silent.orvellin.test",
           QT_QPA_PLATFORM="offscreen")
report = os.path.join(work, "report.json")
result = subprocess.run([sys.argv[1], "--gtest_filter=*Lookup*", f"--gtest_output=json:{report}"], env=env)
try:
    with open(report) as f:
        tests = [t for suite in json.load(f)["testsuites"] for t in suite["testsuite"]]
except (OSError, ValueError, KeyError) as error:
    fail(f"no report of the lookup rows ({error}); status {result.returncode}")
finally:
    shutil.rmtree(work, ignore_errors=True)
if result.returncode != 0:
    fail(f"the lookup rows failed (status {result.returncode})")
# Passing on the status alone would pass a filter that matches nothing, rows
# that skip, and rows that never asked this resolver.
ran = [t["name"] for t in tests if t.get("result") == "COMPLETED" and t.get("status") == "RUN"]
skipped = [t["name"] for t in tests if t.get("result") == "SKIPPED"]
if not ran or skipped:
    fail(f"lookup rows run: {ran}, skipped: {skipped}")
if not {"slow", "silent"} <= asked:
    fail(f"the rows never asked the slow resolver for both names: asked {sorted(asked)}")
print(f"{len(ran)} lookup rows ran against the slow resolver ({', '.join(sorted(asked))} asked)")

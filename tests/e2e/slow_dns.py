#!/usr/bin/env python3
"""The fetch against host names whose lookup is slow: inside private network
and mount namespaces, a resolver on 127.0.0.1 answers one name after three
seconds and never answers another, and a web server on 127.0.0.1:80 serves
a page. The window must keep ticking meanwhile; the slow name's page is
shown, the silent name's lookup is given up. Runs the fault test binary's
lookup cases there.

Usage: slow_dns.py TEST_FAULTS_BINARY
"""
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

from common import enter_private_namespaces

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


def answer(query, peer):
    ident, flags, qdcount = struct.unpack(">HHH", query[:6])
    end = 12
    labels = []
    while query[end] != 0:
        labels.append(query[end + 1:end + 1 + query[end]].decode("ascii", "replace"))
        end += query[end] + 1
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
result = subprocess.run([sys.argv[1], "--gtest_filter=*Lookup*"], env=env)
shutil.rmtree(work, ignore_errors=True)
sys.exit(result.returncode)

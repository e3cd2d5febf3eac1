#!/usr/bin/env python3
"""A counting TCP relay between one RFB viewer and its server.

    count_relay.py --target HOST:PORT --port-file FILE --status FILE [--quiet 1.5]

Listens on 127.0.0.1 (a free port, written to --port-file), connects every
accepted viewer to the target and forwards both ways, counting the bytes each
way. Every 0.2 s it rewrites --status with key=value lines:

    s2c, c2s            bytes server-to-viewer and viewer-to-server so far
    picture_bytes       server-to-viewer bytes up to the first complete
                        picture, -1 until known
    picture_seconds     seconds from the first connection to that moment
    armed               how the quiet rule was armed: serverinit or mark

The first complete picture is the quiet rule: on an unchanging desktop the
first update burst ends with a quiet of --quiet seconds. Parsing Tight to find
the update that completes the screen would need the whole decoder; the quiet
rule is armed instead once the handshake is over, so that the wait on a
password page is never taken for the quiet after a picture. The handshake is
followed just far enough to see the end of ServerInit (versions 3.3 to 3.8,
security None or VNC authentication); when the stream holds anything else,
SIGUSR1 (sent once the viewer has been driven through its pages) arms the rule.
SIGTERM writes the status a last time and ends the relay.
"""

import argparse
import os
import signal
import socket
import struct
import sys
import threading
import time

SECURITY_NONE = 1
SECURITY_VNC_AUTH = 2
VERSION_LENGTH = 12
CHALLENGE_LENGTH = 16
SERVER_INIT_FIXED = 24  # width, height, pixel format, name length


class Handshake:
    """Follows both directions up to the end of ServerInit."""

    def __init__(self):
        self.s2c = bytearray()
        self.c2s = bytearray()
        self.done_at = -1  # server-to-viewer offset just after ServerInit
        self.lost = False

    def feed(self, direction, data):
        if self.done_at >= 0 or self.lost:
            return
        buf = self.s2c if direction == "s2c" else self.c2s
        if len(buf) < 4096:
            buf.extend(data[: 4096 - len(buf)])
        try:
            self.done_at = self._parse()
        except ValueError:
            self.lost = True

    def _parse(self):
        s, c = self.s2c, self.c2s
        if len(c) < VERSION_LENGTH:
            return -1
        if not c.startswith(b"RFB 003."):
            raise ValueError("version")
        minor = int(c[8:11])
        at = VERSION_LENGTH
        if minor < 7:  # the server names the one security type
            if len(s) < at + 4:
                return -1
            (kind,) = struct.unpack_from(">I", s, at)
            at += 4
            chosen = kind
            client_at = VERSION_LENGTH
        else:
            if len(s) < at + 1:
                return -1
            count = s[at]
            if count == 0:
                raise ValueError("refused")
            at += 1 + count
            if len(c) < VERSION_LENGTH + 1:
                return -1
            chosen = c[VERSION_LENGTH]
            client_at = VERSION_LENGTH + 1
        if chosen == SECURITY_VNC_AUTH:
            at += CHALLENGE_LENGTH + 4  # challenge, then the result
            client_at += CHALLENGE_LENGTH
        elif chosen == SECURITY_NONE:
            if minor >= 8:
                at += 4  # 3.8 sends a result for None too
        else:
            raise ValueError("security %d" % chosen)
        if len(c) < client_at + 1:  # ClientInit comes before ServerInit
            return -1
        if len(s) < at + SERVER_INIT_FIXED:
            return -1
        (name_length,) = struct.unpack_from(">I", s, at + SERVER_INIT_FIXED - 4)
        end = at + SERVER_INIT_FIXED + name_length
        return end if len(s) >= end else -1


class Counter:
    def __init__(self, quiet):
        self.lock = threading.Lock()
        self.quiet = quiet
        self.s2c = 0
        self.c2s = 0
        self.first_connect = None
        self.last_s2c = None
        self.armed = ""
        self.armed_at = 0.0
        self.mark = False
        self.handshake = Handshake()
        self.picture_bytes = -1
        self.picture_seconds = -1.0

    def _arm(self, now):
        if self.armed:
            return
        if self.handshake.done_at >= 0 and self.s2c >= self.handshake.done_at:
            self.armed = "serverinit"
        elif self.mark and self.handshake.lost:
            self.armed = "mark"
        if self.armed:
            self.armed_at = now

    def _check_quiet(self, now):
        if self.picture_bytes >= 0 or not self.armed or self.last_s2c is None:
            return
        if now - max(self.last_s2c, self.armed_at) >= self.quiet:
            self.picture_bytes = self.s2c
            self.picture_seconds = self.last_s2c - self.first_connect

    def connected(self):
        with self.lock:
            if self.first_connect is None:
                self.first_connect = time.monotonic()

    def count(self, direction, data):
        now = time.monotonic()
        with self.lock:
            self._check_quiet(now)  # a gap that ends with this chunk
            if direction == "s2c":
                self.s2c += len(data)
                self.last_s2c = now
            else:
                self.c2s += len(data)
            if self.first_connect is not None and self.picture_bytes < 0:
                self.handshake.feed(direction, data)
            self._arm(now)

    def set_mark(self):
        with self.lock:
            self.mark = True
            self._arm(time.monotonic())

    def status(self):
        now = time.monotonic()
        with self.lock:
            self._arm(now)
            self._check_quiet(now)
            return (
                "s2c=%d\nc2s=%d\npicture_bytes=%d\npicture_seconds=%.3f\narmed=%s\n"
                % (self.s2c, self.c2s, self.picture_bytes, self.picture_seconds, self.armed)
            )


def pump(src, dst, counter, direction):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            counter.count(direction, data)
            dst.sendall(data)
    except OSError:
        pass
    for s in (dst, src):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def serve(listener, target, counter):
    while True:
        viewer, _ = listener.accept()
        try:
            server = socket.create_connection(target)
        except OSError:
            viewer.close()
            continue
        for s in (viewer, server):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        counter.connected()
        threading.Thread(target=pump, args=(server, viewer, counter, "s2c"), daemon=True).start()
        threading.Thread(target=pump, args=(viewer, server, counter, "c2s"), daemon=True).start()


def write_status(path, counter):
    temp = path + ".new"
    with open(temp, "w") as f:
        f.write(counter.status())
    os.replace(temp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--target", required=True, help="HOST:PORT of the server")
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--status", required=True)
    parser.add_argument("--quiet", type=float, default=1.5)
    args = parser.parse_args()
    host, port = args.target.rsplit(":", 1)

    counter = Counter(args.quiet)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)

    stop = threading.Event()
    signal.signal(signal.SIGUSR1, lambda *_: counter.set_mark())
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    threading.Thread(target=serve, args=(listener, (host, int(port)), counter), daemon=True).start()

    write_status(args.status, counter)
    with open(args.port_file + ".new", "w") as f:
        f.write("%d\n" % listener.getsockname()[1])
    os.replace(args.port_file + ".new", args.port_file)
    while not stop.wait(0.2):
        write_status(args.status, counter)
    write_status(args.status, counter)
    return 0


if __name__ == "__main__":
    sys.exit(main())

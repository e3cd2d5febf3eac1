#!/usr/bin/env python3
"""A counting TCP relay between one RFB viewer and its server.

    count_relay.py --target HOST:PORT --port-file FILE --status FILE [--quiet 1.5]

Listens on 127.0.0.1 (a free port, written to --port-file), connects every
accepted viewer to the target and forwards both ways, counting the bytes each
way. Every 0.2 s it rewrites --status with key=value lines:

    s2c, c2s            bytes server-to-viewer and viewer-to-server so far
    picture_bytes       server-to-viewer bytes (all connections) up to the
                        first complete picture, -1 until known
    picture_seconds     seconds from the first connection to that moment
    picture_connection  the connection (1, 2, ...) that showed it, 0 until known
    armed               how the quiet rule was armed: serverinit or mark
    connections         connections accepted so far
    connN_KEY           for connection N, seconds from the first connection's
                        accept (-1: not seen): accept, serverinit (its end
                        reached the viewer), setscale (the viewer's first
                        SetScale), request (its first FramebufferUpdateRequest),
                        update (the first server byte after ServerInit),
                        last_s2c (the last server byte so far), close (the
                        first direction that ended), closed_by (server or
                        viewer); and s2c, c2s, the connection's bytes, and
                        s2c_blocked, the seconds the relay waited to hand the
                        server's bytes on (a viewer slower to read than the
                        server is to send)
    restart_gap         seconds from the first connection's close to the
                        second one's accept, -1 until both are seen

The first complete picture is the quiet rule: on an unchanging desktop the
first update burst ends with a quiet of --quiet seconds. Parsing Tight to find
the update that completes the screen would need the whole decoder; the quiet
rule is armed instead on each connection once its handshake is over, so that
the wait on a password page is never taken for the quiet after a picture, and
it holds only on a connection that received update bytes and is still open, so
that a connection the server closes (a refused SetScale) and the wait for the
next one are not taken for it either. The handshake is followed just far
enough to see the end of ServerInit (versions 3.3 to 3.8, security None or VNC
authentication); when the stream holds anything else, SIGUSR1 (sent once the
viewer has been driven through its pages) arms the rule. After ClientInit the
viewer's messages are followed while their sizes are known, for the times of
its first SetScale and update request. SIGTERM writes the status a last time
and ends the relay.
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
HANDSHAKE_KEPT = 4096

# The viewer's messages: type -> fixed size, or (header size, offset and width
# of the count in the header, bytes per counted item).
MSG_SET_PIXEL_FORMAT = 0
MSG_SET_ENCODINGS = 2
MSG_UPDATE_REQUEST = 3
MSG_KEY_EVENT = 4
MSG_POINTER_EVENT = 5
MSG_CLIENT_CUT_TEXT = 6
MSG_SET_SCALE = 8
CLIENT_MESSAGES = {
    MSG_SET_PIXEL_FORMAT: 20,
    MSG_SET_ENCODINGS: (4, 2, 2, 4),
    MSG_UPDATE_REQUEST: 10,
    MSG_KEY_EVENT: 8,
    MSG_POINTER_EVENT: 6,
    MSG_CLIENT_CUT_TEXT: (8, 4, 4, 1),
    MSG_SET_SCALE: 4,
}
CLIENT_FOLLOWED = 1 << 20  # bytes of viewer messages followed at most


class Handshake:
    """Follows both directions of one connection up to the end of ServerInit."""

    def __init__(self):
        self.s2c = bytearray()
        self.c2s = bytearray()
        self.done_at = -1  # server-to-viewer offset just after ServerInit
        self.client_at = -1  # viewer-to-server offset just after ClientInit
        self.lost = False

    def feed(self, direction, data):
        if self.done_at >= 0 or self.lost:
            return
        buf = self.s2c if direction == "s2c" else self.c2s
        if len(buf) < HANDSHAKE_KEPT:
            buf.extend(data[: HANDSHAKE_KEPT - len(buf)])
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
        if len(s) < end:
            return -1
        self.client_at = client_at + 1
        return end


class ClientMessages:
    """Follows the viewer's messages after ClientInit while their sizes are known."""

    def __init__(self):
        self.pending = bytearray()
        self.followed = 0
        self.lost = False

    def feed(self, data, seen):
        """Calls seen(type) for each whole message in data."""
        if self.lost:
            return
        self.pending.extend(data)
        while self.pending:
            kind = self.pending[0]
            shape = CLIENT_MESSAGES.get(kind)
            if shape is None:
                self.lost = True
                return
            if isinstance(shape, int):
                size = shape
            else:
                header, at, width, item = shape
                if len(self.pending) < header:
                    return
                count = int.from_bytes(self.pending[at : at + width], "big")
                size = header + count * item
            if len(self.pending) < size:
                return
            del self.pending[:size]
            self.followed += size
            seen(kind)
            if self.followed > CLIENT_FOLLOWED:
                self.lost = True
                return


class Connection:
    def __init__(self, number, accepted):
        self.number = number
        self.handshake = Handshake()
        self.messages = ClientMessages()
        self.s2c = 0
        self.c2s = 0
        self.times = {"accept": accepted}
        self.closed_by = ""
        self.armed_at = None
        self.s2c_at_arm = 0
        self.last_s2c = None
        self.s2c_blocked = 0.0

    def note(self, key, now):
        self.times.setdefault(key, now)

    def is_open(self):
        return "close" not in self.times


class Counter:
    def __init__(self, quiet):
        self.lock = threading.Lock()
        self.quiet = quiet
        self.s2c = 0
        self.c2s = 0
        self.first_connect = None
        self.connections = []
        self.armed = ""
        self.mark = False
        self.picture_bytes = -1
        self.picture_seconds = -1.0
        self.picture_connection = 0

    def _arm(self, conn, now):
        if conn.armed_at is not None:
            return
        if conn.handshake.done_at >= 0 and conn.s2c >= conn.handshake.done_at:
            kind, at = "serverinit", conn.handshake.done_at
        elif self.mark and conn.handshake.lost:
            kind, at = "mark", conn.s2c
        else:
            return
        conn.armed_at = now
        conn.s2c_at_arm = at  # update bytes are those past it
        self.armed = self.armed or kind

    def _check_quiet(self, now):
        if self.picture_bytes >= 0:
            return
        for conn in self.connections:
            if conn.armed_at is None or not conn.is_open() or conn.s2c <= conn.s2c_at_arm:
                continue
            if now - conn.last_s2c >= self.quiet:
                self.picture_bytes = self.s2c
                self.picture_seconds = conn.last_s2c - self.first_connect
                self.picture_connection = conn.number
                return

    def accepted(self):
        now = time.monotonic()
        with self.lock:
            if self.first_connect is None:
                self.first_connect = now
            conn = Connection(len(self.connections) + 1, now)
            self.connections.append(conn)
            return conn

    def count(self, conn, direction, data):
        now = time.monotonic()
        with self.lock:
            self._check_quiet(now)  # a gap that ends with this chunk
            if direction == "s2c":
                self.s2c += len(data)
                conn.s2c += len(data)
                conn.last_s2c = now
                if conn.handshake.done_at >= 0 and conn.s2c > conn.handshake.done_at:
                    conn.note("update", now)
            else:
                self.c2s += len(data)
                conn.c2s += len(data)
            before = conn.handshake.done_at
            conn.handshake.feed(direction, data)
            if before < 0 <= conn.handshake.done_at:
                self._after_handshake(conn, now)
            elif conn.handshake.done_at >= 0 and direction == "c2s":
                conn.messages.feed(data, lambda kind: self._client_message(conn, kind, now))
            self._arm(conn, now)

    def _after_handshake(self, conn, now):
        """The handshake's end was just seen: what each direction holds past it."""
        hs = conn.handshake
        if conn.s2c >= hs.done_at:
            conn.note("serverinit", now)
        if conn.s2c > hs.done_at:
            conn.note("update", now)
        # The viewer's messages so far, past ClientInit (the kept bytes hold them
        # unless the handshake ran past HANDSHAKE_KEPT).
        past = hs.c2s[hs.client_at :]
        if conn.c2s > len(hs.c2s):
            conn.messages.lost = True
        else:
            conn.messages.feed(bytes(past), lambda kind: self._client_message(conn, kind, now))

    def _client_message(self, conn, kind, now):
        if kind == MSG_SET_SCALE:
            conn.note("setscale", now)
        elif kind == MSG_UPDATE_REQUEST:
            conn.note("request", now)

    def ended(self, conn, direction):
        now = time.monotonic()
        with self.lock:
            if conn.is_open():
                conn.times["close"] = now
                conn.closed_by = "server" if direction == "s2c" else "viewer"

    def set_mark(self):
        with self.lock:
            self.mark = True
            now = time.monotonic()
            for conn in self.connections:
                self._arm(conn, now)

    def _since(self, t):
        return -1.0 if t is None or self.first_connect is None else t - self.first_connect

    def status(self):
        now = time.monotonic()
        with self.lock:
            for conn in self.connections:
                if conn.handshake.done_at >= 0 and conn.s2c >= conn.handshake.done_at:
                    conn.note("serverinit", now)
                self._arm(conn, now)
            self._check_quiet(now)
            lines = [
                "s2c=%d" % self.s2c,
                "c2s=%d" % self.c2s,
                "picture_bytes=%d" % self.picture_bytes,
                "picture_seconds=%.4f" % self.picture_seconds,
                "picture_connection=%d" % self.picture_connection,
                "armed=%s" % self.armed,
                "connections=%d" % len(self.connections),
            ]
            for conn in self.connections:
                prefix = "conn%d_" % conn.number
                for key in ("accept", "serverinit", "setscale", "request", "update", "close"):
                    lines.append("%s%s=%.4f" % (prefix, key, self._since(conn.times.get(key))))
                lines.append("%slast_s2c=%.4f" % (prefix, self._since(conn.last_s2c)))
                lines.append("%sclosed_by=%s" % (prefix, conn.closed_by))
                lines.append("%ss2c=%d" % (prefix, conn.s2c))
                lines.append("%sc2s=%d" % (prefix, conn.c2s))
                lines.append("%ss2c_blocked=%.4f" % (prefix, conn.s2c_blocked))
            gap = -1.0
            if len(self.connections) >= 2 and not self.connections[0].is_open():
                gap = self.connections[1].times["accept"] - self.connections[0].times["close"]
            lines.append("restart_gap=%.4f" % gap)
            return "\n".join(lines) + "\n"


def pump(src, dst, counter, conn, direction):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            counter.count(conn, direction, data)
            began = time.monotonic()
            dst.sendall(data)
            if direction == "s2c":
                conn.s2c_blocked += time.monotonic() - began
    except OSError:
        pass
    counter.ended(conn, direction)
    for s in (dst, src):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def serve(listener, target, counter):
    while True:
        viewer, _ = listener.accept()
        conn = counter.accepted()
        try:
            server = socket.create_connection(target)
        except OSError:
            counter.ended(conn, "s2c")
            viewer.close()
            continue
        for s in (viewer, server):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=pump, args=(server, viewer, counter, conn, "s2c"), daemon=True).start()
        threading.Thread(target=pump, args=(viewer, server, counter, conn, "c2s"), daemon=True).start()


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

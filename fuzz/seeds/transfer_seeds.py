#!/usr/bin/env python3
"""Writes transfer_fuzz's seeds: one file copy exchange per file, the first
byte choosing the copy's phase and setup as fuzz/transfer_fuzz.cpp reads it,
the rest what a server sends. The libvncserver ones follow what x11vnc and
our test server send (the requested path echoed before a listing, a file
header naming the path and its time followed by 4 bytes outside any message,
the upload answer with the path and a NUL); the others are the plain dialect.
Each seed is at most 5,000 bytes; the same bytes on every run.

    fuzz/seeds/transfer_seeds.py fuzz/corpus/transfer_fuzz
"""
import os
import struct
import sys
import zlib

# The first byte: a phase in bits 0-2 and the setup bits above them.
ACCESS, DRIVES, DIRS, FILES, EXIST, DOWN, UP, IDLE = range(8)
L, V36, CANCEL, PAGE2 = 8, 16, 32, 64
# What the target asks for.
FOLDER = b'C:\\fuzz\\'
PATH = FOLDER + b'file.bin'
REFUSED = 0xFFFFFFFF


def msg(kind, param=0, size=0, data=b'', length=None):
    """A type-7 message: the 12-byte header and its data."""
    n = len(data) if length is None else length
    return bytes([7, kind, param, 0]) + struct.pack('>II', size, n) + data


def entry(name, directory=False, size=0, libvnc=True):
    """A find-data record; libvncserver ends the name with two NUL bytes."""
    record = struct.pack('<I', 0x10 if directory else 0x80) + bytes(28)
    record += struct.pack('<I', size) + bytes(8) + name
    return msg(2, 1, 0, record + (b'\0\0' if libvnc else b'\0'))


def listing(entries, libvnc=True):
    """One pass over the folder: its first reply, the entries, the end."""
    first = msg(2, 1, 0, FOLDER) if libvnc else msg(2, 1, 0, b'', 1)
    return first + b''.join(entries) + msg(2, 0)


def packets(data, size=8192, compressed=False):
    out = b''
    for i in range(0, len(data), size):
        chunk = data[i:i + size]
        out += msg(5, 0, 1, zlib.compress(chunk)) if compressed else msg(5, 0, 0, chunk)
    return out


def libvnc_header(size):
    """libvncserver's file header, and the high half of the size after it."""
    return msg(4, 0, size, PATH + b',12/18/2026 18:49') + bytes(4)


LIBVNC_ENTRIES = [entry(b'sub', True, 4096), entry(b'a.txt', False, 5), entry(b'..', True, 4096),
                  entry(b'with space.txt', False, 70000)]
PLAIN_ENTRIES = [entry(name, directory, size, False) for name, directory, size in
                 [(b'sub', True, 0), (b'.git', True, 0), (b'a.txt', False, 5), (b'b', False, 9)]]
# 20 directories and 10 files, for a second page.
MANY = [entry(b'd%d' % i, True, 0, False) for i in range(20)] + \
       [entry(b'f%d' % i, False, i, False) for i in range(10)]
UPDATE = bytes([0, 0, 0, 0])  # a FramebufferUpdate without rectangles
SMALL = packets(bytes(300), 100)

SEEDS = {
    'access-libvnc': bytes([ACCESS | V36]) + msg(7, 0, REFUSED) + msg(14, 0, 1) +
    listing(LIBVNC_ENTRIES) + listing(LIBVNC_ENTRIES),
    'access-granted': bytes([ACCESS]) + msg(7, 0, 0) + listing(PLAIN_ENTRIES, False) +
    listing(PLAIN_ENTRIES, False),
    'access-refused': bytes([ACCESS | V36]) + msg(7, 0, REFUSED) + msg(7, 0, REFUSED),
    'drives-libvnc': bytes([DRIVES | L]) + msg(2, 3, 0, b'C:l\0\0'),
    'drives-plain': bytes([DRIVES]) + msg(2, 3, 0, b'A:f\0C:l\0D:c\0E:n\0F:x\0'),
    'directories-libvnc': bytes([DIRS | L]) + listing(LIBVNC_ENTRIES) + listing(LIBVNC_ENTRIES),
    'directories-page2': bytes([DIRS | PAGE2]) + listing(MANY, False) + listing(MANY, False),
    'files-plain': bytes([FILES]) + msg(2, 1, 0, b'', 1) + b''.join(PLAIN_ENTRIES) + msg(2, 0),
    'existence-found': bytes([EXIST | L]) +
    listing(LIBVNC_ENTRIES + [entry(b'target.bin', False, 3)]),
    'existence-upload': bytes([EXIST | L]) + listing(LIBVNC_ENTRIES) +
    msg(9, 0, 0, FOLDER + b'target.bin\0'),
    'download-libvnc': bytes([DOWN | L | V36]) + libvnc_header(4500) +
    packets(bytes(range(256)) * 17 + bytes(148), 2048) + msg(6),
    'download-zlib': bytes([DOWN]) + msg(4, 0, 30000) +
    packets(b'the copy of a text file\n' * 1250, compressed=True) + msg(6),
    'download-acks': bytes([DOWN]) + msg(4, 0, 1200) + packets(bytes(range(100)) * 12, 100) +
    msg(6),
    'download-update-between': bytes([DOWN | L]) + libvnc_header(300) + SMALL[:336] + UPDATE +
    SMALL[336:] + msg(6),
    'download-missing': bytes([DOWN]) + msg(4, 0, REFUSED, PATH),
    'download-server-abort': bytes([DOWN]) + msg(4, 0, 5000) + packets(bytes(3000), 1000) +
    msg(7),
    'download-cancel-libvnc': bytes([DOWN | L | CANCEL]) + libvnc_header(2000) +
    packets(bytes(1100), 100) + msg(6) + msg(7, 0, REFUSED) + msg(2, 3, 0, b'C:l\0\0'),
    'download-cancel-plain': bytes([DOWN | CANCEL]) + msg(4, 0, 2000) +
    packets(bytes(1300), 100) + msg(7),
    'upload-libvnc': bytes([UP | L]) + msg(9, 0, 0, FOLDER + b'target.bin\0'),
    'upload-refused': bytes([UP | L]) + msg(9, 0, REFUSED, FOLDER + b'target.bin\0'),
    'upload-cancelled': bytes([UP | CANCEL]) + msg(9, 0, 0, b'x'),
    'idle-libvnc': bytes([IDLE | L]) + msg(7, 0, REFUSED) + UPDATE,
}

if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for name, data in SEEDS.items():
        assert len(data) <= 5000, (name, len(data))
        with open(os.path.join(sys.argv[1], name), 'wb') as f:
            f.write(data)

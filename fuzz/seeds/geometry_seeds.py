#!/usr/bin/env python3
"""Writes geometry_fuzz's seeds: the shapes and moves its input layout (the
top of fuzz/geometry_fuzz.cpp) describes, one scene per file: the remote
sizes at the frame buffer's limits on both devices and in every zoom mode,
sizes the client refuses as ServerInit leaves them, a resize seen field by
field, the map dragged and tapped, the lens, the keypad and the cursor at the
edges. The same bytes on every run.

    fuzz/seeds/geometry_seeds.py fuzz/corpus/geometry_fuzz
"""
import os
import struct
import sys

HIRES, DISPLAY555, CURSOR8 = 1, 2, 4
(SERVER_INIT, SCALE_AND_FIT, RESIZE, ZOOM_MODE, TOGGLES, PAN, MAP_INSET, POINTER,
 KEYPAD, STYLUS, TICKS, EDGE_SCROLL, PASS) = range(13)
KEYBOARD, KEYPAD_SHOWN, VISIBLE_ONLY, MAGNIFY, INVERT, BUSY, SLOW, NO_CURSOR = (
    1 << i for i in range(8))
DOWN, MOVE, UP = range(3)
FULL_SCREEN, NO_ZOOM, ZOOM = range(3)
EVERY_WRITE = 0xF0  # a pass after each field the step writes


def header(flags, width=16, height=16, hot=(3, 3), pixels=0x9C, mask=0x7E):
    return bytes([flags, width, height]) + struct.pack('>HH', *hot) + bytes([pixels, mask])


def step(kind, a=0, b=0, passes=0):
    """A step whose arguments are two 16-bit numbers, big-endian."""
    return bytes([kind | passes]) + struct.pack('>HH', a & 0xFFFF, b & 0xFFFF)


def flags(*bits):
    return step(TOGGLES, sum(bits) << 8)


def size(width, height, how=RESIZE):
    if how == RESIZE:
        return step(RESIZE, width, height)
    return step(SERVER_INIT, width, height) + step(SCALE_AND_FIT, 1)  # scaling off


def zoom(mode):
    return step(ZOOM_MODE, mode << 8)


def stylus(kind, x, y):
    return bytes([STYLUS, kind, x & 0xFF, x >> 8, y])


def drag_map(x, y, dx, dy):
    """A press held past the drag time, moved, and let go."""
    return (step(PASS) + stylus(DOWN, x, y) + step(TICKS, 600) + stylus(MOVE, x + dx, y + dy) +
            stylus(UP, x + dx, y + dy))


def every_mode(body):
    return b''.join(zoom(m) + body + step(PASS) for m in (FULL_SCREEN, NO_ZOOM, ZOOM))


SEEDS = {
    'widest-hires': header(HIRES) + size(16384, 240, SERVER_INIT) +
    every_mode(step(MAP_INSET, 0, 0)) + drag_map(300, 230, -200, -100),
    'widest-lores': header(0) + size(16384, 240) + every_mode(step(MAP_INSET, 1000, 1000)),
    'tallest-hires': header(HIRES) + size(320, 16384) +
    every_mode(step(MAP_INSET, -5, 300)) + stylus(DOWN, 310, 120) + stylus(UP, 310, 120),
    'tallest-lores': header(CURSOR8, 8, 30, (0, 29)) + size(320, 16384, SERVER_INIT) +
    every_mode(step(PAN, 0, 4000)),
    'largest-unscaled': header(HIRES) + size(3840, 2160, SERVER_INIT) +
    every_mode(step(PAN, 3000, 2000)) + stylus(DOWN, 318, 238) + step(EDGE_SCROLL) +
    stylus(UP, 318, 238),
    'largest-scaled': header(HIRES, pixels=0x20, mask=0xFF) + step(SERVER_INIT, 2560, 2048) +
    step(SCALE_AND_FIT, 1 << 8) + zoom(ZOOM) + flags(KEYBOARD) + step(PAN, 700, 900) +
    stylus(MOVE, 2, 120) + step(EDGE_SCROLL) + step(PASS) + stylus(MOVE, 160, 238) + step(EDGE_SCROLL),
    'refused-sizes': header(0) + size(1280, 1024) + zoom(NO_ZOOM) +
    step(SERVER_INIT, 0, 0) + step(PASS) + step(SERVER_INIT, 65535, 65535) + step(PASS) +
    step(SERVER_INIT, 100, 5000) + step(PASS) + step(SCALE_AND_FIT) + step(SERVER_INIT, 32767, 40) + step(PASS) +
    step(RESIZE, 319, 240),
    'torn-resize': header(HIRES | DISPLAY555) + size(320, 16384) + zoom(ZOOM) +
    step(RESIZE, 16384, 240, EVERY_WRITE) + step(RESIZE, 1280, 1024, EVERY_WRITE) +
    step(SERVER_INIT, 640, 2048, EVERY_WRITE) + step(SCALE_AND_FIT, 1, 0, EVERY_WRITE),
    'lens-and-cursor': header(HIRES, 40, 40, (39, 0), pixels=0x11, mask=0xFF) +
    size(1600, 800) + flags(MAGNIFY) + stylus(MOVE, 319, 239) + step(POINTER, 1599, 799) + step(PASS) +
    zoom(NO_ZOOM) + stylus(MOVE, 0, 0) + step(POINTER, -32768, 32767) + step(PASS) + zoom(ZOOM) +
    stylus(MOVE, 160, 5) + flags(MAGNIFY, INVERT, VISIBLE_ONLY, KEYBOARD),
    'keypad-edges': header(HIRES) + size(800, 600) + zoom(NO_ZOOM) +
    step(KEYPAD, -178, 0) + flags(KEYPAD_SHOWN, SLOW) + step(PASS) + step(KEYPAD, 632, 468) +
    step(TOGGLES, (KEYPAD_SHOWN | BUSY) << 8 | 5) + stylus(DOWN, 5, 5) + stylus(UP, 5, 5),
    'quarter-on-hires': header(HIRES | CURSOR8, 1, 200) + size(320, 240) +
    flags(KEYBOARD, NO_CURSOR) + step(PAN, 0, 100) + zoom(FULL_SCREEN) + stylus(DOWN, 20, 200),
}

if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for name, data in SEEDS.items():
        assert (len(data) - 9) % 5 == 0, name
        with open(os.path.join(sys.argv[1], name), 'wb') as f:
            f.write(data)

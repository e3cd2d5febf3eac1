// What the decoder tests share: server streams of rectangles, the rectangle
// loop run over them from a memory peer as the connection thread would in the
// middle of an update, and the FrameBuffer they are expected to leave.
#pragma once
#include "net/rfb_numbers.h"
#include "state/states.h"
#include "tests/support/fixture.h"

#include <cstdint>
#include <string>
#include <vector>

// A server byte stream with the rectangle-level pieces; Self is the test's own
// stream type, so that its additions chain with these.
template <typename Self> struct RectangleStream : Fixture {
    Self& self() { return static_cast<Self&>(*this); }
    Self& u8(uint8_t v) {
        Fixture::u8(v);
        return self();
    }
    Self& u16(uint16_t v) {
        Fixture::u16(v);
        return self();
    }
    Self& u32(uint32_t v) {
        Fixture::u32(v);
        return self();
    }
    Self& fill(size_t n, uint8_t v) {
        Fixture::fill(n, v);
        return self();
    }
    Self& append(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return self();
    }
    // A rectangle header: x, y, width, height (16 bits each), encoding (32 bits).
    Self& rect(int x, int y, int w, int h, int32_t encoding) {
        return u16(static_cast<uint16_t>(x))
            .u16(static_cast<uint16_t>(y))
            .u16(static_cast<uint16_t>(w))
            .u16(static_cast<uint16_t>(h))
            .u32(static_cast<uint32_t>(encoding));
    }
    // One client pixel: one byte, or two bytes low byte first.
    Self& pixel(int bpp, uint16_t v) {
        if (bpp == 1) return u8(static_cast<uint8_t>(v));
        return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8));
    }
    // Every stream ends its update with one: it parses only if the rectangle
    // before it consumed exactly its payload, and it writes nothing.
    Self& lastRect() { return rect(0, 0, 0, 0, pseudoEncodingLastRect); }
};

// What the sentinel fills beyond the frame.
constexpr uint16_t kSentinel = 0xA5A5;

// The device pixel a client pixel becomes through the colour tables.
uint16_t devicePixel(int bpp, uint16_t client);

// The whole FrameBuffer array: filled with a pattern inside the frame and the
// sentinel beyond it, and what it should hold once the rectangles are decoded.
// Expected writes outside the frame are dropped, which is what clipping means.
struct UpdateFrame {
    int width, height;
    std::vector<uint16_t> before, after;

    UpdateFrame(int w, int h);
    bool inside(int x, int y) const { return x >= 0 && x < width && y >= 0 && y < height; }
    void set(int x, int y, uint16_t v) {
        if (inside(x, y)) after[y * width + x] = v;
    }
    void fill(int x, int y, int w, int h, uint16_t v);
    // Empty when the FrameBuffer holds exactly `after`, else the first difference.
    std::string mismatch() const;
};

// A connection in receivingRectangles with a width x height frame buffer,
// reading `stream` from a memory peer that then closes. A new connection
// starts its decoders afresh, as a new socket does.
void openUpdate(const Fixture& stream, int width, int height, int bpp, bool newConnection = true);
// Runs the rectangle loop until the update ends (updateComplete) or the
// connection fails (dropped).
ConnectionState runUpdate();
// The low part of the pixel counter, and how far it has moved since `before`.
uint32_t pixelsReceived();
uint32_t pixelsSince(uint32_t before);
// The low part of the byte counter. The transport counts what it hands out,
// exactly once the link has ended.
uint32_t bytesReceived();

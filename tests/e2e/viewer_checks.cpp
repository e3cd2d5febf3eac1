#include "tests/e2e/viewer_checks.h"

#include "decode/frame_buffer.h"

#include <gtest/gtest.h>

#include <cmath>

bool connectViewer(Harness& h, uint16_t port, const ViewerSetup& v) {
    fillColourTables(v.display565);
    session.settings.encodingIndex = v.encodingIndex;
    session.settings.jpegQuality = v.jpegQuality;
    session.settings.copyRect = 0;
    session.settings.colour16 = v.colour16 ? 1 : 0;
    h.runMainLoop(true);
    h.startThread();
    h.connectTo(port, "", v.scalingOff);
    waitFor([&] { return isConnected(session.connectionState()) || h.errorsShown() > 0; });
    EXPECT_EQ(h.errorsShown(), 0) << h.lastError();
    return h.errorsShown() == 0 && isConnected(session.connectionState());
}

namespace {
uint32_t level(uint32_t rgb, int shift, int bits, Rounding rounding) {
    uint32_t v = (rgb >> shift) & 0xFF, max = (1u << bits) - 1;
    switch (rounding) {
    case Rounding::Nearest:
        return (v * max + 127) / 255;
    case Rounding::HalfUp:
        return (v * max + 128) / 255;
    case Rounding::Truncate:
        return v * max / 255;
    case Rounding::Shift:
        break;
    }
    return v >> (8 - bits);
}

uint32_t widen(uint32_t v, int bits) {
    return (v << (8 - bits) | v >> (2 * bits - 8)) & 0xFF;
}
} // namespace

const char* roundingName(Rounding r) {
    static const char* const names[] = {"nearest", "half up", "truncate", "shift"};
    return names[static_cast<int>(r)];
}

std::vector<uint16_t> clientDevicePixels(const ServerPicture& picture, bool colour16,
                                         Rounding rounding) {
    std::vector<uint16_t> out(picture.rgb.size());
    for (size_t i = 0; i < out.size(); ++i) {
        uint32_t v = picture.rgb[i];
        out[i] = colour16 ? colourTable16[level(v, 16, 5, rounding) << 11 |
                                          level(v, 8, 6, rounding) << 5 | level(v, 0, 5, rounding)]
                          : colourTable8[level(v, 16, 3, rounding) << 5 |
                                         level(v, 8, 2, rounding) << 3 | level(v, 0, 3, rounding)];
    }
    return out;
}

uint32_t deviceRgb(uint16_t pixel, bool display565) {
    int greenBits = display565 ? 6 : 5;
    uint32_t r = pixel >> (5 + greenBits) & 0x1F, g = pixel >> 5 & ((1u << greenBits) - 1),
             b = pixel & 0x1F;
    return widen(r, 5) << 16 | widen(g, greenBits) << 8 | widen(b, 5);
}

// The frame buffer has no lock by design: these read it while the connection
// thread may be writing, as the display does.
__attribute__((no_sanitize("thread"))) uint16_t frameBufferPixel(int x, int y, int width) {
    return FrameBuffer[y * width + x];
}

__attribute__((no_sanitize("thread"))) double
frameBufferPsnr(const std::vector<uint32_t>& reference, int width, int x, int y, int w, int h,
                bool display565) {
    double squares = 0;
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col) {
            uint32_t want = reference[static_cast<size_t>(row) * width + col];
            uint32_t got = deviceRgb(FrameBuffer[row * width + col], display565);
            for (int shift : {16, 8, 0}) {
                double d = static_cast<double>((got >> shift) & 0xFF) - ((want >> shift) & 0xFF);
                squares += d * d;
            }
        }
    double mse = squares / (3.0 * w * h);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

__attribute__((no_sanitize("thread"))) FrameDifference
compareFrameBufferOutside(const std::vector<uint16_t>& want, int width, int height, int x, int y,
                          int w, int h) {
    FrameDifference d;
    if (want.size() != static_cast<size_t>(width) * height ||
        want.size() > static_cast<size_t>(kFrameBufferPixels)) {
        d.count = -1;
        return d;
    }
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            if (col >= x && col < x + w && row >= y && row < y + h) continue;
            uint16_t got = FrameBuffer[row * width + col], wanted = want[row * width + col];
            if (got != wanted && d.count++ == 0) d = {1, col, row, got, wanted};
        }
    return d;
}

std::string describeDifference(const FrameDifference& d) {
    if (d.count < 0) return "the picture does not fit the frame buffer";
    char text[160];
    snprintf(text, sizeof text, "%lld pixels differ, the first at %d,%d: 0x%04x instead of 0x%04x",
             static_cast<long long>(d.count), d.x, d.y, d.got, d.want);
    return text;
}

// Pages are laid out on 320 x 240 whatever the device; on a hi-res device
// every page pixel is a 2 x 2 block of surface pixels. The primitives read
// the target once per call and write through it.
#pragma once
#include "display/screen_surface.h"
#include "state/session_state.h"

#include <cstdint>

constexpr int kPageWidth = 320, kPageHeight = 240;

struct PageSurface {
    uint16_t* pixels; // ScreenSurface
    int stride;       // deviceWidth, in surface pixels
    int scale;        // surface pixels per page pixel, each way: 1 or 2
    bool is565;       // the display's pixel format
};

inline PageSurface pageSurface() {
    return {ScreenSurface, session.deviceWidth(), session.hiRes() ? 2 : 1, display565()};
}

// The surface pixel at the top-left of page pixel (x, y)'s block.
inline uint16_t* pageAddress(const PageSurface& s, int x, int y) {
    return s.pixels + y * s.scale * s.stride + x * s.scale;
}

inline void putPagePixel(const PageSurface& s, int x, int y, uint16_t v) {
    uint16_t* p = pageAddress(s, x, y);
    p[0] = v;
    if (s.scale == 2) {
        p[1] = v;
        p[s.stride] = v;
        p[s.stride + 1] = v;
    }
}

// Calls f on every surface pixel of the page rectangle, in place.
template <typename F>
inline void forEachPagePixel(const PageSurface& s, int top, int left, int height, int width, F f) {
    int rows = height * s.scale, columns = width * s.scale;
    uint16_t* row = pageAddress(s, left, top);
    for (int y = 0; y < rows; ++y, row += s.stride)
        for (int x = 0; x < columns; ++x)
            row[x] = f(row[x]);
}

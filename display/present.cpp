// The surface to display memory: only pixels that changed since the last
// copy are written, since display memory is slow to write and never read.
#include "decode/jpeg.h"
#include "display/pixel_mix.h"
#include "display/screen_surface.h"
#include "display/view.h"
#include "platform/platform.h"
#include "state/session_state.h"

#include <algorithm>
#include <cstring>

namespace {
// Rows presented together: memory turned to portrait is written down its
// columns, a band's rows at a time, so that each write lands beside the last.
constexpr int kBandRows = 16;

// The first and one past the last column where the row differs from its shadow.
bool changedSpan(const uint16_t* row, const uint16_t* shadow, int left, int right, int* first,
                 int* last) {
    int a = left, b = right;
    while (a < b && row[a] == shadow[a])
        ++a;
    if (a == b) return false;
    while (row[b - 1] == shadow[b - 1])
        --b;
    *first = a;
    *last = b;
    return true;
}
} // namespace

bool PresentSurface(const SurfaceArea& area) {
    uint16_t* memory = platBeginDraw();
    if (!memory) return false;
    const int width = session.hiRes() ? 640 : 320, height = session.hiRes() ? 480 : 240;
    const SurfaceArea a = clipArea(area, width, height);
    const int32_t start = display.pixelStart, stepX = display.pixelStepX,
                  stepY = display.pixelStepY;
    const size_t rowBytes = static_cast<size_t>(a.right - a.left) * sizeof(uint16_t);
    SurfaceArea written;
    for (int bandTop = a.top; bandTop < a.bottom; bandTop += kBandRows) {
        const int bandBottom = std::min(bandTop + kBandRows, a.bottom);
        int rows[kBandRows], count = 0, first = a.right, last = a.left;
        for (int y = bandTop; y < bandBottom; ++y) {
            const uint16_t* row = &ScreenSurface[y * width];
            uint16_t* shadow = &display.shadowPicture[y * width];
            if (memcmp(row + a.left, shadow + a.left, rowBytes) == 0) continue;
            int from = 0, to = 0;
            changedSpan(row, shadow, a.left, a.right, &from, &to);
            first = std::min(first, from);
            last = std::max(last, to);
            rows[count++] = y;
            written = unite(written, SurfaceArea{from, y, to, y + 1});
        }
        // Within the changed columns every pixel is written: unchanged ones
        // are written as they were.
        if (stepX == 1) { // landscape memory: rows as they are
            for (int i = 0; i < count; ++i)
                memcpy(memory + start + rows[i] * stepY + first,
                       &ScreenSurface[rows[i] * width + first],
                       static_cast<size_t>(last - first) * sizeof(uint16_t));
        } else if (count == bandBottom - bandTop) { // every row: runs down the band
            const uint16_t* from = &ScreenSurface[bandTop * width];
            uint16_t* to = memory + start + bandTop * stepY;
            for (int x = first; x < last; ++x) {
                uint16_t* out = to + x * stepX;
                for (int i = 0; i < count; ++i)
                    out[i * stepY] = from[i * width + x];
            }
        } else {
            for (int x = first; x < last; ++x)
                for (int i = 0; i < count; ++i)
                    memory[start + x * stepX + rows[i] * stepY] =
                        ScreenSurface[rows[i] * width + x];
        }
        for (int i = 0; i < count; ++i)
            memcpy(&display.shadowPicture[rows[i] * width + first],
                   &ScreenSurface[rows[i] * width + first],
                   static_cast<size_t>(last - first) * sizeof(uint16_t));
    }
    platEndDraw(PlatArea{written.left, written.top, written.right - written.left,
                         written.bottom - written.top});
    return !written.empty();
}

void ClearSurface() {
    std::fill_n(ScreenSurface, session.deviceWidth() * session.deviceHeight(), 0);
}

namespace {
// The last picture shown, as the surface holds it: the pages redraw their
// backdrop on every pass that draws them, and decoding it is most of a page.
struct ShownPicture {
    const uint8_t* data = nullptr;
    bool hiRes = false, colour565 = false;
    uint16_t pixels[kSurfacePixels];
};
ShownPicture shownPicture;

bool decodePicture(const uint8_t* data, uint32_t length) {
    if (!data || DecodeJpegPicture(data, length, ScreenSurface, 640, 480) != 0) return false;
    if (session.hiRes()) return true;
    // Halve in place: output pixel i never lies past the input pixels it reads.
    const PixelFormat16& f = pixelFormat(display565());
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint16_t* p = &ScreenSurface[2 * y * 640 + 2 * x];
            ScreenSurface[y * 320 + x] = mean4(p[0], p[1], p[640], p[641], f);
        }
    return true;
}
} // namespace

bool ShowPicture(const uint8_t* data, uint32_t length) {
    ShownPicture& shown = shownPicture;
    const bool hiRes = session.hiRes() != 0, colour565 = display565();
    const size_t bytes = static_cast<size_t>(hiRes ? 640 * 480 : 320 * 240) * sizeof(uint16_t);
    if (data && shown.data == data && shown.hiRes == hiRes && shown.colour565 == colour565) {
        memcpy(ScreenSurface, shown.pixels, bytes);
        return true;
    }
    shown.data = nullptr;
    if (!decodePicture(data, length)) return false;
    memcpy(shown.pixels, ScreenSurface, bytes);
    shown.data = data;
    shown.hiRes = hiRes;
    shown.colour565 = colour565;
    return true;
}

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

bool PresentSurface(const SurfaceArea& area) {
    uint16_t* memory = platBeginDraw();
    if (!memory) return false;
    const int width = session.hiRes() ? 640 : 320, height = session.hiRes() ? 480 : 240;
    const SurfaceArea a = clipArea(area, width, height);
    const int32_t start = display.pixelStart, stepX = display.pixelStepX,
                  stepY = display.pixelStepY;
    const size_t rowBytes = static_cast<size_t>(a.right - a.left) * sizeof(uint16_t);
    SurfaceArea written;
    for (int y = a.top; y < a.bottom; ++y) {
        const uint16_t* row = &ScreenSurface[y * width];
        uint16_t* shadow = &display.shadowPicture[y * width];
        if (memcmp(row + a.left, shadow + a.left, rowBytes) == 0) continue;
        int first = a.right, last = a.left;
        for (int x = a.left; x < a.right; ++x) {
            if (row[x] == shadow[x]) continue;
            shadow[x] = row[x];
            memory[start + x * stepX + y * stepY] = row[x];
            first = std::min(first, x);
            last = x;
        }
        written = unite(written, SurfaceArea{first, y, last + 1, y + 1});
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

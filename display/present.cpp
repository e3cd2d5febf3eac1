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

void PresentSurface() {
    uint16_t* memory = platBeginDraw();
    if (!memory) return;
    const int width = session.hiRes() ? 640 : 320, height = session.hiRes() ? 480 : 240;
    const int32_t start = display.pixelStart, stepX = display.pixelStepX,
                  stepY = display.pixelStepY;
    constexpr int kRun = 4; // pixels compared at once: most rows and runs have not changed
    for (int y = 0; y < height; ++y) {
        const uint16_t* row = &ScreenSurface[y * width];
        uint16_t* shadow = &display.shadowPicture[y * width];
        if (memcmp(row, shadow, static_cast<size_t>(width) * sizeof(uint16_t)) == 0) continue;
        for (int x = 0; x < width; x += kRun) {
            if (memcmp(row + x, shadow + x, kRun * sizeof(uint16_t)) == 0) continue;
            for (int i = x; i < x + kRun; ++i) {
                if (row[i] == shadow[i]) continue;
                shadow[i] = row[i];
                memory[start + i * stepX + y * stepY] = row[i];
            }
        }
    }
    platEndDraw();
}

void ClearSurface() {
    std::fill_n(ScreenSurface, session.deviceWidth() * session.deviceHeight(), 0);
}

bool ShowPicture(const uint8_t* data, uint32_t length) {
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

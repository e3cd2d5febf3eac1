// Display memory shaped like the handheld's, and its showing in the window:
// the memory is read back through the picture's layout, so the window shows
// the landscape picture that a person holding the device would see.
#include "platform/sdl/sdl_internal.h"

#include <cstring>

namespace {
constexpr int kMemoryPixels = 640 * 480;
// A main loop presents every pass; the window is refreshed at most this often.
constexpr uint32_t kShowingIntervalMs = 15;

struct SdlDisplay {
    bool open = false;
    bool suspended = false;
    bool pending = false; // memory was drawn since the window last showed it
    uint32_t lastShowing = 0;
    uint16_t memory[kMemoryPixels];
    uint16_t picture[kMemoryPixels]; // the memory un-turned, rows of the picture's width
};
SdlDisplay display;

void unturnMemory() {
    const SdlLayout layout = sdlMemoryLayout();
    const int width = sdlPictureWidth(), height = sdlPictureHeight();
    for (int y = 0; y < height; ++y) {
        const uint16_t* from = display.memory + layout.start + y * layout.stepY;
        uint16_t* to = display.picture + y * width;
        for (int x = 0; x < width; ++x)
            to[x] = from[x * layout.stepX];
    }
}
} // namespace

int platOpenDisplay() {
    if (!sdlWindow.window) return -1;
    memset(display.memory, 0, sizeof display.memory);
    display.open = true;
    display.suspended = false;
    display.pending = true;
    return 0;
}

void platCloseDisplay() {
    display.open = false;
}

void platSuspendDisplay() {
    display.suspended = true;
}

void platResumeDisplay() {
    display.suspended = false;
    display.pending = true; // whatever covered the window is gone
}

uint16_t* platBeginDraw() {
    if (!display.open || display.suspended) return nullptr;
    return display.memory;
}

void platEndDraw() {
    display.pending = true;
    sdlShowPictureIfDue();
}

void sdlShowPicture() {
    SdlWindow& w = sdlWindow;
    if (!w.renderer || !w.texture) return;
    unturnMemory();
    SDL_UpdateTexture(w.texture, nullptr, display.picture,
                      sdlPictureWidth() * static_cast<int>(sizeof display.picture[0]));
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    SDL_RenderPresent(w.renderer);
    display.pending = false;
    display.lastShowing = SDL_GetTicks();
}

void sdlShowPictureIfDue() {
    if (display.pending && sdlMsUntilShowing(1) == 0) sdlShowPicture();
}

uint32_t sdlMsUntilShowing(uint32_t limit) {
    if (!display.pending) return limit;
    uint32_t since = SDL_GetTicks() - display.lastShowing;
    uint32_t left = since >= kShowingIntervalMs ? 0 : kShowingIntervalMs - since;
    return left < limit ? left : limit;
}

uint32_t platReadScreenPixel(int x, int y) {
    // The window system's screen runs as the memory does; a hi-res screen is
    // seen at half size, as legacy programs see it.
    PlatDisplayProperties p;
    platDisplayProperties(&p);
    const int unit = sdlDevice.hiRes ? 2 : 1;
    const int column = x * unit, row = y * unit;
    if (column < 0 || row < 0 || column >= p.width || row >= p.height) return 0;
    const uint16_t v = display.memory[row * (p.yPitch / 2) + column * (p.xPitch / 2)];
    uint32_t r, g, b;
    if (sdlDevice.colour565) {
        r = (v >> 11) << 3;
        g = ((v >> 5) & 0x3F) << 2;
    } else {
        r = ((v >> 10) & 0x1F) << 3;
        g = ((v >> 5) & 0x1F) << 3;
    }
    b = (v & 0x1F) << 3;
    return b << 16 | g << 8 | r;
}

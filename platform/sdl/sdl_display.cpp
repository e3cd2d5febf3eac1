// Display memory shaped like the handheld's, and its showing in the window:
// the memory is read back through the picture's layout, so the window shows
// the landscape picture that a person holding the device would see.
//
// The window is shown through its own surface (shared memory on X11), with
// no renderer: only the area the core says it wrote is converted, magnified
// by whole pixels and sent to the window system. A renderer would scale the
// whole window on every showing and, where GL is emulated in software, cost
// more than the rest of the program together.
#include "platform/sdl/sdl_internal.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kMemoryPixels = 640 * 480;
// A main loop presents every pass; the window is refreshed at most this often.
constexpr uint32_t kShowingIntervalMs = 15;
constexpr int kDevicePixelValues = 65536;

struct Area {
    int left = 0, top = 0, right = 0, bottom = 0; // picture pixels, right and bottom exclusive
    bool empty() const { return right <= left || bottom <= top; }
};

Area unite(const Area& a, const Area& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

struct SdlDisplay {
    bool open = false;
    bool suspended = false;
    Area pending; // drawn since the window last showed it
    uint32_t lastShowing = 0;
    uint16_t memory[kMemoryPixels];
    // Device pixel to the window surface's pixel, for the format it was made for.
    uint32_t surfacePixel[kDevicePixelValues];
    uint32_t tableFormat = SDL_PIXELFORMAT_UNKNOWN;
    bool table565 = false;
};
SdlDisplay display;

Area wholePicture() {
    return {0, 0, sdlPictureWidth(), sdlPictureHeight()};
}

// A channel of `bits` bits to 8, its high bits repeated below.
uint8_t widen(uint32_t value, int bits) {
    return static_cast<uint8_t>(value << (8 - bits) | value >> (2 * bits - 8));
}

void fillSurfaceTable(const SDL_PixelFormat* format) {
    const bool is565 = sdlDevice.colour565;
    if (display.tableFormat == format->format && display.table565 == is565) return;
    for (uint32_t v = 0; v < kDevicePixelValues; ++v) {
        const uint8_t r = is565 ? widen(v >> 11, 5) : widen(v >> 10 & 0x1F, 5);
        const uint8_t g = is565 ? widen(v >> 5 & 0x3F, 6) : widen(v >> 5 & 0x1F, 5);
        display.surfacePixel[v] = SDL_MapRGB(format, r, g, widen(v & 0x1F, 5));
    }
    display.tableFormat = format->format;
    display.table565 = is565;
}

// The area of the memory, through the layout, into the surface: each picture
// pixel a square of scale x scale surface pixels.
template <typename Pixel> void convertArea(SDL_Surface* surface, const Area& a, int scale) {
    const SdlLayout layout = sdlMemoryLayout();
    for (int y = a.top; y < a.bottom; ++y) {
        const uint16_t* from = display.memory + layout.start + y * layout.stepY;
        auto* first = reinterpret_cast<Pixel*>(static_cast<uint8_t*>(surface->pixels) +
                                               static_cast<ptrdiff_t>(y) * scale * surface->pitch);
        Pixel* out = first + a.left * scale;
        for (int x = a.left; x < a.right; ++x) {
            const Pixel p = static_cast<Pixel>(display.surfacePixel[from[x * layout.stepX]]);
            for (int i = 0; i < scale; ++i)
                *out++ = p;
        }
        const size_t rowBytes = static_cast<size_t>(a.right - a.left) * scale * sizeof(Pixel);
        for (int i = 1; i < scale; ++i)
            memcpy(reinterpret_cast<uint8_t*>(first + a.left * scale) + i * surface->pitch,
                   first + a.left * scale, rowBytes);
    }
}

void showArea(const Area& a) {
    SdlWindow& w = sdlWindow;
    SDL_Surface* surface = w.window ? SDL_GetWindowSurface(w.window) : nullptr;
    if (!surface || a.empty()) return;
    const int scale = w.scale;
    // The surface is the window's size: a window the system made smaller shows less.
    const Area c{a.left, a.top, std::min(a.right, surface->w / scale),
                 std::min(a.bottom, surface->h / scale)};
    if (c.empty()) return;
    fillSurfaceTable(surface->format);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    switch (surface->format->BytesPerPixel) {
    case 4:
        convertArea<uint32_t>(surface, c, scale);
        break;
    case 2:
        convertArea<uint16_t>(surface, c, scale);
        break;
    default:
        break; // no desktop of today runs at 8 or 24 bits a pixel
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    const SDL_Rect rect{c.left * scale, c.top * scale, (c.right - c.left) * scale,
                        (c.bottom - c.top) * scale};
    SDL_UpdateWindowSurfaceRects(w.window, &rect, 1);
}
} // namespace

int platOpenDisplay() {
    if (!sdlWindow.window) return -1;
    memset(display.memory, 0, sizeof display.memory);
    display.open = true;
    display.suspended = false;
    display.pending = wholePicture();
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
    display.pending = wholePicture(); // whatever covered the window is gone
}

uint16_t* platBeginDraw() {
    if (!display.open || display.suspended) return nullptr;
    return display.memory;
}

void platEndDraw(const PlatArea& written) {
    const Area a{written.left, written.top, written.left + written.width,
                 written.top + written.height};
    const Area whole = wholePicture();
    display.pending = unite(display.pending,
                            Area{std::max(a.left, 0), std::max(a.top, 0),
                                 std::min(a.right, whole.right), std::min(a.bottom, whole.bottom)});
    sdlShowPictureIfDue();
}

void sdlShowPicture(bool whole) {
    showArea(whole ? wholePicture() : display.pending);
    display.pending = {};
    display.lastShowing = SDL_GetTicks();
}

void sdlShowPictureIfDue() {
    if (!display.pending.empty() && sdlMsUntilShowing(1) == 0) sdlShowPicture(false);
}

uint32_t sdlMsUntilShowing(uint32_t limit) {
    if (display.pending.empty()) return limit;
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

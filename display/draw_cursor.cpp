// The remote cursor: the server's picture with a black outline at the start
// of its opaque runs, or the built-in arrow for a moment after input.
#include "decode/cursor_shape.h"
#include "display/screen_surface.h"
#include "display/view.h"
#include "input/input_state.h"
#include "platform/platform.h"
#include "resources/pictures.h"
#include "state/session_state.h"

#include <algorithm>

namespace {
constexpr uint32_t kArrowShownMs = 500;
constexpr int kArrowWidth = 12, kArrowHeight = 21;
constexpr uint16_t kArrowFill = 0xFFE0; // yellow, whatever the format

// The picture is written by the connection thread while it is drawn; a torn
// cursor lasts one pass, as a torn frame-buffer area does.
__attribute__((no_sanitize("thread"))) void drawServerCursor(int x, int y, CursorKind kind) {
    const int width = cursorShape.cursorWidth, height = cursorShape.cursorHeight;
    const int dw = session.deviceWidth(), dh = session.deviceHeight();
    if (width * height > kCursorMaxPixels) return;
    const int maskRow = (width + 7) / 8;
    const int left = x - cursorShape.cursorHotX, top = y - cursorShape.cursorHotY;
    const int firstColumn = std::max(0, -left), lastColumn = std::min(width, dw - left);
    const int firstRow = std::max(0, -top), lastRow = std::min(height, dh - top);
    for (int r = firstRow; r < lastRow; ++r) {
        uint16_t* row = &ScreenSurface[(top + r) * dw];
        const uint16_t* pixels = &cursorShape.cursorPixels[r * width];
        const uint8_t* mask = &cursorShape.cursorMask[r * maskRow];
        bool outline = false;
        for (int c = firstColumn; c < lastColumn; ++c) {
            const bool masked = (mask[c >> 3] >> (7 - (c & 7))) & 1;
            if (masked && (kind == CursorKind::masked || pixels[c] != 0)) {
                row[left + c] = pixels[c];
                if (!outline) {
                    outline = true;
                    if (c > firstColumn) row[left + c - 1] = 0;
                }
            } else if (kind == CursorKind::opaque && outline) {
                row[left + c] = 0;
                outline = false;
            }
        }
    }
}

void drawArrow(int x, int y) {
    if (!PointerArrow) return;
    const int dw = session.deviceWidth(), dh = session.deviceHeight();
    for (int r = std::max(0, -y); r < kArrowHeight && y + r < dh; ++r)
        for (int c = std::max(0, -x); c < kArrowWidth && x + c < dw; ++c) {
            const uint8_t v = PointerArrow[r * kArrowWidth + c];
            if (v != 0) ScreenSurface[(y + r) * dw + x + c] = v == 255 ? kArrowFill : 0;
        }
}
} // namespace

namespace {
bool serverCursor(CursorKind kind) {
    return kind == CursorKind::masked || kind == CursorKind::opaque;
}
} // namespace

bool arrowShown() {
    return !serverCursor(session.cursorKind()) && platTicks() - input.lastInputTick < kArrowShownMs;
}

void DrawCursor(int x, int y) {
    const CursorKind kind = session.cursorKind();
    if (serverCursor(kind)) {
        drawServerCursor(x, y, kind);
    } else if (arrowShown()) {
        drawArrow(x, y);
    }
}

// The picture's size may be torn as the picture is: the new picture's mark
// makes the next pass a whole one.
__attribute__((no_sanitize("thread"))) SurfaceArea cursorArea(int x, int y) {
    if (!serverCursor(session.cursorKind())) return {x, y, x + kArrowWidth, y + kArrowHeight};
    // The outline may sit one pixel left of the picture.
    const int left = x - cursorShape.cursorHotX, top = y - cursorShape.cursorHotY;
    return {left - 1, top, left + cursorShape.cursorWidth, top + cursorShape.cursorHeight};
}

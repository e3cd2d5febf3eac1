// The desktop's clipboard through SDL (on X11 the CLIPBOARD selection, which
// SDL serves from the window's event loop while the program owns it).
#include "platform/sdl/sdl_internal.h"

#include <algorithm>
#include <climits>
#include <cstring>

int platSetClipboardText(const char* text) {
    if (!sdlWindow.window) return -1; // SDL's video, which owns the clipboard, is not up
    return SDL_SetClipboardText(text) == 0 ? 0 : -1;
}

int platGetClipboardText(char* buffer, int size) {
    if (size <= 0) return -1;
    buffer[0] = '\0';
    if (!sdlWindow.window) return -1;
    // SDL hands over a copy of its own, empty when there is no text or the
    // owner did not answer.
    char* text = SDL_GetClipboardText();
    if (!text) return -1;
    const size_t length = strlen(text);
    const size_t copied = std::min(length, static_cast<size_t>(size - 1));
    memcpy(buffer, text, copied);
    buffer[copied] = '\0';
    SDL_free(text);
    return static_cast<int>(std::min(length, static_cast<size_t>(INT_MAX)));
}

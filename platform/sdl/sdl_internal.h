// What the SDL platform's files share: the emulated device, the window and the
// queue of platform events.
#pragma once
#include "platform/platform.h"

#include <SDL.h>

// The handheld being emulated, chosen by platInit.
struct SdlDevice {
    bool hiRes = false;
    bool colour565 = true;
    bool landscapeMemory = false;
    bool stderrMessages = false; // message boxes go to stderr instead
    int scale = 0;               // window pixels per picture pixel; 0: suits the desktop
};
extern SdlDevice sdlDevice;

// The picture as the user sees it: 320 x 240, or 640 x 480 on hi-res devices.
int sdlPictureWidth();
int sdlPictureHeight();
// Where picture pixel (x, y) lies in display memory, in pixels: start + x * stepX + y * stepY.
struct SdlLayout {
    int start, stepX, stepY;
};
SdlLayout sdlMemoryLayout();
// The raw stylus position (the device held upright) of a window position.
void sdlRawPosition(int windowX, int windowY, int* rawX, int* rawY);

struct SdlWindow {
    SDL_Window* window = nullptr;
    int scale = 1;
    bool hidden = false; // hidden or minimised, as the core was last told
};
extern SdlWindow sdlWindow;

// Adds an event for platNextEvent; any thread.
void sdlQueueEvent(const PlatEvent& event);

// Display memory to the window: now (what was drawn since the last showing,
// or the whole picture), or once the last showing is old enough.
void sdlShowPicture(bool whole);
void sdlShowPictureIfDue();
// Milliseconds until a pending showing is due; `limit` when none is pending.
uint32_t sdlMsUntilShowing(uint32_t limit);

// Hardware buttons, typed keys and the stylus; false when the event is none of them.
bool sdlTranslateInput(const SDL_Event& event);

// Brings the window to the front for every request a second instance has sent.
void sdlServeInstanceRequests();
void sdlStopInstanceListener();

// Lets go of the sound device before SDL shuts down.
void sdlCloseSound();

// A modal message box is up: a close signal then ends the process at once.
void sdlSetModalBoxShown(bool shown);

// The SDL2 platform: the program in a desktop window that emulates the
// handheld it was written for.
//
// Display memory is laid out as the real device's: portrait by default
// (240 x 320, or 480 x 640 hi-res; landscape 320 x 240 / 640 x 480 as an
// option), 5-6-5 or 5-5-5, and described by platDisplayProperties (and
// platRawFrameBuffer on hi-res) as the device would, so the core's pixelStart
// and steps really turn the picture. The window shows the landscape picture:
// it reads memory back through the same layout (picture (x, y) is memory row
// W - 1 - x, column y over portrait memory), magnified by a whole number.
//
// The mouse is the stylus and reports raw positions of the device held
// upright (240 x 320 page units), which the core turns back into the page
// position under the mouse. A few keys are the hardware buttons (arrows the
// joypad, Return its centre, F1..F6 the application buttons); every other key
// arrives as an X keysym. Everything else comes from the POSIX layer.
#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_platform.h"

#include <SDL_syswm.h>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

SdlWindow sdlWindow;

namespace {
constexpr int kQueueCapacity = 256;
// platNextEvent waits in slices, to answer a second instance and posted events.
constexpr uint32_t kWaitSliceMs = 50;

// The desktop's ways to end a program: a logout's SIGTERM, Ctrl-C, a closed terminal.
constexpr int kCloseSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Lock-free atomics: safe in a handler, and on whichever thread it runs.
std::atomic<bool> closeSignalled{false};
std::atomic<bool> modalBoxShown{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Only async-signal-safe work: a mark that platNextEvent turns into a close
// request. A message box runs SDL's own loop, which no request reaches; boxes
// come only before the connection thread starts, with nothing to close or
// write yet, so the process ends there as the box's OK would have ended it.
void onCloseSignal(int) {
    if (modalBoxShown) _exit(0);
    closeSignalled = true;
}

// SDL shows a box on X11 from a forked process of its own: one that outlived
// this one would keep the box up and the single-instance socket taken.
pid_t boxParent = 0;
void boxProcessFollowsParent() {
    if (!modalBoxShown) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != boxParent) _exit(0); // the parent ended before it could say
}

// In place of SDL's own handlers, which only queue a quit that a box never sees.
// A signal the program was started ignoring (nohup) stays ignored.
void catchCloseSignals() {
    static bool forksFollowed = false;
    if (!forksFollowed) pthread_atfork(nullptr, nullptr, boxProcessFollowsParent);
    forksFollowed = true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = onCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kCloseSignals) {
        struct sigaction old {};
        if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(number, &action, nullptr);
    }
}

struct EventQueue {
    std::mutex lock;
    int head = 0, count = 0;
    PlatEvent events[kQueueCapacity];
};
EventQueue queue;

bool takeQueued(PlatEvent* event) {
    std::lock_guard<std::mutex> hold(queue.lock);
    if (queue.count == 0) return false;
    *event = queue.events[queue.head];
    queue.head = (queue.head + 1) % kQueueCapacity;
    --queue.count;
    return true;
}

void queueOfType(int32_t type, int32_t code) {
    PlatEvent e{};
    e.type = type;
    e.code = code;
    sdlQueueEvent(e);
}

// The largest whole magnification that leaves a tenth of the desktop free,
// up to 3 for lo-res and 2 for hi-res pictures.
int chooseScale() {
    if (sdlDevice.scale > 0) return sdlDevice.scale;
    const int largest = sdlDevice.hiRes ? 2 : 3;
    SDL_Rect desk;
    if (SDL_GetDisplayUsableBounds(0, &desk) != 0) return sdlDevice.hiRes ? 1 : 2;
    int scale = std::min(desk.w * 9 / 10 / sdlPictureWidth(), desk.h * 9 / 10 / sdlPictureHeight());
    return SDL_clamp(scale, 1, largest);
}

void closeWindow() {
    SdlWindow& w = sdlWindow;
    if (w.window) SDL_DestroyWindow(w.window); // and its surface
    w = {};
}

// Whether the window can be seen, told to the core only when it changes.
void seen(bool inSight) {
    if (sdlWindow.hidden != inSight) return;
    sdlWindow.hidden = !inSight;
    queueOfType(inSight ? kEventShown : kEventHidden, 0);
}

void translateWindowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        queueOfType(kEventFocusGained, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        queueOfType(kEventFocusLost, 0);
        break;
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
        seen(false);
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        seen(true);
        break;
    case SDL_WINDOWEVENT_EXPOSED: // also where a desktop restores without saying so
        seen(true);
        sdlShowPicture(true);
        break;
    default:
        break;
    }
}

void translate(const SDL_Event& event) {
    if (sdlTranslateInput(event)) return;
    if (event.type == SDL_QUIT) queueOfType(kEventClose, 0); // the close button
    if (event.type == SDL_WINDOWEVENT) translateWindowEvent(event.window);
}
} // namespace

void sdlQueueEvent(const PlatEvent& event) {
    std::lock_guard<std::mutex> hold(queue.lock);
    if (queue.count == kQueueCapacity) return; // a reader this far behind loses the newest
    queue.events[(queue.head + queue.count) % kQueueCapacity] = event;
    ++queue.count;
}

int platCreateWindow(const char* windowClass, const char* title) {
    if (sdlWindow.window) return 0;
    setenv("SDL_VIDEO_X11_WMCLASS", windowClass, 0);
    // The window's surface in plain shared memory: without this, SDL tries a
    // GL context first to decide, and may show the surface through GL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    catchCloseSignals();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "No window: %s\n", SDL_GetError());
        return -1;
    }
    SdlWindow& w = sdlWindow;
    w.scale = chooseScale();
    w.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                sdlPictureWidth() * w.scale, sdlPictureHeight() * w.scale, 0);
    if (!w.window || !SDL_GetWindowSurface(w.window)) {
        fprintf(stderr, "No window: %s\n", SDL_GetError());
        closeWindow();
        SDL_Quit();
        return -1;
    }
    sdlShowPicture(true);
    return 0;
}

void platDestroyWindow(int32_t exitCode) {
    sdlStopInstanceListener();
    platCloseDisplay();
    closeWindow();
    sdlCloseSound();
    SDL_Quit();
    queueOfType(kEventQuit, exitCode);
}

void platPostClose() {
    queueOfType(kEventClose, 0);
}

bool platNextEvent(PlatEvent* event, uint32_t waitMs) {
    const uint32_t start = SDL_GetTicks();
    for (bool first = true;; first = false) {
        if (closeSignalled.exchange(false)) queueOfType(kEventClose, 0);
        if (takeQueued(event)) return true;
        const uint32_t waited = SDL_GetTicks() - start;
        if (!first && waited >= waitMs) return false;
        uint32_t slice = std::min(waitMs - std::min(waited, waitMs), kWaitSliceMs);
        sdlServeInstanceRequests();
        if (!sdlWindow.window) {
            if (slice) SDL_Delay(slice);
            continue;
        }
        sdlShowPictureIfDue();
        slice = sdlMsUntilShowing(slice);
        SDL_Event e;
        if (slice ? SDL_WaitEventTimeout(&e, static_cast<int>(slice)) : SDL_PollEvent(&e))
            translate(e);
    }
}

unsigned long sdlX11Window() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdlWindow.window || !SDL_GetWindowWMInfo(sdlWindow.window, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

int sdlScale() {
    return sdlWindow.scale;
}

void sdlSetModalBoxShown(bool shown) {
    boxParent = getpid();
    modalBoxShown = shown;
}

void sdlShowNow() {
    sdlShowPicture(true);
}

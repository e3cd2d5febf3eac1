// One instance per user, desktop and window: the first holds an abstract Unix
// socket named after the user, the X display, the window class and the title;
// a second one finds it taken, asks the first to come to the front, and ends.
#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_platform.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr char kFrontRequest[] = "front";
constexpr int kRequestWaitMs = 500;

int listener = -1;
int raiseRequests = 0;

socklen_t instanceAddress(sockaddr_un* to, const char* windowClass, const char* title) {
    memset(to, 0, sizeof *to);
    to->sun_family = AF_UNIX;
    // sun_path[0] stays 0: an abstract name, gone with the process that holds it.
    const char* desktop = getenv("DISPLAY");
    int n = snprintf(to->sun_path + 1, sizeof to->sun_path - 1, "kestrel/%u/%s/%s/%s",
                     static_cast<unsigned>(getuid()), desktop ? desktop : "", windowClass, title);
    size_t length = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof to->sun_path - 2);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

void raiseWindow() {
    ++raiseRequests;
    if (!sdlWindow.window) return;
    SDL_ShowWindow(sdlWindow.window);
    SDL_RestoreWindow(sdlWindow.window);
    SDL_RaiseWindow(sdlWindow.window);
    SDL_SetWindowInputFocus(sdlWindow.window);
}
} // namespace

bool platOtherInstanceRunning(const char* windowClass, const char* title) {
    sockaddr_un address;
    socklen_t length = instanceAddress(&address, windowClass, title);
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    if (connect(probe, reinterpret_cast<sockaddr*>(&address), length) == 0) {
        ssize_t sent = send(probe, kFrontRequest, sizeof kFrontRequest - 1, MSG_NOSIGNAL);
        close(probe);
        return sent > 0;
    }
    close(probe);
    sdlStopInstanceListener();
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) return false;
    // A failed bind means the other instance is just going away: run anyway.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener, 4) != 0)
        sdlStopInstanceListener();
    return false;
}

void sdlServeInstanceRequests() {
    if (listener < 0) return;
    for (;;) {
        int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;
        // The peer sends its request right after connecting; don't wait long for it.
        timeval wait{0, kRequestWaitMs * 1000};
        setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char request[sizeof kFrontRequest] = {};
        ssize_t got = recv(peer, request, sizeof request - 1, MSG_WAITALL);
        close(peer);
        if (got > 0 && strcmp(request, kFrontRequest) == 0) raiseWindow();
    }
}

void sdlStopInstanceListener() {
    if (listener >= 0) close(listener);
    listener = -1;
}

int sdlRaiseRequests() {
    return raiseRequests;
}

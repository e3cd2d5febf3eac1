// The window side of the headless platform: events a test posts, message
// boxes and alerts it can count, and failures it can arrange for start-up.
#include "platform/headless/headless.h"
#include "platform/platform.h"

#include <cstring>
#include <mutex>

namespace {
constexpr int kQueueSize = 1024;

struct HeadlessWindow {
    std::mutex lock; // tests may post from their own thread
    PlatEvent queue[kQueueSize];
    int head = 0, count = 0;
    bool otherInstance = false;
    int broughtToFront = 0;
    HeadlessFailure failure = HeadlessFailure::None;
    int messageBoxes = 0;
    char lastMessage[256] = {}, lastTitle[64] = {};
    int alerts = 0;
    bool windowOpen = false;
};
HeadlessWindow window;

void push(const PlatEvent& e) {
    std::lock_guard<std::mutex> hold(window.lock);
    if (window.count == kQueueSize) return;
    window.queue[(window.head + window.count++) % kQueueSize] = e;
}
} // namespace

void headlessPostEvent(const PlatEvent& event) {
    push(event);
}

void headlessResetWindow() {
    std::lock_guard<std::mutex> hold(window.lock);
    window.head = window.count = 0;
    window.otherInstance = false;
    window.broughtToFront = 0;
    window.failure = HeadlessFailure::None;
    window.messageBoxes = window.alerts = 0;
    window.lastMessage[0] = window.lastTitle[0] = '\0';
    window.windowOpen = false;
}

void headlessSetOtherInstance(bool running) {
    window.otherInstance = running;
}
int headlessBroughtToFront() {
    return window.broughtToFront;
}
void headlessSetFailure(HeadlessFailure failure) {
    window.failure = failure;
}
int headlessMessageBoxes() {
    return window.messageBoxes;
}
const char* headlessLastMessage() {
    return window.lastMessage;
}
const char* headlessLastTitle() {
    return window.lastTitle;
}
int headlessAlerts() {
    return window.alerts;
}
bool headlessWindowOpen() {
    return window.windowOpen;
}

int platInit(const PlatDeviceOptions&) {
    return 0;
}

bool platOtherInstanceRunning(const char*, const char*) {
    if (window.otherInstance) ++window.broughtToFront;
    return window.otherInstance;
}

int platCreateWindow(const char*, const char*) {
    if (window.failure == HeadlessFailure::Window) return -1;
    window.windowOpen = true;
    return 0;
}

int platOpenDisplay() {
    return window.failure == HeadlessFailure::Display ? -1 : 0;
}
void platCloseDisplay() {}

void platSuspendDisplay() {
    headlessSetDisplayAvailable(false);
}
void platResumeDisplay() {
    headlessSetDisplayAvailable(true);
}

int platOpenInput(PlatKeyList* keys) {
    if (window.failure == HeadlessFailure::Input) return -1;
    *keys = headlessKeyList;
    return 0;
}
void platCloseInput() {}

bool platNextEvent(PlatEvent* event, uint32_t) {
    std::lock_guard<std::mutex> hold(window.lock);
    if (window.count == 0) return false;
    *event = window.queue[window.head];
    window.head = (window.head + 1) % kQueueSize;
    --window.count;
    return true;
}

void platPostClose() {
    push(PlatEvent{kEventClose, 0, 0, 0, 0, false, 0});
}

void platDestroyWindow(int32_t exitCode) {
    window.windowOpen = false;
    push(PlatEvent{kEventQuit, 0, 0, 0, 0, false, exitCode});
}

void platMessageBox(const char* text, const char* title) {
    ++window.messageBoxes;
    strncpy(window.lastMessage, text, sizeof window.lastMessage - 1);
    strncpy(window.lastTitle, title, sizeof window.lastTitle - 1);
}

void platAlert() {
    ++window.alerts;
}

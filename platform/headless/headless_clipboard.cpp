// The headless platform's clipboard: a fixed buffer in memory.
#include "platform/headless/headless.h"
#include "platform/platform.h"

#include <cstring>
#include <mutex>

namespace {
struct HeadlessClipboard {
    std::mutex lock; // tests may set it from their own thread
    char text[kHeadlessClipboardSize] = {};
    int length = 0;
    int sets = 0;
};
HeadlessClipboard clipboard;

int store(const char* text) {
    const size_t length = strlen(text);
    if (length >= sizeof clipboard.text) return -1;
    memcpy(clipboard.text, text, length + 1);
    clipboard.length = static_cast<int>(length);
    return 0;
}
} // namespace

void headlessSetClipboard(const char* text) {
    std::lock_guard<std::mutex> hold(clipboard.lock);
    store(text);
}

const char* headlessClipboard() {
    return clipboard.text;
}

int headlessClipboardSets() {
    std::lock_guard<std::mutex> hold(clipboard.lock);
    return clipboard.sets;
}

void headlessResetClipboard() {
    std::lock_guard<std::mutex> hold(clipboard.lock);
    clipboard.text[0] = '\0';
    clipboard.length = 0;
    clipboard.sets = 0;
}

int platSetClipboardText(const char* text) {
    std::lock_guard<std::mutex> hold(clipboard.lock);
    if (store(text) != 0) return -1;
    ++clipboard.sets;
    return 0;
}

int platGetClipboardText(char* buffer, int size) {
    if (size <= 0) return -1;
    std::lock_guard<std::mutex> hold(clipboard.lock);
    const int copied = clipboard.length < size ? clipboard.length : size - 1;
    memcpy(buffer, clipboard.text, static_cast<size_t>(copied));
    buffer[copied] = '\0';
    return clipboard.length;
}

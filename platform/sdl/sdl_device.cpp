// The emulated handheld: its options, its display memory's shape and how a
// window position becomes the raw stylus position the device would report.
#include "platform/sdl/sdl_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

SdlDevice sdlDevice;

namespace {
constexpr int kWordLength = 64;

// The words KESTREL_DEVICE may hold: the command line's device options
// without their dashes.
struct Word {
    const char* name;
    PlatChoice PlatDeviceOptions::*choice; // null for "scale", which takes =N
    PlatChoice value;
};
constexpr Word kWords[] = {
    {"hires", &PlatDeviceOptions::hiRes, PlatChoice::On},
    {"lores", &PlatDeviceOptions::hiRes, PlatChoice::Off},
    {"555", &PlatDeviceOptions::colour565, PlatChoice::Off},
    {"565", &PlatDeviceOptions::colour565, PlatChoice::On},
    {"landscape-memory", &PlatDeviceOptions::landscapeMemory, PlatChoice::On},
    {"portrait-memory", &PlatDeviceOptions::landscapeMemory, PlatChoice::Off},
    {"stderr-messages", &PlatDeviceOptions::stderrMessages, PlatChoice::On},
    {"scale", nullptr, PlatChoice::Unset},
};

const Word* findWord(const char* name, size_t length) {
    for (const Word& w : kWords)
        if (strlen(w.name) == length && strncmp(w.name, name, length) == 0) return &w;
    return nullptr;
}

bool parseScale(const char* text, int* out) {
    if (!*text) return false;
    char* end = nullptr;
    long n = strtol(text, &end, 10);
    if (*end || n < 1 || n > kPlatMaxScale) return false;
    *out = static_cast<int>(n);
    return true;
}

// One word, "name" or "scale=N"; false when it is not one of ours.
bool applyWord(PlatDeviceOptions* options, const char* word) {
    const char* equals = strchr(word, '=');
    size_t length = equals ? static_cast<size_t>(equals - word) : strlen(word);
    const Word* w = findWord(word, length);
    if (!w) return false;
    if (w->choice) {
        if (equals) return false;
        options->*w->choice = w->value;
        return true;
    }
    return equals && parseScale(equals + 1, &options->scale);
}

int readEnvironment(PlatDeviceOptions* options) {
    const char* words = getenv("KESTREL_DEVICE");
    if (!words) return 0;
    char word[kWordLength];
    while (*words) {
        size_t skip = strspn(words, " ,");
        words += skip;
        size_t length = strcspn(words, " ,");
        if (length == 0) break;
        bool fits = length < sizeof word;
        if (fits) {
            memcpy(word, words, length);
            word[length] = 0;
        }
        if (!fits || !applyWord(options, word)) {
            if (strncmp(words, "scale=", 6) == 0)
                fprintf(stderr,
                        "KESTREL_DEVICE: bad value \"%.*s\" for \"scale\": N is a whole number "
                        "from 1 to %d\n",
                        static_cast<int>(length - 6), words + 6, kPlatMaxScale);
            else
                fprintf(stderr, "KESTREL_DEVICE: unknown or incomplete option \"%.*s\"\n",
                        static_cast<int>(length), words);
            return -1;
        }
        words += length;
    }
    return 0;
}

void choose(bool* field, PlatChoice choice) {
    if (choice != PlatChoice::Unset) *field = choice == PlatChoice::On;
}

void applyOptions(SdlDevice* device, const PlatDeviceOptions& options) {
    choose(&device->hiRes, options.hiRes);
    choose(&device->colour565, options.colour565);
    choose(&device->landscapeMemory, options.landscapeMemory);
    choose(&device->stderrMessages, options.stderrMessages);
    if (options.scale > 0) device->scale = options.scale;
}
} // namespace

// The environment first, then the command line over it.
int platInit(const PlatDeviceOptions& options) {
    if (options.scale < 0 || options.scale > kPlatMaxScale) {
        fprintf(stderr, "kestrel: the scale is 1 to %d, not %d\n", kPlatMaxScale, options.scale);
        return -1;
    }
    PlatDeviceOptions fromEnvironment;
    if (readEnvironment(&fromEnvironment) != 0) return -1;
    SdlDevice device;
    applyOptions(&device, fromEnvironment);
    applyOptions(&device, options);
    sdlDevice = device;
    return 0;
}

int sdlPictureWidth() {
    return sdlDevice.hiRes ? 640 : 320;
}

int sdlPictureHeight() {
    return sdlDevice.hiRes ? 480 : 240;
}

int platDisplayProperties(PlatDisplayProperties* out) {
    // Portrait memory is the panel of a device held upright: rows of its
    // short side. Landscape memory has rows of the picture's width.
    int width = sdlPictureWidth(), height = sdlPictureHeight();
    if (!sdlDevice.landscapeMemory) {
        int turned = width;
        width = height;
        height = turned;
    }
    *out = {width, height, 2, width * 2,
            sdlDevice.colour565 ? kPlatFormatDirect565 : kPlatFormatDirect555};
    return 0;
}

int platRawFrameBuffer(PlatDisplayProperties* out) {
    if (!sdlDevice.hiRes) return -1;
    return platDisplayProperties(out);
}

SdlLayout sdlMemoryLayout() {
    PlatDisplayProperties p;
    platDisplayProperties(&p);
    const int row = p.yPitch / 2, column = p.xPitch / 2;
    // Portrait: picture x runs up the memory's columns from its bottom row.
    if (!sdlDevice.landscapeMemory) return {(p.height - 1) * row, -row, column};
    return {0, column, row};
}

int platSystemScreenWidth() {
    // The window system sees the screen the way the memory runs: upright
    // (240 wide, as legacy programs see even a hi-res screen) over portrait memory.
    return sdlDevice.landscapeMemory ? 320 : 240;
}

void sdlRawPosition(int windowX, int windowY, int* rawX, int* rawY) {
    const int scale = sdlWindow.scale > 0 ? sdlWindow.scale : 1;
    int x = SDL_clamp(windowX / scale, 0, sdlPictureWidth() - 1);
    int y = SDL_clamp(windowY / scale, 0, sdlPictureHeight() - 1);
    // Stylus positions are in page units (320 x 240) on every device.
    if (sdlDevice.hiRes) {
        x /= 2;
        y /= 2;
    }
    if (sdlDevice.landscapeMemory) {
        *rawX = x;
        *rawY = y;
        return;
    }
    // Held upright, the page's left edge is the device's bottom edge.
    *rawX = y;
    *rawY = 319 - x;
}

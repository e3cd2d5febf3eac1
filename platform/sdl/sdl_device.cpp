// The emulated handheld: its options, its display memory's shape and how a
// window position becomes the raw stylus position the device would report.
#include "platform/sdl/sdl_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

SdlDevice sdlDevice;

namespace {
constexpr int kMaxScale = 8;
constexpr int kWordLength = 64;

void setHiRes(SdlDevice* d, int) {
    d->hiRes = true;
}
void setLoRes(SdlDevice* d, int) {
    d->hiRes = false;
}
void set555(SdlDevice* d, int) {
    d->colour565 = false;
}
void set565(SdlDevice* d, int) {
    d->colour565 = true;
}
void setLandscape(SdlDevice* d, int) {
    d->landscapeMemory = true;
}
void setPortrait(SdlDevice* d, int) {
    d->landscapeMemory = false;
}
void setScale(SdlDevice* d, int n) {
    d->scale = n;
}
void setStderrMessages(SdlDevice* d, int) {
    d->stderrMessages = true;
}

struct Option {
    const char* name;
    bool takesNumber;
    void (*apply)(SdlDevice*, int);
    const char* help;
};
constexpr Option kOptions[] = {
    {"hires", false, setHiRes, "a hi-res device: 640 x 480 picture, raw frame buffer"},
    {"lores", false, setLoRes, "a lo-res device: 320 x 240 picture (the default)"},
    {"555", false, set555, "5-5-5 display pixels"},
    {"565", false, set565, "5-6-5 display pixels (the default)"},
    {"landscape-memory", false, setLandscape, "display memory laid out landscape"},
    {"portrait-memory", false, setPortrait, "display memory laid out portrait (the default)"},
    {"scale", true, setScale, "N: window pixels per picture pixel, 1 to 8"},
    {"stderr-messages", false, setStderrMessages, "message boxes are written to stderr"},
};

void printUsage(FILE* to, const char* program) {
    fprintf(to, "usage: %s [options]\n", program);
    for (const Option& o : kOptions)
        fprintf(to, "  --%s%s  %s\n", o.name, o.takesNumber ? " N" : "", o.help);
    fprintf(to, "KESTREL_DEVICE may hold the same options without dashes, e.g. \"hires scale=2\";\n"
                "the command line comes after it.\n");
}

const Option* findOption(const char* name, size_t length) {
    for (const Option& o : kOptions)
        if (strlen(o.name) == length && strncmp(o.name, name, length) == 0) return &o;
    return nullptr;
}

bool parseNumber(const char* text, int* out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    long n = strtol(text, &end, 10);
    if (*end || n < 1 || n > kMaxScale) return false;
    *out = static_cast<int>(n);
    return true;
}

// One option word without its dashes; `next` is the word after it, which a
// number may come from. Returns the words used, 0 when the option is bad.
int applyWord(SdlDevice* device, const char* word, const char* next) {
    const char* equals = strchr(word, '=');
    size_t length = equals ? static_cast<size_t>(equals - word) : strlen(word);
    const Option* option = findOption(word, length);
    if (!option || (equals && !option->takesNumber)) return 0;
    int number = 0;
    if (!option->takesNumber) {
        option->apply(device, 0);
        return 1;
    }
    if (equals) {
        if (!parseNumber(equals + 1, &number)) return 0;
        option->apply(device, number);
        return 1;
    }
    if (!parseNumber(next, &number)) return 0;
    option->apply(device, number);
    return 2;
}

int applyEnvironment(SdlDevice* device) {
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
        if (!fits || !applyWord(device, word, nullptr)) {
            fprintf(stderr, "KESTREL_DEVICE: unknown or incomplete option \"%.*s\"\n",
                    static_cast<int>(length), words);
            return -1;
        }
        words += length;
    }
    return 0;
}
} // namespace

int platInit(int argc, char** argv) {
    SdlDevice device;
    if (applyEnvironment(&device) != 0) return -1;
    const char* program = argc > 0 && argv[0] ? argv[0] : "kestrel";
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            printUsage(stdout, program);
            exit(0);
        }
        int used = strncmp(arg, "--", 2) == 0
                       ? applyWord(&device, arg + 2, i + 1 < argc ? argv[i + 1] : nullptr)
                       : 0;
        if (used == 0) {
            fprintf(stderr, "%s: unknown or incomplete option \"%s\"\n", program, arg);
            printUsage(stderr, program);
            return -1;
        }
        i += used - 1;
    }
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
    *out = {width, height, 2, width * 2, sdlDevice.colour565 ? 0x80u : 0x40u};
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

// The SDL platform in a real X server, as the core would drive it: the
// picture the window shows from display memory, the stylus and keys it
// reports, focus, a second instance, the alert, a message box and the close.
// Run under run_under_xvfb.sh with the device options after the program name.
#include "platform/platform.h"
#include "platform/sdl/sdl_platform.h"
#include "shell/options.h"
#include "tests/support/png_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// Every test here writes the whole picture, or may have.
constexpr PlatArea kWholePicture{0, 0, 640, 480};
constexpr uint32_t kEventWaitMs = 5000;
constexpr char kTitle[] = "Kestrel smoke";

// What the options the test was started with ask for.
struct Device {
    bool hiRes = false, colour565 = true, landscape = false;
    int scale = 0; // 0: the platform's choice
    std::vector<std::string> options;
    std::string name; // of the screenshot and sound files
};
Device device;
ProgramOptions options; // the same words, as the program reads them
std::string windowClass;
std::string program;

int pictureWidth() {
    return device.hiRes ? 640 : 320;
}
int pictureHeight() {
    return device.hiRes ? 480 : 240;
}

// ---- child processes -------------------------------------------------------

pid_t start(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// The exit status, or -1 when the process failed or is still running after
// `ms` (it is then killed).
int finish(pid_t pid, uint32_t ms = kEventWaitMs) {
    if (pid < 0) return -1;
    const uint32_t begin = platTicks();
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        if (platTicks() - begin > ms) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        platSleep(10);
    }
}

int run(const std::vector<std::string>& args) {
    return finish(start(args));
}

std::string windowId() {
    char text[32];
    snprintf(text, sizeof text, "%lu", sdlX11Window());
    return text;
}

// ---- events ------------------------------------------------------------------

// The next event of one of `types`, passing over others.
bool awaitEvent(std::initializer_list<int32_t> types, PlatEvent* out) {
    const uint32_t begin = platTicks();
    while (platTicks() - begin < kEventWaitMs) {
        if (!platNextEvent(out, 50)) continue;
        for (int32_t t : types)
            if (out->type == t) return true;
    }
    return false;
}

// Takes whatever has queued up, so that the next check starts clean.
void drainEvents() {
    PlatEvent e;
    while (platNextEvent(&e, 100)) {
    }
}

bool memoryIsLandscape() {
    PlatDisplayProperties p;
    platDisplayProperties(&p);
    return p.width > p.height;
}

// The page position the core computes from a raw stylus position: turned when
// the memory's orientation and the system's agree (displayFlags bits 1 and 2).
void pageOf(const PlatEvent& e, int* pageX, int* pageY) {
    const bool bit1 = memoryIsLandscape();
    const bool bit2 = (platSystemScreenWidth() == 240) == bit1;
    if (bit1 == bit2) {
        *pageX = 319 - e.y;
        *pageY = e.x;
    } else {
        *pageX = e.x;
        *pageY = e.y;
    }
}

// The keysyms the core sends for the joypad and the start button when the
// picture is the right way up, and the button each one counts as over
// landscape memory, where the joypad is turned a quarter first.
struct JoypadButton {
    int16_t PlatKeyList::*button;
    int16_t PlatKeyList::*turnedTo;
    uint32_t keysym;
};
constexpr JoypadButton kJoypad[] = {
    {&PlatKeyList::vkUp, &PlatKeyList::vkLeft, 0xFF53},
    {&PlatKeyList::vkDown, &PlatKeyList::vkRight, 0xFF51},
    {&PlatKeyList::vkLeft, &PlatKeyList::vkDown, 0xFF52},
    {&PlatKeyList::vkRight, &PlatKeyList::vkUp, 0xFF54},
    {&PlatKeyList::vkStart, &PlatKeyList::vkStart, 0xFF0D},
};

uint32_t joypadKeysym(int16_t vk, const PlatKeyList& k) {
    for (const JoypadButton& pressed : kJoypad) {
        if (k.*pressed.button != vk) continue;
        const auto as = memoryIsLandscape() ? pressed.turnedTo : pressed.button;
        for (const JoypadButton& b : kJoypad)
            if (b.button == as) return b.keysym;
    }
    return 0;
}

// ---- the picture -------------------------------------------------------------

struct Layout {
    int start, stepX, stepY;
};

// The core's reading of the display's properties: hi-res through the raw frame buffer.
PlatDisplayProperties deviceProperties() {
    PlatDisplayProperties p{};
    if (platRawFrameBuffer(&p) != 0) platDisplayProperties(&p);
    return p;
}

Layout layoutOf(const PlatDisplayProperties& p) {
    const bool portrait =
        (p.width == 240 && p.height == 320) || (p.width == 480 && p.height == 640);
    if (portrait) return {(p.height - 1) * (p.yPitch / 2), -p.yPitch / 2, p.xPitch / 2};
    return {0, p.xPitch / 2, p.yPitch / 2};
}

struct Rgb5 {
    unsigned r, g, b; // 5, 6 (5-5-5: 5) and 5 bits
};

// Red grows to the right, green downwards, a 40-pixel blue chequer, and a
// white square near the top-left corner: any turn or mirror shows.
Rgb5 patternAt(int x, int y) {
    const int w = pictureWidth(), h = pictureHeight(), unit = device.hiRes ? 2 : 1;
    if (x >= 8 * unit && x < 40 * unit && y >= 8 * unit && y < 40 * unit)
        return {31, device.colour565 ? 63u : 31u, 31};
    const unsigned greenTop = device.colour565 ? 63 : 31;
    return {static_cast<unsigned>(x * 31 / (w - 1)), static_cast<unsigned>(y * greenTop / (h - 1)),
            ((x / (40 * unit) + y / (40 * unit)) & 1) ? 31u : 0u};
}

uint16_t pixelOf(Rgb5 c) {
    return static_cast<uint16_t>(device.colour565 ? c.r << 11 | c.g << 5 | c.b
                                                  : c.r << 10 | c.g << 5 | c.b);
}

// INVERT SCREEN turns the layout through 180 degrees, as the core does.
Layout turned(Layout l) {
    const int w = pictureWidth(), h = pictureHeight();
    return {l.start + l.stepY * (h - 1) + l.stepX * (w - 1), -l.stepX, -l.stepY};
}

void drawPattern(bool inverted = false) {
    const Layout layout =
        inverted ? turned(layoutOf(deviceProperties())) : layoutOf(deviceProperties());
    uint16_t* memory = platBeginDraw();
    ASSERT_NE(memory, nullptr);
    for (int y = 0; y < pictureHeight(); ++y)
        for (int x = 0; x < pictureWidth(); ++x)
            memory[layout.start + x * layout.stepX + y * layout.stepY] = pixelOf(patternAt(x, y));
    platEndDraw(kWholePicture);
    sdlShowNow();
}

// Picture pixels whose block in the screenshot is not the pattern's colour;
// an inverted picture is seen upside down.
int wrongPixels(const RgbImage& shot, bool inverted, std::string* first) {
    const int scale = sdlScale(), w = pictureWidth(), h = pictureHeight();
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb5 want = inverted ? patternAt(w - 1 - x, h - 1 - y) : patternAt(x, y);
            const size_t at =
                (static_cast<size_t>(y * scale + scale / 2) * shot.width + x * scale + scale / 2) *
                3;
            const unsigned r = shot.rgb[at] >> 3, b = shot.rgb[at + 2] >> 3;
            const unsigned g = shot.rgb[at + 1] >> (device.colour565 ? 2 : 3);
            if (r == want.r && g == want.g && b == want.b) continue;
            if (wrong++ > 0) continue;
            // Formatted, not "(" + std::to_string(x) + ...: GCC 12 at -O2 and
            // above warns falsely about that string insert (GCC bug 105329).
            char text[64];
            snprintf(text, sizeof text, "(%d, %d) is %u/%u/%u", x, y, r, g, b);
            *first = text;
        }
    return wrong;
}

// ---- the tests -----------------------------------------------------------------

class Window : public testing::Environment {
  public:
    void SetUp() override {
        ASSERT_FALSE(platOtherInstanceRunning(windowClass.c_str(), kTitle));
        ASSERT_EQ(platCreateWindow(windowClass.c_str(), kTitle), 0);
        ASSERT_EQ(platOpenDisplay(), 0);
        PlatKeyList keys;
        ASSERT_EQ(platOpenInput(&keys), 0);
        ASSERT_NE(sdlX11Window(), 0u);
        // Wait for the window to be on the screen.
        ASSERT_EQ(run({"xdotool", "search", "--sync", "--onlyvisible", "--name", kTitle}), 0);
    }
};

// The command line's words are read by the program (tests/options_test.cpp);
// the platform reads KESTREL_DEVICE and checks the record it is handed.
TEST(SdlOptions, BadSettingsAreRefusedAndChangeNothing) {
    const PlatDisplayProperties before = deviceProperties();
    for (const char* words : {"bogus", "hires bogus", "scale", "scale=", "scale=0", "scale=9",
                              "scale=x", "hires=1", "--hires", "hires,scale 2"}) {
        setenv("KESTREL_DEVICE", words, 1);
        EXPECT_NE(platInit(options.device), 0) << words;
    }
    unsetenv("KESTREL_DEVICE");
    for (int scale : {-1, kPlatMaxScale + 1}) {
        PlatDeviceOptions bad = options.device;
        bad.scale = scale;
        EXPECT_NE(platInit(bad), 0) << scale;
    }
    const PlatDisplayProperties after = deviceProperties();
    EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
}

TEST(SdlOptions, TheEnvironmentNamesTheSameDevice) {
    std::string words;
    for (size_t i = 0; i < device.options.size(); ++i) {
        std::string o = device.options[i].substr(2);
        if (o == "scale" && i + 1 < device.options.size()) o += "=" + device.options[++i];
        if (!words.empty()) words += ',';
        words += o;
    }
    const PlatDisplayProperties before = deviceProperties();
    setenv("KESTREL_DEVICE", words.c_str(), 1);
    EXPECT_EQ(platInit(PlatDeviceOptions{}), 0) << words;
    unsetenv("KESTREL_DEVICE");
    const PlatDisplayProperties after = deviceProperties();
    EXPECT_EQ(memcmp(&before, &after, sizeof before), 0) << words;
}

// Every choice made on the command line, the opposite one in the environment.
TEST(SdlOptions, TheCommandLineComesAfterTheEnvironment) {
    const auto choice = [](bool on) { return on ? PlatChoice::On : PlatChoice::Off; };
    PlatDeviceOptions chosen = options.device;
    chosen.hiRes = choice(device.hiRes);
    chosen.colour565 = choice(device.colour565);
    chosen.landscapeMemory = choice(device.landscape);
    std::string words = device.hiRes ? "lores" : "hires";
    words += device.colour565 ? " 555" : " 565";
    words += device.landscape ? " portrait-memory" : " landscape-memory";
    const PlatDisplayProperties before = deviceProperties();
    setenv("KESTREL_DEVICE", words.c_str(), 1);
    EXPECT_EQ(platInit(chosen), 0) << words;
    unsetenv("KESTREL_DEVICE");
    const PlatDisplayProperties after = deviceProperties();
    EXPECT_EQ(memcmp(&before, &after, sizeof before), 0) << words;
    ASSERT_EQ(platInit(options.device), 0);
}

TEST(SdlDisplay, PropertiesAreTheDevicesOwn) {
    PlatDisplayProperties p{}, raw{};
    ASSERT_EQ(platDisplayProperties(&p), 0);
    const int w = device.landscape ? pictureWidth() : pictureHeight();
    const int h = device.landscape ? pictureHeight() : pictureWidth();
    EXPECT_EQ(p.width, w);
    EXPECT_EQ(p.height, h);
    EXPECT_EQ(p.xPitch, 2);
    EXPECT_EQ(p.yPitch, 2 * w);
    EXPECT_EQ(p.formatFlags, device.colour565 ? 0x80u : 0x40u);
    if (device.hiRes) {
        ASSERT_EQ(platRawFrameBuffer(&raw), 0);
        EXPECT_EQ(memcmp(&raw, &p, sizeof p), 0);
    } else {
        EXPECT_EQ(platRawFrameBuffer(&raw), -1);
    }
    EXPECT_EQ(platSystemScreenWidth(), device.landscape ? 320 : 240);
    if (device.scale) {
        EXPECT_EQ(sdlScale(), device.scale);
    }
    EXPECT_GE(sdlScale(), 1);
}

// The screenshot of the window, taken until it shows the pattern (the X
// server may still be drawing what the window sent it).
testing::AssertionResult windowShowsPattern(bool inverted, const std::string& path) {
    std::string failure;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (attempt) {
            drainEvents();
            sdlShowNow();
        }
        if (run({"import", "-window", windowId(), "png24:" + path}) != 0)
            return testing::AssertionFailure() << "import failed";
        RgbImage shot;
        if (!readPng(path, &shot, &failure)) return testing::AssertionFailure() << failure;
        if (shot.width != pictureWidth() * sdlScale() ||
            shot.height != pictureHeight() * sdlScale())
            return testing::AssertionFailure() << "the window is " << shot.width << "x"
                                               << shot.height << " at scale " << sdlScale();
        std::string first;
        int wrong = wrongPixels(shot, inverted, &first);
        if (wrong == 0) return testing::AssertionSuccess();
        failure = std::to_string(wrong) + " pixels differ, first " + first;
    }
    return testing::AssertionFailure() << failure << " in " << path;
}

TEST(SdlDisplay, WindowShowsTheLandscapePictureAndItsInversion) {
    const std::string base = std::string(KESTREL_SDL_SHOT_DIR) + "/sdl-" + device.name;
    for (bool inverted : {false, true}) {
        drawPattern(inverted);
        EXPECT_TRUE(windowShowsPattern(inverted, base + (inverted ? "-inverted" : "") + ".png"))
            << (inverted ? "inverted" : "upright");
    }
    // Display memory itself, to look at: turned a quarter when it is portrait.
    drawPattern();
    PlatDisplayProperties p = deviceProperties();
    uint16_t* memory = platBeginDraw();
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(writePng(base + "-memory.png",
                         deviceToRgb(memory, p.yPitch / 2, p.height, device.colour565)));
    platEndDraw(kWholePicture);
}

TEST(SdlDisplay, ScreenPixelsReadBackAsTheSystemSeesThem) {
    // The system's screen is in page units: a hi-res screen's pixel is a 2 x 2
    // block of memory, so the corner is painted a block at a time.
    drawPattern();
    const int unit = device.hiRes ? 2 : 1;
    const Layout layout = layoutOf(deviceProperties());
    uint16_t* memory = platBeginDraw();
    ASSERT_NE(memory, nullptr);
    uint16_t saved[2][2];
    for (int y = 0; y < unit; ++y)
        for (int x = 0; x < unit; ++x) {
            uint16_t& pixel = memory[layout.start + x * layout.stepX + y * layout.stepY];
            saved[y][x] = pixel;
            pixel = 31;
        }
    platEndDraw(kWholePicture);
    // Picture (0, 0) is the bottom-left pixel of the system's screen over
    // portrait memory (the device held upright), its top-left over landscape
    // memory; blue reads back as 0xF80000.
    const int systemHeight = device.landscape ? 240 : 320;
    EXPECT_EQ(platReadScreenPixel(0, device.landscape ? 0 : systemHeight - 1), 0xF80000u);
    memory = platBeginDraw();
    ASSERT_NE(memory, nullptr);
    for (int y = 0; y < unit; ++y)
        for (int x = 0; x < unit; ++x)
            memory[layout.start + x * layout.stepX + y * layout.stepY] = saved[y][x];
    platEndDraw(kWholePicture);
    // The pattern's white square lies along the left edge of the upright screen.
    const int x = 20, y = device.landscape ? 20 : systemHeight - 21;
    EXPECT_EQ(platReadScreenPixel(x, y), device.colour565 ? 0xF8FCF8u : 0xF8F8F8u);
}

// Waits for the stylus to be reported at a page position. Moves on the way
// there (the pointer where it was when the window appeared) are passed over;
// a wrong mapping never arrives.
testing::AssertionResult stylusReachesPage(int wantX, int wantY) {
    PlatEvent e;
    int pageX = -1, pageY = -1;
    while (awaitEvent({kEventStylusMove}, &e)) {
        pageOf(e, &pageX, &pageY);
        if (!device.landscape && (e.x < 0 || e.x >= 240 || e.y < 0 || e.y >= 320))
            return testing::AssertionFailure()
                   << "raw " << e.x << ", " << e.y << " is off the screen";
        if (pageX == wantX && pageY == wantY) return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the last page position was " << pageX << ", " << pageY;
}

TEST(SdlInput, StylusReportsTheDeviceHeldUpright) {
    const int w = pictureWidth(), h = pictureHeight(), scale = sdlScale();
    const int unit = device.hiRes ? 2 : 1; // page positions are 320 x 240 on every device
    const int points[][2] = {{w / 3, h / 4}, {0, 0},      {w - 1, h - 1}, {w - 1, 0},
                             {0, h - 1},     {17, h - 5}, {w / 2 + 1, 7}};
    for (const auto& pt : points) {
        const std::string wx = std::to_string(pt[0] * scale + scale / 2);
        const std::string wy = std::to_string(pt[1] * scale + scale / 2);
        ASSERT_EQ(run({"xdotool", "mousemove", "--window", windowId(), wx, wy}), 0);
        EXPECT_TRUE(stylusReachesPage(pt[0] / unit, pt[1] / unit))
            << "picture (" << pt[0] << ", " << pt[1] << ")";
    }
    // A tap: down and up where the stylus is.
    drainEvents();
    ASSERT_EQ(run({"xdotool", "click", "1"}), 0);
    PlatEvent down, up;
    ASSERT_TRUE(awaitEvent({kEventStylusDown}, &down));
    ASSERT_TRUE(awaitEvent({kEventStylusUp}, &up));
    int pageX, pageY;
    pageOf(down, &pageX, &pageY);
    EXPECT_EQ(pageX, (w / 2 + 1) / unit);
    EXPECT_EQ(pageY, 7 / unit);
    EXPECT_EQ(down.x, up.x);
    EXPECT_EQ(down.y, up.y);
}

struct KeyCase {
    const char* keys; // as xdotool names them
    int16_t button;   // the virtual-key code; 0 for a typed key
    uint32_t keysym;  // the joypad's keysym, as the core sends it
};

TEST(SdlInput, ButtonsAreTheDevicesAndTheJoypadFollowsThePicture) {
    ASSERT_EQ(run({"xdotool", "windowfocus", "--sync", windowId()}), 0);
    drainEvents();
    PlatKeyList k;
    ASSERT_EQ(platOpenInput(&k), 0);
    const KeyCase cases[] = {
        {"Right", 0, 0xFF53},
        {"Left", 0, 0xFF51},
        {"Up", 0, 0xFF52},
        {"Down", 0, 0xFF54},
        {"KP_Enter", k.vkStart, 0xFF0D},
        {"KP_Begin", k.vkStart, 0xFF0D}, // keypad 5 without Num Lock
        {"F1", k.vkA, 0},
        {"F2", k.vkB, 0},
        {"F3", k.vkC, 0},
        {"F4", 0xC4, 0},
        {"F5", 0xC5, 0},
        {"F6", 0xC6, 0},
    };
    for (const KeyCase& c : cases) {
        ASSERT_EQ(run({"xdotool", "key", c.keys}), 0);
        PlatEvent down, up;
        ASSERT_TRUE(awaitEvent({kEventKeyDown, kEventTypedKey}, &down)) << c.keys;
        ASSERT_TRUE(awaitEvent({kEventKeyUp, kEventTypedKey}, &up)) << c.keys;
        EXPECT_EQ(down.type, kEventKeyDown) << c.keys;
        EXPECT_EQ(up.type, kEventKeyUp) << c.keys;
        EXPECT_EQ(down.virtualKey, up.virtualKey) << c.keys;
        if (c.button) {
            EXPECT_EQ(down.virtualKey, c.button) << c.keys;
        }
        if (c.keysym) {
            EXPECT_EQ(joypadKeysym(down.virtualKey, k), c.keysym) << c.keys;
        }
    }
}

TEST(SdlInput, KeypadFiveIsTheJoypadCentreOnlyWithoutNumLock) {
    ASSERT_EQ(run({"xdotool", "windowfocus", "--sync", windowId()}), 0);
    drainEvents();
    PlatKeyList k;
    ASSERT_EQ(platOpenInput(&k), 0);
    // Under Num Lock the key is the digit 5 (KP_5, its text not typed twice);
    // without, the centre. F1 after it shows that nothing else came.
    ASSERT_EQ(run({"xdotool", "key", "Num_Lock", "KP_Begin", "Num_Lock", "KP_Begin", "F1"}), 0);
    const struct {
        int32_t type;
        uint32_t keysym;
        int16_t vk;
    } wanted[] = {
        {kEventTypedKey, 0xFF7F, 0},   {kEventTypedKey, 0xFF7F, 0}, {kEventTypedKey, 0xFFB5, 0},
        {kEventTypedKey, 0xFFB5, 0},   {kEventTypedKey, 0xFF7F, 0}, {kEventTypedKey, 0xFF7F, 0},
        {kEventKeyDown, 0, k.vkStart}, {kEventKeyUp, 0, k.vkStart}, {kEventKeyDown, 0, k.vkA},
        {kEventKeyUp, 0, k.vkA},
    };
    for (const auto& w : wanted) {
        PlatEvent e;
        ASSERT_TRUE(awaitEvent({kEventKeyDown, kEventKeyUp, kEventTypedKey}, &e));
        EXPECT_EQ(e.type, w.type) << "0x" << std::hex << e.keysym;
        EXPECT_EQ(e.keysym, w.keysym);
        EXPECT_EQ(e.virtualKey, w.vk);
    }
}

struct TypedCase {
    const char* keys;
    std::vector<uint32_t> downs; // keysyms pressed in order, each released once
};

TEST(SdlInput, OtherKeysArriveAsKeysyms) {
    ASSERT_EQ(run({"xdotool", "windowfocus", "--sync", windowId()}), 0);
    drainEvents();
    const TypedCase cases[] = {
        {"a", {'a'}},
        {"shift+a", {0xFFE1, 'A'}},
        {"shift+2", {0xFFE1, '@'}},
        {"ctrl+c", {0xFFE3, 'c'}},
        {"space", {' '}},
        {"BackSpace", {0xFF08}},
        {"Tab", {0xFF09}},
        {"Escape", {0xFF1B}},
        {"Delete", {0xFFFF}},
        {"Home", {0xFF50}},
        {"Next", {0xFF56}},
        {"F7", {0xFFC4}},
        {"F12", {0xFFC9}},
        {"Return", {0xFF0D}},
        {"alt+x", {0xFFE9, 'x'}},
    };
    for (const TypedCase& c : cases) {
        ASSERT_EQ(run({"xdotool", "key", c.keys}), 0);
        std::vector<uint32_t> downs, ups;
        while (ups.size() < c.downs.size()) {
            PlatEvent e;
            ASSERT_TRUE(awaitEvent({kEventTypedKey, kEventKeyDown, kEventKeyUp}, &e)) << c.keys;
            ASSERT_EQ(e.type, kEventTypedKey) << c.keys;
            (e.down ? downs : ups).push_back(e.keysym);
        }
        EXPECT_EQ(downs, c.downs) << c.keys;
        std::sort(ups.begin(), ups.end());
        std::vector<uint32_t> released = c.downs;
        std::sort(released.begin(), released.end());
        EXPECT_EQ(ups, released) << c.keys;
    }
}

TEST(SdlWindow, LosingTheFocusSuspendsTheDisplay) {
    ASSERT_EQ(run({"xdotool", "windowfocus", "--sync", windowId()}), 0);
    drainEvents();
    // The root window takes the focus away, as another program would.
    ASSERT_EQ(run({"xdotool", "search", "--maxdepth", "0", "--name", "", "windowfocus", "%1"}), 0);
    PlatEvent e;
    ASSERT_TRUE(awaitEvent({kEventFocusLost}, &e));
    platSuspendDisplay(); // as the window procedure does
    EXPECT_EQ(platBeginDraw(), nullptr);
    ASSERT_EQ(run({"xdotool", "windowfocus", "--sync", windowId()}), 0);
    ASSERT_TRUE(awaitEvent({kEventFocusGained}, &e));
    platResumeDisplay();
    uint16_t* memory = platBeginDraw();
    EXPECT_NE(memory, nullptr);
    if (memory) platEndDraw(kWholePicture);
}

TEST(SdlWindow, ASecondInstanceBringsTheFirstToTheFront) {
    const int before = sdlRaiseRequests();
    // Another title is another program: that one is not running.
    EXPECT_EQ(run({program, "--instance", windowClass, "Kestrel other"}), 1);
    EXPECT_EQ(run({program, "--instance", windowClass, kTitle}), 0);
    const uint32_t begin = platTicks();
    while (sdlRaiseRequests() == before && platTicks() - begin < kEventWaitMs) {
        PlatEvent e;
        platNextEvent(&e, 50);
    }
    EXPECT_EQ(sdlRaiseRequests(), before + 1);
}

TEST(SdlWindow, TheAlertBeeps) {
    platAlert();
    platAlert();
    // The disk audio driver writes what the device plays to a file.
    const char* file = getenv("SDL_DISKAUDIOFILE");
    ASSERT_NE(file, nullptr);
    int loudest = 0;
    const uint32_t begin = platTicks();
    while (loudest < 4000 && platTicks() - begin < kEventWaitMs) {
        drainEvents();
        FILE* f = fopen(file, "rb");
        if (!f) continue;
        int16_t samples[4096];
        size_t got;
        while ((got = fread(samples, sizeof samples[0], 4096, f)) > 0)
            for (size_t i = 0; i < got; ++i)
                loudest = std::max(loudest, std::abs(static_cast<int>(samples[i])));
        fclose(f);
    }
    EXPECT_GE(loudest, 4000);
}

TEST(SdlWindow, AMessageBoxWaitsForOk) {
    const std::string title = "Kestrel box " + std::to_string(getpid());
    // The box's title is UTF-8 only, which xdotool cannot search: find it
    // among the top-level windows, then press Return in it.
    const char* answer = R"(for i in $(seq 400); do
        id=$(xwininfo -root -children | awk -v t="\"$1\":" 'index($0, t) {print $1}')
        [ -n "$id" ] && exec xdotool key --window "$id" Return
        sleep 0.05
    done
    exit 1)";
    pid_t helper = start({"bash", "-c", answer, "bash", title});
    ASSERT_GT(helper, 0);
    const uint32_t begin = platTicks();
    platMessageBox("Unable to read config file, will continue with defaults.", title.c_str());
    EXPECT_EQ(finish(helper, 1000), 0) << "the box closed before it was answered";
    EXPECT_LT(platTicks() - begin, kEventWaitMs);
}

TEST(SdlWindow, ClosingEndsWithQuit) {
    PlatEvent e;
    // Ctrl-C in the terminal asks the window to close, as its close button does.
    kill(getpid(), SIGINT);
    ASSERT_TRUE(awaitEvent({kEventClose}, &e));
    platPostClose();
    ASSERT_TRUE(awaitEvent({kEventClose}, &e));
    platCloseInput();
    platCloseDisplay();
    platDestroyWindow(3);
    ASSERT_TRUE(awaitEvent({kEventQuit}, &e));
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(platBeginDraw(), nullptr);
    EXPECT_EQ(sdlX11Window(), 0u);
}
} // namespace

int main(int argc, char** argv) {
    program = argv[0];
    // A second instance: 0 when the first is running (and was asked to the front).
    if (argc == 4 && strcmp(argv[1], "--instance") == 0)
        return platOtherInstanceRunning(argv[2], argv[3]) ? 0 : 1;
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string o = argv[i];
        device.options.push_back(o);
        device.hiRes |= o == "--hires";
        device.colour565 &= o != "--555";
        device.landscape |= o == "--landscape-memory";
        if (o == "--scale" && i + 1 < argc) device.scale = atoi(argv[i + 1]);
        if (!device.name.empty()) device.name += '-';
        device.name += o.substr(o.find_first_not_of('-'));
    }
    if (device.name.empty()) device.name = "default";
    // As the program reads them, so that each run is the device a user would get.
    if (parseOptions(argc, argv, &options, stderr) != OptionsOutcome::Run) return 2;
    if (platInit(options.device) != 0) return 2;
    windowClass = "KestrelSmoke" + std::to_string(getpid());
    const std::string sound = std::string(KESTREL_SDL_SHOT_DIR) + "/sdl-" + device.name + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
    remove(sound.c_str());
    testing::AddGlobalTestEnvironment(new Window);
    return RUN_ALL_TESTS();
}

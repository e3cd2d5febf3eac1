// How long one pass of the remote-screen picture takes on one core, through
// the page dispatcher as the main loop runs it: the view composed from the
// frame buffer with its overlays, then presented to display memory. The
// frame buffer holds a desktop-like picture; each case is a pass after
//   whole   the server changed every pixel (the whole picture is drawn and shown)
//   change  the server changed one 64 x 64 area (only its part is drawn)
//   idle    nothing changed (nothing is drawn)
// The change between two passes is made with the clock stopped.
//
// Beside the cases: compose/floor/<device>, a plain copy of the whole
// surface, compose/reference/<device>/<remote>, pixman's bilinear scaling of
// the same 16-bit picture to the device size, and
// compose/filter/<filter>/<device>/<remote>, the FULL SCREEN picture alone
// through the four-tap filter or the area average it is replaced by beyond
// a 2x reduction.
#include "decode/frame_buffer.h"
#include "display/display_layout.h"
#include "display/fit_filters.h"
#include "display/screen_surface.h"
#include "display/view.h"
#include "input/button_map.h"
#include "input/input_state.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/page_dispatcher.h"
#include "shell/pass_plan.h"
#include "state/frame_damage.h"
#include "state/session_state.h"
#include "viewport/geometry.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
struct Device {
    const char* name;
    bool hiRes;
    int width, height;
    bool portrait; // display memory turned, as the handheld's (else landscape)
};
// Landscape memory beside the handheld's portrait one: presenting into portrait
// memory writes down its columns, which a plain copy never does.
constexpr Device kDevices[] = {{"lores", false, 320, 240, true},
                               {"hires", true, 640, 480, true},
                               {"hires-landscape", true, 640, 480, false}};
struct Remote {
    int width, height;
};
constexpr Remote kRemotes[] = {{1280, 1024}, {1024, 768}};
// Big desktops, reduced 2.25x-12x by FULL SCREEN's area average: whole passes
// and the picture alone.
constexpr Remote kBigRemotes[] = {{1920, 1080}, {3840, 2160}};
struct Mode {
    const char* name;
    ZoomMode zoomMode;
};
constexpr Mode kModes[] = {
    {"fullscreen", ZoomMode::fullScreen}, {"nozoom", ZoomMode::noZoom}, {"zoom", ZoomMode::zoom}};

enum class Change { whole, area, none };
constexpr int kChangeSide = 64;

// Windows of text-like runs over a soft gradient, like a desktop; `shift`
// moves the text, so that two shifts differ in most pixels.
void drawDesktop(int width, int height, int shift = 0) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint16_t v = static_cast<uint16_t>(((y / 24) & 31) << 11 | ((x / 20) & 63) << 5 | 18);
            if (x % 400 > 30 && x % 400 < 370 && y % 300 > 40 && y % 300 < 280)
                v = ((x / 5 + y / 13 + shift) % 3 == 0 && y % 13 < 8) ? 0x0000 : 0xFFFF;
            FrameBuffer[y * width + x] = static_cast<uint16_t>(v ^ shift);
        }
}

// What the server changes before a pass, as the rectangle loop marks it.
void serverChange(Change change, const Remote& r, int round) {
    switch (change) {
    case Change::whole:
        drawDesktop(r.width, r.height, round & 1);
        markFrameDamage(0, 0, r.width, r.height);
        break;
    case Change::area: {
        const int x = r.width / 2, y = r.height / 2;
        for (int row = y; row < y + kChangeSide; ++row)
            for (int c = x; c < x + kChangeSide; ++c)
                FrameBuffer[row * r.width + c] ^= static_cast<uint16_t>(0x0821 * (1 + (round & 1)));
        markFrameDamage(x, y, kChangeSide, kChangeSide);
        break;
    }
    case Change::none:
        break;
    }
}

// The session as a connection to a remote screen of that size leaves it, with
// portrait display memory as on the handheld.
void setUp(const Device& d, const Remote& r, ZoomMode zoomMode) {
    session.hiRes = d.hiRes ? 1 : 0;
    session.deviceWidth = d.width;
    session.deviceHeight = d.height;
    session.panelHeight = d.hiRes ? 200 : 100;
    session.remoteWidth = static_cast<int16_t>(r.width);
    session.remoteHeight = static_cast<int16_t>(r.height);
    computeFitParameters(r.width, r.height);
    session.settings.zoomMode = zoomMode;
    session.viewX = 40;
    session.viewY = 30;
    session.viewerPage = ViewerPage::remoteScreen;
    headlessSetDisplay(d.width, d.height, d.portrait, true);
    PlatDisplayProperties properties;
    platDisplayProperties(&properties);
    chooseDisplayLayout(properties, d.width, d.height);
    std::fill_n(display.shadowPicture, kSurfacePixels, 0x8000);
    fillColourTables(true);
    drawDesktop(r.width, r.height);
}

void composeCase(benchmark::State& state, Device d, Remote r, Mode m, Change change) {
    setUp(d, r, m.zoomMode);
    session.screenState = ScreenState::viewer;
    wizard.wizardStep = kWizardOff;
    notePassInput();
    dispatchPages(0); // display memory now holds the picture
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        serverChange(change, r, ++round);
        state.ResumeTiming();
        dispatchPages(0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * d.width * d.height);
}

void floorCase(benchmark::State& state, Device d) {
    static uint16_t copy[kSurfacePixels];
    const size_t bytes = static_cast<size_t>(d.width) * d.height * sizeof(uint16_t);
    for (auto _ : state) {
        memcpy(copy, ScreenSurface, bytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * d.width * d.height);
}

void filterCase(benchmark::State& state, Device d, Remote r, bool areaAverage) {
    setUp(d, r, ZoomMode::fullScreen);
    const ViewFrame v = readViewFrame();
    const SurfaceArea whole = viewArea(v, kWholeSurface);
    for (auto _ : state) {
        areaAverage ? composeAreaAverage(v, whole) : composeFourTap(v, whole);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * d.width * d.height);
}

void referenceCase(benchmark::State& state, Device d, Remote r) {
    setUp(d, r, ZoomMode::fullScreen);
    pixman_image_t* source = pixman_image_create_bits(
        PIXMAN_r5g6b5, r.width, r.height, reinterpret_cast<uint32_t*>(FrameBuffer), r.width * 2);
    pixman_image_t* target = pixman_image_create_bits(
        PIXMAN_r5g6b5, d.width, d.height, reinterpret_cast<uint32_t*>(ScreenSurface), d.width * 2);
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(double(r.width) / d.width),
                                pixman_double_to_fixed(double(r.height) / d.height));
    pixman_image_set_transform(source, &scale);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, d.width,
                                 d.height);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(source);
    pixman_image_unref(target);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * d.width * d.height);
}

std::string remoteName(const Remote& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height);
}

bool registerCases() {
    for (const Device& d : kDevices) {
        static const struct {
            const char* name;
            Change change;
        } kChanges[] = {{"whole", Change::whole}, {"change", Change::area}, {"idle", Change::none}};
        for (const Mode& m : kModes)
            for (const Remote& r : kRemotes)
                for (const auto& c : kChanges)
                    benchmark::RegisterBenchmark((std::string("compose/") + m.name + "/" + d.name +
                                                  "/" + remoteName(r) + "/" + c.name)
                                                     .c_str(),
                                                 composeCase, d, r, m, c.change);
        for (const Remote& r : kBigRemotes) {
            benchmark::RegisterBenchmark(
                (std::string("compose/fullscreen/") + d.name + "/" + remoteName(r) + "/whole")
                    .c_str(),
                composeCase, d, r, kModes[0], Change::whole);
            for (bool area : {false, true})
                benchmark::RegisterBenchmark((std::string("compose/filter/") +
                                              (area ? "area/" : "fourtap/") + d.name + "/" +
                                              remoteName(r))
                                                 .c_str(),
                                             filterCase, d, r, area);
        }
        benchmark::RegisterBenchmark((std::string("compose/floor/") + d.name).c_str(), floorCase,
                                     d);
        for (const Remote& r : kRemotes)
            benchmark::RegisterBenchmark(
                (std::string("compose/reference/") + d.name + "/" + remoteName(r)).c_str(),
                referenceCase, d, r);
    }
    return true;
}
[[maybe_unused]] const bool registered = registerCases();
} // namespace

BENCHMARK_MAIN();

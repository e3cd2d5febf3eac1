// The zoom geometry's numbers for every mode and form, lo-res and hi-res, with
// and without the keyboard panel: the stylus, the cursor, edge scrolling,
// recentring and the update requests all take their pixels from these.
#include "viewport/zoom_geometry.h"

#include <gtest/gtest.h>

#include <string>

namespace {
struct Device {
    int width, height, panel;
};
constexpr Device kLoRes{320, 240, 100}, kHiRes{640, 480, 200};

ZoomGeometry geometry(ZoomMode mode, bool hiRes, bool panel, int rw, int rh, int viewX, int viewY) {
    const Device d = hiRes ? kHiRes : kLoRes;
    return {mode, rw, rh, d.width, d.height, d.panel, panel, viewX, viewY};
}

void expectPoint(PixelPoint got, PixelPoint want, const char* what) {
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
}

static_assert(isHalfView(641, 481, 320, 240), "more than twice the device both ways");
static_assert(!isHalfView(640, 481, 320, 240), "exactly twice as wide: the double view");
static_assert(!isHalfView(1280, 480, 320, 240), "exactly twice as tall: the double view");
static_assert(!isHalfView(1024, 768, 640, 480), "1024 x 768 on hi-res: the double view");

// Every row with the view at (33, 21), odd on both axes, the stylus at device
// pixel (101, 51) and the pointer at remote pixel (501, 401).
TEST(ZoomGeometry, EachModeOnEachDeviceWithAndWithoutThePanel) {
    constexpr int kViewX = 33, kViewY = 21, kStylusX = 101, kStylusY = 51;
    constexpr int kPointerX = 501, kPointerY = 401;
    struct Case {
        ZoomMode mode;
        bool hiRes, panel;
        int remoteWidth, remoteHeight;
        ViewScale scale;
        PixelPoint extent;  // pannableExtent
        PixelPoint pointer; // remoteFromDevice(stylus)
        PixelPoint cursor;  // deviceFromRemote(pointer)
        PixelPoint centred; // centredView(pointer)
        RemoteArea request; // visibleRemoteArea
    } cases[] = {
        // clang-format off
        // FULL SCREEN: the stylus spreads over rw / (dw - 1); the panel pans rh * p / dh rows.
        {ZoomMode::fullScreen, false, false, 1024, 768, ViewScale::fitted, {0, 0}, {357, 184}, {146, 118}, {0, 0}, {0, 21, 1024, 747}},
        {ZoomMode::fullScreen, false, true, 1024, 768, ViewScale::fitted, {0, 320}, {357, 184}, {146, 118}, {0, 176}, {0, 21, 1024, 747}},
        {ZoomMode::fullScreen, true, false, 1024, 768, ViewScale::fitted, {0, 0}, {194, 102}, {292, 237}, {0, 0}, {0, 21, 1024, 747}},
        {ZoomMode::fullScreen, true, true, 1024, 768, ViewScale::fitted, {0, 320}, {194, 102}, {292, 237}, {0, 176}, {0, 21, 1024, 747}},
        // NO ZOOM.
        {ZoomMode::noZoom, false, false, 1024, 768, ViewScale::oneToOne, {704, 528}, {134, 72}, {468, 380}, {341, 281}, {33, 21, 320, 240}},
        {ZoomMode::noZoom, false, true, 1024, 768, ViewScale::oneToOne, {704, 628}, {134, 72}, {468, 380}, {341, 331}, {33, 21, 320, 140}},
        {ZoomMode::noZoom, true, false, 1024, 768, ViewScale::oneToOne, {384, 288}, {134, 72}, {468, 380}, {181, 161}, {33, 21, 640, 480}},
        {ZoomMode::noZoom, true, true, 1024, 768, ViewScale::oneToOne, {384, 488}, {134, 72}, {468, 380}, {181, 261}, {33, 21, 640, 280}},
        // ZOOM, half view.
        {ZoomMode::zoom, false, false, 1024, 768, ViewScale::half, {192, 144}, {268, 144}, {217, 179}, {90, 80}, {66, 42, 640, 480}},
        {ZoomMode::zoom, false, true, 1024, 768, ViewScale::half, {192, 244}, {268, 144}, {217, 179}, {90, 130}, {66, 42, 640, 280}},
        {ZoomMode::zoom, true, false, 1296, 1000, ViewScale::half, {8, 20}, {268, 144}, {217, 179}, {0, 0}, {66, 42, 1280, 960}},
        {ZoomMode::zoom, true, true, 1296, 1000, ViewScale::half, {8, 220}, {268, 144}, {217, 179}, {0, 60}, {66, 42, 1280, 560}},
        // ZOOM, double view: an odd origin asks for one more remote column and row.
        {ZoomMode::zoom, false, false, 600, 400, ViewScale::doubled, {880, 560}, {67, 36}, {969, 781}, {842, 560}, {16, 10, 161, 121}},
        {ZoomMode::zoom, false, true, 600, 400, ViewScale::doubled, {880, 660}, {67, 36}, {969, 781}, {842, 660}, {16, 10, 161, 71}},
        {ZoomMode::zoom, true, false, 1024, 768, ViewScale::doubled, {1408, 1056}, {67, 36}, {969, 781}, {682, 562}, {16, 10, 321, 241}},
        {ZoomMode::zoom, true, true, 1024, 768, ViewScale::doubled, {1408, 1256}, {67, 36}, {969, 781}, {682, 662}, {16, 10, 321, 141}},
        // clang-format on
    };
    for (const Case& c : cases) {
        const ZoomGeometry g =
            geometry(c.mode, c.hiRes, c.panel, c.remoteWidth, c.remoteHeight, kViewX, kViewY);
        const std::string what =
            std::to_string(static_cast<int>(c.mode)) + (c.hiRes ? " hi-res " : " lo-res ") +
            std::to_string(c.remoteWidth) + "x" + std::to_string(c.remoteHeight) +
            (c.panel ? " with the panel" : "");
        SCOPED_TRACE(what);
        EXPECT_EQ(viewScale(g), c.scale);
        expectPoint(pannableExtent(g), c.extent, "extent");
        expectPoint(remoteFromDevice(g, kStylusX, kStylusY), c.pointer, "stylus to remote");
        expectPoint(deviceFromRemote(g, kPointerX, kPointerY), c.cursor, "remote to device");
        expectPoint(centredView(g, kPointerX, kPointerY), c.centred, "centred view");
        const RemoteArea area = visibleRemoteArea(g);
        EXPECT_EQ(area.x, c.request.x);
        EXPECT_EQ(area.y, c.request.y);
        EXPECT_EQ(area.width, c.request.width);
        EXPECT_EQ(area.height, c.request.height);
    }
}

// The double view's request covers exactly the remote pixels its screen
// pixels show, whichever half of a remote pixel the view starts on.
TEST(ZoomGeometry, DoubleViewRequestCoversEveryRemotePixelShown) {
    for (bool panel : {false, true})
        for (int viewX : {0, 1, 2, 7})
            for (int viewY : {0, 1, 4, 9}) {
                const ZoomGeometry g =
                    geometry(ZoomMode::zoom, false, panel, 600, 400, viewX, viewY);
                const int rows = visibleHeight(g);
                const RemoteArea area = visibleRemoteArea(g);
                EXPECT_EQ(area.x, viewX >> 1);
                EXPECT_EQ(area.y, viewY >> 1);
                EXPECT_EQ(area.x + area.width - 1, (viewX + g.deviceWidth - 1) >> 1)
                    << viewX << "," << viewY;
                EXPECT_EQ(area.y + area.height - 1, (viewY + rows - 1) >> 1)
                    << viewX << "," << viewY << (panel ? " with the panel" : "");
            }
}

// FULL SCREEN's stylus: the last device pixel reaches one beyond the last
// remote pixel, so that the pointer can touch the remote screen's far edges.
TEST(ZoomGeometry, FullScreenStylusReachesOneBeyondTheLastRemotePixel) {
    for (bool hiRes : {false, true}) {
        const ZoomGeometry g = geometry(ZoomMode::fullScreen, hiRes, false, 1024, 768, 0, 0);
        expectPoint(remoteFromDevice(g, 0, 0), {0, 0}, hiRes ? "hi-res origin" : "lo-res origin");
        expectPoint(remoteFromDevice(g, g.deviceWidth - 1, g.deviceHeight - 1), {1024, 768},
                    hiRes ? "hi-res corner" : "lo-res corner");
    }
}
} // namespace

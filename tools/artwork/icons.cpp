// The link icon (a computer and a handheld, apart or joined by a cable) on a
// transparent pure green, and the hourglass animation on a transparent red.
#include "tools/artwork/artwork.h"
#include "tools/artwork/sampler.h"
#include <cmath>
#include <numbers>

namespace {
constexpr Rgb kPureGreen{0, 255, 0}, kPureRed{255, 0, 0};

// One 35 x 35 frame of the link icon.
bool linkShade(double x, double y, bool linked, Rgb* c) {
    const Rgb outline{34, 38, 50};
    // The red cross between the two cable ends.
    if (!linked) {
        const double d = std::min(segmentDistance(x, y, 14.5, 25.5, 20.5, 31.5),
                                  segmentDistance(x, y, 20.5, 25.5, 14.5, 31.5));
        if (d < 1.3) return *c = {228, 28, 28}, true;
        if (d < 2.1) return *c = {96, 8, 8}, true;
    }
    // The cable: down from the computer's foot, across to the handheld.
    const double cable = linked ? std::min(segmentDistance(x, y, 11, 23, 11, 29),
                                           segmentDistance(x, y, 11, 29, 23.5, 29))
                                : std::min({segmentDistance(x, y, 11, 23, 11, 29),
                                            segmentDistance(x, y, 11, 29, 13.5, 29),
                                            segmentDistance(x, y, 21.5, 29, 23.5, 29)});
    if (cable < 0.7) return *c = {96, 104, 124}, true;
    if (cable < 1.4) return *c = {30, 32, 40}, true;
    // The handheld: body, screen and two buttons.
    if (inRoundRect(x, y, 23, 10, 34, 34, 2.2)) {
        if (!inRoundRect(x, y, 24, 11, 33, 33, 1.5)) return *c = outline, true;
        if (inRect(x, y, 25, 13, 32, 25)) {
            if (!inRect(x, y, 26, 14, 31, 24)) return *c = {30, 34, 46}, true;
            const int shade = static_cast<int>(24 * (y - 14) / 10);
            return *c = {200 - shade, 224 - shade, 248 - shade / 2}, true;
        }
        if (std::hypot(x - 26.5, y - 29) < 1.4 || std::hypot(x - 30.5, y - 29) < 1.4)
            return *c = {214, 218, 228}, true;
        return *c = {104, 112, 138}, true;
    }
    // The computer: monitor with a blue screen, neck and foot.
    if (inRoundRect(x, y, 1, 2, 22, 18, 1.5)) {
        if (!inRoundRect(x, y, 2, 3, 21, 17, 1)) return *c = outline, true;
        if (inRect(x, y, 4, 5, 19, 15)) {
            if (x - 4 + (y - 5) < 4) return *c = {150, 196, 250}, true; // a glint
            const int shade = static_cast<int>(60 * (y - 5) / 10);
            return *c = {50 + shade / 2, 110 + shade, 220}, true;
        }
        return *c = {176, 182, 196}, true;
    }
    if (inRect(x, y, 9, 18, 13, 21)) return *c = {120, 126, 142}, true;
    if (inRoundRect(x, y, 5, 20, 17, 24, 1.2)) {
        if (!inRoundRect(x, y, 6, 21, 16, 23, 0.8)) return *c = outline, true;
        return *c = {150, 156, 170}, true;
    }
    return false;
}

// One frame of the hourglass, in its own coordinates (centre 0, 0; upright):
// `sandTop` is the share of the sand still in the upper bulb.
bool hourglassShade(double x, double y, double sandTop, Rgb* c) {
    constexpr double kHalf = 8.5; // half the height of the glass
    const double ay = std::fabs(y);
    if (ay >= kHalf && ay < kHalf + 2.2 && std::fabs(x) < 7.6) { // the two caps
        if (ay > kHalf + 1.4 || std::fabs(x) > 6.8) return *c = {64, 64, 64}, true;
        return *c = {168, 168, 168}, true;
    }
    if (ay < kHalf && std::fabs(std::fabs(x) - 6.6) < 0.55) return *c = {96, 96, 96}, true;
    const double halfWidth = 1.0 + 4.6 * ay / kHalf;
    if (ay >= kHalf || std::fabs(x) >= halfWidth) return false;
    if (std::fabs(x) > halfWidth - 0.9) return *c = {72, 72, 80}, true; // the glass's edge
    const Rgb sand{232, 232, 112}, glass{222, 222, 236};
    const double fall = kHalf * std::sqrt(sandTop);
    if (y < 0 && -y <= fall) return *c = sand, true;               // upper bulb
    if (y > 0 && y >= std::max(fall, 0.9)) return *c = sand, true; // lower bulb
    if (sandTop > 0 && sandTop < 1 && std::fabs(x) < 0.5 && y >= 0) return *c = sand, true;
    return *c = glass, true;
}
} // namespace

int makeLinkIcon(Image* icon) {
    *icon = makeImage(70, 35, 3, 0);
    for (int frame = 0; frame < 2; ++frame)
        sampleInto(
            *icon, 35 * frame, 0, 35, 35,
            [frame](double x, double y, Rgb* c) { return linkShade(x, y, frame == 1, c); },
            kPureGreen);
    return 0;
}

int makeBusyAnimation(Image* strip) {
    *strip = makeImage(192, 25, 3, 0);
    // Five frames of sand running down, then three turning it over clockwise.
    const double sandTop[8] = {1, 0.72, 0.46, 0.22, 0, 0, 0, 0};
    const double turn[8] = {0, 0, 0, 0, 0, 45, 90, 135};
    for (int frame = 0; frame < 8; ++frame) {
        const double a = turn[frame] * std::numbers::pi / 180, ca = std::cos(a), sa = std::sin(a);
        const double top = sandTop[frame];
        sampleInto(
            *strip, 24 * frame, 0, 24, 25,
            [=](double x, double y, Rgb* c) {
                // Shrunk a little so that the turned glass stays inside the frame.
                const double dx = (x - 12) / 0.84, dy = (y - 12.5) / 0.84;
                return hourglassShade(ca * dx + sa * dy, -sa * dx + ca * dy, top, c);
            },
            kPureRed);
    }
    return 0;
}

#include "tests/e2e/x_display.h"

#include "tests/e2e/desktop_picture.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {
constexpr int kPictureWaitMs = 20000;
constexpr int kCaptureAttempts = 20, kCaptureRetryMs = 50;
} // namespace

testing::AssertionResult putOnDisplay(Peer* peer, const ServerPicture& picture) {
    std::string path = std::string(peer->dir) + "/picture.ppm";
    if (!writePpm(picture, path)) return testing::AssertionFailure() << "cannot write " << path;
    bool shown = showOnDisplay(peer, path.c_str());
    remove(path.c_str());
    if (!shown) return testing::AssertionFailure() << peer->error;
    // The X server may still be drawing what display sent it just before it exited.
    std::string last;
    for (int attempt = 0; attempt < kCaptureAttempts; ++attempt) {
        if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(kCaptureRetryMs));
        int width = 0, height = 0;
        std::vector<uint32_t> rgb;
        if (!captureDisplay(peer, &width, &height, &rgb))
            return testing::AssertionFailure() << peer->error;
        if (width != picture.width || height != picture.height)
            return testing::AssertionFailure() << "the display is " << width << "x" << height;
        size_t differ = 0;
        for (size_t i = 0; i < rgb.size(); ++i)
            differ += rgb[i] != picture.rgb[i];
        if (differ == 0) return testing::AssertionSuccess();
        last = std::to_string(differ) + " pixels of the root window differ";
    }
    return testing::AssertionFailure() << last;
}

testing::AssertionResult showsPicture(Harness& h, const ServerPicture& picture, bool colour16,
                                      Rounding rounding, int x, int y, int w, int height) {
    std::vector<uint16_t> want = clientDevicePixels(picture, colour16, rounding);
    FrameDifference d;
    auto matches = [&] {
        if (session.remoteWidth() != picture.width || session.remoteHeight() != picture.height)
            return false;
        d = compareFrameBufferOutside(want, picture.width, picture.height, x, y, w, height);
        return d.count == 0;
    };
    if (waitFor([&] { return matches() || h.errorsShown() > 0; }, kPictureWaitMs) && matches())
        return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "remote " << session.remoteWidth() << "x" << session.remoteHeight() << "; "
            << describeDifference(d) << " (" << roundingName(rounding) << ")";
    for (Rounding other :
         {Rounding::Nearest, Rounding::HalfUp, Rounding::Truncate, Rounding::Shift}) {
        if (other == rounding) continue;
        FrameDifference o =
            compareFrameBufferOutside(clientDevicePixels(picture, colour16, other), picture.width,
                                      picture.height, x, y, w, height);
        failure << "; " << roundingName(other) << ": " << o.count;
    }
    return failure << "; error: '" << h.lastError() << "'";
}

/*
 * Turns recorded rectangles and messages into fuzz inputs and saves them as corpus files. Both
 * rectangle builders go through cut and differ just in the shift they pass, while messageLoopInput
 * joins whole messages unchanged. The builders keep no state; writeSeed remembers its contents per
 * target until the process ends.
 */
#include "fuzz/seeds/seed_files.h"

#include "fuzz/rectangle_fuzz.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

namespace {
void putBig16(std::vector<uint8_t>* out, int v) {
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

// The encoding shrinks from four bytes to its index in family, so the order of family matters.
// That makes a 9-byte header in place of the 12 wire bytes skipped below.
std::vector<uint8_t> cut(std::span<const WireRectangle> rects, int bytesPerPixel,
                         std::span<const int32_t> family, int dx, int dy) {
    std::vector<uint8_t> out = {static_cast<uint8_t>(bytesPerPixel == 2 ? kRectFuzz16Bit : 0)};
    for (const WireRectangle& r : rects) {
        auto member = std::find(family.begin(), family.end(), r.encoding);
        if (member == family.end()) continue;
        putBig16(&out, r.x + dx);
        putBig16(&out, r.y + dy);
        putBig16(&out, r.width);
        putBig16(&out, r.height);
        out.push_back(static_cast<uint8_t>(member - family.begin()));
        out.insert(out.end(), r.bytes.begin() + 12, r.bytes.end());
    }
    return out;
}
} // namespace

std::vector<uint8_t> rectangleInput(std::span<const WireRectangle> rects, int bytesPerPixel,
                                    std::span<const int32_t> family) {
    return cut(rects, bytesPerPixel, family, 0, 0);
}

std::vector<uint8_t> rectangleInputAtEdge(std::span<const WireRectangle> rects, int bytesPerPixel,
                                          std::span<const int32_t> family) {
    // Without a first rectangle there is no shift to work out; the result lacks even the setup
    // byte.
    if (rects.empty()) return {};
    const FrameSize& frame = kFrameSizes[0];
    const WireRectangle& first = rects.front();
    // One shift serves all rectangles, keeping their relative places. In a frame 320 wide, a first
    // rectangle at x 20, width 100, shifts by 250 to x 270, leaving 50 columns inside.
    return cut(rects, bytesPerPixel, family, frame.width - first.width / 2 - first.x,
               frame.height - first.height / 2 - first.y);
}

std::vector<uint8_t> messageLoopInput(std::span<const ServerUpdate> updates, int bytesPerPixel) {
    // Bit 0: 16-bit pixels; bits 1-2 zero: the 320-pixel-wide frame buffer.
    std::vector<uint8_t> out = {static_cast<uint8_t>(bytesPerPixel == 2 ? 1 : 0)};
    for (const ServerUpdate& u : updates)
        out.insert(out.end(), u.message.begin(), u.message.end());
    return out;
}

bool writeSeed(const std::string& dir, const char* target, const std::string& name,
               const std::vector<uint8_t>& bytes) {
    static std::set<std::pair<std::string, std::vector<uint8_t>>> written;
    if (!written.insert({target, bytes}).second) return true; // another recording's twin
    std::string folder = dir + "/" + target;
    mkdir(dir.c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    std::string path = folder + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    // fclose is checked too, since buffered bytes may fail to reach the disk only then.
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
        fprintf(stderr, "record_fuzz_seeds: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

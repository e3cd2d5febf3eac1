#include "tests/e2e/server_picture.h"

#include "decode/frame_buffer.h"

#include <cstdio>

namespace {
// libvncserver's true-colour translation rounds: (v * max + 255 / 2) / 255.
uint32_t channel(uint32_t rgb, int shift, uint32_t max) {
    return (((rgb >> shift) & 0xFF) * max + 127) / 255;
}

bool readPpm(const std::string& path, ServerPicture* p, std::string* error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot open " + path;
        return false;
    }
    int maxValue = 0;
    bool ok = fscanf(f, "P6 %d %d %d", &p->width, &p->height, &maxValue) == 3 && maxValue == 255 &&
              fgetc(f) == '\n' && p->width > 0 && p->height > 0;
    std::vector<uint8_t> bytes(ok ? static_cast<size_t>(p->width) * p->height * 3 : 0);
    ok = ok && fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    fclose(f);
    if (!ok) {
        *error = path + " is not a binary PPM of maximum 255";
        return false;
    }
    p->rgb.resize(bytes.size() / 3);
    for (size_t i = 0; i < p->rgb.size(); ++i)
        p->rgb[i] =
            static_cast<uint32_t>(bytes[3 * i] << 16 | bytes[3 * i + 1] << 8 | bytes[3 * i + 2]);
    return true;
}
} // namespace

bool dumpServerPicture(Peer* peer, bool sentToClient, ServerPicture* out, std::string* error) {
    std::string path = std::string(peer->dir) + "/picture.ppm";
    std::string line = std::string(sentToClient ? "dumpclient " : "dump ") + path;
    char reply[256];
    if (!peerCommand(peer, line.c_str(), reply, sizeof reply) || std::string(reply) != "OK") {
        *error = "'" + line + "' gave '" + reply + "' " + peer->error;
        return false;
    }
    bool ok = readPpm(path, out, error);
    remove(path.c_str());
    return ok;
}

std::vector<uint16_t> devicePixels(const ServerPicture& picture, bool colour16) {
    std::vector<uint16_t> out(picture.rgb.size());
    for (size_t i = 0; i < out.size(); ++i) {
        uint32_t v = picture.rgb[i];
        out[i] =
            colour16
                ? colourTable16[channel(v, 16, 31) << 11 | channel(v, 8, 63) << 5 |
                                channel(v, 0, 31)]
                : colourTable8[channel(v, 16, 7) << 5 | channel(v, 8, 3) << 3 | channel(v, 0, 7)];
    }
    return out;
}

// The frame buffer has no lock by design; a torn read only delays the match.
__attribute__((no_sanitize("thread"))) FrameDifference
compareFrameBuffer(const std::vector<uint16_t>& want, int width, int height) {
    FrameDifference d;
    if (want.size() != static_cast<size_t>(width) * height ||
        want.size() > static_cast<size_t>(kFrameBufferPixels)) {
        d.count = -1;
        return d;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint16_t got = FrameBuffer[y * width + x], w = want[y * width + x];
            if (got != w && d.count++ == 0) d = {1, x, y, got, w};
        }
    return d;
}

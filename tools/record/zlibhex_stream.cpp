/*
 * Rebuilds a Hextile update as a ZlibHex one from pixels taken out of a separate Raw update.
 * pictureFromRaw unpacks the Raw rectangles into a ClientPicture and fails unless they cover the
 * whole screen. zlibHexFromHextile then walks the other update's layout, encoding from that
 * picture where a Hextile rectangle stood and copying other rectangles byte for byte. Each layout
 * must come from the update passed with it, because its offsets are used unchecked.
 */
#include "tools/record/zlibhex_stream.h"

#include "net/rfb_numbers.h"

#include <cstddef>

bool pictureFromRaw(const std::vector<uint8_t>& update, const UpdateLayout& layout,
                    int bytesPerPixel, int width, int height, ClientPicture* picture,
                    std::string* error) {
    *picture = ClientPicture{
        width, height,
        std::vector<uint16_t>(static_cast<size_t>(width) * static_cast<size_t>(height))};
    // A pixel that was not written holds 0, which is also a valid pixel value, so coverage is
    // tracked apart from the picture.
    std::vector<bool> seen(picture->pixels.size(), false);
    for (const RectangleSpan& r : layout.rectangles) {
        if (r.encoding != 0) continue;
        if (r.x + r.width > width || r.y + r.height > height) {
            *error = "a Raw rectangle reaches outside the screen";
            return false;
        }
        // offset points at the rectangle's 12-byte header; the rows behind it have no padding, so
        // p simply runs on.
        const uint8_t* p = update.data() + r.offset + 12;
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x, p += bytesPerPixel) {
                size_t i =
                    static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                // Client pixels are little-endian.
                picture->pixels[i] =
                    static_cast<uint16_t>(bytesPerPixel == 2 ? p[0] | p[1] << 8 : p[0]);
                seen[i] = true;
            }
        }
    }
    for (bool s : seen) {
        if (!s) {
            *error = "the Raw update leaves part of the screen out";
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> zlibHexFromHextile(const std::vector<uint8_t>& update,
                                        const UpdateLayout& layout, const ClientPicture& picture,
                                        int bytesPerPixel) {
    size_t count = layout.rectangles.size();
    // The count is big-endian, 300 rectangles giving 1 and 44, and stays right because each
    // rectangle is replaced by exactly one.
    std::vector<uint8_t> out = {msgTypeFramebufferUpdate, 0, static_cast<uint8_t>(count >> 8),
                                static_cast<uint8_t>(count)};
    HextileEncoder encoder(bytesPerPixel);
    for (const RectangleSpan& r : layout.rectangles) {
        if (r.encoding == encodingHextile) {
            encoder.zlibHex(&out, picture, r.x, r.y, r.width, r.height);
        } else {
            auto from = update.begin() + static_cast<std::ptrdiff_t>(r.offset);
            out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(r.size));
        }
    }
    return out;
}

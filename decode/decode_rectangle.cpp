// Which decoder handles which encoding.
#include "decode/decoders.h"
#include "decode/frame_buffer.h"
#include "rfb/transport.h"

namespace {
struct Decoder {
    int32_t encoding;
    void (*decode)();
};
// clang-format off
constexpr Decoder kDecoders[] = {
    {0, decodeRaw},
    {1, decodeCopyRect},
    {2, decodeRre},
    {4, decodeCorre},
    {5, decodeHextile},
    {6, decodeZlib},
    {7, decodeTight},
    {8, decodeZlibHex},
    {-239, decodeRichCursor},
    {-240, decodeXCursor},
};
// clang-format on
} // namespace

void DecodeRectangle() {
    for (const Decoder& d : kDecoders) {
        if (d.encoding == rectHeader.rectEncoding) {
            d.decode();
            return;
        }
    }
    rectHeader.rectWidth = 0;
    fatalProtocolError("Bad rectangle type.");
}

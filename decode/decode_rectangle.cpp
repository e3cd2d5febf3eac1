// Which decoder handles which encoding.
#include "decode/decoders.h"
#include "decode/frame_buffer.h"
#include "rfb/transport.h"

namespace {
struct Decoder {
    int32_t encoding;
    void (*decode)();
};
constexpr Decoder kDecoders[] = {
    {0, decodeRaw},   {1, decodeCopyRect},      {2, decodeRre},
    {4, decodeCorre}, {-239, decodeRichCursor}, {-240, decodeXCursor},
};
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

// Which decoder handles which encoding.
#include "decode/decoders.h"
#include "decode/frame_buffer.h"
#include "net/rfb_numbers.h"
#include "net/transport.h"

namespace {
struct Decoder {
    int32_t encoding;
    void (*decode)();
};
// clang-format off
constexpr Decoder kDecoders[] = {
    {encodingRaw,              decodeRaw},
    {encodingCopyRect,         decodeCopyRect},
    {encodingRre,              decodeRre},
    {encodingCorre,            decodeCorre},
    {encodingHextile,          decodeHextile},
    {encodingZlib,             decodeZlib},
    {encodingTight,            decodeTight},
    {encodingZlibHex,          decodeZlibHex},
    {pseudoEncodingRichCursor, decodeRichCursor},
    {pseudoEncodingXCursor,    decodeXCursor},
};
// clang-format on
} // namespace

void DecodeRectangle() {
    for (const Decoder& d : kDecoders) {
        if (d.encoding == rectHeader.rectEncoding) {
            d.decode();
            countRectanglePixels();
            return;
        }
    }
    rectHeader.rectWidth = 0;
    recordProtocolError("Bad rectangle type.");
}

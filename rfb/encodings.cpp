#include "rfb/encodings.h"

#include "rfb/wire.h"
#include "shell/session_state.h"

namespace {
// RFB encoding numbers, indexed by the encodingIndex setting.
constexpr int32_t kEncodingTable[] = {
    7 /*Tight*/, 6 /*Zlib*/, 8 /*ZlibHex*/, 5 /*Hextile*/, 4 /*CoRRE*/, 2 /*RRE*/, 0 /*Raw*/};
constexpr int kRawIndex = 6;
// Compression level 9, LastRect, DesktopSize, RichCursor.
constexpr int32_t kPseudoEncodings[] = {-247, -224, -223, -239};
// JPEG quality levels 7, 5, 3 and 0, indexed by jpegQuality 1..4.
constexpr int32_t kJpegQuality[] = {0, -25, -27, -29, -32};

} // namespace

int chooseEncodings(int32_t list[kMaxEncodings], int16_t encodingIndex, int32_t copyRect,
                    int16_t jpegQuality) {
    int n = 0;
    if (encodingIndex < 0 || encodingIndex > kRawIndex) encodingIndex = 0;
    if (copyRect) list[n++] = 1;
    list[n++] = kEncodingTable[encodingIndex];
    if (encodingIndex != kRawIndex) list[n++] = 0;
    for (int32_t pseudo : kPseudoEncodings)
        list[n++] = pseudo;
    if (jpegQuality >= 1 && jpegQuality <= 4) list[n++] = kJpegQuality[jpegQuality];
    return n;
}

int buildSetEncodings(uint8_t out[kSetEncodingsMaxBytes]) {
    int32_t list[kMaxEncodings];
    int n = chooseEncodings(list, session.settings.encodingIndex(), session.settings.copyRect(),
                            session.settings.jpegQuality());
    out[0] = 2;
    out[1] = 0;
    out[2] = 0;
    out[3] = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i)
        putBig32(out + 4 + 4 * i, static_cast<uint32_t>(list[i]));
    return 4 + 4 * n;
}

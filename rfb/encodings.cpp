#include "rfb/encodings.h"

#include "net/rfb_numbers.h"
#include "net/wire.h"
#include "state/session_state.h"

namespace {
// The encoding asked for first, indexed by the encodingIndex setting.
constexpr int32_t kEncodingTable[] = {encodingTight, encodingZlib, encodingZlibHex, encodingHextile,
                                      encodingCorre, encodingRre,  encodingRaw};
constexpr int kRawIndex = 6;
// Level 9 saves bytes on a slow link; on a local one the server's deflate at
// level 9 takes longer than the bytes it saves (four times as long as level 6
// for a first picture of a 3840x2160 desktop, for 9-18 % fewer bytes).
constexpr int32_t kCompressLevel[] = {pseudoEncodingCompressLevel9, pseudoEncodingCompressLevel6};
constexpr int32_t kPseudoEncodings[] = {pseudoEncodingLastRect, pseudoEncodingDesktopSize,
                                        pseudoEncodingRichCursor};
// Indexed by jpegQuality 1..4 (high quality .. maximum speed).
constexpr int32_t kJpegQuality[] = {0, pseudoEncodingQualityLevel7, pseudoEncodingQualityLevel5,
                                    pseudoEncodingQualityLevel3, pseudoEncodingQualityLevel0};

} // namespace

int chooseEncodings(int32_t list[kMaxEncodings], int16_t encodingIndex, int32_t copyRect,
                    int16_t jpegQuality, bool localLink) {
    int n = 0;
    if (encodingIndex < 0 || encodingIndex > kRawIndex) encodingIndex = 0;
    if (copyRect) list[n++] = encodingCopyRect;
    list[n++] = kEncodingTable[encodingIndex];
    if (encodingIndex != kRawIndex) list[n++] = encodingRaw;
    list[n++] = kCompressLevel[localLink ? 1 : 0];
    for (int32_t pseudo : kPseudoEncodings)
        list[n++] = pseudo;
    if (jpegQuality >= 1 && jpegQuality <= 4) list[n++] = kJpegQuality[jpegQuality];
    return n;
}

int buildSetEncodings(uint8_t out[kSetEncodingsMaxBytes]) {
    int32_t list[kMaxEncodings];
    int n = chooseEncodings(list, session.settings.encodingIndex(), session.settings.copyRect(),
                            session.settings.jpegQuality(), session.settings.localLink() != 0);
    out[0] = msgTypeSetEncodings;
    out[1] = 0;
    out[2] = 0;
    out[3] = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i)
        putBig32(out + kSetEncodingsHeaderSize + 4 * i, static_cast<uint32_t>(list[i]));
    return kSetEncodingsHeaderSize + 4 * n;
}

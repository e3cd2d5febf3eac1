#include "rfb/cut_text.h"

namespace {
constexpr uint8_t kLf = '\n', kCr = '\r';
constexpr uint8_t kReplacement = '?';
constexpr uint32_t kLatin1Last = 0xFF;

// What a UTF-8 lead byte announces: the bytes the sequence has, and the
// range its second byte must lie in (which rules out overlong forms,
// surrogates and code points past U+10FFFF). count 0: not a lead byte.
struct Lead {
    int count;
    uint8_t low, high;
};
Lead leadOf(uint8_t b) {
    if (b < 0x80) return {1, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}
bool isContinuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// The sequence at text[0 .. length): its code point in *code, or '?' when
// malformed; the bytes it takes (at least 1), a malformed one its longest
// valid beginning.
int decode(const uint8_t* text, int length, uint32_t* code) {
    const Lead lead = leadOf(text[0]);
    *code = kReplacement;
    if (lead.count == 0) return 1;
    if (lead.count == 1) {
        *code = text[0];
        return 1;
    }
    uint32_t value = text[0] & (0x7F >> lead.count);
    for (int i = 1; i < lead.count; ++i) {
        if (i >= length) return i;
        const uint8_t b = text[i];
        if (i == 1 ? (b < lead.low || b > lead.high) : !isContinuation(b)) return i;
        value = value << 6 | (b & 0x3F);
    }
    *code = value;
    return lead.count;
}
} // namespace

int latin1ToUtf8(const uint8_t* text, int length, char* out, int outSize) {
    int n = 0;
    for (int i = 0; i < length; ++i) {
        uint8_t c = text[i];
        if (c == 0) continue;
        if (c == kCr) {
            if (i + 1 < length && text[i + 1] == kLf) continue; // the LF follows
            c = kLf;
        }
        const int size = c < 0x80 ? 1 : 2;
        if (n + size >= outSize) break;
        if (size == 1) {
            out[n++] = static_cast<char>(c);
        } else {
            out[n++] = static_cast<char>(0xC0 | c >> 6);
            out[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out[n] = '\0';
    return n;
}

int utf8ToLatin1(const char* text, int length, uint8_t* out, int outSize) {
    const auto* in = reinterpret_cast<const uint8_t*>(text);
    int n = 0;
    for (int i = 0; i < length && in[i] != 0 && n < outSize;) {
        if (in[i] == kCr) {
            out[n++] = kLf;
            i += i + 1 < length && in[i + 1] == kLf ? 2 : 1;
            continue;
        }
        uint32_t code;
        i += decode(in + i, length - i, &code);
        out[n++] = static_cast<uint8_t>(code <= kLatin1Last ? code : kReplacement);
    }
    return n;
}

int utf8WholeLength(const char* text, int length) {
    const auto* in = reinterpret_cast<const uint8_t*>(text);
    // The last sequence begins at most three bytes back.
    for (int start = length - 1; start >= 0 && start >= length - 3; --start) {
        if (isContinuation(in[start])) continue;
        const int count = leadOf(in[start]).count;
        return count > length - start ? start : length;
    }
    return length;
}

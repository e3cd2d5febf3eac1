#include "ui/number_text.h"

#include "state/session_state.h"
#include "transfer/copy_record.h"

#include <cstring>

int formatDecimal(int value, char* out) {
    static constexpr int kDivisors[] = {1000, 100, 10};
    int n = 0;
    for (int d : kDivisors) {
        if (n > 0 || value >= d) {
            out[n++] = static_cast<char>('0' + value / d);
            value %= d;
        }
    }
    out[n++] = static_cast<char>('0' + value);
    out[n] = 0;
    return n;
}

namespace {

struct SizeUnit {
    int shift;        // the unit is 2^shift bytes
    uint64_t minimum; // the smallest size shown in it
    const char* name; // with its leading space
};

// Largest first; below 1025 bytes the size is shown in bytes.
constexpr SizeUnit kUnits[] = {
    {30, uint64_t{1} << 30, " Gb"}, {20, uint64_t{1} << 20, " Mb"}, {10, 1025, " Kb"}};

} // namespace

int appendText(char* out, int n, const char* text) {
    size_t length = strlen(text);
    memcpy(out + n, text, length + 1);
    return n + static_cast<int>(length);
}

int formatFileSize(uint64_t size, char* out) {
    bool overFree =
        session.transfer.copyFromServer() != 0 && size > static_cast<uint64_t>(copy.maxLocalFree);
    if (overFree || size >= uint64_t{1} << 40) return appendText(out, 0, "too large");
    for (const SizeUnit& unit : kUnits) {
        if (size < unit.minimum) continue;
        // Whole units and the tenths cut off, from the size in units of 2^(shift - 10).
        uint64_t fine = size >> (unit.shift - 10);
        int n = formatDecimal(static_cast<int>(fine >> 10), out);
        out[n++] = '.';
        out[n++] = static_cast<char>('0' + ((fine & 1023) * 10 >> 10));
        return appendText(out, n, unit.name);
    }
    int n = formatDecimal(static_cast<int>(size), out);
    return appendText(out, n, " b");
}

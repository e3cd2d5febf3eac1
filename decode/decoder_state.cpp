#include "decode/decoder_state.h"

#include <cstring>

uint16_t gradientRows[kGradientMaxWidth * 3];

void resetDecoderState() {
    resetZlibState();
    resetHextileState();
    resetTightState();
    memset(gradientRows, 0, sizeof gradientRows);
}

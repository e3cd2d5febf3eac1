#include "decode/decoder_state.h"

#include "decode/jpeg.h"
#include <cstring>

uint16_t gradientRows[kGradientMaxWidth * 3];

void resetDecoderState() {
    resetZlibState();
    resetHextileState();
    resetTightState();
    resetJpegState();
    memset(gradientRows, 0, sizeof gradientRows);
}

#include "decode/decoder_state.h"

#include <cstring>

uint8_t gradientRows[kGradientRowBytes];

void resetDecoderState() {
    memset(gradientRows, 0, sizeof gradientRows);
}

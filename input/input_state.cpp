/*
 * Holds the input state, zero at start, and the keypad's x ranges, left to right with a drag
 * handle at each end.
 */
#include "input/input_state.h"

InputState input;

const KeypadKey keypadKeys[kKeypadKeys] = {
    {0, 8, 0xFFE3},     {10, 20, 0xFF1B},   {22, 32, 0xFFB0},   {34, 44, 0xFFB1},
    {46, 56, 0xFFB2},   {58, 68, 0xFFB3},   {70, 80, 0xFFB4},   {82, 92, 0xFFB5},
    {94, 104, 0xFFB6},  {106, 116, 0xFFB7}, {118, 128, 0xFFB8}, {130, 140, 0xFFB9},
    {142, 152, 0xFFAE}, {154, 164, 0xFFAD}, {166, 176, 0xFF0D}, {178, 186, 0xFFE3},
};

#include "decode/cursor_shape.h"

Field<int32_t> cursorKind{0};

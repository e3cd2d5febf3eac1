// The remote cursor picture the server sent, if any.
#pragma once
#include "shell/session_state.h"

// 0: none, the built-in arrow is drawn; 1: masked picture; 2: opaque picture. Written by conn.
extern Field<int32_t> cursorKind;

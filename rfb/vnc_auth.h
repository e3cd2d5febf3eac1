// The client's half of RFB's VNC authentication.
#pragma once
#include <cstdint>

// Replaces the 16-byte challenge by the VNC authentication response for the password.
void vncResponse(uint8_t challenge[16], const char* password);

// The sizes of remote screen the viewer takes, shared by the frame buffer
// that holds the screen and the geometry that checks every size a server
// gives.
#pragma once
#include <cstdint>

// A 3840x2160 desktop: the frame buffer is allocated once for the largest
// screen shown unscaled (16.6 MB of 16-bit pixels).
constexpr int32_t kFrameBufferPixels = 3840 * 2160;
// Each side at most 16,384 pixels: the 16-bit fields hold it, and a position
// on the remote screen in 16.16 fixed point stays below 2^30.
constexpr int kMaxRemoteSide = 16384;
constexpr int kMinRemoteWidth = 320;
constexpr int kMinRemoteHeight = 240;

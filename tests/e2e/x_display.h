// Putting a picture on an X peer's display and waiting for the viewer to show
// it exactly.
#pragma once
#include "tests/e2e/server_picture.h"
#include "tests/e2e/viewer_checks.h"
#include "tests/peers/peers.h"

#include <gtest/gtest.h>

// Puts the picture on the root window and checks, by capturing the root
// window, that the X server holds exactly those pixels.
testing::AssertionResult putOnDisplay(Peer* peer, const ServerPicture& picture);

// Waits until the frame buffer equals the picture as the server translates it
// with `rounding` (and the colour tables make it); leaves out the area x, y,
// w, h when w > 0. A failure says how many pixels each rounding would miss.
testing::AssertionResult showsPicture(Harness& h, const ServerPicture& picture, bool colour16,
                                      Rounding rounding, int x = 0, int y = 0, int w = 0,
                                      int height = 0);

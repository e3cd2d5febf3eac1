// Where the connection thread has written the frame buffer since the UI
// thread last looked, as one bounding rectangle of remote pixels, and whether
// the cursor picture changed. One atomic word each: the connection thread
// unites, the UI thread takes and empties.
#pragma once
#include <cstdint>

struct FrameArea {
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
    bool empty() const { return right <= left || bottom <= top; }
};

// Connection thread: the area (cut to 0 .. 32767) has been written.
void markFrameDamage(int x, int y, int width, int height);
// Connection thread: a new cursor picture.
void markCursorChanged();
// UI thread: what was marked since the last take, emptied.
FrameArea takeFrameDamage();
bool takeCursorChanged();

// One picture for a person to judge the artwork by: every picture enlarged,
// the font as running text, and the pages that use the pictures.
#pragma once
#include "tools/artwork/image.h"

struct PictureSet {
    Image linkIcon, busyAnimation, pointerArrow, fontStrip, chooserBackdrop, keypadStrip,
        keyCapStrip, connectingBackdrop;
};

int makeContactSheet(const PictureSet& pictures, Image* sheet);

// Pictures with a transparent key colour, drawn by sampling a shape function
// many times a pixel: a pixel is transparent when most of its samples are, and
// otherwise the mean of its drawn samples, so edges are smooth inside the
// shape but never blend with the key colour.
#pragma once
#include "tools/artwork/image.h"
#include <functional>

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The colour at (x, y) in pixel units, or false where nothing is drawn.
using Shade = std::function<bool(double x, double y, Rgb* colour)>;

void sampleInto(Image& image, int left, int top, int width, int height, const Shade& shade,
                Rgb transparent);

// Shape tests, in pixel units.
bool inRect(double x, double y, double left, double top, double right, double bottom);
bool inRoundRect(double x, double y, double left, double top, double right, double bottom,
                 double radius);
double segmentDistance(double x, double y, double x0, double y0, double x1, double y1);

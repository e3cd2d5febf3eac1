// The two full-screen backdrops, 640 x 480: a coloured band with the name at
// the top, and a light, quiet area where the pages put their text, keyboard
// and progress lines.
#include "tools/artwork/artwork.h"
#include "tools/artwork/glyph_render.h"
#include <algorithm>
#include <cmath>

namespace {
constexpr int kWidth = 640, kHeight = 480;

struct Colour {
    double r, g, b;
};

Colour mix(Colour a, Colour b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double smooth(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

void put(Image& image, int x, int y, Colour c) {
    const auto byte = [](double v) {
        return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    };
    setRgb(image, x, y, byte(c.r), byte(c.g), byte(c.b));
}

Colour get(const Image& image, int x, int y) {
    const uint8_t* p = pixelAt(image, x, y);
    return {double(p[0]), double(p[1]), double(p[2])};
}

// Large type, blended over the picture with its coverage.
void drawTitle(Image& image, FT_Face face, const char* text, double size, int centreX, int baseline,
               Colour colour, double opacity) {
    struct Placed {
        Coverage glyph;
        int x;
    };
    Placed placed[32];
    int count = 0, pen = 0;
    for (const char* p = text; *p && count < 32; ++p) {
        Coverage g;
        if (renderGlyph(face, static_cast<unsigned char>(*p), size, size, 0, FT_LOAD_NO_HINTING,
                        &g) != 0)
            continue;
        placed[count++] = {g, pen + g.left};
        pen += (g.advance + 32) / 64;
    }
    const int left = centreX - pen / 2;
    for (int i = 0; i < count; ++i) {
        const Coverage& g = placed[i].glyph;
        for (int r = 0; r < g.height; ++r)
            for (int c = 0; c < g.width; ++c) {
                const int x = left + placed[i].x + c, y = baseline - g.top + r;
                if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
                const double a = opacity * g.c[r * g.width + c] / 255.0;
                if (a > 0) put(image, x, y, mix(get(image, x, y), colour, a));
            }
    }
}

// The coloured band: a dusk sky of deep blue into teal, with soft light
// sweeps like the beat of a wing.
Colour sky(double x, double y, double bandHeight) {
    const Colour top{18, 40, 92}, bottom{30, 118, 150};
    Colour c = mix(top, bottom, y / bandHeight + 0.15 * std::sin(x / 140.0));
    for (int sweep = 0; sweep < 3; ++sweep) {
        const double cx = 520 - 90 * sweep, cy = 420 + 40 * sweep, radius = 360 + 50 * sweep;
        const double d = std::fabs(std::hypot(x - cx, y - cy) - radius);
        c = mix(c, Colour{120, 190, 220}, 0.16 * (1 - smooth(0, 26, d)));
    }
    return c;
}

// The quiet part: a light warm grey, lighter toward the top left. It changes
// slowly, so that the 16-bit display shows no speckle under the text.
Colour paper(double x, double y) {
    const double base = 236 - 8 * (0.6 * y / kHeight + 0.4 * x / kWidth);
    return {base + 1, base, base - 2};
}

// A thin rust-coloured line, the kestrel's back, between band and page.
Colour accent(Colour c, double y, double lineY) {
    return mix(c, Colour{196, 104, 44}, 1 - smooth(0.6, 2.2, std::fabs(y - lineY)));
}
} // namespace

int makeChooserBackdrop(FT_Face titleFace, Image* backdrop) {
    *backdrop = makeImage(kWidth, kHeight, 3, 0);
    constexpr double kBand = 168; // the chooser's first line is drawn at row 186
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Colour c = mix(sky(x, y, kBand), paper(x, y), smooth(kBand - 4, kBand + 4, y));
            put(*backdrop, x, y, accent(c, y, kBand + 3));
        }
    drawTitle(*backdrop, titleFace, "Kestrel", 104, 322, 126, Colour{0, 10, 30}, 0.35);
    drawTitle(*backdrop, titleFace, "Kestrel", 104, 318, 122, Colour{250, 250, 255}, 1);
    return 0;
}

int makeConnectingBackdrop(FT_Face titleFace, Image* backdrop) {
    *backdrop = makeImage(kWidth, kHeight, 3, 0);
    constexpr double kBand = 360; // "Connecting please wait..." is drawn at row 400
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            Colour c = sky(x, y * 0.55, kBand * 0.55);
            // Rings going out from the name, as a signal does.
            const double d = std::hypot(x - 320.0, (y - 170.0) * 1.25);
            const double ring = 0.5 + 0.5 * std::cos(d / 11.0);
            c = mix(c, Colour{150, 210, 235}, 0.10 * ring * smooth(420, 120, d));
            c = mix(c, Colour{250, 250, 250}, smooth(kBand - 6, kBand + 6, y));
            put(*backdrop, x, y, accent(c, y, kBand + 4));
        }
    drawTitle(*backdrop, titleFace, "Kestrel", 112, 324, 214, Colour{0, 10, 30}, 0.35);
    drawTitle(*backdrop, titleFace, "Kestrel", 112, 320, 210, Colour{250, 250, 255}, 1);
    return 0;
}

// The proportional font: each glyph rendered from an outline face and fitted
// into its fixed width, baseline at row 8 of 10. Values: 0 full ink .. 253
// background, 254 blank, 255 only in the separator columns.
#include "tools/artwork/artwork.h"
#include "tools/artwork/glyph_render.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kRows = 10, kBaseline = 8;

// Coverage outside rows topRow..9, when the glyph's pen sits on the baseline.
double rowsLost(const Coverage& g, int topRow) {
    double lost = 0;
    for (int r = 0; r < g.height; ++r) {
        const int row = kBaseline - g.top + r;
        if (row >= topRow && row < kRows) continue;
        for (int x = 0; x < g.width; ++x)
            lost += g.c[r * g.width + x] / 255.0;
    }
    return lost;
}

struct Fit {
    double score = 1e9;
    Coverage glyph;
    int offset = 0; // cell column of the bitmap's first column
};

// How well a rendered glyph fills a cell `width` columns wide at `offset`.
double fitScore(const Coverage& g, int width, int topRow, int offset, double stretch) {
    double lost = 0, blur = 0;
    int first = width, last = -1;
    for (int x = 0; x < g.width; ++x) {
        double column = 0;
        for (int r = 0; r < g.height; ++r) {
            const double c = g.c[r * g.width + x] / 255.0;
            const int row = kBaseline - g.top + r;
            const bool inside =
                x + offset >= 0 && x + offset < width && row >= topRow && row < kRows;
            if (!inside) {
                lost += c;
                continue;
            }
            blur += c * (1 - c);
            column = std::max(column, c);
        }
        if (column >= 0.3 && x + offset >= 0 && x + offset < width) {
            first = std::min(first, x + offset);
            last = std::max(last, x + offset);
        }
    }
    const int extent = last >= first ? last - first + 1 : 0;
    const int leftGap = first, rightGap = width - 1 - last;
    return 12 * lost + 0.8 * blur + 1.2 * (width - extent) + 0.4 * std::abs(leftGap - rightGap) +
           (stretch > 1 ? 2.5 : 5) * std::fabs(std::log(stretch));
}

// The columns that hold ink, for centring.
void inkColumns(const Coverage& g, int* first, int* last) {
    *first = g.width;
    *last = -1;
    for (int x = 0; x < g.width; ++x)
        for (int r = 0; r < g.height; ++r)
            if (g.c[r * g.width + x] >= 64) {
                *first = std::min(*first, x);
                *last = std::max(*last, x);
            }
}

// The best rendering of `code` into `width` columns and rows topRow..9.
Fit fitGlyph(const FontStyle& style, uint32_t code, int width, int topRow) {
    // A glyph that reaches outside the rows is made shorter, not narrower: the
    // tallest that fits. When the chosen hinting has to shrink it, the face's own
    // hints get a try too, since the auto-hinter jumps from capitals of 7 rows to 5.
    double height = style.pixelSize;
    FT_Int32 flags = style.loadFlags;
    int tallest = -1;
    for (const FT_Int32 candidate : {style.loadFlags, FT_Int32{FT_LOAD_TARGET_NORMAL}}) {
        for (double h = style.pixelSize; h > 5; h -= 0.25) {
            Coverage probe;
            if (renderGlyph(style.face, code, h, h, 0, candidate, &probe) != 0) break;
            if (rowsLost(probe, topRow) > 0.6) continue;
            if (probe.top > tallest) {
                tallest = probe.top;
                height = h;
                flags = candidate;
            }
            break;
        }
        if (height == style.pixelSize) break; // fits as it is
    }

    Fit best;
    for (double stretch = 0.5; stretch <= 1.6; stretch += 0.05) {
        for (int sixteenth = 0; sixteenth < 16; sixteenth += 2) {
            Coverage g;
            if (renderGlyph(style.face, code, style.pixelSize * stretch, height, sixteenth / 16.0,
                            flags, &g) != 0)
                continue;
            int first, last;
            inkColumns(g, &first, &last);
            if (last < first) continue;
            const int centred = (width - (last - first + 1) + 1) / 2 - first;
            for (int offset = centred - 1; offset <= centred + 1; ++offset) {
                const double score = fitScore(g, width, topRow, offset, stretch);
                if (score < best.score) {
                    best.score = score;
                    best.glyph = g;
                    best.offset = offset;
                }
            }
        }
    }
    return best;
}

// Accents are drawn by hand: at ten rows an outline accent blurs to nothing.
enum Accent { None, Grave, Acute, Circumflex, Tilde, Diaeresis, Ring };

struct AccentShape {
    const char* rows[3];
    int anchor; // the column that sits over the middle of the letter
};
const AccentShape kAccents[] = {
    {{nullptr, nullptr, nullptr}, 0}, {{"#.", ".#", nullptr}, 1},
    {{".#", "#.", nullptr}, 0},       {{".#.", "#.#", nullptr}, 1},
    {{".#..#", "#.##.", nullptr}, 2}, {{"#.#", nullptr, nullptr}, 1},
    {{".#.", "#.#", nullptr}, 1},
};

// The Latin-1 letters built from a plain letter and an accent.
Accent accentOf(int code, int* base) {
    static const char kLetters[] = "AAAAAA CEEEEIIII NOOOOO  UUUUY";
    static const Accent kKinds[] = {Grave, Acute, Circumflex, Tilde,      Diaeresis,  Ring,
                                    None,  None,  Grave,      Acute,      Circumflex, Diaeresis,
                                    Grave, Acute, Circumflex, Diaeresis,  None,       Tilde,
                                    Grave, Acute, Circumflex, Tilde,      Diaeresis,  None,
                                    None,  Grave, Acute,      Circumflex, Diaeresis,  Acute};
    if (code == 0xFF) {
        *base = 'y';
        return Diaeresis;
    }
    const int lower = code >= 0xE0 ? 0x20 : 0;
    const int index = code - 0xC0 - lower;
    if (index < 0 || index >= 30 || kKinds[index] == None) return None;
    *base = kLetters[index] + lower;
    if (*base == 'i') *base = 0x131; // dotless i
    return kKinds[index];
}

// Where the accent goes: its left column and top row in the cell.
struct AccentPlace {
    int left, top;
};

AccentPlace placeAccent(const AccentShape& shape, Accent accent, bool capital, int width,
                        double centre) {
    int shapeWidth = 0;
    for (int r = 0; r < 3 && shape.rows[r]; ++r)
        shapeWidth = std::max(shapeWidth, static_cast<int>(std::strlen(shape.rows[r])));
    AccentPlace place;
    place.left = std::clamp(static_cast<int>(std::lround(centre)) - shape.anchor, 0,
                            std::max(0, width - shapeWidth));
    // Over a capital (rows 2..7) the accent takes rows 0..1; over a small letter
    // (rows 3..7) the one-row dots leave row 2 free.
    place.top = !capital && accent == Diaeresis ? 1 : 0;
    return place;
}

void drawShape(Image& strip, int column, int width, const AccentShape& shape, AccentPlace place) {
    for (int r = 0; r < 3 && shape.rows[r]; ++r)
        for (int x = 0; shape.rows[r][x]; ++x)
            if (shape.rows[r][x] == '#' && place.left + x < width)
                *pixelAt(strip, column + place.left + x, place.top + r) = 0;
}

uint8_t stripValue(int coverage, double gamma) {
    if (coverage < 16) return 254;
    const double ink = std::pow(coverage / 255.0, 1.0 / gamma);
    return static_cast<uint8_t>(std::lround(253 * (1 - ink)));
}

// The weighted middle column of the fitted glyph, in cell columns.
double inkCentre(const Fit& fit) {
    double sum = 0, weight = 0;
    const Coverage& g = fit.glyph;
    for (int r = 0; r < g.height; ++r)
        for (int x = 0; x < g.width; ++x) {
            sum += (x + fit.offset) * g.c[r * g.width + x];
            weight += g.c[r * g.width + x];
        }
    return weight > 0 ? sum / weight : 0;
}

void drawFit(Image& strip, int column, int width, const Fit& fit, double gamma) {
    const Coverage& g = fit.glyph;
    for (int r = 0; r < g.height; ++r)
        for (int x = 0; x < g.width; ++x) {
            const int cx = x + fit.offset, row = kBaseline - g.top + r;
            if (cx < 0 || cx >= width || row < 0 || row >= kRows) continue;
            uint8_t* p = pixelAt(strip, column + cx, row);
            *p = std::min(*p, stripValue(g.c[r * g.width + x], gamma));
        }
}

// One glyph into its cell at `column`; 0 on success.
int drawGlyph(const FontStyle& style, Image& strip, int column, int width, int code) {
    if (code == ' ' || code == 0xA0) return 0;
    if (code == 0xAD) code = '-'; // the soft hyphen shows as a hyphen
    if (code == '_') {            // the face's underscore lies below the strip's last row
        fillGrey(strip, column, kRows - 1, width, 1, 0);
        return 0;
    }
    int base = code;
    const Accent accent = accentOf(code, &base);
    const bool capital = base >= 'A' && base <= 'Z';
    // In the narrow cells of the accented i's the stem is fitted alone and then put
    // under the accent's anchor.
    const bool narrow = accent != None && width <= 3;
    Fit fit = fitGlyph(style, base, narrow ? 1 : width, accent != None && capital ? 2 : 0);
    if (fit.score >= 1e9) {
        std::fprintf(stderr, "no fit for character %d\n", code);
        return -1;
    }
    if (accent != None) {
        const AccentShape& shape = kAccents[accent];
        const AccentPlace place = placeAccent(shape, accent, capital, width, inkCentre(fit));
        if (narrow)
            fit.offset += static_cast<int>(std::lround(place.left + shape.anchor - inkCentre(fit)));
        drawShape(strip, column, width, shape, place);
    }
    drawFit(strip, column, width, fit, style.inkGamma);
    return 0;
}
} // namespace

int makeFontStrip(const FontStyle& style, Image* strip) {
    *strip = makeImage(1132, kRows, 1, 255);
    int column = 0;
    for (int glyph = 0; glyph < 191; ++glyph) {
        const int width = kGlyphWidths[glyph];
        fillGrey(*strip, column, 0, width, kRows, 254);
        if (drawGlyph(style, *strip, column, width, glyphCode(glyph)) != 0) return -1;
        column += width + 1;
    }
    return column == 1132 ? 0 : -1;
}

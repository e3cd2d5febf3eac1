// A rectangle of surface pixels: what a pass composes, draws and presents.
#pragma once
#include <algorithm>

struct SurfaceArea {
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const SurfaceArea&) const = default;
    bool meets(const SurfaceArea& o) const {
        return !empty() && !o.empty() && left < o.right && o.left < right && top < o.bottom &&
               o.top < bottom;
    }
};

// Every pixel of any surface: each step cuts it to the screen it draws on.
constexpr SurfaceArea kWholeSurface{0, 0, 1 << 15, 1 << 15};

inline SurfaceArea unite(const SurfaceArea& a, const SurfaceArea& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

inline SurfaceArea clipArea(const SurfaceArea& a, int width, int height) {
    SurfaceArea c{std::max(a.left, 0), std::max(a.top, 0), std::min(a.right, width),
                  std::min(a.bottom, height)};
    return c.empty() ? SurfaceArea{} : c;
}

inline SurfaceArea growArea(const SurfaceArea& a, int by) {
    return a.empty() ? a : SurfaceArea{a.left - by, a.top - by, a.right + by, a.bottom + by};
}

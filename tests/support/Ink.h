// The ink a test drew: the pixels of a surface that are not its background, cut to their bounds,
// so that the same glyphs compare equal wherever their font or layout put them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/Surface.h"

namespace olvane_test {

struct Ink {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // row by row, 0x00RRGGBB as host::Surface::At answers
    bool operator==(const Ink&) const = default;
};

inline Ink InkOf(const host::Surface& s, uint32_t background) {
    int x0 = s.width(), y0 = s.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.At(x, y) != background) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = y;
            }
    Ink ink;
    if (x1 < 0) return ink;
    ink.width = x1 - x0 + 1;
    ink.height = y1 - y0 + 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) ink.pixels.push_back(s.At(x, y));
    return ink;
}

}  // namespace olvane_test

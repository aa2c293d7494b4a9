// Helpers for pixel assertions on a test surface.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

#include "host/Surface.h"

namespace w32test {

constexpr uint32_t kBackground = 0x00203040;  // 0x00RRGGBB, as host::Surface::At answers

// The 0x00RRGGBB value a COLORREF is drawn as.
inline uint32_t Rgb(COLORREF c) {
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
    bool empty() const { return right < left; }
};

// The smallest box holding every pixel for which pred is true.
inline Box BoundsWhere(const host::Surface& s, const std::function<bool(uint32_t)>& pred) {
    Box b{s.width(), s.height(), -1, -1};
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (pred(s.At(x, y))) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
    if (b.right < 0) return Box{};
    return b;
}

inline Box Changed(const host::Surface& s, uint32_t background = kBackground) {
    return BoundsWhere(s, [background](uint32_t p) { return p != background; });
}

inline int CountWhere(const host::Surface& s, const std::function<bool(uint32_t)>& pred) {
    int n = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) n += pred(s.At(x, y)) ? 1 : 0;
    return n;
}

// Selects a pen for the lifetime of the object and deletes it afterwards.
class ScopedPen {
public:
    ScopedPen(HDC dc, int style, int width, COLORREF color)
        : m_dc(dc), m_pen(CreatePen(style, width, color)) {
        if (m_pen) m_old = SelectObject(dc, m_pen);
    }
    ~ScopedPen() {
        if (!m_pen) return;
        SelectObject(m_dc, m_old);
        DeleteObject(m_pen);
    }
    ScopedPen(const ScopedPen&) = delete;
    ScopedPen& operator=(const ScopedPen&) = delete;
    HPEN get() const { return m_pen; }

private:
    HDC m_dc;
    HPEN m_pen;
    HGDIOBJ m_old = nullptr;
};

}  // namespace w32test

#include "primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <limits>

namespace w32::primitives {
namespace {

// Fills n pixels with one value at memset's speed: glibc's wmemset is its vectorised 32-bit
// fill (wchar_t is 32 bits on this layer's hosts), where a plain loop runs a third slower.
void fill_pixels(uint32_t* p, size_t n, uint32_t px) {
    static_assert(sizeof(wchar_t) == sizeof(uint32_t));
    std::wmemset(reinterpret_cast<wchar_t*>(p), wchar_t(px), n);
}

// Keeps a real coordinate in a range that converts to int64 safely and still lies off the
// surface on the same side.
double clamp_coord(double v) {
    return std::clamp(v, -1e15, 1e15);
}

struct Span {
    int64_t lo = 1, hi = 0;  // inclusive pixel range; empty when lo > hi
    bool empty() const { return lo > hi; }
};

// Pixel columns of row py whose centres lie inside the ellipse centred at (cx, cy) with
// semi-axes a and b.
Span ellipse_span(double cx, double cy, double a, double b, int64_t py) {
    Span s;
    if (a <= 0 || b <= 0) return s;
    const double dy = double(py) + 0.5 - cy;
    if (std::fabs(dy) > b) return s;
    const double q = dy / b;
    const double hw = a * std::sqrt(std::max(0.0, 1.0 - q * q));
    s.lo = int64_t(std::ceil(clamp_coord(cx - hw - 0.5)));
    s.hi = int64_t(std::floor(clamp_coord(cx + hw - 0.5)));
    return s;
}

// The rows of the ellipse inside a box, as the reference GDI fills and outlines it. The curve
// runs through the pixel centres of the box's first and last rows and columns, with semi-axes
// a = (width - 1) / 2 and b = (height - 1) / 2, and each row reaches the farther of two
// outline pixels: the one nearest the curve on that row, and the last column whose nearest
// outline row is this one or beyond. Ties go inwards: the reference's curve lies a hair inside
// the ideal one (kInset, measured on boxes from 2 x 2 to 39 x 40). Offsets from the centre are
// in pixels, half-integers on an even side.
class EllipseRows {
public:
    EllipseRows(int64_t left, int64_t top, int64_t right, int64_t bottom)
        : m_left(left), m_top(top), m_w(right - left), m_h(bottom - top) {
        m_a = (double(m_w) - 1) / 2;
        m_b = (double(m_h) - 1) / 2;
        m_ia = m_a - kInset;
        m_ib = m_b - kInset;
        m_cx = (m_w % 2) ? 0.0 : 0.5;
    }

    Span span(int64_t y) const {
        Span out;
        if (m_w < 2 || m_h < 2 || y < m_top || y >= m_top + m_h) return out;
        const double dy = std::fabs(double(2 * (y - m_top) - (m_h - 1))) / 2;
        double h = -1;
        if (dy <= m_ib) h = grid_nearest_inward(m_ia * std::sqrt(1 - (dy / m_ib) * (dy / m_ib)));
        const double above = dy - 0.5;  // where a column's nearest row changes to this one
        if (above < m_ib) {
            const double bound = above <= 0 ? m_ia : m_ia * std::sqrt(1 - (above / m_ib) * (above / m_ib));
            h = std::max(h, std::ceil(bound - m_cx) - 1 + m_cx);  // the last column strictly inside
        }
        // The extreme columns and the middle of the extreme rows always belong.
        if (dy == (m_h % 2 ? 0.0 : 0.5)) h = std::max(h, m_a);
        if (dy == m_b) h = std::max(h, m_cx);
        h = std::min(h, m_a);
        if (h < 0) return out;
        // Centre column doubled: 2 left + w - 1; the span is centre -+ h.
        const double c2 = double(2 * m_left + m_w - 1);
        out.lo = int64_t(std::llround((c2 - 2 * h) / 2));
        out.hi = int64_t(std::llround((c2 + 2 * h) / 2));
        return out;
    }

private:
    static constexpr double kInset = 1.0 / 32;
    // The grid offset (k + m_cx) nearest v, a tie going to the smaller.
    double grid_nearest_inward(double v) const { return std::ceil(v - m_cx - 0.5) + m_cx; }

    int64_t m_left, m_top, m_w, m_h;
    double m_a, m_b, m_ia, m_ib, m_cx;
};

void fill(const SurfaceView& s, int64_t y, const Span& span, uint32_t px) {
    if (!span.empty()) fill_span(s, y, span.lo, span.hi + 1, px);
}

// A one-pixel line: one pixel per step of the major axis, the minor coordinate the exact one
// rounded to the nearest pixel, and a tie to the smaller coordinate (as the reference GDI
// rounds, in every direction). `step` is the dash pattern's step at the first pixel.
void thin_line(const SurfaceView& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1, const PenState& pen,
               int64_t step) {
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool x_major = adx >= ady;
    const int64_t n = x_major ? adx : ady;  // pixels drawn; the end point is the n-th and left out
    if (n == 0) return;
    const int64_t amin = x_major ? ady : adx;
    const int64_t smaj = (x_major ? dx : dy) < 0 ? -1 : 1;
    const int64_t smin = (x_major ? dy : dx) < 0 ? -1 : 1;
    const int64_t m0 = x_major ? x0 : y0;
    const int64_t n0 = x_major ? y0 : x0;
    const int64_t maj_size = x_major ? s.width : s.height;
    const int64_t min_size = x_major ? s.height : s.width;
    // Only the steps whose major coordinate lies on the surface are walked.
    int64_t i_lo = smaj > 0 ? -m0 : m0 - (maj_size - 1);
    int64_t i_hi = smaj > 0 ? maj_size - 1 - m0 : m0;
    i_lo = std::max<int64_t>(i_lo, 0);
    i_hi = std::min<int64_t>(i_hi, n - 1);
    if (i_lo > i_hi) return;
    // The minor offset at step i is (2 i amin + n - tie) / 2n, rounded down: a tie goes towards
    // the smaller coordinate, which is a smaller offset when the minor axis grows. The first
    // clipped step is found in 128 bits (coordinates far apart); the others step the
    // remainder, which stays below 2n.
    const int64_t two_n = 2 * n, inc = 2 * amin;
    const __int128 first = __int128(2) * i_lo * amin + n - (smin > 0 ? 1 : 0);
    int64_t off = int64_t(first / two_n), rem = int64_t(first % two_n);
    const bool dashed = pen.dash_period > 0;
    int64_t phase = dashed ? (step + i_lo) % pen.dash_period : 0;
    for (int64_t i = i_lo;; ++i) {
        const int64_t minor = n0 + smin * off;
        if (minor >= 0 && minor < min_size) {
            const int64_t major = m0 + smaj * i;
            uint32_t* p = s.origin + (x_major ? major : minor) + (x_major ? minor : major) * s.stride;
            if (!dashed || (pen.dash_mask >> phase) & 1)
                *p = pen.pixel;
            else if (pen.gap_opaque)
                *p = pen.gap_pixel;
        }
        if (i == i_hi) break;
        rem += inc;
        if (rem >= two_n) {
            rem -= two_n;
            ++off;
        }
        if (dashed && ++phase == pen.dash_period) phase = 0;
    }
}

void wide_line(const SurfaceView& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int width, uint32_t px) {
    if (x0 == x1 && y0 == y1) return;
    // An odd width is centred on the pixel centres, an even one on the pixel corners, so that
    // a straight line covers exactly `width` pixels across.
    const double off = (width % 2) ? 0.5 : 0.0;
    const double ax = double(x0) + off, ay = double(y0) + off;
    const double bx = double(x1) + off, by = double(y1) + off;
    const double r = width / 2.0;
    const double dx = bx - ax, dy = by - ay;
    const double len = std::hypot(dx, dy);
    const double ux = dx / len, uy = dy / len;
    const double nx = -uy, ny = ux;

    const double top = std::min(ay, by) - r - 1, bottom = std::max(ay, by) + r + 1;
    const int64_t y_first = std::max<int64_t>(0, int64_t(std::floor(clamp_coord(top))));
    const int64_t y_last = std::min<int64_t>(s.height - 1, int64_t(std::ceil(clamp_coord(bottom))));
    for (int64_t py = y_first; py <= y_last; ++py) {
        const double yc = double(py) + 0.5;
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        // Round caps.
        for (const auto& [cx, cy] : {std::pair{ax, ay}, std::pair{bx, by}}) {
            const double d = yc - cy;
            if (std::fabs(d) <= r) {
                const double h = std::sqrt(r * r - d * d);
                lo = std::min(lo, cx - h);
                hi = std::max(hi, cx + h);
            }
        }
        // The band along the segment: |n.(p - a)| <= r and 0 <= u.(p - a) <= len.
        double band_lo = -std::numeric_limits<double>::infinity(), band_hi = -band_lo;
        bool band = true;
        auto limit = [&](double coef, double constant, double vmin, double vmax) {
            if (std::fabs(coef) < 1e-12) {
                if (constant < vmin || constant > vmax) band = false;
                return;
            }
            double t1 = (vmin - constant) / coef + ax, t2 = (vmax - constant) / coef + ax;
            if (t1 > t2) std::swap(t1, t2);
            band_lo = std::max(band_lo, t1);
            band_hi = std::min(band_hi, t2);
        };
        limit(nx, ny * (yc - ay), -r, r);
        limit(ux, uy * (yc - ay), 0, len);
        if (band && band_lo <= band_hi) {
            lo = std::min(lo, band_lo);
            hi = std::max(hi, band_hi);
        }
        if (lo > hi) continue;
        lo = std::max(lo, -2.0);
        hi = std::min(hi, double(s.width) + 2);
        fill_span(s, py, int64_t(std::ceil(lo - 0.5)), int64_t(std::floor(hi - 0.5)) + 1, px);
    }
}

}  // namespace

void fill_span(const SurfaceView& s, int64_t y, int64_t x0, int64_t x1, uint32_t px) {
    if (s.empty() || y < 0 || y >= s.height) return;
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, s.width);
    if (x0 >= x1) return;
    fill_pixels(s.row(int(y)) + x0, size_t(x1 - x0), px);
}

void fill_rect(const SurfaceView& s, int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t px) {
    if (s.empty()) return;
    top = std::max<int64_t>(top, 0);
    bottom = std::min<int64_t>(bottom, s.height);
    if (top < bottom && left <= 0 && right >= s.width && s.stride == s.width) {
        // Whole rows of a packed surface are one run.
        fill_pixels(s.row(int(top)), size_t(bottom - top) * size_t(s.width), px);
        return;
    }
    for (int64_t y = top; y < bottom; ++y) fill_span(s, y, left, right, px);
}

void stroke(const SurfaceView& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1, const PenState& pen,
            int64_t* dash_step) {
    if (!pen.visible) return;
    if (pen.width <= 1) {
        const int64_t step = dash_step ? *dash_step : 0;
        // A dash pattern runs on along the steps of a joined path.
        if (dash_step) *dash_step += std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        if (!s.empty()) thin_line(s, x0, y0, x1, y1, pen, step);
    } else if (!s.empty())
        wide_line(s, x0, y0, x1, y1, pen.width, pen.pixel);
}

void ellipse(const SurfaceView& s, int64_t left, int64_t top, int64_t right, int64_t bottom,
             const PenState& pen, const BrushState& brush) {
    if (s.empty() || right <= left || bottom <= top) return;

    if (!pen.visible && (right - left <= 2 || bottom - top <= 2)) {
        // A box two pixels thin or less: without a pen, the box less its last row and column.
        if (brush.visible) fill_rect(s, left, top, right - 1, bottom - 1, brush.pixel);
        return;
    }
    if (pen.width <= 1 && (right - left == 1 || bottom - top == 1)) {
        // One pixel thin: all outline, except a single pixel, which the reference leaves out.
        if (right - left > 1 || bottom - top > 1) fill_rect(s, left, top, right, bottom, pen.pixel);
        return;
    }
    if (!pen.visible || pen.width <= 1) {
        const EllipseRows e(left, top, right, bottom);
        const int64_t y_first = std::max<int64_t>(top, 0),
                      y_last = std::min<int64_t>(bottom - 1, s.height - 1);
        for (int64_t y = y_first; y <= y_last; ++y) {
            const Span row = e.span(y);
            if (row.empty()) continue;
            if (!pen.visible) {
                if (brush.visible) fill(s, y, row, brush.pixel);
                continue;
            }
            // A pixel is inside when its four neighbours are in the ellipse too; the others
            // form the one-pixel outline.
            const Span up = e.span(y - 1), down = e.span(y + 1);
            Span inner;
            if (!up.empty() && !down.empty()) {
                inner.lo = std::max({row.lo + 1, up.lo, down.lo});
                inner.hi = std::min({row.hi - 1, up.hi, down.hi});
            }
            if (inner.empty()) {
                fill(s, y, row, pen.pixel);
                continue;
            }
            if (brush.visible) fill(s, y, inner, brush.pixel);
            fill(s, y, Span{row.lo, inner.lo - 1}, pen.pixel);
            fill(s, y, Span{inner.hi + 1, row.hi}, pen.pixel);
        }
        return;
    }

    // The continuous ellipse whose extreme pixel centres are the box's first and last
    // columns and rows.
    const double cx = (double(left) + double(right)) / 2, cy = (double(top) + double(bottom)) / 2;
    const double a = (double(right) - double(left)) / 2, b = (double(bottom) - double(top)) / 2;
    // A wide pen covers a band `width` thick centred on the outline.
    // In double: the width may be as large as an int goes.
    const double grow = (double(pen.width) - 1) / 2, shrink = (double(pen.width) + 1) / 2;
    const double oa = a + grow, ob = b + grow, ia = a - shrink, ib = b - shrink;
    const int64_t y_first = std::max<int64_t>(0, int64_t(std::floor(clamp_coord(cy - ob))) - 1);
    const int64_t y_last = std::min<int64_t>(s.height - 1, int64_t(std::ceil(clamp_coord(cy + ob))) + 1);
    for (int64_t y = y_first; y <= y_last; ++y) {
        const Span outer = ellipse_span(cx, cy, oa, ob, y);
        if (outer.empty()) continue;
        const Span inner = ellipse_span(cx, cy, ia, ib, y);
        if (inner.empty()) {
            fill(s, y, outer, pen.pixel);
            continue;
        }
        if (brush.visible) fill(s, y, inner, brush.pixel);
        fill(s, y, Span{outer.lo, inner.lo - 1}, pen.pixel);
        fill(s, y, Span{inner.hi + 1, outer.hi}, pen.pixel);
    }
}

void rectangle(const SurfaceView& s, int64_t left, int64_t top, int64_t right, int64_t bottom,
               const PenState& pen, const BrushState& brush) {
    if (s.empty() || right <= left || bottom <= top) return;
    if (!pen.visible) {
        // Without a pen the filled area is one pixel smaller, as in GDI.
        if (brush.visible) fill_rect(s, left, top, right - 1, bottom - 1, brush.pixel);
        return;
    }
    if (brush.visible) fill_rect(s, left + 1, top + 1, right - 1, bottom - 1, brush.pixel);
    if (pen.width <= 1) {
        fill_rect(s, left, top, right, top + 1, pen.pixel);
        fill_rect(s, left, bottom - 1, right, bottom, pen.pixel);
        fill_rect(s, left, top, left + 1, bottom, pen.pixel);
        fill_rect(s, right - 1, top, right, bottom, pen.pixel);
        return;
    }
    const int64_t r = right - 1, b = bottom - 1;
    stroke(s, left, top, r, top, pen);
    stroke(s, r, top, r, b, pen);
    stroke(s, r, b, left, b, pen);
    stroke(s, left, b, left, top, pen);
}

}  // namespace w32::primitives

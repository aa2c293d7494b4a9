#include "primitives.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>
#include <new>
#include <optional>
#include <unordered_set>
#include <vector>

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
// outline row is this one or beyond. Near-ties go inwards: the outer pixel is taken only when
// the curve passes the midpoint by more than 1/8 of a pixel over the semi-axis it is measured
// along (measured on boxes from 2 x 2 to 201 x 143: the reference takes the inner pixel 1/100
// of a pixel past in a 35 x 15 box and the outer one 1/60 past in a 22 x 21 box). Offsets from
// the centre are in pixels, half-integers on an even side.
class EllipseRows {
public:
    EllipseRows(int64_t left, int64_t top, int64_t right, int64_t bottom)
        : m_left(left), m_top(top), m_w(right - left), m_h(bottom - top) {
        m_a = (double(m_w) - 1) / 2;
        m_b = (double(m_h) - 1) / 2;
        m_cx = (m_w % 2) ? 0.0 : 0.5;
        m_tie_x = m_a > 0 ? kTie / m_a : 0;
        m_tie_y = m_b > 0 ? kTie / m_b : 0;
    }

    Span span(int64_t y) const {
        Span out;
        if (m_w < 2 || m_h < 2 || y < m_top || y >= m_top + m_h) return out;
        const double dy = std::fabs(double(2 * (y - m_top) - (m_h - 1))) / 2;
        double h = -1;
        // The outline pixel nearest the curve on this row.
        if (dy <= m_b)
            h = std::ceil(m_a * std::sqrt(1 - (dy / m_b) * (dy / m_b)) - m_cx - 0.5 - m_tie_x) + m_cx;
        // The columns whose nearest outline row is this one or beyond: the curve is past this
        // row's upper midpoint there.
        const double above = dy - 0.5 + m_tie_y;
        if (above < m_b) {
            const double bound = above <= 0 ? m_a : m_a * std::sqrt(1 - (above / m_b) * (above / m_b));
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
    static constexpr double kTie = 1.0 / 8;

    int64_t m_left, m_top, m_w, m_h;
    double m_a, m_b, m_cx, m_tie_x, m_tie_y;
};

void fill(const SurfaceView& s, int64_t y, const Span& span, uint32_t px) {
    if (!span.empty()) fill_span(s, y, span.lo, span.hi + 1, px);
}

// One row of an outlined shape: the brush (when there is one) in `hole`, the pen on the rest of
// `outer`; an empty hole leaves the whole row to the pen.
void fill_outlined_row(const SurfaceView& s, int64_t y, const Span& outer, const Span& hole,
                       const PenState& pen, const BrushState& brush) {
    if (hole.empty()) {
        fill(s, y, outer, pen.pixel);
        return;
    }
    if (brush.visible) fill(s, y, hole, brush.pixel);
    fill(s, y, Span{outer.lo, hole.lo - 1}, pen.pixel);
    fill(s, y, Span{hole.hi + 1, outer.hi}, pen.pixel);
}

// A solid oblique one-pixel stroke with both ends on the surface, so every step between them is
// (the engine's tracks are made of such short strokes): the steps of thin_line with nothing to
// clip, small enough to stay in its caller's loop. False, drawing nothing, for any other stroke.
inline bool thin_line_on_surface(const SurfaceView& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                                 const PenState& pen) {
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool x_major = adx >= ady;
    const int64_t n = x_major ? adx : ady, amin = x_major ? ady : adx;
    if (pen.dash_period != 0 || amin == 0 || uint64_t(x0) >= uint64_t(s.width) ||
        uint64_t(x1) >= uint64_t(s.width) || uint64_t(y0) >= uint64_t(s.height) ||
        uint64_t(y1) >= uint64_t(s.height))
        return false;
    const ptrdiff_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -s.stride : s.stride;
    const ptrdiff_t step_major = x_major ? sx : sy, step_minor = x_major ? sy : sx;
    const int64_t two_n = 2 * n, inc = 2 * amin;
    int64_t rem = n - ((x_major ? dy : dx) < 0 ? 0 : 1);
    uint32_t* p = s.row(int(y0)) + x0;
    for (int64_t k = 0; k < n; ++k, p += step_major) {
        *p = pen.pixel;
        rem += inc;
        if (rem >= two_n) rem -= two_n, p += step_minor;
    }
    return true;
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
    const int64_t tie = smin > 0 ? 1 : 0;
    int64_t off = 0, rem = n - tie;  // a stroke that starts on the surface needs no division
    if (i_lo > 0) {
        const __int128 first = __int128(2) * i_lo * amin + n - tie;
        off = int64_t(first / two_n);
        rem = int64_t(first % two_n);
    }
    // The pixel is tracked as an index into the surface, stepped along with the coordinates;
    // it is only used while the minor coordinate lies on the surface.
    int64_t minor = n0 + smin * off;
    const int64_t major0 = m0 + smaj * i_lo;
    const ptrdiff_t stride = s.stride;
    ptrdiff_t at = x_major ? ptrdiff_t(major0) + ptrdiff_t(minor) * stride
                           : ptrdiff_t(minor) + ptrdiff_t(major0) * stride;
    const ptrdiff_t step_major = x_major ? ptrdiff_t(smaj) : ptrdiff_t(smaj) * stride;
    const ptrdiff_t step_minor = x_major ? ptrdiff_t(smin) * stride : ptrdiff_t(smin);
    uint32_t* const origin = s.origin;
    // plot(at) for each step whose pixel lies on the surface, next() after every step.
    auto walk = [&](auto&& plot, auto&& next) {
        for (int64_t i = i_lo;; ++i) {
            if (uint64_t(minor) < uint64_t(min_size)) plot(at);
            if (i == i_hi) break;
            at += step_major;
            rem += inc;
            if (rem >= two_n) {
                rem -= two_n;
                minor += smin;
                at += step_minor;
            }
            next();
        }
    };
    if (pen.dash_period == 0) {
        if (amin == 0) {
            // Level or upright: one run of the row or column, from the first step on the surface to
            // the last (the minor coordinate is the start's throughout).
            if (uint64_t(minor) >= uint64_t(min_size)) return;
            const int64_t count = i_hi - i_lo + 1;
            if (x_major) {
                fill_pixels(origin + (smaj > 0 ? at : at - ptrdiff_t(count - 1)), size_t(count), pen.pixel);
                return;
            }
            for (int64_t i = 0; i < count; ++i, at += step_major) origin[at] = pen.pixel;
            return;
        }
        walk([&](ptrdiff_t a) { origin[a] = pen.pixel; }, [] {});
        return;
    }
    int64_t phase = (step + i_lo) % pen.dash_period;
    walk(
        [&](ptrdiff_t a) {
            if ((pen.dash_mask >> phase) & 1)
                origin[a] = pen.pixel;
            else if (pen.gap_opaque)
                origin[a] = pen.gap_pixel;
        },
        [&] {
            if (++phase == pen.dash_period) phase = 0;
        });
}

// The round end of a wide pen: the reference's filled ellipse in a width x width box around
// the point, which is plus-shaped at width 3. Narrow pens keep their rows in a table made once
// per stroke; wider ones compute the rows they reach.
class PenTip {
public:
    explicit PenTip(int64_t width) : m_width(width), m_rows(0, 0, width, width) {
        if (width <= kTabled)
            for (int64_t y = 0; y < width; ++y) m_table[size_t(y)] = m_rows.span(y);
    }
    // Pixels of row y of the tip placed at (x, y0): the box starts width / 2 up and left.
    Span row(int64_t x, int64_t y0, int64_t y) const {
        const int64_t dy = y - (y0 - m_width / 2);
        Span sp;
        if (dy < 0 || dy >= m_width) return sp;
        sp = m_width <= kTabled ? m_table[size_t(dy)] : m_rows.span(dy);
        if (sp.empty()) return sp;
        sp.lo += x - m_width / 2;
        sp.hi += x - m_width / 2;
        return sp;
    }
    int64_t reach() const { return m_width / 2 + 1; }
    int64_t width() const { return m_width; }

private:
    static constexpr int64_t kTabled = 64;
    int64_t m_width;
    EllipseRows m_rows;
    std::array<Span, kTabled> m_table{};
};

// One edge of a polygon with integer vertices, stepped row by row: the first pixel at or right
// of where the edge crosses row y (pixel centres at integer coordinates), for the rows
// [top, bottom) it spans. Exact: the crossing's fraction is kept as a remainder.
class EdgeStepper {
public:
    EdgeStepper() = default;  // crosses no row
    EdgeStepper(int64_t xa, int64_t ya, int64_t xb, int64_t yb, int64_t y_start) {
        if (ya > yb) std::swap(xa, xb), std::swap(ya, yb);
        m_top = ya;
        m_bottom = yb;
        m_x = xa;
        m_den = yb - ya;
        if (m_den == 0) return;
        const int64_t dx = xb - xa;
        // An edge one row high (most of a short stroke's) steps by its whole run, undivided.
        m_step_q = m_den == 1 ? dx : floor_div(dx, m_den);
        m_step_r = dx - m_step_q * m_den;
        if (y_start == ya) return;  // stepped from its own top row: no remainder yet
        // (y_start - ya) * dx, which may need more than 64 bits, split by the denominator.
        const __int128 t = __int128(y_start - ya) * dx;
        __int128 q = t / m_den, r = t % m_den;
        if (r < 0) r += m_den, --q;
        m_q = int64_t(q);
        m_r = int64_t(r);
    }
    bool spans(int64_t y) const { return m_den != 0 && y >= m_top && y < m_bottom; }
    int64_t first_pixel() const { return m_x + m_q + (m_r > 0 ? 1 : 0); }
    void next_row() {
        if (m_den == 0) return;
        m_q += m_step_q;
        m_r += m_step_r;
        if (m_r >= m_den) m_r -= m_den, ++m_q;
    }
    // Whether `other` runs parallel to this edge, each row's crossing as far from the last.
    bool parallel(const EdgeStepper& other) const {
        return m_den != 0 && m_den == other.m_den && m_step_q == other.m_step_q && m_step_r == other.m_step_r;
    }
    // The next n rows, which both this edge and the parallel `other` span: row(i, x, x_other) with
    // each edge's first pixel on the i-th of them, both edges stepped past them. In locals, so the
    // steps stay in registers.
    template <typename Row>
    void step_parallel(EdgeStepper& other, int64_t n, Row&& row) {
        int64_t qa = m_q, ra = m_r, qb = other.m_q, rb = other.m_r;
        const int64_t xa = m_x, xb = other.m_x, sq = m_step_q, sr = m_step_r, den = m_den;
        for (int64_t i = 0; i < n; ++i) {
            row(i, xa + qa + (ra > 0 ? 1 : 0), xb + qb + (rb > 0 ? 1 : 0));
            qa += sq;
            ra += sr;
            if (ra >= den) ra -= den, ++qa;
            qb += sq;
            rb += sr;
            if (rb >= den) rb -= den, ++qb;
        }
        m_q = qa, m_r = ra, other.m_q = qb, other.m_r = rb;
    }

private:
    static int64_t floor_div(int64_t a, int64_t b) {
        const int64_t q = a / b;
        return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
    }
    int64_t m_top = 0, m_bottom = 0, m_x = 0, m_den = 0;
    int64_t m_q = 0, m_r = 0, m_step_q = 0, m_step_r = 0;
};

// The band of a wide stroke between two distinct points as the reference GDI draws it: a
// parallelogram with integer corners filled by the top-left rule. Its sides are the segment
// moved by the perpendicular offset o (half the width long, pointing towards -x, or -y for a
// horizontal segment) rounded to whole pixels, and, on the other side, by that rounding less
// ceil(2|o|) in each axis: together the band spans the whole pixels that cover the width.
struct BandOffsets {
    int64_t ax, ay, bx, by;
};
BandOffsets band_offsets(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int width) {
    const double dx = double(x1 - x0), dy = double(y1 - y0);
    const double len2 = 2 * std::sqrt(dx * dx + dy * dy);
    // Products of integers first, so that offsets a whole or half pixel long come out exact.
    double ox = -dy * width / len2, oy = dx * width / len2;
    if (ox > 0 || (ox == 0 && oy > 0)) ox = -ox, oy = -oy;
    auto round_half_up = [](double v) { return int64_t(std::floor(v + 0.5)); };
    auto across = [](double v) { return int64_t(std::ceil(2 * std::fabs(v))) * (v < 0 ? -1 : 1); };
    const int64_t ax = round_half_up(ox), ay = round_half_up(oy);
    return {ax, ay, ax - across(ox), ay - across(oy)};
}

void wide_band(const SurfaceView& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int width, uint32_t px) {
    const auto [ax, ay, bx, by] = band_offsets(x0, y0, x1, y1, width);
    const int64_t y_first = std::max<int64_t>(0, std::min({y0 + ay, y0 + by, y1 + ay, y1 + by}));
    const int64_t y_last = std::min<int64_t>(s.height - 1, std::max({y0 + ay, y0 + by, y1 + ay, y1 + by}));
    if (y_first > y_last) return;
    // An upright or level segment's band is a rectangle: two of its edges are level and cross no
    // row, the other two upright ones cross each row at their own x. Filled at once, without
    // stepping the edges row by row.
    if (x0 == x1 && ay == by) {
        fill_rect(s, std::min(x0 + ax, x0 + bx), std::min(y0, y1) + ay, std::max(x0 + ax, x0 + bx),
                  std::max(y0, y1) + ay, px);
        return;
    }
    if (y0 == y1 && ax == bx) {
        fill_rect(s, std::min(x0, x1) + ax, std::min(y0 + ay, y0 + by), std::max(x0, x1) + ax,
                  std::max(y0 + ay, y0 + by), px);
        return;
    }
    EdgeStepper edges[] = {{x0 + ax, y0 + ay, x1 + ax, y1 + ay, y_first},
                           {x1 + ax, y1 + ay, x1 + bx, y1 + by, y_first},
                           {x1 + bx, y1 + by, x0 + bx, y0 + by, y_first},
                           {x0 + bx, y0 + by, x0 + ax, y0 + ay, y_first}};
    for (int64_t py = y_first; py <= y_last; ++py) {
        // A parallelogram: the row crosses two of its edges, or none.
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (EdgeStepper& e : edges) {
            if (e.spans(py)) {
                const int64_t x = e.first_pixel();
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
            e.next_row();
        }
        if (lo < hi) fill_span(s, py, lo, hi, px);
    }
}

// The tip of the width last asked for on this thread: a path's strokes share one pen, and the
// tip's rows are worked out once for all of them.
const PenTip& pen_tip(int64_t width) {
    thread_local std::optional<PenTip> tip;
    if (!tip || tip->width() != width) tip.emplace(width);
    return *tip;
}

// Pixels [x0, x1) of a row already on the surface, clipped to its width: the runs of a two-pixel
// pen are a few pixels long, where a call of the vectorised fill costs more than the stores.
inline void put_unclipped_run(uint32_t* row, int64_t x0, int64_t x1, uint32_t px) {
    const int64_t n = x1 - x0;
    if (n > 16) {
        fill_pixels(row + x0, size_t(n), px);
        return;
    }
    uint32_t* const p = row + x0;
    if (n < 2) {
        if (n == 1) *p = px;
        return;
    }
    // Two pixels a store, the last pair overlapping the one before on an odd count: every store
    // lies within the run, and a loop set up for vector stores costs more than these few.
    const uint64_t pair = uint64_t(px) << 32 | px;
    for (int64_t i = 0; i + 2 <= n; i += 2) std::memcpy(p + i, &pair, sizeof pair);
    if (n % 2) std::memcpy(p + n - 2, &pair, sizeof pair);
}
inline void put_run(const SurfaceView& s, uint32_t* row, int64_t x0, int64_t x1, uint32_t px) {
    put_unclipped_run(row, std::max<int64_t>(x0, 0), std::min<int64_t>(x1, s.width), px);
}

// band_offsets for a two-pixel pen and an oblique segment, without the square root where the
// segment is short enough for integer comparisons to give the same offsets: the perpendicular's
// rounding turns on whether |dy| / length (or |dx| / length) passes 1/2, that is on 3 dy^2 > dx^2,
// and below 2^20 a segment's ratio differs from 1/2 by (3 dy^2 - dx^2) / (2 len (2 |dy| + len)),
// at least 1 / (6 len^2) > 2^-44, far beyond the floating-point error.
BandOffsets pen2_offsets(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    constexpr int64_t kExact = int64_t(1) << 20;
    if (adx >= kExact || ady >= kExact) return band_offsets(x0, y0, x1, y1, 2);
    // The offset points towards -x; its y part has the sign of dx * dy.
    const int64_t toward = (dx > 0) == (dy > 0) ? 1 : -1;
    return {3 * ady * ady > adx * adx ? -1 : 0, 3 * adx * adx > ady * ady ? toward : 0, 1, -toward};
}

// Pixels [left, right) x [top, bottom): the rectangle of an upright or level two-pixel stroke,
// whose rows are mostly two pixels wide and stored directly rather than through a fill call.
void pen2_rect(const SurfaceView& s, int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t px) {
    top = std::max<int64_t>(top, 0);
    bottom = std::min<int64_t>(bottom, s.height);
    left = std::max<int64_t>(left, 0);
    right = std::min<int64_t>(right, s.width);
    if (top >= bottom || left >= right) return;
    if (right - left > 2) {
        for (int64_t y = top; y < bottom; ++y) put_run(s, s.row(int(y)), left, right, px);
        return;
    }
    uint32_t* p = s.row(int(top)) + left;
    const bool two = right - left == 2;
    for (int64_t y = top; y < bottom; ++y, p += s.stride) {
        p[0] = px;
        if (two) p[1] = px;
    }
}

// The runs of an oblique two-pixel stroke over rows [y_first, y_last]: put(y, lo, hi) for each
// run [lo, hi) of row y (band and tips apart, possibly overlapping or empty), rows in order. The
// band and tips are those of a wider pen (wide_band, PenTip): the tip of width 2 is the 2 x 2 square
// up and left of its point; the band's four edges are each stepped only over the rows it crosses,
// from its own top row, so that an unclipped stroke needs no long division.
template <typename Put>
void pen2_oblique_runs(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t y_first, int64_t y_last,
                       Put&& put) {
    const BandOffsets o = pen2_offsets(x0, y0, x1, y1);
    const int64_t cx[] = {x0 + o.ax, x1 + o.ax, x1 + o.bx, x0 + o.bx},
                  cy[] = {y0 + o.ay, y1 + o.ay, y1 + o.by, y0 + o.by};
    std::array<EdgeStepper, 4> edges;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        edges[size_t(i)] = EdgeStepper(cx[i], cy[i], cx[j], cy[j], std::max(std::min(cy[i], cy[j]), y_first));
    }
    auto any_row = [&](int64_t py) {
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (EdgeStepper& e : edges)
            if (e.spans(py)) {
                const int64_t x = e.first_pixel();
                lo = std::min(lo, x);
                hi = std::max(hi, x);
                e.next_row();
            }
        if (lo < hi) put(py, lo, hi);
        if (py == y0 - 1 || py == y0) put(py, x0 - 1, x0 + 1);
        if (py == y1 - 1 || py == y1) put(py, x1 - 1, x1 + 1);
    };
    // The band's corners lie at most a pixel off the ends' rows, so the rows strictly between the
    // ends' tip rows cross only the two long edges (0 and 2) and hold no tip: those are stepped
    // alone, without asking every edge whether it spans the row.
    const int64_t mid_first = std::clamp(std::min(y0, y1) + 1, y_first, y_last + 1);
    const int64_t mid_end = std::clamp(std::max(y0, y1) - 1, mid_first, y_last + 1);
    int64_t py = y_first;
    for (; py < mid_first; ++py) any_row(py);
    if (mid_end > py && edges[0].parallel(edges[2])) {
        const int64_t base = py;
        edges[0].step_parallel(edges[2], mid_end - py, [&](int64_t i, int64_t xa, int64_t xb) {
            if (xa != xb) put(base + i, std::min(xa, xb), std::max(xa, xb));
        });
        py = mid_end;
    }
    for (; py <= y_last; ++py) any_row(py);
}

// The band's corners stay within a pixel of a stroke's rows, the tips a pixel above; the band's
// bottom corners are never filled (the top-left rule), so the last end's row is the stroke's last.
inline int64_t pen2_first_row(int64_t y0, int64_t y1) {
    return std::min(y0, y1) - 1;
}
inline int64_t pen2_last_row(int64_t y0, int64_t y1) {
    return std::max(y0, y1);
}

// The short oblique strokes of a two-pixel pen (the engine's tracks are made of them), each worked
// out once from (0, 0): a stroke's pixels move with its ends, and each row of a stroke this short
// is one run, so a stroke is drawn from its rows' runs without setting up its edges. A shape whose
// row would not be one run is left out (rows 0) and stepped as a longer stroke is.
class Pen2Shapes {
public:
    static constexpr int kReach = 16;  // |dx| and |dy| up to this
    struct Shape {
        int8_t rows = 0;          // from row pen2_first_row(0, dy)
        int8_t lo[kReach + 2]{};  // run [lo, hi) of each row, from x = 0
        int8_t hi[kReach + 2]{};
    };
    Pen2Shapes() {
        for (int dy = -kReach; dy <= kReach; ++dy)
            for (int dx = -kReach; dx <= kReach; ++dx) {
                if (dx == 0 || dy == 0) continue;
                Shape& sh = m_shapes[index(dx, dy)];
                const int64_t first = pen2_first_row(0, dy), last = pen2_last_row(0, dy);
                bool one_run = true;
                int64_t lo[kReach + 2], hi[kReach + 2];
                std::fill(std::begin(lo), std::end(lo), INT64_MAX);
                std::fill(std::begin(hi), std::end(hi), INT64_MIN);
                pen2_oblique_runs(0, 0, dx, dy, first, last, [&](int64_t y, int64_t a, int64_t b) {
                    if (a >= b) return;
                    const size_t r = size_t(y - first);
                    // Runs of one row join where they overlap or touch; a gap would need two.
                    if (lo[r] <= hi[r] && (a > hi[r] || b < lo[r])) one_run = false;
                    lo[r] = std::min(lo[r], a);
                    hi[r] = std::max(hi[r], b);
                });
                if (!one_run) continue;
                for (int64_t r = 0; r <= last - first; ++r) {
                    sh.lo[r] = lo[r] <= hi[r] ? int8_t(lo[r]) : 0;
                    sh.hi[r] = lo[r] <= hi[r] ? int8_t(hi[r]) : 0;
                }
                sh.rows = int8_t(last - first + 1);
            }
    }
    // The shape of the stroke by (dx, dy), or null when it is not kept.
    const Shape* find(int64_t dx, int64_t dy) const {
        if (dx < -kReach || dx > kReach || dy < -kReach || dy > kReach) return nullptr;
        const Shape& sh = m_shapes[index(dx, dy)];
        return sh.rows ? &sh : nullptr;
    }

private:
    static size_t index(int64_t dx, int64_t dy) {
        return size_t((dy + kReach) * (2 * kReach + 1) + (dx + kReach));
    }
    std::array<Shape, (2 * kReach + 1) * (2 * kReach + 1)> m_shapes{};
};

const Pen2Shapes& pen2_shapes() {
    static const Pen2Shapes shapes;
    return shapes;
}

// A two-pixel pen's stroke (the rule and box pens of the engine), each row's runs written at once.
void pen2_line(const SurfaceView& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t px) {
    if (x0 == x1 || y0 == y1) {
        // Upright, level or a point: the band is two pixels across from the first end's row (or
        // column) to the last's, and the tips add the row before it and the last end's own row,
        // so the stroke is one rectangle.
        pen2_rect(s, std::min(x0, x1) - 1, std::min(y0, y1) - 1, std::max(x0, x1) + 1, std::max(y0, y1) + 1,
                  px);
        return;
    }
    const int64_t y_first = std::max<int64_t>(0, pen2_first_row(y0, y1));
    const int64_t y_last = std::min<int64_t>(s.height - 1, pen2_last_row(y0, y1));
    if (y_first > y_last) return;
    if (const Pen2Shapes::Shape* sh = pen2_shapes().find(x1 - x0, y1 - y0)) {
        const int64_t top = pen2_first_row(y0, y1);
        for (int64_t y = y_first; y <= y_last; ++y) {
            const size_t r = size_t(y - top);
            put_run(s, s.row(int(y)), x0 + sh->lo[r], x0 + sh->hi[r], px);
        }
        return;
    }
    const ptrdiff_t stride = s.stride;
    uint32_t* const origin = s.origin;
    // Whether every run lies on the surface's columns: the band is within a pixel of the
    // segment's columns, as its rows are of its rows.
    if (std::min(x0, x1) - 1 >= 0 && std::max(x0, x1) + 1 <= s.width)
        pen2_oblique_runs(x0, y0, x1, y1, y_first, y_last, [=](int64_t y, int64_t lo, int64_t hi) {
            put_unclipped_run(origin + y * stride, lo, hi, px);
        });
    else
        pen2_oblique_runs(x0, y0, x1, y1, y_first, y_last,
                          [&](int64_t y, int64_t lo, int64_t hi) { put_run(s, s.row(int(y)), lo, hi, px); });
}

// A wide stroke: the pen's tip at both ends and the band between them (two-pixel pens have
// pen2_line).
[[gnu::noinline]] void wide_line(const SurfaceView& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                                 int width, uint32_t px) {
    const PenTip& tip = pen_tip(width);
    // Each tip only over its own rows: a long stroke's other rows hold none of it.
    for (int end = 0; end < 2; ++end) {
        const int64_t x = end ? x1 : x0, y = end ? y1 : y0;
        const int64_t first = std::max<int64_t>(0, y - tip.reach());
        const int64_t last = std::min<int64_t>(s.height - 1, y + tip.reach());
        for (int64_t py = first; py <= last; ++py) fill(s, py, tip.row(x, y, py), px);
    }
    if (x0 != x1 || y0 != y1) wide_band(s, x0, y0, x1, y1, width, px);  // zero length: the tip alone
}

// Pens up to this width draw an ellipse's outline by sweeping their tip along it.
constexpr int kSweptPenMax = 256;

// A wide pen's ellipse, as the reference GDI draws it: the one-pixel outline taken as a closed
// path and stroked with the pen, its tip at every outline pixel and a band along every
// diagonal step; the brush fills what the pen leaves inside.
void swept_ellipse(const SurfaceView& s, int64_t left, int64_t top, int64_t right, int64_t bottom,
                   const PenState& pen, const BrushState& brush) {
    const int64_t w = pen.width, half = w / 2;
    const PenTip tip(w);
    const EllipseRows e(left, top, right, bottom);
    const int64_t y_first = std::max<int64_t>(0, top - half),
                  y_last = std::min<int64_t>(s.height - 1, bottom + half);
    if (y_first > y_last) return;
    // The ellipse's rows and its inside's (pixels whose four neighbours are in the ellipse), for
    // every row a tip placed on a drawn row can reach.
    const int64_t r_first = std::max(top, y_first - (w - half) - 2),
                  r_last = std::min(bottom - 1, y_last + half + 2);
    if (r_first > r_last) return;
    std::vector<Span> rows(size_t(r_last - r_first + 3)), inside(rows.size());
    // A box one pixel thin is all outline: the tip sweeps the box itself.
    const bool thin = right - left == 1 || bottom - top == 1;
    for (int64_t r = r_first - 1; r <= r_last + 1; ++r)
        rows[size_t(r - r_first + 1)] = !thin                    ? e.span(r)
                                        : r >= top && r < bottom ? Span{left, right - 1}
                                                                 : Span{};
    for (int64_t r = r_first; r <= r_last; ++r) {
        const Span &up = rows[size_t(r - r_first)], &row = rows[size_t(r - r_first + 1)],
                   &down = rows[size_t(r - r_first + 2)];
        Span& in = inside[size_t(r - r_first + 1)];
        if (row.empty() || up.empty() || down.empty()) continue;
        in.lo = std::max({row.lo + 1, up.lo, down.lo});
        in.hi = std::min({row.hi - 1, up.hi, down.hi});
    }
    auto at = [&](const std::vector<Span>& v, int64_t r) {
        return r < r_first - 1 || r > r_last + 1 ? Span{} : v[size_t(r - r_first + 1)];
    };
    for (int64_t y = y_first; y <= y_last; ++y) {
        // Outer: some tip row reaches a row of the ellipse. Hole: every tip row lies inside.
        Span outer{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
        Span hole{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
        for (int64_t ty = 0; ty < w; ++ty) {
            const Span t = tip.row(0, half, ty);  // offsets of the tip's row ty from its point
            if (t.empty()) continue;
            const int64_t r = y - (ty - half);
            const Span row = at(rows, r), in = at(inside, r);
            if (!row.empty()) {
                outer.lo = std::min(outer.lo, row.lo + t.lo);
                outer.hi = std::max(outer.hi, row.hi + t.hi);
            }
            if (in.empty()) {
                hole = Span{};
            } else if (!hole.empty()) {
                hole.lo = std::max(hole.lo, in.lo + t.hi);
                hole.hi = std::min(hole.hi, in.hi + t.lo);
            }
        }
        if (!outer.empty()) fill_outlined_row(s, y, outer, hole, pen, brush);
    }
    // The path steps diagonally where two outline pixels touch at a corner only; such a step
    // can only start at an end of one of a row's outline runs.
    auto outline = [&](int64_t x, int64_t r) {
        const Span row = at(rows, r), in = at(inside, r);
        return !row.empty() && x >= row.lo && x <= row.hi && (in.empty() || x < in.lo || x > in.hi);
    };
    for (int64_t r = r_first; r < r_last; ++r) {
        const Span row = at(rows, r), in = at(inside, r);
        if (row.empty()) continue;
        const int64_t ends[] = {row.lo, row.hi, in.empty() ? row.lo : in.lo - 1,
                                in.empty() ? row.hi : in.hi + 1};
        for (size_t i = 0; i < std::size(ends); ++i) {
            const int64_t x = ends[i];
            if (std::find(ends, ends + i, x) != ends + i || !outline(x, r)) continue;
            for (const int64_t dx : {-1, 1})
                if (outline(x + dx, r + 1) && !outline(x + dx, r) && !outline(x, r + 1))
                    wide_band(s, x, r, x + dx, r + 1, int(w), pen.pixel);
        }
    }
}

// A dashed one-pixel outline, as the reference steps it: one closed path through the outline
// pixels from the rightmost pixel of the middle (upper middle) row, upwards and so round
// anticlockwise, the pattern one step a pixel. Boxes whose path would be longer than kMaxDashPath
// pixels are outlined solid, which bounds the walk's time and memory.
constexpr int64_t kMaxDashPath = int64_t(1) << 16;

bool dashed_ellipse_outline(const SurfaceView& s, const EllipseRows& e, int64_t left, int64_t top,
                            int64_t right, int64_t bottom, const PenState& pen) {
    if (2 * ((right - left) + (bottom - top)) > kMaxDashPath) return false;
    auto inside = [&](int64_t x, int64_t y) {
        const Span row = e.span(y);
        return !row.empty() && x >= row.lo && x <= row.hi;
    };
    auto outline = [&](int64_t x, int64_t y) {
        return inside(x, y) &&
               !(inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1));
    };
    static constexpr int kSteps[][2] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}, {-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    std::unordered_set<uint64_t> seen;  // allocation failures fall back to a solid outline
    try {
        seen.reserve(size_t(2 * ((right - left) + (bottom - top))));
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto key = [&](int64_t x, int64_t y) { return (uint64_t(x - left) << 32) | uint64_t(y - top); };
    int64_t x = right - 1, y = top + (bottom - top - 1) / 2;
    if (!outline(x, y)) return false;
    for (int64_t step = 0;; ++step) {
        try {
            seen.insert(key(x, y));
        } catch (const std::bad_alloc&) {
            return false;  // the outline is then drawn solid over the part stepped so far
        }
        if (x >= 0 && x < s.width && y >= 0 && y < s.height) {
            if ((pen.dash_mask >> (step % pen.dash_period)) & 1)
                s.row(int(y))[x] = pen.pixel;
            else if (pen.gap_opaque)
                s.row(int(y))[x] = pen.gap_pixel;
        }
        bool moved = false;
        for (const auto& d : kSteps) {
            const int64_t nx = x + d[0], ny = y + d[1];
            if (!seen.count(key(nx, ny)) && outline(nx, ny)) {
                x = nx;
                y = ny;
                moved = true;
                break;
            }
        }
        if (!moved) return true;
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
        if (!s.empty() && !thin_line_on_surface(s, x0, y0, x1, y1, pen))
            thin_line(s, x0, y0, x1, y1, pen, step);
    } else if (s.empty()) {
        return;
    } else if (pen.width == 2) {
        pen2_line(s, x0, y0, x1, y1, pen.pixel);  // the engine's pens: not through wide_line's frame
    } else {
        wide_line(s, x0, y0, x1, y1, pen.width, pen.pixel);
    }
}

void polyline(const SurfaceView& s, const POINT* pts, int n, const PenState& pen) {
    if (!pen.visible || s.empty()) return;
    // The pen's path chosen once for the whole line rather than for each stroke.
    if (pen.width == 2) {
        for (int i = 1; i < n; ++i) pen2_line(s, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, pen.pixel);
    } else if (pen.width > 2) {
        for (int i = 1; i < n; ++i)
            wide_line(s, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, pen.width, pen.pixel);
    } else {
        int64_t step = 0;  // the dash pattern's step at each stroke's start
        for (int i = 1; i < n; ++i) {
            const int64_t x0 = pts[i - 1].x, y0 = pts[i - 1].y, x1 = pts[i].x, y1 = pts[i].y;
            if (!thin_line_on_surface(s, x0, y0, x1, y1, pen)) thin_line(s, x0, y0, x1, y1, pen, step);
            step += std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        }
    }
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
        bool dashed = false;
        if (pen.visible && pen.dash_period > 0) {
            dashed = dashed_ellipse_outline(s, e, left, top, right, bottom, pen);
            if (dashed && !brush.visible) return;
        }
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
            if (!dashed) {
                fill_outlined_row(s, y, row, inner, pen, brush);
            } else if (brush.visible) {
                fill(s, y, inner, brush.pixel);  // the outline is drawn already
            }
        }
        return;
    }

    if (pen.width <= kSweptPenMax) {
        swept_ellipse(s, left, top, right, bottom, pen, brush);
        return;
    }
    // Wider pens, which cover the surface in most uses: the band `width` thick centred on the
    // continuous ellipse whose extreme pixel centres are the box's first and last columns and rows.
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
        if (!outer.empty()) fill_outlined_row(s, y, outer, ellipse_span(cx, cy, ia, ib, y), pen, brush);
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
        if (right - left == 1 && bottom - top == 1) return;  // a single pixel: the reference leaves it out
        if (pen.dash_period > 0 && right - left > 1 && bottom - top > 1) {
            // Dashed: one closed path, as the reference steps it: from the top-right corner
            // leftwards, down, right and up again, the pattern running on at the corners.
            int64_t step = 0;
            const int64_t r = right - 1, b = bottom - 1;
            stroke(s, r, top, left, top, pen, &step);
            stroke(s, left, top, left, b, pen, &step);
            stroke(s, left, b, r, b, pen, &step);
            stroke(s, r, b, r, top, pen, &step);
            return;
        }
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

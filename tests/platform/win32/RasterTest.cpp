// Lines and shapes: GDI's pixel conventions and clipping.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "Pixels.h"
#include "support/NamedRows.h"

using namespace w32test;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

class RasterTest : public ::testing::Test {
protected:
    host::Surface s{200, 120, kBackground};
    bool Ink(int x, int y) const { return s.At(x, y) == Rgb(kRed); }
    void Clear() { std::fill(s.bits(), s.bits() + s.width() * s.height(), kBackground); }
    // The first and last x of row y (less `origin`) whose pixel `hit` takes; -1 while none is.
    std::pair<int, int> RowEnds(int y, const std::function<bool(uint32_t)>& hit, int origin = 0) const {
        int lo = -1, hi = -1;
        for (int x = 0; x < s.width(); ++x)
            if (hit(s.At(x, y))) {
                if (lo < 0) lo = x - origin;
                hi = x - origin;
            }
        return {lo, hi};
    }
};

struct LineCase {
    const char* name;
    int x0, y0, x1, y1;
};

TEST_F(RasterTest, OnePixelPenLeavesOutTheEndPoint) {
    const LineCase cases[] = {
        {.name = "right", .x0 = 10, .y0 = 10, .x1 = 20, .y1 = 10},
        {.name = "left", .x0 = 20, .y0 = 10, .x1 = 10, .y1 = 10},
        {.name = "down", .x0 = 30, .y0 = 5, .x1 = 30, .y1 = 25},
        {.name = "up", .x0 = 30, .y0 = 25, .x1 = 30, .y1 = 5},
        {.name = "diagonal", .x0 = 40, .y0 = 40, .x1 = 50, .y1 = 50},
        {.name = "steep", .x0 = 60, .y0 = 10, .x1 = 63, .y1 = 30},
        {.name = "shallow", .x0 = 70, .y0 = 60, .x1 = 100, .y1 = 64},
    };
    for (int width : {0, 1, -3}) {
        for (const LineCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(width));
            Clear();
            ScopedPen pen(s.dc(), PS_SOLID, width, kRed);
            ASSERT_NE(pen.get(), nullptr);
            MoveToEx(s.dc(), c.x0, c.y0, nullptr);
            ASSERT_TRUE(LineTo(s.dc(), c.x1, c.y1));
            EXPECT_TRUE(Ink(c.x0, c.y0)) << "start point drawn";
            EXPECT_FALSE(Ink(c.x1, c.y1)) << "end point left out";
            const int steps = std::max(std::abs(c.x1 - c.x0), std::abs(c.y1 - c.y0));
            EXPECT_EQ(CountWhere(s, [](uint32_t p) { return p == Rgb(kRed); }), steps)
                << "one pixel per step";
            const Box b = Changed(s);
            EXPECT_GE(b.left, std::min(c.x0, c.x1));
            EXPECT_LE(b.right, std::max(c.x0, c.x1));
            EXPECT_GE(b.top, std::min(c.y0, c.y1));
            EXPECT_LE(b.bottom, std::max(c.y0, c.y1));
            POINT pos{};
            GetCurrentPositionEx(s.dc(), &pos);
            EXPECT_EQ(pos.x, c.x1);
            EXPECT_EQ(pos.y, c.y1);
        }
    }
}

// A level or upright one-pixel line that leaves the surface keeps the pixels of its steps that lie
// on it: from the start (or the surface's edge) up to the end point, which is left out.
TEST_F(RasterTest, OnePixelLevelAndUprightLinesAreClippedToTheSurface) {
    const struct {
        const char* name;
        int x0, y0, x1, y1;
        Box ink;
    } cases[] = {
        {"leftwards across", 250, 10, -20, 10, {0, 10, 199, 10}},
        {"rightwards into the left edge", -5, 7, 3, 7, {0, 7, 2, 7}},
        {"leftwards out of the left edge", 4, 9, -30, 9, {0, 9, 4, 9}},
        {"rightwards out of the right edge", 190, 3, 1000, 3, {190, 3, 199, 3}},
        {"downwards out of the bottom", 30, 100, 30, 500, {30, 100, 30, 119}},
        {"upwards from below", 31, 200, 31, 100, {31, 101, 31, 119}},
        {"upwards across", 0, 1000000, 0, -1000000, {0, 0, 0, 119}},
        {"along the last row", 199, 119, 150, 119, {151, 119, 199, 119}},
    };
    ScopedPen pen(s.dc(), PS_SOLID, 1, kRed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        MoveToEx(s.dc(), c.x0, c.y0, nullptr);
        ASSERT_TRUE(LineTo(s.dc(), c.x1, c.y1));
        const Box b = Changed(s);
        EXPECT_EQ(std::make_tuple(b.left, b.top, b.right, b.bottom),
                  std::make_tuple(c.ink.left, c.ink.top, c.ink.right, c.ink.bottom));
        EXPECT_EQ(CountWhere(s, [](uint32_t p) { return p == Rgb(kRed); }),
                  (c.ink.right - c.ink.left + 1) * (c.ink.bottom - c.ink.top + 1));
    }
}

TEST_F(RasterTest, WidePenCoversItsWidthAcrossAndHasRoundEnds) {
    for (int width = 2; width <= 9; ++width) {
        SCOPED_TRACE("width " + std::to_string(width));
        Clear();
        ScopedPen pen(s.dc(), PS_SOLID, width, kRed);
        MoveToEx(s.dc(), 20, 40, nullptr);
        LineTo(s.dc(), 120, 40);  // horizontal
        MoveToEx(s.dc(), 160, 10, nullptr);
        LineTo(s.dc(), 160, 100);  // vertical
        int across = 0, down = 0;
        for (int y = 0; y < s.height(); ++y) across += Ink(70, y);
        for (int x = 130; x < s.width(); ++x) down += Ink(x, 50);
        EXPECT_EQ(across, width);
        EXPECT_EQ(down, width);
        // Round caps reach past both end points by half the width, and no further.
        int left = s.width(), right = -1;
        for (int x = 0; x < 140; ++x)
            if (Ink(x, 40)) left = std::min(left, x), right = std::max(right, x);
        EXPECT_EQ(left, 20 - width / 2);
        EXPECT_EQ(right, 120 + (width - 1) / 2);
        if (width >= 4) {
            EXPECT_FALSE(Ink(20 - width / 2, 40 - width / 2)) << "a square cap's corner stays empty";
        }
    }
}

// A wide pen's tip is the filled ellipse of its width around the point, as in the reference
// GDI: a zero-length stroke and a 1 x 1 rectangle draw it alone, and a straight line's ends
// carry its rows, so a 3-pixel pen's ends are plus-shaped without corner pixels.
TEST_F(RasterTest, WidePenTipIsTheFilledEllipseOfItsWidth) {
    const struct {
        int width;
        std::vector<std::pair<int, int>> rows;  // first and last column of each row, from the top
    } tips[] = {
        {2, {{-1, 0}, {-1, 0}}},
        {3, {{0, 0}, {-1, 1}, {0, 0}}},
        {5, {{-1, 1}, {-2, 2}, {-2, 2}, {-2, 2}, {-1, 1}}},
        {9, {{-1, 1}, {-3, 3}, {-3, 3}, {-4, 4}, {-4, 4}, {-4, 4}, {-3, 3}, {-3, 3}, {-1, 1}}},
    };
    auto rows_of = [&] {
        std::vector<std::pair<int, int>> rows;
        for (int y = 0; y < s.height(); ++y) {
            int lo = INT_MAX, hi = INT_MIN;
            for (int x = 0; x < s.width(); ++x)
                if (Ink(x, y)) lo = std::min(lo, x - 50), hi = std::max(hi, x - 50);
            if (lo <= hi) rows.emplace_back(lo, hi);
        }
        return rows;
    };
    for (const auto& t : tips) {
        SCOPED_TRACE("width " + std::to_string(t.width));
        ScopedPen pen(s.dc(), PS_SOLID, t.width, kRed);
        Clear();
        MoveToEx(s.dc(), 50, 50, nullptr);
        EXPECT_TRUE(LineTo(s.dc(), 50, 50));
        EXPECT_EQ(rows_of(), t.rows) << "a zero-length stroke";
        EXPECT_EQ(Changed(s).top, 50 - t.width / 2);
        Clear();
        EXPECT_TRUE(Rectangle(s.dc(), 50, 50, 51, 51));
        EXPECT_EQ(rows_of(), t.rows) << "a 1 x 1 rectangle";
        // A horizontal line from x 10 to 50: the tip's rows at its end, the full width between.
        Clear();
        MoveToEx(s.dc(), 10, 50, nullptr);
        LineTo(s.dc(), 50, 50);
        std::vector<std::pair<int, int>> rows = rows_of();
        ASSERT_EQ(rows.size(), t.rows.size());
        for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].second, t.rows[i].second) << "row " << i;
    }
}

// An oblique wide line's rows as the reference GDI draws them, from (20, 20): the band is a
// parallelogram with whole-pixel corners, a pixel thicker than the exact band on its -x or +x
// side depending on the width, and the tips round its ends.
struct ObliqueWideLineRow {
    int width, dx, dy;
    int first_row;
    std::vector<std::pair<int, int>> rows;
};

class ObliqueWideLine : public RasterTest, public ::testing::WithParamInterface<ObliqueWideLineRow> {};

TEST_P(ObliqueWideLine, RowsMatchTheReference) {
    const ObliqueWideLineRow& c = GetParam();
    Clear();
    ScopedPen pen(s.dc(), PS_SOLID, c.width, kRed);
    MoveToEx(s.dc(), 20, 20, nullptr);
    ASSERT_TRUE(LineTo(s.dc(), 20 + c.dx, 20 + c.dy));
    EXPECT_EQ(Changed(s).top, c.first_row);
    for (size_t i = 0; i < c.rows.size(); ++i) {
        const int y = c.first_row + int(i);
        EXPECT_EQ(RowEnds(y, [](uint32_t p) { return p == Rgb(kRed); }), c.rows[i]) << "row " << y;
    }
    EXPECT_EQ(Changed(s).bottom, c.first_row + int(c.rows.size()) - 1);
}

INSTANTIATE_TEST_SUITE_P(Lines, ObliqueWideLine,
                         ::testing::ValuesIn(std::vector<ObliqueWideLineRow>{
                             {3,
                              14,
                              7,
                              19,
                              {{20, 22},
                               {19, 24},
                               {19, 26},
                               {21, 28},
                               {23, 30},
                               {25, 32},
                               {27, 34},
                               {29, 34},
                               {31, 35},
                               {34, 34}}},
                             {2,
                              14,
                              14,
                              19,
                              {{19, 20},
                               {19, 21},
                               {19, 22},
                               {20, 23},
                               {21, 24},
                               {22, 25},
                               {23, 26},
                               {24, 27},
                               {25, 28},
                               {26, 29},
                               {27, 30},
                               {28, 31},
                               {29, 32},
                               {30, 33},
                               {31, 34},
                               {32, 34}}},
                             {5,
                              7,
                              14,
                              18,
                              {{19, 21},
                               {18, 23},
                               {18, 23},
                               {18, 24},
                               {19, 24},
                               {19, 25},
                               {20, 25},
                               {20, 26},
                               {21, 26},
                               {21, 27},
                               {22, 27},
                               {22, 28},
                               {23, 28},
                               {23, 29},
                               {24, 29},
                               {24, 29},
                               {25, 29},
                               {25, 29},
                               {26, 28}}},
                         }),
                         [](const ::testing::TestParamInfo<ObliqueWideLineRow>& info) {
                             const ObliqueWideLineRow& r = info.param;
                             return olvane_test::TestNameFrom("width " + std::to_string(r.width) + " by " +
                                                              std::to_string(r.dx) + " " +
                                                              std::to_string(r.dy));
                         });

// A two-pixel pen's stroke, pixel by pixel from the rule it follows: the 2 x 2 tip up and left of
// each end, and the band, the segment moved a whole pixel to the -x (or -y) side where the
// perpendicular half-width is more than half a pixel along that axis (else not at all) and to the
// other side so that the two together span two pixels (one where that part is half a pixel or
// less), filled by the top-left rule: a pixel centre on a left or top edge is in, on a right or
// bottom edge out.
bool PenTwoModel(int x0, int y0, int x1, int y1, int x, int y) {
    auto tip = [&](int px, int py) { return (x == px - 1 || x == px) && (y == py - 1 || y == py); };
    if (tip(x0, y0) || tip(x1, y1)) return true;
    const long long dx = x1 - x0, dy = y1 - y0;
    if (dx == 0 && dy == 0) return false;
    long long ax = 0, bx = 0, ay = -1, by = 1;  // level: one pixel up and none down
    if (dy != 0) {
        ax = 3 * dy * dy > dx * dx ? -1 : 0;
        bx = 1;
        const bool far = 3 * dx * dx > dy * dy;
        const long long toward = (dx > 0) == (dy > 0) ? 1 : -1;  // the offset's y side
        ay = dx == 0 ? 0 : far ? toward : 0;
        by = dx == 0 ? 0 : -toward;
    }
    const long long vx[] = {x0 + ax, x1 + ax, x1 + bx, x0 + bx}, vy[] = {y0 + ay, y1 + ay, y1 + by, y0 + by};
    auto cross = [&](int i, long long px, long long py) {
        const int j = (i + 1) % 4;
        return (vx[j] - vx[i]) * (py - vy[i]) - (vy[j] - vy[i]) * (px - vx[i]);
    };
    const long long turn = cross(0, vx[2], vy[2]);  // the inside's sign
    if (turn == 0) return false;
    for (int i = 0; i < 4; ++i) {
        const long long c = cross(i, x, y) * (turn > 0 ? 1 : -1);
        if (c > 0) continue;
        if (c < 0) return false;
        const int j = (i + 1) % 4;
        const long long ex = vx[j] - vx[i], ey = vy[j] - vy[i];
        // On the edge: in when the inside lies right of it (a left edge), or below a level one.
        const long long side = ey != 0 ? -ey : ex;
        if ((side > 0) != (turn > 0)) return false;
    }
    return true;
}

// Two-pixel pens have a path of their own; over every direction and length up to 18 pixels,
// from points on, at and off the surface's edges, and over long strokes across it and far
// beyond it, they draw the rule's pixels and no others.
TEST(RasterPenTwo, StrokesDrawTheRulesPixels) {
    constexpr int kW = 40, kH = 32;
    host::Surface s(kW, kH, kBackground);
    ScopedPen pen(s.dc(), PS_SOLID, 2, kRed);
    auto check = [&](int x0, int y0, int x1, int y1) {
        std::fill(s.bits(), s.bits() + kW * kH, kBackground);
        MoveToEx(s.dc(), x0, y0, nullptr);
        ASSERT_TRUE(LineTo(s.dc(), x1, y1));
        int differ = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                differ += (s.At(x, y) == Rgb(kRed)) != PenTwoModel(x0, y0, x1, y1, x, y);
        ASSERT_EQ(differ, 0) << x0 << "," << y0 << " to " << x1 << "," << y1;
    };
    const POINT starts[] = {{20, 16}, {0, 0}, {39, 31}, {-3, 10}, {20, 33}, {41, -2}};
    for (const POINT& p : starts)
        for (int dy = -18; dy <= 18; ++dy)
            for (int dx = -18; dx <= 18; ++dx) check(p.x, p.y, p.x + dx, p.y + dy);
    uint32_t seed = 12345;
    auto next = [&](int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
    };
    for (int i = 0; i < 4000; ++i) check(next(-60, 100), next(-60, 90), next(-60, 100), next(-60, 90));
    // Upright and level strokes are one rectangle each: from far off across the surface, and
    // along each edge, where only one of the two pixels across lies on it.
    for (const int at : {-1, 0, 1, 20, kW - 1, kW, kW + 1}) {
        check(at, -5000, at, 5000);
        check(at, 9000, at, kH / 2);
        check(-7000, at * kH / kW, 7000, at * kH / kW);
        check(kW / 2, at * kH / kW, -9000, at * kH / kW);
    }
}

TEST_F(RasterTest, FivePixelPenLineIsFiveWide) {
    ScopedPen pen(s.dc(), PS_SOLID, 5, kRed);
    MoveToEx(s.dc(), 10, 20, nullptr);
    LineTo(s.dc(), 50, 20);
    for (int x = 12; x <= 48; ++x) {
        SCOPED_TRACE(x);
        for (int y = 18; y <= 22; ++y) EXPECT_TRUE(Ink(x, y));
        EXPECT_FALSE(Ink(x, 17));
        EXPECT_FALSE(Ink(x, 23));
    }
}

TEST_F(RasterTest, EllipseStaysInsideItsBoxAndTheNullBrushLeavesItsInside) {
    ScopedPen pen(s.dc(), PS_SOLID, 1, kRed);
    SelectObject(s.dc(), GetStockObject(NULL_BRUSH));
    ASSERT_TRUE(Ellipse(s.dc(), 97, 17, 103, 23));
    const Box b = Changed(s);
    EXPECT_EQ(b.left, 97);
    EXPECT_EQ(b.right, 102);
    EXPECT_EQ(b.top, 17);
    EXPECT_EQ(b.bottom, 22);
    for (int y = 19; y <= 20; ++y)
        for (int x = 99; x <= 100; ++x) EXPECT_EQ(s.At(x, y), kBackground) << x << "," << y;
    // The outline is closed: every row and column of the box carries ink.
    for (int y = 17; y <= 22; ++y) EXPECT_TRUE(Ink(97, y) || Ink(98, y) || Ink(99, y)) << y;
    for (int x = 97; x <= 102; ++x) EXPECT_TRUE(Ink(x, 17) || Ink(x, 18) || Ink(x, 19)) << x;
}

// The rows of small ellipses as the reference GDI fills them: each row's first and last pixel,
// relative to the box's top-left, top row first. A pen of 1 and the null pen cover the same
// pixels, save for boxes two pixels thin.
struct EllipseRowsRow {
    int w, h;
    bool pen;
    std::vector<std::pair<int, int>> rows;
};

class EllipseRows : public RasterTest, public ::testing::WithParamInterface<EllipseRowsRow> {};

TEST_P(EllipseRows, MatchTheReference) {
    const EllipseRowsRow& c = GetParam();
    Clear();
    ScopedPen pen(s.dc(), c.pen ? PS_SOLID : PS_NULL, 1, kRed);
    SelectObject(s.dc(), GetStockObject(WHITE_BRUSH));
    ASSERT_TRUE(Ellipse(s.dc(), 10, 10, 10 + c.w, 10 + c.h));
    std::vector<std::pair<int, int>> rows;
    for (int y = 0; y < s.height(); ++y) {
        const auto [lo, hi] = RowEnds(
            y, [](uint32_t p) { return p != kBackground; }, 10);
        if (lo >= 0) {
            EXPECT_EQ(int(rows.size()), y - 10) << "rows start at the box's top and run unbroken";
            rows.emplace_back(lo, hi);
        }
    }
    EXPECT_EQ(rows, c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, EllipseRows,
    ::testing::ValuesIn(std::vector<EllipseRowsRow>{
        {1, 1, true, {}},
        {2, 2, true, {{0, 1}, {0, 1}}},
        {2, 2, false, {{0, 0}}},
        {5, 2, false, {{0, 3}}},
        {1, 5, true, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {3, 3, true, {{1, 1}, {0, 2}, {1, 1}}},
        {3, 3, false, {{1, 1}, {0, 2}, {1, 1}}},
        {6, 6, true, {{2, 3}, {1, 4}, {0, 5}, {0, 5}, {1, 4}, {2, 3}}},
        {9, 9, false, {{3, 5}, {1, 7}, {1, 7}, {0, 8}, {0, 8}, {0, 8}, {1, 7}, {1, 7}, {3, 5}}},
        {10, 6, true, {{2, 7}, {1, 8}, {0, 9}, {0, 9}, {1, 8}, {2, 7}}},
        {35,
         15,
         true,
         {{11, 23},
          {7, 27},
          {5, 29},
          {3, 31},
          {2, 32},
          {1, 33},
          {0, 34},
          {0, 34},
          {0, 34},
          {1, 33},
          {2, 32},
          {3, 31},
          {5, 29},
          {7, 27},
          {11, 23}}},
    }),
    [](const ::testing::TestParamInfo<EllipseRowsRow>& info) {
        const EllipseRowsRow& r = info.param;
        return olvane_test::TestNameFrom(std::to_string(r.w) + " x " + std::to_string(r.h) +
                                         (r.pen ? " pen" : " null pen"));
    });

// The marked point's ring at pen 1 is a 12-pixel ring: the 6 x 6 box's outline.
TEST_F(RasterTest, MarkedPointRingAtPenOneIsTwelvePixels) {
    ScopedPen pen(s.dc(), PS_SOLID, 1, kRed);
    ASSERT_TRUE(Ellipse(s.dc(), 20, 20, 26, 26));
    EXPECT_EQ(CountWhere(s, [](uint32_t p) { return p == Rgb(kRed); }), 12);
    EXPECT_EQ(CountWhere(s, [](uint32_t p) { return p == Rgb(kWhite); }), 12)
        << "the default white brush inside";
}

// With a pen as wide as the font size the ring is that outline stroked as a closed path, as the
// reference GDI draws it: its pixel counts, what the white brush keeps, and its box (one pixel
// larger at the top and left than at the bottom and right for even pens).
struct MarkedPointRingRow {
    int width, ink, white;
    Box box;
};

class MarkedPointRing : public RasterTest, public ::testing::WithParamInterface<MarkedPointRingRow> {};

TEST_P(MarkedPointRing, WithWidePensMatchesTheReference) {
    const MarkedPointRingRow& c = GetParam();
    Clear();
    ScopedPen pen(s.dc(), PS_SOLID, c.width, kRed);
    ASSERT_TRUE(Ellipse(s.dc(), 21, 21, 27, 27));
    EXPECT_EQ(CountWhere(s, [](uint32_t p) { return p == Rgb(kRed); }), c.ink);
    EXPECT_EQ(CountWhere(s, [](uint32_t p) { return p == Rgb(kWhite); }), c.white);
    const Box b = Changed(s);
    EXPECT_EQ(b.left, c.box.left);
    EXPECT_EQ(b.top, c.box.top);
    EXPECT_EQ(b.right, c.box.right);
    EXPECT_EQ(b.bottom, c.box.bottom);
}

INSTANTIATE_TEST_SUITE_P(Pens, MarkedPointRing,
                         ::testing::ValuesIn(std::vector<MarkedPointRingRow>{{2, 39, 2, {20, 20, 26, 26}},
                                                                             {3, 52, 0, {20, 20, 27, 27}},
                                                                             {5, 80, 0, {19, 19, 28, 28}},
                                                                             {16, 345, 0, {13, 13, 33, 33}},
                                                                             {30, 949, 0, {6, 6, 40, 40}}}),
                         [](const ::testing::TestParamInfo<MarkedPointRingRow>& info) {
                             const MarkedPointRingRow& r = info.param;
                             return olvane_test::TestNameFrom("width " + std::to_string(r.width));
                         });

TEST_F(RasterTest, EllipseFillsItsInsideWithTheBrush) {
    ScopedPen pen(s.dc(), PS_SOLID, 1, kRed);
    HBRUSH brush = CreateSolidBrush(kWhite);
    HGDIOBJ old = SelectObject(s.dc(), brush);
    Ellipse(s.dc(), 20, 20, 61, 51);
    EXPECT_EQ(s.At(40, 35), Rgb(kWhite));
    EXPECT_TRUE(Ink(20, 35)) << "leftmost column";
    EXPECT_TRUE(Ink(60, 35)) << "rightmost column";
    EXPECT_TRUE(Ink(40, 20)) << "top row";
    EXPECT_TRUE(Ink(40, 50)) << "bottom row";
    EXPECT_EQ(s.At(61, 35), kBackground) << "right edge left out";
    EXPECT_EQ(s.At(40, 51), kBackground) << "bottom edge left out";
    EXPECT_EQ(s.At(21, 21), kBackground) << "corner outside the ellipse";
    SelectObject(s.dc(), old);
    EXPECT_TRUE(DeleteObject(brush));
}

TEST_F(RasterTest, WidePenEllipseIsCentredOnTheOutline) {
    ScopedPen pen(s.dc(), PS_SOLID, 5, kRed);
    SelectObject(s.dc(), GetStockObject(NULL_BRUSH));
    Ellipse(s.dc(), 50, 40, 71, 61);
    const Box b = Changed(s);
    EXPECT_EQ(b.left, 48);
    EXPECT_EQ(b.right, 72);
    EXPECT_EQ(b.top, 38);
    EXPECT_EQ(b.bottom, 62);
    EXPECT_EQ(s.At(60, 50), kBackground) << "the middle stays empty";
    int across = 0;
    for (int x = 40; x < 60; ++x) across += Ink(x, 50);
    EXPECT_EQ(across, 5) << "the ring is as thick as the pen";
}

TEST_F(RasterTest, ReversedBoxesAreNormalised) {
    ScopedPen pen(s.dc(), PS_SOLID, 1, kRed);
    Ellipse(s.dc(), 103, 23, 97, 17);
    Box b = Changed(s);
    EXPECT_EQ(b.left, 97);
    EXPECT_EQ(b.right, 102);
    Clear();
    Rectangle(s.dc(), 30, 30, 10, 10);
    b = Changed(s);
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.right, 29);
    EXPECT_EQ(b.top, 10);
    EXPECT_EQ(b.bottom, 29);
}

TEST_F(RasterTest, RectangleOutlinesAndFillsInsideTheBox) {
    ScopedPen pen(s.dc(), PS_SOLID, 0, kRed);
    HGDIOBJ old = SelectObject(s.dc(), GetStockObject(WHITE_BRUSH));
    Rectangle(s.dc(), 10, 10, 20, 15);
    for (int x = 10; x <= 19; ++x) EXPECT_TRUE(Ink(x, 10) && Ink(x, 14)) << x;
    for (int y = 10; y <= 14; ++y) EXPECT_TRUE(Ink(10, y) && Ink(19, y)) << y;
    EXPECT_EQ(s.At(15, 12), Rgb(kWhite));
    EXPECT_EQ(Changed(s).right, 19);
    EXPECT_EQ(Changed(s).bottom, 14);
    SelectObject(s.dc(), old);
}

TEST_F(RasterTest, PolylineDrawsEachSegmentWithoutTheLastPoint) {
    ScopedPen pen(s.dc(), PS_SOLID, 1, kRed);
    const POINT pts[] = {{10, 10}, {30, 10}, {30, 30}};
    MoveToEx(s.dc(), 5, 5, nullptr);
    ASSERT_TRUE(Polyline(s.dc(), pts, 3));
    EXPECT_TRUE(Ink(10, 10));
    EXPECT_TRUE(Ink(30, 10)) << "a joint is the next segment's start";
    EXPECT_TRUE(Ink(30, 29));
    EXPECT_FALSE(Ink(30, 30));
    EXPECT_EQ(CountWhere(s, [](uint32_t p) { return p == Rgb(kRed); }), 40);
    POINT pos{};
    GetCurrentPositionEx(s.dc(), &pos);
    EXPECT_EQ(pos.x, 5) << "Polyline leaves the current position";
    // Too few points fail and leave the last error alone.
    for (int count : {1, 0, -2}) {
        SCOPED_TRACE(count);
        SetLastError(12345);
        EXPECT_FALSE(Polyline(s.dc(), pts, count));
        EXPECT_EQ(GetLastError(), 12345u);
    }
    EXPECT_FALSE(Polyline(s.dc(), nullptr, 3));
}

// One Polyline call draws what its strokes drawn one by one draw, for every kind of pen: short
// steps of a track, a closed box, and a path that leaves the surface and comes back.
TEST_F(RasterTest, PolylineDrawsWhatItsStrokesDraw) {
    const std::vector<std::pair<const char*, std::vector<POINT>>> paths = {
        {"track", {{20, 30}, {23, 31}, {25, 33}, {28, 34}, {30, 36}, {33, 37}, {35, 36}, {34, 33}}},
        {"box", {{60, 20}, {110, 20}, {110, 80}, {60, 80}, {60, 20}}},
        {"leaving", {{150, 60}, {230, 40}, {260, 130}, {180, 100}, {-30, -10}, {40, 90}}},
    };
    host::Surface strokes(s.width(), s.height(), kBackground);
    for (const int width : {1, 2, 3})
        for (const auto& [name, pts] : paths) {
            SCOPED_TRACE(std::string(name) + " width " + std::to_string(width));
            Clear();
            std::fill(strokes.bits(), strokes.bits() + s.width() * s.height(), kBackground);
            {
                ScopedPen pen(s.dc(), PS_SOLID, width, kRed);
                ASSERT_TRUE(Polyline(s.dc(), pts.data(), int(pts.size())));
            }
            ScopedPen pen(strokes.dc(), PS_SOLID, width, kRed);
            MoveToEx(strokes.dc(), pts[0].x, pts[0].y, nullptr);
            for (size_t i = 1; i < pts.size(); ++i) LineTo(strokes.dc(), pts[i].x, pts[i].y);
            EXPECT_GT(CountWhere(s, [](uint32_t p) { return p == Rgb(kRed); }), 0);
            EXPECT_EQ(
                std::memcmp(s.bits(), strokes.bits(), sizeof(uint32_t) * size_t(s.width() * s.height())), 0);
        }
}

// Where the exact minor coordinate falls half-way between two pixels, the smaller coordinate
// is taken, in all eight directions.
struct ThinLineTiesRow {
    int dx, dy;
    int tie_x, tie_y;  // the pixel drawn at the tie, relative to the start
};

class ThinLineTies : public RasterTest, public ::testing::WithParamInterface<ThinLineTiesRow> {};

TEST_P(ThinLineTies, GoToTheSmallerCoordinate) {
    const ThinLineTiesRow& c = GetParam();
    ScopedPen pen(s.dc(), PS_SOLID, 1, kRed);
    Clear();
    MoveToEx(s.dc(), 50, 50, nullptr);
    LineTo(s.dc(), 50 + c.dx, 50 + c.dy);
    EXPECT_TRUE(Ink(50 + c.tie_x, 50 + c.tie_y));
    // The other candidate is one further along the minor axis, towards the larger side.
    const bool x_major = std::abs(c.dx) >= std::abs(c.dy);
    EXPECT_FALSE(Ink(50 + c.tie_x + (x_major ? 0 : 1), 50 + c.tie_y + (x_major ? 1 : 0)));
}

INSTANTIATE_TEST_SUITE_P(
    Directions, ThinLineTies,
    ::testing::ValuesIn(std::vector<ThinLineTiesRow>{{.dx = 14, .dy = 7, .tie_x = 7, .tie_y = 3},
                                                     {.dx = -14, .dy = 7, .tie_x = -7, .tie_y = 3},
                                                     {.dx = 14, .dy = -7, .tie_x = 7, .tie_y = -4},
                                                     {.dx = -14, .dy = -7, .tie_x = -7, .tie_y = -4},
                                                     {.dx = 7, .dy = 14, .tie_x = 3, .tie_y = 7},
                                                     {.dx = -7, .dy = 14, .tie_x = -4, .tie_y = 7},
                                                     {.dx = 7, .dy = -14, .tie_x = 3, .tie_y = -7},
                                                     {.dx = -7, .dy = -14, .tie_x = -4, .tie_y = -7},
                                                     {.dx = 2, .dy = 1, .tie_x = 1, .tie_y = 0},
                                                     {.dx = 1, .dy = -2, .tie_x = 0, .tie_y = -1},
                                                     {.dx = 14, .dy = 3, .tie_x = 7, .tie_y = 1},
                                                     {.dx = -3, .dy = -14, .tie_x = -2, .tie_y = -7}}),
    [](const ::testing::TestParamInfo<ThinLineTiesRow>& info) {
        const ThinLineTiesRow& r = info.param;
        return olvane_test::TestNameFrom(std::to_string(r.dx) + " " + std::to_string(r.dy));
    });

// A cosmetic dashed pen steps its pattern pixel by pixel; each LineTo starts it afresh while a
// Polyline runs it on across its joints. The gaps take the background colour when it is
// opaque and stay untouched when it is transparent. A wider dashed pen is solid.
TEST_F(RasterTest, DashedPensStepTheirPatterns) {
    const struct {
        int style;
        const char* pattern;  // one period: '#' drawn, '-' gap
    } styles[] = {{PS_DASH, "##################------"},
                  {PS_DOT, "###---"},
                  {PS_DASHDOT, "#########------###------"},
                  {PS_DASHDOTDOT, "#########---###---###---"}};
    const COLORREF kGap = RGB(0, 0, 255);
    SetBkColor(s.dc(), kGap);
    for (const auto& st : styles)
        for (int mode : {OPAQUE, TRANSPARENT}) {
            SCOPED_TRACE(std::to_string(st.style) + (mode == OPAQUE ? " opaque" : " transparent"));
            Clear();
            SetBkMode(s.dc(), mode);
            ScopedPen pen(s.dc(), st.style, 1, kRed);
            ASSERT_NE(pen.get(), nullptr);
            MoveToEx(s.dc(), 0, 10, nullptr);
            LineTo(s.dc(), 30, 10);
            LineTo(s.dc(), 60, 10);  // afresh
            const POINT pts[] = {{0, 20}, {30, 20}, {60, 20}};
            Polyline(s.dc(), pts, 3);  // runs on
            const size_t period = strlen(st.pattern);
            for (int x = 0; x < 60; ++x) {
                const uint32_t gap = mode == OPAQUE ? Rgb(kGap) : kBackground;
                const uint32_t after_lineto = st.pattern[size_t(x % 30) % period] == '#' ? Rgb(kRed) : gap;
                const uint32_t along_polyline = st.pattern[size_t(x) % period] == '#' ? Rgb(kRed) : gap;
                ASSERT_EQ(s.At(x, 10), after_lineto) << "LineTo at x " << x;
                ASSERT_EQ(s.At(x, 20), along_polyline) << "Polyline at x " << x;
            }
        }
    Clear();
    ScopedPen wide(s.dc(), PS_DOT, 3, kRed);
    MoveToEx(s.dc(), 10, 50, nullptr);
    LineTo(s.dc(), 60, 50);
    for (int x = 10; x <= 60; ++x) EXPECT_TRUE(Ink(x, 50)) << x;
}

TEST_F(RasterTest, NullPenAndNullStyleDrawNothing) {
    ScopedPen pen(s.dc(), PS_NULL, 3, kRed);
    ASSERT_NE(pen.get(), nullptr);
    MoveToEx(s.dc(), 10, 10, nullptr);
    EXPECT_TRUE(LineTo(s.dc(), 100, 100));
    SelectObject(s.dc(), GetStockObject(NULL_BRUSH));
    EXPECT_TRUE(Ellipse(s.dc(), 10, 10, 50, 50));
    EXPECT_TRUE(Changed(s).empty());
}

TEST_F(RasterTest, DcPenTakesTheDcPenColour) {
    SelectObject(s.dc(), GetStockObject(DC_PEN));
    EXPECT_EQ(SetDCPenColor(s.dc(), RGB(0, 255, 0)), RGB(0, 0, 0));
    MoveToEx(s.dc(), 10, 10, nullptr);
    LineTo(s.dc(), 20, 10);
    EXPECT_EQ(s.At(10, 10), Rgb(RGB(0, 255, 0)));
    SetDCPenColor(s.dc(), kRed);
    MoveToEx(s.dc(), 10, 12, nullptr);
    LineTo(s.dc(), 20, 12);
    EXPECT_TRUE(Ink(10, 12));
}

// Far-off coordinates are clipped arithmetically: only the part on the surface is walked,
// it lands where the whole line would put it, and nothing outside is written (ASan checks).
TEST_F(RasterTest, FarOffCoordinatesAreClippedExactly) {
    {
        ScopedPen pen(s.dc(), PS_SOLID, 1, kRed);
        MoveToEx(s.dc(), -1000000000, -1000000000, nullptr);
        LineTo(s.dc(), 1000000000, 1000000000);
        for (int k = 0; k < s.height(); ++k) EXPECT_TRUE(Ink(k, k)) << k;
        EXPECT_EQ(CountWhere(s, [](uint32_t p) { return p == Rgb(kRed); }), s.height());
    }
    Clear();
    {
        ScopedPen pen(s.dc(), PS_SOLID, 1, kRed);
        // y = 5 + x * 5e-9 on the surface: row 5 only.
        MoveToEx(s.dc(), -1000000000, 0, nullptr);
        LineTo(s.dc(), 1000000000, 10);
        const Box b = Changed(s);
        EXPECT_EQ(b.top, 5);
        EXPECT_EQ(b.bottom, 5);
        EXPECT_EQ(b.left, 0);
        EXPECT_EQ(b.right, s.width() - 1);
    }
    Clear();
    const struct {
        int width;
        int x0, y0, x1, y1;
    } extremes[] = {
        {1, INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {1, INT_MAX, INT_MIN, INT_MIN, INT_MAX},
        {7, INT_MIN, 50, INT_MAX, 50},           {7, INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {1, INT_MIN, INT_MIN, INT_MIN, INT_MAX}, {9, INT_MAX, INT_MAX, INT_MAX - 5, INT_MAX},
    };
    for (const auto& e : extremes) {
        ScopedPen pen(s.dc(), PS_SOLID, e.width, kRed);
        MoveToEx(s.dc(), e.x0, e.y0, nullptr);
        EXPECT_TRUE(LineTo(s.dc(), e.x1, e.y1));
    }
    EXPECT_TRUE(Ink(100, 50)) << "the wide horizontal line crosses the surface";
    ScopedPen pen(s.dc(), PS_SOLID, 3, kRed);
    EXPECT_TRUE(Ellipse(s.dc(), INT_MIN, INT_MIN, INT_MAX, INT_MAX));
    EXPECT_TRUE(Ellipse(s.dc(), INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX));
    EXPECT_TRUE(Rectangle(s.dc(), INT_MIN, INT_MIN, INT_MAX, INT_MAX));
    const POINT far[] = {{INT_MIN, 0}, {INT_MAX, 119}, {INT_MIN, INT_MAX}};
    EXPECT_TRUE(Polyline(s.dc(), far, 3));
}

TEST_F(RasterTest, HugePenWidthIsClippedToo) {
    ScopedPen pen(s.dc(), PS_SOLID, INT_MAX, kRed);
    ASSERT_NE(pen.get(), nullptr);
    MoveToEx(s.dc(), 0, 0, nullptr);
    EXPECT_TRUE(LineTo(s.dc(), 10, 0));
    EXPECT_EQ(CountWhere(s, [](uint32_t p) { return p == Rgb(kRed); }), s.width() * s.height());
    // The outlines of shapes are that wide as well, and cover the surface the same way.
    const struct {
        const char* name;
        BOOL (*draw)(HDC, int, int, int, int);
    } shapes[] = {{"ellipse", Ellipse}, {"rectangle", Rectangle}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        Clear();
        EXPECT_TRUE(shape.draw(s.dc(), 10, 10, 20, 20));
        EXPECT_EQ(CountWhere(s, [](uint32_t p) { return p == Rgb(kRed); }), s.width() * s.height());
    }
}

// An inverted side is ordered and keeps the exclusive edge on the side its corner names:
// left > right fills right + 1 .. left.
// PS_INSIDEFRAME keeps a wide pen's shape inside its box; a dashed rectangle is one path from
// its top-right corner leftwards, as the reference GDI steps it.
TEST_F(RasterTest, InsideFrameAndDashedRectangles) {
    const struct {
        int style;
        Box bounds;
    } frames[] = {{PS_INSIDEFRAME, {10, 10, 29, 23}}, {PS_SOLID, {8, 8, 31, 25}}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.style);
        Clear();
        ScopedPen pen(s.dc(), f.style, 5, kRed);
        for (BOOL (*shape)(HDC, int, int, int, int) : {Rectangle, Ellipse}) {
            ASSERT_TRUE(shape(s.dc(), 10, 10, 30, 24));
            const Box b = Changed(s);
            EXPECT_EQ(b.left, f.bounds.left);
            EXPECT_EQ(b.top, f.bounds.top);
            EXPECT_EQ(b.right, f.bounds.right);
            EXPECT_EQ(b.bottom, f.bounds.bottom);
        }
    }
    Clear();
    SetBkColor(s.dc(), RGB(0, 0, 255));
    ScopedPen dots(s.dc(), PS_DOT, 1, kRed);
    SelectObject(s.dc(), GetStockObject(NULL_BRUSH));
    ASSERT_TRUE(Rectangle(s.dc(), 10, 10, 30, 24));
    // Top row from x 29 leftwards (steps 0..18), then down the left side (steps 19..).
    for (int i = 0; i < 19; ++i) EXPECT_EQ(Ink(29 - i, 10), i % 6 < 3) << "top, step " << i;
    for (int i = 19; i < 19 + 13; ++i) EXPECT_EQ(Ink(10, 10 + i - 19), i % 6 < 3) << "left, step " << i;
    EXPECT_EQ(s.At(26, 10), Rgb(RGB(0, 0, 255))) << "gaps take the opaque background";
}

// A dashed ellipse steps its pattern along the outline from the rightmost pixel of the (upper)
// middle row, upwards first, as the reference GDI does; the brush fills inside as ever.
TEST_F(RasterTest, DashedEllipseStepsItsPatternFromTheRightUpwards) {
    SetBkColor(s.dc(), RGB(0, 0, 255));
    ScopedPen dots(s.dc(), PS_DOT, 1, kRed);
    ASSERT_TRUE(Ellipse(s.dc(), 20, 10, 30, 50));  // 10 x 40: its right column spans rows 22..38
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(s.At(29, 29 - i), i % 6 < 3 ? Rgb(kRed) : Rgb(RGB(0, 0, 255))) << "step " << i;
    EXPECT_EQ(s.At(25, 30), Rgb(kWhite)) << "the brush inside";
    EXPECT_GT(CountWhere(s, [](uint32_t p) { return p == Rgb(RGB(0, 0, 255)); }), 30) << "gaps all round";
}

struct FillRectOrdersRow {
    const char* what;
    RECT r;
    Box filled;
};

class FillRectOrders : public RasterTest, public ::testing::WithParamInterface<FillRectOrdersRow> {};

TEST_P(FillRectOrders, AnInvertedRectangleKeepingItsEdges) {
    const FillRectOrdersRow& c = GetParam();
    HBRUSH brush = CreateSolidBrush(kRed);
    Clear();
    EXPECT_TRUE(FillRect(s.dc(), &c.r, brush));
    const Box b = Changed(s);
    EXPECT_EQ(b.left, c.filled.left);
    EXPECT_EQ(b.top, c.filled.top);
    EXPECT_EQ(b.right, c.filled.right);
    EXPECT_EQ(b.bottom, c.filled.bottom);
    EXPECT_EQ(CountWhere(s, [](uint32_t p) { return p == Rgb(kRed); }),
              (b.right - b.left + 1) * (b.bottom - b.top + 1));
    DeleteObject(brush);
}

TEST_F(RasterTest, FillRectRefusesAMissingRectangleOrBrush) {
    HBRUSH brush = CreateSolidBrush(kRed);
    const RECT r{5, 5, 15, 10};
    EXPECT_FALSE(FillRect(s.dc(), nullptr, brush));
    EXPECT_FALSE(FillRect(s.dc(), &r, nullptr));
    DeleteObject(brush);
    EXPECT_FALSE(FillRect(s.dc(), &r, brush)) << "a deleted brush";
}

INSTANTIATE_TEST_SUITE_P(Rectangles, FillRectOrders,
                         ::testing::ValuesIn(std::vector<FillRectOrdersRow>{
                             {"as given", {5, 5, 15, 10}, {5, 5, 14, 9}},
                             {"inverted x", {15, 5, 5, 10}, {6, 5, 15, 9}},
                             {"inverted y", {5, 10, 15, 5}, {5, 6, 14, 10}},
                             {"inverted", {30, 30, 20, 20}, {21, 21, 30, 30}},
                             {"inverted past the surface", {250, 150, -10, -10}, {0, 0, 199, 119}},
                             // Whole rows are filled as one run: it must stop at the bottom edge.
                             {"whole rows", {-5, 20, 300, 40}, {0, 20, 199, 39}},
                             {"whole rows to the last", {0, 100, 200, 500}, {0, 100, 199, 119}},
                         }),
                         RowName<FillRectOrdersRow>);

}  // namespace

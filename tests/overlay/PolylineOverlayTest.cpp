// The polyline element: open polylines, one list for each draw callback.
#include <gtest/gtest.h>

#include "overlay/CPolylineOverlay.h"
#include "overlay/PassDC.h"

namespace {

using VKM::PolylineInfo;

// Draws polylines on a 704 x 576 canvas and compares the recorded MoveToEx and LineTo calls, and
// in the last test the pixels. The element keeps two independent lists; the flag given to
// SetPolylines picks the one to replace, and the same flag given to Draw picks the one to paint.
// One switch covers both lists. Poly builds a record and Strokes reduces the log to the drawing
// calls.
PolylineInfo Poly(std::vector<POINT> vecPoints, int nOrder = 0, COLORREF clr = RGB(255, 0, 255),
                  int nWidth = 1) {
    PolylineInfo p;
    p.clrLine = clr;
    p.nLineWidth = nWidth;
    p.nOrder = nOrder;
    p.vecPoints = std::move(vecPoints);
    return p;
}

std::vector<std::string> Strokes(const rec::PassDC& canvas) {
    std::vector<std::string> out;
    for (const auto& e : canvas.Log())
        if (e.call == "MoveToEx" || e.call == "LineTo")
            out.push_back(e.call + " " + std::to_string(e.args.at(0)) + "," + std::to_string(e.args.at(1)));
    return out;
}

class PolylineOverlay : public ::testing::Test {
protected:
    PolylineOverlay() { element.SetSize(704, 576); }
    rec::PassDC canvas{704, 576};
    VKM::CPolylineOverlay element;
};

TEST_F(PolylineOverlay, PolylinesStayOpenAndShortOnesAreSkipped) {
    // The empty and the one-point polyline sit between two good ones, which shows that they are
    // skipped without ending the frame.
    element.SetPolylines({Poly({{10, 10}, {60, 10}, {60, 50}}, 1), Poly({}, 2), Poly({{5, 5}}, 3),
                          Poly({{100, 100}, {150, 100}}, 4)},
                         false);
    element.Draw(canvas.dc(), false);
    const std::vector<std::string> expected = {"MoveToEx 10,10", "LineTo 60,10", "LineTo 60,50",
                                               "MoveToEx 100,100", "LineTo 150,100"};
    EXPECT_EQ(Strokes(canvas), expected);
}

TEST_F(PolylineOverlay, EachCallbackDrawsItsOwnList) {
    element.SetPolylines({Poly({{1, 1}, {2, 2}})}, false);
    // The lists differ in length and coordinates, so a mix-up or an overwritten list is visible in
    // the strokes.
    element.SetPolylines({Poly({{3, 3}, {4, 4}}), Poly({{5, 5}, {6, 6}})}, true);
    const struct {
        bool bEx;
        std::vector<std::string> strokes;
    } cases[] = {
        {false, {"MoveToEx 1,1", "LineTo 2,2"}},
        {true, {"MoveToEx 3,3", "LineTo 4,4", "MoveToEx 5,5", "LineTo 6,6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bEx ? "typed" : "plain");
        canvas.Clear();
        element.Draw(canvas.dc(), c.bEx);
        EXPECT_EQ(Strokes(canvas), c.strokes);
    }
    // Replacing one list leaves the other alone.
    element.SetPolylines({}, true);
    canvas.Clear();
    element.Draw(canvas.dc(), false);
    // One MoveToEx and one LineTo, from the single polyline left in the plain list.
    EXPECT_EQ(Strokes(canvas).size(), 2u);
}

TEST_F(PolylineOverlay, ListIsDrawnByAscendingOrderWithEachPen) {
    // Orders 9, -5 and 0 must come out as -5, 0, 9. Each polyline has its own x, width and colour,
    // so a pen used for the wrong polyline is noticed. Width 0 must reach the pen unchanged.
    element.SetPolylines(
        {Poly({{30, 0}, {30, 9}}, 9, RGB(3, 3, 3), 3), Poly({{10, 0}, {10, 9}}, -5, RGB(1, 1, 1), 0),
         Poly({{20, 0}, {20, 9}}, 0, RGB(2, 2, 2), 2)},
        false);
    element.Draw(canvas.dc(), false);
    const auto lines = canvas.Log("LineTo");
    ASSERT_EQ(lines.size(), 3u);
    const struct {
        long long x;
        int nWidth;
        COLORREF clr;
    } expected[] = {{10, 0, RGB(1, 1, 1)}, {20, 2, RGB(2, 2, 2)}, {30, 3, RGB(3, 3, 3)}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].args.at(0), expected[i].x);
        EXPECT_EQ(lines[i].penWidth, expected[i].nWidth);
        EXPECT_EQ(lines[i].penColor, expected[i].clr);
        EXPECT_EQ(lines[i].penStyle, PS_SOLID);
    }
}

TEST_F(PolylineOverlay, SwitchHidesBothListsAndKeepsThem) {
    element.SetPolylines({Poly({{1, 1}, {2, 2}})}, false);
    element.SetPolylines({Poly({{3, 3}, {4, 4}})}, true);
    EXPECT_EQ(element.Enable(false), 0);
    element.Draw(canvas.dc(), false);
    element.Draw(canvas.dc(), true);
    // The whole log is checked, not just the strokes, so a switched-off element may make no
    // recorded call at all.
    EXPECT_TRUE(canvas.Log().empty());
    element.Enable(true);
    element.Draw(canvas.dc(), false);
    element.Draw(canvas.dc(), true);
    EXPECT_EQ(canvas.Log("MoveToEx").size(), 2u);
}

TEST_F(PolylineOverlay, PenThatCannotBeMadeEndsTheFramesList) {
    element.SetPolylines({Poly({{1, 1}, {2, 2}}, 1), Poly({{3, 3}, {4, 4}}, 2)}, false);
    // Only the next pen fails. The second polyline could have had one, so the empty result proves
    // that the loop stops and does not skip.
    HostFailNextCreate(GdiCreateKind::Pen);
    element.Draw(canvas.dc(), false);
    EXPECT_TRUE(Strokes(canvas).empty());
    element.Draw(canvas.dc(), false);
    // The failed frame left no strokes, so the canvas needs no clearing: two polylines with two
    // calls each.
    EXPECT_EQ(Strokes(canvas).size(), 4u);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), 0);
}

TEST_F(PolylineOverlay, PolylineIsReallyPaintedAndLeftOpen) {
    const HGDIOBJ hPen = GetCurrentObject(canvas.dc(), OBJ_PEN);
    // The points form a right angle; a closing side from 200, 150 to 100, 100 would pass through
    // 150, 125.
    element.SetPolylines({Poly({{100, 100}, {200, 100}, {200, 150}}, 0, RGB(255, 0, 255), 0)}, false);
    element.Draw(canvas.dc(), false);
    const auto& s = canvas.surface();
    EXPECT_EQ(s.At(150, 100), 0xFF00FFu);
    EXPECT_EQ(s.At(200, 125), 0xFF00FFu);
    EXPECT_EQ(s.At(150, 101), 0u);  // width 0 is one pixel
    EXPECT_EQ(s.At(150, 125), 0u);  // no closing side
    // The pen selected before the frame must be back in the DC.
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PEN), hPen);
}

}  // namespace

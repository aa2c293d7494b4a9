// The circle element: its switches and the ring at the anchor (the label rules are in
// LabelRulesTest).
#include <gtest/gtest.h>

#include "overlay/CCircleOverlay.h"
#include "overlay/PassDC.h"
#include "support/NamedRows.h"

namespace {

using VKM::TextInfo;

// Each test hands one text record to a switched-on element, draws it onto a recording canvas and
// checks the logged TextOutW and Ellipse calls or the painted pixels. Marked builds the records,
// and the fixture gives element and canvas the same 704 x 576 size, which the expected edge
// positions depend on. The ring and hiding cases run from tables of rows; the pen failure and the
// painted ring have tests of their own.
TextInfo Marked(int nX, int nY, WSTRING strText, bool bMarker = true) {
    return {.nX = nX,
            .nY = nY,
            .nFontSize = 5,
            .strText = std::move(strText),
            .clrText = RGB(0, 0, 255),
            .bMarker = bMarker,
            .bShow = true};
}

class CircleOverlay : public ::testing::Test {
protected:
    CircleOverlay() {
        element.SetSize(704, 576);
        element.Enable(true);
    }
    rec::PassDC canvas{704, 576};
    VKM::CCircleOverlay element;
};

// One record with the calls expected for it: nTextX and nTextY are the first two TextOutW
// arguments, and box is the Ellipse rectangle as left, top, right, bottom. Rows without a ring
// leave box empty, since the test returns before comparing it.
struct CircleRingRow {
    const char* what;
    TextInfo stuText;
    int nTextX, nTextY;
    bool bRing;
    std::vector<long long> box;
};

class CircleRing : public CircleOverlay, public ::testing::WithParamInterface<CircleRingRow> {};

TEST_P(CircleRing, StandsAtTheAnchorWhereverTheTextGoes) {
    const CircleRingRow& c = GetParam();
    element.SetCircle(c.stuText);
    element.Draw(canvas.dc());
    const auto texts = canvas.Log("TextOutW");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].args.at(0), c.nTextX);
    EXPECT_EQ(texts[0].args.at(1), c.nTextY);
    EXPECT_EQ(texts[0].fontHeight, 15);
    EXPECT_EQ(texts[0].fontWidth, 6);
    const auto rings = canvas.Log("Ellipse");
    // Stops the test on a wrong count, so rings[0] below is read only when it exists.
    ASSERT_EQ(rings.size(), c.bRing ? 1u : 0u);
    if (!c.bRing) return;
    EXPECT_EQ(rings[0].args, c.box);
    // The pen is as wide as nFontSize, 5 in these records.
    EXPECT_EQ(rings[0].penWidth, 5);
    EXPECT_EQ(rings[0].penColor, RGB(0, 0, 255));
    EXPECT_TRUE(rings[0].nullBrush);
}

// Font 15 high and 6 wide makes "abc" 18 wide. At x 700, 706 + 18 passes 704, so the text flips to
// 700 - 18 - 6 = 676 while the ring stays centred on 700. At y 575 the text is pushed up to 576 -
// 15 = 561, and the ring follows its middle, 561 + 7 = 568, not the anchor's y.
INSTANTIATE_TEST_SUITE_P(
    Texts, CircleRing,
    ::testing::ValuesIn(std::vector<CircleRingRow>{
        {"marked, fits", Marked(100, 200, W32_WIDE("abc")), 106, 193, true, {97, 197, 103, 203}},
        {"marked, right edge", Marked(700, 200, W32_WIDE("abc")), 676, 193, true, {697, 197, 703, 203}},
        {"marked, bottom edge", Marked(100, 575, W32_WIDE("abc")), 106, 561, true, {97, 565, 103, 571}},
        {"unmarked", Marked(100, 200, W32_WIDE("abc"), false), 100, 193, false, {}},
    }),
    RowName<CircleRingRow>);

struct HiddenRow {
    const char* what;
    bool bSwitch, bShow;
};

class CircleHidden : public CircleOverlay, public ::testing::WithParamInterface<HiddenRow> {};

// Switch and record flag must both be on for anything to be drawn; the empty log means a hidden
// label makes no recorded call at all.
TEST_P(CircleHidden, BySwitchOrRecordFlag) {
    const HiddenRow& c = GetParam();
    TextInfo t = Marked(100, 200, W32_WIDE("abc"));
    t.bShow = c.bShow;
    element.SetCircle(t);
    EXPECT_EQ(element.Enable(c.bSwitch), 0);
    element.Draw(canvas.dc());
    EXPECT_TRUE(canvas.Log().empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, CircleHidden,
                         ::testing::ValuesIn(std::vector<HiddenRow>{{"switched off", false, true},
                                                                    {"record hidden", true, false},
                                                                    {"both", false, false}}),
                         RowName<HiddenRow>);

TEST_F(CircleOverlay, RingPenThatCannotBeMadeLeavesOnlyTheRingOut) {
    element.SetCircle(Marked(100, 200, W32_WIDE("abc")));
    // Only the next pen creation fails, so the second Draw below gets its pen and shows the ring
    // again without the record being set anew.
    HostFailNextCreate(GdiCreateKind::Pen);
    element.Draw(canvas.dc());
    EXPECT_EQ(canvas.Log("TextOutW").size(), 1u);
    EXPECT_TRUE(canvas.Log("Ellipse").empty());
    canvas.Clear();
    element.Draw(canvas.dc());
    EXPECT_EQ(canvas.Log("Ellipse").size(), 1u);
    // Counted after a failed and a good frame, so a pen or font left undeleted on either path
    // would show here.
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), 0);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Font), 0);
}

TEST_F(CircleOverlay, RingIsReallyPaintedAndHollow) {
    TextInfo t = Marked(100, 200, W32_WIDE(""));
    t.nFontSize = 1;  // a one-pixel ring pen; the font stays at its minimum of 10
    element.SetCircle(t);
    element.Draw(canvas.dc());
    const auto& s = canvas.surface();
    // Box (97, 197)-(103, 203), with the text 10 high centred on y 200.
    EXPECT_GT(rec::CountInked(s, 97, 197, 103, 199), 0);
    // The ring's centre keeps the background, which a filled ellipse would have covered.
    EXPECT_EQ(s.At(100, 200), 0u);
    EXPECT_EQ(rec::CountInked(s, 0, 0, 90, 576), 0);
}

}  // namespace

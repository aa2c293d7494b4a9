// The label rules the text-and-line and circle elements share: font size, the fit into the
// window, the cut of long texts and the width estimate that stops at the first NUL.
#include <gtest/gtest.h>

#include <algorithm>

#include "overlay/CCircleOverlay.h"
#include "overlay/CTextLineOverlay.h"
#include "overlay/PassDC.h"

namespace {

using VKM::TextInfo;

// Sends the same label record through two different elements and checks the one TextOutW call each
// of them makes, so that a rule changed in one element alone shows up as a failure of that kind.
// Label builds the record, DrawWith sets up the element for the kind, draws one frame and answers
// the logged call, and the parameterised tests compare its position, font and text. The last test
// reads pixels instead of the log. The instantiation at the end runs each test once for each kind.
enum class Kind { TextLine, Circle };

// While bDrawn is false the entry holds no call, so the tests assert bDrawn before they read the
// arguments.
struct Drawn {
    bool bDrawn = false;
    DrawLogEntry entry;
};

// Draws the label with the element of that kind on the canvas, a window of w x h, and answers
// its TextOutW.
Drawn DrawOn(rec::PassDC& canvas, Kind kind, const TextInfo& stuText, int nWidth, int nHeight) {
    if (kind == Kind::TextLine) {
        VKM::CTextLineOverlay element;
        element.SetSize(nWidth, nHeight);
        element.EnableText(true);
        element.SetText(stuText);
        element.Draw(canvas.dc());
    } else {
        VKM::CCircleOverlay element;
        element.SetSize(nWidth, nHeight);
        element.Enable(true);
        element.SetCircle(stuText);
        element.Draw(canvas.dc());
    }
    const auto texts = canvas.Log("TextOutW");
    if (texts.size() != 1) return {};
    return {true, texts[0]};
}

Drawn DrawWith(Kind kind, const TextInfo& stuText, int nWidth, int nHeight) {
    rec::PassDC canvas(nWidth, nHeight);
    return DrawOn(canvas, kind, stuText, nWidth, nHeight);
}

TextInfo Label(int nX, int nY, int nFontSize, WSTRING strText, bool bMarker = false) {
    // bShow is fixed to true because a record with it off would leave nothing to measure.
    return {.nX = nX,
            .nY = nY,
            .nFontSize = nFontSize,
            .strText = std::move(strText),
            .clrText = RGB(255, 0, 0),
            .bMarker = bMarker,
            .bShow = true};
}

class LabelRules : public ::testing::TestWithParam<Kind> {};

TEST_P(LabelRules, FontHeightFollowsSizeOrWindowWithAMinimumOfTen) {
    // The rows fit height = size * 25 / 8 rounded down, so 10 gives 31, and for size -1 the window
    // height / 32, so 1080 gives 33. Results below 10 are raised to 10, as are those for 0 and the
    // other negative sizes. The width is two fifths of the height, rounded down: 31 gives 12.
    const struct {
        int nFontSize, nWindowHeight, nHeight, nWidth;
    } cases[] = {
        {.nFontSize = 4, .nWindowHeight = 576, .nHeight = 12, .nWidth = 4},
        {.nFontSize = 5, .nWindowHeight = 576, .nHeight = 15, .nWidth = 6},
        {.nFontSize = 10, .nWindowHeight = 576, .nHeight = 31, .nWidth = 12},
        {.nFontSize = 0, .nWindowHeight = 576, .nHeight = 10, .nWidth = 4},
        {.nFontSize = 1, .nWindowHeight = 576, .nHeight = 10, .nWidth = 4},
        {.nFontSize = 3, .nWindowHeight = 576, .nHeight = 10, .nWidth = 4},
        {.nFontSize = -2, .nWindowHeight = 576, .nHeight = 10, .nWidth = 4},
        {.nFontSize = -1000, .nWindowHeight = 576, .nHeight = 10, .nWidth = 4},
        {.nFontSize = -1, .nWindowHeight = 576, .nHeight = 18, .nWidth = 7},
        {.nFontSize = -1, .nWindowHeight = 240, .nHeight = 10, .nWidth = 4},
        {.nFontSize = -1, .nWindowHeight = 1080, .nHeight = 33, .nWidth = 13},
        {.nFontSize = 64, .nWindowHeight = 576, .nHeight = 200, .nWidth = 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "nFontSize " << c.nFontSize << ", window height " << c.nWindowHeight);
        const Drawn d =
            DrawWith(GetParam(), Label(100, 100, c.nFontSize, W32_WIDE("A")), 704, c.nWindowHeight);
        ASSERT_TRUE(d.bDrawn);
        EXPECT_EQ(d.entry.fontHeight, c.nHeight);
        EXPECT_EQ(d.entry.fontWidth, c.nWidth);
    }
}

TEST_P(LabelRules, TextIsFittedIntoTheWindow) {
    // nFontSize 6 gives a font 18 high and 7 wide, so three units are estimated 21 wide.
    const struct {
        // Across, a label that would end past the window is moved left by its own width: 683 + 21
        // = 704 still fits, but 684 becomes 684 - 21 = 663. The marker shifts by 6 away from the
        // point, to the right normally (106) and to the left after the move (679 - 6 = 673).
        const char* what;
        int nX, nY;
        bool bMarker = false;
        // Down, the text is centred on the point, 100 - 9 = 91, then kept above the bottom, 576 -
        // 18 = 558, and last kept at or below 0. In a window 12 high the bottom limit is -6, so
        // the top limit has to win.
        int nWindowHeight = 576;
        int x, y;
    } cases[] = {
        {.what = "fits", .nX = 100, .nY = 100, .x = 100, .y = 91},
        {.what = "fits, beside the marker", .nX = 100, .nY = 100, .bMarker = true, .x = 106, .y = 91},
        {.what = "over the right edge", .nX = 700, .nY = 100, .x = 679, .y = 91},
        {.what = "over the right edge, marked", .nX = 700, .nY = 100, .bMarker = true, .x = 673, .y = 91},
        {.what = "just fits the right edge", .nX = 683, .nY = 100, .x = 683, .y = 91},
        {.what = "one over the right edge", .nX = 684, .nY = 100, .x = 663, .y = 91},
        {.what = "in the last rows", .nX = 100, .nY = 570, .x = 100, .y = 558},
        {.what = "bottom row exactly filled", .nX = 100, .nY = 567, .x = 100, .y = 558},
        {.what = "above the top", .nX = 100, .nY = 3, .x = 100, .y = 0},
        {.what = "window lower than the font", .nX = 100, .nY = 5, .nWindowHeight = 12, .x = 100, .y = 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Drawn d =
            DrawWith(GetParam(), Label(c.nX, c.nY, 6, W32_WIDE("abc"), c.bMarker), 704, c.nWindowHeight);
        ASSERT_TRUE(d.bDrawn);
        ASSERT_GE(d.entry.args.size(), 2u);
        EXPECT_EQ(d.entry.args[0], c.x);
        EXPECT_EQ(d.entry.args[1], c.y);
        EXPECT_EQ(d.entry.wtext, W32_WIDE("abc"));
    }
}

TEST_P(LabelRules, LongTextIsCutButPlacedByItsWholeLength) {
    // The text-and-line element cuts at 199 units, the circle element at 49. The window is chosen
    // so that the cut text would fit at nX and the whole one does not (font 4 wide).
    const bool bText = GetParam() == Kind::TextLine;
    // At 4 per unit the whole text needs 250 * 4 = 1000 of 900, or 500 + 60 * 4 = 740 of 704. Cut,
    // it would need only 796, or 500 + 49 * 4 = 696, and would stay in place.
    const size_t nUnits = bText ? 250 : 60;
    const size_t nCut = bText ? 199 : 49;
    const int nWidth = bText ? 900 : 704;
    const int nX = bText ? 0 : 500;
    WSTRING strText;
    for (size_t i = 0; i < nUnits; ++i) strText.push_back(static_cast<WCHAR>(W32_WIDE('a') + i % 26));

    const Drawn d = DrawWith(GetParam(), Label(nX, 100, 4, strText), nWidth, 576);
    ASSERT_TRUE(d.bDrawn);
    EXPECT_EQ(d.entry.wtext, strText.substr(0, nCut));
    // The left edge has no limit of its own: the text-and-line case ends at 0 - 1000 = -1000.
    EXPECT_EQ(d.entry.args[0], nX - static_cast<int>(nUnits) * 4);
}

TEST_P(LabelRules, EmbeddedNulEndsBothTheEstimateAndTheText) {
    // Seven units with a NUL after two: estimated 8 wide, so 690 still fits on 704.
    const WSTRING strText(W32_WIDE("ab\0cdef"), 7);
    // Counting all seven units would give 690 + 28 = 718, past the edge, and move the label to
    // 662.
    const Drawn d = DrawWith(GetParam(), Label(690, 100, 4, strText), 704, 576);
    ASSERT_TRUE(d.bDrawn);
    EXPECT_EQ(d.entry.wtext, W32_WIDE("ab"));
    EXPECT_EQ(d.entry.args[0], 690);
}

TEST_P(LabelRules, ExtremeRecordsAreDrawnWithoutOverflow) {
    // Adding a width to the largest coordinate, subtracting half a height from the smallest, or
    // scaling the largest font size would each leave the range of a 32-bit int.
    const TextInfo cases[] = {
        Label(INT32_MAX, INT32_MAX, 6, W32_WIDE("abc"), true),
        Label(INT32_MIN, INT32_MIN, 6, W32_WIDE("abc"), true),
        Label(100, 100, INT32_MAX, W32_WIDE("a")),
        Label(100, 100, INT32_MIN, W32_WIDE("a")),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nX << ", " << c.nY << ", size " << c.nFontSize);
        const Drawn d = DrawWith(GetParam(), c, 704, 576);
        ASSERT_TRUE(d.bDrawn);
        EXPECT_GE(d.entry.args[1], 0);  // the bottom fit and y >= 0 still hold
    }
}

TEST_P(LabelRules, LabelIsReallyPainted) {
    rec::PassDC canvas(200, 100);
    ASSERT_TRUE(DrawOn(canvas, GetParam(), Label(20, 50, 10, W32_WIDE("HW")), 200, 100).bDrawn);
    // The text cell starts at (20, 35) and is 31 high; nothing lies far from it.
    EXPECT_GT(rec::CountInked(canvas.surface(), 20, 35, 80, 66), 10);
    EXPECT_EQ(rec::CountInked(canvas.surface(), 120, 0, 200, 100), 0);
}

// The width the platform draws a text in the labels' font of that height and lfWidth.
int DrawnWidth(const WSTRING& strText, int nHeight, int nWidth) {
    rec::PassDC probe(8, 8);
    LOGFONTW lf{};
    lf.lfHeight = nHeight;
    lf.lfWidth = nWidth;
    HFONT hFont = CreateFontIndirectW(&lf);
    HGDIOBJ hOld = SelectObject(probe.dc(), hFont);
    SIZE size{};
    GetTextExtentPoint32W(probe.dc(), strText.data(), static_cast<int>(strText.size()), &size);
    SelectObject(probe.dc(), hOld);
    DeleteObject(hFont);
    return size.cx;
}

TEST_P(LabelRules, WideTextsAreEstimatedOneWidthPerUnitAndFlipOverTheirAnchor) {
    // The client documents' cases, at size 10 (31 high, lfWidth 12) on 1920 x 1080. The place
    // follows the estimate, 14 units x 12 = 168; the ink ends where the drawn width takes it.
    const WSTRING strFireExit = W32_WIDE("Fire exit \u5B89\u5168\u51FA\u53E3");
    const int nDrawn = DrawnWidth(strFireExit, 31, 12);
#ifndef _WIN32
    // Our layer draws a Chinese character 24 wide, twice the estimate, so the flipped label
    // runs back across its anchor. On Windows the widths are the chosen face's.
    EXPECT_EQ(nDrawn, 204);
#endif
    // The documents' allowance holds: narrow units once, wide ones twice.
    EXPECT_LE(nDrawn, (10 + 2 * 4) * 12);
    const struct {
        const char* what;
        int nX, x;
    } cases[] = {
        {"past the edge: flipped by the estimate and the marker's 6", 1790, 1790 - 168 - 6},
        {"at the allowance from the edge: beside its marker, inside the window", 1698, 1698 + 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec::PassDC canvas(1920, 1080);
        const Drawn d = DrawOn(canvas, GetParam(), Label(c.nX, 540, 10, strFireExit, true), 1920, 1080);
        ASSERT_TRUE(d.bDrawn);
        EXPECT_EQ(d.entry.args[0], c.x);
        const int nTop = d.entry.args[1], nEnd = c.x + nDrawn;
        EXPECT_GT(rec::CountInked(canvas.surface(), nEnd - 8, nTop, nEnd, nTop + 31), 0);
        // Nothing right of the text's end; the circle's ring, 10-pixel pen at x 1790, ends by 1798.
        EXPECT_EQ(rec::CountInked(canvas.surface(), std::max(nEnd + 2, 1800), nTop, 1920, nTop + 31), 0);
    }

    // Estimated wider than its anchor's x: flipped to start left of the window, which cuts it.
    rec::PassDC canvas(1920, 1080);
    const Drawn d =
        DrawOn(canvas, GetParam(), Label(1000, 540, 10, WSTRING(100, W32_WIDE('\u5B89'))), 1920, 1080);
    ASSERT_TRUE(d.bDrawn);
    EXPECT_EQ(d.entry.args[0], 1000 - 100 * 12);
    EXPECT_GT(rec::CountInked(canvas.surface(), 0, d.entry.args[1], 10, d.entry.args[1] + 31), 0);
}

INSTANTIATE_TEST_SUITE_P(BothElements, LabelRules, ::testing::Values(Kind::TextLine, Kind::Circle),
                         [](const auto& info) {
                             // Names the cases after the element; by default the test framework
                             // would only number them.
                             return info.param == Kind::TextLine ? "TextLine" : "Circle";
                         });

}  // namespace

// The text-and-line element: its two switches, the closed outlines with their captions, and
// what happens when a pen or a font cannot be made.
#include <gtest/gtest.h>

#include "overlay/CTextLineOverlay.h"
#include "overlay/PassDC.h"
#include "support/NamedRows.h"

namespace {

using VKM::LineInfo;
using VKM::TextInfo;

// Checks the text-and-line element mostly through the recorded calls: which of them its two
// switches let through, in which order they come, and with which pen and font. The label set by
// SetText is drawn first, then the outlines of SetLines by ascending order, each closed back to
// its first vertex and followed by its caption. Tests that make GDI objects fail, or count them,
// check that a frame leaves the DC as it was and no pen or font behind. Line and Text build the
// records, and Strokes turns the log into comparable strings.
LineInfo Line(std::vector<POINT> vecPoints, int nOrder = 0, COLORREF clr = RGB(0, 255, 0), int nWidth = 1,
              WSTRING strText = W32_WIDE("L")) {
    return {.clrLine = clr,
            .nLineWidth = nWidth,
            .nOrder = nOrder,
            .vecPoints = std::move(vecPoints),
            .strText = std::move(strText)};
}

// Only bShow varies. Size 5 gives a font 15 high and 6 wide, which the font tests below count on.
TextInfo Text(bool bShow) {
    return {.nX = 50,
            .nY = 50,
            .nFontSize = 5,
            .strText = W32_WIDE("label"),
            .clrText = RGB(255, 255, 255),
            .bShow = bShow};
}

// Calls of the kinds that draw, in order, as "MoveToEx x,y" / "LineTo x,y" / "TextOutW x,y".
std::vector<std::string> Strokes(const std::vector<DrawLogEntry>& log) {
    std::vector<std::string> out;
    // The log order is kept, so a caption drawn ahead of its outline would fail the comparison.
    for (const auto& e : log)
        if (e.call == "MoveToEx" || e.call == "LineTo" || e.call == "TextOutW")
            out.push_back(e.call + " " + std::to_string(e.args.at(0)) + "," + std::to_string(e.args.at(1)));
    return out;
}

class TextLineOverlay : public ::testing::Test {
protected:
    TextLineOverlay() { element.SetSize(704, 576); }
    rec::PassDC canvas{704, 576};
    VKM::CTextLineOverlay element;
};

TEST_F(TextLineOverlay, NewElementDrawsNothing) {
    // The record is shown and the outline is long enough, so only the switches can hold them back.
    element.SetText(Text(true));
    element.SetLines({Line({{10, 10}, {50, 10}})});
    element.Draw(canvas.dc());
    EXPECT_TRUE(Strokes(canvas.Log()).empty());
}

struct SwitchRow {
    const char* what;
    bool bShowText, bRecordShow, bShowLines;
    int nTexts, nMoves;
};

class TextLineSwitches : public TextLineOverlay, public ::testing::WithParamInterface<SwitchRow> {};

TEST_P(TextLineSwitches, AndTheRecordsShowFlag) {
    const SwitchRow& c = GetParam();
    element.SetLines({Line({{10, 10}, {50, 10}})});
    element.EnableText(c.bShowText);
    element.EnableLines(c.bShowLines);
    element.SetText(Text(c.bRecordShow));
    element.Draw(canvas.dc());
    EXPECT_EQ(canvas.Log("TextOutW").size(), static_cast<size_t>(c.nTexts));
    EXPECT_EQ(canvas.Log("MoveToEx").size(), static_cast<size_t>(c.nMoves));
}

INSTANTIATE_TEST_SUITE_P(Settings, TextLineSwitches,
                         ::testing::ValuesIn(std::vector<SwitchRow>{
                             {"text on", true, true, false, 1, 0},
                             {"text on, record hidden", true, false, false, 0, 0},
                             {"text off", false, true, false, 0, 0},
                             {"text off, record hidden", false, false, false, 0, 0},
                             {"lines on", false, true, true, 1, 1},
                             {"text and lines on", true, true, true, 2, 1},
                         }),
                         RowName<SwitchRow>);

TEST_F(TextLineOverlay, TextLiesUnderTheOutlines) {
    element.EnableText(true);
    element.EnableLines(true);
    element.SetText(Text(true));
    element.SetLines({Line({{10, 10}, {50, 10}})});
    element.Draw(canvas.dc());
    const auto log = canvas.Log();
    const int nText = rec::IndexOf(log, "TextOutW");
    ASSERT_GE(nText, 0);
    // The caption is a TextOutW as well, but it follows its own outline. If the label were drawn
    // last, no TextOutW would come before the MoveToEx.
    EXPECT_GT(rec::IndexOf(log, "MoveToEx"), nText);
}

struct TextLineOutlinesRow {
    const char* what;
    std::vector<POINT> vecPoints;
    std::vector<std::string> strokes;
};

class TextLineOutlines : public TextLineOverlay, public ::testing::WithParamInterface<TextLineOutlinesRow> {};

TEST_P(TextLineOutlines, AreClosedAndCaptionedByVertexCount) {
    const TextLineOutlinesRow& c = GetParam();
    element.EnableLines(true);
    element.SetLines({Line(c.vecPoints)});
    element.Draw(canvas.dc());
    EXPECT_EQ(Strokes(canvas.Log()), c.strokes);
}

INSTANTIATE_TEST_SUITE_P(Vertices, TextLineOutlines,
                         ::testing::ValuesIn(std::vector<TextLineOutlinesRow>{
                             {"no vertex", {}, {}},
                             {"one vertex", {{10, 20}}, {}},
                             {"two vertices: there and back",
                              {{10, 20}, {50, 60}},
                              {"MoveToEx 10,20", "LineTo 50,60", "LineTo 10,20", "TextOutW 12,17"}},
                             {"triangle",
                              {{100, 100}, {200, 100}, {150, 180}},
                              {"MoveToEx 100,100", "LineTo 200,100", "LineTo 150,180", "LineTo 100,100",
                               "TextOutW 102,97"}},
                             {"caption moved left at the right edge",
                              {{700, 300}, {600, 300}},
                              {"MoveToEx 700,300", "LineTo 600,300", "LineTo 700,300", "TextOutW 696,297"}},
                         }),
                         RowName<TextLineOutlinesRow>);

TEST_F(TextLineOverlay, OutlineDrawsWithItsPenAndCaptionInItsColour) {
    element.EnableLines(true);
    element.SetLines({Line({{10, 20}, {50, 60}}, 0, RGB(1, 2, 3), 4, W32_WIDE("cap"))});
    element.Draw(canvas.dc());
    const auto lines = canvas.Log("LineTo");
    // One line to the second vertex and one back to the first.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].penStyle, PS_SOLID);
    EXPECT_EQ(lines[0].penWidth, 4);
    EXPECT_EQ(lines[0].penColor, RGB(1, 2, 3));
    const auto texts = canvas.Log("TextOutW");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].wtext, W32_WIDE("cap"));
    EXPECT_EQ(texts[0].textColor, RGB(1, 2, 3));
    // The outline record has no font size; the caption gets the same 15 by 6 font as a label of
    // size 5.
    EXPECT_EQ(texts[0].fontHeight, 15);
    EXPECT_EQ(texts[0].fontWidth, 6);
}

TEST_F(TextLineOverlay, OutlinesAreDrawnByAscendingOrderAndShortOnesAreSkipped) {
    element.EnableLines(true);
    // The one-point outline has the lowest order and is met first, so the four others show that
    // skipping it does not end the list.
    element.SetLines({Line({{30, 30}, {40, 30}}, 3), Line({{1, 1}}, 0), Line({{10, 10}, {20, 10}}, 1),
                      Line({{20, 20}, {30, 20}}, 2), Line({{50, 50}, {60, 50}}, 2)});
    element.Draw(canvas.dc());
    std::vector<long long> starts;
    // The start x differs for each outline and so identifies it.
    for (const auto& e : canvas.Log("MoveToEx")) starts.push_back(e.args.at(0));
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_EQ(starts[0], 10);
    // Equal keys may come in either order; both are drawn.
    EXPECT_TRUE((starts[1] == 20 && starts[2] == 50) || (starts[1] == 50 && starts[2] == 20));
    EXPECT_EQ(starts[3], 30);
}

TEST_F(TextLineOverlay, PenThatCannotBeMadeEndsTheFramesOutlines) {
    element.EnableLines(true);
    element.SetLines({Line({{10, 10}, {50, 10}}, 1), Line({{10, 40}, {50, 40}}, 2)});
    // Only one creation fails. The second outline could get its pen, so finding no strokes,
    // captions included, means the list was abandoned at the first.
    HostFailNextCreate(GdiCreateKind::Pen);
    element.Draw(canvas.dc());
    EXPECT_TRUE(Strokes(canvas.Log()).empty());

    canvas.Clear();
    element.Draw(canvas.dc());
    EXPECT_EQ(canvas.Log("MoveToEx").size(), 2u);
    // Counted after a failed and a good frame, so neither may leave a pen or font behind.
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), 0);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Font), 0);
}

TEST_F(TextLineOverlay, FontThatCannotBeMadeLeavesTheDcsFont) {
    LOGFONTW lf{};
    // The height 40 differs from the label's own 15, so the log tells which font was in the DC.
    lf.lfHeight = 40;
    HFONT hOwn = CreateFontIndirectW(&lf);
    HGDIOBJ hOld = SelectObject(canvas.dc(), hOwn);
    element.EnableText(true);
    element.SetText(Text(true));

    // Armed only after the test's own font exists; set earlier, it would hit that font and not the
    // element's.
    HostFailNextCreate(GdiCreateKind::Font);
    element.Draw(canvas.dc());
    auto texts = canvas.Log("TextOutW");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].fontHeight, 40);
    // With no font of its own to select, the element must still leave the DC's font in place.
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_FONT), hOwn);

    canvas.Clear();
    element.Draw(canvas.dc());
    texts = canvas.Log("TextOutW");
    ASSERT_EQ(texts.size(), 1u);
    // The failure lasts one frame: the next one makes its font again, and afterwards the DC's font
    // is back.
    EXPECT_EQ(texts[0].fontHeight, 15);
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_FONT), hOwn);

    // The font is taken out of the DC first, since GDI does not delete a font that is still
    // selected.
    SelectObject(canvas.dc(), hOld);
    DeleteObject(hOwn);
}

TEST_F(TextLineOverlay, EveryObjectIsSelectedBackAndDeleted) {
    // The handles are noted before the first frame, to be compared after the last.
    const HGDIOBJ hPen = GetCurrentObject(canvas.dc(), OBJ_PEN);
    const HGDIOBJ hFont = GetCurrentObject(canvas.dc(), OBJ_FONT);
    element.EnableText(true);
    element.EnableLines(true);
    element.SetText(Text(true));
    element.SetLines({Line({{10, 10}, {50, 10}}), Line({{10, 40}, {50, 40}, {30, 80}})});
    // Several frames with a label, two pens and two captions each, so an object left selected or
    // undeleted in any of them would show.
    for (int i = 0; i < 3; ++i) element.Draw(canvas.dc());
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PEN), hPen);
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_FONT), hFont);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), 0);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Font), 0);
}

TEST_F(TextLineOverlay, OutlineIsReallyPaintedIncludingItsClosingSide) {
    element.EnableLines(true);
    // The caption is empty, so the pixels read below can only come from the pen.
    element.SetLines({Line({{100, 100}, {200, 100}, {200, 150}}, 0, RGB(0, 255, 0), 1, W32_WIDE(""))});
    element.Draw(canvas.dc());
    const auto& s = canvas.surface();
    EXPECT_EQ(s.At(150, 100), 0x00FF00u);  // first side
    EXPECT_EQ(s.At(200, 125), 0x00FF00u);  // second side
    EXPECT_EQ(s.At(150, 125), 0x00FF00u);  // the closing side, back to the first vertex
    // Below the closing side and outside the triangle, so it must stay unpainted.
    EXPECT_EQ(s.At(150, 140), 0u);
}

}  // namespace

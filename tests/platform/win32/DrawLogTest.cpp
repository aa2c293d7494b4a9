// The per-DC draw log: what a small drawing records, in order.
#include <gtest/gtest.h>

#include "Pixels.h"

using namespace w32test;

namespace {

// The tests make GDI calls on small surfaces, then read back what the host kept for that DC. For
// the draw log the order is fixed: logging goes on before the calls to be recorded, the log is
// fetched once after them, and its entries are checked by index against call names, arguments,
// results and the DC state of that moment. The text ink tests use a separate per-DC watch, which
// is also started before the text is drawn and asked for its answer afterwards.
long long H(HGDIOBJ h) {
    return (long long)reinterpret_cast<intptr_t>(h);
}

// Comparing the whole list of names with ASSERT_EQ also guards the checks after it: with an entry
// missing, log[i] would describe another call or read past the end.
std::vector<std::string> Calls(const std::vector<DrawLogEntry>& log) {
    std::vector<std::string> calls;
    for (const DrawLogEntry& e : log) calls.push_back(e.call);
    return calls;
}

// The shape of the component's label-and-ring drawing.
TEST(DrawLog, RecordsASmallDrawingInOrderWithItsState) {
    host::Surface s(200, 100, kBackground);
    HostEnableDrawLog(s.dc(), true);
    SetBkMode(s.dc(), TRANSPARENT);
    SelectObject(s.dc(), GetStockObject(DC_PEN));
    SelectObject(s.dc(), GetStockObject(NULL_BRUSH));
    SetTextColor(s.dc(), RGB(0, 255, 0));
    LOGFONTW lf{};
    lf.lfHeight = 15;
    lf.lfWidth = 6;
    HFONT font = CreateFontIndirectW(&lf);  // not a DC call: not logged
    HGDIOBJ old_font = SelectObject(s.dc(), font);
    // The surface is only 100 high, so y = 193 lies below it, as does the ellipse further down.
    // The entries must still carry the coordinates as given and a TRUE result, whether or not a
    // pixel changes.
    TextOutW(s.dc(), 106, 193, u"abc", 3);
    // Putting the old font back is a DC call of its own and becomes entry 6, while DeleteObject
    // adds nothing.
    SelectObject(s.dc(), old_font);
    DeleteObject(font);
    HPEN pen = CreatePen(PS_SOLID, 5, RGB(0, 255, 0));
    HGDIOBJ old_pen = SelectObject(s.dc(), pen);
    Ellipse(s.dc(), 97, 197, 103, 203);
    MoveToEx(s.dc(), 1, 2, nullptr);
    LineTo(s.dc(), 30, 40);
    SelectObject(s.dc(), old_pen);
    DeleteObject(pen);

    const std::vector<DrawLogEntry> log = HostGetDrawLog(s.dc());
    const std::vector<std::string> expected = {
        "SetBkMode",    "SelectObject", "SelectObject", "SetTextColor", "SelectObject", "TextOutW",
        "SelectObject", "SelectObject", "Ellipse",      "MoveToEx",     "LineTo",       "SelectObject"};
    ASSERT_EQ(Calls(log), expected);

    // The arguments hold the new mode and the result holds the one before it, OPAQUE on a new DC.
    // The entry's bkMode is already TRANSPARENT, so the state is taken after the call has acted.
    EXPECT_EQ(log[0].args, std::vector<long long>{TRANSPARENT});
    EXPECT_EQ(log[0].result, OPAQUE);
    EXPECT_EQ(log[0].bkMode, TRANSPARENT);

    EXPECT_EQ(log[1].object, "pen");
    EXPECT_EQ(log[1].stockObject, DC_PEN);
    EXPECT_EQ(log[1].args, std::vector<long long>{H(GetStockObject(DC_PEN))});
    // A new DC starts with the stock black pen, so that is the handle the first selection returns.
    // Handles are logged as integers, hence H on both sides.
    EXPECT_EQ(log[1].result, H(GetStockObject(BLACK_PEN)));
    EXPECT_EQ(log[2].object, "brush");
    EXPECT_EQ(log[2].stockObject, NULL_BRUSH);
    EXPECT_TRUE(log[2].nullBrush);

    EXPECT_EQ(log[3].args, std::vector<long long>{RGB(0, 255, 0)});
    EXPECT_EQ(log[3].textColor, RGB(0, 255, 0));

    EXPECT_EQ(log[4].object, "font");
    // An object made by the caller has no stock index, and -1 marks that.
    EXPECT_EQ(log[4].stockObject, -1);
    EXPECT_EQ(log[4].fontHeight, 15);
    EXPECT_EQ(log[4].fontWidth, 6);

    // Only x, y and the count are numbers to log; the characters go to wtext and the pointer
    // itself is not kept.
    EXPECT_EQ(log[5].args, (std::vector<long long>{106, 193, 3}));
    EXPECT_EQ(log[5].wtext, u"abc");
    EXPECT_EQ(log[5].fontHeight, 15);
    EXPECT_EQ(log[5].textColor, RGB(0, 255, 0));
    EXPECT_EQ(log[5].bkMode, TRANSPARENT);
    EXPECT_EQ(log[5].result, TRUE);

    EXPECT_EQ(log[6].stockObject, SYSTEM_FONT) << "the previous font selected back";
    EXPECT_EQ(log[7].object, "pen");
    EXPECT_EQ(log[7].penWidth, 5);
    EXPECT_EQ(log[8].args, (std::vector<long long>{97, 197, 103, 203}));
    EXPECT_EQ(log[8].penWidth, 5);
    EXPECT_EQ(log[8].penStyle, PS_SOLID);
    EXPECT_EQ(log[8].penColor, RGB(0, 255, 0));
    // The brush was selected back at entry 2. Each entry carries the state in force, so the
    // ellipse can be read without walking back through the log.
    EXPECT_TRUE(log[8].nullBrush);
    EXPECT_EQ(log[9].args, (std::vector<long long>{1, 2}));
    EXPECT_EQ(log[10].args, (std::vector<long long>{30, 40}));
    // The pen put back is the one that the selection at entry 7 replaced, the stock DC_PEN from
    // entry 1.
    EXPECT_EQ(log[11].stockObject, DC_PEN);
}

TEST(DrawLog, DcPenEntriesCarryTheDcPenColour) {
    host::Surface s(10, 10);
    HostEnableDrawLog(s.dc(), true);
    SelectObject(s.dc(), GetStockObject(DC_PEN));
    SetDCPenColor(s.dc(), RGB(1, 2, 3));
    LineTo(s.dc(), 5, 5);
    const auto log = HostGetDrawLog(s.dc());
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].call, "SetDCPenColor");
    EXPECT_EQ(log[1].result, RGB(0, 0, 0));
    // With DC_PEN selected the line is drawn in the DC's pen colour, so the entry must report that
    // colour.
    EXPECT_EQ(log[2].penColor, RGB(1, 2, 3));
}

TEST(DrawLog, FailingCallsAreLoggedWithTheirResult) {
    host::Surface s(10, 10);
    HostEnableDrawLog(s.dc(), true);
    // Deleted before it is selected, so the handle names no live object by the time SelectObject
    // gets it.
    HPEN stale = CreatePen(PS_SOLID, 1, 0);
    DeleteObject(stale);
    SelectObject(s.dc(), stale);
    // A null string with a count of 3: the count is logged, but no characters can be, so wtext
    // stays empty.
    TextOutW(s.dc(), 1, 2, nullptr, 3);
    TextOutA(s.dc(), 1, 2, "x", -1);
    SetBkMode(s.dc(), 99);
    Polyline(s.dc(), nullptr, 4);
    const auto log = HostGetDrawLog(s.dc());
    ASSERT_EQ(Calls(log),
              (std::vector<std::string>{"SelectObject", "TextOutW", "TextOutA", "SetBkMode", "Polyline"}));
    EXPECT_EQ(log[0].object, "invalid");
    EXPECT_EQ(log[0].result, 0);
    EXPECT_EQ(log[0].penWidth, 1) << "still the black pen";
    EXPECT_EQ(log[1].result, FALSE);
    EXPECT_EQ(log[1].args, (std::vector<long long>{1, 2, 3}));
    EXPECT_TRUE(log[1].wtext.empty());
    EXPECT_EQ(log[2].result, FALSE);
    // A successful call returns the previous mode, which is never 0, so 0 can only mean that mode
    // 99 was refused.
    EXPECT_EQ(log[3].result, 0);
    EXPECT_EQ(log[4].args, std::vector<long long>{4});
}

TEST(DrawLog, LogsOnlyWhileOnAndStartsEmpty) {
    host::Surface s(10, 10);
    LineTo(s.dc(), 1, 1);
    EXPECT_TRUE(HostGetDrawLog(s.dc()).empty()) << "off by default";
    HostEnableDrawLog(s.dc(), true);
    LineTo(s.dc(), 2, 2);
    HostEnableDrawLog(s.dc(), false);
    LineTo(s.dc(), 3, 3);
    // Of the three lines so far only the one to (2, 2) was drawn while logging was on. Switching
    // off stops the recording but leaves the entries readable.
    EXPECT_EQ(HostGetDrawLog(s.dc()).size(), 1u);
    HostEnableDrawLog(s.dc(), true);
    EXPECT_TRUE(HostGetDrawLog(s.dc()).empty()) << "starting again clears";
    LineTo(s.dc(), 4, 4);
    HostClearDrawLog(s.dc());
    EXPECT_TRUE(HostGetDrawLog(s.dc()).empty());
    EXPECT_TRUE(HostGetDrawLog(nullptr).empty());
    HostEnableDrawLog(nullptr, true);  // no DC, nothing to do
}

TEST(DrawLog, TextOutAKeepsItsBytesAndBlitsLogOnTheDestination) {
    host::Surface s(40, 40), src(8, 8);
    HostEnableDrawLog(s.dc(), true);
    // The source's log is on as well, so finding it empty at the end shows that a blit is recorded
    // on its destination alone.
    HostEnableDrawLog(src.dc(), true);
    TextOutA(s.dc(), 3, 4, "\xC8\xCB\xCA\xFD", 4);
    BitBlt(s.dc(), 0, 0, 8, 8, src.dc(), 0, 0, SRCCOPY);
    const BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(s.dc(), 1, 2, 3, 4, src.dc(), 0, 0, 3, 4, bf);
    const auto log = HostGetDrawLog(s.dc());
    ASSERT_EQ(Calls(log), (std::vector<std::string>{"TextOutA", "BitBlt", "AlphaBlend"}));
    EXPECT_EQ(log[0].text, "\xC8\xCB\xCA\xFD");
    EXPECT_EQ(log[1].args, (std::vector<long long>{0, 0, 8, 8, 0, 0, SRCCOPY}));
    // Destination rectangle, source rectangle, then the four BLENDFUNCTION fields in their
    // declared order.
    EXPECT_EQ(log[2].args,
              (std::vector<long long>{1, 2, 3, 4, 0, 0, 3, 4, AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
    EXPECT_TRUE(HostGetDrawLog(src.dc()).empty());
}

}  // namespace

namespace {

// Whether a watched surface saw a pixel that two glyphs gave partial ink and none full ink.
struct InkCase {
    const char* name;
    std::u16string text;
    std::vector<POINT> places;  // one TextOutW of the text at each
    // The answer expected from HostTextInkShared once the text has been drawn at every place.
    bool shared;
};

TEST(TextInkWatch, TellsWhereGlyphsSharePartlyInkedPixels) {
    // Only separate calls that overlap count as sharing here: "o" at x = 10 and again at x = 11
    // does, while the four neighbours of a single "oooo" do not.
    const InkCase cases[] = {
        {"one_glyph", u"o", {{10, 10}}, false},
        {"apart", u"o", {{10, 10}, {60, 10}}, false},
        {"one_place_twice", u"o", {{10, 10}, {10, 10}}, true},
        {"a_pixel_aside", u"o", {{10, 10}, {11, 10}}, true},
        {"two_glyphs_of_one_call", u"oooo", {{10, 10}}, false},
    };
    LOGFONTW lf{};
    lf.lfHeight = -20;
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    for (const InkCase& c : cases) {
        SCOPED_TRACE(c.name);
        host::Surface s(100, 40, kBackground);
        HGDIOBJ old = SelectObject(s.dc(), font);
        SetBkMode(s.dc(), TRANSPARENT);
        // Unwatched, the answer is true, so false can be relied on to mean that a watch ran and
        // found no sharing.
        EXPECT_TRUE(HostTextInkShared(s.dc())) << "nothing can be told without a watch";
        HostWatchTextInk(s.dc(), true);
        for (const POINT& p : c.places)
            EXPECT_TRUE(TextOutW(s.dc(), p.x, p.y, c.text.data(), static_cast<int>(c.text.size())));
        EXPECT_EQ(HostTextInkShared(s.dc()), c.shared);
        HostWatchTextInk(s.dc(), true);  // starts again, cleared
        EXPECT_FALSE(HostTextInkShared(s.dc()));
        // One font serves all the cases, so it leaves each DC before that surface goes and before
        // the deletion at the end.
        SelectObject(s.dc(), old);
    }
    // Full ink leaves the colour whatever blends there: a small letter inside a full block is
    // blended in a way one coverage gives.
    {
        host::Surface s(100, 40, kBackground);
        LOGFONTW small{};
        small.lfHeight = -8;
        HFONT letter = CreateFontIndirectW(&small);
        ASSERT_NE(letter, nullptr);
        HGDIOBJ old = SelectObject(s.dc(), font);
        SetBkMode(s.dc(), TRANSPARENT);
        HostWatchTextInk(s.dc(), true);
        EXPECT_TRUE(TextOutW(s.dc(), 10, 5, u"\u2588", 1));
        // The return value is dropped on purpose: it is the large font, and old still holds the
        // DC's first font, which frees both for deletion.
        SelectObject(s.dc(), letter);
        EXPECT_TRUE(TextOutW(s.dc(), 12, 12, u"o", 1));
        // The letter's soft edges fall on pixels the block has already inked fully, so no pixel
        // has partial ink alone.
        EXPECT_FALSE(HostTextInkShared(s.dc()));
        EXPECT_TRUE(TextOutW(s.dc(), 70, 12, u"o", 1));  // on its own
        EXPECT_TRUE(TextOutW(s.dc(), 70, 12, u"o", 1));  // and over itself
        EXPECT_TRUE(HostTextInkShared(s.dc()));
        SelectObject(s.dc(), old);
        DeleteObject(letter);
    }
    DeleteObject(font);
    EXPECT_TRUE(HostTextInkShared(nullptr));
}

// An appended entry keeps what the caller gives of the text's call and state, takes the DC's pen
// and brush, is marked kept, and goes only into a log that is on.
TEST(DrawLog, AppendedEntriesKeepTheirTextStateAndAreMarkedKept) {
    host::Surface s(50, 50, kBackground);
    DrawLogEntry e;
    e.call = "TextOutA";
    e.args = {3, 4, 2};
    e.text = "hi";
    e.result = TRUE;
    e.fontHeight = -17;
    e.textColor = RGB(1, 2, 3);
    e.bkMode = TRANSPARENT;
    EXPECT_FALSE(HostDrawLogEnabled(s.dc()));
    HostAppendDrawLog(s.dc(), e);
    HostEnableDrawLog(s.dc(), true);
    EXPECT_TRUE(HostDrawLogEnabled(s.dc()));
    EXPECT_TRUE(HostGetDrawLog(s.dc()).empty());
    // Selected with the log on, this becomes entry 0. It also sets the brush that the appended
    // entry must pick up, since e says nothing of one.
    SelectObject(s.dc(), GetStockObject(NULL_BRUSH));
    HostAppendDrawLog(s.dc(), e);
    const std::vector<DrawLogEntry> log = HostGetDrawLog(s.dc());
    ASSERT_EQ(Calls(log), (std::vector<std::string>{"SelectObject", "TextOutA"}));
    const DrawLogEntry& got = log[1];
    EXPECT_TRUE(got.kept);
    EXPECT_FALSE(log[0].kept);
    EXPECT_EQ(got.args, e.args);
    EXPECT_EQ(got.text, "hi");
    EXPECT_EQ(got.fontHeight, -17);
    // The DC's own text colour was never set here, so this value can only come from e.
    EXPECT_EQ(got.textColor, RGB(1, 2, 3));
    EXPECT_EQ(got.bkMode, TRANSPARENT);
    EXPECT_TRUE(got.nullBrush);
    HostAppendDrawLog(nullptr, e);  // no DC: nothing, no crash
    EXPECT_FALSE(HostDrawLogEnabled(nullptr));
}

}  // namespace

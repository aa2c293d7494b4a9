// Text: placement in the cell, GDI's reading of the font size, background modes, Chinese
// text through the fallback face, and TextOutA through code page 936.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Pixels.h"
#include "support/Ink.h"
#include "support/NamedRows.h"
#include "win32/drawlog.h"

using namespace w32test;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);

LOGFONTW Font(LONG height, LONG width = 0, const char16_t* face = u"") {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    std::char_traits<char16_t>::copy(lf.lfFaceName, face, std::char_traits<char16_t>::length(face));
    return lf;
}

// A surface with a created font selected, as the overlay elements draw: transparent, red.
class TextTest : public ::testing::Test {
protected:
    host::Surface s{320, 160, kBackground};

    void Use(const LOGFONTW& lf) {
        Release();
        m_font = CreateFontIndirectW(&lf);
        ASSERT_NE(m_font, nullptr);
        m_old = SelectObject(s.dc(), m_font);
        SetTextColor(s.dc(), kRed);
        SetBkMode(s.dc(), TRANSPARENT);
    }
    void Clear() { std::fill(s.bits(), s.bits() + s.width() * s.height(), kBackground); }
    SIZE Extent(std::u16string_view text) {
        SIZE sz{-1, -1};
        EXPECT_TRUE(GetTextExtentPoint32W(s.dc(), text.data(), int(text.size()), &sz));
        return sz;
    }
    std::vector<uint32_t> Snapshot() const {
        return std::vector<uint32_t>(s.bits(), s.bits() + s.width() * s.height());
    }
    void TearDown() override { Release(); }

private:
    void Release() {
        if (!m_font) return;
        SelectObject(s.dc(), m_old);
        EXPECT_TRUE(DeleteObject(m_font));
        m_font = nullptr;
    }
    HFONT m_font = nullptr;
    HGDIOBJ m_old = nullptr;
};

struct TextCellRow {
    LONG height, width;
    int x, y;
};

class TextCell : public TextTest, public ::testing::WithParamInterface<TextCellRow> {};

TEST_P(TextCell, LandsBelowAndRightOfThePoint) {
    const TextCellRow& c = GetParam();
    const std::u16string text = u"Hgjy|";  // a capital, descenders and a full-height bar
    Clear();
    Use(Font(c.height, c.width));
    const SIZE ext = Extent(text);
    EXPECT_EQ(ext.cy, c.height) << "a positive lfHeight is the cell height";
    ASSERT_TRUE(TextOutW(s.dc(), c.x, c.y, text.data(), int(text.size())));
    const Box ink = Changed(s);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.left, c.x);
    EXPECT_GE(ink.top, c.y);
    EXPECT_LT(ink.right, c.x + ext.cx);
    EXPECT_LT(ink.bottom, c.y + c.height);
    // The text fills its cell: it starts near the top and the descenders reach the bottom.
    EXPECT_LE(ink.top - c.y, c.height / 4);
    EXPECT_GE(ink.bottom - c.y, c.height * 3 / 4);
    EXPECT_GT(CountWhere(s, [](uint32_t p) { return p == Rgb(kRed); }), 0) << "fully covered pixels are red";
    // Anti-aliased edges lie between the background and red, never beyond either.
    EXPECT_EQ(CountWhere(s,
                         [](uint32_t p) {
                             return (p >> 16) < (kBackground >> 16) ||
                                    ((p >> 8) & 0xFF) > ((kBackground >> 8) & 0xFF) ||
                                    (p & 0xFF) > (kBackground & 0xFF);
                         }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Fonts, TextCell,
                         ::testing::ValuesIn(std::vector<TextCellRow>{
                             {.height = 10, .width = 4, .x = 5, .y = 5},
                             {.height = 15, .width = 6, .x = 106, .y = 193 - 100},
                             {.height = 18, .width = 7, .x = 40, .y = 60},
                             {.height = 22, .width = 0, .x = 200, .y = 10},
                             {.height = 31, .width = 12, .x = 20, .y = 100}}),
                         [](const ::testing::TestParamInfo<TextCellRow>& info) {
                             const TextCellRow& r = info.param;
                             return olvane_test::TestNameFrom("height " + std::to_string(r.height));
                         });

// A positive lfHeight picks the whole-pixel em nearest the one whose ascent and descent fill
// it; the cell is that em's ascent and descent, each rounded, so at some heights it is a pixel
// shorter, as in the reference GDI. The opaque cell is as tall.
struct TextCellHeightRow {
    const char16_t* face;
    LONG height;
    LONG cell;
};

class TextCellHeight : public TextTest, public ::testing::WithParamInterface<TextCellHeightRow> {};

TEST_P(TextCellHeight, IsTheRoundedAscentAndDescentOfAWholePixelEm) {
    const TextCellHeightRow& c = GetParam();
    Clear();
    Use(Font(c.height, 0, c.face));
    EXPECT_EQ(Extent(u"Ag").cy, c.cell);
    SetBkMode(s.dc(), OPAQUE);
    SetBkColor(s.dc(), RGB(0, 0, 255));
    ASSERT_TRUE(TextOutW(s.dc(), 10, 10, u"Ag", 2));
    const Box cell = BoundsWhere(s, [](uint32_t p) { return p == Rgb(RGB(0, 0, 255)); });
    EXPECT_EQ(cell.top, 10);
    EXPECT_EQ(cell.bottom, 10 + c.cell - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, TextCellHeight,
    ::testing::ValuesIn(std::vector<TextCellHeightRow>{{u"DejaVu Sans", 11, 10},
                                                       {u"DejaVu Sans", 12, 11},
                                                       {u"DejaVu Sans", 16, 16},
                                                       {u"DejaVu Sans", 32, 31},
                                                       {u"DejaVu Sans", 48, 48},
                                                       {u"WenQuanYi Micro Hei", 12, 11},
                                                       {u"WenQuanYi Micro Hei", 24, 24},
                                                       {u"WenQuanYi Micro Hei", 32, 31}}),
    [](const ::testing::TestParamInfo<TextCellHeightRow>& info) {
        const TextCellHeightRow& r = info.param;
        return olvane_test::TestNameFrom(std::string(r.face[0] == u'D' ? "DejaVu " : "WenQuanYi ") +
                                         std::to_string(r.height));
    });

TEST_F(TextTest, NegativeHeightIsTheCharacterHeight) {
    Use(Font(30));
    const SIZE cell = Extent(u"H");
    TextOutW(s.dc(), 10, 10, u"H", 1);
    const Box cell_ink = Changed(s);
    Clear();
    Use(Font(-30));
    const SIZE em = Extent(u"H");
    TextOutW(s.dc(), 10, 10, u"H", 1);
    const Box em_ink = Changed(s);
    EXPECT_EQ(cell.cy, 30);
    EXPECT_GT(em.cy, 30) << "the cell of a 30-pixel em is taller than 30";
    EXPECT_GT(em_ink.bottom - em_ink.top, cell_ink.bottom - cell_ink.top) << "and its capital is taller";
    Use(Font(0));
    EXPECT_GT(Extent(u"H").cy, 0) << "0 takes a default size";
}

TEST_F(TextTest, WidthIsTheAverageCharacterWidth) {
    const std::u16string sample = u"The quick brown fox jumps over the lazy dog";
    Use(Font(20, 6));
    const LONG narrow = Extent(sample).cx;
    Use(Font(20, 12));
    const LONG wide = Extent(sample).cx;
    EXPECT_NEAR(double(wide) / narrow, 2.0, 0.2);
    // Average width is per character, so a whole sentence comes out close to count * lfWidth.
    EXPECT_NEAR(double(narrow) / (6.0 * sample.size()), 1.0, 0.3);
    Use(Font(20, -12));
    EXPECT_EQ(Extent(sample).cx, wide) << "the sign of lfWidth does not matter";
}

// lfWidth scales each advance as the reference GDI does: the glyph's advance at the em's own
// size (as hinted there: WenQuanYi's e is a pixel wider at 14 than its design scaled) times
// lfWidth over the em's average character width in whole pixels, rounded up.
struct TextWidthRow {
    const char16_t* face;
    LONG height, width;
    int m, i, x, e;  // the advances of M, i, x and e
};

class TextWidth : public TextTest, public ::testing::WithParamInterface<TextWidthRow> {};

TEST_P(TextWidth, ScalesEachAdvanceByTheRoundedAverageAndRoundsUp) {
    const TextWidthRow& c = GetParam();
    Use(Font(c.height, c.width, c.face));
    EXPECT_EQ(Extent(u"MMMMMMMMMM").cx, 10 * c.m);
    EXPECT_EQ(Extent(u"iiiiiiiiii").cx, 10 * c.i);
    EXPECT_EQ(Extent(u"xxxxxxxxxx").cx, 10 * c.x);
    EXPECT_EQ(Extent(u"eeeeeeeeee").cx, 10 * c.e);
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, TextWidth,
    ::testing::ValuesIn(std::vector<TextWidthRow>{{u"DejaVu Sans", -16, 0, 14, 4, 9, 10},
                                                  {u"DejaVu Sans", 16, 6, 11, 4, 7, 8},
                                                  {u"DejaVu Sans", 16, 24, 42, 14, 28, 31},
                                                  {u"DejaVu Sans", -16, 10, 18, 5, 12, 13},
                                                  {u"WenQuanYi Micro Hei", -32, 12, 16, 5, 9, 10},
                                                  {u"WenQuanYi Micro Hei", 16, 8, 10, 4, 6, 7}}),
    [](const ::testing::TestParamInfo<TextWidthRow>& info) {
        const TextWidthRow& r = info.param;
        return olvane_test::TestNameFrom(std::string(r.face[0] == u'D' ? "DejaVu " : "WenQuanYi ") +
                                         std::to_string(r.height) + " by " + std::to_string(r.width));
    });

TEST_F(TextTest, OpaqueFillsTheCellAndTransparentLeavesTheBackground) {
    Use(Font(16));
    const SIZE ext = Extent(u"  ");
    EXPECT_TRUE(TextOutW(s.dc(), 50, 40, u"  ", 2));
    EXPECT_TRUE(Changed(s).empty()) << "blanks in TRANSPARENT mode change nothing";

    SetBkMode(s.dc(), OPAQUE);
    SetBkColor(s.dc(), RGB(0, 0, 255));
    EXPECT_TRUE(TextOutW(s.dc(), 50, 40, u"  ", 2));
    const Box filled = Changed(s);
    EXPECT_EQ(filled.left, 50);
    EXPECT_EQ(filled.top, 40);
    EXPECT_EQ(filled.right, 50 + ext.cx - 1);
    EXPECT_EQ(filled.bottom, 40 + 16 - 1);
    EXPECT_EQ(CountWhere(s, [](uint32_t p) { return p == Rgb(RGB(0, 0, 255)); }), ext.cx * 16);

    Clear();
    EXPECT_TRUE(TextOutW(s.dc(), 50, 40, u"Hi", 2));
    EXPECT_EQ(s.At(50, 40), Rgb(RGB(0, 0, 255)));
    EXPECT_GT(CountWhere(s, [](uint32_t p) { return p == Rgb(kRed); }), 0);
}

// "人数", "总人数" and "≈" are not in the default Latin face; they must come from the CJK
// fallback as real glyphs, not as missing-glyph boxes (which would all look the same).
TEST_F(TextTest, ChineseTextRendersThroughTheFallbackFace) {
    Use(Font(24));
    std::vector<std::vector<uint32_t>> shapes;
    for (const char16_t* ch : {u"人", u"数", u"总", u"物", u"金", u"\uFFFF"}) {
        Clear();
        ASSERT_TRUE(TextOutW(s.dc(), 10, 10, ch, 1));
        shapes.push_back(Snapshot());
        if (ch[0] != 0xFFFF) {
            EXPECT_FALSE(Changed(s).empty()) << "ink for U+" << std::hex << int(ch[0]);
            EXPECT_GE(Extent(ch).cx, 15) << "a CJK character is full width";
        }
    }
    for (size_t i = 0; i < shapes.size(); ++i)
        for (size_t j = i + 1; j < shapes.size(); ++j) EXPECT_NE(shapes[i], shapes[j]) << i << " vs " << j;
    Clear();
    TextOutW(s.dc(), 10, 10, u"≈", 1);
    EXPECT_FALSE(Changed(s).empty());
    Clear();
    const std::u16string header = u"物品                单价     数量                  金额";
    EXPECT_TRUE(TextOutW(s.dc(), 0, 60, header.data(), int(header.size())));
    EXPECT_GT(CountWhere(s, [](uint32_t p) { return p == Rgb(kRed); }), 40);
}

using olvane_test::Ink;

Ink InkOf(const host::Surface& s) {
    return olvane_test::InkOf(s, kBackground);
}

// The glyph of a strike as FreeType reads it from the font file, cut to its set bits: red where
// a bit is set, the background elsewhere. Empty when the face has no strike of that size.
Ink StrikeInk(const char* family, int ppem, char32_t cp) {
    Ink ink;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    FcChar8* file = nullptr;
    int index = 0;
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (font && FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch && FT_Init_FreeType(&lib) == 0 &&
        FT_New_Face(lib, reinterpret_cast<const char*>(file), index, &face) == 0) {
        for (int i = 0; i < face->num_fixed_sizes; ++i)
            if (face->available_sizes[i].y_ppem == ppem * 64 && FT_Select_Size(face, i) == 0 &&
                FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0 &&
                face->glyph->format == FT_GLYPH_FORMAT_BITMAP &&
                face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                const FT_Bitmap& bm = face->glyph->bitmap;
                auto bit = [&](int x, int y) { return (bm.buffer[y * bm.pitch + x / 8] >> (7 - x % 8)) & 1; };
                int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
                for (int y = 0; y < int(bm.rows); ++y)
                    for (int x = 0; x < int(bm.width); ++x)
                        if (bit(x, y)) {
                            left = std::min(left, x), top = std::min(top, y);
                            right = std::max(right, x), bottom = std::max(bottom, y);
                        }
                if (right >= 0) {
                    ink.width = right - left + 1;
                    ink.height = bottom - top + 1;
                    for (int y = top; y <= bottom; ++y)
                        for (int x = left; x <= right; ++x)
                            ink.pixels.push_back(bit(x, y) ? Rgb(kRed) : kBackground);
                }
            }
    }
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
    if (font) FcPatternDestroy(font);
    return ink;
}

struct StrikeRow {
    const char* name;
    const char16_t* face;
    const char* family;  // as fontconfig names it
    int ppem;
    bool strike;  // the face has a strike of this size
};

class Strike : public TextTest, public ::testing::WithParamInterface<StrikeRow> {};

// A face with a bitmap strike of exactly the em size draws its glyphs from it, bit for bit, each
// pixel covered fully or not at all; at other sizes, and in a face without strikes, the glyphs
// come from the outlines, their edges partly covered.
TEST_P(Strike, OfTheEmSizeDrawsItsBitmapsElseTheOutlines) {
    const StrikeRow& r = GetParam();
    Use(Font(-r.ppem, 0, r.face));
    Clear();
    ASSERT_TRUE(TextOutW(s.dc(), 10, 10, u"面", 1));
    const Ink drawn = InkOf(s);
    ASSERT_FALSE(drawn.pixels.empty());
    const Ink strike = StrikeInk(r.family, r.ppem, U'面');
    ASSERT_EQ(!strike.pixels.empty(), r.strike) << "the font files are not those the table describes";
    const int partial = CountWhere(s, [](uint32_t p) { return p != kBackground && p != Rgb(kRed); });
    if (r.strike) {
        EXPECT_EQ(drawn, strike);
        EXPECT_EQ(partial, 0);
    } else {
        EXPECT_GT(partial, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Faces, Strike,
                         ::testing::ValuesIn(std::vector<StrikeRow>{
                             {"sharp_12", u"WenQuanYi Zen Hei Sharp", "WenQuanYi Zen Hei Sharp", 12, true},
                             {"sharp_14", u"WenQuanYi Zen Hei Sharp", "WenQuanYi Zen Hei Sharp", 14, true},
                             {"sharp_16", u"WenQuanYi Zen Hei Sharp", "WenQuanYi Zen Hei Sharp", 16, true},
                             {"sharp_11", u"WenQuanYi Zen Hei Sharp", "WenQuanYi Zen Hei Sharp", 11, false},
                             {"sharp_17", u"WenQuanYi Zen Hei Sharp", "WenQuanYi Zen Hei Sharp", 17, false},
                             {"micro_hei_12", u"WenQuanYi Micro Hei", "WenQuanYi Micro Hei", 12, false}}),
                         [](const ::testing::TestParamInfo<StrikeRow>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TextTest, TextOutAReadsCodePage936) {
    Use(Font(20));
    TextOutW(s.dc(), 10, 10, u"A人数≈5", 5);
    const std::vector<uint32_t> wide = Snapshot();
    Clear();
    EXPECT_TRUE(TextOutA(s.dc(), 10, 10,
                         "A\xC8\xCB\xCA\xFD\xA1\xD6"
                         "5",
                         8));
    EXPECT_EQ(Snapshot(), wide);
    SIZE sa{}, sw{};
    GetTextExtentPoint32A(s.dc(),
                          "A\xC8\xCB\xCA\xFD\xA1\xD6"
                          "5",
                          8, &sa);
    GetTextExtentPoint32W(s.dc(), u"A人数≈5", 5, &sw);
    EXPECT_EQ(sa.cx, sw.cx);
}

TEST_F(TextTest, AnEmptyOrUnknownFaceIsTheDefaultSansFace) {
    const std::u16string text = u"Sample 123";
    Use(Font(18, 7));
    TextOutW(s.dc(), 5, 5, text.data(), int(text.size()));
    const std::vector<uint32_t> empty_face = Snapshot();
    for (const char16_t* face : {u"sans-serif", u"No Such Face 1234"}) {
        SCOPED_TRACE(std::string(face, face + std::char_traits<char16_t>::length(face)));
        Clear();
        Use(Font(18, 7, face));
        TextOutW(s.dc(), 5, 5, text.data(), int(text.size()));
        EXPECT_EQ(Snapshot(), empty_face);
    }
    // A face name in the ANSI code page reaches the same face.
    Clear();
    LOGFONTA lfa{};
    lfa.lfHeight = 18;
    lfa.lfWidth = 7;
    std::strcpy(lfa.lfFaceName, "No Such Face 1234");
    HFONT fa = CreateFontIndirectA(&lfa);
    HGDIOBJ old = SelectObject(s.dc(), fa);
    TextOutW(s.dc(), 5, 5, text.data(), int(text.size()));
    SelectObject(s.dc(), old);
    DeleteObject(fa);
    EXPECT_EQ(Snapshot(), empty_face);
}

// A face name that fills the array, with no end, is read as its first 31 characters: here a
// serif family and blanks (which face matching ignores), so that the cut name draws the serif
// face while the whole one, ending in a letter, would name no face and draw the default sans.
TEST_F(TextTest, AFaceNameThatFillsTheArrayIsCut) {
    const std::u16string text = u"Sample 123";
    Use(Font(18, 7, u"DejaVu Serif"));
    TextOutW(s.dc(), 5, 5, text.data(), int(text.size()));
    const std::vector<uint32_t> serif = Snapshot();
    Clear();
    Use(Font(18, 7));
    TextOutW(s.dc(), 5, 5, text.data(), int(text.size()));
    ASSERT_NE(Snapshot(), serif) << "the default face is not the serif one: nothing to tell apart";

    LOGFONTW full = Font(18, 7, u"DejaVu Serif");
    for (size_t i = std::char_traits<char16_t>::length(u"DejaVu Serif"); i < LF_FACESIZE - 1; ++i)
        full.lfFaceName[i] = u' ';
    full.lfFaceName[LF_FACESIZE - 1] = u'X';
    Clear();
    Use(full);
    TextOutW(s.dc(), 5, 5, text.data(), int(text.size()));
    EXPECT_EQ(Snapshot(), serif);
}

TEST_F(TextTest, BadArgumentsFailAndFarTextIsClipped) {
    Use(Font(15, 6));
    EXPECT_FALSE(TextOutW(s.dc(), 0, 0, nullptr, 3));
    EXPECT_FALSE(TextOutW(s.dc(), 0, 0, u"abc", -1));
    EXPECT_FALSE(TextOutA(s.dc(), 0, 0, nullptr, 2));
    EXPECT_FALSE(TextOutA(s.dc(), 0, 0, "ab", -5));
    EXPECT_TRUE(TextOutW(s.dc(), 0, 0, u"abc", 0));
    EXPECT_TRUE(TextOutW(s.dc(), 0, 0, nullptr, 0));
    SIZE sz{};
    EXPECT_FALSE(GetTextExtentPoint32W(s.dc(), u"abc", 3, nullptr));
    EXPECT_FALSE(GetTextExtentPoint32W(s.dc(), nullptr, 3, &sz));
    EXPECT_FALSE(GetTextExtentPoint32A(s.dc(), "abc", -1, &sz));
    EXPECT_TRUE(GetTextExtentPoint32W(s.dc(), u"", 0, &sz));
    EXPECT_EQ(sz.cx, 0);
    EXPECT_EQ(sz.cy, 15);
    EXPECT_TRUE(Changed(s).empty());

    for (const POINT p :
         {POINT{INT_MAX, INT_MAX}, POINT{INT_MIN, INT_MIN}, POINT{INT_MAX - 3, 10}, POINT{10, INT_MIN}})
        EXPECT_TRUE(TextOutW(s.dc(), p.x, p.y, u"WWWW", 4));
    EXPECT_TRUE(Changed(s).empty());
    SetBkMode(s.dc(), OPAQUE);
    EXPECT_TRUE(TextOutW(s.dc(), INT_MAX - 3, INT_MAX - 3, u"WWWW", 4));
    EXPECT_TRUE(TextOutW(s.dc(), -8, -8, u"WW", 2));
    const Box b = Changed(s);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, 0);
}

TEST_F(TextTest, ExtremeFontSizesAreHeldWithinBounds) {
    for (LONG h : {INT_MIN, -1000000, 1000000, INT_MAX, 1, -1}) {
        SCOPED_TRACE(h);
        Use(Font(h, h));
        SIZE sz{};
        EXPECT_TRUE(GetTextExtentPoint32W(s.dc(), u"x", 1, &sz));
        EXPECT_LE(sz.cy, 4096);
        EXPECT_TRUE(TextOutW(s.dc(), 0, 0, u"x", 1));
    }
}

// Far more large distinct glyphs than the glyph cache holds: the cache makes room, and a text
// drawn again afterwards is painted exactly as it was the first time.
TEST_F(TextTest, GlyphsPastTheCacheBudgetDrawTheSameAgain) {
    Use(Font(-2000));
    const std::u16string first = u"\u4eba";  // 人
    EXPECT_TRUE(TextOutW(s.dc(), -850, -1000, first.data(), 1));
    const std::vector<uint32_t> before = Snapshot();
    ASSERT_NE(std::count(before.begin(), before.end(), kBackground), long(before.size()))
        << "the glyph must reach the surface for the comparison to mean anything";
    for (char16_t c = 0x4e00; c < 0x4e00 + 40; ++c) {  // about 4 MB of coverage each
        Clear();
        EXPECT_TRUE(TextOutW(s.dc(), -850, -1000, &c, 1));
    }
    Clear();
    EXPECT_TRUE(TextOutW(s.dc(), -850, -1000, first.data(), 1));
    EXPECT_EQ(Snapshot(), before);
}

// A large label wholly outside the surface costs no glyph rendering; one that reaches in renders
// only the glyphs that may reach in. Each case has a font of its own, so none finds its glyphs
// cached by another.
TEST_F(TextTest, OnlyGlyphsThatMayReachTheSurfaceAreRendered) {
    const std::u16string text = u"\u4e00\u4e8c\u4e09\u56db\u4e94\u516d\u4e03\u516b\u4e5d\u5341";
    Use(Font(-700));
    const LONG width = Extent(text).cx;
    const struct {
        const char* szWhere;
        int x, y;
        long long nLeast, nMost;
    } cases[] = {
        {.szWhere = "left of it", .x = -width - 10, .y = 0, .nLeast = 0, .nMost = 0},
        {.szWhere = "right of it", .x = s.width(), .y = 0, .nLeast = 0, .nMost = 0},
        {.szWhere = "above it", .x = 0, .y = -2000, .nLeast = 0, .nMost = 0},
        {.szWhere = "below it", .x = 0, .y = s.height(), .nLeast = 0, .nMost = 0},
        {.szWhere = "its first glyph over the surface", .x = 0, .y = -200, .nLeast = 1, .nMost = 1},
        {.szWhere = "its last glyph reaching in from the left",
         .x = -width + 200,
         .y = -200,
         .nLeast = 1,
         .nMost = 2},
    };
    LONG nHeight = -700;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhere);
        Use(Font(--nHeight));
        Clear();
        const long long nBefore = HostGetGlyphCacheStats().nRendered;
        EXPECT_TRUE(TextOutW(s.dc(), c.x, c.y, text.data(), int(text.size())));
        const long long nRendered = HostGetGlyphCacheStats().nRendered - nBefore;
        EXPECT_GE(nRendered, c.nLeast);
        EXPECT_LE(nRendered, c.nMost);
        EXPECT_EQ(Changed(s).empty(), c.nLeast == 0);
    }
}

// A working set of glyphs a quarter above the cache's budget, drawn frame after frame, keeps
// most of its glyphs cached: a cache that drops the oldest glyphs or all of them would render
// nearly every glyph again in every frame. The pictures stay those of the first frame.
TEST_F(TextTest, AWorkingSetJustAboveTheBudgetStaysMostlyCached) {
    Use(Font(-1990));
    const size_t nBudget = HostGetGlyphCacheStats().nBudget;
    std::u16string set;
    std::vector<std::vector<uint32_t>> pictures;
    long long nBytes = 0, nGlyphs = 0;
    for (char16_t c = 0x4e00; nBytes < static_cast<long long>(nBudget / 4 * 5); ++c) {
        ASSERT_LT(set.size(), 200u) << "the glyphs are smaller than the test expects";
        const HostGlyphCacheStats before = HostGetGlyphCacheStats();
        Clear();
        EXPECT_TRUE(TextOutW(s.dc(), -850, -1000, &c, 1));
        const HostGlyphCacheStats after = HostGetGlyphCacheStats();
        nBytes += after.nRenderedBytes - before.nRenderedBytes;
        nGlyphs += after.nRendered - before.nRendered;
        set += c;
        pictures.push_back(Snapshot());
    }
    // Six frames after one that settles what the cache held before.
    long long nRendered = 0;
    for (int nFrame = 0; nFrame <= 6; ++nFrame) {
        SCOPED_TRACE(nFrame);
        const long long nBefore = HostGetGlyphCacheStats().nRendered;
        for (size_t i = 0; i < set.size(); ++i) {
            Clear();
            EXPECT_TRUE(TextOutW(s.dc(), -850, -1000, &set[i], 1));
            EXPECT_EQ(Snapshot(), pictures[i]) << "glyph " << i;
        }
        if (nFrame > 0) nRendered += HostGetGlyphCacheStats().nRendered - nBefore;
    }
    EXPECT_LE(nRendered, 6 * nGlyphs / 2) << "of " << nGlyphs << " glyphs in each of 6 frames";
}

}  // namespace

namespace {

// Every drawn pixel is the text colour over the background by one coverage, rounded per channel:
// with red 255 over 0 the red channel is the coverage itself, and green and blue must follow it
// exactly, in every pixel of Latin and Chinese glyphs, over several backgrounds.
TEST_F(TextTest, GlyphPixelsBlendTheColourByTheirCoverageExactly) {
    Use(Font(-24));
    SetTextColor(s.dc(), RGB(255, 0, 200));
    const std::u16string text = u"Ag&%@ 东门人数≈37";
    // The last background has a top byte: GDI clears it where it draws and leaves it elsewhere.
    for (const uint32_t background : {0x0000FF40u, 0x00007F00u, 0x0000FFFFu, 0x8000C020u}) {
        SCOPED_TRACE(background);
        std::fill(s.bits(), s.bits() + s.width() * s.height(), background);
        ASSERT_TRUE(TextOutW(s.dc(), 3, 5, text.data(), int(text.size())));
        const unsigned bg_g = (background >> 8) & 0xFF, bg_b = background & 0xFF;
        int inked = 0, partial = 0, wrong = 0;
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x) {
                const uint32_t p = s.bits()[y * s.width() + x];
                const unsigned cov = (p >> 16) & 0xFF;
                const unsigned g = (bg_g * (255 - cov) + 127) / 255;
                const unsigned b = (200 * cov + bg_b * (255 - cov) + 127) / 255;
                inked += cov != 0;
                partial += cov != 0 && cov != 255;
                wrong += p != (cov ? (cov << 16) | (g << 8) | b : background);
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(inked, 200);
        EXPECT_GT(partial, 100) << "grey edges are blended, not only full ink";
    }
}

// A text drawn partly off the surface at `at`, and whole at `whole_at`, each on a cleared surface
// and in the order given: the whole drawing's pixels, how many pixels of the partial one differ
// from the whole one moved there (-1 when a drawing failed), and how many of them are inked.
struct PartOfWhole {
    int wrong = -1, inked = 0;
    std::vector<uint32_t> whole;
};
PartOfWhole DrawPartOfWhole(host::Surface& s, const std::u16string& text, POINT at, POINT whole_at,
                            bool bWholeFirst) {
    PartOfWhole r;
    std::vector<uint32_t> part;
    for (int pass = 0; pass < 2; ++pass) {
        const bool bWhole = (pass == 0) == bWholeFirst;
        const POINT p = bWhole ? whole_at : at;
        std::fill(s.bits(), s.bits() + s.width() * s.height(), kBackground);
        if (!TextOutW(s.dc(), p.x, p.y, text.data(), int(text.size()))) {
            ADD_FAILURE() << "TextOutW at " << p.x << "," << p.y;
            return r;
        }
        (bWhole ? r.whole : part) = std::vector<uint32_t>(s.bits(), s.bits() + s.width() * s.height());
    }
    r.wrong = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            const int wx = x - at.x + whole_at.x, wy = y - at.y + whole_at.y;
            const bool inside = wx >= 0 && wx < s.width() && wy >= 0 && wy < s.height();
            const uint32_t expected = inside ? r.whole[size_t(wy * s.width() + wx)] : kBackground;
            const uint32_t got = part[size_t(y * s.width() + x)];
            r.wrong += got != expected;
            r.inked += got != kBackground;
        }
    return r;
}

// A text partly off the surface draws the visible part of the whole text, pixel for pixel, off
// each edge, whether the same text in the same font was just drawn whole or not yet at all; and
// the whole text drawn after its partial drawing still has every letter (a row of the same letter
// at whole-pixel advances draws the same pixels in each of its inner cells).
TEST_F(TextTest, TextPartlyOffTheSurfaceIsThatPartOfTheWholeText) {
    Use(Font(-24));
    constexpr int kWholeX = 20, kWholeY = 60, kLetters = 10;
    const int advance = Extent(u"A").cx;
    ASSERT_GT(advance, 0);
    ASSERT_EQ(Extent(std::u16string(kLetters, u'A')).cx, kLetters * advance);
    const struct { int x, y; } offs[] = {{-60, 40}, {150, -20}, {s.width() - 40, 70}, {60, s.height() - 8}};
    for (const auto& off : offs)
        for (bool bWholeFirst : {true, false}) {
            SCOPED_TRACE(std::to_string(off.x) + "," + std::to_string(off.y) +
                         (bWholeFirst ? " whole first" : ""));
            // Each case its own text, so that none was drawn before it.
            const std::u16string text =
                std::u16string(kLetters, u'A') + u"\u4e1c" + char16_t(u'a' + 2 * (&off - offs) + bWholeFirst);
            const PartOfWhole r = DrawPartOfWhole(s, text, {off.x, off.y}, {kWholeX, kWholeY}, bWholeFirst);
            const std::vector<uint32_t>& whole = r.whole;
            EXPECT_EQ(r.wrong, 0);
            EXPECT_GT(r.inked, 20);
            int differ = 0, letter = 0;
            for (int y = 0; y < s.height(); ++y)
                for (int dx = 0; dx < advance; ++dx) {
                    const uint32_t first = whole[size_t(y * s.width() + kWholeX + advance + dx)];
                    differ += first != whole[size_t(y * s.width() + kWholeX + (kLetters - 2) * advance + dx)];
                    letter += first != kBackground;
                }
            EXPECT_EQ(differ, 0);
            EXPECT_GT(letter, 20);
        }
}

// Long texts are kept too: a label of 400 characters drawn whole on a wide surface, and then partly
// off each edge, draws that part of it pixel for pixel; and drawn partly off the surface first
// (when it cannot be kept) and whole afterwards, the same.
TEST(TextKept, ALongTextPartlyOffTheSurfaceIsThatPartOfTheWholeText) {
    host::Surface s(3200, 40, kBackground);
    LOGFONTW lf = Font(-10);
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(s.dc(), font);
    SetTextColor(s.dc(), kRed);
    SetBkMode(s.dc(), TRANSPARENT);
    constexpr int kWholeX = 8, kWholeY = 10;
    const struct { int x, y; } offs[] = {{-900, 10}, {1600, 10}, {8, -6}, {8, 33}};
    for (const auto& off : offs)
        for (bool bWholeFirst : {true, false}) {
            SCOPED_TRACE(std::to_string(off.x) + "," + std::to_string(off.y) +
                         (bWholeFirst ? " whole first" : ""));
            std::u16string text;  // each case its own text, so that none was drawn before it
            for (int i = 0; text.size() < 400; ++i)
                text += u"Quarter " + std::u16string(1, char16_t(u'a' + i % 26)) +
                        char16_t(u'A' + 2 * (&off - offs) + bWholeFirst) + u" 东门 ";
            text.resize(400);
            SIZE extent{};
            ASSERT_TRUE(GetTextExtentPoint32W(s.dc(), text.data(), int(text.size()), &extent));
            ASSERT_LT(kWholeX + extent.cx, s.width()) << "the whole text must lie on the surface";
            const PartOfWhole r = DrawPartOfWhole(s, text, {off.x, off.y}, {kWholeX, kWholeY}, bWholeFirst);
            const std::vector<uint32_t>& whole = r.whole;
            EXPECT_EQ(r.wrong, 0);
            EXPECT_GT(r.inked, 200);
            // The whole text has its ink from end to end, whichever drawing came first.
            int left = s.width(), right = -1;
            for (int y = 0; y < s.height(); ++y)
                for (int x = 0; x < s.width(); ++x)
                    if (whole[size_t(y * s.width() + x)] != kBackground)
                        left = std::min(left, x), right = x > right ? x : right;
            EXPECT_LE(left, kWholeX + 2);
            EXPECT_GE(right, kWholeX + extent.cx - 8);
        }
    SelectObject(s.dc(), old);
    DeleteObject(font);
}

// More distinct labels than a thread keeps layouts for, in two fonts, drawn frame after frame: the
// oldest make room, and every label, kept or laid out again, draws as it did the first time.
TEST(TextKept, LabelsPastTheKeptLayoutsDrawTheSame) {
    host::Surface s(120, 24, kBackground);
    LOGFONTW lf[] = {Font(-12), Font(-13)};
    HFONT fonts[] = {CreateFontIndirectW(&lf[0]), CreateFontIndirectW(&lf[1])};
    ASSERT_NE(fonts[0], nullptr);
    ASSERT_NE(fonts[1], nullptr);
    HGDIOBJ old = SelectObject(s.dc(), fonts[0]);
    SetTextColor(s.dc(), kRed);
    SetBkMode(s.dc(), TRANSPARENT);
    constexpr int kLabels = 1500;
    std::vector<std::vector<uint32_t>> pictures;
    for (int frame = 0; frame < 2; ++frame)
        for (int i = 0; i < kLabels; ++i) {
            const std::string number = std::to_string(i % 750);
            const std::u16string text =
                u"Gate " + std::u16string(number.begin(), number.end()) + (i % 7 ? u"" : u" 东");
            SelectObject(s.dc(), fonts[i / 750]);
            std::fill(s.bits(), s.bits() + s.width() * s.height(), kBackground);
            ASSERT_TRUE(TextOutW(s.dc(), 2, 4, text.data(), int(text.size())));
            std::vector<uint32_t> picture(s.bits(), s.bits() + s.width() * s.height());
            if (frame == 0)
                pictures.push_back(std::move(picture));
            else
                ASSERT_EQ(picture, pictures[size_t(i)]) << "label " << i;
        }
    SelectObject(s.dc(), old);
    DeleteObject(fonts[0]);
    DeleteObject(fonts[1]);
}

// Measuring many distinct characters in many fonts (random text in many sizes, as a stream of
// garbage names gives) keeps the characters known within their bound, and measures the same.
TEST_F(TextTest, CharactersKnownStayWithinTheirBound) {
    std::u16string text;
    for (char16_t c = 0x4e00; c < 0x4e00 + 1000; ++c) text += c;
    Use(Font(-21));
    const LONG width = Extent(text).cx;
    const size_t nBudget = HostGetGlyphCacheStats().nCharacterBudget;
    for (LONG h = -30; h > -30 - 3 * LONG(nBudget / text.size()); --h) {
        Use(Font(h));
        Extent(text);
        ASSERT_LE(HostGetGlyphCacheStats().nCharacters, nBudget + text.size()) << "font " << h;
    }
    Use(Font(-21));
    EXPECT_EQ(Extent(text).cx, width);
}

}  // namespace

namespace {

// More distinct characters in one font than it keeps slots for, each laid out on its own:
// old slots are dropped to make room, the text's own among them, and the text drawn again comes
// out the same. The other characters never share the low bits of the text's, so nothing but
// the drop itself can make a slot that was found by those bits go away.
TEST_F(TextTest, AFontOfThousandsOfCharactersDrawsEarlierOnesTheSame) {
    Use(Font(-16));
    const std::u16string text = u"Ag\u4E00\u4E01\u4E80";
    Clear();
    ASSERT_TRUE(TextOutW(s.dc(), 4, 4, text.data(), int(text.size())));
    const std::vector<uint32_t> before = Snapshot();
    int laid_out = 0;
    for (char16_t c = 0x4E02; laid_out < 10000; ++c) {
        if (std::any_of(text.begin(), text.end(), [c](char16_t t) { return (t & 0xFF) == (c & 0xFF); }))
            continue;
        SIZE sz{};
        ASSERT_TRUE(GetTextExtentPoint32W(s.dc(), &c, 1, &sz));
        ++laid_out;
    }
    Clear();
    ASSERT_TRUE(TextOutW(s.dc(), 4, 4, text.data(), int(text.size())));
    EXPECT_TRUE(Snapshot() == before);
}

}  // namespace

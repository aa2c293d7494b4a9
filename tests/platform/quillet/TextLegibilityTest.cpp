// Engine texts a viewer can read: receipts that mix the GBK header with UTF-8 item names, a
// minimum pixel size in small windows, and a contrasting outline over any picture.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "support/Ink.h"

namespace qt {
namespace {

const std::string kEnglishHeader = "Item                Unit Price     Oty                  Amount\n";
// "物品", "单价", "数量", "金额" in GBK, at the English header's byte columns.
const std::string kChineseHeader =
    "\xCE\xEF\xC6\xB7                \xB5\xA5\xBC\xDB     \xCA\xFD\xC1\xBF"
    "                  \xBD\xF0\xB6\xEE\n";
const std::string kSeparator = std::string(62, '=') + "\n";

// A receipt laid out as the component lays it out: names in 19-byte pieces, then the columns.
std::string Receipt(const std::string& header, const std::vector<std::string>& names) {
    std::string text = header + kSeparator;
    for (const std::string& name : names) {
        std::string last = name;
        if (name.size() >= 20) {
            size_t at = 0;
            for (; name.size() - at > 19; at += 19) text += name.substr(at, 19) + "-\n";
            last = name.substr(at);
        }
        text += last + std::string(20 - last.size(), ' ');
        text += "1.00" + std::string(11, ' ') + "1" + std::string(14, ' ') + std::string(8, ' ') + "1.00\n";
    }
    return text + kSeparator;
}

const std::string kWater = "\xE7\x9F\xBF\xE6\xB3\x89\xE6\xB0\xB4";  // 矿泉水 in UTF-8

struct HeaderCase {
    const char* name;
    std::string header;
    std::string decodedHeader;  // UTF-8
};
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

class MixedReceipt : public EngineTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(MixedReceipt, HeaderAndUtf8NamesAreDrawnWholeAtTheirColumns) {
    const HeaderCase& c = GetParam();
    // A name that fits; one cut one byte into its first Chinese character, after 18 ASCII bytes,
    // so that the whole character pushes the hyphen one column right; one cut inside its seventh.
    const std::vector<std::string> names = {kWater, "ABCDEFGHIJKLMNOPQR" + kWater,
                                            kWater + kWater + "\xE6\xB0\xB4"};
    const std::string receipt = Receipt(c.header, names);
    EngineCanvas canvas(1024, 1024);
    TraceRecorder trace;
    ASSERT_EQ(Text(receipt.c_str(), 15, 40, 36, 255, 0, 0), 0);
    HostEnableDrawLog(canvas.dc(), true);
    ASSERT_EQ(canvas.Frame(), 0);

    // The engine's reading of the text, as the trace reports it.
    std::string decoded;
    for (const Json::Value& v : trace.Parsed())
        if (v["call"] == "AddEngineText") decoded = v["items"][0]["text"].asString();
    EXPECT_EQ(decoded.rfind(c.decodedHeader, 0), 0u) << decoded;
    EXPECT_NE(decoded.find("\n" + kWater + std::string(11, ' ') + "1.00"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("ABCDEFGHIJKLMNOPQR\xE7\x9F\xBF-\n\xE6\xB3\x89\xE6\xB0\xB4"), std::string::npos)
        << decoded;
    EXPECT_NE(decoded.find(kWater + kWater + "\xE6\xB0\xB4-\n"), std::string::npos) << decoded;
    EXPECT_EQ(decoded.find("\xEF\xBF\xBD"), std::string::npos) << decoded;  // no U+FFFD

    // Every Chinese name character is drawn once, whole, in the text's color; no byte of a
    // UTF-8 name goes through the GBK call.
    WSTRING wide;
    std::vector<DrawLogEntry> outs;
    std::string gbk;
    for (const DrawLogEntry& e : HostGetDrawLog(canvas.dc())) {
        if (e.textColor != RGB(255, 0, 0)) continue;  // the outline
        if (e.call == "TextOutW") {
            wide += e.wtext;
            outs.push_back(e);
        } else if (e.call == "TextOutA") {
            for (char ch : e.text)
                if (static_cast<unsigned char>(ch) >= 0x80) gbk += ch;
        }
    }
    EXPECT_EQ(wide, W32_WIDE("矿泉水矿泉水矿泉水矿泉水水"));
    EXPECT_EQ(gbk, c.header == kChineseHeader
                       ? "\xCE\xEF\xC6\xB7\xB5\xA5\xBC\xDB\xCA\xFD\xC1\xBF\xBD\xF0\xB6\xEE"
                       : "");
    ASSERT_EQ(outs.size(), 13u);
    // Characters follow each other two columns apart from the name's first column; a cut one ends
    // its line, and the next line goes on at the byte column after the cut character's bytes.
    const long long x0 = outs[0].args.at(0), cell2 = outs[1].args.at(0) - x0;
    EXPECT_EQ(x0, 15);
    EXPECT_GT(cell2, 10);
    EXPECT_EQ(outs[3].args.at(0), x0 + 9 * cell2);  // 矿 of the second name, at byte column 18
    EXPECT_GT(outs[3].args.at(1), outs[2].args.at(1));
    EXPECT_EQ(outs[4].args.at(0), x0 + cell2);  // 泉, after the two bytes that finish 矿
    EXPECT_GT(outs[4].args.at(1), outs[3].args.at(1));
    EXPECT_EQ(outs[12].args.at(0), x0 + 6 * cell2);  // the seventh character of the third name
    EXPECT_EQ(outs[12].args.at(1), outs[6].args.at(1));
    std::vector<long long> hyphens;  // where the name continuations stand
    for (const DrawLogEntry& e : HostGetDrawLog(canvas.dc()))
        if (e.call == "TextOutA" && e.text == "-" && e.textColor == RGB(255, 0, 0))
            hyphens.push_back(e.args.at(0));
    EXPECT_EQ(hyphens, (std::vector<long long>{x0 + 10 * cell2, x0 + 19 * cell2 / 2}));
}

INSTANTIATE_TEST_SUITE_P(Headers, MixedReceipt,
                         ::testing::Values(HeaderCase{"english", kEnglishHeader, "Item    "},
                                           HeaderCase{"chinese", kChineseHeader, "物品    "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, GbkOnlyTextsAreReadAsGbk) {
    // A crowd label: "A", then "人数", "≈" and the count, all GBK; and a GBK name with a pair
    // whose two bytes would also be a UTF-8 character ("品" is C6 B7), beside one that is not.
    EngineCanvas canvas(1024, 1024);
    TraceRecorder trace;
    ASSERT_EQ(Text("A\xC8\xCB\xCA\xFD\xA1\xD6"
                   "3",
                   10, 10, 36, 255, 0, 0),
              0);
    ASSERT_EQ(Text("\xCE\xEF\xC6\xB7", 10, 500, 36, 255, 0, 0), 0);
    HostEnableDrawLog(canvas.dc(), true);
    ASSERT_EQ(canvas.Frame(), 0);
    std::vector<std::string> pieces;
    for (const DrawLogEntry& e : HostGetDrawLog(canvas.dc())) {
        EXPECT_NE(e.call, "TextOutW");
        if (e.call == "TextOutA" && e.textColor == RGB(255, 0, 0)) pieces.push_back(e.text);
    }
    EXPECT_EQ(pieces, (std::vector<std::string>{"A", "\xC8\xCB", "\xCA\xFD", "\xA1\xD6", "3", "\xCE\xEF",
                                                "\xC6\xB7"}));
    std::vector<std::string> decoded;
    for (const Json::Value& v : trace.Parsed())
        if (v["call"] == "AddEngineText") decoded.push_back(v["items"][0]["text"].asString());
    EXPECT_EQ(decoded, (std::vector<std::string>{"A人数≈3", "物品"}));
}

struct SizeCase {
    int width, height;
    int labelPx, eventPx, receiptPx;
    int chineseReceiptPx;  // a receipt with a Chinese name: never below the size Chinese needs
    bool strike;           // its Chinese characters in a font of their own, at their size and width
};

class SmallWindows : public EngineTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SmallWindows, TextsHaveALegibleSizeAndReceiptsStillFit) {
    const SizeCase& c = GetParam();
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EngineCanvas canvas(c.width, c.height);
    ASSERT_EQ(Feed(ObjectBlock({{42, 4000, 4000, 5000, 5000}})), 0);
    ASSERT_EQ(Data(R"({"Event":[{"Code":"Tripwire","Action":"Start"}]})"), 0);
    const std::string row(62, '#');
    ASSERT_EQ(Text(row.c_str(), 15, 40, 36, 255, 0, 0), 0);
    // The same row with a Chinese name under it, in green, lower down.
    ASSERT_EQ(Text((row + "\n" + kWater).c_str(), 15, 600, 36, 0, 255, 0), 0);
    HostEnableDrawLog(canvas.dc(), true);
    ASSERT_EQ(canvas.Frame(), 0);
    int labelPx = 0, eventPx = 0, receiptPx = 0, chineseRowPx = 0, chineseRowWidth = 0;
    std::vector<std::pair<int, int>> names;  // the Chinese characters' font height and width
    for (const DrawLogEntry& e : HostGetDrawLog(canvas.dc())) {
        if (e.call == "TextOutA" && e.text == "42") labelPx = -e.fontHeight;
        if (e.call == "TextOutW" && e.wtext == W32_WIDE("Tripwire  Start")) eventPx = -e.fontHeight;
        if (e.call == "TextOutA" && e.text == row && e.textColor == RGB(255, 0, 0)) receiptPx = -e.fontHeight;
        if (e.textColor != RGB(0, 255, 0)) continue;
        if (e.call == "TextOutA" && e.text == row)
            chineseRowPx = -e.fontHeight, chineseRowWidth = e.fontWidth;
        if (e.call == "TextOutW") names.emplace_back(-e.fontHeight, e.fontWidth);
    }
    EXPECT_EQ(labelPx, c.labelPx);
    EXPECT_EQ(eventPx, c.eventPx);
    EXPECT_EQ(receiptPx, c.receiptPx);
    EXPECT_EQ(chineseRowPx, c.chineseReceiptPx);
    ASSERT_EQ(names.size(), 3u);
    for (const auto& [px, width] : names) {
        EXPECT_EQ(px, c.chineseReceiptPx);
        EXPECT_EQ(width, c.strike ? 0 : chineseRowWidth);
    }
    // The rightmost reddish pixel: small glyphs are blended with the background at their edges.
    int right = -1;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const uint32_t px = canvas.At(x, y);
            if ((px >> 16) > 0x90 && ((px >> 8) & 0xFF) < 0x60 && (px & 0xFF) < 0x60)
                right = std::max(right, x);
        }
    EXPECT_GT(right, c.width / 2);
    EXPECT_LT(right, c.width - 1);  // the receipt's last column is inside the window
    // The taller Chinese receipt keeps its last column inside the window too: its cells narrower.
    int greenRight = -1;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const uint32_t px = canvas.At(x, y);
            if (((px >> 8) & 0xFF) > 0x90 && (px >> 16) < 0x60 && (px & 0xFF) < 0x60)
                greenRight = std::max(greenRight, x);
        }
    EXPECT_GT(greenRight, c.width / 2);
    EXPECT_LT(greenRight, c.width - 1);
}

INSTANTIATE_TEST_SUITE_P(Windows, SmallWindows,
                         ::testing::Values(SizeCase{352, 288, 12, 12, 10, 12, true},
                                           SizeCase{640, 360, 12, 12, 12, 12, true},
                                           SizeCase{1920, 1080, 21, 29, 37, 37, false}));

using olvane_test::Ink;

Ink InkOf(const EngineCanvas& canvas) {
    return olvane_test::InkOf(canvas.surface(), kBackground);
}

struct StrikeCase {
    const char* name;
    int width, height;
    std::string text;  // one Chinese character, 面
    bool strike;       // drawn at a size the bitmap face has a strike for
};
void PrintTo(const StrikeCase& c, std::ostream* os) {
    *os << c.name;
}

class SmallChinese : public EngineTest, public ::testing::WithParamInterface<StrikeCase> {};

// In a small window a Chinese character is drawn at 12 pixels from the glyph the bitmap face has
// for that size (a strike: each stroke on whole pixels, apart from the next), as the face draws
// it on its own; in a larger one, from the outlines as before.
TEST_P(SmallChinese, IsDrawnFromGlyphsMadeForItsSize) {
    const StrikeCase& c = GetParam();
    EngineCanvas canvas(c.width, c.height);
    ASSERT_EQ(SwitchItem(kPort, 15, 0), 0);
    ASSERT_EQ(Text(c.text.c_str(), 15, 40, 36, 255, 255, 255), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    const Ink drawn = InkOf(canvas);
    ASSERT_FALSE(drawn.pixels.empty());
    const auto partial = std::count_if(drawn.pixels.begin(), drawn.pixels.end(),
                                       [](uint32_t p) { return p != kBackground && p != 0xFFFFFFu; });
    if (!c.strike) {
        EXPECT_GT(partial, 0) << "an outline's edges are partly covered";
        return;
    }
    EngineCanvas face(64, 64);
    LOGFONTA lf{};
    lf.lfHeight = -12;
    lf.lfCharSet = GB2312_CHARSET;
    std::strcpy(lf.lfFaceName, "WenQuanYi Zen Hei Sharp");
    HFONT font = CreateFontIndirectA(&lf);
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(face.dc(), font);
    SetTextColor(face.dc(), RGB(255, 255, 255));
    SetBkMode(face.dc(), TRANSPARENT);
    const WCHAR mian[] = {0x9762};
    EXPECT_TRUE(TextOutW(face.dc(), 10, 10, mian, 1));
    SelectObject(face.dc(), old);
    DeleteObject(font);
    EXPECT_EQ(drawn, InkOf(face));
#if !defined(_WIN32)  // the system may smooth the face its own way
    EXPECT_EQ(partial, 0) << "a strike's pixels are covered fully or not at all";
#endif
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallChinese,
                         ::testing::Values(StrikeCase{"utf8_352x288", 352, 288, "\xE9\x9D\xA2", true},
                                           StrikeCase{"gbk_352x288", 352, 288, "\xC3\xE6", true},
                                           StrikeCase{"utf8_640x360", 640, 360, "\xE9\x9D\xA2", true},
                                           StrikeCase{"utf8_704x576", 704, 576, "\xE9\x9D\xA2", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A Chinese text crammed against the right edge, whose cells at 12 pixels would be narrower than
// a third of that, keeps the size a Latin text gets there; the same text with room is raised to 12
// where a Latin one is not.
TEST_F(EngineTest, ChineseCrammedAgainstTheRightEdgeKeepsTheLatinSize) {
    EngineCanvas canvas(352, 288);
    const std::string row(62, '#');
    struct Row {
        int x, y;
        bool chinese;
        COLORREF color;
        int px = 0;
    } rows[] = {{15, 40, true, RGB(255, 0, 0)},  // 62 cells in 347 pixels
                {15, 500, false, RGB(255, 255, 0)},
                {700, 40, true, RGB(0, 255, 0)},  // 62 cells in 112 pixels
                {700, 500, false, RGB(0, 0, 255)}};
    for (const Row& r : rows) {
        const std::string text = r.chinese ? row + "\n" + kWater : row;
        ASSERT_EQ(
            Text(text.c_str(), r.x, r.y, 36, GetRValue(r.color), GetGValue(r.color), GetBValue(r.color)), 0);
    }
    HostEnableDrawLog(canvas.dc(), true);
    ASSERT_EQ(canvas.Frame(), 0);
    for (const DrawLogEntry& e : HostGetDrawLog(canvas.dc()))
        if (e.call == "TextOutA" && e.text == row)
            for (Row& r : rows)
                if (e.textColor == r.color) r.px = -e.fontHeight;
    EXPECT_EQ(rows[0].px, 12);
    EXPECT_LT(rows[1].px, 12);
    EXPECT_GT(rows[3].px, 0);
    EXPECT_EQ(rows[2].px, rows[3].px);
}

struct OutlineCase {
    const char* name;
    int r, g, b;
    uint32_t text, halo;  // 0x00RRGGBB
};

class Outline : public EngineTest, public ::testing::WithParamInterface<OutlineCase> {};

TEST_P(Outline, ContrastsWithTheTextAndSwitchesOff) {
    const OutlineCase& c = GetParam();
    EngineCanvas canvas(512, 512);
    ASSERT_EQ(Text("HH", 100, 100, 120, c.r, c.g, c.b), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    const int text = canvas.CountAll(c.text), halo = canvas.CountAll(c.halo);
    EXPECT_GT(text, 100);
    EXPECT_GT(halo, 50);
    // Only around the text: within one pixel of its cell.
    EXPECT_EQ(canvas.Count(c.halo, 40, 40, 200, 120), halo);

    ASSERT_EQ(SwitchItem(kPort, 15, 0), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.CountAll(c.halo), 0);
    EXPECT_EQ(canvas.CountAll(c.text), text);  // the text itself is drawn last, unchanged
}

INSTANTIATE_TEST_SUITE_P(Colors, Outline,
                         ::testing::Values(OutlineCase{"light", 255, 255, 255, 0xFFFFFF, 0x000000},
                                           OutlineCase{"dark", 0, 0, 128, 0x000080, 0xFFFFFF}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qt

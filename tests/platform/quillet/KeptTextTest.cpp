// Texts that stay from frame to frame are drawn from the coverage the port keeps of them: the
// same pixels as drawing them afresh with their outline, with no text call on the frame's DC.
#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "EngineFixture.h"
#include "PreparedText.h"

namespace qt {
namespace {

// Windows blends its text its own way, so the engine draws every text through it there.
#if defined(_WIN32)
#define SKIP_WHERE_TEXTS_ARE_NOT_KEPT() GTEST_SKIP() << "texts are drawn by the system every frame"
#else
#define SKIP_WHERE_TEXTS_ARE_NOT_KEPT() (void)0
#endif

// A background that changes from pixel to pixel (with a top byte of its own), so that every
// rounding of every blend shows.
void Paint(uint32_t* bits, int w, int h, ptrdiff_t stride) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bits[y * stride + x] = 0xA5000000u | (((x * 7 + y * 3) & 0xFFu) << 16) |
                                   ((((x * 13) ^ (y * 5)) & 0xFFu) << 8) | ((x + y * 11) & 0xFFu);
}

// The text calls a frame made on the DC (not the entries its kept texts left).
int TextCalls(HDC hdc) {
    int n = 0;
    for (const DrawLogEntry& e : HostGetDrawLog(hdc))
        n += !e.kept && (e.call.rfind("TextOut", 0) == 0 || e.call.rfind("GetTextExtent", 0) == 0);
    return n;
}

const std::string kReceipt =
    "\xCE\xEF\xC6\xB7                \xB5\xA5\xBC\xDB     \xCA\xFD\xC1\xBF                  "
    "\xBD\xF0\xB6\xEE\n" +
    std::string(62, '=') +
    "\n\xE7\x9F\xBF\xE6\xB3\x89\xE6\xB0\xB4           1.00           1                     1.00\n"
    "ABCDEFGHIJKLMNOPQR\xE7\x9F\xBF-\n\xE6\xB3\x89\xE6\xB0\xB4              2.50           2                 "
    "    5.00\n" +
    std::string(62, '=');

// The fixture's feeds, for the cases' own functions.
int AddText(const char* szText, int x, int y, int size, int r, int g, int b) {
    QltTextItem item{szText, x, y, size, r, g, b, 0};
    return AddEngineText(kPort, &item, 1);
}
int AddData(const std::string& json) {
    return InputData(kPort, json.c_str(), static_cast<int>(json.size()), 1);
}
int AddObjects(std::vector<uint8_t> block) {
    return InputBinaryData(kPort, 0, block.data(), static_cast<int>(block.size()), 0);
}

struct KeptCase {
    const char* name;
    int width, height;
    std::function<void()> feed;
    bool outline = true;
};
void PrintTo(const KeptCase& c, std::ostream* os) {
    *os << c.name;
}

class KeptTexts : public EngineTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptTexts, AreDrawnFromTheirCoverageAsTheyWereDrawnAfresh) {
    SKIP_WHERE_TEXTS_ARE_NOT_KEPT();
    const KeptCase& c = GetParam();
    EngineCanvas canvas(c.width, c.height);
    c.feed();
    if (!c.outline) {
        ASSERT_EQ(SwitchItem(kPort, 15, 0), 0);
    }
    HostEnableDrawLog(canvas.dc(), true);
    uint32_t* bits = canvas.surface().bits();
    const size_t n = static_cast<size_t>(c.width) * c.height;
    std::vector<std::vector<uint32_t>> frames;
    std::vector<int> calls;
    std::vector<std::vector<DrawLogEntry>> logs;
    for (int frame = 0; frame < 3; ++frame) {
        Paint(bits, c.width, c.height, c.width);
        HostClearDrawLog(canvas.dc());
        ASSERT_EQ(DrawFrame(kPort, canvas.dc(), canvas.wnd(), frame), 0);
        frames.emplace_back(bits, bits + n);
        calls.push_back(TextCalls(canvas.dc()));
        logs.push_back(HostGetDrawLog(canvas.dc()));
    }
    // A kept text leaves in the log the text calls drawing it afresh made, in its own colour: for
    // each, one of the first frame's, and with the outline four more there (its copies).
    for (int frame = 1; frame < 3; ++frame) {
        std::vector<const DrawLogEntry*> fresh;
        for (const DrawLogEntry& e : logs[0])
            if (e.call.rfind("TextOut", 0) == 0) fresh.push_back(&e);
        size_t kept = 0;
        for (const DrawLogEntry& e : logs[frame]) {
            if (!e.kept) continue;
            ++kept;
            auto same = std::find_if(fresh.begin(), fresh.end(), [&](const DrawLogEntry* f) {
                return f && f->call == e.call && f->args == e.args && f->text == e.text &&
                       f->wtext == e.wtext && f->fontHeight == e.fontHeight && f->fontWidth == e.fontWidth &&
                       f->textColor == e.textColor && f->bkMode == e.bkMode;
            });
            EXPECT_NE(same, fresh.end()) << "frame " << frame << ": " << e.call << " at (" << e.args[0]
                                         << ", " << e.args[1] << ") in no text call of the first frame";
            if (same != fresh.end()) *same = nullptr;
        }
        EXPECT_EQ(kept * (c.outline ? 5 : 1), fresh.size()) << "frame " << frame;
    }
    std::vector<uint32_t> background(n);
    Paint(background.data(), c.width, c.height, c.width);
    EXPECT_NE(frames[0], background);
    // The first frame lays its texts out; the next ones blend what was kept.
    EXPECT_GT(calls[0], 0);
    EXPECT_EQ(calls[1], 0);
    EXPECT_EQ(calls[2], 0);
    for (int frame = 1; frame < 3; ++frame) {
        size_t differ = 0, first = n;
        for (size_t i = 0; i < n; ++i)
            if (frames[frame][i] != frames[0][i]) {
                ++differ;
                first = std::min(first, i);
            }
        EXPECT_EQ(differ, 0u) << "frame " << frame << ", first at (" << first % c.width << ", "
                              << first / c.width << ")";
    }
}

void Receipt(int x, int y, int r, int g, int b) {
    ASSERT_EQ(AddText(kReceipt.c_str(), x, y, 36, r, g, b), 0);
}
void Labels() {
    ASSERT_EQ(
        AddData(R"({"VideoAnalyseRule":[{"Name":"Gate 入口","Config":{"DetectRegion":[[800,900],[4000,900],)"
                R"([4000,4000],[800,4000]],"PeopleStatRegions":[{"Name":"Queue","Region":[[5000,5000],)"
                R"([7000,5000],[7000,7000]]}]}}],"Event":[{"Code":"CrossLineDetection","Action":"Start"}]})"),
        0);
    ASSERT_EQ(AddObjects(ObjectBlock({{42, 4000, 4000, 5000, 5000}, {7, 1000, 6000, 2500, 7500, 2}})), 0);
    ASSERT_EQ(AddText("A\xC8\xCB\xCA\xFD\xA1\xD6"
                      "3",
                      600, 700, 36, 255, 255, 0),
              0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptTexts,
    ::testing::Values(KeptCase{"receipt", 704, 576, [] { Receipt(15, 40, 255, 0, 0); }},
                      KeptCase{"dark_receipt", 704, 576, [] { Receipt(15, 40, 0, 0, 128); }},
                      KeptCase{"no_outline", 704, 576, [] { Receipt(15, 40, 255, 255, 255); }, false},
                      KeptCase{"labels", 704, 576, Labels}, KeptCase{"labels_small", 352, 288, Labels},
                      KeptCase{"labels_large", 1920, 1080, Labels},
                      // Partly off each edge: what lies on the surface is what drawing the whole text gives.
                      KeptCase{"edges", 352, 288,
                               [] {
                                   Receipt(-20, -30, 255, 200, 0);
                                   Receipt(700, 950, 0, 255, 0);
                                   ASSERT_EQ(AddObjects(ObjectBlock({{123456, 8100, 30, 8190, 900}})), 0);
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

// Texts whose glyphs ink one pixel partly, each in turn (tight letters at a small size, cells
// squeezed at the window's right edge, Chinese in narrowed cells at the smallest window): every
// frame gives the bytes of the first, which draws them afresh.
struct OverlapCase {
    const char* name;
    int width, height;
    std::string text;
    int x, y, size;
};
void PrintTo(const OverlapCase& c, std::ostream* os) {
    *os << c.name;
}

class OverlappingTexts : public EngineTest, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(OverlappingTexts, GiveTheBytesOfDrawingThemAfreshEveryFrame) {
    const OverlapCase& c = GetParam();
    EngineCanvas canvas(c.width, c.height);
    ASSERT_EQ(AddText(c.text.c_str(), c.x, c.y, c.size, 255, 255, 255), 0);
    uint32_t* bits = canvas.surface().bits();
    const size_t n = static_cast<size_t>(c.width) * c.height;
    std::vector<std::vector<uint32_t>> frames;
    for (int frame = 0; frame < 3; ++frame) {
        Paint(bits, c.width, c.height, c.width);
        ASSERT_EQ(DrawFrame(kPort, canvas.dc(), canvas.wnd(), frame), 0);
        frames.emplace_back(bits, bits + n);
    }
    std::vector<uint32_t> background(n);
    Paint(background.data(), c.width, c.height, c.width);
    EXPECT_NE(frames[0], background) << "the text drew nothing";
    for (int frame = 1; frame < 3; ++frame) {
        size_t differ = 0, first = n;
        for (size_t i = 0; i < n; ++i)
            if (frames[frame][i] != frames[0][i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << "frame " << frame << ", first at (" << first % c.width << ", "
                              << first / c.width << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OverlappingTexts,
                         ::testing::Values(OverlapCase{"tight_sawtooth", 352, 288, "sawtooth", 1001, 300, 20},
                                           OverlapCase{"squeezed_cells", 704, 576,
                                                       "wavy AVAVAV Wwww yyyy jjjj ffff 77 Tj", 960, 300, 22},
                                           OverlapCase{"narrowed_chinese", 352, 288, kReceipt, 700, 300, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each blending path the processor runs gives, for a prepared text, the bytes drawing the text
// afresh gives: its halo at the four one-pixel offsets, then the text, on a background that
// changes from pixel to pixel.
struct PathCase {
    const char* name;
    int px, x, y;  // the text's size and where it is drawn on a 96 x 48 surface
    COLORREF color, halo;
    bool outline;
};
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

const char* PathName(quillet::BlendPath path) {
    static const char* const paths[] = {"portable", "sse2", "avx2", "avx512"};
    return paths[static_cast<int>(path)];
}

std::string PathCaseName(const ::testing::TestParamInfo<std::tuple<quillet::BlendPath, PathCase>>& info) {
    return std::string(PathName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
}

class BlendPaths : public ::testing::TestWithParam<std::tuple<quillet::BlendPath, PathCase>> {};

TEST_P(BlendPaths, GiveTheBytesOfDrawingTheTextAfresh) {
    SKIP_WHERE_TEXTS_ARE_NOT_KEPT();
    const auto& [path, c] = GetParam();
    if (!quillet::blend_path_runs(path)) GTEST_SKIP() << "this processor does not run the path";
    constexpr int w = 96, h = 48;
    // Strokes that meet, a descender, a Chinese character. (Glyphs of one call that overlap are
    // each blended in turn, which no one coverage gives: such texts are not used here.)
    const char text[] = "Wg@4 \xC8\xCB";
    const int n = static_cast<int>(sizeof(text) - 1);
    LOGFONTA lf{};
    lf.lfHeight = -c.px;
    lf.lfCharSet = GB2312_CHARSET;
    HFONT font = CreateFontIndirectA(&lf);
    ASSERT_NE(font, nullptr);
    auto surface = [&](void** bits) {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = HostCreateTopDownDib(dc, w, h, bits);
        SelectObject(dc, bitmap);
        SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        Paint(static_cast<uint32_t*>(*bits), w, h, w);
        return std::make_pair(dc, bitmap);
    };
    void* freshBits = nullptr;
    void* keptBits = nullptr;
    const auto [fresh, freshBitmap] = surface(&freshBits);
    const auto [kept, keptBitmap] = surface(&keptBits);
    if (c.outline) {
        SetTextColor(fresh, c.halo);
        for (const POINT o : {POINT{-1, 0}, POINT{1, 0}, POINT{0, -1}, POINT{0, 1}})
            TextOutA(fresh, c.x + o.x, c.y + o.y, text, n);
    }
    SetTextColor(fresh, c.color);
    TextOutA(fresh, c.x, c.y, text, n);

    quillet::Scratch scratch;
    const int pad = c.px + 2;
    ASSERT_TRUE(scratch.Allocate(w + 2 * pad, h + 2 * pad));
    SelectObject(scratch.dc(), font);
    SetBkMode(scratch.dc(), TRANSPARENT);
    SetTextColor(scratch.dc(), RGB(255, 255, 255));
    TextOutA(scratch.dc(), pad, pad, text, n);
    const std::shared_ptr<const quillet::PreparedText> prepared = scratch.Prepare(pad, pad);
    ASSERT_NE(prepared, nullptr);
    const quillet::TargetPixels target = quillet::target_pixels(kept);
    ASSERT_TRUE(target);
    quillet::blend_prepared(target, *prepared, c.x, c.y, c.color, c.halo, c.outline, path);

    const auto* a = static_cast<const uint32_t*>(freshBits);
    const auto* b = static_cast<const uint32_t*>(keptBits);
    std::vector<uint32_t> background(w * h);
    Paint(background.data(), w, h, w);
    EXPECT_FALSE(std::equal(background.begin(), background.end(), a)) << "the text drew nothing";
    int differ = 0, first = -1;
    for (int i = 0; i < w * h; ++i)
        if (a[i] != b[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0) << "first at (" << first % w << ", " << first / w << ")";
    for (auto [dc, bitmap] : {std::make_pair(fresh, freshBitmap), std::make_pair(kept, keptBitmap)}) {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    DeleteObject(font);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlendPaths,
    ::testing::Combine(
        ::testing::Values(quillet::BlendPath::Portable, quillet::BlendPath::Sse2, quillet::BlendPath::Avx2,
                          quillet::BlendPath::Avx512),
        ::testing::Values(PathCase{"small_black_halo", 11, 10, 12, RGB(255, 220, 0), RGB(0, 0, 0), true},
                          PathCase{"large_white_halo", 30, 4, 6, RGB(0, 0, 128), RGB(255, 255, 255), true},
                          PathCase{"mixed_halo", 16, 8, 10, RGB(40, 200, 90), RGB(255, 0, 255), true},
                          // A halo channel neither 0 nor 255 is blended one pixel at a time.
                          PathCase{"grey_halo", 16, 8, 10, RGB(250, 250, 250), RGB(60, 60, 60), true},
                          PathCase{"no_outline", 16, 8, 10, RGB(255, 255, 255), RGB(0, 0, 0), false},
                          PathCase{"off_left_top", 20, -9, -7, RGB(255, 0, 0), RGB(0, 0, 0), true},
                          PathCase{"off_right_bottom", 20, 61, 33, RGB(0, 255, 0), RGB(0, 0, 0), true})),
    PathCaseName);

// Over coverage of every kind (blank, full and partial pixels side by side, so that copies meet
// in every way), each wide path gives the bytes of blending one pixel at a time, wherever the
// text lies, with any colors.
class WidePaths : public ::testing::TestWithParam<quillet::BlendPath> {};

TEST_P(WidePaths, GiveTheBytesOfBlendingOnePixelAtATime) {
    SKIP_WHERE_TEXTS_ARE_NOT_KEPT();
    if (!quillet::blend_path_runs(GetParam())) GTEST_SKIP() << "this processor does not run the path";
    constexpr int sw = 77, sh = 29, w = 64, h = 40;
    quillet::Scratch scratch;
    ASSERT_TRUE(scratch.Allocate(sw, sh));
    uint32_t seed = 12345;
    for (int y = 2; y < sh - 2; ++y)
        for (int x = 2; x < sw - 2; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Blocks of three kinds: mixed, one partial coverage all over (where the copies'
            // coverage has no bit the text's lacks), and partial coverages that share high bits.
            const unsigned r = (seed >> 16) % 100, v = (seed >> 8) % 254 + 1;
            const int kind = (x / 16 + y / 6) % 3;
            const unsigned c = kind == 0   ? (r < 30   ? 0
                                              : r < 40 ? 255
                                                       : v)
                               : kind == 1 ? 0x81u + ((x / 16 * 7 + y / 6 * 13) & 0x7Eu)
                                           : (r < 20 ? 0 : 0xF0u | (v & 0x0Fu));
            if (!c) continue;
            HBRUSH brush = CreateSolidBrush(RGB(c, c, c));
            const RECT pixel{x, y, x + 1, y + 1};
            FillRect(scratch.dc(), &pixel, brush);
            DeleteObject(brush);
        }
    const std::shared_ptr<const quillet::PreparedText> prepared = scratch.Prepare(0, 0);
    ASSERT_NE(prepared, nullptr);
    struct Place {
        int x, y;
        COLORREF color, halo;
        bool outline;
    };
    for (const Place& at : {Place{0, 4, RGB(255, 220, 0), RGB(0, 0, 0), true},
                            Place{-3, 6, RGB(0, 0, 128), RGB(255, 255, 255), true},
                            Place{-20, -9, RGB(40, 200, 90), RGB(255, 0, 255), true},
                            Place{10, 20, RGB(255, 255, 255), RGB(0, 0, 0), false},
                            Place{-7, 13, RGB(1, 2, 3), RGB(0, 255, 0), true}}) {
        std::vector<uint32_t> one(w * h), wide(w * h);
        Paint(one.data(), w, h, w);
        Paint(wide.data(), w, h, w);
        const quillet::TargetPixels a{one.data(), w, w, h}, b{wide.data(), w, w, h};
        quillet::blend_prepared(a, *prepared, at.x, at.y, at.color, at.halo, at.outline,
                                quillet::BlendPath::Portable);
        quillet::blend_prepared(b, *prepared, at.x, at.y, at.color, at.halo, at.outline, GetParam());
        int differ = 0, first = -1;
        for (int i = 0; i < w * h; ++i)
            if (one[i] != wide[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0) << "at (" << at.x << ", " << at.y << "), first at (" << first % w << ", "
                             << first / w << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, WidePaths,
                         ::testing::Values(quillet::BlendPath::Sse2, quillet::BlendPath::Avx2,
                                           quillet::BlendPath::Avx512),
                         [](const auto& info) { return std::string(PathName(info.param)); });

// A bottom-up section keeps its top row last in memory: kept texts land where the DC draws.
TEST_F(EngineTest, KeptTextsLandOnABottomUpSurfaceWhereTheDcDraws) {
    SKIP_WHERE_TEXTS_ARE_NOT_KEPT();
    constexpr int w = 320, h = 240;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = h;  // bottom-up
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    void* pv = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &pv, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    auto* bits = static_cast<uint32_t*>(pv);
    ASSERT_EQ(Text("Kept 42", 100, 100, 60, 255, 255, 255), 0);
    std::vector<std::vector<uint32_t>> frames;
    for (int frame = 0; frame < 2; ++frame) {
        Paint(bits, w, h, w);
        ASSERT_EQ(DrawFrame(kPort, dc, nullptr, frame), 0);
        frames.emplace_back(bits, bits + w * h);
    }
    EXPECT_EQ(frames[1], frames[0]);
    // The text stands in the top half, which is the second half in memory.
    std::vector<uint32_t> background(w * h);
    Paint(background.data(), w, h, w);
    EXPECT_TRUE(std::equal(background.begin(), background.begin() + w * h / 2, frames[1].begin()));
    EXPECT_NE(frames[1], background);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// A port's kept texts go with it: the same port number opened again lays its texts out afresh.
TEST_F(EngineTest, KeptTextsGoWithTheirPort) {
    SKIP_WHERE_TEXTS_ARE_NOT_KEPT();
    EngineCanvas canvas(352, 288);
    HostEnableDrawLog(canvas.dc(), true);
    auto frame = [&] {
        HostClearDrawLog(canvas.dc());
        EXPECT_EQ(canvas.Frame(), 0);
        return TextCalls(canvas.dc());
    };
    ASSERT_EQ(Text("Counted 7", 10, 10, 36, 255, 0, 0), 0);
    EXPECT_GT(frame(), 0);
    EXPECT_EQ(frame(), 0);
    ASSERT_EQ(OpenEnginePort(kPort), 0);  // starts afresh
    ASSERT_EQ(Text("Counted 7", 10, 10, 36, 255, 0, 0), 0);
    EXPECT_GT(frame(), 0);
    // Another text, size or x is laid out once more, then kept; another color needs no layout.
    struct Change {
        const char* what;
        const char* text;
        int x, size, r;
        bool laidOut;
    };
    for (const Change& c :
         {Change{"text", "Counted 8", 10, 36, 255, true}, Change{"size", "Counted 8", 10, 48, 255, true},
          Change{"x", "Counted 8", 200, 48, 255, true}, Change{"color", "Counted 8", 200, 48, 0, false}}) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Text("", 10, 10, 36, 0, 0, 0), 0);
        ASSERT_EQ(Text("", 200, 10, 36, 0, 0, 0), 0);
        ASSERT_EQ(Text(c.text, c.x, 10, c.size, c.r, 0, 0), 0);
        if (c.laidOut) {
            EXPECT_GT(frame(), 0);
        }
        EXPECT_EQ(frame(), 0);
    }
}

}  // namespace
}  // namespace qt

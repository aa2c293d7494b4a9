// StretchBlt, BitBlt and AlphaBlend.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Pixels.h"
#include "support/NamedRows.h"

using namespace w32test;

namespace {

// Draws tiny memory surfaces through AlphaBlend, StretchBlt and BitBlt and compares the pixels
// that come out with expected ones. The blending tests measure against a real-number formula,
// against exact reference values, and against a second blend of the same pixels at double width.
// The stretch tests use source pixels whose values reveal which of them were copied or combined.
// Refused calls are checked twice over: by their return value and by a destination that must stay
// as it was filled. Most cases are table rows, which parameterized tests read through GetParam.
uint32_t Bgra(unsigned a, unsigned r, unsigned g, unsigned b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
// Undoes the packing of Bgra: shift 0 gives blue, 8 green, 16 red and 24 alpha.
unsigned Channel(uint32_t p, int shift) {
    return (p >> shift) & 0xFF;
}

// With the constant alpha at 255 the scale factor is 1, so the alpha of each source pixel decides
// alone.
const BLENDFUNCTION kPerPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

// The Windows contract, written out in real numbers: the source is premultiplied,
// dst = src * sca + dst * (1 - srcAlpha * sca), each channel clamped to 255.
double Contract(unsigned src, unsigned src_alpha, unsigned dst, unsigned sca, bool per_pixel) {
    // Half red over white, red channel: k is 1 and a is 128/255, so the result is 128 + 255 *
    // 127/255 = 255. Green has no source part and gives 127.
    const double k = sca / 255.0;
    // Without per-pixel alpha the top byte of the source plays no part; a source with alpha 0
    // still draws at the strength of the constant alpha.
    const double a = per_pixel ? src_alpha / 255.0 * k : k;
    // The clamp matters for colours brighter than their alpha: 255 at alpha 128 over 255 sums to
    // 382 and must come out as 255.
    return std::min(255.0, src * k + dst * (1 - a));
}

struct AlphaBlendHalfTransparentRow {
    const char* what;
    uint32_t src, dst;
    BYTE sca, format;
};

class AlphaBlendHalfTransparent : public ::testing::TestWithParam<AlphaBlendHalfTransparentRow> {};

// Blends a single pixel at 1:1 and checks each colour channel against Contract, which is fed the
// same inputs as the call.
TEST_P(AlphaBlendHalfTransparent, PixelsFollowTheContract) {
    const AlphaBlendHalfTransparentRow& c = GetParam();
    host::Surface src(1, 1, c.src), dst(1, 1, c.dst);
    const BLENDFUNCTION bf{AC_SRC_OVER, 0, c.sca, c.format};
    ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 1, 1, bf));
    const uint32_t out = dst.bits()[0];
    // Only blue, green and red are compared; the top byte of the result is left unchecked.
    for (int shift : {0, 8, 16}) {
        SCOPED_TRACE(shift);
        const double want = Contract(Channel(c.src, shift), Channel(c.src, 24), Channel(c.dst, shift), c.sca,
                                     c.format == AC_SRC_ALPHA);
        // Contract returns an unrounded number, so a tolerance of one accepts rounding either way.
        // The exact rounding is pinned by AlphaBlendConstant below.
        EXPECT_NEAR(Channel(out, shift), want, 1.0);
    }
}

// Two rows use a constant alpha below 255. "half constant alpha too" multiplies both alphas: a is
// about 0.252, so green falls from 255 to about 191. "constant alpha only" has source alpha 0 and
// format 0: red becomes 64 and blue 191, where per-pixel blending would weigh the destination
// fully.
INSTANTIATE_TEST_SUITE_P(
    Pixels, AlphaBlendHalfTransparent,
    ::testing::ValuesIn(std::vector<AlphaBlendHalfTransparentRow>{
        {"half red over white", Bgra(128, 128, 0, 0), 0x00FFFFFF, 255, AC_SRC_ALPHA},
        {"half red over black", Bgra(128, 128, 0, 0), 0x00000000, 255, AC_SRC_ALPHA},
        {"half grey over blue", Bgra(128, 64, 64, 64), 0x000000FF, 255, AC_SRC_ALPHA},
        {"opaque", Bgra(255, 10, 20, 30), 0x00FFFFFF, 255, AC_SRC_ALPHA},
        {"clear", Bgra(0, 0, 0, 0), 0x00123456, 255, AC_SRC_ALPHA},
        {"half constant alpha too", Bgra(128, 128, 0, 0), 0x00FFFFFF, 128, AC_SRC_ALPHA},
        {"constant alpha only", Bgra(0, 255, 0, 0), 0x000000FF, 64, 0},
        // Straight (unpremultiplied) colours brighter than their alpha saturate, never wrap.
        {"straight colour", Bgra(128, 255, 255, 255), 0x00FFFFFF, 255, AC_SRC_ALPHA},
    }),
    RowName<AlphaBlendHalfTransparentRow>);

// Constant alpha without per-pixel alpha rounds the whole sum once, as the reference GDI does;
// rounding each product on its own is one off in about half the pixels.
// A colour as six hexadecimal digits, for row names.
std::string ToHex(uint32_t v) {
    // Six digits is a minimum width: smaller values get leading zeros, and a full 32-bit value
    // needs eight digits, which still fit with the terminator.
    char sz[16];
    snprintf(sz, sizeof sz, "%06X", v);
    return sz;
}

struct AlphaBlendConstantRow {
    uint32_t src, dst;
    BYTE sca;
    uint32_t want;  // what the reference draws
};

class AlphaBlendConstant : public ::testing::TestWithParam<AlphaBlendConstantRow> {};

// Demands exact values, with no tolerance. Row one, red: (21 * 128 + 234 * 127) / 255 = 127.08,
// which rounds to 0x7F. Rounding the products separately would give 11 + 117 = 128, one too many.
TEST_P(AlphaBlendConstant, AlphaRoundsTheSumOnce) {
    const AlphaBlendConstantRow& c = GetParam();
    host::Surface src(1, 1, c.src), dst(1, 1, c.dst);
    ASSERT_TRUE(
        AlphaBlend(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 1, 1, BLENDFUNCTION{AC_SRC_OVER, 0, c.sca, 0}));
    EXPECT_EQ(dst.At(0, 0), c.want);
}

// Two colour pairs are run at several strengths. The alphas 1 and 254 sit next to the ends, where
// one input nearly vanishes but still moves the result by a step: 0xEA becomes 0xE9 at alpha 1.
INSTANTIATE_TEST_SUITE_P(Pixels, AlphaBlendConstant,
                         ::testing::ValuesIn(std::vector<AlphaBlendConstantRow>{
                             {0x151515, 0xEA930A, 128, 0x7F5410},
                             {0x161616, 0xE99A0B, 128, 0x7F5811},
                             {0x151515, 0xEA930A, 1, 0xE9930A},
                             {0x373737, 0xC8811B, 1, 0xC7811B},
                             {0x151515, 0xEA930A, 254, 0x161515},
                             {0x373737, 0xC8811B, 254, 0x383737},
                             {0x151515, 0xEA930A, 77, 0xAA6D0D},
                             {0x161616, 0xE99A0B, 77, 0xA9720E},
                         }),
                         [](const ::testing::TestParamInfo<AlphaBlendConstantRow>& info) {
                             const AlphaBlendConstantRow& r = info.param;
                             // GoogleTest needs a distinct name for each row of a suite. The same
                             // colour pair returns at several alphas, so the alpha has to be part
                             // of the name.
                             return olvane_test::TestNameFrom(ToHex(r.src) + " over " + ToHex(r.dst) +
                                                              " at " + std::to_string(r.sca));
                         });

// The 1:1 blend runs whole rows (four pixels at a time where the processor allows); it must
// give every pixel the scaled path gives. A 256 x 256 source holds every alpha with colours at,
// below and above it, over destinations of every value; doubling the width sends the same
// pixels through the scaled path, each to two columns.
TEST(AlphaBlend, WholeRowsMatchTheScaledPathExactly) {
    // One row for each alpha and one column for each colour value, so both run over the full range
    // 0 to 255.
    constexpr int n = 256;
    host::Surface src(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Red is premultiplied and cannot exceed alpha; green is the plain column number and
            // often does. At row 128, column 255, red is 128 * 255 / 255 = 128, equal to alpha,
            // while green is 255.
            const unsigned a = unsigned(y), straight = unsigned(x), premul = a * unsigned(x) / 255;
            src.bits()[y * n + x] = Bgra(a, premul, straight, unsigned(x ^ y) & 0xFF);
        }
    // Row 0 has alpha 0 but its neighbours here still carry green and blue, so they add light to
    // the destination while this pixel adds none.
    src.bits()[5] = 0;  // a clear pixel between others
    // The destination is a pure function of the coordinates, so the three surfaces below can be
    // filled with matching pixels independently of each other.
    auto dst_pixel = [](int x, int y) {
        return Bgra(unsigned(x * 7 + y) & 0xFF, unsigned(255 - y), unsigned(x), 0x80u);
    };
    // The three modes are per-pixel alpha alone, both alphas together, and constant alpha alone.
    // Their constant alphas differ, so the trace value tells them apart.
    for (BLENDFUNCTION bf : {kPerPixel, BLENDFUNCTION{AC_SRC_OVER, 0, 200, AC_SRC_ALPHA},
                             BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0}}) {
        SCOPED_TRACE(int(bf.SourceConstantAlpha));
        host::Surface one(n, n), two(2 * n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < 2 * n; ++x) {
                // The narrow surface has only n columns, hence the guard. In the wide one, columns
                // 2x and 2x + 1 both start with the pixel that column x has in the narrow one.
                if (x < n) one.bits()[y * n + x] = dst_pixel(x, y);
                two.bits()[y * 2 * n + x] = dst_pixel(x / 2, y);
            }
        ASSERT_TRUE(AlphaBlend(one.dc(), 0, 0, n, n, src.dc(), 0, 0, n, n, bf));
        // The source rectangle is the same as in the call before; only the doubled destination
        // width makes this a scaled blend.
        ASSERT_TRUE(AlphaBlend(two.dc(), 0, 0, 2 * n, n, src.dc(), 0, 0, n, n, bf));
        // Counting the differing pixels gives one failure with a total instead of up to 65,536
        // separate messages.
        int differ = 0;
        // Column x is compared with the left one of its two wide columns, over all 32 bits, the
        // top byte included.
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) differ += one.bits()[y * n + x] != two.bits()[y * 2 * n + 2 * x];
        EXPECT_EQ(differ, 0);
        // Offset and clipped 1:1 blends take the same pixels as unclipped ones.
        host::Surface part(40, 30);
        // The small surface starts as a window on the big destination, with its corner at column
        // 110, row 105.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) part.bits()[y * 40 + x] = dst_pixel(x + 110, y + 105);
        // The blend starts 10 columns left of and 5 rows above the surface and reads from (100,
        // 100), so pixel (0, 0) must take source pixel (110, 105). It also runs past the right and
        // bottom edges, so all four sides are clipped.
        ASSERT_TRUE(AlphaBlend(part.dc(), -10, -5, 60, 50, src.dc(), 100, 100, 60, 50, bf));
        // The same window offset is applied here, with the column doubled because the expected
        // pixels come from the wide surface.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(part.bits()[y * 40 + x], two.bits()[(y + 105) * 2 * n + 2 * (x + 110)])
                    << x << "," << y;
    }
}

struct Area {
    int x, y, w, h;
};

struct AlphaBlendRefusesRow {
    const char* what;
    Area dst, src;
    BLENDFUNCTION bf;
};

class AlphaBlendRefuses : public ::testing::TestWithParam<AlphaBlendRefusesRow> {};

// Return value and pixels are both checked: a refused call must not have drawn part of its area
// first.
TEST_P(AlphaBlendRefuses, WhatTheContractRefuses) {
    const AlphaBlendRefusesRow& c = GetParam();
    host::Surface src(4, 4, Bgra(255, 255, 0, 0)), dst(8, 8, kBackground);
    EXPECT_FALSE(AlphaBlend(dst.dc(), c.dst.x, c.dst.y, c.dst.w, c.dst.h, src.dc(), c.src.x, c.src.y, c.src.w,
                            c.src.h, c.bf));
    EXPECT_TRUE(Changed(dst).empty());
}

// "source past its surface" needs columns 1 to 4 of a surface whose last column is 3. "negative
// width" is the mirrored form that StretchBlt accepts and AlphaBlend does not. In "huge source"
// origin plus size exceeds the range of int, so the bounds must be judged without relying on that
// sum in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Areas, AlphaBlendRefuses,
    ::testing::ValuesIn(std::vector<AlphaBlendRefusesRow>{
        {.what = "source past its surface", .dst = {0, 0, 4, 4}, .src = {1, 0, 4, 4}, .bf = kPerPixel},
        {.what = "negative source origin", .dst = {0, 0, 4, 4}, .src = {-1, 0, 4, 4}, .bf = kPerPixel},
        {.what = "negative width", .dst = {4, 0, -4, 4}, .src = {0, 0, 4, 4}, .bf = kPerPixel},
        {.what = "negative source height", .dst = {0, 0, 4, 4}, .src = {0, 4, 4, -4}, .bf = kPerPixel},
        {.what = "other blend op", .dst = {0, 0, 4, 4}, .src = {0, 0, 4, 4}, .bf = {1, 0, 255, AC_SRC_ALPHA}},
        {.what = "blend flags",
         .dst = {0, 0, 4, 4},
         .src = {0, 0, 4, 4},
         .bf = {AC_SRC_OVER, 1, 255, AC_SRC_ALPHA}},
        {.what = "unknown format", .dst = {0, 0, 4, 4}, .src = {0, 0, 4, 4}, .bf = {AC_SRC_OVER, 0, 255, 2}},
        {.what = "huge source",
         .dst = {0, 0, 4, 4},
         .src = {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
         .bf = kPerPixel},
    }),
    RowName<AlphaBlendRefusesRow>);

TEST(AlphaBlend, RefusesMissingDcsAndOverlapOnOneSurface) {
    host::Surface src(4, 4, Bgra(255, 255, 0, 0)), dst(8, 8, kBackground);
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 4, 4, nullptr, 0, 0, 4, 4, kPerPixel));
    EXPECT_FALSE(AlphaBlend(nullptr, 0, 0, 4, 4, src.dc(), 0, 0, 4, 4, kPerPixel));
    // The areas cover 0 to 3 and 2 to 5 in both directions, so they share a 2 x 2 block.
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 4, 4, dst.dc(), 2, 2, 4, 4, kPerPixel))
        << "overlap on one surface";
    // This has to come before the last call, which succeeds and draws on the same surface.
    EXPECT_TRUE(Changed(dst).empty());
    EXPECT_TRUE(AlphaBlend(dst.dc(), 4, 4, 4, 4, dst.dc(), 0, 0, 4, 4, kPerPixel)) << "apart on one surface";
}

// Two source columns stretched over eight give four destination columns each. Starting at -2, red
// covers -2 to 1 and blue 2 to 5, while columns 6 and 7 are outside the area and keep their fill.
TEST(AlphaBlend, StretchesAndClipsTheDestination) {
    host::Surface src(2, 1), dst(8, 4, 0);
    src.bits()[0] = Bgra(255, 255, 0, 0);
    src.bits()[1] = Bgra(255, 0, 0, 255);
    EXPECT_TRUE(AlphaBlend(dst.dc(), -2, 0, 8, 4, src.dc(), 0, 0, 2, 1, kPerPixel));
    EXPECT_EQ(dst.At(0, 0), 0xFF0000u) << "columns -2..1 are red";
    EXPECT_EQ(dst.At(1, 3), 0xFF0000u);
    EXPECT_EQ(dst.At(2, 0), 0x0000FFu) << "columns 2..5 are blue";
    EXPECT_EQ(dst.At(5, 3), 0x0000FFu);
    EXPECT_EQ(dst.At(6, 0), 0u);
    // INT_MIN + INT_MAX is -1, so the area ends before the surface begins. Having nothing visible
    // to draw counts as success, and the clipping must cope with these extreme numbers.
    EXPECT_TRUE(AlphaBlend(dst.dc(), INT_MIN, INT_MIN, INT_MAX, INT_MAX, src.dc(), 0, 0, 2, 1, kPerPixel));
}

TEST(StretchBlt, CopiesScalesMirrorsAndClips) {
    host::Surface src(3, 2);
    // The source reads 1 2 3 in its top row and 4 5 6 below, so each expected value names the
    // pixel it came from.
    for (int i = 0; i < 6; ++i) src.bits()[i] = uint32_t(i + 1);
    {
        host::Surface dst(6, 4, 0);
        ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 3, 2, src.dc(), 0, 0, 3, 2, SRCCOPY));
        EXPECT_EQ(dst.At(0, 0), 1u);
        EXPECT_EQ(dst.At(2, 1), 6u);
        EXPECT_EQ(dst.At(3, 0), 0u);
    }
    {
        host::Surface dst(6, 4, 0);
        // Each source pixel fills a 2 x 2 block: (1, 1) still shows pixel 1, and (5, 3) shows
        // source pixel (2, 1), which is 6.
        ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 6, 4, src.dc(), 0, 0, 3, 2, SRCCOPY));
        EXPECT_EQ(dst.At(0, 0), 1u);
        EXPECT_EQ(dst.At(1, 1), 1u);
        EXPECT_EQ(dst.At(2, 0), 2u);
        EXPECT_EQ(dst.At(5, 3), 6u);
    }
    {
        // The mirror idiom: the origin on the last column, a negative width.
        host::Surface dst(3, 2, 0);
        // Width -3 from column 2 covers columns 2, 1 and 0 in that order, so source column 0 lands
        // on column 2 and the rows keep their order.
        ASSERT_TRUE(StretchBlt(dst.dc(), 2, 0, -3, 2, src.dc(), 0, 0, 3, 2, SRCCOPY));
        EXPECT_EQ(dst.At(0, 0), 3u);
        EXPECT_EQ(dst.At(2, 0), 1u);
        EXPECT_EQ(dst.At(0, 1), 6u);
    }
    {
        host::Surface dst(4, 4, 0);
        // The area covers columns -1 to 1 and rows 3 to 4. Only (0, 3) and (1, 3) are on the
        // surface, and they take source columns 1 and 2.
        ASSERT_TRUE(StretchBlt(dst.dc(), -1, 3, 3, 2, src.dc(), 0, 0, 3, 2, SRCCOPY))
            << "partly off the surface";
        EXPECT_EQ(dst.At(0, 3), 2u);
        EXPECT_EQ(dst.At(1, 3), 3u);
        EXPECT_EQ(Changed(dst, 0).top, 3);
        // Source pixels past the source surface leave the destination alone.
        ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 3, 2, src.dc(), 2, 0, 3, 2, SRCCOPY));
        // Source column 2 exists and is copied; columns 3 and 4 do not, so (1, 0) keeps the 0 it
        // was filled with.
        EXPECT_EQ(dst.At(0, 0), 3u);
        EXPECT_EQ(dst.At(1, 0), 0u);
        // Both areas lie off their surfaces and the source height is negative, yet the call
        // reports success.
        EXPECT_TRUE(StretchBlt(dst.dc(), INT_MIN, INT_MIN, INT_MAX, INT_MAX, src.dc(), INT_MIN, 0, INT_MAX,
                               -5, SRCCOPY));
    }
}

// How the reference GDI divides the pixels of a scaled blit, written down from its output for
// one row (or one column) of distinct pixels: enlargements repeat the nearest pixel, ties to the
// lower; reductions give each destination pixel a run of source pixels and, by default
// (BLACKONWHITE), draw the AND of the run. AlphaBlend keeps one pixel of each run.
enum Call { Stretch, StretchKeep, Blend };

struct StretchBltScalesRow {
    const char* what;
    int from, to;
    Call call;
    bool column, mirror;
    std::vector<uint32_t> want;
};

class StretchBltScales : public ::testing::TestWithParam<StretchBltScalesRow> {};

// Stretches a line of distinct pixels, lying or standing, and compares the complete result, so a
// wrong split shows up together with its neighbours.
TEST_P(StretchBltScales, AsTheReferenceDividesThePixels) {
    const StretchBltScalesRow& c = GetParam();
    // The list of expected pixels sets the destination length.
    const int n = int(c.want.size());
    host::Surface src(c.column ? 1 : c.from, c.column ? c.from : 1);
    // Pixel i holds i in red, 3i in green and 5i in blue, each cut to a byte. Where pixels are
    // copied rather than combined, the red byte of an expected value is the index of its source
    // pixel.
    for (int i = 0; i < c.from; ++i)
        src.bits()[i] = Bgra(255, unsigned(i), unsigned(i * 3) & 0xFF, unsigned(i * 5) & 0xFF);
    // The fill matches none of the expected pixels, so one that was never drawn cannot pass.
    host::Surface dst(c.column ? 1 : n, c.column ? n : 1, 0xDEADBEEF);
    // Mirroring starts at the last pixel and runs backwards: 25 pixels become origin 24 and length
    // -25.
    const int at = c.mirror ? n - 1 : 0, len = c.mirror ? -n : n;
    // This branch ignores the mirrored origin and length, because AlphaBlend refuses negative
    // sizes; the blended rows are all unmirrored.
    if (c.call == Blend) {
        // At full constant alpha without per-pixel alpha the result equals the source colour, so
        // only the choice of pixel is under test.
        const BLENDFUNCTION opaque{AC_SRC_OVER, 0, 255, 0};
        ASSERT_TRUE(c.column ? AlphaBlend(dst.dc(), 0, 0, 1, n, src.dc(), 0, 0, 1, c.from, opaque)
                             : AlphaBlend(dst.dc(), 0, 0, n, 1, src.dc(), 0, 0, c.from, 1, opaque));
    } else {
        // The mode belongs to the destination DC. The returned previous mode also shows that a new
        // DC starts with BLACKONWHITE.
        if (c.call == StretchKeep) {
            EXPECT_EQ(SetStretchBltMode(dst.dc(), COLORONCOLOR), BLACKONWHITE);
        }
        ASSERT_TRUE(c.column ? StretchBlt(dst.dc(), 0, at, 1, len, src.dc(), 0, 0, 1, c.from, SRCCOPY)
                             : StretchBlt(dst.dc(), at, 0, len, 1, src.dc(), 0, 0, c.from, 1, SRCCOPY));
    }
    std::vector<uint32_t> got;
    for (int i = 0; i < n; ++i) got.push_back(c.column ? dst.At(0, i) : dst.At(i, 0));
    EXPECT_EQ(got, c.want);
}

// In "23 to 16, AND" the second value joins pixels 1 and 2: 0x010305 & 0x02060A = 0x000200.
// Keeping one pixel of such a pair depends on direction: along a row it is the later one (2), down
// a column the earlier one (1). For "10 to 25 mirrored", the third pixel from the right has its
// centre at 2.5 * 10 / 25 = 1.0, exactly between pixels 0 and 1, and takes 0.
INSTANTIATE_TEST_SUITE_P(
    Sizes, StretchBltScales,
    ::testing::ValuesIn(std::vector<StretchBltScalesRow>{
        {"16 to 23", 16, 23, Stretch, false, false, {0x000000, 0x010305, 0x010305, 0x02060A, 0x03090F,
                                                     0x03090F, 0x040C14, 0x050F19, 0x050F19, 0x06121E,
                                                     0x071523, 0x071523, 0x081828, 0x091B2D, 0x0A1E32,
                                                     0x0A1E32, 0x0B2137, 0x0C243C, 0x0C243C, 0x0D2741,
                                                     0x0E2A46, 0x0E2A46, 0x0F2D4B}},
        {"10 to 25 mirrored", 10, 25, Stretch, false, true, {0x091B2D, 0x091B2D, 0x081828, 0x081828,
                                                             0x081828, 0x071523, 0x071523, 0x06121E,
                                                             0x06121E, 0x06121E, 0x050F19, 0x050F19,
                                                             0x040C14, 0x040C14, 0x040C14, 0x03090F,
                                                             0x03090F, 0x02060A, 0x02060A, 0x02060A,
                                                             0x010305, 0x010305, 0x000000, 0x000000,
                                                             0x000000}},
        {"23 to 16, AND",
         23,
         16,
         Stretch,
         false,
         false,
         {0x000000, 0x000200, 0x03090F, 0x040C10, 0x06121E, 0x001020, 0x091B2D, 0x0A0032, 0x0C243C, 0x0D2741,
          0x0E2842, 0x103050, 0x103250, 0x13395F, 0x143C60, 0x16426E}},
        {"23 to 16 mirrored column, AND",
         23,
         16,
         Stretch,
         true,
         true,
         {0x16426E, 0x143C60, 0x13395F, 0x103250, 0x103050, 0x0E2842, 0x0D2741, 0x0C243C, 0x0A0032, 0x091B2D,
          0x001020, 0x06121E, 0x040C10, 0x03090F, 0x000200, 0x000000}},
        {"64 to 20 column, AND", 64, 20, Stretch, true, false, {0x000000, 0x000800, 0x001000, 0x080030,
                                                                0x0C2040, 0x103050, 0x103840, 0x104060,
                                                                0x184080, 0x1C5090, 0x2060A0, 0x2068A0,
                                                                0x207080, 0x2800D0, 0x2C80E0, 0x3090F0,
                                                                0x309800, 0x30A000, 0x38A020, 0x3CB030}},
        {"7 to 3, AND", 7, 3, Stretch, false, false, {0x000000, 0x000000, 0x040218}},
        {"23 to 16 keeping one",
         23,
         16,
         StretchKeep,
         false,
         false,
         {0x000000, 0x02060A, 0x03090F, 0x050F19, 0x06121E, 0x081828, 0x091B2D, 0x0B2137, 0x0C243C, 0x0D2741,
          0x0F2D4B, 0x103050, 0x12365A, 0x13395F, 0x153F69, 0x16426E}},
        {"23 to 16 column keeping one",
         23,
         16,
         StretchKeep,
         true,
         false,
         {0x000000, 0x010305, 0x03090F, 0x040C14, 0x06121E, 0x071523, 0x091B2D, 0x0A1E32, 0x0C243C, 0x0D2741,
          0x0E2A46, 0x103050, 0x113355, 0x13395F, 0x143C64, 0x16426E}},
        {"23 to 16 blended",
         23,
         16,
         Blend,
         false,
         false,
         {0x000000, 0x02060A, 0x03090F, 0x050F19, 0x06121E, 0x081828, 0x091B2D, 0x0B2137, 0x0C243C, 0x0D2741,
          0x0F2D4B, 0x103050, 0x12365A, 0x13395F, 0x153F69, 0x16426E}},
        {"7 to 3 column blended", 7, 3, Blend, true, false, {0x000000, 0x02060A, 0x050F19}},
    }),
    RowName<StretchBltScalesRow>);

// A reduction in both directions ANDs (or ORs) the whole block; a block partly off the
// source surface combines the part on it.
TEST(StretchBlt, ReductionsCombineWholeBlocksByTheStretchMode) {
    host::Surface src(4, 4);
    // Pixel i is white with bit i missing, so the missing bits of a result list the pixels that
    // were ANDed into it.
    for (int i = 0; i < 16; ++i) src.bits()[i] = 0x00FFFFFFu & ~(1u << i);
    // The top left block holds pixels 0, 1, 4 and 5, whose bits make 0x33; the bottom right holds
    // 10, 11, 14 and 15, making 0xCC00. ORing a block restores every bit, hence plain white.
    // HALFTONE keeps one pixel here, 1 and 11: the right column and upper row of each block.
    const struct {
        int mode;
        uint32_t top_left, bottom_right;
    } cases[] = {
        {BLACKONWHITE, 0xFFFFFF & ~0x33u, 0xFFFFFF & ~0xCC00u},
        {WHITEONBLACK, 0xFFFFFF, 0xFFFFFF},
        {HALFTONE, 0xFFFFFF & ~0x2u, 0xFFFFFF & ~0x800u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        host::Surface dst(2, 2, 0);
        SetStretchBltMode(dst.dc(), c.mode);
        EXPECT_EQ(GetStretchBltMode(dst.dc()), c.mode);
        ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, 4, 4, SRCCOPY));
        EXPECT_EQ(dst.At(0, 0), c.top_left);
        EXPECT_EQ(dst.At(1, 1), c.bottom_right);
    }
    host::Surface dst(2, 1, 0);
    // The fresh surface is back in the default AND mode. Each destination pixel covers two source
    // columns from 2 on: columns 2 and 3 clear bits 2 and 3, while 4 and 5 do not exist.
    ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 2, 0, 4, 1, SRCCOPY));
    EXPECT_EQ(dst.At(0, 0), 0xFFFFFF & ~0xCu) << "columns 2 and 3";
    EXPECT_EQ(dst.At(1, 0), 0u) << "nothing of the source lies there";
    // A return of 0 means refusal. The refused modes must also leave the DC as it was, which the
    // last check confirms.
    EXPECT_EQ(SetStretchBltMode(dst.dc(), 0), 0);
    EXPECT_EQ(SetStretchBltMode(dst.dc(), 5), 0);
    EXPECT_EQ(SetStretchBltMode(nullptr, COLORONCOLOR), 0);
    EXPECT_EQ(GetStretchBltMode(dst.dc()), BLACKONWHITE);
}

TEST(StretchBlt, RefusesOtherOperationsAndBadDcs) {
    // Source and destination differ in every pixel, so the single check at the end would notice a
    // copy made by any of the refused calls.
    host::Surface src(2, 2, 7), dst(2, 2, 0);
    EXPECT_FALSE(StretchBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, 2, 2, 0x00EE0086 /* SRCPAINT */));
    EXPECT_FALSE(BitBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, 0x00000042 /* BLACKNESS */));
    EXPECT_FALSE(BitBlt(dst.dc(), 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(nullptr, 0, 0, 2, 2, src.dc(), 0, 0, SRCCOPY));
    HDC bare = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(BitBlt(dst.dc(), 0, 0, 2, 2, bare, 0, 0, SRCCOPY)) << "a source without a surface";
    DeleteDC(bare);
    EXPECT_TRUE(Changed(dst, 0).empty());
}

TEST(BitBlt, OverlappingCopiesOnOneSurfaceReadTheOldPixels) {
    host::Surface s(6, 1, 0);
    for (int i = 0; i < 6; ++i) s.bits()[i] = uint32_t(i + 1);
    // Copies pixels 0 to 4 one place to the right, so the row must become 1 1 2 3 4 5. Copying in
    // place from left to right would read pixels already overwritten and spread the 1 along the
    // row.
    ASSERT_TRUE(BitBlt(s.dc(), 1, 0, 5, 1, s.dc(), 0, 0, SRCCOPY));
    for (int i = 1; i < 6; ++i) EXPECT_EQ(s.At(i, 0), uint32_t(i)) << i;
}

}  // namespace

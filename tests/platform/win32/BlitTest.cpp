// StretchBlt, BitBlt and AlphaBlend.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "Pixels.h"

using namespace w32test;

namespace {

uint32_t Bgra(unsigned a, unsigned r, unsigned g, unsigned b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
unsigned Channel(uint32_t p, int shift) {
    return (p >> shift) & 0xFF;
}

const BLENDFUNCTION kPerPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

// The Windows contract, written out in real numbers: the source is premultiplied,
// dst = src * sca + dst * (1 - srcAlpha * sca), each channel clamped to 255.
double Contract(unsigned src, unsigned src_alpha, unsigned dst, unsigned sca, bool per_pixel) {
    const double k = sca / 255.0;
    const double a = per_pixel ? src_alpha / 255.0 * k : k;
    return std::min(255.0, src * k + dst * (1 - a));
}

TEST(AlphaBlend, HalfTransparentPixelsFollowTheContract) {
    const struct {
        const char* name;
        uint32_t src, dst;
        BYTE sca, format;
    } cases[] = {
        {"half red over white", Bgra(128, 128, 0, 0), 0x00FFFFFF, 255, AC_SRC_ALPHA},
        {"half red over black", Bgra(128, 128, 0, 0), 0x00000000, 255, AC_SRC_ALPHA},
        {"half grey over blue", Bgra(128, 64, 64, 64), 0x000000FF, 255, AC_SRC_ALPHA},
        {"opaque", Bgra(255, 10, 20, 30), 0x00FFFFFF, 255, AC_SRC_ALPHA},
        {"clear", Bgra(0, 0, 0, 0), 0x00123456, 255, AC_SRC_ALPHA},
        {"half constant alpha too", Bgra(128, 128, 0, 0), 0x00FFFFFF, 128, AC_SRC_ALPHA},
        {"constant alpha only", Bgra(0, 255, 0, 0), 0x000000FF, 64, 0},
        // Straight (unpremultiplied) colours brighter than their alpha saturate, never wrap.
        {"straight colour", Bgra(128, 255, 255, 255), 0x00FFFFFF, 255, AC_SRC_ALPHA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec::Surface src(1, 1, c.src), dst(1, 1, c.dst);
        const BLENDFUNCTION bf{AC_SRC_OVER, 0, c.sca, c.format};
        ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 1, 1, bf));
        const uint32_t out = dst.bits()[0];
        for (int shift : {0, 8, 16}) {
            SCOPED_TRACE(shift);
            const double want = Contract(Channel(c.src, shift), Channel(c.src, 24), Channel(c.dst, shift),
                                         c.sca, c.format == AC_SRC_ALPHA);
            EXPECT_NEAR(Channel(out, shift), want, 1.0);
        }
    }
}

TEST(AlphaBlend, RefusesWhatTheContractRefuses) {
    rec::Surface src(4, 4, Bgra(255, 255, 0, 0)), dst(8, 8, kBackground);
    const struct {
        const char* name;
        int xd, yd, wd, hd, xs, ys, ws, hs;
        BLENDFUNCTION bf;
    } cases[] = {
        {"source past its surface", 0, 0, 4, 4, 1, 0, 4, 4, kPerPixel},
        {"negative source origin", 0, 0, 4, 4, -1, 0, 4, 4, kPerPixel},
        {"negative width", 4, 0, -4, 4, 0, 0, 4, 4, kPerPixel},
        {"negative source height", 0, 0, 4, 4, 0, 4, 4, -4, kPerPixel},
        {"other blend op", 0, 0, 4, 4, 0, 0, 4, 4, BLENDFUNCTION{1, 0, 255, AC_SRC_ALPHA}},
        {"blend flags", 0, 0, 4, 4, 0, 0, 4, 4, BLENDFUNCTION{AC_SRC_OVER, 1, 255, AC_SRC_ALPHA}},
        {"unknown format", 0, 0, 4, 4, 0, 0, 4, 4, BLENDFUNCTION{AC_SRC_OVER, 0, 255, 2}},
        {"huge source", 0, 0, 4, 4, INT_MAX, INT_MAX, INT_MAX, INT_MAX, kPerPixel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(AlphaBlend(dst.dc(), c.xd, c.yd, c.wd, c.hd, src.dc(), c.xs, c.ys, c.ws, c.hs, c.bf));
    }
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 4, 4, nullptr, 0, 0, 4, 4, kPerPixel));
    EXPECT_FALSE(AlphaBlend(nullptr, 0, 0, 4, 4, src.dc(), 0, 0, 4, 4, kPerPixel));
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 4, 4, dst.dc(), 2, 2, 4, 4, kPerPixel))
        << "overlap on one surface";
    EXPECT_TRUE(Changed(dst).empty());
    EXPECT_TRUE(AlphaBlend(dst.dc(), 4, 4, 4, 4, dst.dc(), 0, 0, 4, 4, kPerPixel)) << "apart on one surface";
}

TEST(AlphaBlend, StretchesAndClipsTheDestination) {
    rec::Surface src(2, 1), dst(8, 4, 0);
    src.bits()[0] = Bgra(255, 255, 0, 0);
    src.bits()[1] = Bgra(255, 0, 0, 255);
    EXPECT_TRUE(AlphaBlend(dst.dc(), -2, 0, 8, 4, src.dc(), 0, 0, 2, 1, kPerPixel));
    EXPECT_EQ(dst.At(0, 0), 0xFF0000u) << "columns -2..1 are red";
    EXPECT_EQ(dst.At(1, 3), 0xFF0000u);
    EXPECT_EQ(dst.At(2, 0), 0x0000FFu) << "columns 2..5 are blue";
    EXPECT_EQ(dst.At(5, 3), 0x0000FFu);
    EXPECT_EQ(dst.At(6, 0), 0u);
    EXPECT_TRUE(AlphaBlend(dst.dc(), INT_MIN, INT_MIN, INT_MAX, INT_MAX, src.dc(), 0, 0, 2, 1, kPerPixel));
}

TEST(StretchBlt, CopiesScalesMirrorsAndClips) {
    rec::Surface src(3, 2);
    for (int i = 0; i < 6; ++i) src.bits()[i] = uint32_t(i + 1);
    {
        rec::Surface dst(6, 4, 0);
        ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 3, 2, src.dc(), 0, 0, 3, 2, SRCCOPY));
        EXPECT_EQ(dst.At(0, 0), 1u);
        EXPECT_EQ(dst.At(2, 1), 6u);
        EXPECT_EQ(dst.At(3, 0), 0u);
    }
    {
        rec::Surface dst(6, 4, 0);
        ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 6, 4, src.dc(), 0, 0, 3, 2, SRCCOPY));
        EXPECT_EQ(dst.At(0, 0), 1u);
        EXPECT_EQ(dst.At(1, 1), 1u);
        EXPECT_EQ(dst.At(2, 0), 2u);
        EXPECT_EQ(dst.At(5, 3), 6u);
    }
    {
        // The mirror idiom: the origin on the last column, a negative width.
        rec::Surface dst(3, 2, 0);
        ASSERT_TRUE(StretchBlt(dst.dc(), 2, 0, -3, 2, src.dc(), 0, 0, 3, 2, SRCCOPY));
        EXPECT_EQ(dst.At(0, 0), 3u);
        EXPECT_EQ(dst.At(2, 0), 1u);
        EXPECT_EQ(dst.At(0, 1), 6u);
    }
    {
        rec::Surface dst(4, 4, 0);
        ASSERT_TRUE(StretchBlt(dst.dc(), -1, 3, 3, 2, src.dc(), 0, 0, 3, 2, SRCCOPY))
            << "partly off the surface";
        EXPECT_EQ(dst.At(0, 3), 2u);
        EXPECT_EQ(dst.At(1, 3), 3u);
        EXPECT_EQ(Changed(dst, 0).top, 3);
        // Source pixels past the source surface leave the destination alone.
        ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 3, 2, src.dc(), 2, 0, 3, 2, SRCCOPY));
        EXPECT_EQ(dst.At(0, 0), 3u);
        EXPECT_EQ(dst.At(1, 0), 0u);
        EXPECT_TRUE(StretchBlt(dst.dc(), INT_MIN, INT_MIN, INT_MAX, INT_MAX, src.dc(), INT_MIN, 0, INT_MAX,
                               -5, SRCCOPY));
    }
}

TEST(StretchBlt, RefusesOtherOperationsAndBadDcs) {
    rec::Surface src(2, 2, 7), dst(2, 2, 0);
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
    rec::Surface s(6, 1, 0);
    for (int i = 0; i < 6; ++i) s.bits()[i] = uint32_t(i + 1);
    ASSERT_TRUE(BitBlt(s.dc(), 1, 0, 5, 1, s.dc(), 0, 0, SRCCOPY));
    for (int i = 1; i < 6; ++i) EXPECT_EQ(s.At(i, 0), uint32_t(i)) << i;
}

}  // namespace

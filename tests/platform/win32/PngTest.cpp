// PNG output, read back with gdk-pixbuf.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "Pixels.h"

using namespace w32test;

namespace {

TEST(Png, WritesTheSurfaceAsRgb) {
    rec::Surface s(7, 5, 0x00102030);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 128, 0));
    HGDIOBJ old = SelectObject(s.dc(), pen);
    MoveToEx(s.dc(), 0, 4, nullptr);
    LineTo(s.dc(), 7, 4);
    SelectObject(s.dc(), old);
    DeleteObject(pen);

    const std::filesystem::path path = std::filesystem::temp_directory_path() / "olvane_png_test.png";
    ASSERT_TRUE(HostWriteBitmapPng(s.bitmap(), path.c_str()));
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pb), 7);
    EXPECT_EQ(gdk_pixbuf_get_height(pb), 5);
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(pb))
        << "GDI leaves the alpha byte 0; the PNG must not be transparent";
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb);
    EXPECT_EQ(px[0], 0x10);
    EXPECT_EQ(px[1], 0x20);
    EXPECT_EQ(px[2], 0x30);
    const guchar* last = px + 4 * stride + 6 * 3;
    EXPECT_EQ(last[0], 255);
    EXPECT_EQ(last[1], 128);
    EXPECT_EQ(last[2], 0);
    g_object_unref(pb);

    ASSERT_TRUE(HostWriteDCPng(s.dc(), path.c_str()));
    std::filesystem::remove(path);
}

// Every pixel of a noisy surface comes back, so no row filter or row order is wrong.
TEST(Png, EveryPixelOfANoisySurfaceRoundTrips) {
    constexpr int kW = 97, kH = 61;
    rec::Surface s(kW, kH);
    uint32_t seed = 12345;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            seed = seed * 1664525u + 1013904223u;
            s.bits()[y * kW + x] = (y % 7 == 0) ? 0x00406080u + uint32_t(x) : (seed >> 8);
        }
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "olvane_png_noise.png";
    ASSERT_TRUE(HostWriteBitmapPng(s.bitmap(), path.c_str()));
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    std::filesystem::remove(path);
    ASSERT_NE(pb, nullptr);
    ASSERT_EQ(gdk_pixbuf_get_width(pb), kW);
    ASSERT_EQ(gdk_pixbuf_get_height(pb), kH);
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb);
    int nWrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t want = s.bits()[y * kW + x] & 0xFFFFFF;
            const guchar* p = px + y * stride + x * 3;
            nWrong += ((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]) != want;
        }
    EXPECT_EQ(nWrong, 0);
    g_object_unref(pb);
}

TEST(Png, FailsCleanly) {
    rec::Surface s(4, 4);
    EXPECT_FALSE(HostWriteBitmapPng(s.bitmap(), "/nonexistent-dir/x.png"));
    EXPECT_FALSE(HostWriteBitmapPng(s.bitmap(), nullptr));
    EXPECT_FALSE(HostWriteBitmapPng(s.bitmap(), ""));
    EXPECT_FALSE(HostWriteBitmapPng(nullptr, "/tmp/x.png"));
    EXPECT_FALSE(HostWriteBitmapPng(reinterpret_cast<HBITMAP>(GetStockObject(DC_PEN)), "/tmp/x.png"));
    HDC bare = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(HostWriteDCPng(bare, "/tmp/olvane_bare.png")) << "no surface selected";
    DeleteDC(bare);
}

}  // namespace

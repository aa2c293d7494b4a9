// The checks of a loaded 4x2 fixture (picture::Fixture), which has its own size and draws its
// colours where it is put, and of a refused file's image, which is left empty: for the shared
// suite and for each platform's files made by its own encoders.
#pragma once

#include <gtest/gtest.h>

#include "platform/win32/Pixels.h"

namespace w32test {

inline void ExpectFixtureDrawnAtItsOwnSize(const CImage& image, int scale, int tolerance) {
    ASSERT_FALSE(image.IsNull());
    EXPECT_EQ(image.GetWidth(), 4 * scale);
    EXPECT_EQ(image.GetHeight(), 2 * scale);
    host::Surface s(40 * scale, 20 * scale, kBackground);
    const int x0 = 3 * scale, y0 = 5 * scale, mid = scale / 2;
    ASSERT_TRUE(image.Draw(s.dc(), x0, y0));
    auto pixel = [&](int col, int row, uint32_t want) {
        const uint32_t got = s.At(x0 + col * scale + mid, y0 + row * scale + mid);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), tolerance)
                << "pixel " << col << "," << row;
    };
    pixel(0, 0, 0xFF0000);
    pixel(1, 0, 0x00FF00);
    pixel(2, 0, 0x0000FF);
    pixel(3, 0, 0xFFFFFF);
    pixel(1, 1, 0x000000);
    const Box b = Changed(s);
    EXPECT_EQ(b.left, x0);
    EXPECT_EQ(b.top, y0);
    EXPECT_EQ(b.right, x0 + 4 * scale - 1);
    EXPECT_EQ(b.bottom, y0 + 2 * scale - 1);
}

// An image a refused load left: empty, with nothing to draw.
inline void ExpectEmpty(const CImage& image) {
    EXPECT_TRUE(image.IsNull());
    EXPECT_EQ(image.GetWidth(), 0);
    host::Surface s(4, 4);
    EXPECT_FALSE(image.Draw(s.dc(), 0, 0));
}

}  // namespace w32test

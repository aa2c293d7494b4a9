// Coordinates on the way to the window: the virtual-to-window point mapping.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/Coordinates.h"

namespace {

TEST(ScalePoint, MapsAVirtualPointOrRefuses) {
    const POINT pt{512, 384};
    const struct {
        const char* what;
        const POINT* pIn;
        bool bOut;
        int nVirtualWidth, nVirtualHeight, nRealWidth, nRealHeight;
        bool bResult;
        POINT expected;
    } cases[] = {
        {.what = "onto 704 x 576",
         .pIn = &pt,
         .bOut = true,
         .nVirtualWidth = 1024,
         .nVirtualHeight = 768,
         .nRealWidth = 704,
         .nRealHeight = 576,
         .bResult = true,
         .expected = {352, 288}},
        {.what = "onto 100 x 100, truncated",
         .pIn = &pt,
         .bOut = true,
         .nVirtualWidth = 1024,
         .nVirtualHeight = 768,
         .nRealWidth = 100,
         .nRealHeight = 100,
         .bResult = true,
         .expected = {50, 50}},
        {.what = "negative real size",
         .pIn = &pt,
         .bOut = true,
         .nVirtualWidth = 1024,
         .nVirtualHeight = 768,
         .nRealWidth = -704,
         .nRealHeight = 576,
         .bResult = true,
         .expected = {-352, 288}},
        {.what = "null point",
         .pIn = nullptr,
         .bOut = true,
         .nVirtualWidth = 1024,
         .nVirtualHeight = 768,
         .nRealWidth = 704,
         .nRealHeight = 576,
         .bResult = false,
         .expected = {-7, -7}},
        {.what = "null output",
         .pIn = &pt,
         .bOut = false,
         .nVirtualWidth = 1024,
         .nVirtualHeight = 768,
         .nRealWidth = 704,
         .nRealHeight = 576,
         .bResult = false,
         .expected = {-7, -7}},
        {.what = "zero real width",
         .pIn = &pt,
         .bOut = true,
         .nVirtualWidth = 1024,
         .nVirtualHeight = 768,
         .nRealWidth = 0,
         .nRealHeight = 576,
         .bResult = false,
         .expected = {-7, -7}},
        {.what = "zero real height",
         .pIn = &pt,
         .bOut = true,
         .nVirtualWidth = 1024,
         .nVirtualHeight = 768,
         .nRealWidth = 704,
         .nRealHeight = 0,
         .bResult = false,
         .expected = {-7, -7}},
        {.what = "zero virtual width",
         .pIn = &pt,
         .bOut = true,
         .nVirtualWidth = 0,
         .nVirtualHeight = 768,
         .nRealWidth = 704,
         .nRealHeight = 576,
         .bResult = false,
         .expected = {-7, -7}},
        {.what = "zero virtual height",
         .pIn = &pt,
         .bOut = true,
         .nVirtualWidth = 1024,
         .nVirtualHeight = 0,
         .nRealWidth = 704,
         .nRealHeight = 576,
         .bResult = false,
         .expected = {-7, -7}},
        {.what = "result beyond 32 bits",
         .pIn = &pt,
         .bOut = true,
         .nVirtualWidth = 1,
         .nVirtualHeight = 1,
         .nRealWidth = INT32_MAX,
         .nRealHeight = INT32_MIN,
         .bResult = true,
         .expected = {INT32_MAX, INT32_MIN}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        POINT out{-7, -7};
        EXPECT_EQ(VKM::ScalePoint(c.pIn, c.nVirtualWidth, c.nVirtualHeight, c.bOut ? &out : nullptr,
                                  c.nRealWidth, c.nRealHeight),
                  c.bResult);
        EXPECT_EQ(out.x, c.expected.x);
        EXPECT_EQ(out.y, c.expected.y);
    }
}

}  // namespace

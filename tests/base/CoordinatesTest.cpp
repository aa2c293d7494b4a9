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
        {"onto 704 x 576", &pt, true, 1024, 768, 704, 576, true, {352, 288}},
        {"onto 100 x 100, truncated", &pt, true, 1024, 768, 100, 100, true, {50, 50}},
        {"negative real size", &pt, true, 1024, 768, -704, 576, true, {-352, 288}},
        {"null point", nullptr, true, 1024, 768, 704, 576, false, {-7, -7}},
        {"null output", &pt, false, 1024, 768, 704, 576, false, {-7, -7}},
        {"zero real width", &pt, true, 1024, 768, 0, 576, false, {-7, -7}},
        {"zero real height", &pt, true, 1024, 768, 704, 0, false, {-7, -7}},
        {"zero virtual width", &pt, true, 0, 768, 704, 576, false, {-7, -7}},
        {"zero virtual height", &pt, true, 1024, 0, 704, 576, false, {-7, -7}},
        {"result beyond 32 bits", &pt, true, 1, 1, INT32_MAX, INT32_MIN, true, {INT32_MAX, INT32_MIN}},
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

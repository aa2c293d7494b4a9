// Coordinates on the way to the window: the virtual-to-window point mapping.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/Coordinates.h"

namespace {

struct Size {
    int nWidth, nHeight;
};

// Each axis is scaled on its own by real size over virtual size: 512 * 704 / 1024 gives x = 352
// and 384 * 576 / 768 gives y = 288. A negative real size is accepted and flips the sign. With a 1
// x 1 virtual size the products go far beyond 32 bits, and the result must stop at INT32_MAX or
// INT32_MIN instead of wrapping.
TEST(ScalePoint, MapsAVirtualPoint) {
    const POINT pt{512, 384};
    const struct {
        const char* what;
        Size from, to;
        POINT expected;
    } cases[] = {
        {.what = "onto 704 x 576", .from = {1024, 768}, .to = {704, 576}, .expected = {352, 288}},
        {.what = "onto 100 x 100, truncated", .from = {1024, 768}, .to = {100, 100}, .expected = {50, 50}},
        {.what = "negative real size", .from = {1024, 768}, .to = {-704, 576}, .expected = {-352, 288}},
        {.what = "result beyond 32 bits",
         .from = {1, 1},
         .to = {INT32_MAX, INT32_MIN},
         .expected = {INT32_MAX, INT32_MIN}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects -7, so a coordinate left unwritten fails the comparison.
        POINT out{-7, -7};
        EXPECT_TRUE(VKM::ScalePoint(&pt, c.from.nWidth, c.from.nHeight, &out, c.to.nWidth, c.to.nHeight));
        EXPECT_EQ(out.x, c.expected.x);
        EXPECT_EQ(out.y, c.expected.y);
    }
}

// A refusal answers false and leaves the output as it was.
TEST(ScalePoint, RefusesWithoutTouchingTheOutput) {
    const POINT pt{512, 384};
    const struct {
        const char* what;
        const POINT* pIn;
        // False passes a null output; the -7 checks then hold trivially, and only the return value
        // counts.
        bool bOut;
        Size from, to;
    } cases[] = {
        {.what = "null point", .pIn = nullptr, .bOut = true, .from = {1024, 768}, .to = {704, 576}},
        {.what = "null output", .pIn = &pt, .bOut = false, .from = {1024, 768}, .to = {704, 576}},
        {.what = "zero real width", .pIn = &pt, .bOut = true, .from = {1024, 768}, .to = {0, 576}},
        {.what = "zero real height", .pIn = &pt, .bOut = true, .from = {1024, 768}, .to = {704, 0}},
        {.what = "zero virtual width", .pIn = &pt, .bOut = true, .from = {0, 768}, .to = {704, 576}},
        {.what = "zero virtual height", .pIn = &pt, .bOut = true, .from = {1024, 0}, .to = {704, 576}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        POINT out{-7, -7};
        EXPECT_FALSE(VKM::ScalePoint(c.pIn, c.from.nWidth, c.from.nHeight, c.bOut ? &out : nullptr,
                                     c.to.nWidth, c.to.nHeight));
        EXPECT_EQ(out.x, -7);
        EXPECT_EQ(out.y, -7);
    }
}

}  // namespace

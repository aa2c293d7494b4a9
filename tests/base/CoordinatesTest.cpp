// Coordinates on the way to the window: the virtual-to-window point mapping.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/Coordinates.h"
#include "support/NamedRows.h"

namespace {

// A width and height pair, used for the virtual size a point is given in and for the real size it
// is mapped onto.
struct Size {
    int nWidth, nHeight;
};

// The middle of the 1024 x 768 virtual size, so a mapped point is half the real size: 512 * 704 /
// 1024 = 352 and 384 * 576 / 768 = 288.
const POINT kPoint{512, 384};

struct MapCase {
    const char* what;
    Size from, to;
    POINT expected;
};

// In the last row 512 * INT32_MAX and 384 * INT32_MIN do not fit 32 bits, and the expected result
// stops at the limit of the same sign.
const MapCase kMaps[] = {
    {.what = "onto 704 x 576", .from = {1024, 768}, .to = {704, 576}, .expected = {352, 288}},
    {.what = "onto 100 x 100, truncated", .from = {1024, 768}, .to = {100, 100}, .expected = {50, 50}},
    {.what = "negative real size", .from = {1024, 768}, .to = {-704, 576}, .expected = {-352, 288}},
    {.what = "result beyond 32 bits",
     .from = {1, 1},
     .to = {INT32_MAX, INT32_MIN},
     .expected = {INT32_MAX, INT32_MIN}},
};

class ScalePointMaps : public ::testing::TestWithParam<MapCase> {};

TEST_P(ScalePointMaps, AVirtualPoint) {
    const MapCase& c = GetParam();
    // No row expects -7, so an output that was never written fails the comparison.
    POINT out{-7, -7};
    EXPECT_TRUE(VKM::ScalePoint(&kPoint, c.from.nWidth, c.from.nHeight, &out, c.to.nWidth, c.to.nHeight));
    EXPECT_EQ(out.x, c.expected.x);
    EXPECT_EQ(out.y, c.expected.y);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScalePointMaps, ::testing::ValuesIn(kMaps), RowName<MapCase>);

struct RefusalCase {
    const char* what;
    const POINT* pIn;
    // False passes a null output pointer in place of the local point.
    bool bOut;
    Size from, to;
};

// Each row spoils one argument and keeps the others valid, so a refusal can be tied to that
// argument.
const RefusalCase kRefusals[] = {
    {.what = "null point", .pIn = nullptr, .bOut = true, .from = {1024, 768}, .to = {704, 576}},
    {.what = "null output", .pIn = &kPoint, .bOut = false, .from = {1024, 768}, .to = {704, 576}},
    {.what = "zero real width", .pIn = &kPoint, .bOut = true, .from = {1024, 768}, .to = {0, 576}},
    {.what = "zero real height", .pIn = &kPoint, .bOut = true, .from = {1024, 768}, .to = {704, 0}},
    {.what = "zero virtual width", .pIn = &kPoint, .bOut = true, .from = {0, 768}, .to = {704, 576}},
    {.what = "zero virtual height", .pIn = &kPoint, .bOut = true, .from = {1024, 0}, .to = {704, 576}},
};

class ScalePointRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ScalePointRefuses, WithoutTouchingTheOutput) {
    const RefusalCase& c = GetParam();
    POINT out{-7, -7};
    EXPECT_FALSE(VKM::ScalePoint(c.pIn, c.from.nWidth, c.from.nHeight, c.bOut ? &out : nullptr, c.to.nWidth,
                                 c.to.nHeight));
    // Both coordinates must keep their starting value, so a half-written point fails too.
    EXPECT_EQ(out.x, -7);
    EXPECT_EQ(out.y, -7);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScalePointRefuses, ::testing::ValuesIn(kRefusals), RowName<RefusalCase>);

}  // namespace

// GetObject for bitmaps: how a memory DC's surface is sized.
#include <gtest/gtest.h>

#include "host/Surface.h"

namespace {

// The tests ask GetObject about a handle and check both the BITMAP it fills and the count it
// returns: the structure's size on success or when no buffer is given, and 0 on refusal. Handles
// come from a surface, from a fresh memory DC, or are deliberately unsuitable.
TEST(GetObject, DescribesTheBitmapSelectedIntoADc) {
    host::Surface s(37, 21);
    HGDIOBJ bitmap = GetCurrentObject(s.dc(), OBJ_BITMAP);
    ASSERT_EQ(bitmap, HGDIOBJ(s.bitmap()));
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof(bm), &bm), int(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmWidth, 37);
    EXPECT_EQ(bm.bmHeight, 21);  // positive for a top-down section too
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bm.bmWidthBytes, 37 * 4);
    // The pointer leads to the surface's own pixels, not to a copy.
    EXPECT_EQ(bm.bmBits, s.bits());
    BITMAP viaA{};
    EXPECT_EQ(GetObjectA(bitmap, sizeof(viaA), &viaA), int(sizeof(BITMAP)));
    EXPECT_EQ(viaA.bmWidth, 37);
}

TEST(GetObject, AFreshDcHoldsAOnePixelMonochromeBitmap) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof(bm), &bm), int(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // This bitmap is no DIB section, so there is no pixel memory to point at.
    EXPECT_EQ(bm.bmBits, nullptr);
    DeleteDC(dc);
}

TEST(GetObject, RefusesSmallBuffersAndOtherHandles) {
    host::Surface s(4, 4);
    BITMAP bm{};
    // A marker value: still finding 99 later shows that the refused calls wrote nothing.
    bm.bmWidth = 99;
    EXPECT_EQ(GetObjectW(s.bitmap(), sizeof(bm), nullptr), int(sizeof(BITMAP)));  // the size needed
    EXPECT_EQ(GetObjectW(s.bitmap(), sizeof(bm) - 1, &bm), 0);
    EXPECT_EQ(bm.bmWidth, 99);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    EXPECT_EQ(GetObjectW(pen, sizeof(bm), &bm), 0);
    EXPECT_EQ(GetObjectW(nullptr, sizeof(bm), &bm), 0);
    EXPECT_EQ(GetObjectW(reinterpret_cast<HGDIOBJ>(uintptr_t(0x7654321)), sizeof(bm), &bm), 0);
    EXPECT_EQ(bm.bmWidth, 99);
    DeleteObject(pen);
}

}  // namespace

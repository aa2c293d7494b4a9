// Host surfaces: bitmaps over the caller's memory, as a video frame is drawn on in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/Surface.h"
#include "support/NamedRows.h"

namespace {

constexpr uint32_t kPad = 0xA5A5A5A5u;  // the bytes between rows, which no drawing may touch

// Draws lines, a wide pen, an ellipse, a fill and text, the calls an overlay makes.
void DrawSample(HDC dc) {
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, -5, 2, nullptr);
    LineTo(dc, 60, 30);  // runs off the left and right edges
    Ellipse(dc, 10, 5, 40, 28);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    RECT rc{2, 20, 20, 40};  // runs off the bottom edge
    HBRUSH brush = CreateSolidBrush(RGB(0, 200, 0));
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutW(dc, 8, 8, u"Gate", 4);
}

TEST(HostBitmap, DrawsOnTheCallersRowsAsOnADibSectionAndLeavesThePaddingAlone) {
    struct Case {
        int width, height, strideBytes;
    };
    for (const Case& c : {Case{50, 30, 50 * 4}, Case{50, 30, 64 * 4}, Case{12, 8, 13 * 4}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " stride " << c.strideBytes);
        const int stride = c.strideBytes / 4;
        std::vector<uint32_t> memory(size_t(stride) * c.height, kPad);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) memory[size_t(y) * stride + x] = 0x00203040u;
        host::Surface reference(c.width, c.height, 0x00203040u);

        HBITMAP hbm = HostCreateBitmapOnMemory(memory.data(), c.width, c.height, c.strideBytes);
        ASSERT_NE(hbm, nullptr);
        BITMAP info{};
        ASSERT_EQ(GetObjectW(hbm, sizeof(info), &info), int(sizeof(BITMAP)));
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmHeight, c.height);
        EXPECT_EQ(info.bmWidthBytes, c.strideBytes);
        EXPECT_EQ(info.bmBits, memory.data());

        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, hbm);
        ASSERT_NE(old, nullptr);
        DrawSample(dc);
        DrawSample(reference.dc());

        int differing = 0, drawn = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < stride; ++x) {
                const uint32_t got = memory[size_t(y) * stride + x];
                if (x >= c.width) {
                    EXPECT_EQ(got, kPad) << "padding at " << x << "," << y;
                    continue;
                }
                differing += (got & 0x00FFFFFFu) != reference.At(x, y);
                drawn += (got & 0x00FFFFFFu) != 0x00203040u;
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(drawn, 0);

        // The surface is a blit source too, copied row by row through its stride.
        host::Surface copy(c.width, c.height);
        ASSERT_TRUE(StretchBlt(copy.dc(), 0, 0, c.width, c.height, dc, 0, 0, c.width, c.height, SRCCOPY));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) ASSERT_EQ(copy.At(x, y), reference.At(x, y)) << x << "," << y;

        SelectObject(dc, old);
        DeleteDC(dc);
        // Deleting the bitmap leaves the caller's memory to the caller (a free here would be a
        // double free under the sanitizers when the vector goes).
        EXPECT_TRUE(DeleteObject(hbm));
        EXPECT_EQ(GetObjectW(hbm, sizeof(info), &info), 0);
    }
}

// Memory the refused bitmaps would have drawn on.
alignas(4) uint8_t g_memory[64 * 4 + 4];

struct HostBitmapRefusesRow {
    const char* what;
    void* bits;
    int width, height, strideBytes;
    DWORD error;
};

class HostBitmapRefuses : public ::testing::TestWithParam<HostBitmapRefusesRow> {};

TEST_P(HostBitmapRefuses, MemoryItCannotAddressAsRowsOfPixels) {
    const HostBitmapRefusesRow& c = GetParam();
    SetLastError(0);
    EXPECT_EQ(HostCreateBitmapOnMemory(c.bits, c.width, c.height, c.strideBytes), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Memory, HostBitmapRefuses,
    ::testing::ValuesIn(std::vector<HostBitmapRefusesRow>{
        {"null memory", nullptr, 4, 4, 16, ERROR_INVALID_PARAMETER},
        {"misaligned memory", g_memory + 1, 4, 4, 16, ERROR_INVALID_PARAMETER},
        {"zero width", g_memory, 0, 4, 16, ERROR_INVALID_PARAMETER},
        {"negative height", g_memory, 4, -4, 16, ERROR_INVALID_PARAMETER},
        {"stride shorter than a row", g_memory, 4, 4, 12, ERROR_INVALID_PARAMETER},
        {"stride not whole pixels", g_memory, 4, 4, 18, ERROR_INVALID_PARAMETER},
        {"negative stride", g_memory, 4, 4, -16, ERROR_INVALID_PARAMETER},
        {"row larger than int bytes", g_memory, 1 << 30, 1, 1 << 30, ERROR_INVALID_PARAMETER},
        {"too many pixels", g_memory, 1 << 15, 1 << 15, 1 << 17, ERROR_NOT_ENOUGH_MEMORY},
    }),
    RowName<HostBitmapRefusesRow>);

}  // namespace

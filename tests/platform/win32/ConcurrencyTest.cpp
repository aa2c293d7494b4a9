// Several threads drawing and creating objects at once, as players and clients do.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Pixels.h"

using namespace w32test;

namespace {

// One frame of labels and outlines, creating and deleting every object as the overlay
// elements do.
void DrawFrame(HDC dc, int seed) {
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, GetStockObject(DC_PEN));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    for (int i = 0; i < 6; ++i) {
        LOGFONTW lf{};
        lf.lfHeight = 10 + (seed + i) % 4 * 5;
        lf.lfWidth = lf.lfHeight * 2 / 5;
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old_font = SelectObject(dc, font);
        SetTextColor(dc, RGB(255, i * 40, 0));
        TextOutW(dc, 5 + i * 20, 5 + i * 12, u"人数≈42 ok", 8);
        SelectObject(dc, old_font);
        DeleteObject(font);
        HPEN pen = CreatePen(PS_SOLID, 1 + i % 3 * 2, RGB(0, 255, i * 40));
        HGDIOBJ old_pen = SelectObject(dc, pen);
        MoveToEx(dc, i * 10, 90, nullptr);
        LineTo(dc, 150 - i * 10, 20);
        Ellipse(dc, 100 + i, 60, 110 + i, 70);
        SelectObject(dc, old_pen);
        DeleteObject(pen);
    }
}

TEST(Concurrency, ThreadsDrawingAndCreatingObjectsAgreeWithASingleThread) {
    const int pens = HostGetLiveObjectCount(GdiCreateKind::Pen),
              fonts = HostGetLiveObjectCount(GdiCreateKind::Font);
    constexpr int kThreads = 4, kFrames = 30;
    std::vector<std::vector<uint32_t>> expected;
    for (int t = 0; t < kThreads; ++t) {
        host::Surface s(160, 100, kBackground);
        for (int f = 0; f < kFrames; ++f) DrawFrame(s.dc(), t + f);
        expected.emplace_back(s.bits(), s.bits() + 160 * 100);
    }

    std::atomic<bool> stop{false};
    std::vector<std::vector<uint32_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &got] {
            host::Surface s(160, 100, kBackground);
            for (int f = 0; f < kFrames; ++f) DrawFrame(s.dc(), t + f);
            got[size_t(t)].assign(s.bits(), s.bits() + 160 * 100);
        });
    // A client thread churning objects and windows, and poking at handles that die under it.
    std::thread churn([&stop] {
        while (!stop.load()) {
            HPEN pen = CreatePen(PS_SOLID, 3, 0);
            LOGFONTW lf{};
            lf.lfHeight = 17;
            HFONT font = CreateFontIndirectW(&lf);
            HWND wnd = HostCreateWindow(704, 576);
            RECT r;
            GetWindowRect(wnd, &r);
            HostResizeWindow(wnd, 352, 288);
            DeleteObject(pen);
            DeleteObject(font);
            HostDestroyWindow(wnd);
            EXPECT_FALSE(DeleteObject(pen));
            HDC dc = CreateCompatibleDC(nullptr);
            EXPECT_EQ(SelectObject(dc, pen), nullptr);
            DeleteDC(dc);
        }
    });
    for (std::thread& th : threads) th.join();
    stop.store(true);
    churn.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[size_t(t)], expected[size_t(t)]) << "thread " << t;
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), pens);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Font), fonts);
}

// A DC deleted while another thread draws on it: the drawing fails or completes, never
// touches freed memory.
TEST(Concurrency, DeletingADcWhileAnotherThreadDrawsOnIt) {
    for (int round = 0; round < 20; ++round) {
        BITMAPINFO bmi{};
        bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, -64, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP bm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bm);
        std::thread drawer([dc] {
            for (int i = 0; i < 200; ++i) {
                MoveToEx(dc, 0, i % 64, nullptr);
                LineTo(dc, 63, 63 - i % 64);
                TextOutW(dc, 1, 1, u"x", 1);
            }
        });
        std::this_thread::yield();
        EXPECT_TRUE(DeleteDC(dc));
        drawer.join();
        EXPECT_TRUE(DeleteObject(bm)) << "the DC gave its bitmap back";
    }
}

// A bitmap deleted on one thread while another selects it and lets it go again: the deletion
// waits for the last selection or happens at once, and either way the bitmap goes, never left
// waiting with no DC holding it.
TEST(Concurrency, DeletingABitmapWhileAnotherThreadSelectsIt) {
    const int bitmaps = HostGetLiveObjectCount(GdiCreateKind::Bitmap);
    HDC dc = CreateCompatibleDC(nullptr);
    for (int round = 0; round < 300; ++round) {
        void* bits = nullptr;
        HBITMAP bm = HostCreateTopDownDib(dc, 4, 4, &bits);
        ASSERT_NE(bm, nullptr);
        std::atomic<bool> go{false};
        std::thread selector([dc, bm, &go] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < 50; ++i) {
                HGDIOBJ old = SelectObject(dc, bm);
                if (!old) break;  // deleted
                SelectObject(dc, old);
            }
        });
        go.store(true);
        for (int i = 0; i < round % 7; ++i) std::this_thread::yield();
        EXPECT_TRUE(DeleteObject(bm));
        selector.join();
        EXPECT_EQ(GetObjectType(bm), 0u) << "round " << round;
    }
    DeleteDC(dc);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Bitmap), bitmaps);
}

}  // namespace

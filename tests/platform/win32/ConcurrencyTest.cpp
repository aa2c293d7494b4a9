// Several threads drawing and creating objects at once, as players and clients do.
#include <gtest/gtest.h>

#include <algorithm>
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
        // Heights cycle through 10, 15, 20 and 25 with widths of 4, 6, 8 and 10: seed 1 with i = 2
        // gives 10 + 3 * 5 = 25 and a width of 10. Neighbouring seeds start elsewhere in the
        // cycle, so threads ask for the same few sizes in a different order.
        lf.lfHeight = 10 + (seed + i) % 4 * 5;
        lf.lfWidth = lf.lfHeight * 2 / 5;
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old_font = SelectObject(dc, font);
        SetTextColor(dc, RGB(255, i * 40, 0));
        // The count is in UTF-16 units, and the string has eight of them.
        TextOutW(dc, 5 + i * 20, 5 + i * 12, u"人数≈42 ok", 8);
        // The old font goes back first, because GDI does not delete an object still selected into
        // a DC. The pen below follows the same order.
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
        // The yield only invites the drawer to start. The deletion may land before, during or
        // after its drawing, hence the repeated rounds and the unchecked results of its calls.
        std::this_thread::yield();
        EXPECT_TRUE(DeleteDC(dc));
        // The drawer must end before the bitmap goes, since its calls may still be writing to
        // those pixels.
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

// A pen's colour follows from its width, so a copy made of two pens' parts shows.
COLORREF ColorOfWidth(int width) {
    return RGB(width % 256, width / 256, 0x5A);
}

// A pen selected on one thread while another deletes it and makes the next pen in its slot:
// the DC gets the whole pen or none of it, never a mix of the two.
TEST(Concurrency, APenSelectedWhileItsSlotIsReusedIsCopiedWholeOrNotAtAll) {
    std::atomic<HPEN> current{CreatePen(PS_SOLID, 1, ColorOfWidth(1))};
    std::atomic<bool> stop{false};
    std::thread maker([&] {
        for (int i = 0; !stop.load(); ++i) {
            const int width = 1 + i % 997;
            HPEN next = CreatePen(PS_SOLID, width, ColorOfWidth(width));
            DeleteObject(current.exchange(next));
        }
    });
    std::atomic<int> selected{0}, mixed{0};
    auto select_current = [&] {
        HDC dc = CreateCompatibleDC(nullptr);
        HostEnableDrawLog(dc, true);
        for (int i = 0; i < 100000 && mixed.load() == 0; ++i) {
            HGDIOBJ old = SelectObject(dc, current.load());
            if (old) {
                selected.fetch_add(1);
                const std::vector<DrawLogEntry> log = HostGetDrawLog(dc);
                if (log.empty() || log.back().penColor != ColorOfWidth(log.back().penWidth))
                    mixed.fetch_add(1);
                SelectObject(dc, old);
            }
            HostClearDrawLog(dc);
        }
        DeleteDC(dc);
    };
    std::vector<std::thread> selectors;
    for (int t = 0; t < 3; ++t) selectors.emplace_back(select_current);
    for (std::thread& th : selectors) th.join();
    stop.store(true);
    maker.join();
    DeleteObject(current.load());
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GT(selected.load(), 0) << "no selection got through: nothing was checked";
}

// Two threads deleting the same pens at once, starting together at the same pen: each is
// deleted once, and its slot goes back once, so the pens made afterwards are all live and all
// different.
TEST(Concurrency, APenDeletedOnTwoThreadsAtOnceIsDeletedOnce) {
    const int pens = HostGetLiveObjectCount(GdiCreateKind::Pen);
    constexpr int kRounds = 100, kPens = 1000;
    std::vector<HPEN> made(kPens);
    std::vector<std::atomic<int>> deleted(kPens);
    std::atomic<int> ready{0};
    int twice = 0, never = 0;
    auto remove_all = [&](int round) {
        ready.fetch_add(1);
        while (ready.load() < 2 * (round + 1)) {
        }
        for (int i = 0; i < kPens; ++i)
            if (DeleteObject(made[size_t(i)])) deleted[size_t(i)].fetch_add(1);
    };
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kPens; ++i) {
            made[size_t(i)] = CreatePen(PS_SOLID, 1, 0);
            deleted[size_t(i)].store(0);
        }
        std::thread other(remove_all, round);
        remove_all(round);
        other.join();
        for (const std::atomic<int>& d : deleted) {
            twice += d.load() > 1;
            never += d.load() == 0;
        }
    }
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(never, 0);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), pens);

    std::vector<HPEN> again(4 * kPens);
    for (HPEN& p : again) p = CreatePen(PS_SOLID, 2, 0);
    int dead = 0;
    for (HPEN p : again) dead += GetObjectType(p) != OBJ_PEN;
    std::vector<HPEN> sorted = again;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(dead, 0) << "a slot handed out twice leaves the first of its pens dead";
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (HPEN p : again) DeleteObject(p);
}

// Threads taking turns on one DC, among them the thread that used it first: every call sees
// the state the one before it left, so the positions the calls of MoveToEx answer are those the
// others set, each once.
TEST(Concurrency, ThreadsSharingADcSeeEachOthersCallsWhole) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(MoveToEx(dc, 0, 0, nullptr));
    constexpr int kThreads = 3, kMoves = 50000;
    std::vector<std::vector<POINT>> answered(kThreads);
    std::atomic<int> ready{0};
    auto move = [dc, &answered, &ready](int t) {
        ready.fetch_add(1);
        while (ready.load() < kThreads) {
        }
        for (int i = 1; i <= kMoves; ++i) {
            POINT prev{-1, -1};
            MoveToEx(dc, i, t + 1, &prev);
            answered[size_t(t)].push_back(prev);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < kThreads; ++t) threads.emplace_back(move, t);
    move(0);
    for (std::thread& th : threads) th.join();
    POINT last{};
    ASSERT_TRUE(GetCurrentPositionEx(dc, &last));
    std::vector<std::pair<long, long>> seen{{last.x, last.y}}, set{{0, 0}};
    for (int t = 0; t < kThreads; ++t) {
        for (const POINT& p : answered[size_t(t)]) seen.emplace_back(p.x, p.y);
        for (int i = 1; i <= kMoves; ++i) set.emplace_back(i, t + 1);
    }
    std::sort(seen.begin(), seen.end());
    std::sort(set.begin(), set.end());
    ASSERT_EQ(seen.size(), set.size());
    size_t differ = 0;
    for (size_t i = 0; i < seen.size(); ++i) differ += seen[i] != set[i];
    EXPECT_EQ(differ, 0u) << "positions answered that were never set, or twice";
    DeleteDC(dc);
}

}  // namespace

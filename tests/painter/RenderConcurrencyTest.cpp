// Element feeds on the client's thread against frames on the player's thread: each port gets
// exactly one element of each kind, and the last data set is what the elements hold.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "overlay/CCircleOverlay.h"
#include "overlay/CImageOverlay.h"
#include "overlay/CPolylineOverlay.h"
#include "overlay/CTextLineOverlay.h"
#include "painter/RenderFixture.h"

namespace {

// Each round opens a new port and races two threads over it: one draws frames through both draw
// callbacks, the other sets and enables overlays through the component. Both spin on bGo, so
// neither gets a head start while the other thread is being created. The elements are checked only
// after both threads are joined, and the expected values follow from the last pass of the feed
// loop, i = 99.
constexpr int kRounds = 40;
constexpr int kFramesPerRound = 100;

class RenderConcurrency : public rec::RenderFixture {
protected:
    // The base constructor runs first and turns the log on, so this call has the last word.
    // Otherwise 40 * 100 = 4000 frames would pile up their GDI calls in it.
    RenderConcurrency() { HostEnableDrawLog(surface.dc(), false); }
};

TEST_F(RenderConcurrency, FeedsAgainstFramesMakeOneElementOfEachKindAndLoseNothing) {
    rec::TempDir icons("concurrency");
    ASSERT_TRUE(rec::WriteSolidBmp(icons.File("i.bmp"), 30, 30, 0x2040FF));
    const std::vector<std::string> vecPaths(6, icons.File("i.bmp"));

    for (int nRound = 0; nRound < kRounds; ++nRound) {
        SCOPED_TRACE(nRound);
        // A fresh port each round, so that the creations race again.
        const int nPort = 100 + nRound;
        ASSERT_EQ(component.OpenPort(nPort, hWnd, &player, 0), 0);
        VKM::CIvsPaint* pPort = component.GetPortContext(nPort)->pPaint;
        std::atomic<bool> bGo{false};
        // A plain pointer is enough: only the feed thread writes it, and it is read after that
        // thread is joined.
        VKM::CTextLineOverlay* pSeenByFeeds = nullptr;

        std::thread frames([&] {
            while (!bGo) std::this_thread::yield();
            for (int i = 0; i < kFramesPerRound; ++i) {
                // Odd passes take the plain callback and even ones the typed callback, 50 of each
                // in a round.
                if (i % 2)
                    VKM::Callbacks::DrawCallback(nPort, surface.dc(), pUser());
                else
                    VKM::Callbacks::DrawCallbackEx(nPort, 16, surface.dc(), pUser());
            }
        });
        std::thread feeds([&] {
            while (!bGo) std::this_thread::yield();
            for (int i = 0; i < kFramesPerRound; ++i) {
                VKM::TextInfo text;
                text.nX = i;
                text.strText = W32_WIDE("t") + WSTRING(1, static_cast<WCHAR>(W32_WIDE('0') + i % 10));
                text.bShow = true;
                component.SetTextOverlay(nPort, &text);
                component.EnableTextOverlay(nPort, true);
                // By now the element exists, whether a frame or a feed created it. If the losing
                // side of that race replaced it later, the pointer read after the join would
                // differ from this one.
                if (i == 0) pSeenByFeeds = pPort->Elements().TextLine();
                component.SetTextOverlay(nPort, &text);
                component.EnableLineOverlay(nPort, true);
                // The count runs through 0, 1, 2, 3, so frames also meet a list that has just
                // become empty or has just grown.
                std::vector<VKM::LineInfo> vecLines(static_cast<size_t>(i % 4));
                for (auto& line : vecLines) line.vecPoints = {{i, 0}, {i, 50}, {i + 20, 50}};
                component.SetLineOverlay(nPort, &vecLines);
                component.EnablePolylineOverlay(nPort, true);
                std::vector<VKM::PolylineInfo> vecPoly(static_cast<size_t>(i % 3));
                for (auto& poly : vecPoly) poly.vecPoints = {{0, i}, {50, i}};
                // Even passes fill m_vecPolylinesEx and odd ones m_vecPolylines, so the two lists
                // end with data from different passes.
                component.SetPolylineOverlay(nPort, &vecPoly, i % 2 == 0);
                // Switched off at every fifth pass, while the data is set regardless. Pass 99
                // leaves it on, as 99 % 5 is 4.
                component.EnableCircleOverlay(nPort, i % 5 != 0);
                component.SetCircleOverlay(nPort, &text);
                component.SetImageOverlay(nPort, &vecPaths);
                std::vector<VKM::ImageInfo> vecImages(static_cast<size_t>(i % 2));
                for (auto& image : vecImages) image.bShow = true, image.nX = i, image.nY = i;
                component.UpdateImageOverlay(nPort, &vecImages);
            }
        });
        bGo = true;
        frames.join();
        feeds.join();

        const int nLast = kFramesPerRound - 1;
        VKM::CTextLineOverlay* pTextLine = pPort->Elements().TextLine();
        ASSERT_NE(pTextLine, nullptr);
        EXPECT_EQ(pTextLine, pSeenByFeeds);
        EXPECT_TRUE(pTextLine->m_bShowText);
        EXPECT_TRUE(pTextLine->m_bShowLines);
        EXPECT_EQ(pTextLine->m_stuText.nX, nLast);
        EXPECT_EQ(pTextLine->m_vecLines.size(), static_cast<size_t>(nLast % 4));
        ASSERT_NE(pPort->Elements().Polyline(), nullptr);
        // Pass 99 is odd and wrote this list last, with 99 % 3 = 0 entries. The other list was
        // last written by pass 98, with 98 % 3 = 2.
        EXPECT_EQ(pPort->Elements().Polyline()->m_vecPolylines.size(), static_cast<size_t>(nLast % 3));
        EXPECT_EQ(pPort->Elements().Polyline()->m_vecPolylinesEx.size(),
                  static_cast<size_t>((nLast - 1) % 3));
        ASSERT_NE(pPort->Elements().Circle(), nullptr);
        EXPECT_EQ(pPort->Elements().Circle()->m_stuText.nX, nLast);
        ASSERT_NE(pPort->Elements().Image(), nullptr);
        EXPECT_EQ(pPort->Elements().Image()->m_vecImages.size(), static_cast<size_t>(nLast % 2));
        // Comes after the checks, because pPort and the elements were reached through this port's
        // context.
        component.ClosePort(nPort);
    }
    // The player's frames drew, and no GDI object was left behind.
    EXPECT_EQ(rec::CallsNamed("DrawFrame").size(), static_cast<size_t>(kRounds * kFramesPerRound));
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), 0);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Font), 0);
}

}  // namespace

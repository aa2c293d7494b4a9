// The draw callbacks and the painter's render pass: the engine's part of the frame, the order
// of the elements, their window size and fallback, and the end of the pass.
#include <gtest/gtest.h>

#include "overlay/CCircleOverlay.h"
#include "overlay/CImageOverlay.h"
#include "overlay/CInfoTextOverlay.h"
#include "overlay/CPolylineOverlay.h"
#include "overlay/CTextLineOverlay.h"
#include "painter/RenderFixture.h"

namespace {

using rec::RenderFixture;

// Every element fed with something visible, the info-text element created directly.
class FedPort : public RenderFixture {
protected:
    // The elements lie well apart, so that a test can probe one pixel or small box and know which
    // element painted it.
    FedPort() {
        pPaint->Elements().CreateInfoText();
        component.EnablePolylineOverlay(kPort, true);
        VKM::PolylineInfo poly;
        poly.clrLine = RGB(255, 0, 255);
        poly.vecPoints = {{10, 300}, {600, 300}};
        const std::vector<VKM::PolylineInfo> vecPoly{poly};
        // The list set with false, at y = 300, is the one the plain callback draws. The one set
        // with true, at y = 310, belongs to the typed callback.
        component.SetPolylineOverlay(kPort, &vecPoly, false);
        poly.vecPoints = {{10, 310}, {600, 310}};
        const std::vector<VKM::PolylineInfo> vecPolyEx{poly};
        component.SetPolylineOverlay(kPort, &vecPolyEx, true);

        component.EnableTextOverlay(kPort, true);
        component.EnableLineOverlay(kPort, true);
        VKM::TextInfo text{.nX = 300,
                           .nY = 100,
                           .nFontSize = 5,
                           .strText = W32_WIDE("text"),
                           .clrText = RGB(255, 255, 255),
                           .bShow = true};
        component.SetTextOverlay(kPort, &text);
        VKM::LineInfo line;
        line.clrLine = RGB(0, 255, 0);
        // Only three points are given; the side from (150, 450) back to (100, 400) is left to the
        // element to close.
        line.vecPoints = {{100, 400}, {200, 400}, {150, 450}};
        line.strText = W32_WIDE("zone");
        const std::vector<VKM::LineInfo> vecLines{line};
        component.SetLineOverlay(kPort, &vecLines);

        component.EnableCircleOverlay(kPort, true);
        // The same struct now feeds the circle. The text label is still expected at x = 300, so
        // this change must not reach it.
        text.nX = 500;
        text.strText = W32_WIDE("spot");
        text.bMarker = true;
        component.SetCircleOverlay(kPort, &text);

        EXPECT_TRUE(rec::WriteSolidBmp(icons.File("icon.bmp"), 30, 30, 0xFF8000));
        const std::vector<std::string> vecPaths(6, icons.File("icon.bmp"));
        component.SetImageOverlay(kPort, &vecPaths);
        VKM::ImageInfo image;
        image.nX = 650;
        image.nY = 500;
        image.bShow = true;
        const std::vector<VKM::ImageInfo> vecImages{image};
        component.UpdateImageOverlay(kPort, &vecImages);
    }

    // The window size each element was last given, in pass order.
    std::vector<std::pair<int, int>> Sizes() {
        // Dereferences all five elements without a check, so it suits only a port on which every
        // one has been created.
        return {{pPaint->Elements().InfoText()->m_nWidth, pPaint->Elements().InfoText()->m_nHeight},
                {pPaint->Elements().Polyline()->m_nWidth, pPaint->Elements().Polyline()->m_nHeight},
                {pPaint->Elements().TextLine()->m_nWidth, pPaint->Elements().TextLine()->m_nHeight},
                {pPaint->Elements().Circle()->m_nWidth, pPaint->Elements().Circle()->m_nHeight},
                {pPaint->Elements().Image()->m_nWidth, pPaint->Elements().Image()->m_nHeight}};
    }

    // As a member it is constructed before the constructor's body runs, which writes the icon file
    // into it.
    rec::TempDir icons{"render"};
};

TEST_F(RenderFixture, FirstFrameCreatesTheTextAndLineElementAndShowsNothing) {
    ASSERT_EQ(pPaint->Elements().TextLine(), nullptr);
    Frame();
    VKM::CTextLineOverlay* pTextLine = pPaint->Elements().TextLine();
    ASSERT_NE(pTextLine, nullptr);
    EXPECT_EQ(pTextLine->m_nWidth, 704);
    EXPECT_EQ(pTextLine->m_nHeight, 576);
    EXPECT_EQ(pPaint->Elements().Polyline(), nullptr);
    EXPECT_EQ(pPaint->Elements().Circle(), nullptr);
    EXPECT_EQ(pPaint->Elements().Image(), nullptr);
    EXPECT_EQ(pPaint->Elements().InfoText(), nullptr);

    // Only the preparation of the DC: transparent background, DC pen, null brush.
    const auto log = Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].call, "SetBkMode");
    EXPECT_EQ(log[0].args.at(0), TRANSPARENT);
    EXPECT_EQ(log[1].call, "SelectObject");
    EXPECT_EQ(log[1].object, "pen");
    EXPECT_EQ(log[2].call, "SelectObject");
    EXPECT_EQ(log[2].object, "brush");
    // The pass selects nothing back at its end, so its pen and brush are still current in the DC
    // after the frame.
    EXPECT_EQ(GetCurrentObject(surface.dc(), OBJ_PEN), GetStockObject(DC_PEN));
    EXPECT_EQ(GetCurrentObject(surface.dc(), OBJ_BRUSH), GetStockObject(NULL_BRUSH));

    // A later frame must find the element the first one made, not create another.
    Frame();
    EXPECT_EQ(pPaint->Elements().TextLine(), pTextLine);
}

TEST_F(RenderFixture, EngineDrawsTheFrameThenFinishesIt) {
    // Frame number 0 leaves out DrawFrame in both callbacks. FinishFrame depends on the callback
    // alone: the plain one calls it even for frame 0, the typed one in neither case.
    const struct {
        const char* what;
        int nFrameNumber;
        bool bEx;
        std::vector<std::string> calls;
    } cases[] = {
        {.what = "plain", .nFrameNumber = 7, .bEx = false, .calls = {"DrawFrame", "FinishFrame"}},
        {.what = "plain, frame 0", .nFrameNumber = 0, .bEx = false, .calls = {"FinishFrame"}},
        {.what = "typed", .nFrameNumber = 7, .bEx = true, .calls = {"DrawFrame"}},
        {.what = "typed, frame 0", .nFrameNumber = 0, .bEx = true, .calls = {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so both records are emptied: the engine's calls here and
        // the DC's own log below.
        rec::Reset();
        ClearLog();
        player.m_nFrameNumber = c.nFrameNumber;
        c.bEx ? FrameEx() : Frame();
        EXPECT_EQ(rec::Names(), c.calls);
        for (const auto& call : rec::Calls()) {
            EXPECT_EQ(call.port, kPort);
            if (call.name != "DrawFrame") continue;
            EXPECT_EQ(call.hdc, surface.dc());
            EXPECT_EQ(call.hwnd, hWnd);
            // The literal is enough, because the only rows that expect a DrawFrame have frame
            // number 7.
            EXPECT_EQ(call.args, std::vector<long long>{7});
        }
        // The own elements are drawn whatever the frame number.
        EXPECT_EQ(Log("SetBkMode").size(), 1u);
    }
}

TEST_F(RenderFixture, CallbacksThatFindNoPortOrTypeDoNothing) {
    const struct {
        const char* what;
        int nPort, nType;
        bool bUser;
    } cases[] = {
        {"typed callback, type 4", kPort, 4, true},
        {"typed callback, type 0", kPort, 0, true},
        {"unknown port", kPort + 1, 16, true},
        {"no component", kPort, 16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool bEx : {false, true}) {
            // The plain callback takes no type. With the rows for types 4 and 0 it would get a
            // valid port and component, and would rightly draw.
            if (!bEx && c.nType != 16) continue;
            bEx ? VKM::Callbacks::DrawCallbackEx(c.nPort, c.nType, surface.dc(), c.bUser ? pUser() : nullptr)
                : VKM::Callbacks::DrawCallback(c.nPort, surface.dc(), c.bUser ? pUser() : nullptr);
            EXPECT_TRUE(rec::Calls().empty());
            EXPECT_TRUE(Log().empty());
            // Since a first frame creates this element, its absence shows that the render pass was
            // not even entered.
            EXPECT_EQ(pPaint->Elements().TextLine(), nullptr);
        }
    }
    EXPECT_EQ(player.m_nNumberCalls, 0);
}

TEST_F(RenderFixture, PortWithoutPlayerIsNotDrawn) {
    ASSERT_EQ(component.OpenPort(kPort + 1, hWnd, nullptr, 0), 0);
    // Drops whatever opening the second port recorded, so that only the callbacks' calls are
    // counted.
    rec::Reset();
    VKM::Callbacks::DrawCallback(kPort + 1, surface.dc(), pUser());
    VKM::Callbacks::DrawCallbackEx(kPort + 1, 16, surface.dc(), pUser());
    EXPECT_TRUE(rec::Calls().empty());
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(component.GetPortContext(kPort + 1)->pPaint->Elements().TextLine(), nullptr);
    component.ClosePort(kPort + 1);
}

TEST_F(FedPort, ElementsAreDrawnInTheirFixedOrder) {
    Frame();
    const auto log = Log();
    // One preparation per element.
    EXPECT_EQ(rec::Named(log, "SetBkMode").size(), 5u);
    auto textAt = [&](const WSTRING& strText) {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].call == "TextOutW" && log[i].wtext == strText) return static_cast<int>(i);
        return -1;
    };
    const int nInfo = rec::IndexOf(log, "TextOutA");
    const int nPolyline = rec::IndexOf(log, "LineTo");
    const int nText = textAt(W32_WIDE("text"));
    // The search starts at the label, so that a MoveToEx made for an earlier element is not taken
    // for the outline. A label that was not found gives -1, which is replaced by 0 to keep the
    // start index valid.
    const int nOutline = rec::IndexOf(log, "MoveToEx", nText < 0 ? 0 : nText);
    const int nCaption = textAt(W32_WIDE("zone"));
    const int nCircleText = textAt(W32_WIDE("spot"));
    const int nRing = rec::IndexOf(log, "Ellipse");
    // This anchors the chain below: with nInfo at least 0, each strict comparison also fails if a
    // later call is missing and its index is -1.
    ASSERT_GE(nInfo, 0);
    EXPECT_LT(nInfo, nPolyline);
    EXPECT_LT(nPolyline, nText);
    EXPECT_LT(nText, nOutline);
    EXPECT_LT(nOutline, nCaption);
    EXPECT_LT(nCaption, nCircleText);
    EXPECT_LT(nCircleText, nRing);
    // The icon is drawn last, so it lies on top of everything else.
    int nLast = -1;
    // Calls that only set DC state are passed over, so nLast ends at the last call that puts
    // something on the surface.
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].call != "SetBkMode" && log[i].call != "SelectObject" && log[i].call != "SetTextColor")
            nLast = static_cast<int>(i);
    EXPECT_GT(nLast, nRing);
    // Matches any of the blit functions, since which one draws the icon is not the point here.
    EXPECT_NE(log[nLast].call.find("Blt"), std::string::npos) << log[nLast].call;
    EXPECT_EQ(surface.At(650, 500), 0xFF8000u);
}

TEST_F(FedPort, FlagOfTheCallbackSelectsThePolylineList) {
    Frame();
    EXPECT_EQ(surface.At(300, 300), 0xFF00FFu);
    EXPECT_NE(surface.At(300, 310), 0xFF00FFu);
    // Only the second line is checked after this frame, because the first frame's pixels may still
    // be on the surface.
    FrameEx();
    EXPECT_EQ(surface.At(300, 310), 0xFF00FFu);
}

TEST_F(FedPort, ElementsAreSizedToTheWindowWhereverItIs) {
    HostMoveWindow(hWnd, 100, 50);
    HostResizeWindow(hWnd, 640, 480);
    Frame();
    // The size is the window's width and height, not its right and bottom edges, which would be
    // 740 and 530 after the move to (100, 50).
    const std::vector<std::pair<int, int>> expected(5, {640, 480});
    EXPECT_EQ(Sizes(), expected);
}

TEST_F(FedPort, ZeroWindowUsesTheFallbackSizeOrEndsThePass) {
    struct Size {
        int nWidth, nHeight;
    };
    // A zero in either window dimension replaces the whole pair: a window of 300 x 0 gives 704 x
    // 576, not 300 x 576. The fallback in turn counts only if both its dimensions are positive;
    // otherwise the pass ends within its first element and no element receives a usable size.
    const struct {
        const char* what;
        Size window, fallback;
        size_t nBegun;  // elements whose step began
        std::pair<int, int> size;
    } cases[] = {
        {.what = "no fallback", .window = {0, 0}, .fallback = {0, 0}, .nBegun = 1, .size = {0, 0}},
        {.what = "fallback", .window = {0, 0}, .fallback = {704, 576}, .nBegun = 5, .size = {704, 576}},
        {.what = "zero width", .window = {0, 300}, .fallback = {704, 576}, .nBegun = 5, .size = {704, 576}},
        {.what = "zero height", .window = {300, 0}, .fallback = {704, 576}, .nBegun = 5, .size = {704, 576}},
        {.what = "fallback width 0", .window = {0, 0}, .fallback = {0, 576}, .nBegun = 1, .size = {0, 0}},
        {.what = "negative fallback", .window = {0, 0}, .fallback = {704, -1}, .nBegun = 1, .size = {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Sizes persist between rows, so they are zeroed first. Otherwise 704 x 576 left by one
        // row could hide a missing update in the next.
        pPaint->Elements().InfoText()->SetSize(0, 0);
        pPaint->Elements().Polyline()->SetSize(0, 0);
        pPaint->Elements().TextLine()->SetSize(0, 0);
        pPaint->Elements().Circle()->SetSize(0, 0);
        pPaint->Elements().Image()->SetSize(0, 0);
        HostResizeWindow(hWnd, c.window.nWidth, c.window.nHeight);
        component.SetDefaultVideoSize(kPort, c.fallback.nWidth, c.fallback.nHeight);
        rec::Reset();
        ClearLog();
        Frame();
        // The engine draws in any case.
        EXPECT_EQ(rec::CallsNamed("DrawFrame").size(), 1u);
        // Each element sets the background mode once as it begins, so this count tells how far the
        // pass got.
        EXPECT_EQ(Log("SetBkMode").size(), c.nBegun);
        const std::vector<std::pair<int, int>> expected(5, c.size);
        EXPECT_EQ(Sizes(), expected);
        // The one element begun is the info text. It prepared the DC but must stop before writing
        // anything.
        if (c.nBegun == 1) {
            EXPECT_TRUE(Log("TextOutA").empty());
            EXPECT_TRUE(Log("TextOutW").empty());
        }
    }
}

TEST_F(RenderFixture, PassEndsAtTheFirstElementThatExists) {
    // With no element at all, the text-and-line element is created and is where the pass ends.
    HostResizeWindow(hWnd, 0, 0);
    component.SetDefaultVideoSize(kPort, 0, 576);
    Frame();
    ASSERT_NE(pPaint->Elements().TextLine(), nullptr);
    // The usable half of the fallback, 576, is not applied on its own.
    EXPECT_EQ(pPaint->Elements().TextLine()->m_nHeight, 0);
    EXPECT_EQ(Log("SetBkMode").size(), 1u);

    // A polyline element comes first, and nothing after it is reached.
    component.EnablePolylineOverlay(kPort, true);
    component.EnableCircleOverlay(kPort, true);
    // Without this the entry from the first frame would make the count below 2.
    ClearLog();
    Frame();
    EXPECT_EQ(Log("SetBkMode").size(), 1u);
    // The circle element exists but still has no size. On its own that would not prove it was
    // skipped, as the size is unusable anyway; the single SetBkMode above does.
    EXPECT_EQ(pPaint->Elements().Circle()->m_nHeight, 0);
}

TEST_F(FedPort, EveryElementIsReallyPainted) {
    Frame();
    const host::Surface& s = surface;
    // Text is checked by counting inked pixels in a box against a low threshold, as the exact
    // pixels depend on the font's glyphs. Lines and the icon have known positions and are compared
    // by colour.
    EXPECT_GT(rec::CountInked(s, 0, 0, 80, 22), 10);      // info text ": 0" at the top left
    EXPECT_EQ(s.At(300, 300), 0xFF00FFu);                 // polyline
    EXPECT_GT(rec::CountInked(s, 300, 93, 330, 108), 5);  // text label
    EXPECT_EQ(s.At(150, 400), 0x00FF00u);                 // outline
    // Halfway between (150, 450) and (100, 400), on the side that no pair of neighbouring points
    // in the feed describes.
    EXPECT_EQ(s.At(125, 425), 0x00FF00u);                 // its closing side
    EXPECT_GT(rec::CountInked(s, 506, 93, 540, 108), 5);  // circle label
    // A narrow box around x = 500, just above the fed y = 100. The label's box above starts at x =
    // 506, so the two checks do not overlap.
    EXPECT_GT(rec::CountInked(s, 497, 97, 503, 99), 0);   // ring
    EXPECT_EQ(s.At(650, 500), 0xFF8000u);                 // icon
    // The port is still open here, so the elements may not keep a pen or font of their own from
    // one frame to the next.
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), 0);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Font), 0);
}

}  // namespace

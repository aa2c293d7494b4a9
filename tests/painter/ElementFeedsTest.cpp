// The painter's element feeds, through the component and directly: which operation creates
// its element, what is dropped before that, and what the painter and the component answer.
#include <gtest/gtest.h>

#include <functional>

#include "overlay/CCircleOverlay.h"
#include "overlay/CImageOverlay.h"
#include "overlay/CPolylineOverlay.h"
#include "overlay/CTextLineOverlay.h"
#include "painter/RenderFixture.h"

namespace {

using rec::RenderFixture;

// Feeds text, lines, polylines, circles and images both straight to the painter and through the
// component, which finds the painter by port number. The painter answers -1 when it drops data,
// either because the element is missing or because the pointer is null, while the component still
// answers 0 for a port it knows. Data alone creates nothing, with one exception: a non-null list
// of image paths creates the image element. The other elements must first be enabled, or, for text
// and lines, a frame must have been drawn.
VKM::TextInfo Text(const WSTRING& strText) {
    return {.nX = 10, .nY = 10, .strText = strText, .bShow = true};
}

using ElementFeeds = RenderFixture;

TEST_F(ElementFeeds, DataBeforeItsElementExistsIsDroppedWithoutAWord) {
    const VKM::TextInfo text = Text(W32_WIDE("early"));
    const std::vector<VKM::LineInfo> vecLines(1);
    const std::vector<VKM::PolylineInfo> vecPoly(1);
    const std::vector<VKM::ImageInfo> vecImages(1);
    const struct {
        const char* what;
        std::function<int()> painter;
        std::function<int()> component;
    } cases[] = {
        {"SetTextOverlay", [&] { return pPaint->Elements().SetTextOverlay(&text); },
         [&] { return component.SetTextOverlay(kPort, &text); }},
        {"SetLineOverlay", [&] { return pPaint->Elements().SetLineOverlay(&vecLines); },
         [&] { return component.SetLineOverlay(kPort, &vecLines); }},
        {"SetPolylineOverlay", [&] { return pPaint->Elements().SetPolylineOverlay(&vecPoly, true); },
         [&] { return component.SetPolylineOverlay(kPort, &vecPoly, true); }},
        {"SetCircleOverlay", [&] { return pPaint->Elements().SetCircleOverlay(&text); },
         [&] { return component.SetCircleOverlay(kPort, &text); }},
        {"UpdateImageOverlay", [&] { return pPaint->Elements().UpdateImageOverlay(&vecImages); },
         [&] { return component.UpdateImageOverlay(kPort, &vecImages); }},
        {"EnableImageOverlay", [&] { return pPaint->Elements().EnableImageOverlay(true); },
         [&] { return component.EnableImageOverlay(kPort, true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.painter(), -1);
        EXPECT_EQ(c.component(), 0);
    }
    EXPECT_EQ(pPaint->Elements().TextLine(), nullptr);
    EXPECT_EQ(pPaint->Elements().Polyline(), nullptr);
    EXPECT_EQ(pPaint->Elements().Circle(), nullptr);
    EXPECT_EQ(pPaint->Elements().Image(), nullptr);

    // The element that comes later does not have the early text.
    EXPECT_EQ(component.EnableTextOverlay(kPort, true), 0);
    ASSERT_NE(pPaint->Elements().TextLine(), nullptr);
    EXPECT_TRUE(pPaint->Elements().TextLine()->m_stuText.strText.empty());
}

TEST_F(ElementFeeds, EnableOperationsCreateTheirElementOnce) {
    const struct {
        const char* what;
        std::function<int(bool)> enable;
        std::function<void*()> element;
        int nResult;
    } cases[] = {
        {"polyline", [&](bool b) { return pPaint->Elements().EnablePolylineOverlay(b); },
         [&] { return static_cast<void*>(pPaint->Elements().Polyline()); }, 0},
        {"lines", [&](bool b) { return pPaint->Elements().EnableLineOverlay(b); },
         [&] { return static_cast<void*>(pPaint->Elements().TextLine()); }, 0},
        {"text", [&](bool b) { return pPaint->Elements().EnableTextOverlay(b); },
         [&] { return static_cast<void*>(pPaint->Elements().TextLine()); }, 0},
        {"circle", [&](bool b) { return pPaint->Elements().EnableCircleOverlay(b); },
         [&] { return static_cast<void*>(pPaint->Elements().Circle()); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.enable(true), c.nResult);
        void* pFirst = c.element();
        ASSERT_NE(pFirst, nullptr);
        EXPECT_EQ(c.enable(false), c.nResult);
        EXPECT_EQ(c.element(), pFirst);
    }
}

TEST_F(ElementFeeds, TextThenLineEnableMakeOneElementWithBothSwitchesOn) {
    component.EnableTextOverlay(kPort, true);
    VKM::CTextLineOverlay* pElement = pPaint->Elements().TextLine();
    component.EnableLineOverlay(kPort, true);
    EXPECT_EQ(pPaint->Elements().TextLine(), pElement);
    EXPECT_TRUE(pElement->m_bShowText);
    EXPECT_TRUE(pElement->m_bShowLines);
}

TEST_F(ElementFeeds, LinesEnabledOffAreStoredButNotDrawn) {
    EXPECT_EQ(component.EnableLineOverlay(kPort, false), 0);
    VKM::CTextLineOverlay* pElement = pPaint->Elements().TextLine();
    ASSERT_NE(pElement, nullptr);
    EXPECT_FALSE(pElement->m_bShowLines);
    EXPECT_FALSE(pElement->m_bShowText);
    VKM::LineInfo line;
    line.vecPoints = {{10, 10}, {90, 10}};
    const std::vector<VKM::LineInfo> vecLines{line};
    EXPECT_EQ(pPaint->Elements().SetLineOverlay(&vecLines), 0);
    EXPECT_EQ(pElement->m_vecLines.size(), 1u);
    Frame();
    EXPECT_TRUE(Log("MoveToEx").empty());
}

TEST_F(ElementFeeds, FirstFrameLetsTextArriveWithoutAnEnable) {
    Frame();
    const VKM::TextInfo text = Text(W32_WIDE("late"));
    EXPECT_EQ(pPaint->Elements().SetTextOverlay(&text), 0);
    EXPECT_EQ(pPaint->Elements().TextLine()->m_stuText.strText, W32_WIDE("late"));
    ClearLog();
    Frame();
    EXPECT_TRUE(Log("TextOutW").empty());  // the switch is still off
    component.EnableTextOverlay(kPort, true);
    Frame();
    EXPECT_EQ(Log("TextOutW").size(), 1u);
}

TEST_F(ElementFeeds, ImagePathsComeFirstAndCanBeReplaced) {
    const std::vector<std::string> vecFirst{"a.png", "b.png"};
    EXPECT_EQ(pPaint->Elements().SetImageOverlay(&vecFirst), 0);
    VKM::CImageOverlay* pElement = pPaint->Elements().Image();
    ASSERT_NE(pElement, nullptr);
    EXPECT_TRUE(pElement->m_bShow);
    std::vector<VKM::ImageInfo> vecImages(2);
    vecImages[0].nOrder = 5;
    EXPECT_EQ(pPaint->Elements().UpdateImageOverlay(&vecImages), 0);
    EXPECT_EQ(pPaint->Elements().EnableImageOverlay(false), 1);
    EXPECT_EQ(component.EnableImageOverlay(kPort, true), 0);

    const std::vector<std::string> vecSecond{"c.png"};
    EXPECT_EQ(pPaint->Elements().SetImageOverlay(&vecSecond), 0);
    EXPECT_EQ(pPaint->Elements().Image(), pElement);
    EXPECT_EQ(pElement->m_vecImagePath, vecSecond);
    ASSERT_EQ(pElement->m_vecImages.size(), 2u);
    EXPECT_EQ(pElement->m_vecImages[1].nOrder, 5);  // sorted, and kept
}

TEST_F(ElementFeeds, NullDataIsRefusedInsideThePainter) {
    component.EnablePolylineOverlay(kPort, true);
    component.EnableTextOverlay(kPort, true);
    component.EnableCircleOverlay(kPort, true);
    const std::vector<std::string> vecPaths{"a.png"};
    component.SetImageOverlay(kPort, &vecPaths);
    const struct {
        const char* what;
        std::function<int()> painter;
        std::function<int()> component;
    } cases[] = {
        {"SetPolylineOverlay", [&] { return pPaint->Elements().SetPolylineOverlay(nullptr, false); },
         [&] { return component.SetPolylineOverlay(kPort, nullptr, false); }},
        {"SetLineOverlay", [&] { return pPaint->Elements().SetLineOverlay(nullptr); },
         [&] { return component.SetLineOverlay(kPort, nullptr); }},
        {"SetTextOverlay", [&] { return pPaint->Elements().SetTextOverlay(nullptr); },
         [&] { return component.SetTextOverlay(kPort, nullptr); }},
        {"SetCircleOverlay", [&] { return pPaint->Elements().SetCircleOverlay(nullptr); },
         [&] { return component.SetCircleOverlay(kPort, nullptr); }},
        {"SetImageOverlay", [&] { return pPaint->Elements().SetImageOverlay(nullptr); },
         [&] { return component.SetImageOverlay(kPort, nullptr); }},
        {"UpdateImageOverlay", [&] { return pPaint->Elements().UpdateImageOverlay(nullptr); },
         [&] { return component.UpdateImageOverlay(kPort, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.painter(), -1);
        EXPECT_EQ(c.component(), 0);
    }
    EXPECT_EQ(pPaint->Elements().Image()->m_vecImagePath, vecPaths);
}

TEST_F(ElementFeeds, NullImagePathsCreateNoElement) {
    EXPECT_EQ(pPaint->Elements().SetImageOverlay(nullptr), -1);
    EXPECT_EQ(pPaint->Elements().Image(), nullptr);
}

// The text is valid and the port is not open, so -1 from the component means an unknown port,
// unlike the 0 it gives when the painter drops data.
TEST_F(ElementFeeds, UnknownPortAnswersMinusOne) {
    const VKM::TextInfo text = Text(W32_WIDE("x"));
    EXPECT_EQ(component.EnableTextOverlay(kPort + 1, true), -1);
    EXPECT_EQ(component.SetTextOverlay(kPort + 1, &text), -1);
    EXPECT_EQ(component.EnableImageOverlay(kPort + 1, true), -1);
}

TEST_F(ElementFeeds, RecordsAreCopiedBeforeTheCallReturns) {
    component.EnableLineOverlay(kPort, true);
    component.EnablePolylineOverlay(kPort, true);
    {
        // These vectors die with the inner block, before the frame is drawn. An element that kept
        // the pointers instead of copying the records would read freed memory.
        std::vector<VKM::LineInfo> vecLines(1);
        vecLines[0].vecPoints = {{10, 10}, {90, 10}};
        vecLines[0].strText = W32_WIDE("copied");
        component.SetLineOverlay(kPort, &vecLines);
        std::vector<VKM::PolylineInfo> vecPoly(1);
        vecPoly[0].vecPoints = {{10, 50}, {90, 50}};
        component.SetPolylineOverlay(kPort, &vecPoly, false);
    }
    Frame();
    // One MoveToEx comes from the line and one from the polyline.
    EXPECT_EQ(Log("MoveToEx").size(), 2u);
    const auto texts = Log("TextOutW");
    // The text switch was never turned on, so the single text is the line's caption, which follows
    // the line switch.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].wtext, W32_WIDE("copied"));
}

}  // namespace

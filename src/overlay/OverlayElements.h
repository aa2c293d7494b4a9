// A port's five overlay elements: their slots, the feeds that create and fill them, and the
// frame render pass that draws them. Each element is made on first need, under the painter's
// lock, and lives until the painter goes.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "base/DMutex.h"
#include "olvane/Records.h"
#include "win32/types.h"

namespace VKM {

class CInfoTextOverlay;
class CPolylineOverlay;
class CTextLineOverlay;
class CCircleOverlay;
class CImageOverlay;

class COverlayElements {
public:
    // creationLock is the painter's lock: the render pass and the feeds may meet at an element's
    // creation on two threads, and the lock order has the painter's lock above each element's.
    explicit COverlayElements(DMutex& creationLock) : m_creationLock(creationLock) {}
    ~COverlayElements();
    COverlayElements(const COverlayElements&) = delete;
    COverlayElements& operator=(const COverlayElements&) = delete;

    // The feeds. The polyline, line, text and circle switches and SetImageOverlay create their
    // element on first need (-1 when it cannot be made); the image switch and the other data
    // feeds reach only an element that exists (-1 when it does not, or pData is null). An
    // element copies the client's data before the call returns.
    int EnablePolylineOverlay(bool bEnable);
    int SetPolylineOverlay(const std::vector<PolylineInfo>* pData, bool bEx);
    int EnableLineOverlay(bool bEnable);
    int SetLineOverlay(const std::vector<LineInfo>* pData);
    int EnableTextOverlay(bool bEnable);
    int SetTextOverlay(const TextInfo* pData);
    int EnableCircleOverlay(bool bEnable);
    int SetCircleOverlay(const TextInfo* pData);
    int SetImageOverlay(const std::vector<std::string>* pData);
    int EnableImageOverlay(bool bEnable);
    int UpdateImageOverlay(const std::vector<ImageInfo>* pData);

    // The info-text element, created on first need (null only when it cannot be): no operation
    // of the interface makes it, so a host that shows it asks for it here.
    CInfoTextOverlay* CreateInfoText();

    // The frame render pass: each existing element, sized to the window (or to the fallback
    // size, read at each element, when the window has none), drawn in the fixed order info text,
    // polylines, text and outlines, marked point, icons. The text-and-line element is created
    // for it. bFlag reaches only the polyline element, choosing its list.
    void Render(HDC hDC, HWND hWnd, bool bFlag, const std::atomic<int>& nDefaultWidth,
                const std::atomic<int>& nDefaultHeight);

    // The elements as they stand, each null until it is made.
    CInfoTextOverlay* InfoText() const { return m_pInfoText.load(std::memory_order_acquire); }
    CPolylineOverlay* Polyline() const { return m_pPolyline.load(std::memory_order_acquire); }
    CTextLineOverlay* TextLine() const { return m_pTextLine.load(std::memory_order_acquire); }
    CCircleOverlay* Circle() const { return m_pCircle.load(std::memory_order_acquire); }
    CImageOverlay* Image() const { return m_pImage.load(std::memory_order_acquire); }

private:
    // The element in the slot, created with its defaults when missing; null only when it could
    // not be created. Made and stored under the creation lock after a second null test, so each
    // port gets exactly one element of each kind.
    template <typename T>
    T* CreateOnce(std::atomic<T*>& slot);

    DMutex& m_creationLock;
    // Read without a lock by the render pass and the feeds, on their own threads.
    std::atomic<CInfoTextOverlay*> m_pInfoText{nullptr};
    std::atomic<CPolylineOverlay*> m_pPolyline{nullptr};
    std::atomic<CTextLineOverlay*> m_pTextLine{nullptr};
    std::atomic<CCircleOverlay*> m_pCircle{nullptr};
    std::atomic<CImageOverlay*> m_pImage{nullptr};
};

}  // namespace VKM

// The port's overlay elements: their creation on first need, the feeds, and the render pass.
#include "overlay/OverlayElements.h"

#include <new>

#include "overlay/CCircleOverlay.h"
#include "overlay/CImageOverlay.h"
#include "overlay/CInfoTextOverlay.h"
#include "overlay/CPolylineOverlay.h"
#include "overlay/CTextLineOverlay.h"
#include "win32/win32.h"

namespace VKM {

namespace {

// Runs op on the element when it exists and the data pointer is usable. A null pData is refused
// (the component still answers 0 for the port), and a copy that fails for want of memory
// answers -1 instead of letting the exception out of the interface.
template <typename T, typename D, typename Op>
int FeedExisting(const std::atomic<T*>& slot, const D* pData, Op op) {
    T* pElement = slot.load(std::memory_order_acquire);
    if (pElement == nullptr || pData == nullptr) return -1;
    try {
        return op(*pElement, *pData);
    } catch (...) {
        return -1;
    }
}

struct DrawSize {
    int nWidth;
    int nHeight;
};

// Prepares the DC for one element and finds its size: the window's, or the fallback size when
// the window has none. False when neither is usable, which ends the pass.
bool PrepareElement(HDC hDC, HWND hWnd, int nDefaultWidth, int nDefaultHeight, DrawSize& size) {
    SetBkMode(hDC, TRANSPARENT);
    SelectObject(hDC, GetStockObject(DC_PEN));
    SelectObject(hDC, GetStockObject(NULL_BRUSH));
    RECT rcVideoWnd{0, 0, 0, 0};
    GetWindowRect(hWnd, &rcVideoWnd);
    const long long nWidth = static_cast<long long>(rcVideoWnd.right) - rcVideoWnd.left;
    const long long nHeight = static_cast<long long>(rcVideoWnd.bottom) - rcVideoWnd.top;
    if (nWidth <= 0 || nHeight <= 0 || nWidth > INT32_MAX || nHeight > INT32_MAX) {
        if (nDefaultWidth <= 0 || nDefaultHeight <= 0) return false;
        size = {nDefaultWidth, nDefaultHeight};
    } else {
        size = {static_cast<int>(nWidth), static_cast<int>(nHeight)};
    }
    return true;
}

}  // namespace

COverlayElements::~COverlayElements() {
    delete m_pInfoText.exchange(nullptr);
    delete m_pPolyline.exchange(nullptr);
    delete m_pTextLine.exchange(nullptr);
    delete m_pCircle.exchange(nullptr);
    delete m_pImage.exchange(nullptr);
}

template <typename T>
T* COverlayElements::CreateOnce(std::atomic<T*>& slot) {
    T* pElement = slot.load(std::memory_order_acquire);
    if (pElement != nullptr) return pElement;
    DMutexGuard guard(m_creationLock);
    pElement = slot.load(std::memory_order_acquire);
    if (pElement == nullptr) {
        pElement = new (std::nothrow) T();
        slot.store(pElement, std::memory_order_release);
    }
    return pElement;
}

int COverlayElements::EnablePolylineOverlay(bool bEnable) {
    CPolylineOverlay* pElement = CreateOnce(m_pPolyline);
    return pElement ? pElement->Enable(bEnable) : -1;
}

int COverlayElements::SetPolylineOverlay(const std::vector<PolylineInfo>* pData, bool bEx) {
    return FeedExisting(m_pPolyline, pData,
                        [bEx](CPolylineOverlay& e, const auto& d) { return e.SetPolylines(d, bEx); });
}

int COverlayElements::EnableLineOverlay(bool bEnable) {
    CTextLineOverlay* pElement = CreateOnce(m_pTextLine);
    return pElement ? pElement->EnableLines(bEnable) : -1;
}

int COverlayElements::SetLineOverlay(const std::vector<LineInfo>* pData) {
    return FeedExisting(m_pTextLine, pData, [](CTextLineOverlay& e, const auto& d) { return e.SetLines(d); });
}

int COverlayElements::EnableTextOverlay(bool bEnable) {
    CTextLineOverlay* pElement = CreateOnce(m_pTextLine);
    return pElement ? pElement->EnableText(bEnable) : -1;
}

int COverlayElements::SetTextOverlay(const TextInfo* pData) {
    return FeedExisting(m_pTextLine, pData, [](CTextLineOverlay& e, const auto& d) { return e.SetText(d); });
}

int COverlayElements::EnableCircleOverlay(bool bEnable) {
    CCircleOverlay* pElement = CreateOnce(m_pCircle);
    return pElement ? pElement->Enable(bEnable) : -1;
}

int COverlayElements::SetCircleOverlay(const TextInfo* pData) {
    return FeedExisting(m_pCircle, pData, [](CCircleOverlay& e, const auto& d) { return e.SetCircle(d); });
}

int COverlayElements::SetImageOverlay(const std::vector<std::string>* pData) {
    // A null path list creates nothing: the element would come into being without its paths.
    if (pData == nullptr) return -1;
    CImageOverlay* pElement = CreateOnce(m_pImage);
    if (pElement == nullptr) return -1;
    try {
        return pElement->SetImagePaths(*pData);
    } catch (...) {
        return -1;
    }
}

int COverlayElements::EnableImageOverlay(bool bEnable) {
    CImageOverlay* pElement = m_pImage.load(std::memory_order_acquire);
    return pElement ? pElement->Enable(bEnable) : -1;
}

int COverlayElements::UpdateImageOverlay(const std::vector<ImageInfo>* pData) {
    return FeedExisting(m_pImage, pData, [](CImageOverlay& e, const auto& d) { return e.SetImages(d); });
}

CInfoTextOverlay* COverlayElements::CreateInfoText() {
    return CreateOnce(m_pInfoText);
}

void COverlayElements::Render(HDC hDC, HWND hWnd, bool bFlag, const std::atomic<int>& nDefaultWidth,
                              const std::atomic<int>& nDefaultHeight) {
    // Sizes one element and draws it; false when no size is usable, which ends the pass.
    auto drawElement = [&](COverlayElement& element, auto draw) {
        DrawSize size{0, 0};
        if (!PrepareElement(hDC, hWnd, nDefaultWidth, nDefaultHeight, size)) return false;
        element.SetSize(size.nWidth, size.nHeight);
        draw();
        return true;
    };
    if (CInfoTextOverlay* p = InfoText(); p && !drawElement(*p, [&] { p->Draw(hDC); })) return;
    if (CPolylineOverlay* p = Polyline(); p && !drawElement(*p, [&] { p->Draw(hDC, bFlag); })) return;
    if (CTextLineOverlay* p = CreateOnce(m_pTextLine); p && !drawElement(*p, [&] { p->Draw(hDC); })) return;
    if (CCircleOverlay* p = Circle(); p && !drawElement(*p, [&] { p->Draw(hDC); })) return;
    if (CImageOverlay* p = Image(); p) drawElement(*p, [&] { p->Draw(hDC); });
}

}  // namespace VKM

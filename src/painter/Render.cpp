// The painter's frame render pass: every existing element, sized to the video window, drawn in
// the fixed order info text, polylines, text and outlines, marked point, icons.
#include "overlay/CCircleOverlay.h"
#include "overlay/CImageOverlay.h"
#include "overlay/CInfoTextOverlay.h"
#include "overlay/CPolylineOverlay.h"
#include "overlay/CTextLineOverlay.h"
#include "overlay/ElementSlot.h"
#include "painter/IvsPaint.h"
#include "win32/win32.h"

namespace VKM {

namespace {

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

void CIvsPaint::Render(int /*nPort*/, HDC hDC, HWND hWnd, bool bFlag) {
    DrawSize size{0, 0};
    auto prepare = [&] {
        return PrepareElement(hDC, hWnd, m_settings.m_nDefaultWidth, m_settings.m_nDefaultHeight, size);
    };

    if (CInfoTextOverlay* p = m_pInfoText.load(std::memory_order_acquire)) {
        if (!prepare()) return;
        p->SetSize(size.nWidth, size.nHeight);
        p->Draw(hDC);
    }
    if (CPolylineOverlay* p = m_pPolyline.load(std::memory_order_acquire)) {
        if (!prepare()) return;
        p->SetSize(size.nWidth, size.nHeight);
        p->Draw(hDC, bFlag);
    }
    if (CTextLineOverlay* p = CreateElementOnce(m_mutex, m_pTextLine)) {
        if (!prepare()) return;
        p->SetSize(size.nWidth, size.nHeight);
        p->Draw(hDC);
    }
    if (CCircleOverlay* p = m_pCircle.load(std::memory_order_acquire)) {
        if (!prepare()) return;
        p->SetSize(size.nWidth, size.nHeight);
        p->Draw(hDC);
    }
    if (CImageOverlay* p = m_pImage.load(std::memory_order_acquire)) {
        if (!prepare()) return;
        p->SetSize(size.nWidth, size.nHeight);
        p->Draw(hDC);
    }
}

}  // namespace VKM

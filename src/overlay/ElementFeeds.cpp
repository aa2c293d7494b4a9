// The painter's element feeds: each creates its element when that is its job and hands the
// client's data over. The element copies the data before the call returns.
#include "overlay/CCircleOverlay.h"
#include "overlay/CImageOverlay.h"
#include "overlay/CPolylineOverlay.h"
#include "overlay/CTextLineOverlay.h"
#include "overlay/ElementSlot.h"
#include "painter/IvsPaint.h"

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

}  // namespace

int CIvsPaint::EnablePolylineOverlay(bool bEnable) {
    CPolylineOverlay* pElement = CreateElementOnce(m_mutex, m_pPolyline);
    return pElement ? pElement->Enable(bEnable) : -1;
}

int CIvsPaint::SetPolylineOverlay(const std::vector<PolylineInfo>* pData, bool bEx) {
    return FeedExisting(m_pPolyline, pData,
                        [bEx](CPolylineOverlay& e, const auto& d) { return e.SetPolylines(d, bEx); });
}

int CIvsPaint::EnableLineOverlay(bool bEnable) {
    CTextLineOverlay* pElement = CreateElementOnce(m_mutex, m_pTextLine);
    return pElement ? pElement->EnableLines(bEnable) : -1;
}

int CIvsPaint::SetLineOverlay(const std::vector<LineInfo>* pData) {
    return FeedExisting(m_pTextLine, pData, [](CTextLineOverlay& e, const auto& d) { return e.SetLines(d); });
}

int CIvsPaint::EnableTextOverlay(bool bEnable) {
    CTextLineOverlay* pElement = CreateElementOnce(m_mutex, m_pTextLine);
    return pElement ? pElement->EnableText(bEnable) : -1;
}

int CIvsPaint::SetTextOverlay(const TextInfo* pData) {
    return FeedExisting(m_pTextLine, pData, [](CTextLineOverlay& e, const auto& d) { return e.SetText(d); });
}

int CIvsPaint::EnableCircleOverlay(bool bEnable) {
    CCircleOverlay* pElement = CreateElementOnce(m_mutex, m_pCircle);
    return pElement ? pElement->Enable(bEnable) : -1;
}

int CIvsPaint::SetCircleOverlay(const TextInfo* pData) {
    return FeedExisting(m_pCircle, pData, [](CCircleOverlay& e, const auto& d) { return e.SetCircle(d); });
}

int CIvsPaint::SetImageOverlay(const std::vector<std::string>* pData) {
    // A null path list creates nothing: the element would come into being without its paths.
    if (pData == nullptr) return -1;
    CImageOverlay* pElement = CreateElementOnce(m_mutex, m_pImage);
    if (pElement == nullptr) return -1;
    try {
        return pElement->SetImagePaths(*pData);
    } catch (...) {
        return -1;
    }
}

int CIvsPaint::EnableImageOverlay(bool bEnable) {
    CImageOverlay* pElement = m_pImage.load(std::memory_order_acquire);
    return pElement ? pElement->Enable(bEnable) : -1;
}

int CIvsPaint::UpdateImageOverlay(const std::vector<ImageInfo>* pData) {
    return FeedExisting(m_pImage, pData, [](CImageOverlay& e, const auto& d) { return e.SetImages(d); });
}

}  // namespace VKM

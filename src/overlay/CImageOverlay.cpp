#include "overlay/CImageOverlay.h"

#include "base/Coordinates.h"
#include "overlay/SortByOrder.h"
#include "win32/win32.h"

namespace VKM {

namespace {

// Path index by icon type and set: types 0..2 take their own path of the chosen set, any other
// type path 3.
size_t PathIndex(const ImageInfo& stuInfo) {
    if (stuInfo.nImageType < 0 || stuInfo.nImageType > 2) return 3;
    return static_cast<size_t>(stuInfo.nImageType) + (stuInfo.bAltImage ? 3 : 0);
}

// The icon's centre kept 15 pixels inside [0, nSize); on a window narrower than 30 the far
// edge wins.
long long ClampCentre(long long n, int nSize) {
    if (n - 15 < 0) n = 15;
    if (n + 15 > nSize) n = static_cast<long long>(nSize) - 15;
    return n;
}

}  // namespace

int CImageOverlay::SetImagePaths(const std::vector<std::string>& vecPaths) {
    DMutexGuard guard(m_mutex);
    m_vecImagePath.clear();
    m_vecImagePath = vecPaths;
    return 0;
}

int CImageOverlay::SetImages(const std::vector<ImageInfo>& vecImages) {
    DMutexGuard guard(m_mutex);
    m_vecImages = vecImages;
    SortByOrder(m_vecImages);
    return 0;
}

int CImageOverlay::Enable(bool bEnable) {
    Switch(m_bShow, bEnable);
    // 1 where the other elements' switches answer 0: this switch's published result, which the
    // component operation does not pass on.
    return 1;
}

void CImageOverlay::Draw(HDC hDC) {
    if (!m_bShow) return;
    // The path list is tested under the lock: SetImagePaths may be replacing it meanwhile.
    DMutexGuard guard(m_mutex);
    if (m_vecImagePath.empty()) return;
    const int nWidth = m_nWidth;
    const int nHeight = m_nHeight;
    for (auto itInfo = m_vecImages.begin(); itInfo != m_vecImages.end(); ++itInfo) {
        if (!itInfo->bShow) continue;
        // A placement without a path of its own (a short path list) is passed over, so that
        // the icons after it still show.
        const size_t nIndex = PathIndex(*itInfo);
        if (nIndex >= m_vecImagePath.size()) continue;
        CImage image;
        image.Load(m_vecImagePath[nIndex].c_str());
        // An unreadable picture ends this frame's icons; the next frame starts over.
        if (image.IsNull()) {
            image.Destroy();
            return;
        }
        const long long x = ClampCentre(itInfo->nX, nWidth);
        const long long y = ClampCentre(itInfo->nY, nHeight);
        image.Draw(hDC, Saturate(x - 15), Saturate(y - 15));
        image.Destroy();
    }
}

}  // namespace VKM

#include "overlay/CPolylineOverlay.h"

#include "overlay/ScopedGdiObject.h"
#include "overlay/SortByOrder.h"
#include "win32/win32.h"

namespace VKM {

int CPolylineOverlay::SetPolylines(const std::vector<PolylineInfo>& vecPolylines, bool bEx) {
    DMutexGuard guard(m_mutex);
    std::vector<PolylineInfo>& vecList = bEx ? m_vecPolylinesEx : m_vecPolylines;
    vecList = vecPolylines;
    // Sorted once here, so Draw only walks the list; lines with equal nOrder may end up in either
    // order.
    SortByOrder(vecList);
    return 0;
}

void CPolylineOverlay::Draw(HDC hDC, bool bEx) {
    if (!m_bShow) return;
    DMutexGuard guard(m_mutex);
    const std::vector<PolylineInfo>& vecList = bEx ? m_vecPolylinesEx : m_vecPolylines;
    for (auto it = vecList.begin(); it != vecList.end(); ++it) {
        // One point makes no segment, and an empty list has no front() to start from.
        if (it->vecPoints.size() < 2) continue;
        // A pen that cannot be made ends this frame's list; the next frame starts over.
        const ScopedGdiObject pen(hDC, CreatePen(PS_SOLID, it->nLineWidth, it->clrLine));
        if (!pen) return;
        MoveToEx(hDC, it->vecPoints.front().x, it->vecPoints.front().y, nullptr);
        for (auto itPoint = it->vecPoints.begin() + 1; itPoint != it->vecPoints.end(); ++itPoint)
            LineTo(hDC, itPoint->x, itPoint->y);
    }
}

}  // namespace VKM

// The polyline element: two lists of open polylines, one for each draw callback.
#pragma once

#include <atomic>
#include <vector>

#include "base/DMutex.h"
#include "olvane/Records.h"
#include "overlay/COverlayElement.h"
#include "win32/types.h"

namespace VKM {

class CPolylineOverlay : public COverlayElement {
public:
    int Enable(bool bEnable) { return Switch(m_bShow, bEnable); }
    int SetPolylines(const std::vector<PolylineInfo>& vecPolylines, bool bEx);
    void Draw(HDC hDC, bool bEx);

    DMutex m_mutex;
    std::vector<PolylineInfo> m_vecPolylines;
    std::vector<PolylineInfo> m_vecPolylinesEx;
    std::atomic<bool> m_bShow{true};
};

}  // namespace VKM

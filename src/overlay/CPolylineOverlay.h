// The polyline element: two lists of open polylines, one for each draw callback.
#pragma once

#include <atomic>
#include <vector>

#include "base/DMutex.h"
#include "olvane/Records.h"
#include "win32/types.h"

namespace VKM {

class CPolylineOverlay {
public:
    void SetSize(int nWidth, int nHeight);
    int Enable(bool bEnable);
    int SetPolylines(const std::vector<PolylineInfo>& vecPolylines, bool bEx);
    void Draw(HDC hDC, bool bEx);

    DMutex m_mutex;
    std::vector<PolylineInfo> m_vecPolylines;
    std::vector<PolylineInfo> m_vecPolylinesEx;
    std::atomic<bool> m_bShow{true};
    std::atomic<int> m_nHeight{0};
    std::atomic<int> m_nWidth{0};
};

}  // namespace VKM

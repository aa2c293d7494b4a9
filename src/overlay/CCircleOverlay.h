// The circle element: one marked point with a label, and a ring at the point when asked.
#pragma once

#include <atomic>

#include "base/DMutex.h"
#include "olvane/Records.h"
#include "win32/types.h"

namespace VKM {

class CCircleOverlay {
public:
    void SetSize(int nWidth, int nHeight);
    int Enable(bool bEnable);
    int SetCircle(const TextInfo& stuText);
    void Draw(HDC hDC);

    DMutex m_mutex;
    TextInfo m_stuText;
    std::atomic<int> m_nHeight{0};
    std::atomic<int> m_nWidth{0};
    std::atomic<bool> m_bShow{false};
};

}  // namespace VKM

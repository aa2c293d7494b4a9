// The circle element: one marked point with a label, and a ring at the point when asked.
#pragma once

#include <atomic>

#include "base/DMutex.h"
#include "olvane/Records.h"
#include "overlay/COverlayElement.h"
#include "win32/types.h"

namespace VKM {

class CCircleOverlay : public COverlayElement {
public:
    int Enable(bool bEnable) { return Switch(m_bShow, bEnable); }
    int SetCircle(const TextInfo& stuText);
    void Draw(HDC hDC);

    DMutex m_mutex;
    TextInfo m_stuText;
    std::atomic<bool> m_bShow{false};
};

}  // namespace VKM

// The info-text element: two lines of label and number, styled by the module-wide style.
#pragma once

#include "overlay/COverlayElement.h"
#include "win32/types.h"

namespace VKM {

class CInfoTextOverlay : public COverlayElement {
public:
    void Draw(HDC hDC);

    int m_nFirstCount = 0;
    int m_nSecondCount = 0;
};

}  // namespace VKM

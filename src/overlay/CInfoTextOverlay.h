// The info-text element: two lines of label and number, styled by the module-wide style.
#pragma once

#include "win32/types.h"

namespace VKM {

class CInfoTextOverlay {
public:
    void SetSize(int nWidth, int nHeight);
    void Draw(HDC hDC);

    int m_nFirstCount = 0;
    int m_nSecondCount = 0;
    int m_nHeight = 0;
    int m_nWidth = 0;
};

}  // namespace VKM

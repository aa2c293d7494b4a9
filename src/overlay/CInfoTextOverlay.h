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

// Maps pt from a virtual space of nVirtualWidth x nVirtualHeight onto nRealWidth x nRealHeight.
// False, with *pOut untouched, for a null pointer or a real dimension of 0.
bool ScalePoint(const POINT* pt, int nVirtualWidth, int nVirtualHeight, POINT* pOut, int nRealWidth,
                int nRealHeight);

}  // namespace VKM

/*
 * Draws two "label: number" lines straight onto the DC, placed in a 1024 x 768 layout that is
 * stretched to the window. Draw takes one copy of the shared style, so both lines of a frame agree
 * even if the labels change meanwhile. SetSize has to come first, because the size starts at 0.
 */
#include "overlay/CInfoTextOverlay.h"

#include <cstring>

#include "base/Coordinates.h"
#include "base/DStr.h"
#include "overlay/InfoTextStyle.h"
#include "overlay/LabelLayout.h"
#include "overlay/ScopedGdiObject.h"
#include "win32/win32.h"

namespace VKM {

void CInfoTextOverlay::SetSize(int nWidth, int nHeight) {
    m_nWidth = nWidth;
    m_nHeight = nHeight;
}

void CInfoTextOverlay::Draw(HDC hDC) {
    const InfoTextStyle stuStyle = GetInfoTextStyle();
    SetTextColor(hDC, stuStyle.clrInfoText);

    LOGFONTA lf{};
    long long nHeight = static_cast<long long>(stuStyle.nFontHeight) * m_nWidth / 1024;
    // The height follows the width alone: 32 at 1920 pixels gives 60, while at 300 it gives 9 and
    // is raised to 10.
    if (nHeight < 10) nHeight = 10;
    lf.lfHeight = Saturate(nHeight);
    // Without a font the lines are drawn in the DC's own.
    const ScopedGdiObject font(hDC, CreateFontIndirectA(&lf));

    const struct {
        const char* szLabel;
        int nCount;
        POINT pt;
    } lines[] = {{stuStyle.szFirstLabel, m_nFirstCount, stuStyle.ptFirst},
                 {stuStyle.szSecondLabel, m_nSecondCount, stuStyle.ptSecond}};
    for (const auto& line : lines) {
        char szText[256] = {};
        DStr::sprintf_x(szText, sizeof(szText), "%s: %d", line.szLabel, line.nCount);
        POINT ptTmp{0, 0};
        ScalePoint(&line.pt, 1024, 768, &ptTmp, m_nWidth, m_nHeight);
        TextOutA(hDC, ptTmp.x, ptTmp.y, szText, static_cast<int>(strlen(szText)));
    }
}

}  // namespace VKM

#include "overlay/CInfoTextOverlay.h"

#include <cstring>

#include "base/Coordinates.h"
#include "base/DStr.h"
#include "overlay/InfoTextStyle.h"
#include "overlay/LabelLayout.h"
#include "overlay/ScopedGdiObject.h"
#include "win32/win32.h"

namespace VKM {

void CInfoTextOverlay::Draw(HDC hDC) {
    const InfoTextStyle stuStyle = GetInfoTextStyle();
    SetTextColor(hDC, stuStyle.clrInfoText);

    const int nWidth = m_nWidth;
    const int nHeight = m_nHeight;
    LOGFONTA lf{};
    long long nFontHeight = static_cast<long long>(stuStyle.nFontHeight) * nWidth / 1024;
    if (nFontHeight < 10) nFontHeight = 10;
    lf.lfHeight = Saturate(nFontHeight);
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
        ScalePoint(&line.pt, 1024, 768, &ptTmp, nWidth, nHeight);
        TextOutA(hDC, ptTmp.x, ptTmp.y, szText, static_cast<int>(strlen(szText)));
    }
}

}  // namespace VKM

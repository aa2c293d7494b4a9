#include "overlay/CInfoTextOverlay.h"

#include <cstring>

#include "base/DStr.h"
#include "overlay/InfoTextStyle.h"
#include "overlay/LabelLayout.h"
#include "win32/win32.h"

namespace VKM {

void CInfoTextOverlay::SetSize(int nWidth, int nHeight) {
    m_nWidth = nWidth;
    m_nHeight = nHeight;
}

bool ScalePoint(const POINT* pt, int nVirtualWidth, int nVirtualHeight, POINT* pOut, int nRealWidth,
                int nRealHeight) {
    // A zero virtual dimension would divide by zero; it is refused like a zero real one.
    if (pt == nullptr || pOut == nullptr || nRealWidth == 0 || nRealHeight == 0 || nVirtualWidth == 0 ||
        nVirtualHeight == 0)
        return false;
    // 64-bit products; a real size beyond the virtual one can carry the result past 32 bits,
    // where it is clamped.
    auto scale = [](long long v, long long nReal, long long nVirtual) {
        return LabelLayout::Saturate(v * nReal / nVirtual);
    };
    pOut->x = scale(pt->x, nRealWidth, nVirtualWidth);
    pOut->y = scale(pt->y, nRealHeight, nVirtualHeight);
    return true;
}

void CInfoTextOverlay::Draw(HDC hDC) {
    const InfoTextStyle stuStyle = GetInfoTextStyle();
    SetTextColor(hDC, stuStyle.clrInfoText);

    LOGFONTA lf{};
    long long nHeight = static_cast<long long>(stuStyle.nFontHeight) * m_nWidth / 1024;
    if (nHeight < 10) nHeight = 10;
    lf.lfHeight = LabelLayout::Saturate(nHeight);
    HFONT hFont = CreateFontIndirectA(&lf);
    HGDIOBJ hOldFont = hFont ? SelectObject(hDC, hFont) : nullptr;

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

    if (hFont) {
        SelectObject(hDC, hOldFont);
        DeleteObject(hFont);
    }
}

}  // namespace VKM

#include "overlay/CCircleOverlay.h"

#include "base/Coordinates.h"
#include "overlay/LabelLayout.h"
#include "overlay/ScopedGdiObject.h"
#include "win32/win32.h"

namespace VKM {

int CCircleOverlay::SetCircle(const TextInfo& stuText) {
    DMutexGuard guard(m_mutex);
    m_stuText = stuText;
    return 0;
}

void CCircleOverlay::Draw(HDC hDC) {
    if (!m_bShow) return;
    DMutexGuard guard(m_mutex);
    if (!m_stuText.bShow) return;
    SetTextColor(hDC, m_stuText.clrText);

    const int nWidth = m_nWidth;
    const int nHeight = m_nHeight;
    const LabelLayout::FontSize font = LabelLayout::FontFor(m_stuText.nFontSize, nHeight);
    // Placed by the whole text, drawn cut to 49 units.
    const POINT pt = LabelLayout::DrawCutLabel(hDC, m_stuText, font, 49, nWidth, nHeight);

    if (!m_stuText.bMarker) return;
    // The ring's pen is as wide as the font size number; without a pen the ring is left out.
    const ScopedGdiObject pen(hDC, CreatePen(PS_SOLID, m_stuText.nFontSize, m_stuText.clrText));
    if (!pen) return;
    // At the record's own x, whatever the fit did to the text, and the drawn text's middle.
    const long long nX = m_stuText.nX;
    const long long cy = static_cast<long long>(pt.y) + font.nHeight / 2;
    Ellipse(hDC, Saturate(nX - 3), Saturate(cy - 3), Saturate(nX + 3), Saturate(cy + 3));
}

}  // namespace VKM

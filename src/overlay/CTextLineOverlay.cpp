/*
 * Keeps a copy of the client's label and outlines, and paints them on each draw. The setters
 * replace that data whole, and drawing reads it under the same mutex, so a frame sees either the
 * old list or the new one. Captions go through the same label routine as the free text.
 */
#include "overlay/CTextLineOverlay.h"

#include "base/Coordinates.h"
#include "overlay/LabelLayout.h"
#include "overlay/ScopedGdiObject.h"
#include "overlay/SortByOrder.h"
#include "win32/win32.h"

namespace VKM {

int CTextLineOverlay::SetLines(const std::vector<LineInfo>& vecLines) {
    DMutexGuard guard(m_mutex);
    m_vecLines = vecLines;
    // Sorted once here, so drawing just walks the list; records with equal nOrder may land in any
    // order.
    SortByOrder(m_vecLines);
    return 0;
}

int CTextLineOverlay::SetText(const TextInfo& stuText) {
    DMutexGuard guard(m_mutex);
    m_stuText = stuText;
    return 0;
}

void CTextLineOverlay::Draw(HDC hDC) {
    if (m_bShowText) DrawLabel(hDC, m_stuText);
    if (m_bShowLines) DrawLines(hDC);
}

// DrawLines calls this with m_mutex already held, so the mutex must let its own thread lock it
// again.
void CTextLineOverlay::DrawLabel(HDC hDC, const TextInfo& stuText) {
    DMutexGuard guard(m_mutex);
    if (!stuText.bShow) return;
    SetTextColor(hDC, stuText.clrText);

    const int nWidth = m_nWidth;
    const int nHeight = m_nHeight;
    const LabelLayout::FontSize font = LabelLayout::FontFor(stuText.nFontSize, nHeight);
    // Placed by the whole text, drawn cut to 199 units.
    LabelLayout::DrawCutLabel(hDC, stuText, font, 199, nWidth, nHeight);
}

void CTextLineOverlay::DrawLines(HDC hDC) {
    DMutexGuard guard(m_mutex);
    for (auto it = m_vecLines.begin(); it != m_vecLines.end(); ++it) {
        // Also keeps front() off an empty list; a skipped outline loses its caption too.
        if (it->vecPoints.size() < 2) continue;
        const POINT ptFirst = it->vecPoints.front();
        TextInfo textInfo;
        // Widened before adding, so a vertex near the integer limit cannot overflow; a first
        // vertex of (100, 50) puts the caption at (102, 54).
        textInfo.nX = Saturate(static_cast<long long>(ptFirst.x) + 2);
        textInfo.nY = Saturate(static_cast<long long>(ptFirst.y) + 4);
        textInfo.nFontSize = 5;
        textInfo.strText = it->strText;
        textInfo.clrText = it->clrLine;
        textInfo.bMarker = false;
        textInfo.bShow = true;

        // A pen that cannot be made ends this frame's outlines; the next frame starts over.
        const ScopedGdiObject pen(hDC, CreatePen(PS_SOLID, it->nLineWidth, it->clrLine));
        if (!pen) return;
        MoveToEx(hDC, ptFirst.x, ptFirst.y, nullptr);
        for (auto itPoint = it->vecPoints.begin() + 1; itPoint != it->vecPoints.end(); ++itPoint)
            LineTo(hDC, itPoint->x, itPoint->y);
        // Closes the outline; with two points it just retraces the segment.
        LineTo(hDC, ptFirst.x, ptFirst.y);
        DrawLabel(hDC, textInfo);
    }
}

}  // namespace VKM

// The text-and-line element: one free text label and a list of closed outlines, each with a
// caption at its first vertex.
#pragma once

#include <atomic>
#include <vector>

#include "base/DMutex.h"
#include "olvane/Records.h"
#include "overlay/COverlayElement.h"
#include "win32/types.h"

namespace VKM {

class CTextLineOverlay : public COverlayElement {
public:
    int EnableLines(bool bEnable) { return Switch(m_bShowLines, bEnable); }
    int EnableText(bool bEnable) { return Switch(m_bShowText, bEnable); }
    int SetLines(const std::vector<LineInfo>& vecLines);
    int SetText(const TextInfo& stuText);
    void Draw(HDC hDC);
    void DrawLabel(HDC hDC, const TextInfo& stuText);
    void DrawLines(HDC hDC);

    DMutex m_mutex;
    TextInfo m_stuText;
    std::vector<LineInfo> m_vecLines;
    std::atomic<bool> m_bShowLines{false};
    std::atomic<bool> m_bShowText{false};
};

}  // namespace VKM

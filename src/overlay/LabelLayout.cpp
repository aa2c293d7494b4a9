/*
 * Turns a text record into a placed, cut label. DrawCutLabel selects a font, copies the text into
 * a fixed buffer, has Place fit the estimated rectangle into the window and draws at the result.
 * The width is units times the font's width, an estimate and not a measurement.
 */
#include "overlay/LabelLayout.h"

#include <algorithm>

#include "base/Coordinates.h"
#include "overlay/ScopedGdiObject.h"
#include "win32/win32.h"

namespace VKM::LabelLayout {

FontSize FontFor(int nFontSize, int nWindowHeight) {
    // A window 1080 high with -1 gives 33, and width 13; size 5 gives 15, and size 3 gives 9,
    // raised to 10.
    long long nHeight = nFontSize == -1 ? static_cast<long long>(nWindowHeight) * 32 / 1024
                                        : static_cast<long long>(nFontSize) * 3200 / 1024;
    if (nHeight < 10) nHeight = 10;
    const int nFontHeight = Saturate(nHeight);
    return {nFontHeight, static_cast<int>(static_cast<long long>(nFontHeight) * 2 / 5)};
}

size_t TextUnits(const WString& strText) {
    const size_t nEnd = strText.find(W32_WIDE('\0'));
    return nEnd == WString::npos ? strText.size() : nEnd;
}

POINT Place(const TextInfo& stuText, FontSize font, size_t nUnits, int nWindowWidth, int nWindowHeight) {
    // nUnits is bounded by the string's size, far below the range where this product overflows.
    const long long nTextWidth = static_cast<long long>(nUnits) * font.nWidth;
    long long x = stuText.nX;
    long long y = static_cast<long long>(stuText.nY) - font.nHeight / 2;
    // In a window 800 wide, 5 units of width 13 at x = 780 would end at 845, so the text moves
    // left to 715, or 709 with a marker. The 6 pixels keep it clear of the ring.
    if (x + nTextWidth > nWindowWidth) {
        x -= nTextWidth;
        if (stuText.bMarker) x -= 6;
    } else if (stuText.bMarker) {
        x += 6;
    }
    if (y + font.nHeight > nWindowHeight) y = static_cast<long long>(nWindowHeight) - font.nHeight;
    // Tested after the bottom edge, so text taller than the window starts at its top.
    if (y < 0) y = 0;
    return {Saturate(x), Saturate(y)};
}

int CopyCut(const WString& strText, WCHAR* pBuffer, size_t nCapacity) {
    // nCapacity must be at least 1, as 0 would wrap to a huge limit.
    const size_t n = std::min(TextUnits(strText), nCapacity - 1);
    std::copy_n(strText.data(), n, pBuffer);
    pBuffer[n] = W32_WIDE('\0');
    return static_cast<int>(n);
}

POINT DrawCutLabel(HDC hDC, const TextInfo& stuText, FontSize font, size_t nCut, int nWindowWidth,
                   int nWindowHeight) {
    LOGFONTW lf{};
    lf.lfHeight = font.nHeight;
    lf.lfWidth = font.nWidth;
    const ScopedGdiObject selected(hDC, CreateFontIndirectW(&lf));

    WCHAR strWord[200];
    // The added 1 is room for the terminator: a cut of 49 gives capacity 50.
    const int nUnits = CopyCut(stuText.strText, strWord, std::min<size_t>(nCut, std::size(strWord) - 1) + 1);
    const POINT pt = Place(stuText, font, TextUnits(stuText.strText), nWindowWidth, nWindowHeight);
    TextOutW(hDC, pt.x, pt.y, strWord, nUnits);
    return pt;
}

}  // namespace VKM::LabelLayout

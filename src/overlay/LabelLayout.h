// The label rules shared by the text-and-line and circle elements: font size, width estimate
// and the fit into the window. The arithmetic is 64-bit and saturated, so that extreme records
// place their text far off the window instead of overflowing.
#pragma once

#include <cstddef>

#include "olvane/Records.h"
#include "win32/types.h"

namespace VKM::LabelLayout {

struct FontSize {
    int nHeight;
    int nWidth;
};

// nFontSize * 3200 / 1024, or a 32nd of the window height for -1; at least 10; width 2/5 of it.
FontSize FontFor(int nFontSize, int nWindowHeight);

// UTF-16 units of the text up to its first NUL.
size_t TextUnits(const WString& strText);

// Top-left of the text: beside or left of the anchor, moved up and into the window as needed.
POINT Place(const TextInfo& stuText, FontSize font, size_t nUnits, int nWindowWidth, int nWindowHeight);

// Copies at most nCapacity - 1 units of the text, up to its first NUL, and terminates them.
// Answers the number of units copied.
int CopyCut(const WString& strText, WCHAR* pBuffer, size_t nCapacity);

// Draws the text in a font of the given size, placed by its whole length and cut to nCut units
// (at most 199); answers where it was placed. A font that cannot be created leaves the DC's own
// font in place for the text.
POINT DrawCutLabel(HDC hDC, const TextInfo& stuText, FontSize font, size_t nCut, int nWindowWidth,
                   int nWindowHeight);

}  // namespace VKM::LabelLayout

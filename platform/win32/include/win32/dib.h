// The one DIB section shape the layer's pictures, the hosts' surfaces and the reference cases
// draw on: 32 bits a pixel, top-down. Inline, so that it builds against either GDI.
#pragma once

#include "win32/objects.h"

// The header of a top-down 32-bit picture of nWidth x nHeight, for making a section or for
// reading a bitmap's rows (GetDIBits).
inline BITMAPINFO HostTopDownDibInfo(int nWidth, int nHeight) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = nWidth;
    bmi.bmiHeader.biHeight = -nHeight;  // top-down, as the pixels are addressed
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    return bmi;
}

// A top-down 32-bit DIB section of nWidth x nHeight, its pixels in *ppvBits; what
// CreateDIBSection answers (null on failure).
inline HBITMAP HostCreateTopDownDib(HDC hdc, int nWidth, int nHeight, void** ppvBits) {
    const BITMAPINFO bmi = HostTopDownDibInfo(nWidth, nHeight);
    return CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, ppvBits, nullptr, 0);
}

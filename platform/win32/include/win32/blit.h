// Block transfers between memory DCs.
#pragma once

#include "win32/types.h"

// Declared by windows.h on Windows.
#if !defined(_WIN32)
extern "C" {

W32API BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
// SRCCOPY only; scales when the sizes differ, negative sizes mirror. An enlargement repeats
// source pixels; a reduction combines the source pixels that fall on one destination pixel by
// the DC's stretch mode (AND by default, OR, or keeps one of them).
W32API BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                       int ySrc, int wSrc, int hSrc, DWORD rop);
// BLACKONWHITE (the default), WHITEONBLACK, COLORONCOLOR or HALFTONE; answers the previous mode,
// 0 for a bad DC or mode. HALFTONE keeps one pixel as COLORONCOLOR does.
W32API int SetStretchBltMode(HDC hdc, int mode);
W32API int GetStretchBltMode(HDC hdc);
// AC_SRC_OVER with constant alpha and, with AC_SRC_ALPHA, per-pixel alpha. The source is read as
// premultiplied, which is the Windows contract. A scaled blend keeps one source pixel for each
// destination pixel, whatever the stretch mode.
W32API BOOL AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                       int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, BLENDFUNCTION ftn);
}
#endif

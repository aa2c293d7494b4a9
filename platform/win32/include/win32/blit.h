// Block transfers between memory DCs.
#pragma once

#include "win32/types.h"

extern "C" {

W32API BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
// SRCCOPY only; scales when the sizes differ (nearest pixel). Negative sizes mirror.
W32API BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                       int ySrc, int wSrc, int hSrc, DWORD rop);
// AC_SRC_OVER with constant alpha and, with AC_SRC_ALPHA, per-pixel alpha. The source is read as
// premultiplied, which is the Windows contract.
W32API BOOL AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                       int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, BLENDFUNCTION ftn);
}

// PNG output of surfaces, for tools and tests.
#pragma once

#include "win32/types.h"

extern "C" {

// Writes the bitmap (a 32-bit DIB section) as an 8-bit RGB PNG. FALSE on any failure.
W32API BOOL HostWriteBitmapPng(HBITMAP hbm, LPCSTR pszPath);
// Writes the bitmap selected into hdc.
W32API BOOL HostWriteDCPng(HDC hdc, LPCSTR pszPath);
}

// Text output with fonts realised by FreeType and matched by fontconfig.
#pragma once

#include "win32/types.h"

// Declared by windows.h on Windows.
#if !defined(_WIN32)
extern "C" {

// Draws c UTF-16 units at (x, y), the top-left of the text's cell, in the text colour; with
// OPAQUE the cell is first filled with the background colour.
W32API BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
// c bytes in the ANSI code page (936).
W32API BOOL TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c);
W32API BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
W32API BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl);
}
#endif

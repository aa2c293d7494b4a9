// Line and shape primitives with GDI's conventions, clipped to the selected surface.
#pragma once

#include "win32/types.h"

// Declared by windows.h on Windows.
#if !defined(_WIN32)
extern "C" {

// Draws from the current position to (x, y) with the selected pen, leaving out the end
// point, and moves the current position there.
W32API BOOL LineTo(HDC hdc, int x, int y);
W32API BOOL Polyline(HDC hdc, const POINT* apt, int cpt);
// The ellipse inside the box (left, top)-(right, bottom), which leaves out its right and
// bottom edges: outlined with the pen, filled with the brush.
W32API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
W32API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
W32API int FillRect(HDC hdc, const RECT* lprc, HBRUSH hbr);
}
#endif

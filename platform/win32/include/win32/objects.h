// GDI objects: pens, brushes, fonts, bitmaps, stock objects, and the checked handle table.
// A stale, null or wrong-kind handle is refused, never dereferenced.
#pragma once

#include "win32/types.h"

extern "C" {

// PS_SOLID and PS_NULL. Width 0 or 1 draws one pixel; wider pens draw round. A negative
// width is taken as 1 would be by GDI for a cosmetic pen; an unknown style gives NULL.
W32API HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
W32API HBRUSH CreateSolidBrush(COLORREF color);
W32API HFONT CreateFontIndirectW(const LOGFONTW* lplf);
W32API HFONT CreateFontIndirectA(const LOGFONTA* lplf);
W32API HGDIOBJ GetStockObject(int i);
// Deleting a stock object succeeds and does nothing; deleting an object selected into a DC
// fails, as on Windows.
W32API BOOL DeleteObject(HGDIOBJ ho);
W32API DWORD GetObjectType(HGDIOBJ h);

// 32-bit top-down (negative biHeight) or bottom-up BGRA sections. *ppvBits receives the
// pixels, row 0 first for top-down sections. Other formats give NULL.
W32API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                HANDLE hSection, DWORD offset);
}

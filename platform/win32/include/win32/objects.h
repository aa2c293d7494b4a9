// GDI objects: pens, brushes, fonts, bitmaps, stock objects, and the checked handle table.
// A stale, null or wrong-kind handle is refused, never dereferenced.
#pragma once

#include "win32/types.h"

// Declared by windows.h on Windows.
#if !defined(_WIN32)
extern "C" {

// The styles PS_SOLID to PS_INSIDEFRAME; the dashed ones dash only at width 0 or 1. Width 0 or 1
// draws one pixel; wider pens draw round. A negative width is taken as 1 would be by GDI for a
// cosmetic pen; another style gives NULL.
W32API HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
W32API HBRUSH CreateSolidBrush(COLORREF color);
W32API HFONT CreateFontIndirectW(const LOGFONTW* lplf);
W32API HFONT CreateFontIndirectA(const LOGFONTA* lplf);
W32API HGDIOBJ GetStockObject(int i);
// Deleting a stock object succeeds and does nothing. A selected pen, brush or font is deleted at
// once and drawn with until it is deselected; a selected bitmap is deleted when its DC lets it go.
W32API BOOL DeleteObject(HGDIOBJ ho);
W32API DWORD GetObjectType(HGDIOBJ h);
// Bitmaps only, which is how a memory DC's surface is sized: fills a BITMAP (height positive,
// bmBits the pixels of a DIB section) and answers sizeof(BITMAP); with pv null it answers that
// size alone. A buffer below sizeof(BITMAP), or a handle that is no bitmap, answers 0.
W32API int GetObjectW(HGDIOBJ h, int c, LPVOID pv);
W32API int GetObjectA(HGDIOBJ h, int c, LPVOID pv);

// 32-bit top-down (negative biHeight) or bottom-up BGRA sections. *ppvBits receives the
// pixels, row 0 first for top-down sections. Other formats give NULL.
W32API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                DWORD offset);

// A host surface: a 32-bit top-down BGRA bitmap over the caller's memory, nWidth x nHeight
// pixels, row y at pvBits + y * nStride bytes, so a host draws on its own frames without a copy.
// The memory must stay valid until the bitmap is deleted; the bitmap never frees it. A null or
// misaligned pointer, a size below 1, or a stride that is no whole number of pixels or shorter
// than a row give NULL.
W32API HBITMAP HostCreateBitmapOnMemory(void* pvBits, int nWidth, int nHeight, int nStride);
}
#endif

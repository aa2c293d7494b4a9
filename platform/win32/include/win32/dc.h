// Device contexts on memory surfaces: the state a DC keeps and the calls that set it.
#pragma once

#include "win32/types.h"

// Declared by windows.h on Windows.
#if !defined(_WIN32)
extern "C" {

// A memory DC. Only hdc == NULL is supported (as on Windows with no display compatibility
// to honour). It starts with a 1x1 monochrome stock bitmap: nothing is drawn until a DIB
// section is selected.
W32API HDC CreateCompatibleDC(HDC hdc);
W32API BOOL DeleteDC(HDC hdc);

// Selects a pen, brush, font or bitmap; answers the previous object of that kind, or NULL
// for an invalid DC or object and for a bitmap already selected into another DC.
W32API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
W32API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);

W32API int SetBkMode(HDC hdc, int mode);  // previous mode, 0 on failure
W32API int GetBkMode(HDC hdc);
W32API COLORREF SetBkColor(HDC hdc, COLORREF color);  // previous colour, CLR_INVALID on failure
W32API COLORREF GetBkColor(HDC hdc);
W32API COLORREF SetTextColor(HDC hdc, COLORREF color);  // previous colour, CLR_INVALID on failure
W32API COLORREF GetTextColor(HDC hdc);
W32API COLORREF SetDCPenColor(HDC hdc, COLORREF color);  // previous colour, CLR_INVALID on failure
W32API COLORREF SetDCBrushColor(HDC hdc, COLORREF color);

W32API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
W32API BOOL GetCurrentPositionEx(HDC hdc, LPPOINT lppt);
}
#endif

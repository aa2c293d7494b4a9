// The layer's own facilities for tests and tools: a per-DC log of drawing calls and a way
// to make object creation fail.
#pragma once

#include <string>
#include <vector>

#include "win32/types.h"

// One GDI call made on a logged DC, with its arguments and the state it drew with.
struct DrawLogEntry {
    std::string call;            // "SetBkMode", "SelectObject", "MoveToEx", "LineTo", "TextOutW", ...
    std::vector<long long> args; // integer arguments in call order (coordinates, sizes, modes, colours)
    std::u16string wtext;        // text of TextOutW (the c units passed)
    std::string text;            // bytes of TextOutA
    std::string object;          // SelectObject: "pen", "brush", "font", "bitmap", or "invalid"
    // DC state when the call was made
    int penStyle = 0;
    int penWidth = 0;
    COLORREF penColor = 0;
    bool nullBrush = false;
    int fontHeight = 0;          // lfHeight of the selected font as created
    int fontWidth = 0;           // lfWidth of the selected font as created
    COLORREF textColor = 0;
    int bkMode = 0;
};

enum class GdiCreateKind { Pen, Font };

// Starts (or stops) logging for a DC; starting clears its log.
W32API void EnableDrawLog(HDC hdc, bool bEnable);
W32API std::vector<DrawLogEntry> GetDrawLog(HDC hdc);
W32API void ClearDrawLog(HDC hdc);
// The next nCount creations of that kind, on any thread, answer NULL.
W32API void FailNextCreate(GdiCreateKind kind, int nCount = 1);
// Live GDI objects created and not yet deleted (stock objects and DCs not counted), to find leaks.
W32API int GetLiveObjectCount(GdiCreateKind kind);

// The layer's own facilities for tests and tools: a per-DC log of drawing calls and a way
// to make object creation fail.
#pragma once

#include <string>
#include <vector>

#include "win32/types.h"

// One GDI call made on a logged DC, with its arguments and the state it drew with.
//
// What is logged: every call of dc.h (except CreateCompatibleDC and DeleteDC), raster.h,
// text.h and blit.h made on a DC whose log is on, in call order, failing calls included
// (their `result` tells). Blits are logged on the destination DC. Object creation and
// deletion (CreatePen, CreateFontIndirectW/A, GetStockObject, DeleteObject, ...) is not a DC
// call and is not logged; a creation that failed shows as the absence of the SelectObject
// and drawing that would have followed, and HostGetLiveObjectCount shows leaks. A call on a
// null or stale DC handle has no log to go to.
//
// `args` per call:
//   SetBkMode [mode]                  SetBkColor, SetTextColor, SetDCPenColor, SetDCBrushColor [colour]
//   GetBkMode, GetBkColor, GetTextColor []
//   SelectObject [handle]             GetCurrentObject [type]
//   MoveToEx [x, y]                   GetCurrentPositionEx []
//   LineTo [x, y]                     Polyline [count, x0, y0, x1, y1, ...] (points when readable)
//   Ellipse, Rectangle [left, top, right, bottom]
//   FillRect [left, top, right, bottom, brush handle] (no rectangle when the pointer is null)
//   TextOutW, TextOutA [x, y, c]      GetTextExtentPoint32W/A [c]
//   BitBlt [x, y, cx, cy, xSrc, ySrc, rop]
//   StretchBlt [xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, rop]
//   AlphaBlend [xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, BlendOp, BlendFlags,
//               SourceConstantAlpha, AlphaFormat]
// Handles are logged as their integer values. `result` is the call's return value as an
// integer (BOOL, previous mode or colour, a handle's value, 0 for a NULL handle).
//
// The state fields describe the DC after the call: for a drawing call, the state it drew
// with; for SelectObject and the setters, the state they produced (so SelectObject of a
// font shows that font's height and width). With the stock DC pen selected, penColor is the
// DC pen colour.
struct DrawLogEntry {
    std::string call;             // "SetBkMode", "SelectObject", "MoveToEx", "LineTo", "TextOutW", ...
    std::vector<long long> args;  // integer arguments in call order (coordinates, sizes, modes, colours)
    WSTRING wtext;                // text of TextOutW and GetTextExtentPoint32W (the c units passed)
    std::string text;             // bytes of TextOutA and GetTextExtentPoint32A
    std::string object;           // SelectObject: "pen", "brush", "font", "bitmap", or "invalid"
    long long result = 0;         // the call's return value
    int stockObject = -1;         // SelectObject of a stock object: its GetStockObject index
    // DC state (see above)
    int penStyle = 0;
    int penWidth = 0;  // width of the selected pen as created
    COLORREF penColor = 0;
    bool nullBrush = false;
    int fontHeight = 0;  // lfHeight of the selected font as created
    int fontWidth = 0;   // lfWidth of the selected font as created
    COLORREF textColor = 0;
    int bkMode = 0;
    // A text the caller blended from coverage it kept of an earlier drawing, appended by
    // HostAppendDrawLog with the arguments and state of the call that drawing made.
    bool kept = false;
};

// What can be made to fail: pens, fonts, bitmaps (CreateDIBSection, HostCreateBitmapOnMemory) and
// pictures (the image class's Load, as when decoding runs out of memory).
enum class GdiCreateKind { Pen, Font, Bitmap, Picture };

// Starts (or stops) logging for a DC; starting clears its log. A log keeps at most
// kDrawLogLimit entries; later calls are not recorded.
constexpr size_t kDrawLogLimit = 1u << 20;
W32API void HostEnableDrawLog(HDC hdc, bool bEnable);
W32API std::vector<DrawLogEntry> HostGetDrawLog(HDC hdc);
W32API void HostClearDrawLog(HDC hdc);
W32API bool HostDrawLogEnabled(HDC hdc);
// Appends an entry for drawing the caller did on the DC's pixels itself, when its log is on:
// call, arguments, texts, result and the font and text fields as given (the state it drew
// with), the pen and brush fields the DC's; marked kept.
W32API void HostAppendDrawLog(HDC hdc, const DrawLogEntry& entry);
// Starts (clearing) or stops watching how glyphs ink each pixel of the DC's surface: glyphs
// that ink one pixel blend one after the other, which one coverage of the text does not give.
W32API void HostWatchTextInk(HDC hdc, bool bWatch);
// Whether texts drawn since watching began gave a pixel partial ink from two glyphs (of any
// text calls) and full ink from none; true where there is no watch or it could not be kept.
W32API bool HostTextInkShared(HDC hdc);
// The next nCount creations of that kind, on any thread, answer NULL. A count of 0 or less
// cancels failures still pending.
W32API void HostFailNextCreate(GdiCreateKind kind, int nCount = 1);
// Live GDI objects created and not yet deleted (stock objects and DCs not counted), and pictures
// loaded and not yet destroyed, to find leaks.
W32API int HostGetLiveObjectCount(GdiCreateKind kind);
// The glyph cache of text output: glyphs rendered since the process started and their coverage
// bytes, the coverage bytes it holds and the most it may hold, and the characters it knows. A glyph is
// rendered only where its ink may reach the surface.
struct HostGlyphCacheStats {
    long long nRendered = 0;
    long long nRenderedBytes = 0;
    size_t nBytes = 0;
    size_t nBudget = 0;
    size_t nCharacters = 0;  // characters whose shapes are known, in all fonts, and the most kept
    size_t nCharacterBudget = 0;
};
W32API HostGlyphCacheStats HostGetGlyphCacheStats();

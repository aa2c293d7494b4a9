// Lines and shapes on a DC.
#include "win32/raster.h"

#include <algorithm>
#include <new>

#include "gdi_internal.h"
#include "primitives.h"
#include "win32/codepage.h"

using namespace w32;

namespace {

// The box a shape is outlined in: a wide inside-frame pen's outline runs far enough inside the
// box that the whole pen stays within it.
struct ShapeBox {
    int64_t left, top, right, bottom;
};
ShapeBox shape_box(int left, int top, int right, int bottom, const PenState& pen) {
    ShapeBox b{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    if (pen.visible && pen.inside_frame) {
        const int64_t before = pen.width / 2, after = pen.width - pen.width / 2 - 1;
        b.left += before;
        b.top += before;
        b.right -= after;
        b.bottom -= after;
    }
    return b;
}

// Ellipse and Rectangle: the shape drawn in its box with the DC's pen and brush, the call logged.
using DrawShape = void (*)(const SurfaceView&, int64_t, int64_t, int64_t, int64_t, const PenState&,
                           const BrushState&);
BOOL draw_shape(HDC hdc, const char* call, int left, int top, int right, int bottom, DrawShape draw) {
    DcLock dc(hdc);
    if (!dc) return FALSE;
    const PenState pen = pen_state(*dc);
    const ShapeBox b = shape_box(left, top, right, bottom, pen);
    draw(dc->surface(), b.left, b.top, b.right, b.bottom, pen, brush_state(*dc));
    log_call(*dc, call, {left, top, right, bottom}, TRUE);
    return TRUE;
}

}  // namespace

extern "C" {

BOOL LineTo(HDC hdc, int x, int y) {
    DcLock dc(hdc);
    if (!dc) return FALSE;
    primitives::stroke(dc->surface(), dc->pos.x, dc->pos.y, x, y, pen_state(*dc));
    dc->pos = POINT{x, y};
    log_call(*dc, "LineTo", {x, y}, TRUE);
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* apt, int cpt) {
    DcLock dc(hdc);
    if (!dc) return FALSE;
    // GDI needs at least two points; the current position is neither used nor moved.
    const BOOL ok = apt && cpt >= 2 ? TRUE : FALSE;
    if (ok) primitives::polyline(dc->surface(), apt, cpt, pen_state(*dc));
    // Too few points fail without touching the last error, as in the reference GDI.
    if (dc->log_enabled) {
        try {
            DrawLogEntry e;
            e.call = "Polyline";
            e.args.push_back(cpt);
            for (int i = 0; apt && i < cpt; ++i) {
                e.args.push_back(apt[i].x);
                e.args.push_back(apt[i].y);
            }
            e.result = ok;
            log_entry(*dc, std::move(e));
        } catch (const std::bad_alloc&) {
        }
    }
    return ok;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    return draw_shape(hdc, "Ellipse", left, top, right, bottom, primitives::ellipse);
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    return draw_shape(hdc, "Rectangle", left, top, right, bottom, primitives::rectangle);
}

int FillRect(HDC hdc, const RECT* lprc, HBRUSH hbr) {
    DcLock dc(hdc);
    if (!dc) return 0;
    Brush brush;
    const int ok = lprc && table().read(hbr, brush) ? 1 : 0;
    if (ok) {
        const bool visible = !brush.null_brush;
        const COLORREF c = brush.dc_brush ? dc->dc_brush_color : brush.color;
        // An inverted rectangle is ordered first and keeps GDI's exclusive edges on the sides
        // its corners name: from (right, bottom) exclusive to (left, top) inclusive.
        int64_t l = lprc->left, t = lprc->top, r = lprc->right, b = lprc->bottom;
        if (l > r) {
            std::swap(l, r);
            ++l, ++r;
        }
        if (t > b) {
            std::swap(t, b);
            ++t, ++b;
        }
        if (visible) primitives::fill_rect(dc->surface(), l, t, r, b, to_pixel(c));
    } else {
        SetLastError(lprc ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    }
    const long long hb = (long long)reinterpret_cast<intptr_t>(hbr);
    if (lprc)
        log_call(*dc, "FillRect", {lprc->left, lprc->top, lprc->right, lprc->bottom, hb}, ok);
    else
        log_call(*dc, "FillRect", {hb}, ok);
    return ok;
}

}  // extern "C"

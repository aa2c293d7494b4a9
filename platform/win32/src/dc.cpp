// Device contexts: creation, selection and the state setters.
#include "win32/dc.h"

#include <new>

#include "gdi_internal.h"
#include "win32/codepage.h"
#include "win32/objects.h"

namespace w32 {

namespace {

// The DC this thread drew on last, with a reference: a thread makes call after call on one DC,
// and a handle is never reused, so the same handle is the same DC and is found without the
// handle table; a DC deleted meanwhile is seen dead under its lock. It is not replaced while a
// call on this thread uses it (a blit's other DC, say), so that it outlives that use.
struct LastDc {
    const void* handle = nullptr;
    std::shared_ptr<DeviceContext> dc;
    int users = 0;
    ~LastDc();
};
thread_local LastDc t_last_dc;
// Plain data, so it can still be read once the cache is destroyed: a thread's caches go before
// the program's statics, and a static's destructor may still draw or delete a DC.
thread_local bool t_last_dc_gone = false;
LastDc::~LastDc() {
    t_last_dc_gone = true;
}

}  // namespace

DcLock::DcLock(HDC hdc) {
    LastDc* last = t_last_dc_gone ? nullptr : &t_last_dc;
    DeviceContext* dc = nullptr;
    if (last && hdc && hdc == last->handle) {
        dc = last->dc.get();
        m_last_users = &last->users;
        ++last->users;
    } else {
        m_own = table().find<DeviceContext>(hdc, Kind::DC);
        if (!m_own) {
            SetLastError(ERROR_INVALID_HANDLE);
            return;
        }
        dc = m_own.get();
        if (last && last->users == 0) {
            last->handle = hdc;
            last->dc = m_own;
        }
    }
    m_lock = std::unique_lock(dc->mutex);
    if (!dc->alive) {  // deleted while this call waited for it
        m_lock.unlock();
        SetLastError(ERROR_INVALID_HANDLE);
        return;
    }
    m_dc = dc;
}

DcLock::~DcLock() {
    if (m_lock.owns_lock()) m_lock.unlock();
    if (m_last_users) --*m_last_users;
}

namespace {

// The dash patterns of the cosmetic pen styles, as the reference GDI steps them: a run of
// drawn steps, then a gap, alternately, repeating.
struct DashPattern {
    uint32_t mask;
    int period;
};
constexpr DashPattern dash_pattern(std::initializer_list<int> runs) {
    uint32_t mask = 0;
    int pos = 0;
    bool on = true;
    for (int run : runs) {
        for (int i = 0; i < run; ++i, ++pos)
            if (on) mask |= uint32_t(1) << pos;
        on = !on;
    }
    return {mask, pos};
}

}  // namespace

PenState pen_state(const DeviceContext& dc) {
    PenState s;
    if (!dc.pen || dc.pen->style == PS_NULL) return s;
    s.visible = true;
    s.width = dc.pen->width > 1 ? dc.pen->width : 1;
    s.pixel = to_pixel(dc.pen->dc_pen ? dc.dc_pen_color : dc.pen->color);
    s.inside_frame = dc.pen->style == PS_INSIDEFRAME && s.width > 1;
    // Only cosmetic pens are dashed; a wider dashed pen draws solid.
    if (s.width == 1) {
        static constexpr DashPattern kDash = dash_pattern({18, 6}), kDot = dash_pattern({3, 3}),
                                     kDashDot = dash_pattern({9, 6, 3, 6}),
                                     kDashDotDot = dash_pattern({9, 3, 3, 3, 3, 3});
        const DashPattern* d = nullptr;
        switch (dc.pen->style) {
            case PS_DASH:
                d = &kDash;
                break;
            case PS_DOT:
                d = &kDot;
                break;
            case PS_DASHDOT:
                d = &kDashDot;
                break;
            case PS_DASHDOTDOT:
                d = &kDashDotDot;
                break;
            default:
                break;
        }
        if (d) {
            s.dash_mask = d->mask;
            s.dash_period = d->period;
            s.gap_opaque = dc.bk_mode == OPAQUE;
            s.gap_pixel = to_pixel(dc.bk_color);
        }
    }
    return s;
}

BrushState brush_state(const DeviceContext& dc) {
    BrushState s;
    if (!dc.brush || dc.brush->null_brush) return s;
    s.visible = true;
    s.pixel = to_pixel(dc.brush->dc_brush ? dc.dc_brush_color : dc.brush->color);
    return s;
}

namespace {

// Swaps the DC's slot for the newly selected object and gives up the old one's selection.
template <class T>
HGDIOBJ swap_in(std::shared_ptr<T>& slot, std::shared_ptr<Object> obj) {
    std::shared_ptr<T> old = std::move(slot);
    slot = std::static_pointer_cast<T>(std::move(obj));
    if (!old) return nullptr;
    if (old->kind == Kind::Bitmap) {
        std::shared_ptr<Object> removed;
        table().deselect(*old, removed);
    }
    return reinterpret_cast<HGDIOBJ>(old->handle);
}

const char* kind_name(Kind k) {
    switch (k) {
        case Kind::Pen:
            return "pen";
        case Kind::Brush:
            return "brush";
        case Kind::Font:
            return "font";
        case Kind::Bitmap:
            return "bitmap";
        default:
            return "invalid";
    }
}

template <class F>
COLORREF set_color(HDC hdc, const char* call, COLORREF color, F&& field) {
    DcLock dc(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF& slot = field(*dc);
    const COLORREF old = slot;
    slot = color;
    log_call(*dc, call, {(long long)color}, (long long)old);
    return old;
}

template <class F>
COLORREF get_color(HDC hdc, const char* call, F&& field) {
    DcLock dc(hdc);
    if (!dc) return CLR_INVALID;
    const COLORREF c = field(*dc);
    log_call(*dc, call, {}, (long long)c);
    return c;
}

}  // namespace

int set_mode(HDC hdc, const char* call, int DeviceContext::*field, int mode, int lo, int hi) {
    DcLock dc(hdc);
    if (!dc) return 0;
    int old = 0;
    if (mode >= lo && mode <= hi) {
        old = (*dc).*field;
        (*dc).*field = mode;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
    }
    log_call(*dc, call, {mode}, old);
    return old;
}

int get_mode(HDC hdc, const char* call, int DeviceContext::*field) {
    DcLock dc(hdc);
    if (!dc) return 0;
    log_call(*dc, call, {}, (*dc).*field);
    return (*dc).*field;
}

}  // namespace w32

using namespace w32;

extern "C" {

HDC CreateCompatibleDC(HDC hdc) {
    // Only memory DCs exist here; a non-null reference DC must at least be a DC.
    if (hdc && !table().find<DeviceContext>(hdc, Kind::DC)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    try {
        auto dc = std::make_shared<DeviceContext>();
        bool busy = false;
        // The defaults of a fresh DC, selected through the table so that their counts hold.
        dc->pen = std::static_pointer_cast<Pen>(table().find_for_select(GetStockObject(BLACK_PEN), busy));
        dc->brush =
            std::static_pointer_cast<Brush>(table().find_for_select(GetStockObject(WHITE_BRUSH), busy));
        dc->font = std::static_pointer_cast<Font>(table().find_for_select(GetStockObject(SYSTEM_FONT), busy));
        dc->bitmap = std::static_pointer_cast<Bitmap>(
            table().find_for_select(reinterpret_cast<void*>(stock_bitmap()->handle), busy));
        return reinterpret_cast<HDC>(table().insert(std::move(dc)));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL DeleteDC(HDC hdc) {
    std::shared_ptr<DeviceContext> dc = std::static_pointer_cast<DeviceContext>(table().take(hdc, Kind::DC));
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard lock(dc->mutex);
    dc->alive = false;
    // Its objects become deletable again; a calling thread that still holds the DC sees it dead.
    swap_in(dc->pen, nullptr);
    swap_in(dc->brush, nullptr);
    swap_in(dc->font, nullptr);
    swap_in(dc->bitmap, nullptr);
    // Its log's room too: a thread that drew on it last keeps the DC itself until it draws on another.
    std::vector<DrawLogEntry>().swap(dc->log);
    return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    DcLock dc(hdc);
    if (!dc) return nullptr;
    bool bitmap_busy = false;
    std::shared_ptr<Object> obj = table().find_for_select(h, bitmap_busy);
    HGDIOBJ result = nullptr;
    if (bitmap_busy && dc->bitmap && reinterpret_cast<HGDIOBJ>(dc->bitmap->handle) == h) {
        obj = dc->bitmap;  // selecting the DC's own bitmap again changes nothing
        result = h;
    } else if (bitmap_busy) {
        // A failed selection of anything but a region answers NULL (HGDI_ERROR is for
        // regions only), so that the usual `if (!old)` check sees the failure.
        result = nullptr;
    } else if (obj) {
        switch (obj->kind) {
            case Kind::Pen:
                result = swap_in(dc->pen, obj);
                break;
            case Kind::Brush:
                result = swap_in(dc->brush, obj);
                break;
            case Kind::Font:
                result = swap_in(dc->font, obj);
                break;
            case Kind::Bitmap:
                result = swap_in(dc->bitmap, obj);
                break;
            default:
                break;
        }
    }
    if (!result) SetLastError(ERROR_INVALID_HANDLE);
    if (dc->log_enabled) {
        DrawLogEntry e;
        e.call = "SelectObject";
        e.args = {(long long)reinterpret_cast<intptr_t>(h)};
        e.object = obj ? kind_name(obj->kind) : "invalid";
        e.stockObject =
            obj && obj->stock_index >= 0 && obj.get() != stock_bitmap().get() ? obj->stock_index : -1;
        e.result = (long long)reinterpret_cast<intptr_t>(result);
        log_entry(*dc, std::move(e));
    }
    return result;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    DcLock dc(hdc);
    if (!dc) return nullptr;
    const Object* obj = nullptr;
    switch (type) {
        case OBJ_PEN:
            obj = dc->pen.get();
            break;
        case OBJ_BRUSH:
            obj = dc->brush.get();
            break;
        case OBJ_FONT:
            obj = dc->font.get();
            break;
        case OBJ_BITMAP:
            obj = dc->bitmap.get();
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            break;
    }
    HGDIOBJ h = obj ? reinterpret_cast<HGDIOBJ>(obj->handle) : nullptr;
    log_call(*dc, "GetCurrentObject", {(long long)type}, (long long)reinterpret_cast<intptr_t>(h));
    return h;
}

int SetBkMode(HDC hdc, int mode) {
    static_assert(OPAQUE == TRANSPARENT + 1, "the two background modes");
    return set_mode(hdc, "SetBkMode", &DeviceContext::bk_mode, mode, TRANSPARENT, OPAQUE);
}

int GetBkMode(HDC hdc) {
    return get_mode(hdc, "GetBkMode", &DeviceContext::bk_mode);
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    return set_color(hdc, "SetBkColor", color, [](DeviceContext& d) -> COLORREF& { return d.bk_color; });
}
COLORREF GetBkColor(HDC hdc) {
    return get_color(hdc, "GetBkColor", [](DeviceContext& d) { return d.bk_color; });
}
COLORREF SetTextColor(HDC hdc, COLORREF color) {
    return set_color(hdc, "SetTextColor", color, [](DeviceContext& d) -> COLORREF& { return d.text_color; });
}
COLORREF GetTextColor(HDC hdc) {
    return get_color(hdc, "GetTextColor", [](DeviceContext& d) { return d.text_color; });
}
COLORREF SetDCPenColor(HDC hdc, COLORREF color) {
    return set_color(hdc, "SetDCPenColor", color,
                     [](DeviceContext& d) -> COLORREF& { return d.dc_pen_color; });
}
COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
    return set_color(hdc, "SetDCBrushColor", color,
                     [](DeviceContext& d) -> COLORREF& { return d.dc_brush_color; });
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    DcLock dc(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->pos;
    dc->pos = POINT{x, y};
    log_call(*dc, "MoveToEx", {x, y}, TRUE);
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT lppt) {
    DcLock dc(hdc);
    if (!dc) return FALSE;
    const BOOL ok = lppt ? TRUE : FALSE;
    if (lppt) *lppt = dc->pos;
    log_call(*dc, "GetCurrentPositionEx", {}, ok);
    return ok;
}

}  // extern "C"

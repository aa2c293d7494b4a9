// Device contexts: creation, selection and the state setters.
#include "win32/dc.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <new>
#include <thread>

#include "gdi_internal.h"
#include "win32/codepage.h"
#include "win32/objects.h"

namespace w32 {

__thread ThreadDc t_dc;

namespace {

// Holds the reference to the thread's last DC, and at the thread's end lets it go.
struct LastDcKeeper {
    std::shared_ptr<DeviceContext> dc;
    ~LastDcKeeper() {
        t_dc.gone = true;
        t_dc.handle = nullptr;
        t_dc.dc = nullptr;
    }
};

LastDcKeeper& keeper() {
    thread_local LastDcKeeper k;
    return k;
}

uint64_t next_thread_number() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// The barrier that makes a leaning thread's plain stores safe: every running thread of the
// process passes a full memory barrier before it returns. Registered once; without it no DC
// leans.
bool barrier_available() {
    static const bool available =
        syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    return available;
}

void barrier_all_threads() {
    syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}

}  // namespace

uint64_t thread_number() {
    ThreadDc& t = t_dc;
    if (t.number == 0) t.number = next_thread_number();
    return t.number;
}

bool DcMutex::enter_slow(uint64_t self) {
    m_lock.lock();
    if (!m_shared.load(std::memory_order_relaxed)) {
        const uint64_t owner = m_owner.load(std::memory_order_relaxed);
        if (owner == 0) {
            if (barrier_available()) m_owner.store(self, std::memory_order_relaxed);
        } else if (owner != self) {
            m_shared.store(true, std::memory_order_relaxed);
            barrier_all_threads();
            // The owner is out, or inside and will see the mark when it next enters.
            for (unsigned tries = 0; m_owner_in.load(std::memory_order_acquire); ++tries)
                if (tries < 64) {
                    std::this_thread::yield();
                } else {
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
        }
    }
    return false;
}

void DcLock::enter_slow(HDC hdc) {
    ThreadDc& t = t_dc;
    DeviceContext* dc = nullptr;
    if (hdc && hdc == t.handle) {
        dc = t.dc;
        m_last_users = &t.users;
        ++t.users;
    } else {
        m_own = table().find<DeviceContext>(hdc, Kind::DC);
        if (!m_own) {
            SetLastError(ERROR_INVALID_HANDLE);
            return;
        }
        dc = m_own.get();
        if (!t.gone && t.users == 0) {
            keeper().dc = m_own;
            t.handle = hdc;
            t.dc = dc;
        }
    }
    if (t.number == 0) t.number = next_thread_number();
    m_entry.enter(dc->mutex, t.number);
    if (!dc->alive) {  // deleted while this call waited for it
        m_entry.leave();
        SetLastError(ERROR_INVALID_HANDLE);
        return;
    }
    m_dc = dc;
}

namespace {

// The dash patterns of the cosmetic pen styles, as the reference GDI steps them: a run of
// drawn steps, then a gap, alternately, repeating.
struct DashPattern {
    // Bit i is set when step i of the period is drawn, counting from bit 0.
    uint32_t mask;
    int period;
};
// Builds the mask from run lengths that start with a drawn run. {3, 3} sets bits 0 to 2 and gives
// mask 7 with period 6; {9, 6, 3, 6} sets bits 0 to 8 and 15 to 17, with period 24. The runs may
// add up to at most 32, the bits of the mask.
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
    if (dc.pen().style == PS_NULL) return s;
    s.visible = true;
    s.width = dc.pen().width > 1 ? dc.pen().width : 1;
    s.pixel = to_pixel(dc.pen().dc_pen ? dc.dc_pen_color : dc.pen().color);
    s.inside_frame = dc.pen().style == PS_INSIDEFRAME && s.width > 1;
    // Only cosmetic pens are dashed; a wider dashed pen draws solid.
    if (s.width == 1) {
        static constexpr DashPattern kDash = dash_pattern({18, 6}), kDot = dash_pattern({3, 3}),
                                     kDashDot = dash_pattern({9, 6, 3, 6}),
                                     kDashDotDot = dash_pattern({9, 3, 3, 3, 3, 3});
        const DashPattern* d = nullptr;
        switch (dc.pen().style) {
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
    if (dc.brush().null_brush) return s;
    s.visible = true;
    s.pixel = to_pixel(dc.brush().dc_brush ? dc.dc_brush_color : dc.brush().color);
    return s;
}

namespace {

// Swaps the DC's bitmap for the newly selected one and gives up the old one's selection.
HGDIOBJ swap_bitmap(std::shared_ptr<Bitmap>& slot, std::shared_ptr<Bitmap> bm) {
    std::shared_ptr<Bitmap> old = std::move(slot);
    slot = std::move(bm);
    if (!old) return nullptr;
    std::shared_ptr<Object> removed;
    table().deselect(*old, removed);
    return reinterpret_cast<HGDIOBJ>(old->handle);
}

// Takes a copy of a live pen, brush or font into the DC's spare copy and then uses that one; the
// previous one's handle, or null for a stale handle (the DC keeps what it has).
template <class T>
HGDIOBJ select_value(Selected<T>& sel, HGDIOBJ h) {
    if (!table().read(h, sel.copies[sel.in_use ^ 1])) return nullptr;
    sel.in_use ^= 1;
    const uintptr_t old = sel.handle;
    sel.handle = reinterpret_cast<uintptr_t>(h);
    return reinterpret_cast<HGDIOBJ>(old);
}

const char* kind_name(Kind k);

// SelectObject's log entry, apart so that the selection itself keeps a small frame.
[[gnu::noinline]] void log_selection(DeviceContext& dc, HGDIOBJ h, Kind kind, HGDIOBJ result) {
    const int stock_index = kind == Kind::Pen     ? dc.pen().stock_index
                            : kind == Kind::Brush ? dc.brush().stock_index
                            : kind == Kind::Font  ? dc.font().stock_index
                                                  : -1;
    DrawLogEntry e;
    e.call = "SelectObject";
    e.args = {(long long)reinterpret_cast<intptr_t>(h)};
    e.object = result ? kind_name(kind) : "invalid";
    e.stockObject = result ? stock_index : -1;
    e.result = (long long)reinterpret_cast<intptr_t>(result);
    log_entry(dc, std::move(e));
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

// The callback returns a reference to the field, so one lookup serves both reading the old colour
// and storing the new one. Both happen under the DcLock, as does the log entry.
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

// Stores a mode within lo to hi, both included, and returns the previous one. A value outside
// leaves the field alone, sets the last error and returns 0; that call is still logged.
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
        // The defaults of a fresh DC; the stock bitmap through the table, so that its count holds.
        select_value(dc->pens, GetStockObject(BLACK_PEN));
        select_value(dc->brushes, GetStockObject(WHITE_BRUSH));
        select_value(dc->fonts, GetStockObject(SYSTEM_FONT));
        dc->bitmap = table().find_for_select(reinterpret_cast<void*>(stock_bitmap()->handle), busy);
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
    DcEntry entry(dc->mutex);
    dc->alive = false;
    // Its bitmap becomes selectable and deletable again; a calling thread that still holds the
    // DC sees it dead.
    swap_bitmap(dc->bitmap, nullptr);
    // Its log's room too: a thread that drew on it last keeps the DC itself until it draws on another.
    std::vector<DrawLogEntry>().swap(dc->log);
    dc->ink_watch.reset();
    return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    DcLock dc(hdc);
    if (!dc) return nullptr;
    // The kind is in the handle; whether it is live, the table says.
    const Kind kind = Kind(reinterpret_cast<uintptr_t>(h) & 0xFF);
    HGDIOBJ result = nullptr;
    switch (kind) {
        case Kind::Pen:
            result = select_value(dc->pens, h);
            break;
        case Kind::Brush:
            result = select_value(dc->brushes, h);
            break;
        case Kind::Font:
            result = select_value(dc->fonts, h);
            if (result) dc->font_key_made = false;
            break;
        case Kind::Bitmap: {
            bool bitmap_busy = false;
            std::shared_ptr<Bitmap> bm = table().find_for_select(h, bitmap_busy);
            if (bm) {
                result = swap_bitmap(dc->bitmap, std::move(bm));
            } else if (bitmap_busy && dc->bitmap && reinterpret_cast<HGDIOBJ>(dc->bitmap->handle) == h) {
                result = h;  // selecting the DC's own bitmap again changes nothing
            }
            // Otherwise a failed selection: anything but a region answers NULL (HGDI_ERROR is
            // for regions only), so that the usual `if (!old)` check sees the failure.
            break;
        }
        default:
            break;
    }
    if (!result) SetLastError(ERROR_INVALID_HANDLE);
    if (dc->log_enabled) log_selection(*dc, h, kind, result);
    return result;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    DcLock dc(hdc);
    if (!dc) return nullptr;
    uintptr_t h = 0;
    switch (type) {
        case OBJ_PEN:
            h = dc->pens.handle;
            break;
        case OBJ_BRUSH:
            h = dc->brushes.handle;
            break;
        case OBJ_FONT:
            h = dc->fonts.handle;
            break;
        case OBJ_BITMAP:
            h = dc->bitmap ? dc->bitmap->handle : 0;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            break;
    }
    log_call(*dc, "GetCurrentObject", {(long long)type}, (long long)h);
    return reinterpret_cast<HGDIOBJ>(h);
}

int SetBkMode(HDC hdc, int mode) {
    // set_mode checks a range, so the two constants must be adjacent for it to accept exactly
    // these values.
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
    // The old position is copied out before it is overwritten; a null lppt means the caller does
    // not want it.
    if (lppt) *lppt = dc->pos;
    dc->pos = POINT{x, y};
    log_call(*dc, "MoveToEx", {x, y}, TRUE);
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT lppt) {
    DcLock dc(hdc);
    if (!dc) return FALSE;
    // Unlike in MoveToEx, the output is the whole purpose here, so a null lppt makes the result
    // FALSE, and the call is still logged.
    const BOOL ok = lppt ? TRUE : FALSE;
    if (lppt) *lppt = dc->pos;
    log_call(*dc, "GetCurrentPositionEx", {}, ok);
    return ok;
}

}  // extern "C"

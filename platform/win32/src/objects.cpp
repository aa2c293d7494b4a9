// GDI objects and the handle table.
#include "win32/objects.h"

#include <array>
#include <cstring>
#include <limits>
#include <new>

#include "gdi_internal.h"
#include "text_engine.h"
#include "win32/codepage.h"

namespace w32 {

Object::~Object() {
    if (!counted) return;
    switch (kind) {
        case Kind::Pen:
            count_created(GdiCreateKind::Pen, -1);
            break;
        case Kind::Font:
            count_created(GdiCreateKind::Font, -1);
            break;
        case Kind::Bitmap:
            count_created(GdiCreateKind::Bitmap, -1);
            break;
        default:
            break;
    }
}

uintptr_t HandleTable::insert(std::shared_ptr<Object> obj) {
    std::lock_guard lock(m_mutex);
    // The low byte carries the kind, so that handles of different kinds differ even to the
    // eye; the rest is a serial number that is never reused.
    const uintptr_t h = uintptr_t(m_next++ << 8) | uintptr_t(obj->kind);
    obj->handle = h;
    try {
        m_objects.emplace(h, std::move(obj));
    } catch (const std::bad_alloc&) {
        return 0;  // callers answer NULL
    }
    return h;
}

std::shared_ptr<Object> HandleTable::find(const void* handle) {
    if (!handle) return nullptr;
    std::lock_guard lock(m_mutex);
    auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == m_objects.end() ? nullptr : it->second;
}

std::shared_ptr<Object> HandleTable::find_for_select(const void* handle, bool& bitmap_busy) {
    bitmap_busy = false;
    if (!handle) return nullptr;
    std::lock_guard lock(m_mutex);
    auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == m_objects.end()) return nullptr;
    Object& obj = *it->second;
    switch (obj.kind) {
        case Kind::Pen:
        case Kind::Brush:
        case Kind::Font:
            break;
        case Kind::Bitmap:
            // A bitmap lives in one DC at a time; the stock bitmap is every fresh DC's.
            if (!obj.is_stock() && obj.selections.load() > 0) {
                bitmap_busy = true;
                return nullptr;
            }
            break;
        default:
            return nullptr;
    }
    obj.selections.fetch_add(1);
    return it->second;
}

HandleTable::RemoveResult HandleTable::remove(const void* handle, std::shared_ptr<Object>& removed) {
    if (!handle) return RemoveResult::Unknown;
    std::lock_guard lock(m_mutex);
    auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == m_objects.end()) return RemoveResult::Unknown;
    Object& obj = *it->second;
    if (obj.kind == Kind::DC || obj.kind == Kind::Window) return RemoveResult::Unknown;
    if (obj.is_stock()) return RemoveResult::Stock;
    if (obj.kind == Kind::Bitmap && obj.selections.load() > 0) {
        obj.delete_pending = true;
        return RemoveResult::Pending;
    }
    // Handed out so that the object dies outside the lock.
    removed = std::move(it->second);
    m_objects.erase(it);
    return RemoveResult::Removed;
}

std::shared_ptr<Object> HandleTable::take(const void* handle, Kind kind) {
    if (!handle) return nullptr;
    std::lock_guard lock(m_mutex);
    auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == m_objects.end() || it->second->kind != kind) return nullptr;
    std::shared_ptr<Object> obj = std::move(it->second);
    m_objects.erase(it);
    return obj;
}

HandleTable& table() {
    // Never destroyed: objects may still be deleted by other libraries' static destructors.
    static HandleTable* const instance = new HandleTable;
    return *instance;
}

SurfaceView view_of(const Bitmap& bm) {
    SurfaceView v;
    if (!bm.bits) return v;
    v.width = bm.width;
    v.height = bm.height;
    if (bm.bottom_up) {
        v.origin = bm.bits + ptrdiff_t(bm.height - 1) * bm.stride;
        v.stride = -bm.stride;
    } else {
        v.origin = bm.bits;
        v.stride = bm.stride;
    }
    return v;
}

namespace {

constexpr size_t kCreateKinds = size_t(GdiCreateKind::Picture) + 1;
std::array<std::atomic<int>, kCreateKinds> g_fail{};
std::array<std::atomic<int>, kCreateKinds> g_live{};

// An unknown kind (a value cast in from outside) falls back on the pens' counters.
size_t kind_index(GdiCreateKind kind) {
    const size_t i = size_t(kind);
    return i < kCreateKinds ? i : 0;
}
std::atomic<int>& fail_counter(GdiCreateKind kind) {
    return g_fail[kind_index(kind)];
}
std::atomic<int>& live_counter(GdiCreateKind kind) {
    return g_live[kind_index(kind)];
}

constexpr int kStockCount = DC_PEN + 1;

struct StockSet {
    std::array<std::shared_ptr<Object>, kStockCount> objects;
    std::shared_ptr<Bitmap> bitmap;
};

std::shared_ptr<Object> make_stock_brush(int index, COLORREF color, bool null_brush, bool dc_brush) {
    auto b = std::make_shared<Brush>();
    b->stock_index = index;
    b->color = color;
    b->null_brush = null_brush;
    b->dc_brush = dc_brush;
    return b;
}

std::shared_ptr<Object> make_stock_pen(int index, int style, COLORREF color, bool dc_pen) {
    auto p = std::make_shared<Pen>();
    p->stock_index = index;
    p->style = style;
    p->width = 1;
    p->color = color;
    p->dc_pen = dc_pen;
    return p;
}

std::shared_ptr<Object> make_stock_font(int index, LONG height) {
    auto f = std::make_shared<Font>();
    f->stock_index = index;
    f->lf.lfHeight = height;
    f->lf.lfWeight = FW_NORMAL;
    f->key = text::font_key(f->lf);
    return f;
}

const StockSet& stock() {
    static const StockSet* const set = [] {
        auto* s = new StockSet;
        s->objects[WHITE_BRUSH] = make_stock_brush(WHITE_BRUSH, RGB(255, 255, 255), false, false);
        s->objects[LTGRAY_BRUSH] = make_stock_brush(LTGRAY_BRUSH, RGB(192, 192, 192), false, false);
        s->objects[GRAY_BRUSH] = make_stock_brush(GRAY_BRUSH, RGB(128, 128, 128), false, false);
        s->objects[DKGRAY_BRUSH] = make_stock_brush(DKGRAY_BRUSH, RGB(64, 64, 64), false, false);
        s->objects[BLACK_BRUSH] = make_stock_brush(BLACK_BRUSH, RGB(0, 0, 0), false, false);
        s->objects[NULL_BRUSH] = make_stock_brush(NULL_BRUSH, 0, true, false);
        s->objects[WHITE_PEN] = make_stock_pen(WHITE_PEN, PS_SOLID, RGB(255, 255, 255), false);
        s->objects[BLACK_PEN] = make_stock_pen(BLACK_PEN, PS_SOLID, RGB(0, 0, 0), false);
        s->objects[NULL_PEN] = make_stock_pen(NULL_PEN, PS_NULL, 0, false);
        s->objects[SYSTEM_FONT] = make_stock_font(SYSTEM_FONT, 16);
        s->objects[DEFAULT_GUI_FONT] = make_stock_font(DEFAULT_GUI_FONT, -11);
        s->objects[DC_BRUSH] = make_stock_brush(DC_BRUSH, 0, false, true);
        s->objects[DC_PEN] = make_stock_pen(DC_PEN, PS_SOLID, 0, true);
        for (auto& obj : s->objects)
            if (obj) table().insert(obj);
        s->bitmap = std::make_shared<Bitmap>();
        s->bitmap->stock_index = kStockCount;  // not reachable through GetStockObject
        s->bitmap->width = 1;
        s->bitmap->height = 1;
        table().insert(s->bitmap);
        return s;
    }();
    return *set;
}

}  // namespace

void count_created(GdiCreateKind kind, int delta) {
    live_counter(kind).fetch_add(delta);
}

bool take_injected_failure(GdiCreateKind kind) {
    std::atomic<int>& c = fail_counter(kind);
    int n = c.load();
    while (n > 0)
        if (c.compare_exchange_weak(n, n - 1)) return true;
    return false;
}

std::shared_ptr<Object> stock_object(int index) {
    if (index < 0 || index >= kStockCount) return nullptr;
    return stock().objects[size_t(index)];
}

std::shared_ptr<Bitmap> stock_bitmap() {
    return stock().bitmap;
}

}  // namespace w32

using namespace w32;

namespace {

// Surfaces stay addressable with int row arithmetic and within a sane size.
constexpr int64_t kMaxSurfacePixels = int64_t(1) << 28;

// Created pens, fonts and bitmaps keep the live count right however they die (Object's
// destructor takes them off it), in one allocation with their control block.
template <class T>
std::shared_ptr<T> make_counted(GdiCreateKind kind) {
    auto obj = std::make_shared<T>();
    obj->counted = true;
    count_created(kind, +1);
    return obj;
}

// A new counted pen or font, or null: for an injected failure, or (saying so) when memory runs out.
template <class T>
std::shared_ptr<T> try_make_counted(GdiCreateKind kind) {
    if (take_injected_failure(kind)) return nullptr;
    try {
        return make_counted<T>(kind);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HFONT create_font(const LOGFONTW& lf) {
    std::shared_ptr<Font> font = try_make_counted<Font>(GdiCreateKind::Font);
    if (!font) return nullptr;
    font->lf = lf;
    font->lf.lfFaceName[LF_FACESIZE - 1] = 0;  // a name that fills the array is cut, never overrun
    font->key = text::font_key(font->lf);
    return reinterpret_cast<HFONT>(table().insert(std::move(font)));
}

// What both bitmap creations share: the size limit, an injected failure and the counted object,
// with pixels of its own (zeroed, as DIB sections are) when `own_pixels`; null with the error set
// when any of them fails.
std::shared_ptr<Bitmap> new_bitmap(int64_t width, int64_t height, bool own_pixels) {
    if (width * height > kMaxSurfacePixels || take_injected_failure(GdiCreateKind::Bitmap)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    try {
        auto bm = make_counted<Bitmap>(GdiCreateKind::Bitmap);
        if (own_pixels) {
            bm->pixels = std::make_unique<uint32_t[]>(size_t(width * height));
            bm->bits = bm->pixels.get();
            bm->stride = ptrdiff_t(width);
        }
        bm->width = int(width);
        bm->height = int(height);
        return bm;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

}  // namespace

extern "C" {

HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
    // The documented styles; the ones only ExtCreatePen takes (user styles, alternate) and
    // unknown ones are refused.
    if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<Pen> pen = try_make_counted<Pen>(GdiCreateKind::Pen);
    if (!pen) return nullptr;
    pen->style = iStyle;
    pen->width = cWidth;
    pen->color = color;
    return reinterpret_cast<HPEN>(table().insert(std::move(pen)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    try {
        auto brush = std::make_shared<Brush>();
        brush->color = color;
        return reinterpret_cast<HBRUSH>(table().insert(std::move(brush)));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
    if (!lplf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return create_font(*lplf);
}

HFONT CreateFontIndirectA(const LOGFONTA* lplf) {
    if (!lplf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LOGFONTW lf{};
    std::memcpy(&lf, lplf, offsetof(LOGFONTA, lfFaceName));
    static_assert(offsetof(LOGFONTA, lfFaceName) == offsetof(LOGFONTW, lfFaceName));
    size_t n = 0;
    while (n < LF_FACESIZE && lplf->lfFaceName[n]) ++n;
    // The face name is in the ANSI code page; one that does not convert is taken as empty,
    // which gives the default face.
    if (n > 0) {
        int got = MultiByteToWideChar(CP_ACP, 0, lplf->lfFaceName, int(n), lf.lfFaceName, LF_FACESIZE - 1);
        lf.lfFaceName[got > 0 ? got : 0] = 0;
    }
    return create_font(lf);
}

HGDIOBJ GetStockObject(int i) {
    std::shared_ptr<Object> obj = stock_object(i);
    return obj ? reinterpret_cast<HGDIOBJ>(obj->handle) : nullptr;
}

BOOL DeleteObject(HGDIOBJ ho) {
    std::shared_ptr<Object> removed;
    switch (table().remove(ho, removed)) {
        case HandleTable::RemoveResult::Removed:
        case HandleTable::RemoveResult::Stock:
        case HandleTable::RemoveResult::Pending:
            return TRUE;
        case HandleTable::RemoveResult::Unknown:
            break;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

DWORD GetObjectType(HGDIOBJ h) {
    std::shared_ptr<Object> obj = table().find(h);
    if (!obj) return 0;
    switch (obj->kind) {
        case Kind::Pen:
            return OBJ_PEN;
        case Kind::Brush:
            return OBJ_BRUSH;
        case Kind::Font:
            return OBJ_FONT;
        case Kind::Bitmap:
            return OBJ_BITMAP;
        case Kind::DC:
            return OBJ_MEMDC;
        default:
            return 0;
    }
}

int GetObjectW(HGDIOBJ h, int c, LPVOID pv) {
    std::shared_ptr<Bitmap> bm = table().find<Bitmap>(h, Kind::Bitmap);
    if (!bm) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (pv == nullptr) return int(sizeof(BITMAP));
    if (c < int(sizeof(BITMAP))) return 0;
    // A DIB section is 32 bits a pixel; the stock bitmap of a fresh DC is 1 x 1 monochrome.
    const bool dib = bm->bits != nullptr;
    BITMAP out{};
    out.bmWidth = bm->width;
    out.bmHeight = bm->height;
    out.bmPlanes = 1;
    out.bmBitsPixel = dib ? 32 : 1;
    out.bmWidthBytes = dib ? int(bm->stride * 4) : ((bm->width + 15) / 16) * 2;
    out.bmBits = dib ? bm->bits : nullptr;
    memcpy(pv, &out, sizeof(out));
    return int(sizeof(BITMAP));
}

int GetObjectA(HGDIOBJ h, int c, LPVOID pv) {
    return GetObjectW(h, c, pv);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD) {
    if (ppvBits) *ppvBits = nullptr;
    if (!pbmi || hSection || (usage != DIB_RGB_COLORS && usage != 1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB ||
        h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
    std::shared_ptr<Bitmap> bm = new_bitmap(h.biWidth, height, true);
    if (!bm) return nullptr;
    bm->bottom_up = h.biHeight > 0;
    if (ppvBits) *ppvBits = bm->bits;
    return reinterpret_cast<HBITMAP>(table().insert(std::move(bm)));
}

HBITMAP HostCreateBitmapOnMemory(void* pvBits, int nWidth, int nHeight, int nStride) {
    // Rows are whole pixels apart and the pixels are aligned, so every row is a uint32_t array.
    if (!pvBits || reinterpret_cast<uintptr_t>(pvBits) % alignof(uint32_t) != 0 || nWidth <= 0 ||
        nHeight <= 0 || nStride % 4 != 0 || int64_t(nStride) < int64_t(nWidth) * 4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<Bitmap> bm = new_bitmap(nWidth, nHeight, false);
    if (!bm) return nullptr;
    bm->bits = static_cast<uint32_t*>(pvBits);
    bm->stride = ptrdiff_t(nStride / 4);
    return reinterpret_cast<HBITMAP>(table().insert(std::move(bm)));
}

}  // extern "C"

void HostFailNextCreate(GdiCreateKind kind, int nCount) {
    fail_counter(kind).store(nCount > 0 ? nCount : 0);
}

int HostGetLiveObjectCount(GdiCreateKind kind) {
    return live_counter(kind).load();
}

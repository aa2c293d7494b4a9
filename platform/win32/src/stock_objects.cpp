// The stock objects: made once, on first use, and never deleted.
#include <array>

#include "gdi_internal.h"
#include "text_engine.h"
#include "win32/objects.h"

namespace w32 {
namespace {

// DC_PEN has the highest index used here, 19, so the table has 20 entries, 0 to 19.
constexpr int kStockCount = DC_PEN + 1;

struct StockSet {
    // Indexed by stock index. An entry that stock() doesn't fill, such as ANSI_FIXED_FONT's, stays
    // 0, so GetStockObject returns null for it.
    std::array<uintptr_t, kStockCount> handles{};
    std::shared_ptr<Bitmap> bitmap;
};

// The stock bitmap lives as long as the process, like the set that holds it: its references own
// nothing, so selecting it, finding it and letting it go count no references.
template <class T>
std::shared_ptr<T> immortal() {
    // Aliasing an empty shared_ptr gives a usable pointer without a control block: use_count()
    // stays 0, and a weak_ptr made from it is expired from the start.
    return std::shared_ptr<T>(std::shared_ptr<T>(), new T);
}

// With dc_brush set, FillRect takes the DC's current brush colour instead of color; with
// null_brush it paints nothing yet succeeds.
uintptr_t make_stock_brush(int index, COLORREF color, bool null_brush, bool dc_brush) {
    Brush b;
    b.stock_index = index;
    b.color = color;
    b.null_brush = null_brush;
    b.dc_brush = dc_brush;
    return table().insert(b);
}

uintptr_t make_stock_pen(int index, int style, COLORREF color, bool dc_pen) {
    Pen p;
    p.stock_index = index;
    p.style = style;
    p.width = 1;
    p.color = color;
    p.dc_pen = dc_pen;
    return table().insert(p);
}

uintptr_t make_stock_font(int index, LONG height) {
    Font f;
    f.stock_index = index;
    // GDI reads a positive height as the cell's and a negative one as the em's, so 16 and -11
    // measure different things.
    f.lf.lfHeight = height;
    f.lf.lfWeight = FW_NORMAL;
    return table().insert(f);
}

const StockSet& stock() {
    // The static's initialiser runs once even when threads race here, the others waiting for it.
    // Nothing it calls may come back to stock(), as re-entering it is undefined.
    static const StockSet* const set = [] {
        auto* s = new StockSet;
        s->handles[WHITE_BRUSH] = make_stock_brush(WHITE_BRUSH, RGB(255, 255, 255), false, false);
        s->handles[LTGRAY_BRUSH] = make_stock_brush(LTGRAY_BRUSH, RGB(192, 192, 192), false, false);
        s->handles[GRAY_BRUSH] = make_stock_brush(GRAY_BRUSH, RGB(128, 128, 128), false, false);
        s->handles[DKGRAY_BRUSH] = make_stock_brush(DKGRAY_BRUSH, RGB(64, 64, 64), false, false);
        s->handles[BLACK_BRUSH] = make_stock_brush(BLACK_BRUSH, RGB(0, 0, 0), false, false);
        s->handles[NULL_BRUSH] = make_stock_brush(NULL_BRUSH, 0, true, false);
        s->handles[WHITE_PEN] = make_stock_pen(WHITE_PEN, PS_SOLID, RGB(255, 255, 255), false);
        s->handles[BLACK_PEN] = make_stock_pen(BLACK_PEN, PS_SOLID, RGB(0, 0, 0), false);
        s->handles[NULL_PEN] = make_stock_pen(NULL_PEN, PS_NULL, 0, false);
        s->handles[SYSTEM_FONT] = make_stock_font(SYSTEM_FONT, 16);
        s->handles[DEFAULT_GUI_FONT] = make_stock_font(DEFAULT_GUI_FONT, -11);
        s->handles[DC_BRUSH] = make_stock_brush(DC_BRUSH, 0, false, true);
        s->handles[DC_PEN] = make_stock_pen(DC_PEN, PS_SOLID, 0, true);
        s->bitmap = immortal<Bitmap>();
        s->bitmap->stock_index = kStockCount;  // not reachable through GetStockObject
        s->bitmap->width = 1;
        s->bitmap->height = 1;
        table().insert(s->bitmap);
        return s;
    }();
    return *set;
}

}  // namespace

std::shared_ptr<Bitmap> stock_bitmap() {
    return stock().bitmap;
}

}  // namespace w32

using namespace w32;

extern "C" {

HGDIOBJ GetStockObject(int i) {
    // Checked before stock() is called, so a bad index neither builds the set nor reaches the
    // array.
    if (i < 0 || i >= kStockCount) return nullptr;
    return reinterpret_cast<HGDIOBJ>(stock().handles[size_t(i)]);
}

}  // extern "C"

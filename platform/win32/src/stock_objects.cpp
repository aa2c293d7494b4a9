// The stock objects: made once, on first use, and never deleted.
#include <array>

#include "gdi_internal.h"
#include "text_engine.h"
#include "win32/objects.h"

namespace w32 {
namespace {

constexpr int kStockCount = DC_PEN + 1;

struct StockSet {
    std::array<std::shared_ptr<Object>, kStockCount> objects;
    std::shared_ptr<Bitmap> bitmap;
};

// Stock objects live as long as the process, like the set that holds them: their references own
// nothing, so selecting one, finding it and letting it go count no references.
template <class T>
std::shared_ptr<T> immortal() {
    return std::shared_ptr<T>(std::shared_ptr<T>(), new T);
}

std::shared_ptr<Object> make_stock_brush(int index, COLORREF color, bool null_brush, bool dc_brush) {
    auto b = immortal<Brush>();
    b->stock_index = index;
    b->color = color;
    b->null_brush = null_brush;
    b->dc_brush = dc_brush;
    return b;
}

std::shared_ptr<Object> make_stock_pen(int index, int style, COLORREF color, bool dc_pen) {
    auto p = immortal<Pen>();
    p->stock_index = index;
    p->style = style;
    p->width = 1;
    p->color = color;
    p->dc_pen = dc_pen;
    return p;
}

std::shared_ptr<Object> make_stock_font(int index, LONG height) {
    auto f = immortal<Font>();
    f->stock_index = index;
    f->lf.lfHeight = height;
    f->lf.lfWeight = FW_NORMAL;
    f->key = text::FontKey(f->lf);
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

std::shared_ptr<Object> stock_object(int index) {
    if (index < 0 || index >= kStockCount) return nullptr;
    return stock().objects[size_t(index)];
}

std::shared_ptr<Bitmap> stock_bitmap() {
    return stock().bitmap;
}

}  // namespace w32

using namespace w32;

extern "C" {

HGDIOBJ GetStockObject(int i) {
    std::shared_ptr<Object> obj = stock_object(i);
    return obj ? reinterpret_cast<HGDIOBJ>(obj->handle) : nullptr;
}

}  // extern "C"

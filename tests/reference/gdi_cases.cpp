// Drawing and object cases written against the Win32 API alone, built twice: against our layer
// and, with MinGW-w64, against the real windows.h to run on a reference GDI. Each case draws on
// its own small top-down 32-bit DIB section and records the pixels and the results it read;
// gdi_compare holds the two outputs side by side.
//   gdi_cases OUTPUT [NAME-PREFIX]
// To add cases, append to a table below or add a group to kGroups: a case is a name, a surface
// size and a function of its context.
#ifdef _WIN32
#include <windows.h>
// The layer's DIB helper alone: inline, on the real GDI here.
#include "win32/dib.h"
// WCHAR is a 16-bit wchar_t on Windows, so the wide prefix gives literals that fit its text calls.
#define TXT(s) L##s
#else
#include "win32/win32.h"
// A wchar_t is commonly 32 bits wide elsewhere, so the layer's 16-bit WCHAR takes u"" literals.
// Text handed to the W calls has to go through TXT to compile in both builds.
#define TXT(s) u##s
#endif

#include <array>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// What every surface holds before a case draws: a colour no case draws with, so that a pixel
// a side leaves alone is told apart from one it paints.
constexpr uint32_t kBackground = 0x00203040;
// A COLORREF keeps red in the low byte while a DIB pixel keeps it in the third, so this ink
// appears in the output as fa0a14 and the fill below as 1ec828.
constexpr COLORREF kInk = RGB(250, 10, 20);
constexpr COLORREF kFill = RGB(30, 200, 40);

// What a case sees of its surface. run owns the DC and the bitmap, so a case must not delete them
// and has to deselect its own objects before it returns. The surface is top-down with no padding,
// so pixel (x, y) is bits[y * w + x].
struct Ctx {
    HDC dc = nullptr;
    uint32_t* bits = nullptr;
    int w = 0, h = 0;
    std::vector<std::pair<std::string, long long>> results;

    // Results are written in the order of these calls and a repeated key is not merged. Keys
    // should hold no spaces, since the output separates key and value by one.
    void result(const std::string& key, long long v) { results.emplace_back(key, v); }
};

// The function runs long after the group that built it has returned, so its lambda must capture by
// value. The tables' name pointers survive that copy because they point at string literals.
struct Case {
    std::string name;
    int w, h;
    std::function<void(Ctx&)> draw;
};

// The attribute lets the compiler check the arguments against the format: the format is parameter
// 1 and the values start at 2. It sits on a declaration of its own because GCC does not take it in
// this place on a definition.
std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
    // vsnprintf cuts a longer text at 255 characters and still terminates it. Two names that
    // differ only beyond that point would come out the same.
    char buf[256];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// A top-down 32-bit DIB section of w x h.
HBITMAP make_dib(HDC dc, int w, int h, uint32_t** bits) {
    // Starts as null, so that a creation which sets no address hands null on, and run can test for
    // it.
    void* p = nullptr;
    HBITMAP bm = HostCreateTopDownDib(dc, w, h, &p);
    *bits = static_cast<uint32_t*>(p);
    // The caller owns the bitmap. The pixels belong to it too, so *bits is dead once the bitmap is
    // deleted.
    return bm;
}

// Selects a solid pen of `width` (or the null pen for width < 0) and a brush (null for
// !filled) for the duration of `body`, then puts the DC's own back and deletes them.
void with_tools(Ctx& c, int width, bool filled, const std::function<void()>& body) {
    // A width of 0 still goes to CreatePen, which makes a one-pixel pen of it; only negative
    // widths mean no outline.
    HPEN pen = width < 0 ? (HPEN)GetStockObject(NULL_PEN) : CreatePen(PS_SOLID, width, kInk);
    HBRUSH brush = filled ? CreateSolidBrush(kFill) : (HBRUSH)GetStockObject(NULL_BRUSH);
    HGDIOBJ old_pen = SelectObject(c.dc, pen);
    HGDIOBJ old_brush = SelectObject(c.dc, brush);
    body();
    // The old objects go back before the deletes, because GDI objects must not be deleted while a
    // DC still uses them. Body therefore has to leave this DC's pen and brush as it found them.
    SelectObject(c.dc, old_pen);
    SelectObject(c.dc, old_brush);
    // Either handle may be a stock object here. Deleting one of those is harmless in GDI, so the
    // two origins need no telling apart.
    DeleteObject(pen);
    DeleteObject(brush);
}

// LineTo leaves out the end point with a thin pen, so a one-pixel line from x = 1 to x = 20 inks 1
// to 19. Wide pens add their round caps at both ends.
void line(Ctx& c, int width, int x0, int y0, int x1, int y1) {
    with_tools(c, width, false, [&] {
        MoveToEx(c.dc, x0, y0, nullptr);
        LineTo(c.dc, x1, y1);
    });
}

// A font of the face, height and width selected for the scope's life, then deleted.
class FontScope {
public:
    // The sign of the height matters: a positive one asks for a cell height, a negative one for a
    // character height without the internal leading, and 0 for a default size. A width of 0 keeps
    // the face's own proportions.
    FontScope(HDC dc, LONG height, LONG width, const WCHAR* face) : m_dc(dc) {
        LOGFONTW lf{};
        lf.lfHeight = height;
        lf.lfWidth = width;
        // Copies at most LF_FACESIZE - 1 characters. The structure was zeroed, so the last element
        // remains the terminator even for a name that is too long.
        for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
        m_font = CreateFontIndirectW(&lf);
        m_old = SelectObject(dc, m_font);
    }
    // Selects the earlier font again before deleting this one, so the DC must still exist when the
    // scope ends. Scopes on one DC have to nest, as each puts back what it found.
    ~FontScope() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_font);
    }
    // A copy would select the old font and delete the same handle a second time.
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    HDC m_dc;
    HFONT m_font;
    HGDIOBJ m_old;
};

// ---- thin and wide lines
void line_cases(std::vector<Case>& out) {
    // From the middle of a 41 x 41 surface in every direction of each slope, including the
    // ones whose minor step falls exactly half-way.
    const int slopes[][2] = {{14, 0}, {14, 14}, {14, 7}, {2, 1}, {14, 3}, {13, 5}, {17, 6}, {15, 4}, {9, 4}};
    // Keyed by width and direction, since one direction comes up several times in the loops below
    // and case names should be unique.
    std::set<std::array<int, 3>> seen;
    for (int width : {1, 2, 3, 5, 9})
        for (const auto& s : slopes)
            for (int sx : {1, -1})
                for (int sy : {1, -1})
                    for (int swap : {0, 1}) {
                        // The swap exchanges the major and the minor axis, so {14, 3} yields the
                        // eight directions (±14, ±3) and (±3, ±14).
                        const int dx = sx * (swap ? s[1] : s[0]), dy = sy * (swap ? s[0] : s[1]);
                        // With {14, 0} the sign of the zero changes nothing, and with {14, 14} the
                        // swap changes nothing. Each of them leaves four distinct directions out
                        // of eight.
                        if (!seen.insert({width, dx, dy}).second) continue;  // axis and diagonal repeats
                        // The signs are always printed, which keeps the two numbers apart: dx = 14
                        // and dy = -7 with a pen of 3 is "line/w3/+14-7".
                        out.push_back({fmt("line/w%d/%+d%+d", width, dx, dy), 41, 41,
                                       [=](Ctx& c) { line(c, width, 20, 20, 20 + dx, 20 + dy); }});
                    }
    // A zero-length stroke, and a long shallow one across a whole surface.
    for (int width : {1, 2, 3, 5, 9}) {
        out.push_back({fmt("line/w%d/dot", width), 21, 21, [=](Ctx& c) { line(c, width, 10, 10, 10, 10); }});
        // Nine rows over 199 columns make runs of about 22 pixels, so an error in where the minor
        // step falls shows as shifted run ends.
        out.push_back(
            {fmt("line/w%d/shallow", width), 200, 24, [=](Ctx& c) { line(c, width, 0, 6, 199, 15); }});
    }
    // Clipping at and past the surface, negative and huge coordinates.
    struct Clip {
        const char* name;
        int x0, y0, x1, y1;
    };
    // The huge lines test arithmetic as well as clipping. "huge-h" spans 2^28 columns and climbs
    // one row, so multiplying its length by a row number such as 24 no longer fits 32 bits. Its
    // half-way point is x = 0, right at the surface's edge. "huge-diag" follows y = x + 3 and
    // enters at (0, 3). "far" crosses y = 0 at x = -20000 and is near row 10000 by the time it
    // reaches the surface's columns, so it should leave the background alone.
    const Clip clips[] = {
        {"into-left", -10, 5, 12, 17},
        {"out-right", 5, 3, 40, 30},
        {"through", -20, -7, 50, 40},
        {"along-top", -5, 0, 40, 0},
        {"along-bottom", 40, 23, -5, 23},
        {"past-corner", 20, 30, 35, -8},
        {"far", -100000, -40000, 100000, 60000},
        {"huge-h", -(1 << 27), 11, (1 << 27), 12},
        {"huge-v", 13, -(1 << 27), 14, 1 << 27},
        {"huge-diag", -(1 << 26), -(1 << 26) + 3, 1 << 26, (1 << 26) + 3},
        {"outside", -30, -30, -2, 40},
    };
    for (int width : {1, 3, 9})
        for (const Clip& k : clips)
            out.push_back({fmt("clip/w%d/%s", width, k.name), 32, 24,
                           [=](Ctx& c) { line(c, width, k.x0, k.y0, k.x1, k.y1); }});
    // Polylines as the overlays draw them: an eight-point open path and a closed outline.
    const POINT path[] = {{3, 4}, {30, 9}, {44, 30}, {20, 41}, {8, 28}, {25, 20}, {41, 3}, {47, 47}};
    // The outer lambdas copy the path array, as they run after this function has returned. The
    // inner ones may capture by reference because with_tools calls them at once.
    for (int width : {1, 2, 3, 5}) {
        out.push_back({fmt("polyline/w%d", width), 50, 50, [=](Ctx& c) {
                           with_tools(c, width, false, [&] { c.result("ok", Polyline(c.dc, path, 8)); });
                       }});
        // Draws the first four points with separate LineTo calls and returns to the start. The end
        // pixel a thin pen leaves out there is the one the first stroke already began with, so the
        // outline closes without a gap.
        out.push_back({fmt("outline/w%d", width), 50, 50, [=](Ctx& c) {
                           with_tools(c, width, false, [&] {
                               MoveToEx(c.dc, path[0].x, path[0].y, nullptr);
                               for (int i = 1; i < 4; ++i) LineTo(c.dc, path[i].x, path[i].y);
                               LineTo(c.dc, path[0].x, path[0].y);
                           });
                       }});
    }
}

// ---- ellipses, the marked point's ring, rectangles
void shape_cases(std::vector<Case>& out) {
    // Small and thin boxes, where the rounding of a curve decides most of the shape, with odd and
    // even sides mixed. The largest end at 45 and a pen of 5 reaches about 2 further, so the
    // strokes stay within the 48 x 48 surface.
    const int boxes[][2] = {{1, 1},   {2, 2},  {3, 3},   {4, 4},   {5, 5},   {6, 6},   {7, 7},
                            {8, 8},   {9, 9},  {10, 6},  {6, 10},  {12, 12}, {16, 16}, {20, 11},
                            {35, 15}, {9, 37}, {31, 31}, {1, 5},   {5, 1},   {2, 5},   {5, 2},
                            {2, 9},   {3, 8},  {11, 4},  {15, 35}, {40, 21}, {39, 40}, {24, 3},
                            {10, 3},  {16, 3}, {40, 3},  {3, 16},  {30, 4},  {40, 5},  {7, 3}};
    for (int width : {-1, 1, 2, 3, 5})
        for (bool filled : {true, false})
            for (const auto& b : boxes) {
                // Neither outline nor interior would be drawn, so the case would record nothing
                // but background.
                if (width < 0 && !filled) continue;
                const int bw = b[0], bh = b[1];
                const std::string pen = width < 0 ? std::string("null") : fmt("w%d", width);
                out.push_back({fmt("ellipse/%s/%s/%dx%d", pen.c_str(), filled ? "fill" : "hollow", bw, bh),
                               48, 48, [=](Ctx& c) {
                                   with_tools(c, width, filled,
                                              [&] { c.result("ok", Ellipse(c.dc, 5, 5, 5 + bw, 5 + bh)); });
                               }});
            }
    // Large boxes, as the examples and the component draw them.
    for (int width : {1, 2, 3, 5, 9})
        for (bool filled : {true, false})
            out.push_back(
                {fmt("ellipse-large/w%d/%s", width, filled ? "fill" : "hollow"), 220, 150,
                 [=](Ctx& c) { with_tools(c, width, filled, [&] { Ellipse(c.dc, 12, 9, 205, 138); }); }});
    // The picture's ring, 200 x 140 with a pen of 3 and no brush, and other large boxes.
    for (int width : {1, 3})
        for (const auto& b : {std::array<int, 2>{200, 140}, {150, 100}, {201, 77}, {99, 143}, {180, 180}})
            out.push_back({fmt("ellipse-large/w%d/%dx%d", width, b[0], b[1]), 220, 150, [=](Ctx& c) {
                               // Not all of these fit: the 180 x 180 box ends at row 184 of a
                               // surface of 150, so its lower part is clipped. The others stay
                               // inside, the 99 x 143 one ending at row 147.
                               with_tools(c, width, false,
                                          [&] { Ellipse(c.dc, 10, 4, 10 + b[0], 4 + b[1]); });
                           }});
    // The marked point: a 6 x 6 box with a pen as wide as the font size, the DC's white brush.
    for (int width = 1; width <= 30; ++width)
        out.push_back({fmt("ring/w%d", width), 48, 48, [=](Ctx& c) {
                           // Selects only a pen, so that the brush a new memory DC starts with,
                           // the white one, fills what the ring leaves open. From about the width
                           // of the box on, the stroke covers its own middle. At width 30 it
                           // reaches some 18 pixels from the centre at 24, still inside the
                           // surface.
                           HPEN pen = CreatePen(PS_SOLID, width, kInk);
                           HGDIOBJ old = SelectObject(c.dc, pen);
                           Ellipse(c.dc, 21, 21, 27, 27);
                           SelectObject(c.dc, old);
                           DeleteObject(pen);
                       }});
    struct Box {
        const char* name;
        int l, t, r, b;
    };
    // "inverted" and "inverted-x" name the same box as "ordered" with corners exchanged, so
    // comparing the three shows whether the corners are put in order first. The zero-sized boxes
    // have equal edges on one axis, and "corner" crosses the right and bottom sides of the 32 x 24
    // surface.
    const Box edges[] = {{"inverted", 30, 25, 8, 4},
                         {"ordered", 8, 4, 30, 25},
                         {"inverted-x", 30, 4, 8, 25},
                         {"inverted-small", 14, 12, 8, 4},
                         {"left-edge", -6, 4, 10, 20},
                         {"corner", 20, 14, 40, 30},
                         {"huge", -100000, -100000, 100000, 100000},
                         {"zero-w", 10, 5, 10, 20},
                         {"zero-h", 4, 9, 20, 9},
                         {"outside", -30, -30, -5, -5}};
    for (int width : {-1, 1, 3})
        for (const Box& k : edges) {
            // The ellipse and the rectangle get the same box and tools, so a difference found in
            // only one of them points at the shape and not at the handling of corners or clipping.
            out.push_back({fmt("ellipse-edge/%d/%s", width, k.name), 32, 24, [=](Ctx& c) {
                               with_tools(c, width, true,
                                          [&] { c.result("ok", Ellipse(c.dc, k.l, k.t, k.r, k.b)); });
                           }});
            out.push_back({fmt("rect-edge/%d/%s", width, k.name), 32, 24, [=](Ctx& c) {
                               with_tools(c, width, true,
                                          [&] { c.result("ok", Rectangle(c.dc, k.l, k.t, k.r, k.b)); });
                           }});
        }
    // With pens up to 9 wide, many of these boxes are smaller than their own outline and have no
    // interior left for the brush. The largest ends at 30, which leaves room for the stroke on a
    // surface of 40.
    const int rects[][2] = {{1, 1},   {2, 2}, {3, 3}, {4, 4}, {10, 6},
                            {20, 20}, {1, 5}, {5, 1}, {2, 1}, {2, 7}};
    for (int width : {-1, 1, 2, 3, 5, 9})
        for (const auto& r : rects) {
            const int rw = r[0], rh = r[1];
            out.push_back({fmt("rect/%d/%dx%d", width, rw, rh), 40, 40, [=](Ctx& c) {
                               with_tools(c, width, true,
                                          [&] { c.result("ok", Rectangle(c.dc, 10, 10, 10 + rw, 10 + rh)); });
                           }});
        }
}

// ---- FillRect
void fill_cases(std::vector<Case>& out) {
    struct Fill {
        const char* name;
        RECT r;
    };
    // The right and bottom edges of a RECT are exclusive, so "plain" covers columns 3 to 19 and
    // rows 4 to 14. For "huge", right minus left is 2^32 - 1, which does not fit an int, so code
    // that computes a width before clipping goes wrong here.
    const Fill fills[] = {
        {"plain", {3, 4, 20, 15}},
        {"inverted-x", {20, 4, 3, 15}},
        {"inverted-y", {3, 15, 20, 4}},
        {"inverted", {20, 15, 3, 4}},
        {"empty", {5, 5, 5, 9}},
        {"clipped", {-5, -5, 50, 50}},
        {"huge", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
        {"inverted-clip", {40, 30, -3, -2}},
        {"outside", {30, 2, 60, 9}},
    };
    for (const Fill& f : fills)
        out.push_back({fmt("fillrect/%s", f.name), 32, 24, [=](Ctx& c) {
                           HBRUSH b = CreateSolidBrush(kFill);
                           // The address is that of the lambda's own copy of the table entry; the
                           // table itself is gone by now.
                           c.result("ok", FillRect(c.dc, &f.r, b));
                           DeleteObject(b);
                       }});
}

// ---- objects: deletion while selected, pen styles, Polyline's last error
void object_cases(std::vector<Case>& out) {
    out.push_back({"objects/delete-selected-pen", 24, 8, [](Ctx& c) {
                       HPEN pen = CreatePen(PS_SOLID, 1, kInk);
                       HGDIOBJ old = SelectObject(c.dc, pen);
                       // The return value is recorded and not checked. These cases hold no
                       // expectation of their own: the comparison of the two outputs decides.
                       c.result("delete", DeleteObject(pen));
                       // The pen stays in use until it is deselected.
                       MoveToEx(c.dc, 1, 2, nullptr);
                       c.result("draw", LineTo(c.dc, 20, 2));
                       c.result("current-is-pen", GetCurrentObject(c.dc, OBJ_PEN) == (HGDIOBJ)pen);
                       // Compares handle values only, which is valid even if the pen behind the
                       // handle has been deleted.
                       c.result("deselect", SelectObject(c.dc, old) == (HGDIOBJ)pen);
                       // GetObjectType gives 0 for a handle that no longer names an object, so
                       // this tells whether the earlier delete took effect once the pen was free.
                       // The second delete below asks the same in another way.
                       c.result("type-after", GetObjectType(pen));
                       c.result("delete-again", DeleteObject(pen));
                   }});
    out.push_back({"objects/delete-selected-brush", 24, 8, [](Ctx& c) {
                       HBRUSH brush = CreateSolidBrush(kFill);
                       HGDIOBJ old = SelectObject(c.dc, brush);
                       c.result("delete", DeleteObject(brush));
                       // The interior shows whether the deleted brush still paints. The outline
                       // comes from the pen the DC started with.
                       c.result("draw", Rectangle(c.dc, 1, 1, 10, 7));
                       c.result("deselect", SelectObject(c.dc, old) == (HGDIOBJ)brush);
                       c.result("type-after", GetObjectType(brush));
                   }});
    out.push_back({"objects/delete-stock", 4, 4, [](Ctx& c) {
                       c.result("delete", DeleteObject(GetStockObject(BLACK_PEN)));
                       // Stock objects are shared by the whole process, so this also checks that
                       // the delete did not take the black pen away from later cases.
                       c.result("type-after", GetObjectType(GetStockObject(BLACK_PEN)));
                   }});
    out.push_back({"objects/delete-null", 4, 4, [](Ctx& c) {
                       SetLastError(12345);
                       c.result("delete", DeleteObject(nullptr));
                   }});
    // Every pen style, cosmetic and wide: whether a pen is made, and how it draws.
    const int styles[] = {
        PS_SOLID, 1 /* PS_DASH */,        2 /* PS_DOT */,       3 /* PS_DASHDOT */,   4 /* PS_DASHDOTDOT */,
        PS_NULL,  6 /* PS_INSIDEFRAME */, 7 /* PS_USERSTYLE */, 8 /* PS_ALTERNATE */, 9};
    for (int style : styles)
        for (int width : {0, 1, 3})
            out.push_back({fmt("pen-style/%d/w%d", style, width), 64, 12, [=](Ctx& c) {
                               // A marker value: if it is still there after a failed CreatePen,
                               // the call set no error of its own.
                               SetLastError(12345);
                               HPEN pen = CreatePen(style, width, kInk);
                               c.result("made", pen != nullptr);
                               // Nothing can be selected, so the case ends with the error as its
                               // result and an untouched surface.
                               if (!pen) {
                                   c.result("error", GetLastError());
                                   return;
                               }
                               HGDIOBJ old = SelectObject(c.dc, pen);
                               // A level line shows the dash lengths; the second one, 28 across
                               // and 3 down, shows how the pattern carries on over steps between
                               // rows.
                               MoveToEx(c.dc, 2, 5, nullptr);
                               LineTo(c.dc, 61, 5);
                               MoveToEx(c.dc, 2, 8, nullptr);
                               LineTo(c.dc, 30, 11);
                               SelectObject(c.dc, old);
                               c.result("delete", DeleteObject(pen));
                           }});
    // Where a dash pattern restarts: across joined LineTo calls, a Polyline, and with a
    // transparent background.
    for (int style : {1, 2, 3, 4})
        for (int mode : {OPAQUE, TRANSPARENT})
            out.push_back({fmt("dash-path/%d/%s", style, mode == OPAQUE ? "opaque" : "transparent"), 40, 40,
                           [=](Ctx& c) {
                               // Width 1, because the dashed styles show their pattern only at
                               // widths up to one.
                               HPEN pen = CreatePen(style, 1, kInk);
                               HGDIOBJ old = SelectObject(c.dc, pen);
                               // In opaque mode the gaps between dashes are painted in the
                               // background colour, here the fill colour. In transparent mode they
                               // keep what was there.
                               SetBkMode(c.dc, mode);
                               SetBkColor(c.dc, kFill);
                               MoveToEx(c.dc, 1, 1, nullptr);
                               // Three strokes that share end points: 12 across, 16 down, then a
                               // slanted one. If the pattern started again at each call, every
                               // stroke would open with a full dash.
                               LineTo(c.dc, 13, 1);
                               LineTo(c.dc, 13, 17);
                               LineTo(c.dc, 1, 30);
                               const POINT pts[] = {{20, 2}, {27, 2}, {38, 13}, {38, 38}, {24, 35}};
                               Polyline(c.dc, pts, 5);
                               SelectObject(c.dc, old);
                               DeleteObject(pen);
                           }});
    out.push_back({"objects/delete-selected-font", 4, 4, [](Ctx& c) {
                       LOGFONTW lf{};
                       lf.lfHeight = 12;
                       // The face name is empty, so the font mapper picks one. That does not
                       // matter here, as no text is drawn.
                       HFONT font = CreateFontIndirectW(&lf);
                       HGDIOBJ old = SelectObject(c.dc, font);
                       c.result("delete", DeleteObject(font));
                       c.result("deselect", SelectObject(c.dc, old) == (HGDIOBJ)font);
                       c.result("type-after", GetObjectType(font));
                   }});
    out.push_back({"objects/delete-selected-bitmap", 4, 4, [](Ctx& c) {
                       // On a DC of its own: the case's surface must outlive the case.
                       HDC dc = CreateCompatibleDC(c.dc);
                       BITMAPINFO bmi{};
                       // The negative height asks for a top-down bitmap of 4 rows, with 32 bits
                       // per pixel.
                       bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
                       void* bits = nullptr;
                       HBITMAP bm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
                       HGDIOBJ old = SelectObject(dc, bm);
                       // Deletes the bitmap while the private DC still has it selected. The two
                       // results below tell whether the handle stays valid and stays current.
                       c.result("delete", DeleteObject(bm));
                       c.result("type-after", GetObjectType(bm));
                       c.result("still-current", GetCurrentObject(dc, OBJ_BITMAP) == (HGDIOBJ)bm);
                       // Deselected first, so that a bitmap which the earlier delete left alive
                       // can go now, and the DC after it.
                       SelectObject(dc, old);
                       DeleteObject(bm);
                       DeleteDC(dc);
                   }});
    // A pen of the inside-frame style keeps a shape inside its box; dashed pens outline shapes.
    for (int style :
         {6 /* PS_INSIDEFRAME */, PS_SOLID, 1 /* PS_DASH */, 2 /* PS_DOT */, 4 /* PS_DASHDOTDOT */})
        for (int width : {1, 5})
            for (bool ellipse : {false, true})
                out.push_back({fmt("pen-shape/%d/w%d/%s", style, width, ellipse ? "ellipse" : "rect"), 40, 32,
                               [=](Ctx& c) {
                                   // At width 5 the styles part: an ordinary pen is centred on the
                                   // outline and spills over the box, while the inside-frame one
                                   // is moved inwards. At width 1 there is no room for such a
                                   // difference.
                                   HPEN pen = CreatePen(style, width, kInk);
                                   HGDIOBJ old = SelectObject(c.dc, pen);
                                   if (ellipse)
                                       Ellipse(c.dc, 6, 5, 34, 27);
                                   else
                                       Rectangle(c.dc, 6, 5, 34, 27);
                                   SelectObject(c.dc, old);
                                   DeleteObject(pen);
                               }});
    struct Poly {
        const char* name;
        int count;
    };
    // No null-points case: the reference dereferences them.
    const Poly polys[] = {{"one", 1}, {"zero", 0}, {"negative", -1}, {"two", 2}};
    for (const Poly& p : polys)
        out.push_back({fmt("polyline-args/%s", p.name), 16, 16, [=](Ctx& c) {
                           // Three points, while the largest count in the table is 2, so no case
                           // reads past the array.
                           const POINT pts[] = {{2, 2}, {12, 9}, {4, 13}};
                           // Gives the DC a known position. Polyline neither uses nor moves it, so
                           // reading it back below should give (1, 1) whatever the count was.
                           MoveToEx(c.dc, 1, 1, nullptr);
                           // With this marker a rejected count can be told from one that fails
                           // without setting an error.
                           SetLastError(12345);
                           c.result("ok", Polyline(c.dc, pts, p.count));
                           c.result("error", GetLastError());
                           POINT pos{};
                           GetCurrentPositionEx(c.dc, &pos);
                           c.result("pos-x", pos.x);
                           c.result("pos-y", pos.y);
                       }});
}

// ---- text cells and extents (glyph shapes depend on the rasteriser; the cell does not)
// The faces the text cases draw with: the default face, then the two named ones.
struct Face {
    const char* name;
    const WCHAR* face;
};
// The default face must stay first, because kNamedFaces below skips exactly one entry. An empty
// name leaves the choice to the font mapper.
const Face kFaces[] = {
    {"default", TXT("")}, {"dejavu", TXT("DejaVu Sans")}, {"wqy", TXT("WenQuanYi Micro Hei")}};
// The named faces alone.
const std::vector<Face> kNamedFaces(std::begin(kFaces) + 1, std::end(kFaces));

void text_cases(std::vector<Case>& out) {
    // Positive values are cell heights, negative ones character heights, and 0 the default size,
    // so both ways of sizing a font are covered.
    const int heights[] = {10, 11, 12, 13, 16, 20, 24, 32, 48, -10, -12, -16, -24, 0};
    for (const Face& f : kFaces)
        for (int height : heights)
            for (int width : {0, 8, 12}) {
                // Forced widths go with three of the heights only. That makes 14 cases of natural
                // width and 6 of forced width for each face.
                if (width && height != 16 && height != 24 && height != -16) continue;
                out.push_back({fmt("text/%s/h%d/w%d", f.name, height, width), 120, 56, [=](Ctx& c) {
                                   const FontScope font(c.dc, height, width, f.face);
                                   const WCHAR* text = TXT("Hello, Ag");
                                   SIZE ext{};
                                   // The 9 is the length of the text, with its comma and space.
                                   // The extent is recorded apart from the drawing, so a wrong
                                   // cell can be traced to the measuring or to the painting.
                                   c.result("extent-ok", GetTextExtentPoint32W(c.dc, text, 9, &ext));
                                   c.result("cx", ext.cx);
                                   c.result("cy", ext.cy);
                                   // The text in the background colour: only the opaque cell shows.
                                   SetBkMode(c.dc, OPAQUE);
                                   SetBkColor(c.dc, kFill);
                                   // Anti-aliased edges then blend the fill colour with itself, so
                                   // the pixels do not depend on the glyph shapes.
                                   SetTextColor(c.dc, kFill);
                                   c.result("out", TextOutW(c.dc, 3, 2, text, 9));
                               }});
            }
}

// ---- blits: StretchBlt by stretch mode, AlphaBlend's arithmetic and sampling
// A source surface of its own for a blit case, deleted with it.
struct Source {
    HDC dc = nullptr;
    HBITMAP bm = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    // The DC comes first, since the DIB is made for it, and the selection last, since a blit reads
    // whatever bitmap the source DC holds. Callers fill bits themselves before they blit.
    Source(int w, int h) {
        dc = CreateCompatibleDC(nullptr);
        bm = make_dib(dc, w, h, &bits);
        old = SelectObject(dc, bm);
    }
    // The bitmap has to leave the DC before it can be deleted, and the earlier one must go back
    // while the DC still exists.
    ~Source() {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
};

// Distinct opaque pixels whose bits differ, so that an AND or an OR of several shows which.
uint32_t distinct(int i) {
    // Multiplying by odd numbers spreads the bits differently in each channel: 10 gives ff0a1e33.
    // The colours repeat after 256 pixels, so in a 30 x 20 source two far apart pixels can match.
    // The full alpha also lets the scaled blend cases use these as plain copies.
    return 0xFF000000u | uint32_t(i & 0xFF) << 16 | uint32_t((i * 3) & 0xFF) << 8 |
           uint32_t((i * 5 + 1) & 0xFF);
}

void blit_cases(std::vector<Case>& out) {
    struct Scale {
        int sw, sh, dw, dh;
    };
    // One-row and one-column sources test a single axis, so a wrong choice of pixel can be read
    // off directly. The later ones scale both axes, {9, 30, 20, 11} up in one and down in the
    // other, and 8 x 8 is the unscaled control.
    const Scale scales[] = {{16, 1, 23, 1},  {10, 1, 25, 1},  {23, 1, 16, 1}, {64, 1, 20, 1}, {7, 1, 3, 1},
                            {1, 23, 1, 16},  {1, 7, 1, 3},    {1, 16, 1, 23}, {7, 5, 3, 2},   {12, 9, 30, 20},
                            {30, 20, 11, 7}, {9, 30, 20, 11}, {8, 8, 8, 8}};
    const struct {
        const char* name;
        int mode;
    } modes[] = {{"and", BLACKONWHITE}, {"or", WHITEONBLACK}, {"keep", COLORONCOLOR}, {"halftone", HALFTONE}};
    for (const Scale& k : scales)
        for (const auto& m : modes)
            for (int mirror : {0, 1}) {
                out.push_back(
                    {fmt("stretch/%s/%dx%d-%dx%d%s", m.name, k.sw, k.sh, k.dw, k.dh, mirror ? "/mirror" : ""),
                     k.dw + 4, k.dh + 4, [=](Ctx& c) {
                         Source src(k.sw, k.sh);
                         for (int i = 0; i < k.sw * k.sh; ++i) src.bits[i] = distinct(i);
                         // Records the mode a fresh DC starts with, as the call returns the
                         // previous one.
                         c.result("old-mode", SetStretchBltMode(c.dc, m.mode));
                         // A negative width draws leftwards from x. For a width of 23 that is x =
                         // 24 and w = -23, which covers columns 2 to 24, the same as without the
                         // mirror.
                         const int x = mirror ? 2 + k.dw - 1 : 2, w = mirror ? -k.dw : k.dw;
                         c.result("ok", StretchBlt(c.dc, x, 2, w, k.dh, src.dc, 0, 0, k.sw, k.sh, SRCCOPY));
                     }});
            }
    // Partly off the destination and past the source.
    out.push_back({"stretch/clipped", 20, 12, [](Ctx& c) {
                       Source src(9, 6);
                       for (int i = 0; i < 54; ++i) src.bits[i] = distinct(i);
                       // The source rectangle starts at (2, 1) with the full size of 9 x 6, so it
                       // reaches two columns and one row past the bitmap. The destination starts 5
                       // left of and 3 above the surface and also runs off its right side.
                       c.result("ok", StretchBlt(c.dc, -5, -3, 30, 14, src.dc, 2, 1, 9, 6, SRCCOPY));
                   }});
    // Constant alpha alone over every source and destination value of a channel.
    for (int sca : {1, 77, 128, 200, 254})
        out.push_back({fmt("alpha/constant/%d", sca), 256, 2, [=](Ctx& c) {
                           Source src(256, 2);
                           for (int i = 0; i < 512; ++i) {
                               // The column number, 0 to 255 in both rows, drives the source
                               // channels: rising in red, falling in green, scattered in blue.
                               const uint32_t v = uint32_t(i & 0xFF);
                               src.bits[i] = v << 16 | (255 - v) << 8 | ((v * 7) & 0xFF);
                               // The destination varies at another pace, so the pairs of values
                               // differ between channels. At i = 300 the source is (44, 211, 52)
                               // and the destination (132, 150, 211).
                               c.bits[i] = ((v * 3) & 0xFF) << 16 | uint32_t(i / 2 & 0xFF) << 8 | (255 - v);
                           }
                           // An alpha format of 0 makes the blend ignore the source's top byte, so
                           // the constant alone weighs the two sides.
                           const BLENDFUNCTION bf{AC_SRC_OVER, 0, BYTE(sca), 0};
                           c.result("ok", AlphaBlend(c.dc, 0, 0, 256, 2, src.dc, 0, 0, 256, 2, bf));
                       }});
    // Per-pixel alpha with premultiplied colours: every alpha, at full and at partial constant alpha.
    for (int sca : {255, 200})
        out.push_back({fmt("alpha/premultiplied/%d", sca), 64, 64, [=](Ctx& c) {
                           Source src(64, 64);
                           for (int y = 0; y < 64; ++y)
                               for (int x = 0; x < 64; ++x) {
                                   // Four rows run through all 256 alphas, so the 64 rows meet
                                   // each alpha 16 times with different colours.
                                   const uint32_t a = uint32_t((y * 64 + x) & 0xFF), v = uint32_t(x * 4 + y);
                                   // Scaling by a / 255 keeps each channel at or below the alpha,
                                   // as premultiplied pixels require. At x = 32, y = 2 the alpha
                                   // is 160 and v is 130, which gives the channels 81, 84 and 80.
                                   src.bits[y * 64 + x] = a << 24 | (a * (v & 0xFF) / 255) << 16 |
                                                          (a * ((v * 3) & 0xFF) / 255) << 8 |
                                                          (a * (x * 4) / 255);
                                   c.bits[y * 64 + x] =
                                       uint32_t((x * 4) & 0xFF) << 16 | uint32_t((y * 4) & 0xFF) << 8 | 0x80;
                               }
                           const BLENDFUNCTION bf{AC_SRC_OVER, 0, BYTE(sca), AC_SRC_ALPHA};
                           c.result("ok", AlphaBlend(c.dc, 0, 0, 64, 64, src.dc, 0, 0, 64, 64, bf));
                       }});
    // Straight colours brighter than their alpha, as the image element hands pictures over.
    out.push_back({"alpha/straight", 64, 4, [](Ctx& c) {
                       Source src(64, 4);
                       for (int i = 0; i < 256; ++i) {
                           // The colour is the same at every alpha and is not scaled by it, so
                           // source plus remaining destination can pass 255. These pixels show how
                           // the sum is limited.
                           src.bits[i] = uint32_t(i) << 24 | 0xFF7F55u;
                           // The multiplication puts i into the three colour bytes alike, so every
                           // channel of the destination takes all 256 values. The top byte stays
                           // 0x80, which makes a change to the destination's alpha visible.
                           c.bits[i] = 0x80FF4020u ^ uint32_t(i * 0x010101);
                       }
                       const BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
                       c.result("ok", AlphaBlend(c.dc, 0, 0, 64, 4, src.dc, 0, 0, 64, 4, bf));
                   }});
    // Scaled blends keep one source pixel; an icon partly off the surface.
    for (const Scale& k : scales)
        out.push_back(
            {fmt("alpha/scaled/%dx%d-%dx%d", k.sw, k.sh, k.dw, k.dh), k.dw + 4, k.dh + 4, [=](Ctx& c) {
                 Source src(k.sw, k.sh);
                 // Opaque sources turn the blend into a replacement, so each output pixel names
                 // the source pixel it was taken from, and any mixing of neighbours would show as
                 // a colour not in the source.
                 for (int i = 0; i < k.sw * k.sh; ++i) src.bits[i] = distinct(i);
                 const BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
                 c.result("ok", AlphaBlend(c.dc, 2, 2, k.dw, k.dh, src.dc, 0, 0, k.sw, k.sh, bf));
             }});
    out.push_back(
        {"alpha/icon-clipped", 40, 30, [](Ctx& c) {
             Source src(32, 32);
             for (int y = 0; y < 32; ++y)
                 for (int x = 0; x < 32; ++x) {
                     // A disc: opaque within radius 12, fading up to radius 15 and clear beyond.
                     // The squared distance of 145 gives alpha 252 and 224 gives 15, so the ramp
                     // never falls below zero.
                     const int d2 = (x - 16) * (x - 16) + (y - 16) * (y - 16);
                     const uint32_t a = d2 < 144 ? 255 : d2 < 225 ? uint32_t(255 - (d2 - 144) * 3) : 0;
                     src.bits[y * 32 + x] = a << 24 | (a * 200 / 255) << 16 | (a / 2) << 8 | a / 4;
                 }
             const BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
             // Placed at (20, -10) on a 40 x 30 surface, the icon loses its top 10 rows and its
             // right 12 columns. The source offset must move along with the clipped destination.
             c.result("ok", AlphaBlend(c.dc, 20, -10, 32, 32, src.dc, 0, 0, 32, 32, bf));
         }});
}

// ---- code-page conversions (results only)
// FNV-1a over a conversion's outputs, so that a block of table entries is one result.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    // Takes in all eight bytes of a value, lowest first, whatever its size. Counts, flags and
    // characters thus have equal lengths in the stream, and neighbouring values cannot run
    // together.
    void add(long long v) {
        for (int i = 0; i < 8; ++i) h = (h ^ uint64_t((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
    }
};

void codepage_cases(std::vector<Case>& out) {
    // Code page 936 to UTF-16, one case per lead byte over every trail byte, loose and strict.
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        out.push_back({fmt("cp936/mb/%02x", lead), 1, 1, [=](Ctx& c) {
                           Digest d, strict;
                           for (int trail = 0; trail < 256; ++trail) {
                               // The 'z' shows how far the conversion read: a valid pair gives two
                               // characters with 'z' as the second. A trail byte that is refused,
                               // or swallowed along with the following one, changes the count or
                               // the text.
                               const char in[3] = {char(lead), char(trail), 'z'};
                               WCHAR w[8];
                               const int n = MultiByteToWideChar(936, 0, in, 3, w, 8);
                               d.add(n);
                               for (int i = 0; i < n; ++i) d.add(w[i]);
                               // Converts the pair alone, without the 'z', and records just the
                               // count, which is 0 when the strict flag rejects it. It reuses w,
                               // so it has to come after the loop that reads the loose result.
                               strict.add(MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, in, 2, w, 8));
                           }
                           // Dropping the lowest bit makes the 64-bit hash fit a signed result
                           // without turning negative.
                           c.result("digest", (long long)(d.h >> 1));
                           c.result("strict", (long long)(strict.h >> 1));
                       }});
    out.push_back(
        {"cp936/mb/single", 1, 1, [](Ctx& c) {
             for (int b = 0x7E; b < 256; ++b) {
                 // Leaves 7e, 7f, 80 and ff: the end of the ASCII range and the bytes on either
                 // side of the lead bytes, which have cases of their own above.
                 if (b > 0x80 && b < 0xFF) continue;
                 const char in[1] = {char(b)};
                 WCHAR w[2] = {};
                 // The -1 marks a conversion that did not give exactly one character, and cannot
                 // be mistaken for a character code.
                 c.result(fmt("%02x", b), MultiByteToWideChar(936, 0, in, 1, w, 2) == 1 ? w[0] : -1);
                 c.result(fmt("%02x-strict", b), MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, in, 1, w, 2));
             }
             // A lead byte at the very end of the input, with no trail byte to pair with.
             const char cut[2] = {'a', char(0x81)};
             // Zeroed, so that the second character reads as 0 if the conversion wrote only the
             // 'a'.
             WCHAR w[4] = {};
             c.result("cut", MultiByteToWideChar(936, 0, cut, 2, w, 4));
             c.result("cut-1", w[1]);
         }});
    // UTF-16 to 936, one case per 256 characters, with and without best fit.
    for (int page = 0; page < 256; ++page) {
        // These pages are surrogate halves, which are no characters by themselves; the defaults
        // case below covers them.
        if (page >= 0xD8 && page <= 0xDF) continue;
        out.push_back({fmt("cp936/wc/%02x", page), 1, 1, [=](Ctx& c) {
                           for (DWORD flags : {DWORD(0), DWORD(WC_NO_BEST_FIT_CHARS)}) {
                               Digest d;
                               for (int lo = 0; lo < 256; ++lo) {
                                   const WCHAR w[1] = {WCHAR(page << 8 | lo)};
                                   char b[8];
                                   BOOL used = FALSE;
                                   const int n = WideCharToMultiByte(936, flags, w, 1, b, 8, nullptr, &used);
                                   d.add(n);
                                   // Tells a real mapping to the default character from a fallback
                                   // to it, which give the same bytes.
                                   d.add(used);
                                   for (int i = 0; i < n; ++i) d.add((unsigned char)b[i]);
                               }
                               c.result(flags ? "exact" : "best-fit", (long long)(d.h >> 1));
                           }
                       }});
    }
    // Surrogates, default characters.
    out.push_back({"cp936/wc/defaults", 1, 1, [](Ctx& c) {
                       // In order: a valid surrogate pair (U+20000), a lone high half, a lone low
                       // half and a Thai letter, none of which code page 936 can hold, with plain
                       // letters between them to show where each replacement lands.
                       const WCHAR supp[] = {'a', 0xD840, 0xDC00, 'b', 0xD800, 'c', 0xDC00, 0x0E01};
                       for (const char* def : {(const char*)nullptr, "*", "\xA1\xA1"}) {
                           char b[32];
                           BOOL used = FALSE;
                           const int n = WideCharToMultiByte(936, 0, supp, 8, b, 32, def, &used);
                           Digest d;
                           for (int i = 0; i < n; ++i) d.add((unsigned char)b[i]);
                           // The second character of "*" is its terminator, so a non-zero one
                           // means the double-byte default.
                           const std::string key = def ? (def[1] ? "two" : "one") : "none";
                           c.result(key + "-n", n);
                           c.result(key + "-used", used);
                           c.result(key + "-bytes", (long long)(d.h >> 1));
                       }
                   }});
    // UTF-8: how many replacements each ill-formed piece gives.
    const struct {
        const char* name;
        const char* in;
    } utf8[] = {{"c080", "a\xC0\x80z"},
                {"c1bf", "a\xC1\xBFz"},
                {"e08080", "a\xE0\x80\x80z"},
                {"e09fbf", "a\xE0\x9F\xBFz"},
                {"eda080", "a\xED\xA0\x80z"},
                {"edbfbf", "a\xED\xBF\xBFz"},
                {"f0808080", "a\xF0\x80\x80\x80z"},
                {"f4908080", "a\xF4\x90\x80\x80z"},
                {"f5808080", "a\xF5\x80\x80\x80z"},
                {"f888808080", "a\xF8\x88\x80\x80\x80z"},
                {"e4b8", "a\xE4\xB8z"},
                {"e4b8-end", "a\xE4\xB8"},
                {"80", "a\x80z"},
                {"8080", "a\x80\x80z"},
                {"fe", "a\xFEz"},
                {"f09080", "a\xF0\x90\x80z"},
                {"f0908080", "a\xF0\x90\x80\x80z"},
                {"c2", "a\xC2z"}};
    for (const auto& k : utf8)
        out.push_back({fmt("utf8/%s", k.name), 1, 1, [=](Ctx& c) {
                           WCHAR w[16];
                           // None of the pieces holds a zero byte, so strlen gives the whole
                           // length. The longest has 7 bytes and cannot overflow the 16 characters
                           // of w.
                           const int len = int(strlen(k.in));
                           const int n = MultiByteToWideChar(CP_UTF8, 0, k.in, len, w, 16);
                           // The 'a' before and, in most rows, the 'z' after each piece show
                           // whether the decoder finds its way back to the text. For instance, n =
                           // 4 for "80 80" means one replacement for each bad byte.
                           c.result("n", n);
                           for (int i = 0; i < n; ++i) c.result(fmt("w%d", i), w[i]);
                           // Cleared just before the strict call, so that an error left by the
                           // loose conversion is not taken for this one's.
                           SetLastError(0);
                           c.result("strict",
                                    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, k.in, len, w, 16));
                           c.result("strict-error", GetLastError());
                       }});
}

// Where the baseline falls in the cell: the rows a full block and a low line ink, read as
// results (their anti-aliased edges are the rasteriser's, not the layout's).
void baseline_cases(std::vector<Case>& out) {
    for (const Face& f : kNamedFaces)
        for (int height : {10, 12, 16, 24, 32, -12, -16, -24})
            out.push_back({fmt("baseline/%s/h%d", f.name, height), 64, 64, [=](Ctx& c) {
                               const FontScope font(c.dc, height, 0, f.face);
                               // Without an opaque cell only the glyph itself changes pixels,
                               // which the row scan below relies on.
                               SetBkMode(c.dc, TRANSPARENT);
                               SetTextColor(c.dc, RGB(255, 255, 255));
                               const struct {
                                   const char* key;
                                   WCHAR ch;
                               } glyphs[] = {{"block", 0x2588}, {"H", 'H'}};
                               for (const auto& g : glyphs) {
                                   // Wiped before each glyph, or the rows of the block would still
                                   // be counted for the H.
                                   for (int i = 0; i < c.w * c.h; ++i) c.bits[i] = kBackground;
                                   TextOutW(c.dc, 4, 4, &g.ch, 1);
                                   // The rows that hold a pixel at least half inked.
                                   int top = -1, bottom = -1;
                                   // The green channel is 0x30 in the background and 0xFF in the
                                   // white text, so half inked is (48 + 255) / 2 = 151.5, and 0x98
                                   // is the first value above it.
                                   for (int y = 0; y < c.h; ++y)
                                       for (int x = 0; x < c.w; ++x)
                                           if (((c.bits[y * c.w + x] >> 8) & 0xFF) >= 0x98) {
                                               // Rows are visited downwards, so top is set once and
                                               // bottom moves on to the last inked row.
                                               if (top < 0) top = y;
                                               bottom = y;
                                           }
                                   // The text was drawn at y = 4, so taking 4 off makes the rows
                                   // relative to the cell's top. A glyph with no inked row reads
                                   // as -5 in both results.
                                   c.result(std::string(g.key) + "-top", top - 4);
                                   c.result(std::string(g.key) + "-bottom", bottom - 4);
                               }
                               // Leaves a plain background for run to write, so the comparison of
                               // this case rests on the results and not on the rasteriser's edges.
                               for (int i = 0; i < c.w * c.h; ++i) c.bits[i] = kBackground;
                           }});
}

// lfWidth's scaling, read off runs of one letter so that rounding hides little.
void text_width_cases(std::vector<Case>& out) {
    for (const Face& f : kNamedFaces)
        for (int height : {-16, 16, -32})
            for (int width : {0, 4, 6, 8, 10, 12, 16, 24})
                out.push_back(
                    {fmt("text-width/%s/h%d/w%d", f.name, height, width), 4, 4, [=](Ctx& c) {
                         const FontScope font(c.dc, height, width, f.face);
                         const struct {
                             const char* key;
                             const WCHAR* text;
                         } runs[] = {
                             {"M", TXT("MMMMMMMMMMMMMMMMMMMM")},     {"i", TXT("iiiiiiiiiiiiiiiiiiii")},
                             {"x", TXT("xxxxxxxxxxxxxxxxxxxx")},     {"H", TXT("HHHHHHHHHHHHHHHHHHHH")},
                             {"e", TXT("eeeeeeeeeeeeeeeeeeee")},     {"l", TXT("llllllllllllllllllll")},
                             {"o", TXT("oooooooooooooooooooo")},     {"comma", TXT(",,,,,,,,,,,,,,,,,,,,")},
                             {"space", TXT("                    ")}, {"A", TXT("AAAAAAAAAAAAAAAAAAAA")},
                             {"g", TXT("gggggggggggggggggggg")}};
                         for (const auto& r : runs) {
                             SIZE ext{};
                             // Each run must hold 20 letters to match this count. A difference of
                             // one pixel in a letter's advance shows as 20 here, and an advance of
                             // 7.4 gives 148 if kept exact but 140 if rounded for each letter.
                             GetTextExtentPoint32W(c.dc, r.text, 20, &ext);
                             c.result(r.key, ext.cx);
                         }
                     }});
}

// Groups run in this order and the output keeps it. Both builds use the same table, so their cases
// follow one another alike. A new group has to be listed here to run.
const std::function<void(std::vector<Case>&)> kGroups[] = {baseline_cases, text_width_cases, line_cases,
                                                           shape_cases,    fill_cases,       object_cases,
                                                           text_cases,     blit_cases,       codepage_cases};

// One case on a fresh DC and DIB section. The pixels are written run-length coded:
// "value*count" tokens, row by row.
bool run(const Case& k, FILE* out) {
    Ctx c;
    c.w = k.w;
    c.h = k.h;
    c.dc = CreateCompatibleDC(nullptr);
    uint32_t* bits = nullptr;
    HBITMAP bm = make_dib(c.dc, k.w, k.h, &bits);
    // Returns before anything is written, so a case without a surface is absent from the output
    // and is reported on stderr and by the exit code.
    if (!c.dc || !bm || !bits) {
        fprintf(stderr, "gdi_cases: %s: no surface\n", k.name.c_str());
        return false;
    }
    HGDIOBJ old = SelectObject(c.dc, bm);
    c.bits = bits;
    // The whole surface is set before the case draws, as new DIB memory holds zeros, which would
    // pass for black ink.
    for (int i = 0; i < k.w * k.h; ++i) c.bits[i] = kBackground;
    k.draw(c);
    // The name is one token of this line, so case names must hold no spaces.
    fprintf(out, "case %s %d %d\n", k.name.c_str(), k.w, k.h);
    for (const auto& [key, v] : c.results) fprintf(out, "res %s %lld\n", key.c_str(), v);
    fputs("px", out);
    const int n = k.w * k.h;
    // Finds the end of each run of equal pixels and writes it as one token: three untouched pixels
    // and one of ink become "203040*3 fa0a14*1". Runs go on across row ends, so the reader needs
    // the size from the case line to find the rows.
    for (int i = 0; i < n;) {
        int j = i + 1;
        while (j < n && c.bits[j] == c.bits[i]) ++j;
        fprintf(out, " %x*%d", unsigned(c.bits[i]), j - i);
        i = j;
    }
    fputs("\nend\n", out);
    // Comes after the pixels are written, because c.bits points into the bitmap and is dead once
    // that is deleted.
    SelectObject(c.dc, old);
    DeleteObject(bm);
    DeleteDC(c.dc);
    return true;
}

}  // namespace

// Exits with 2 for wrong usage, with 1 if the output could not be written or a case had no
// surface, and with 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: gdi_cases OUTPUT [NAME-PREFIX]\n");
        return 2;
    }
    // An empty prefix compares zero characters and so matches every name, which runs all the
    // cases.
    const std::string prefix = argc == 3 ? argv[2] : "";
    std::vector<Case> cases;
    // Builds the full list even when a prefix is given. This only creates closures; no drawing
    // happens until run calls them.
    for (const auto& group : kGroups) group(cases);
    FILE* out = fopen(argv[1], "w");
    if (!out) {
        fprintf(stderr, "gdi_cases: cannot write %s\n", argv[1]);
        return 1;
    }
    // In the loop below run stands before ok in the condition, so a failed case does not stop the
    // later ones from running, yet is still remembered for the exit code.
    bool ok = true;
    for (const Case& k : cases)
        if (k.name.compare(0, prefix.size(), prefix) == 0) ok = run(k, out) && ok;
    // Buffered output may reach the disk only now, so a full disk can first show up here, and the
    // file must not be taken as complete.
    if (fclose(out) != 0) {
        fprintf(stderr, "gdi_cases: cannot write %s\n", argv[1]);
        return 1;
    }
    return ok ? 0 : 1;
}

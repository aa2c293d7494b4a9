#include "Draw.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PreparedText.h"
#include "TextLines.h"
#include "win32/win32.h"

namespace quillet {

namespace {

constexpr int kRulePenWidth = 2;
constexpr int kBoxPenWidth = 2;
constexpr int kTrackPenWidth = 1;
// Sizes in the text space of what the engine labels itself.
constexpr int kLabelSize = 20;
constexpr int kEventSize = 28;
constexpr int kDefaultTextSize = 32;
// No engine text is drawn smaller than this many pixels high: at 352 x 288 the sizes above
// would give 5-pixel labels. Above it, texts scale with the window.
constexpr int kMinTextPx = 12;

int clamp_pixel(long long v) {
    return static_cast<int>(std::clamp<long long>(v, -32768, 32767));
}

class Mapper {
public:
    Mapper(int w, int h) : m_w(w), m_h(h) {}
    POINT Analysis(Point p) const {
        return POINT{clamp_pixel(static_cast<long long>(p.x) * m_w / kAnalysisSpace),
                     clamp_pixel(static_cast<long long>(p.y) * m_h / kAnalysisSpace)};
    }
    int TextX(int x) const { return clamp_pixel(static_cast<long long>(x) * m_w / kTextSpace); }
    int TextY(int y) const { return clamp_pixel(static_cast<long long>(y) * m_h / kTextSpace); }
    // The size scaled to the window, no smaller than minPx.
    int TextSize(int size, int minPx = kMinTextPx) const {
        const long long px = static_cast<long long>(size) * m_h / kTextSpace;
        return static_cast<int>(std::clamp<long long>(std::max<long long>(px, minPx), 1, 1024));
    }
    int Width() const { return m_w; }
    int Height() const { return m_h; }

private:
    int m_w, m_h;
};

// A pen selected for the scope and deleted after; invalid when the pen could not be made.
class PenScope {
public:
    PenScope(HDC hdc, int width, COLORREF color) : m_hdc(hdc) {
        m_pen = CreatePen(PS_SOLID, width, color);
        if (m_pen) m_old = SelectObject(hdc, m_pen);
    }
    ~PenScope() {
        if (!m_pen) return;
        if (m_old) SelectObject(m_hdc, m_old);
        DeleteObject(m_pen);
    }
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;
    explicit operator bool() const { return m_pen != nullptr && m_old != nullptr; }

private:
    HDC m_hdc;
    HPEN m_pen = nullptr;
    HGDIOBJ m_old = nullptr;
};

// A font of the given character height (and average character width, 0 for the face's own),
// with the text color and a transparent background, all put back afterwards.
class TextScope {
public:
    TextScope(HDC hdc, int px, COLORREF color, const char* szFace = "", int widthPx = 0) : m_hdc(hdc) {
        LOGFONTA lf{};
        lf.lfHeight = -px;
        lf.lfWidth = widthPx;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = GB2312_CHARSET;
        // Where the face is a family alias that GDI does not know (Windows has no "monospace"),
        // the pitch is what the font mapper goes by.
        if (std::strcmp(szFace, "monospace") == 0) lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        strncpy(lf.lfFaceName, szFace, LF_FACESIZE - 1);
        m_font = CreateFontIndirectA(&lf);
        if (!m_font) return;
        m_old = SelectObject(hdc, m_font);
        m_oldColor = SetTextColor(hdc, color);
        m_oldMode = SetBkMode(hdc, TRANSPARENT);
        SIZE ext{};
        m_lineHeight = GetTextExtentPoint32A(hdc, "Ag", 2, &ext) && ext.cy > 0 ? ext.cy : px;
    }
    ~TextScope() {
        if (!m_font) return;
        if (m_oldMode) SetBkMode(m_hdc, m_oldMode);
        if (m_oldColor != CLR_INVALID) SetTextColor(m_hdc, m_oldColor);
        if (m_old) SelectObject(m_hdc, m_old);
        DeleteObject(m_font);
    }
    TextScope(const TextScope&) = delete;
    TextScope& operator=(const TextScope&) = delete;
    explicit operator bool() const { return m_font != nullptr && m_old != nullptr; }
    int LineHeight() const { return m_lineHeight; }
    // The advance of one single byte; 0 when it cannot be measured.
    int CellWidth() const {
        SIZE ext{};
        return *this && GetTextExtentPoint32A(m_hdc, "0", 1, &ext) && ext.cx > 0 ? ext.cx : 0;
    }

private:
    HDC m_hdc;
    HFONT m_font = nullptr;
    HGDIOBJ m_old = nullptr;
    COLORREF m_oldColor = CLR_INVALID;
    int m_oldMode = 0;
    int m_lineHeight = 0;
};

// The outline's color: black around light text, white around dark text.
COLORREF halo_of(COLORREF color) {
    const int luma = (299 * GetRValue(color) + 587 * GetGValue(color) + 114 * GetBValue(color)) / 1000;
    return luma >= 60 ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

// Draws a text through draw(dx, dy), first in the halo color one pixel left, right, above and
// below when the outline is on, so that it reads over a bright sky and a dark road alike; the
// DC's text color is the text's own afterwards. Four neighbours rather than eight: the diagonals
// add little at one pixel and would nearly double the cost of the engine's texts.
template <typename DrawAt>
void outlined(HDC hdc, bool bOutline, COLORREF color, DrawAt draw) {
    if (bOutline) {
        SetTextColor(hdc, halo_of(color));
        static constexpr int kOffsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& offset : kOffsets) draw(offset[0], offset[1]);
        SetTextColor(hdc, color);
    }
    draw(0, 0);
}

// Any list of points with indexing: rule lists and object tracks alike, without a copy.
template <typename Points>
void polyline(HDC hdc, const Mapper& map, const Points& pts, bool bClosed) {
    if (pts.size() < 2) return;
    const POINT first = map.Analysis(pts[0]);
    MoveToEx(hdc, first.x, first.y, nullptr);
    for (size_t i = 1; i < pts.size(); ++i) {
        const POINT p = map.Analysis(pts[i]);
        LineTo(hdc, p.x, p.y);
    }
    if (bClosed) LineTo(hdc, first.x, first.y);
}

template <typename Points>
void polyline_points(HDC hdc, const Mapper& map, const Points& pts) {
    polyline(hdc, map, pts, false);
}

// The polyline, and a head of two strokes at its last point.
void arrow(HDC hdc, const Mapper& map, const std::vector<Point>& pts) {
    if (pts.size() < 2) return;
    polyline(hdc, map, pts, false);
    const POINT tip = map.Analysis(pts.back());
    const POINT from = map.Analysis(pts[pts.size() - 2]);
    const double dx = tip.x - from.x, dy = tip.y - from.y;
    const double len = std::hypot(dx, dy);
    if (len < 1.0) return;
    const double head = std::max(6.0, map.Height() / 40.0);
    const double ux = dx / len, uy = dy / len;
    for (double side : {-1.0, 1.0}) {
        // Strokes 25 degrees off the shaft, back from the tip.
        const double c = std::cos(0.436), s = std::sin(0.436) * side;
        const double bx = -(ux * c - uy * s), by = -(uy * c + ux * s);
        MoveToEx(hdc, tip.x, tip.y, nullptr);
        LineTo(hdc, clamp_pixel(std::lround(tip.x + bx * head)), clamp_pixel(std::lround(tip.y + by * head)));
    }
    // LineTo leaves out its end point; the tip itself is drawn by a last one-pixel stroke.
    MoveToEx(hdc, tip.x, tip.y, nullptr);
    LineTo(hdc, tip.x + 1, tip.y);
}

void draw_name(HDC hdc, int x, int y, const Name& name, const std::string& suffix = {}) {
    if (name.encoding == Encoding::Ansi) {
        const std::string s = name.bytes + suffix;
        TextOutA(hdc, x, y, s.data(), static_cast<int>(s.size()));
        return;
    }
    if (suffix.empty()) {
        TextOutW(hdc, x, y, name.wide.data(), static_cast<int>(name.wide.size()));
        return;
    }
    WSTRING w = name.wide;
    for (char c : suffix) w += static_cast<WCHAR>(static_cast<unsigned char>(c));
    TextOutW(hdc, x, y, w.data(), static_cast<int>(w.size()));
}

// The extent of a name as drawn by draw_name with the DC's font.
SIZE name_extent(HDC hdc, const Name& name, const std::string& suffix) {
    SIZE ext{};
    if (name.encoding == Encoding::Ansi) {
        const std::string s = name.bytes + suffix;
        GetTextExtentPoint32A(hdc, s.data(), static_cast<int>(s.size()), &ext);
        return ext;
    }
    WSTRING w = name.wide;
    for (char c : suffix) w += static_cast<WCHAR>(static_cast<unsigned char>(c));
    GetTextExtentPoint32W(hdc, w.data(), static_cast<int>(w.size()), &ext);
    return ext;
}

// How a text is prepared on a scratch surface: Made with the point it was drawn at and its line
// height, Retry when something could not be made this time (a font), Refused when it never will be.
struct Rendered {
    enum { Made, Retry, Refused } result = Retry;
    int x = 0, y = 0, lineHeight = 0;
};

// The texts of one frame. A text asked for a second time is prepared (drawn once in white on a
// scratch surface, its coverage kept by the port) and blended from its coverage from then on; a
// text seen once is drawn directly, as preparing costs more than one drawing. Where the frame's
// pixels cannot be written by the engine (no 32-bit surface, a clip), every text is drawn directly.
class FrameTexts {
public:
    FrameTexts(HDC hdc, TextCache* cache, bool bOutline) : m_hdc(hdc), m_cache(cache), m_outline(bOutline) {}

    std::string& Key() {
        m_key.clear();
        return m_key;
    }
    // Draws the text keyed by Key(): from its coverage at place(lineHeight), else through
    // direct(); render(scratch) draws it in white for preparing.
    template <typename Place, typename Render, typename Direct>
    void Draw(COLORREF color, Place place, Render render, Direct direct) {
        if (!m_cache) return direct();
        const TextCache::Found found = m_cache->Find(m_key);
        if (found.prepared && Target()) {
            const POINT at = place(found.lineHeight);
            blend_prepared(m_target, *found.prepared, at.x, at.y, color, halo_of(color), m_outline);
            return;
        }
        if (!found.prepared && !found.refused && found.seen >= 2 && Target()) {
            Scratch scratch;
            const Rendered r = render(scratch);
            if (r.result != Rendered::Retry) {
                std::shared_ptr<const PreparedText> p =
                    r.result == Rendered::Made ? scratch.Prepare(r.x, r.y) : nullptr;
                m_cache->Keep(m_key, p, r.lineHeight);
                if (p) {
                    const POINT at = place(r.lineHeight);
                    blend_prepared(m_target, *p, at.x, at.y, color, halo_of(color), m_outline);
                    return;
                }
            }
        }
        direct();
    }

private:
    bool Target() {
        if (!m_looked) {
            m_looked = true;
            m_target = target_pixels(m_hdc);
        }
        return static_cast<bool>(m_target);
    }

    HDC m_hdc;
    TextCache* m_cache;
    bool m_outline;
    bool m_looked = false;
    TargetPixels m_target;
    std::string m_key;
};

// Appends v's bytes to a key.
template <typename T>
void key_put(std::string& key, T v) {
    key.append(reinterpret_cast<const char*>(&v), sizeof(v));
}

// A name (or id, or event) drawn with the label font of px pixels: keyed by size and bytes.
template <typename Place, typename Direct>
void draw_label(FrameTexts& texts, int px, COLORREF color, const Name& name, const std::string& suffix,
                Place place, Direct direct) {
    std::string& key = texts.Key();
    key += name.encoding == Encoding::Ansi ? 'A' : 'W';
    key_put(key, px);
    key += name.bytes;
    key += '\0';
    key += suffix;
    auto render = [&](Scratch& s) {
        TextScope scope(s.dc(), px, RGB(255, 255, 255));
        if (!scope) return Rendered{};
        const SIZE ext = name_extent(s.dc(), name, suffix);
        const int pad = px + 2;
        if (ext.cx <= 0 || !s.Allocate(ext.cx + 2 * pad, std::max<int>(ext.cy, scope.LineHeight()) + 2 * pad))
            return Rendered{};
        draw_name(s.dc(), pad, pad, name, suffix);
        return Rendered{Rendered::Made, pad, pad, scope.LineHeight()};
    };
    texts.Draw(color, place, render, direct);
}

// A text's lines, each piece at its byte column (TextLines.h says how the bytes are read):
// receipts align their columns by byte counts, as a GBK fixed-pitch font does, and a fallback
// face's Chinese glyphs are not exactly two cells wide, so each is placed at its own column. GDI
// draws no line breaks itself. A cell of 0 draws each line in one piece.
void draw_lines(HDC hdc, int x, int y, int lineHeight, int cell, const std::vector<TextLine>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const int ly = clamp_pixel(y + static_cast<long long>(i) * lineHeight);
        if (cell <= 0) {
            std::string bytes;
            WSTRING wide;
            for (const TextPiece& piece : lines[i].pieces) {
                if (piece.wide)
                    wide += piece.text16;
                else if (lines[i].utf8)
                    wide.append(piece.bytes.begin(), piece.bytes.end());  // ASCII
                else
                    bytes += piece.bytes;
            }
            if (lines[i].utf8)
                TextOutW(hdc, x, ly, wide.data(), static_cast<int>(wide.size()));
            else if (!bytes.empty())
                TextOutA(hdc, x, ly, bytes.data(), static_cast<int>(bytes.size()));
            continue;
        }
        for (const TextPiece& piece : lines[i].pieces) {
            const int px = clamp_pixel(x + static_cast<long long>(piece.column) * cell);
            if (piece.wide)
                TextOutW(hdc, px, ly, piece.text16.data(), static_cast<int>(piece.text16.size()));
            else
                TextOutA(hdc, px, ly, piece.bytes.data(), static_cast<int>(piece.bytes.size()));
        }
    }
}

// The most byte columns any line takes.
size_t widest_line(const std::string& bytes) {
    size_t widest = 0, start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        widest = std::max(widest, end - start);
        start = end + 1;
    }
    return widest;
}

const Point* first_point(const Rule& rule) {
    for (const auto* list : {&rule.region, &rule.line, &rule.direction})
        if (!list->empty()) return &list->front();
    for (const StatRegion& r : rule.statRegions)
        if (!r.points.empty()) return &r.points.front();
    return nullptr;
}

int draw_rules(HDC hdc, const Mapper& map, const FrameSnapshot& f, FrameTexts& texts,
               const std::vector<Rule>& rules) {
    const COLORREF color = f.kindColor[kKindRules];
    const int px = map.TextSize(kLabelSize);
    int drawn = 0;
    // One pen and one font for every rule of the list, each made when first needed: all rules
    // are drawn in one color and width, and neither object disturbs what the other draws.
    std::optional<PenScope> pen;
    std::optional<TextScope> text;
    bool textFailed = false;
    auto font = [&]() -> TextScope* {
        if (!text) text.emplace(hdc, px, color);
        if (!*text) textFailed = true;
        return *text ? &*text : nullptr;
    };
    for (const Rule& rule : rules) {
        if (!rule.enabled) continue;
        bool any = false;
        if (!pen) pen.emplace(hdc, kRulePenWidth, color);
        if (!*pen) return drawn;
        if (f.items[kItemDetectRegion] && rule.region.size() >= 2) {
            polyline(hdc, map, rule.region, true);
            any = true;
        }
        if (f.items[kItemDetectLine] && rule.line.size() >= 2) {
            polyline(hdc, map, rule.line, false);
            any = true;
        }
        if (f.items[kItemDirection] && rule.direction.size() >= 2) {
            arrow(hdc, map, rule.direction);
            any = true;
        }
        if (f.items[kItemStatRegion])
            for (const StatRegion& r : rule.statRegions)
                if (r.points.size() >= 2) {
                    polyline(hdc, map, r.points, true);
                    any = true;
                }
        const bool names = f.items[kItemRuleName] && !rule.name.bytes.empty() && first_point(rule);
        const bool regionNames = f.items[kItemStatRegion] && !rule.statRegions.empty();
        if (names) {
            const POINT p = map.Analysis(*first_point(rule));
            draw_label(
                texts, px, color, rule.name, {},
                [&](int lineHeight) {
                    return POINT{p.x + 2, p.y - lineHeight - 2};
                },
                [&] {
                    if (TextScope* t = font())
                        outlined(hdc, f.items[kItemTextOutline], color, [&](int dx, int dy) {
                            draw_name(hdc, p.x + 2 + dx, p.y - t->LineHeight() - 2 + dy, rule.name);
                        });
                });
            if (textFailed) return drawn;
            any = true;
        }
        if (regionNames)
            for (const StatRegion& r : rule.statRegions)
                if (!r.points.empty() && !r.name.bytes.empty()) {
                    const POINT p = map.Analysis(r.points.front());
                    draw_label(
                        texts, px, color, r.name, {},
                        [&](int) {
                            return POINT{p.x + 3, p.y + 3};
                        },
                        [&] {
                            if (font())
                                outlined(hdc, f.items[kItemTextOutline], color, [&](int dx, int dy) {
                                    draw_name(hdc, p.x + 3 + dx, p.y + 3 + dy, r.name);
                                });
                        });
                    if (textFailed) return drawn;
                    any = true;
                }
        if (any) ++drawn;
    }
    return drawn;
}

COLORREF object_color(const FrameSnapshot& f, const HeldObject& obj) {
    if (auto it = f.idColors.find(obj.id); it != f.idColors.end()) return it->second;
    if (auto it = f.typeColors.find(obj.type); it != f.typeColors.end()) return it->second;
    return f.kindColor[kKindObjects];
}

int draw_objects(HDC hdc, const Mapper& map, const FrameSnapshot& f, FrameTexts& texts) {
    int drawn = 0;
    const int px = map.TextSize(kLabelSize);
    // One font for every id of the frame, made when the first id is drawn directly: ids differ
    // only in color, and the pens of tracks and boxes leave the selected font alone.
    std::optional<TextScope> ids;
    Name id{{}, Encoding::Ansi, {}};
    for (const HeldObject& obj : f.objects) {
        const COLORREF color = object_color(f, obj);
        const bool hasBox = obj.box[0] != 0 || obj.box[1] != 0 || obj.box[2] != 0 || obj.box[3] != 0;
        const POINT a =
            map.Analysis(Point{std::min(obj.box[0], obj.box[2]), std::min(obj.box[1], obj.box[3])});
        const POINT b =
            map.Analysis(Point{std::max(obj.box[0], obj.box[2]), std::max(obj.box[1], obj.box[3])});
        bool any = false;
        if (f.track > 0 && obj.track.size() >= 2) {
            PenScope pen(hdc, kTrackPenWidth, color);
            if (pen) {
                polyline_points(hdc, map, obj.track);
                any = true;
            }
        }
        if (f.items[kItemObjectBox] && hasBox) {
            PenScope pen(hdc, kBoxPenWidth, color);
            if (pen) {
                MoveToEx(hdc, a.x, a.y, nullptr);
                LineTo(hdc, b.x, a.y);
                LineTo(hdc, b.x, b.y);
                LineTo(hdc, a.x, b.y);
                LineTo(hdc, a.x, a.y);
                any = true;
            }
        }
        if (f.items[kItemObjectId] && hasBox) {
            char szId[16];
            const auto end = std::to_chars(szId, szId + sizeof(szId), obj.id).ptr;
            const int nId = static_cast<int>(end - szId);
            id.bytes.assign(szId, static_cast<size_t>(nId));
            bool shown = true;
            draw_label(
                texts, px, color, id, {},
                [&](int lineHeight) {
                    return POINT{a.x, a.y - lineHeight - 1};
                },
                [&] {
                    if (!ids) ids.emplace(hdc, px, color);
                    shown = static_cast<bool>(*ids);
                    if (!shown) return;
                    SetTextColor(hdc, color);
                    outlined(hdc, f.items[kItemTextOutline], color, [&](int dx, int dy) {
                        TextOutA(hdc, a.x + dx, a.y - ids->LineHeight() - 1 + dy, szId, nId);
                    });
                });
            any |= shown;
        }
        if (any) ++drawn;
    }
    return drawn;
}

constexpr const char* kTextFace = "monospace";

// The average character width that gives the text face single-byte cells half as wide as they
// are high; 0 (the face's own) when it cannot be measured. The width asked for is the face's
// average, which is not its cell width, so the cell is measured at a known width and scaled:
// cells grow in proportion to the width asked for.
int half_cell_width(HDC hdc, int px) {
    // The answer depends on the size alone, so it is measured once per size and kept (sizes are
    // bounded by the text space's mapping); a failed measurement is not kept.
    static std::mutex mutex;
    static std::map<int, int> measured;
    {
        std::lock_guard lock(mutex);
        if (auto it = measured.find(px); it != measured.end()) return it->second;
    }
    TextScope probe(hdc, px, RGB(0, 0, 0), kTextFace, px);
    SIZE ext{};
    if (!probe || !GetTextExtentPoint32A(hdc, "0", 1, &ext) || ext.cx <= 0) return 0;
    int width = std::max(1, static_cast<int>(std::lround(px * (px / 2.0) / ext.cx)));
    // Advances at a given width are rounded up, as GDI rounds them, so the scaled cell can come
    // out a pixel wider than half the size: narrow the width until the cell is no wider.
    for (int tries = 0; tries < 8 && width > 1; ++tries) {
        TextScope check(hdc, px, RGB(0, 0, 0), kTextFace, width);
        const int cell = check.CellWidth();
        if (cell == 0 || cell <= std::max(1, px / 2)) break;
        --width;
    }
    std::lock_guard lock(mutex);
    measured.emplace(px, width);
    return width;
}

// The font of an engine text on hdc, in scope. Receipts are laid out in byte columns: fixed
// pitch, each byte a cell half as wide as it is high, as in a GBK fixed-pitch font. The face's own
// wider cells would push a 62-byte receipt row off a 4:3 window. The minimum size is raised only
// as far as the widest line still fits from its x, so a receipt in a small window keeps its
// amount column.
void engine_text_font(HDC hdc, const Mapper& map, const HeldText& t, COLORREF color,
                      std::optional<TextScope>& scope) {
    const long long room = map.Width() - static_cast<long long>(map.TextX(t.x));
    const size_t columns = std::max<size_t>(1, widest_line(t.bytes));
    // Cells are half the height, rounded either way: whole cells per column keep the row inside.
    const int fitPx =
        static_cast<int>(std::clamp<long long>(2 * (room / static_cast<long long>(columns)), 1, kMinTextPx));
    const int px = map.TextSize(t.size > 0 ? t.size : kDefaultTextSize, fitPx);
    const int widthPx = half_cell_width(hdc, px);
    scope.emplace(hdc, px, color, kTextFace, widthPx);
    // A GDI that realises the width asked for with wider cells than measured (the real one
    // rounds glyph advances its own way) would still push the row off the window: the width
    // is asked for once more, narrowed by what the measured cells overshoot.
    if (const int over = *scope ? scope->CellWidth() : 0;
        widthPx > 0 && over > 0 && static_cast<long long>(over) * static_cast<long long>(columns) > room) {
        const long long fit = std::max<long long>(1, room / static_cast<long long>(columns));
        const int narrower = static_cast<int>(std::max<long long>(1, widthPx * fit / over));
        scope.reset();
        scope.emplace(hdc, px, color, kTextFace, narrower);
    }
}

int draw_texts(HDC hdc, const Mapper& map, const FrameSnapshot& f, FrameTexts& texts) {
    if (!f.items[kItemTexts]) return 0;
    int drawn = 0;
    for (const HeldText& t : f.texts) {
        if (!t.lines) continue;  // every text is laid out as it arrives
        const std::vector<TextLine>& lines = *t.lines;
        const COLORREF color = RGB(t.r, t.g, t.b);
        const int x = map.TextX(t.x), y = map.TextY(t.y);
        // Its font follows from its size, its x and the window; its coverage from those and its
        // bytes, wherever it stands lower or higher.
        std::string& key = texts.Key();
        key += 'T';
        key_put(key, map.Width());
        key_put(key, map.Height());
        key_put(key, t.x);
        key_put(key, t.size);
        key += t.bytes;
        bool shown = true;
        auto render = [&](Scratch& s) {
            std::optional<TextScope> scope;
            engine_text_font(s.dc(), map, t, RGB(255, 255, 255), scope);
            if (!*scope) return Rendered{};
            const int cell = scope->CellWidth(), lineHeight = scope->LineHeight();
            const int px = std::max(1, lineHeight);
            const long long columns = static_cast<long long>(widest_line(t.bytes)) + 2;
            // Ink may reach a glyph past its cells; the surface has a line height of room on
            // every side, and what reaches its edge is not prepared.
            const long long w = columns * (cell > 0 ? cell : px) + 2LL * px;
            const long long h = static_cast<long long>(lines.size()) * lineHeight + 2LL * px;
            if (w * h > (8ll << 20)) return Rendered{Rendered::Refused};
            if (!s.Allocate(static_cast<int>(w), static_cast<int>(h))) return Rendered{};
            draw_lines(s.dc(), px, px, lineHeight, cell, lines);
            return Rendered{Rendered::Made, px, px, lineHeight};
        };
        auto direct = [&] {
            std::optional<TextScope> scope;
            engine_text_font(hdc, map, t, color, scope);
            TextScope& text = *scope;
            shown = static_cast<bool>(text);
            if (!shown) return;
            const int cell = text.CellWidth();
            outlined(hdc, f.items[kItemTextOutline], color, [&](int dx, int dy) {
                draw_lines(hdc, x + dx, y + dy, text.LineHeight(), cell, lines);
            });
        };
        texts.Draw(
            color,
            [&](int) {
                return POINT{x, y};
            },
            render, direct);
        if (shown) ++drawn;
    }
    return drawn;
}

int draw_event(HDC hdc, const Mapper& map, const FrameSnapshot& f, FrameTexts& texts) {
    if (!f.items[kItemEvent] || !f.event) return 0;
    const COLORREF color = f.kindColor[kKindEvents];
    const int px = map.TextSize(kEventSize);
    const int x = map.TextX(10);
    const std::string suffix = f.event->state.empty() ? std::string() : "  " + f.event->state;
    bool shown = true;
    draw_label(
        texts, px, color, f.event->name, suffix,
        [&](int lineHeight) {
            return POINT{x, map.Height() - map.TextY(10) - lineHeight};
        },
        [&] {
            TextScope text(hdc, px, color);
            shown = static_cast<bool>(text);
            if (!shown) return;
            const int y = map.Height() - map.TextY(10) - text.LineHeight();
            outlined(hdc, f.items[kItemTextOutline], color,
                     [&](int dx, int dy) { draw_name(hdc, x + dx, y + dy, f.event->name, suffix); });
        });
    return shown ? 1 : 0;
}

// The size of the bitmap selected into a memory DC.
bool surface_size(HDC hdc, int& w, int& h) {
    BITMAP bm{};
    HGDIOBJ bitmap = GetCurrentObject(hdc, OBJ_BITMAP);
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof(bm), &bm) != static_cast<int>(sizeof(bm)))
        return false;
    w = bm.bmWidth;
    h = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    return w > 0 && h > 0;
}

}  // namespace

bool frame_size(HDC hDC, HWND hWnd, int& nWidth, int& nHeight) {
    nWidth = nHeight = 0;
    RECT rc{};
    if (hWnd != nullptr && GetWindowRect(hWnd, &rc)) {
        nWidth = rc.right - rc.left;
        nHeight = rc.bottom - rc.top;
        if (nWidth > 0 && nHeight > 0) return true;
    }
    return surface_size(hDC, nWidth, nHeight);
}

DrawCounts draw_snapshot(const FrameSnapshot& frame, HDC hDC, int nWidth, int nHeight) {
    DrawCounts counts;
    const Mapper map(nWidth, nHeight);
    POINT oldPos{};
    const bool hasPos = GetCurrentPositionEx(hDC, &oldPos);
    // Rules lie at the bottom, then objects, then texts and the event on top.
    FrameTexts texts(hDC, frame.textCache.get(), frame.items[kItemTextOutline]);
    if (frame.configRules) counts.rules += draw_rules(hDC, map, frame, texts, *frame.configRules);
    if (frame.streamRules) counts.rules += draw_rules(hDC, map, frame, texts, *frame.streamRules);
    counts.objects = draw_objects(hDC, map, frame, texts);
    counts.texts = draw_texts(hDC, map, frame, texts);
    counts.event = draw_event(hDC, map, frame, texts);
    if (hasPos) MoveToEx(hDC, oldPos.x, oldPos.y, nullptr);
    return counts;
}

}  // namespace quillet

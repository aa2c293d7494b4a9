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

// An engine text with Chinese (or other CJK) characters in it is drawn no smaller than this: in
// fewer rows no outline, hinted or not, keeps a character's strokes apart.
constexpr int kMinCjkPx = 12;
// The face whose bitmap strikes are drawn for small CJK characters, and the sizes it has them at:
// glyphs made for those sizes, each stroke on whole pixels.
constexpr const char* kStrikeFace = "WenQuanYi Zen Hei Sharp";
constexpr int kStrikeMinPx = 12, kStrikeMaxPx = 16;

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

// The pens of a frame's object lines, one per width and color, made when first asked for and
// deleted with the set: objects of one type share their color, so a frame makes a few pens rather
// than two per object. The last few pens are kept; the DC's own pen is selected back at the end.
class PenSet {
public:
    explicit PenSet(HDC hdc) : m_hdc(hdc) {}
    ~PenSet() {
        if (m_old) SelectObject(m_hdc, m_old);
        for (const Kept& k : m_pens) DeleteObject(k.pen);
    }
    PenSet(const PenSet&) = delete;
    PenSet& operator=(const PenSet&) = delete;
    // False when the pen cannot be made or selected.
    bool Select(int width, COLORREF color) {
        auto it = std::find_if(m_pens.begin(), m_pens.end(),
                               [&](const Kept& k) { return k.width == width && k.color == color; });
        if (it == m_pens.end()) {
            HPEN pen = CreatePen(PS_SOLID, width, color);
            if (!pen) return false;
            if (m_pens.size() == kKept) {
                // The first made goes, or the next one when the first is the one selected.
                auto oldest = m_pens.begin()->pen == m_current ? m_pens.begin() + 1 : m_pens.begin();
                DeleteObject(oldest->pen);
                m_pens.erase(oldest);
            }
            it = m_pens.insert(m_pens.end(), Kept{width, color, pen});
        }
        if (it->pen == m_current) return true;
        HGDIOBJ old = SelectObject(m_hdc, it->pen);
        if (!old) return false;
        if (!m_old) m_old = old;
        m_current = it->pen;
        return true;
    }

private:
    static constexpr size_t kKept = 8;
    struct Kept {
        int width;
        COLORREF color;
        HPEN pen;
    };
    HDC m_hdc;
    std::vector<Kept> m_pens;
    HPEN m_current = nullptr;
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

// The font that draws an engine text's CJK characters from the strikes: made, not selected (each
// character selects it for its call), with the rows its cell moves by to sit centred on the line
// of the text's own font, which puts both faces' baselines on the same row at these sizes.
class StrikeFont {
public:
    StrikeFont(HDC hdc, int px, int lineHeight) {
        LOGFONTA lf{};
        lf.lfHeight = -px;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = GB2312_CHARSET;
        strncpy(lf.lfFaceName, kStrikeFace, LF_FACESIZE - 1);
        m_font = CreateFontIndirectA(&lf);
        if (!m_font) return;
        const HGDIOBJ old = SelectObject(hdc, m_font);
        SIZE ext{};
        static constexpr WCHAR kProbe[] = {0x4E2D};  // a full-height ideograph
        if (!old || !GetTextExtentPoint32W(hdc, kProbe, 1, &ext) || ext.cy <= 0) {
            if (old) SelectObject(hdc, old);
            DeleteObject(m_font);
            m_font = nullptr;
            return;
        }
        SelectObject(hdc, old);
        m_dy = (lineHeight - ext.cy) / 2;
    }
    ~StrikeFont() {
        if (m_font) DeleteObject(m_font);
    }
    StrikeFont(const StrikeFont&) = delete;
    StrikeFont& operator=(const StrikeFont&) = delete;
    HFONT Font() const { return m_font; }
    int Dy() const { return m_dy; }

private:
    HFONT m_font = nullptr;
    int m_dy = 0;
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

// Any list of points with indexing: rule lists and object tracks alike. One call for the whole
// line: the strokes are those of a LineTo for each point, without a call for each.
template <typename Points>
void polyline(HDC hdc, const Mapper& map, const Points& pts, bool bClosed) {
    if (pts.size() < 2) return;
    // Lists hold at most kMaxRulePoints or kMaxTrackPoints points; one more closes a region.
    static_assert(kMaxRulePoints <= 256 && kMaxTrackPoints <= 256);
    POINT line[258];
    const size_t n = std::min<size_t>(pts.size(), 256);
    for (size_t i = 0; i < n; ++i) line[i] = map.Analysis(pts[i]);
    size_t count = n;
    if (bClosed) line[count++] = line[0];
    Polyline(hdc, line, static_cast<int>(count));
}

template <typename Points>
void polyline_points(HDC hdc, const Mapper& map, const Points& pts) {
    polyline(hdc, map, pts, false);
}

// One stroke from a to b, b left out as LineTo leaves it.
void stroke(HDC hdc, POINT a, POINT b) {
    const POINT line[2] = {a, b};
    Polyline(hdc, line, 2);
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
        stroke(
            hdc, tip,
            POINT{clamp_pixel(std::lround(tip.x + bx * head)), clamp_pixel(std::lround(tip.y + by * head))});
    }
    // A stroke leaves out its end point; the tip itself is drawn by a last one-pixel stroke.
    stroke(hdc, tip, POINT{tip.x + 1, tip.y});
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

// Where a text stands: its cell box (from its x and y, as wide as its widest line and as high as
// its lines) and its line height.
struct TextBox {
    int width = 0, height = 0, lineHeight = 0;
};

// How a text is prepared on a scratch surface: Made with the point it was drawn at and its box,
// Retry when something could not be made this time (a font), Refused when it never will be.
struct Rendered {
    enum { Made, Retry, Refused } result = Retry;
    int x = 0, y = 0;
    TextBox box;
};

// The places the frame's texts have taken, so that a text placed later stands clear of them: it
// moves down below what it would cover, or, where the window has no room below, up above it.
// A text with no room either way stays where it was asked for.
class Placement {
public:
    Placement(int w, int h) : m_w(w), m_h(h) {}
    POINT Place(POINT at, const TextBox& box) {
        // The one-pixel outline belongs to the text.
        const RECT want{at.x - 1, at.y - 1, at.x + box.width + 1, at.y + box.height + 1};
        RECT down = want, up = want;
        bool fits = Clear(down, +1) && down.bottom <= m_h;
        if (!fits && Clear(up, -1) && up.top >= 0) {
            down = up;
            fits = true;
        }
        const RECT& got = fits ? down : want;
        m_taken.push_back(got);
        return POINT{got.left + 1, got.top + 1};
    }

private:
    // Moves r in the direction until it covers nothing taken; false when it cannot.
    bool Clear(RECT& r, int direction) const {
        for (size_t step = 0; step <= m_taken.size(); ++step) {
            const RECT* hit = nullptr;
            for (const RECT& t : m_taken)
                if (r.left < t.right && t.left < r.right && r.top < t.bottom && t.top < r.bottom) {
                    hit = &t;
                    break;
                }
            if (!hit) return true;
            const LONG h = r.bottom - r.top;
            r.top = direction > 0 ? hit->bottom : hit->top - h;
            r.bottom = r.top + h;
        }
        return false;
    }
    int m_w, m_h;
    std::vector<RECT> m_taken;
};

// The texts of one frame. A text asked for a second time is prepared (drawn once in white on a
// scratch surface, its coverage kept by the port) and blended from its coverage from then on; a
// text seen once is drawn directly, as preparing costs more than one drawing. Where the frame's
// pixels cannot be written by the engine (no 32-bit surface, a clip), every text is drawn
// directly. Texts that are placed take their places in drawing order (Placement).
class FrameTexts {
public:
    FrameTexts(HDC hdc, TextCache* cache, bool bOutline, int w, int h)
        : m_hdc(hdc), m_cache(cache), m_outline(bOutline), m_placement(w, h) {}

    std::string& Key() {
        m_key.clear();
        return m_key;
    }
    // Draws the text keyed by Key() at place(lineHeight), moved clear of the texts placed before
    // it when bPlaced: from its coverage, else through direct(point) after measure() gave its box
    // (nothing when it cannot: false). render(scratch) draws it in white for preparing.
    template <typename Measure, typename Place, typename Render, typename Direct>
    bool Draw(COLORREF color, bool bPlaced, Measure measure, Place place, Render render, Direct direct) {
        TextCache::Found found;
        if (m_cache) found = m_cache->Find(m_key);
        std::shared_ptr<const PreparedText> prepared;
        TextBox box;
        if (found.prepared && Target()) {
            prepared = found.prepared;
            box = TextBox{found.box[0], found.box[1], found.lineHeight};
        } else if (m_cache && !found.prepared && !found.refused && found.seen >= 2 && Target()) {
            Scratch scratch;
            const Rendered r = render(scratch);
            if (r.result != Rendered::Retry) {
                prepared = r.result == Rendered::Made ? scratch.Prepare(r.x, r.y) : nullptr;
                m_cache->Keep(m_key, prepared, r.box.lineHeight, r.box.width, r.box.height);
                box = r.box;
            }
        }
        if (!prepared) {
            const std::optional<TextBox> measured = measure();
            if (!measured) return false;
            box = *measured;
        }
        POINT at = place(box.lineHeight);
        if (bPlaced) at = m_placement.Place(at, box);
        if (prepared) {
            blend_prepared(m_target, *prepared, at.x, at.y, color, halo_of(color), m_outline);
            if (m_logged) log_prepared(m_hdc, *prepared, at.x, at.y, color);
        } else
            direct(at);
        return true;
    }

private:
    bool Target() {
        if (!m_looked) {
            m_looked = true;
            m_target = target_pixels(m_hdc);
            m_logged = m_target && draw_log_on(m_hdc);
        }
        return static_cast<bool>(m_target);
    }

    HDC m_hdc;
    TextCache* m_cache;
    bool m_outline;
    Placement m_placement;
    bool m_looked = false, m_logged = false;
    TargetPixels m_target;
    std::string m_key;
};

// Appends v's bytes to a key.
template <typename T>
void key_put(std::string& key, T v) {
    key.append(reinterpret_cast<const char*>(&v), sizeof(v));
}

// The box of a name drawn with the DC's font.
TextBox name_box(HDC hdc, const TextScope& scope, const Name& name, const std::string& suffix) {
    const SIZE ext = name_extent(hdc, name, suffix);
    return TextBox{std::max<int>(0, ext.cx), std::max<int>(ext.cy, scope.LineHeight()), scope.LineHeight()};
}

// A name (or id, or event) drawn with the label font of px pixels, which font() gives on the
// frame's DC (null when it cannot be made): keyed by size and bytes. False when not drawn.
template <typename Font, typename Place, typename Direct>
bool draw_label(HDC hdc, FrameTexts& texts, int px, COLORREF color, const Name& name,
                const std::string& suffix, bool bPlaced, Font font, Place place, Direct direct) {
    std::string& key = texts.Key();
    key += name.encoding == Encoding::Ansi ? 'A' : 'W';
    key_put(key, px);
    key += name.bytes;
    key += '\0';
    key += suffix;
    auto measure = [&]() -> std::optional<TextBox> {
        const TextScope* scope = font();
        if (!scope) return std::nullopt;
        return name_box(hdc, *scope, name, suffix);
    };
    auto render = [&](Scratch& s) {
        TextScope scope(s.dc(), px, RGB(255, 255, 255));
        if (!scope) return Rendered{};
        const TextBox box = name_box(s.dc(), scope, name, suffix);
        const int pad = px + 2;
        if (box.width <= 0 || !s.Allocate(box.width + 2 * pad, box.height + 2 * pad)) return Rendered{};
        draw_name(s.dc(), pad, pad, name, suffix);
        return Rendered{Rendered::Made, pad, pad, box};
    };
    return texts.Draw(color, bPlaced, measure, place, render, direct);
}

// A text's lines, each piece at its byte column (TextLines.h says how the bytes are read):
// receipts align their columns by byte counts, as a GBK fixed-pitch font does, and a fallback
// face's Chinese glyphs are not exactly two cells wide, so each is placed at its own column. GDI
// draws no line breaks itself. A cell of 0 draws each line in one piece.
// With a strike font, each CJK character is drawn in it.
void draw_lines(HDC hdc, int x, int y, int lineHeight, int cell, const std::vector<TextLine>& lines,
                const StrikeFont* strike) {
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
            // A CJK piece in the strike font where it can be selected, else in the text's own.
            const HGDIOBJ old =
                piece.cjk && strike && strike->Font() ? SelectObject(hdc, strike->Font()) : nullptr;
            const int py = old ? clamp_pixel(ly + static_cast<long long>(strike->Dy())) : ly;
            if (piece.wide)
                TextOutW(hdc, px, py, piece.text16.data(), static_cast<int>(piece.text16.size()));
            else
                TextOutA(hdc, px, py, piece.bytes.data(), static_cast<int>(piece.bytes.size()));
            if (old) SelectObject(hdc, old);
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

// The lines of a list of rules, with one pen for all of them (they share color and width);
// shown[i] tells whether rule i drew anything. False when the pen cannot be made: then the list
// draws nothing, its names neither.
bool draw_rule_lines(HDC hdc, const Mapper& map, const FrameSnapshot& f, const std::vector<Rule>& rules,
                     std::vector<char>& shown) {
    shown.assign(rules.size(), 0);
    std::optional<PenScope> pen;
    for (size_t i = 0; i < rules.size(); ++i) {
        const Rule& rule = rules[i];
        if (!rule.enabled) continue;
        if (!pen) pen.emplace(hdc, kRulePenWidth, f.kindColor[kKindRules]);
        if (!*pen) return false;
        bool any = false;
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
        shown[i] = any;
    }
    return true;
}

// The names of a list of rules and of their counting regions, with one font for all of them,
// made when one is first drawn directly; a rule that shows a name counts as drawn.
void draw_rule_names(HDC hdc, const Mapper& map, const FrameSnapshot& f, FrameTexts& texts,
                     const std::vector<Rule>& rules, std::vector<char>& shown) {
    const COLORREF color = f.kindColor[kKindRules];
    const int px = map.TextSize(kLabelSize);
    std::optional<TextScope> text;
    bool textFailed = false;
    auto font = [&]() -> const TextScope* {
        if (!text) text.emplace(hdc, px, color);
        if (!*text) textFailed = true;
        return *text ? &*text : nullptr;
    };
    for (size_t i = 0; i < rules.size() && !textFailed; ++i) {
        const Rule& rule = rules[i];
        if (!rule.enabled) continue;
        if (f.items[kItemRuleName] && !rule.name.bytes.empty() && first_point(rule)) {
            const POINT p = map.Analysis(*first_point(rule));
            shown[i] |= draw_label(
                hdc, texts, px, color, rule.name, {}, true, font,
                [&](int lineHeight) {
                    return POINT{p.x + 2, p.y - lineHeight - 2};
                },
                [&](POINT at) {
                    outlined(hdc, f.items[kItemTextOutline], color,
                             [&](int dx, int dy) { draw_name(hdc, at.x + dx, at.y + dy, rule.name); });
                });
        }
        if (f.items[kItemStatRegion])
            for (const StatRegion& r : rule.statRegions)
                if (!r.points.empty() && !r.name.bytes.empty() && !textFailed) {
                    const POINT p = map.Analysis(r.points.front());
                    shown[i] |= draw_label(
                        hdc, texts, px, color, r.name, {}, true, font,
                        [&](int) {
                            return POINT{p.x + 3, p.y + 3};
                        },
                        [&](POINT at) {
                            outlined(hdc, f.items[kItemTextOutline], color,
                                     [&](int dx, int dy) { draw_name(hdc, at.x + dx, at.y + dy, r.name); });
                        });
                }
    }
}

COLORREF object_color(const FrameSnapshot& f, const HeldObject& obj) {
    if (auto it = f.idColors.find(obj.id); it != f.idColors.end()) return it->second;
    if (auto it = f.typeColors.find(obj.type); it != f.typeColors.end()) return it->second;
    return f.kindColor[kKindObjects];
}

// An object's box in pixels: its top-left and bottom-right corners; false for an all-zero box.
bool object_box(const Mapper& map, const HeldObject& obj, POINT& a, POINT& b) {
    a = map.Analysis(Point{std::min(obj.box[0], obj.box[2]), std::min(obj.box[1], obj.box[3])});
    b = map.Analysis(Point{std::max(obj.box[0], obj.box[2]), std::max(obj.box[1], obj.box[3])});
    return obj.box[0] != 0 || obj.box[1] != 0 || obj.box[2] != 0 || obj.box[3] != 0;
}

// The objects' tracks and boxes; shown[i] tells whether object i drew anything.
void draw_object_lines(HDC hdc, const Mapper& map, const FrameSnapshot& f, std::vector<char>& shown) {
    shown.assign(f.objects.size(), 0);
    PenSet pens(hdc);
    for (size_t i = 0; i < f.objects.size(); ++i) {
        const HeldObject& obj = f.objects[i];
        const COLORREF color = object_color(f, obj);
        POINT a, b;
        const bool hasBox = object_box(map, obj, a, b);
        if (f.track > 0 && obj.track.size() >= 2 && pens.Select(kTrackPenWidth, color)) {
            polyline_points(hdc, map, obj.track);
            shown[i] = 1;
        }
        if (f.items[kItemObjectBox] && hasBox) {
            if (pens.Select(kBoxPenWidth, color)) {
                const POINT corners[5] = {a, {b.x, a.y}, b, {a.x, b.y}, a};
                Polyline(hdc, corners, 5);
                shown[i] = 1;
            }
        }
    }
}

// The objects' ids, just above their boxes' left ends, placed last so that they move off the
// other texts rather than those off them; an object that shows its id counts as drawn.
void draw_object_ids(HDC hdc, const Mapper& map, const FrameSnapshot& f, FrameTexts& texts,
                     std::vector<char>& shown) {
    if (!f.items[kItemObjectId]) return;
    const int px = map.TextSize(kLabelSize);
    // One font for every id of the frame, made when the first id is drawn directly: ids differ
    // only in color.
    std::optional<TextScope> ids;
    Name id{{}, Encoding::Ansi, {}};
    for (size_t i = 0; i < f.objects.size(); ++i) {
        const HeldObject& obj = f.objects[i];
        POINT a, b;
        if (!object_box(map, obj, a, b)) continue;
        const COLORREF color = object_color(f, obj);
        char szId[16];
        const auto end = std::to_chars(szId, szId + sizeof(szId), obj.id).ptr;
        const int nId = static_cast<int>(end - szId);
        id.bytes.assign(szId, static_cast<size_t>(nId));
        shown[i] |= draw_label(
            hdc, texts, px, color, id, {}, true,
            [&]() -> const TextScope* {
                if (!ids) ids.emplace(hdc, px, color);
                return *ids ? &*ids : nullptr;
            },
            [&](int lineHeight) {
                return POINT{a.x, a.y - lineHeight - 1};
            },
            [&](POINT at) {
                SetTextColor(hdc, color);
                outlined(hdc, f.items[kItemTextOutline], color,
                         [&](int dx, int dy) { TextOutA(hdc, at.x + dx, at.y + dy, szId, nId); });
            });
    }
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
// A text with CJK characters is raised to kMinCjkPx with its cells no wider than its rows'
// room allows (its Latin narrower, its rows taller), and at the strikes' sizes its CJK characters
// get the strike font. A text crammed against the right edge, whose cells would be narrower than
// a third of that height, keeps the size its rows fit: no size makes it legible there, and its
// glyphs would be squeezed onto each other.
void engine_text_font(HDC hdc, const Mapper& map, const HeldText& t, COLORREF color,
                      std::optional<TextScope>& scope, std::optional<StrikeFont>& strike) {
    strike.reset();
    const long long room = map.Width() - static_cast<long long>(map.TextX(t.x));
    const size_t columns = std::max<size_t>(1, widest_line(t.bytes));
    // Cells are half the height, rounded either way: whole cells per column keep the row inside.
    const int fitPx =
        static_cast<int>(std::clamp<long long>(2 * (room / static_cast<long long>(columns)), 1, kMinTextPx));
    const bool cjk = t.lines && HasCjk(*t.lines);
    int px = map.TextSize(t.size > 0 ? t.size : kDefaultTextSize, fitPx);
    if (cjk && room / static_cast<long long>(columns) >= kMinCjkPx / 3) px = std::max(px, kMinCjkPx);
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
    if (cjk && *scope && px >= kStrikeMinPx && px <= kStrikeMaxPx)
        strike.emplace(hdc, px, scope->LineHeight());
}

// An engine text's box: its widest line's byte columns (a UTF-8 line takes no more) in cells
// and its lines; a face whose cell cannot be measured is taken as half as wide as high.
TextBox engine_text_box(const TextScope& scope, const HeldText& t) {
    const long long cell = scope.CellWidth() > 0 ? scope.CellWidth() : std::max(1, scope.LineHeight() / 2);
    const long long lines = t.lines ? static_cast<long long>(t.lines->size()) : 1;
    const long long w = std::min<long long>(static_cast<long long>(widest_line(t.bytes)) * cell, 1 << 24);
    const long long h = std::min<long long>(lines * scope.LineHeight(), 1 << 24);
    return TextBox{static_cast<int>(w), static_cast<int>(h), scope.LineHeight()};
}

int draw_texts(HDC hdc, const Mapper& map, const FrameSnapshot& f, FrameTexts& texts) {
    if (!f.items[kItemTexts]) return 0;
    int drawn = 0;
    // Placed from the top down (then from the left, then as they came), so that a text under
    // another, such as the receipt under the crowd total, moves down clear of it.
    std::vector<const HeldText*> order;
    order.reserve(f.texts.size());
    for (const HeldText& t : f.texts) order.push_back(&t);
    std::stable_sort(order.begin(), order.end(), [](const HeldText* a, const HeldText* b) {
        return a->y != b->y ? a->y < b->y : a->x < b->x;
    });
    for (const HeldText* held : order) {
        const HeldText& t = *held;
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
        std::optional<TextScope> scope;  // on the frame's DC, when drawn directly
        std::optional<StrikeFont> strike;
        auto measure = [&]() -> std::optional<TextBox> {
            engine_text_font(hdc, map, t, color, scope, strike);
            if (!*scope) return std::nullopt;
            return engine_text_box(*scope, t);
        };
        auto render = [&](Scratch& s) {
            std::optional<TextScope> white;
            std::optional<StrikeFont> whiteStrike;
            engine_text_font(s.dc(), map, t, RGB(255, 255, 255), white, whiteStrike);
            if (!*white) return Rendered{};
            const TextBox box = engine_text_box(*white, t);
            // Ink may reach a glyph past its cells; the surface has a line height of room on
            // every side, and what reaches its edge is not prepared.
            const int pad = std::max(1, box.lineHeight);
            const long long w = box.width + 2LL * pad, h = box.height + 2LL * pad;
            if (w * h > (8ll << 20)) return Rendered{Rendered::Refused, 0, 0, {}};
            if (!s.Allocate(static_cast<int>(w), static_cast<int>(h))) return Rendered{};
            draw_lines(s.dc(), pad, pad, box.lineHeight, white->CellWidth(), lines,
                       whiteStrike ? &*whiteStrike : nullptr);
            return Rendered{Rendered::Made, pad, pad, box};
        };
        auto direct = [&](POINT at) {
            const int cell = scope->CellWidth();
            outlined(hdc, f.items[kItemTextOutline], color, [&](int dx, int dy) {
                draw_lines(hdc, at.x + dx, at.y + dy, scope->LineHeight(), cell, lines,
                           strike ? &*strike : nullptr);
            });
        };
        const bool shown = texts.Draw(
            color, true, measure,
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
    std::optional<TextScope> text;
    const bool shown = draw_label(
        hdc, texts, px, color, f.event->name, suffix, true,
        [&]() -> const TextScope* {
            if (!text) text.emplace(hdc, px, color);
            return *text ? &*text : nullptr;
        },
        [&](int lineHeight) {
            return POINT{x, map.Height() - map.TextY(10) - lineHeight};
        },
        [&](POINT at) {
            outlined(hdc, f.items[kItemTextOutline], color,
                     [&](int dx, int dy) { draw_name(hdc, at.x + dx, at.y + dy, f.event->name, suffix); });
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
    FrameTexts texts(hDC, frame.textCache.get(), frame.items[kItemTextOutline], nWidth, nHeight);
    // Lines at the bottom: the rules', then the objects' tracks and boxes. Then the texts, placed
    // clear of each other in the order they take their places: the engine texts where the client
    // put them, the event, the rules' names, the objects' ids.
    std::vector<char> configShown, streamShown, objectsShown;
    const bool config =
        frame.configRules && draw_rule_lines(hDC, map, frame, *frame.configRules, configShown);
    const bool stream =
        frame.streamRules && draw_rule_lines(hDC, map, frame, *frame.streamRules, streamShown);
    draw_object_lines(hDC, map, frame, objectsShown);
    counts.texts = draw_texts(hDC, map, frame, texts);
    counts.event = draw_event(hDC, map, frame, texts);
    if (config) draw_rule_names(hDC, map, frame, texts, *frame.configRules, configShown);
    if (stream) draw_rule_names(hDC, map, frame, texts, *frame.streamRules, streamShown);
    draw_object_ids(hDC, map, frame, texts, objectsShown);
    auto shown = [](const std::vector<char>& v) {
        return static_cast<int>(std::count(v.begin(), v.end(), 1));
    };
    counts.rules = shown(configShown) + shown(streamShown);
    counts.objects = shown(objectsShown);
    if (hasPos) MoveToEx(hDC, oldPos.x, oldPos.y, nullptr);
    return counts;
}

}  // namespace quillet

// Text output on a DC.
#include "win32/text.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gdi_internal.h"
#include "primitives.h"
#include "text_engine.h"
#include "text_layouts.h"
#include "win32/codepage.h"
#include "win32/drawlog.h"

using namespace w32;

namespace {

bool lay_out(DeviceContext& dc, std::u16string_view text, const text::Visible& visible, text::Layout& out) {
    return text::layout(dc.font().lf, dc.key_of_font().view(), text, visible, out);
}

// The surface as seen from a text cell whose top-left is at (x, y).
text::Visible visible_from(const DeviceContext& dc, int64_t x, int64_t y) {
    const SurfaceView s = dc.surface();
    if (s.empty()) return {};
    return {-x, -y, s.width - x, s.height - y};
}

// The text colour over dst by coverage: round((src * cov + dst * (255 - cov)) / 255) per channel,
// red and blue side by side in one word and without a division (the exact form of that rounding
// for sums up to 255 * 255, none of which carries into the next lane). GDI leaves the top byte 0
// where it draws.
inline uint32_t blend(uint32_t dst, uint32_t src, unsigned cov) {
    const unsigned inv = 255 - cov;
    uint32_t rb = (src & 0xFF00FFu) * cov + (dst & 0xFF00FFu) * inv + 0x800080u;
    rb = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
    uint32_t g = ((src >> 8) & 0xFFu) * cov + ((dst >> 8) & 0xFFu) * inv + 0x80u;
    g = (g + (g >> 8)) & 0xFF00u;
    return rb | g;
}

// One row of a glyph: no ink leaves the pixel, full ink sets it; whole runs of either are
// common in text, so four coverage bytes are looked at together, and the others are blended four
// at a time where the processor allows, with the same exact rounding in 16-bit lanes.
void blend_row(uint32_t* row, const uint8_t* cov, size_t n, uint32_t color) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), ff = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
    const __m128i src = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), zero);
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    auto mix = [&](__m128i c16, __m128i d16) {
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(src, c16), _mm_mullo_epi16(d16, _mm_sub_epi16(ff, c16)));
        t = _mm_add_epi16(t, half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
#endif
    for (; i + 4 <= n; i += 4) {
        uint32_t four;
        std::memcpy(&four, cov + i, 4);
        if (four == 0) continue;
        if (four == 0xFFFFFFFFu) {
            row[i] = row[i + 1] = row[i + 2] = row[i + 3] = color;
            continue;
        }
#if defined(__SSE2__)
        const __m128i c8 = _mm_cvtsi32_si128(int(four));
        const __m128i c2 = _mm_unpacklo_epi8(c8, c8);
        const __m128i c4 = _mm_unpacklo_epi16(c2, c2);  // each pixel's coverage in its four bytes
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        __m128i out = _mm_packus_epi16(mix(_mm_unpacklo_epi8(c4, zero), _mm_unpacklo_epi8(d, zero)),
                                       mix(_mm_unpackhi_epi8(c4, zero), _mm_unpackhi_epi8(d, zero)));
        out = _mm_and_si128(out, rgb);
        // Pixels without ink keep everything, their top byte too.
        const __m128i none = _mm_cmpeq_epi32(c4, zero);
        out = _mm_or_si128(_mm_and_si128(none, d), _mm_andnot_si128(none, out));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), out);
#else
        for (size_t k = i; k < i + 4; ++k)
            if (const unsigned c = cov[k]) row[k] = c == 255 ? color : blend(row[k], color, c);
#endif
    }
    for (; i < n; ++i)
        if (const unsigned c = cov[i]) row[i] = c == 255 ? color : blend(row[i], color, c);
}

// Notes how the text's glyphs ink each pixel: partly (how many times) or fully.
void watch_ink(InkWatch& w, const SurfaceView& s, int64_t x, int64_t baseline, int64_t row_min,
               int64_t row_end, const text::Layout& lay) {
    if (w.width != s.width || w.height != s.height) {
        try {
            w.ink.assign(size_t(s.width) * size_t(s.height), 0);
        } catch (const std::bad_alloc&) {
            w.ink.clear();
            w.lost = true;
        }
        w.width = s.width;
        w.height = s.height;
    }
    if (w.ink.empty()) return;
    for (const text::PlacedGlyph& pg : lay.glyphs) {
        const text::Glyph& g = *pg.glyph;
        if (g.coverage.size() < size_t(g.width) * size_t(g.height)) continue;  // a shape without ink
        const int64_t gx = x + pg.x + g.left, gy = baseline - g.top;
        const int64_t y0 = std::max(gy, row_min), y1 = std::min(gy + g.height, row_end);
        const int64_t x0 = std::max<int64_t>(gx, 0), x1 = std::min<int64_t>(gx + g.width, s.width);
        for (int64_t py = y0; py < y1; ++py)
            for (int64_t px = x0; px < x1; ++px) {
                const unsigned c = g.coverage[size_t((py - gy) * g.width + (px - gx))];
                uint8_t& ink = w.ink[size_t(py) * size_t(s.width) + size_t(px)];
                if (c == 255)
                    ink |= InkWatch::kFull;
                else if (c && (ink & 3) < 2)
                    ++ink;
            }
    }
}

// Draws the laid-out text with its cell's top-left at (x, y). Ink is kept to the cell's
// rows: the fraction of a pixel that rounding the size can push past them is not drawn.
void render(const DeviceContext& dc, int64_t x, int64_t y, const text::Layout& lay) {
    const SurfaceView s = dc.surface();
    if (s.empty()) return;
    if (dc.bk_mode == OPAQUE)
        primitives::fill_rect(s, x, y, x + lay.width, y + lay.height, to_pixel(dc.bk_color));
    const uint32_t color = to_pixel(dc.text_color);
    const int64_t row_min = std::max<int64_t>(y, 0), row_end = std::min<int64_t>(y + lay.height, s.height);
    const int64_t baseline = y + lay.ascent;
    if (dc.ink_watch) watch_ink(*dc.ink_watch, s, x, baseline, row_min, row_end, lay);
    for (const text::PlacedGlyph& pg : lay.glyphs) {
        const text::Glyph& g = *pg.glyph;
        const int64_t gx = x + pg.x + g.left, gy = baseline - g.top;
        const int64_t y0 = std::max(gy, row_min), y1 = std::min(gy + g.height, row_end);
        const int64_t x0 = std::max<int64_t>(gx, 0), x1 = std::min<int64_t>(gx + g.width, s.width);
        for (int64_t py = y0; py < y1; ++py) {
            if (x0 >= x1) break;
            blend_row(s.row(int(py)) + x0, g.coverage.data() + (py - gy) * g.width + (x0 - gx),
                      size_t(x1 - x0), color);
        }
    }
}

// The texts laid out on this thread with all their glyphs' ink, by font and text. An outline
// draws each of a text's pieces at several offsets before the text itself, and a frame's labels
// come round again in the next frame; drawn anywhere, such a layout gives the pixels a fresh one
// would. Beside them the layout the thread reuses, whose glyph list keeps its room from label to
// label.
struct ThreadText {
    text::KeptLayouts kept;
    text::Layout lay;
    ~ThreadText();
};
thread_local ThreadText t_text;
// Plain data, so it can still be read once the thread's text state is destroyed: a thread's own
// state goes before the program's statics, and a static's destructor may still draw text, which
// is then laid out afresh and kept nowhere.
thread_local bool t_text_gone = false;
ThreadText::~ThreadText() {
    t_text_gone = true;
}

// One conversion, into room for the most characters the bytes can make (one per byte).
std::u16string from_ansi(LPCSTR s, int c) {
    std::u16string wide;
    if (c <= 0) return wide;
    wide.resize(size_t(c));
    const int got = MultiByteToWideChar(CP_ACP, 0, s, c, wide.data(), c);
    wide.resize(got > 0 ? size_t(got) : 0);
    return wide;
}

BOOL text_out(HDC hdc, int x, int y, const char* call, std::u16string_view wide, const char* bytes, int c,
              bool valid) {
    DcLock dc(hdc);
    if (!dc) return FALSE;
    BOOL ok = FALSE;
    if (!valid) {
        SetLastError(ERROR_INVALID_PARAMETER);
    } else if (c == 0) {
        ok = TRUE;
    } else {
        ThreadText* mine = t_text_gone ? nullptr : &t_text;
        const std::string_view key = dc->key_of_font().view();
        if (const text::Layout* kept = mine ? mine->kept.find(key, wide) : nullptr) {
            render(*dc, x, y, *kept);
            ok = TRUE;
        } else {
            text::Layout fresh;
            text::Layout& lay = mine ? mine->lay : fresh;
            struct Release {
                text::Layout& l;
                ~Release() { l.glyphs.clear(); }  // lets the glyphs go, keeps the room
            } release{lay};
            if (lay_out(*dc, wide, visible_from(*dc, x, y), lay)) {
                render(*dc, x, y, lay);
                ok = TRUE;
                if (mine) mine->kept.keep(key, wide, lay);
            }
        }
    }
    if (dc->log_enabled) {
        DrawLogEntry e;
        e.call = call;
        e.args = {x, y, c};
        if (valid && bytes) e.text.assign(bytes, size_t(c));
        if (valid && !bytes) e.wtext.assign(wide);
        e.result = ok;
        log_entry(*dc, std::move(e));
    }
    return ok;
}

BOOL extent(HDC hdc, const char* call, std::u16string_view wide, const char* bytes, int c, bool valid,
            LPSIZE psizl) {
    DcLock dc(hdc);
    if (!dc) return FALSE;
    BOOL ok = FALSE;
    text::Layout lay;
    if (valid && psizl && lay_out(*dc, wide, text::Visible{}, lay)) {
        psizl->cx = LONG(std::min<int64_t>(lay.width, INT32_MAX));
        psizl->cy = lay.height;
        ok = TRUE;
    } else if (!valid || !psizl) {
        SetLastError(ERROR_INVALID_PARAMETER);
    }
    if (dc->log_enabled) {
        DrawLogEntry e;
        e.call = call;
        e.args = {c};
        if (valid && bytes) e.text.assign(bytes, size_t(c));
        if (valid && !bytes) e.wtext.assign(wide);
        e.result = ok;
        log_entry(*dc, std::move(e));
    }
    return ok;
}

}  // namespace

extern "C" {

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
    try {
        const bool valid = c >= 0 && (lpString || c == 0);
        const std::u16string_view text =
            valid && c > 0 ? std::u16string_view(lpString, size_t(c)) : std::u16string_view();
        return text_out(hdc, x, y, "TextOutW", text, nullptr, c, valid);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c) {
    try {
        const bool valid = c >= 0 && (lpString || c == 0);
        const std::u16string wide = valid ? from_ansi(lpString, c) : std::u16string();
        return text_out(hdc, x, y, "TextOutA", wide, valid ? (lpString ? lpString : "") : nullptr, c, valid);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
    try {
        const bool valid = c >= 0 && (lpString || c == 0);
        const std::u16string_view text =
            valid && c > 0 ? std::u16string_view(lpString, size_t(c)) : std::u16string_view();
        return extent(hdc, "GetTextExtentPoint32W", text, nullptr, c, valid, psizl);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl) {
    try {
        const bool valid = c >= 0 && (lpString || c == 0);
        const std::u16string wide = valid ? from_ansi(lpString, c) : std::u16string();
        return extent(hdc, "GetTextExtentPoint32A", wide, valid ? (lpString ? lpString : "") : nullptr, c,
                      valid, psizl);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

}  // extern "C"

HostGlyphCacheStats HostGetGlyphCacheStats() {
    const text::CacheStats stats = text::cache_stats();
    return {stats.rendered, stats.rendered_bytes, stats.bytes,
            stats.budget,   stats.characters,     stats.character_budget};
}

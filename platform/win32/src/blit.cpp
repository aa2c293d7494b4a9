// Block transfers: StretchBlt / BitBlt with SRCCOPY and AlphaBlend with source-over.
#include "win32/blit.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gdi_internal.h"
#include "win32/codepage.h"

using namespace w32;

namespace {

// Both DCs of a blit, locked together (once when they are the same DC).
class DcPair {
public:
    DcPair(HDC dst, HDC src) {
        // Held for the whole call, dead or alive, so that the entries below are left on a live DC.
        m_hold_dst = table().find<DeviceContext>(dst, Kind::DC);
        m_hold_src = table().find<DeviceContext>(src, Kind::DC);
        DeviceContext* d = m_hold_dst.get();
        DeviceContext* s = m_hold_src.get();
        if (!d) return;
        if (!s || s == d) {
            m_one.enter(d->mutex);
        } else {
            // In one order, whichever DC is the destination, so that two blits between the
            // same DCs never wait on each other.
            DeviceContext* first = std::min(d, s, std::less<>());
            m_one.enter(first->mutex);
            m_two.enter((first == d ? s : d)->mutex);
        }
        if (!d->alive) return;
        m_dst = d;
        if (s && s->alive) m_src = s;
    }
    DeviceContext* dst() const { return m_dst; }
    DeviceContext* src() const { return m_src; }

private:
    std::shared_ptr<DeviceContext> m_hold_dst, m_hold_src;
    DcEntry m_one, m_two;  // declared after the references, so left before they go
    DeviceContext* m_dst = nullptr;
    DeviceContext* m_src = nullptr;
};

// One axis of a blit rectangle: pixels [start, start + len). A negative extent covers the
// pixels up to and including the origin and mirrors.
struct Axis {
    int64_t start = 0;
    int64_t len = 0;
    bool mirror = false;
};

Axis axis(int64_t origin, int64_t extent) {
    if (extent >= 0) return Axis{origin, extent, false};
    return Axis{origin + extent + 1, -extent, true};
}

// The source pixels [first, last] on one axis that make destination pixel `i` (counted from
// the destination's start), as GDI divides them: an enlargement repeats the pixel whose centre
// is nearest (ties to the lower one); a reduction gives each destination pixel the run of source
// pixels from round(k * s / d) up to the next run. A mirrored axis counts from its other end.
struct Span {
    int64_t first = 0, last = -1;  // absolute source indices; empty when last < first
};

Span source_span(int64_t i, const Axis& d, const Axis& s) {
    const int64_t k = d.mirror ? d.len - 1 - i : i;
    int64_t lo, hi;
    if (s.len <= d.len) {
        lo = hi = int64_t(((__int128(2) * k + 1) * s.len - 1) / (__int128(2) * d.len));
    } else {
        lo = int64_t((__int128(k) * s.len + d.len / 2) / d.len);
        hi = int64_t((__int128(k + 1) * s.len + d.len / 2) / d.len) - 1;
    }
    if (s.mirror) {
        const int64_t m = s.len - 1 - hi;
        hi = s.len - 1 - lo;
        lo = m;
    }
    return Span{s.start + lo, s.start + hi};
}

// What a reduction makes of the source pixels that fall on one destination pixel.
enum class Combine {
    // Keeps one: the last of a row's run and the first of a column's (what the reference draws
    // for COLORONCOLOR and for every scaled AlphaBlend).
    Keep,
    And,  // BLACKONWHITE
    Or,   // WHITEONBLACK
};

Span clip(Span s, int64_t size) {
    return Span{std::max<int64_t>(s.first, 0), std::min<int64_t>(s.last, size - 1)};
}

// The exact round(x / 255) for x up to 255 * 255, without a division: what (x + 127) / 255 gives.
inline unsigned div255(unsigned x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// A pixel operation for transfer(): pixel(d, s) for one pixel, row() for a 1:1 run.
struct Copy {
    uint32_t pixel(uint32_t, uint32_t s) const { return s; }
    void row(uint32_t* d, const uint32_t* s, size_t n) const { std::memmove(d, s, n * sizeof *d); }
};

// dst = src * sca + dst * (1 - sca) per channel, alpha included; rounded once, as the reference
// rounds it.
struct ConstantBlend {
    unsigned sca;
    uint32_t pixel(uint32_t d, uint32_t s) const {
        uint32_t out = 0;
        for (int shift = 0; shift <= 24; shift += 8)
            out |= div255(((s >> shift) & 0xFF) * sca + ((d >> shift) & 0xFF) * (255 - sca)) << shift;
        return out;
    }
    void row(uint32_t* d, const uint32_t* s, size_t n) const {
        for (size_t i = 0; i < n; ++i) d[i] = pixel(d[i], s[i]);
    }
};

// The source is premultiplied: dst = src * sca + dst * (1 - srcAlpha * sca). Straight colours
// brighter than their alpha lie outside that contract; their sums saturate at 255.
struct PixelBlend {
    unsigned sca;
    uint32_t pixel(uint32_t d, uint32_t s) const {
        const unsigned a = sca == 255 ? s >> 24 : div255((s >> 24) * sca);
        uint32_t out = 0;
        for (int shift = 0; shift <= 24; shift += 8) {
            const unsigned sc = sca == 255 ? (s >> shift) & 0xFF : div255(((s >> shift) & 0xFF) * sca);
            out |= std::min(sc + div255(((d >> shift) & 0xFF) * (255 - a)), 255u) << shift;
        }
        return out;
    }
    void row(uint32_t* d, const uint32_t* s, size_t n) const {
        if (sca != 255) {
            for (size_t i = 0; i < n; ++i) d[i] = pixel(d[i], s[i]);
            return;
        }
        size_t i = 0;
#if defined(__SSE2__)
        // Four pixels at a time in 16-bit lanes: the same products, the same exact rounding,
        // and the saturating pack is the clamp at 255.
        const __m128i zero = _mm_setzero_si128(), ff = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
        const __m128i alpha_mask = _mm_set1_epi32(int(0xFF000000u));
        for (; i + 4 <= n; i += 4) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(sv, zero)) == 0xFFFF) continue;  // clear: dst stays
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(sv, alpha_mask), alpha_mask)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), sv);  // opaque: src replaces
                continue;
            }
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            auto half_blend = [&](__m128i s16, __m128i d16) {
                __m128i a = _mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3));
                a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
                __m128i t = _mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(ff, a)), half);
                t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
                return _mm_add_epi16(t, s16);
            };
            const __m128i lo = half_blend(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero));
            const __m128i hi = half_blend(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; i < n; ++i) {
            const uint32_t sp = s[i];
            if ((sp >> 24) == 255)
                d[i] = sp;
            else if (sp != 0)
                d[i] = pixel(d[i], sp);
        }
    }
};

// Source pixels off the source surface leave the destination as it was.
template <class Op>
void transfer(const SurfaceView& dst, const Axis& dx, const Axis& dy, const SurfaceView& src, const Axis& sx,
              const Axis& sy, Combine combine, const Op& op) {
    if (dst.empty() || src.empty() || dx.len == 0 || dy.len == 0 || sx.len == 0 || sy.len == 0) return;
    int64_t y0 = std::max<int64_t>(dy.start, 0), y1 = std::min<int64_t>(dy.start + dy.len, dst.height);
    int64_t x0 = std::max<int64_t>(dx.start, 0), x1 = std::min<int64_t>(dx.start + dx.len, dst.width);
    if (y0 >= y1 || x0 >= x1) return;
    if (dx.len == sx.len && dy.len == sy.len && !dx.mirror && !sx.mirror && !dy.mirror && !sy.mirror) {
        // 1:1: whole rows, further clipped to where the source lies on its surface.
        const int64_t ox = sx.start - dx.start, oy = sy.start - dy.start;
        x0 = std::max(x0, -ox), x1 = std::min(x1, src.width - ox);
        y0 = std::max(y0, -oy), y1 = std::min(y1, src.height - oy);
        for (int64_t y = y0; y < y1 && x0 < x1; ++y)
            op.row(dst.row(int(y)) + x0, src.row(int(y + oy)) + (x0 + ox), size_t(x1 - x0));
        return;
    }
    std::vector<Span> cols(size_t(x1 - x0));
    for (int64_t x = x0; x < x1; ++x) {
        Span c = source_span(x - dx.start, dx, sx);
        if (combine == Combine::Keep) c.first = c.last;
        cols[size_t(x - x0)] = clip(c, src.width);
    }
    for (int64_t y = y0; y < y1; ++y) {
        Span r = source_span(y - dy.start, dy, sy);
        if (combine == Combine::Keep) r.last = r.first;
        r = clip(r, src.height);
        if (r.last < r.first) continue;
        uint32_t* drow = dst.row(int(y));
        for (int64_t x = x0; x < x1; ++x) {
            const Span& c = cols[size_t(x - x0)];
            if (c.last < c.first) continue;
            uint32_t v = src.row(int(r.first))[c.first];
            if (combine != Combine::Keep) {
                for (int64_t yy = r.first; yy <= r.last; ++yy) {
                    const uint32_t* srow = src.row(int(yy));
                    for (int64_t xx = c.first; xx <= c.last; ++xx)
                        v = combine == Combine::And ? v & srow[xx] : v | srow[xx];
                }
            }
            drow[x] = op.pixel(drow[x], v);
        }
    }
}

// A source that is also the destination is read from a copy, so that overlapping
// rectangles copy what was there before.
struct SourceCopy {
    std::vector<uint32_t> pixels;
    SurfaceView view;
    SourceCopy(const SurfaceView& s, bool same) : view(s) {
        if (!same || s.empty()) return;
        pixels.resize(size_t(s.width) * size_t(s.height));
        for (int y = 0; y < s.height; ++y)
            std::copy(s.row(y), s.row(y) + s.width, pixels.begin() + ptrdiff_t(y) * s.width);
        view = SurfaceView{pixels.data(), s.width, s.width, s.height};
    }
};

Combine combine_of(int stretch_mode) {
    switch (stretch_mode) {
        case BLACKONWHITE:
            return Combine::And;
        case WHITEONBLACK:
            return Combine::Or;
        default:
            return Combine::Keep;
    }
}

BOOL stretch(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
             int wSrc, int hSrc, DWORD rop, const char* call, bool bitblt) {
    DcPair dcs(hdcDest, hdcSrc);
    DeviceContext* dst = dcs.dst();
    if (!dst) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DeviceContext* src = dcs.src();
    BOOL ok = FALSE;
    if (rop != SRCCOPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
    } else if (!src || !src->bitmap || !src->bitmap->bits) {
        SetLastError(ERROR_INVALID_HANDLE);
    } else {
        const SurfaceView d = dst->surface();
        const SourceCopy s(src->surface(), dst->bitmap == src->bitmap);
        transfer(d, axis(xDest, wDest), axis(yDest, hDest), s.view, axis(xSrc, wSrc), axis(ySrc, hSrc),
                 combine_of(dst->stretch_mode), Copy{});
        ok = TRUE;
    }
    if (bitblt)
        log_call(*dst, call, {xDest, yDest, wDest, hDest, xSrc, ySrc, (long long)rop}, ok);
    else
        log_call(*dst, call, {xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, (long long)rop}, ok);
    return ok;
}

}  // namespace

extern "C" {

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    try {
        return stretch(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop, "BitBlt", true);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                int wSrc, int hSrc, DWORD rop) {
    try {
        return stretch(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop, "StretchBlt",
                       false);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

int SetStretchBltMode(HDC hdc, int mode) {
    return set_mode(hdc, "SetStretchBltMode", &DeviceContext::stretch_mode, mode, BLACKONWHITE, HALFTONE);
}

int GetStretchBltMode(HDC hdc) {
    return get_mode(hdc, "GetStretchBltMode", &DeviceContext::stretch_mode);
}

BOOL AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, BLENDFUNCTION ftn) {
    try {
        DcPair dcs(hdcDest, hdcSrc);
        DeviceContext* dst = dcs.dst();
        if (!dst) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        DeviceContext* src = dcs.src();
        BOOL ok = FALSE;
        const SurfaceView s = src ? src->surface() : SurfaceView{};
        const int64_t sx_end = int64_t(xoriginSrc) + wSrc, sy_end = int64_t(yoriginSrc) + hSrc;
        const bool same = src && dst->bitmap == src->bitmap;
        const bool overlap = same && xoriginDest < sx_end && xoriginSrc < int64_t(xoriginDest) + wDest &&
                             yoriginDest < sy_end && yoriginSrc < int64_t(yoriginDest) + hDest;
        if (ftn.BlendOp != AC_SRC_OVER || ftn.BlendFlags != 0 || (ftn.AlphaFormat & ~AC_SRC_ALPHA) != 0 ||
            wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
        } else if (s.empty()) {
            SetLastError(ERROR_INVALID_HANDLE);
        } else if (xoriginSrc < 0 || yoriginSrc < 0 || sx_end > s.width || sy_end > s.height || overlap) {
            // The source rectangle must lie on the source surface, and may not overlap the
            // destination on the same surface.
            SetLastError(ERROR_INVALID_PARAMETER);
        } else {
            const Axis dx = axis(xoriginDest, wDest), dy = axis(yoriginDest, hDest);
            const Axis sx = axis(xoriginSrc, wSrc), sy = axis(yoriginSrc, hSrc);
            if (ftn.AlphaFormat & AC_SRC_ALPHA)
                transfer(dst->surface(), dx, dy, s, sx, sy, Combine::Keep,
                         PixelBlend{ftn.SourceConstantAlpha});
            else
                transfer(dst->surface(), dx, dy, s, sx, sy, Combine::Keep,
                         ConstantBlend{ftn.SourceConstantAlpha});
            ok = TRUE;
        }
        log_call(*dst, "AlphaBlend",
                 {xoriginDest, yoriginDest, wDest, hDest, xoriginSrc, yoriginSrc, wSrc, hSrc, ftn.BlendOp,
                  ftn.BlendFlags, ftn.SourceConstantAlpha, ftn.AlphaFormat},
                 ok);
        return ok;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

}  // extern "C"

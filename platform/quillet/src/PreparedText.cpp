#include "PreparedText.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "win32/win32.h"

namespace quillet {

namespace {

// A surface as large as this is never made for one text: such a text is drawn directly.
constexpr long long kMaxScratchPixels = 8ll << 20;

uint32_t pixel_of(COLORREF c) {
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | uint32_t(GetBValue(c));
}

// round(v / 255) for v up to 255 * 255, as text output rounds its blend.
inline unsigned round255(unsigned v) {
    v += 128;
    return (v + (v >> 8)) >> 8;
}

// What text output leaves on d for a colour s at coverage c: each channel mixed and rounded,
// the top byte 0 where it draws, everything kept where it does not.
inline uint32_t mix(uint32_t d, uint32_t s, unsigned c) {
    if (c == 0) return d;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= round255(((s >> shift) & 0xFF) * c + ((d >> shift) & 0xFF) * (255 - c)) << shift;
    return out;
}

// One row: the outline's coverage (null for none) in halo, then the text's in color, each
// pixel read and written once.
void blend_row(uint32_t* d, const uint8_t* outline, const uint8_t* text, size_t n, uint32_t halo,
               uint32_t color) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), ff = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
    const __m128i halo16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(halo)), zero);
    const __m128i color16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), zero);
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    auto spread = [&](uint32_t four) {  // each pixel's coverage in its four bytes
        const __m128i c8 = _mm_cvtsi32_si128(int(four));
        const __m128i c2 = _mm_unpacklo_epi8(c8, c8);
        return _mm_unpacklo_epi16(c2, c2);
    };
    auto over = [&](__m128i s16, __m128i c16, __m128i d16) {
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(s16, c16), _mm_mullo_epi16(d16, _mm_sub_epi16(ff, c16)));
        t = _mm_add_epi16(t, half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    for (; i + 4 <= n; i += 4) {
        // Text rows are mostly blank between strokes and words: sixteen blank pixels at a time.
        while (i + 16 <= n) {
            __m128i any = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            if (outline)
                any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(outline + i)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) != 0xFFFF) break;
            i += 16;
        }
        if (i + 4 > n) break;
        uint32_t a4 = 0, t4;
        if (outline) std::memcpy(&a4, outline + i, 4);
        std::memcpy(&t4, text + i, 4);
        if ((a4 | t4) == 0) continue;
        if (t4 == 0xFFFFFFFFu) {
            d[i] = d[i + 1] = d[i + 2] = d[i + 3] = color;
            continue;
        }
        const __m128i a = spread(a4), t = spread(t4);
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        // A coverage of 0 gives the pixel back exactly, so each blend runs on every lane; a blend
        // with no ink in any of the four is left out.
        __m128i lo = _mm_unpacklo_epi8(dv, zero), hi = _mm_unpackhi_epi8(dv, zero);
        if (a4) {
            lo = over(halo16, _mm_unpacklo_epi8(a, zero), lo);
            hi = over(halo16, _mm_unpackhi_epi8(a, zero), hi);
        }
        if (t4) {
            lo = over(color16, _mm_unpacklo_epi8(t, zero), lo);
            hi = over(color16, _mm_unpackhi_epi8(t, zero), hi);
        }
        const __m128i out = _mm_and_si128(_mm_packus_epi16(lo, hi), rgb);
        const __m128i none = _mm_cmpeq_epi32(_mm_or_si128(a, t), zero);  // kept whole, top byte too
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                         _mm_or_si128(_mm_and_si128(none, dv), _mm_andnot_si128(none, out)));
    }
#endif
    for (; i < n; ++i) d[i] = mix(mix(d[i], halo, outline ? outline[i] : 0), color, text[i]);
}

}  // namespace

Scratch::Scratch() : m_dc(CreateCompatibleDC(nullptr)) {}

Scratch::~Scratch() {
    if (m_old) SelectObject(m_dc, m_old);
    if (m_bitmap) DeleteObject(m_bitmap);
    if (m_dc) DeleteDC(m_dc);
}

bool Scratch::Allocate(int w, int h) {
    if (!m_dc || m_bitmap || w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxScratchPixels)
        return false;
    void* bits = nullptr;
    m_bitmap = HostCreateTopDownDib(m_dc, w, h, &bits);
    if (!m_bitmap || !bits) return false;
    m_old = SelectObject(m_dc, m_bitmap);
    if (!m_old) return false;
    m_bits = static_cast<uint32_t*>(bits);
    m_w = w;
    m_h = h;
    return true;  // a new section's pixels are all 0
}

uint32_t Scratch::Pixel() const {
#if defined(_WIN32)
    GdiFlush();
#endif
    return m_bits ? m_bits[0] : 0;
}

std::shared_ptr<const PreparedText> Scratch::Prepare(int ox, int oy) const {
    if (!m_bits) return nullptr;
#if defined(_WIN32)
    GdiFlush();
#endif
    // White on black: the green channel is the coverage. Read once into a plane with a blank
    // border of two pixels, so that every neighbour looked at below lies on it.
    const int cw = m_w + 4;
    std::vector<uint8_t> plane(static_cast<size_t>(cw) * (m_h + 4), 0);
    int x0 = m_w, x1 = -1, y0 = m_h, y1 = -1;
    for (int y = 0; y < m_h; ++y) {
        const uint32_t* row = m_bits + static_cast<size_t>(y) * m_w;
        uint8_t* out = plane.data() + static_cast<size_t>(y + 2) * cw + 2;
        int first = -1, last = -1;
        for (int x = 0; x < m_w; ++x)
            if ((out[x] = static_cast<uint8_t>(row[x] >> 8)) != 0) {
                if (first < 0) first = x;
                last = x;
            }
        if (first < 0) continue;
        x0 = std::min(x0, first), x1 = std::max(x1, last);
        y0 = std::min(y0, y), y1 = y;
    }
    if (x1 < 0 || x0 == 0 || y0 == 0 || x1 == m_w - 1 || y1 == m_h - 1) return nullptr;
    auto p = std::make_shared<PreparedText>();
    // One pixel of room on every side for the outline; the ink is off the surface's edge, so the
    // planes lie on it.
    p->width = x1 - x0 + 3;
    p->height = y1 - y0 + 3;
    if (p->width > 0xFFFF || p->height > 0xFFFF) return nullptr;
    const int bx = x0 - 1, by = y0 - 1;
    p->left = bx - ox;
    p->top = by - oy;
    const size_t n = static_cast<size_t>(p->width) * p->height;
    std::vector<uint8_t> outline(n, 0), text(n, 0);  // the planes whole, made into runs below
    // Coverage at plane coordinates (x, y), which may lie one pixel off the planes.
    const uint8_t* origin = plane.data() + static_cast<size_t>(by + 2) * cw + (bx + 2);
    auto cov = [&](int x, int y) -> unsigned { return origin[static_cast<ptrdiff_t>(y) * cw + x]; };
    for (int y = 0; y < p->height; ++y) {
        for (int x = 0; x < p->width; ++x) {
            // The copy drawn one pixel left lands here from the pixel to the right, and so on.
            const unsigned copies[4] = {cov(x + 1, y), cov(x - 1, y), cov(x, y + 1), cov(x, y - 1)};
            const unsigned own = cov(x, y);
            int partial = 0;
            unsigned one = 0;
            bool full = false;
            for (unsigned c : copies) {
                full |= c == 255;
                if (c && c < 255) {
                    ++partial;
                    one = c;
                }
            }
            if (!full && partial > 1) {
                // Rounded after each copy, as the copies are drawn: no one coverage gives that.
                PreparedText::Exact& e = p->exact[partial - 2];
                e.x.push_back(static_cast<uint16_t>(x));
                e.y.push_back(static_cast<uint16_t>(y));
                int k = 0;
                for (unsigned c : copies)
                    if (c) e.copies[k++].push_back(static_cast<uint8_t>(c));
                e.text.push_back(static_cast<uint8_t>(own));
                continue;
            }
            // A full copy leaves the halo whatever came before it, and the halo over the halo
            // stays; one partial copy alone is one blend.
            const size_t i = static_cast<size_t>(y) * p->width + x;
            outline[i] = static_cast<uint8_t>(full ? 255 : one);
            text[i] = static_cast<uint8_t>(own);
        }
        // Runs of ink; a gap of a few blank pixels stays inside a run rather than starting another.
        constexpr int kGap = 8;
        const uint8_t* a = outline.data() + static_cast<size_t>(y) * p->width;
        const uint8_t* t = text.data() + static_cast<size_t>(y) * p->width;
        for (int x = 0; x < p->width;) {
            if (!a[x] && !t[x]) {
                ++x;
                continue;
            }
            int end = x + 1, blank = 0;
            for (int k = end; k < p->width && blank <= kGap; ++k) {
                if (a[k] || t[k]) {
                    end = k + 1;
                    blank = 0;
                } else {
                    ++blank;
                }
            }
            p->runs.push_back(PreparedText::Run{static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                                static_cast<uint16_t>(end - x),
                                                static_cast<uint32_t>(p->text.size())});
            p->outline.insert(p->outline.end(), a + x, a + end);
            p->text.insert(p->text.end(), t + x, t + end);
            x = end;
        }
    }
    return p;
}

TargetPixels target_pixels(HDC hdc) {
#if defined(_WIN32)
    // The system blends its text its own way (gamma, coloured fringes): a blend of the coverage it
    // draws in white would not give the pixels it draws, so texts are drawn by it every frame.
    (void)hdc;
    return {};
#else
    HGDIOBJ bitmap = GetCurrentObject(hdc, OBJ_BITMAP);
    BITMAP bm{};
    if (!bitmap || GetObjectW(bitmap, sizeof(bm), &bm) != static_cast<int>(sizeof(bm)) ||
        bm.bmBits == nullptr || bm.bmBitsPixel != 32 || bm.bmWidth <= 0 || bm.bmHeight <= 0 ||
        bm.bmWidthBytes % 4 != 0)
        return {};
    // The record says where the first row in memory is, not whether it is the top one: one pixel
    // of it is changed for a moment and read back through the DC at (0, 0).
    const ptrdiff_t stride = bm.bmWidthBytes / 4;
    auto* bits = static_cast<uint32_t*>(bm.bmBits);
    bool bottomUp = false;
    if (bm.bmHeight > 1) {
        Scratch probe;
        if (!probe.Allocate(1, 1)) return {};
        const uint32_t saved = bits[0];
        const uint32_t last = bits[static_cast<ptrdiff_t>(bm.bmHeight - 1) * stride];
        // A value that neither end row's first pixel holds, so that reading it back says which it was.
        uint32_t mark = saved ^ 0x00FFFFFFu;
        if (((mark ^ last) & 0x00FFFFFFu) == 0) mark = saved ^ 0x00808080u;
        bits[0] = mark;
        const bool read = BitBlt(probe.dc(), 0, 0, 1, 1, hdc, 0, 0, SRCCOPY) != FALSE;
        const uint32_t seen = read ? probe.Pixel() : 0;
        bits[0] = saved;
        if (!read) return {};
        bottomUp = ((seen ^ mark) & 0x00FFFFFFu) != 0;
    }
    TargetPixels t;
    t.origin = bottomUp ? bits + (bm.bmHeight - 1) * stride : bits;
    t.stride = bottomUp ? -stride : stride;
    t.width = bm.bmWidth;
    t.height = bm.bmHeight;
    return t;
#endif
}

// The pixels [from, n) of e, where the outline's copies meet, each copy blended after the other.
void blend_exact(const TargetPixels& to, const PreparedText& p, const PreparedText::Exact& e, int copies,
                 size_t from, size_t n, long long ox, long long oy, uint32_t halo, uint32_t color,
                 bool bOutline) {
    size_t i = from;
#if defined(__SSE2__)
    // Four at a time where the whole text lies on the surface, which is where texts mostly are.
    if (ox >= 0 && oy >= 0 && ox + p.width <= to.width && oy + p.height <= to.height) {
        const __m128i zero = _mm_setzero_si128(), ff = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
        const __m128i halo16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(halo)), zero);
        const __m128i color16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), zero);
        const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
        auto spread = [&](const uint8_t* c) {
            uint32_t four;
            std::memcpy(&four, c, 4);
            const __m128i c8 = _mm_cvtsi32_si128(int(four));
            const __m128i c2 = _mm_unpacklo_epi8(c8, c8);
            return _mm_unpacklo_epi16(c2, c2);
        };
        auto over = [&](__m128i s16, __m128i c16, __m128i d16) {
            __m128i t =
                _mm_add_epi16(_mm_mullo_epi16(s16, c16), _mm_mullo_epi16(d16, _mm_sub_epi16(ff, c16)));
            t = _mm_add_epi16(t, half);
            return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        };
        for (; i + 4 <= n; i += 4) {
            uint32_t* d[4];
            for (int k = 0; k < 4; ++k) d[k] = to.origin + (oy + e.y[i + k]) * to.stride + ox + e.x[i + k];
            const __m128i dv = _mm_set_epi32(int(*d[3]), int(*d[2]), int(*d[1]), int(*d[0]));
            __m128i lo = _mm_unpacklo_epi8(dv, zero), hi = _mm_unpackhi_epi8(dv, zero);
            if (bOutline)
                for (int k = 0; k < copies; ++k) {
                    const __m128i c = spread(e.copies[k].data() + i);
                    lo = over(halo16, _mm_unpacklo_epi8(c, zero), lo);
                    hi = over(halo16, _mm_unpackhi_epi8(c, zero), hi);
                }
            const __m128i t = spread(e.text.data() + i);
            lo = over(color16, _mm_unpacklo_epi8(t, zero), lo);
            hi = over(color16, _mm_unpackhi_epi8(t, zero), hi);
            __m128i out = _mm_and_si128(_mm_packus_epi16(lo, hi), rgb);
            // Every copy here has ink; without the outline, a pixel without text ink keeps all.
            if (!bOutline) {
                const __m128i none = _mm_cmpeq_epi32(t, zero);
                out = _mm_or_si128(_mm_and_si128(none, dv), _mm_andnot_si128(none, out));
            }
            alignas(16) uint32_t v[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(v), out);
            for (int k = 0; k < 4; ++k) *d[k] = v[k];
        }
    }
#endif
    for (; i < n; ++i) {
        const long long px = ox + e.x[i], py = oy + e.y[i];
        if (px < 0 || py < 0 || px >= to.width || py >= to.height) continue;
        uint32_t& d = to.origin[py * to.stride + px];
        uint32_t v = d;
        if (bOutline)
            for (int k = 0; k < copies; ++k) v = mix(v, halo, e.copies[k][i]);
        d = mix(v, color, e.text[i]);
    }
}

void blend_prepared(const TargetPixels& to, const PreparedText& p, int x, int y, COLORREF color,
                    COLORREF halo, bool bOutline) {
    const long long ox = static_cast<long long>(x) + p.left, oy = static_cast<long long>(y) + p.top;
    const uint32_t colorPx = pixel_of(color), haloPx = pixel_of(halo);
    // A band of rows at a time, its runs and then the pixels where copies meet, so that the
    // frame's rows are read from memory once while they are at hand.
    constexpr int kBand = 16;
    size_t run = 0, exact[3] = {};
    for (int band = 0; band < p.height; band += kBand) {
        const int end = band + kBand;
        for (; run < p.runs.size() && p.runs[run].y < end; ++run) {
            const PreparedText::Run& r = p.runs[run];
#if defined(__SSE2__)
            // The frame's rows lie far apart in memory, too far for the processor to fetch the
            // next one by itself: a run a few ahead is asked for now.
            if (run + 8 < p.runs.size()) {
                const PreparedText::Run& ahead = p.runs[run + 8];
                const long long row = oy + ahead.y, x = ox + ahead.x;
                if (row >= 0 && row < to.height && x >= 0 && x < to.width)
                    _mm_prefetch(reinterpret_cast<const char*>(to.origin + row * to.stride + x), _MM_HINT_T0);
            }
#endif
            const long long row = oy + r.y, x0 = ox + r.x;
            if (row < 0 || row >= to.height) continue;
            const long long a = std::max<long long>(x0, 0), b = std::min<long long>(x0 + r.n, to.width);
            if (a >= b) continue;
            const size_t at = r.at + static_cast<size_t>(a - x0);
            blend_row(to.origin + row * to.stride + a, bOutline ? p.outline.data() + at : nullptr,
                      p.text.data() + at, static_cast<size_t>(b - a), haloPx, colorPx);
        }
        for (int g = 0; g < 3; ++g) {
            const PreparedText::Exact& e = p.exact[g];
            size_t last = exact[g];
            while (last < e.size() && e.y[last] < end) ++last;
            blend_exact(to, p, e, g + 2, exact[g], last, ox, oy, haloPx, colorPx, bOutline);
            exact[g] = last;
        }
    }
}

TextCache::Found TextCache::Find(std::string_view key) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        constexpr size_t kSeenSlots = 1024;
        if (m_seen.empty()) m_seen.assign(kSeenSlots, 0);
        const uint64_t h = static_cast<uint64_t>(Hash{}(key)) | 1;  // 0 marks an empty slot
        uint64_t& slot = m_seen[h % kSeenSlots];
        if (slot != h) {
            slot = h;
            return Found{nullptr, 0, {}, 1, false};
        }
        slot = 0;
        if (m_entries.size() >= kMaxEntries) Trim();
        it = m_entries.emplace(std::string(key), Entry{}).first;
        it->second.seen = 1;  // the first time was counted in its slot
    }
    Entry& e = it->second;
    e.used = ++m_clock;
    ++e.seen;
    return Found{e.prepared, e.lineHeight, {e.box[0], e.box[1]}, e.seen, e.refused};
}

void TextCache::Keep(std::string_view key, std::shared_ptr<const PreparedText> prepared, int lineHeight,
                     int boxWidth, int boxHeight) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return;  // let go meanwhile: prepared again when it comes back
    Entry& e = it->second;
    m_bytes -= e.bytes;
    e.bytes = prepared ? prepared->Bytes() + key.size() : key.size();
    e.refused = prepared == nullptr;
    e.prepared = std::move(prepared);
    e.lineHeight = lineHeight;
    e.box[0] = boxWidth;
    e.box[1] = boxHeight;
    m_bytes += e.bytes;
    if (m_bytes > kMaxBytes) Trim();
}

void TextCache::Trim() {
    std::vector<std::pair<uint64_t, const std::string*>> ages;
    ages.reserve(m_entries.size());
    for (const auto& [key, e] : m_entries) ages.emplace_back(e.used, &key);
    std::sort(ages.begin(), ages.end());
    for (const auto& [used, key] : ages) {
        if (m_entries.size() <= kMaxEntries * 3 / 4 && m_bytes <= kMaxBytes * 3 / 4) break;
        auto it = m_entries.find(*key);
        m_bytes -= it->second.bytes;
        m_entries.erase(it);
    }
}

}  // namespace quillet

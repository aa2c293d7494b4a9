#include "PreparedText.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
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

// The outline layers a pixel holds at most: one per offset copy.
constexpr int kMaxLayers = 4;

inline uint64_t load8(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Eight pixels' coverage: each outline layer's, the text's, the layers' together and all of it.
template <int layers>
struct Eight {
    uint64_t layer[kMaxLayers] = {}, outline = 0, text, any;
    Eight(const uint8_t* planes, size_t stride, const uint8_t* t) : text(load8(t)) {
        for (int k = 0; k < layers; ++k) outline |= layer[k] = load8(planes + k * stride);
        any = outline | text;
    }
};

// The wide paths work on eight pixels at a time, each channel in 16 bits:
//   outline layer (coverage c): x = round255(x * (255 - c)) for a black halo channel; a white
//     one is the same on 255 - x, as round255(255 c + x (255 - c)) = 255 - round255((255 - x)(255 - c))
//     (255 is odd, so no halfway case rounds two ways); each channel is turned over once around
//     all the layers;
//   text (coverage t): x = round255(color * t + x * (255 - t));
// with round255(v) = ((v + 128) * 257) >> 16 for every v up to 255 * 255. A coverage of 0 gives
// x back, so a group blends every lane and only a pixel that has ink loses its top byte. A group
// with no ink is not touched; one whose text covers all eight is the text's color.
#if defined(__SSE2__)
struct Sse2Blend {
    __m128i zero = _mm_setzero_si128(), ff8 = _mm_set1_epi8(char(0xFF)), ff16 = _mm_set1_epi16(255),
            half = _mm_set1_epi16(128), k257 = _mm_set1_epi16(257), rgb = _mm_set1_epi32(0x00FFFFFF);
    __m128i mirror, color16;
    uint32_t color;
    Sse2Blend(uint32_t halo, uint32_t colorPx) : color(colorPx) {
        mirror = _mm_unpacklo_epi8(_mm_set1_epi32(int(halo)), zero);  // 255 in a white channel
        color16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(colorPx)), zero);
    }
    // Eight coverages, each in the four channels of its pixel: pixels 0-1, 2-3, 4-5, 6-7.
    void Spread(uint64_t c8, __m128i out[4]) const {
        const __m128i w = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(c8)), zero);
        const __m128i lo = _mm_unpacklo_epi16(w, w), hi = _mm_unpackhi_epi16(w, w);
        out[0] = _mm_unpacklo_epi32(lo, lo);
        out[1] = _mm_unpackhi_epi32(lo, lo);
        out[2] = _mm_unpacklo_epi32(hi, hi);
        out[3] = _mm_unpackhi_epi32(hi, hi);
    }
    __m128i Round(__m128i v) const { return _mm_mulhi_epu16(_mm_add_epi16(v, half), k257); }
    template <int layers>
    void Group(uint32_t* d, const uint8_t* planes, size_t stride, const uint8_t* text) const {
        const Eight<layers> e(planes, stride, text);
        const uint64_t t8 = e.text, outline = e.outline, any = e.any;
        const uint64_t* l8 = e.layer;
        if (any == 0) return;
        if (t8 == ~uint64_t(0)) {
            const __m128i c = _mm_set1_epi32(int(color));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), c);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4), c);
            return;
        }
        const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        const __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4));
        __m128i x[4] = {_mm_unpacklo_epi8(d0, zero), _mm_unpackhi_epi8(d0, zero), _mm_unpacklo_epi8(d1, zero),
                        _mm_unpackhi_epi8(d1, zero)};
        __m128i c[4];
        if (outline) {
            for (__m128i& v : x) v = _mm_xor_si128(v, mirror);
            for (int k = 0; k < layers; ++k) {
                Spread(~l8[k], c);  // 255 - c in every byte
                for (int j = 0; j < 4; ++j) x[j] = Round(_mm_mullo_epi16(x[j], c[j]));
            }
            for (__m128i& v : x) v = _mm_xor_si128(v, mirror);
        }
        if (t8) {
            Spread(t8, c);
            for (int j = 0; j < 4; ++j)
                x[j] = Round(_mm_add_epi16(_mm_mullo_epi16(color16, c[j]),
                                           _mm_mullo_epi16(x[j], _mm_sub_epi16(ff16, c[j]))));
        }
        // 0xFF in each byte of a pixel without ink: it keeps its top byte.
        const __m128i none = _mm_cmpeq_epi8(_mm_cvtsi64_si128(static_cast<long long>(any)), zero);
        const __m128i none16 = _mm_unpacklo_epi8(none, none);
        const __m128i keep0 = _mm_or_si128(_mm_unpacklo_epi16(none16, none16), rgb);
        const __m128i keep1 = _mm_or_si128(_mm_unpackhi_epi16(none16, none16), rgb);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_and_si128(_mm_packus_epi16(x[0], x[1]), keep0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4),
                         _mm_and_si128(_mm_packus_epi16(x[2], x[3]), keep1));
    }
};
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILLET_AVX2_PATH 1
#define QUILLET_AVX2 __attribute__((target("avx2")))
struct Avx2Blend {
    __m256i zero, ff8, ff16, half, k257, rgb, mirror, color16, color8, lo, hi;
    QUILLET_AVX2 Avx2Blend(uint32_t halo, uint32_t colorPx) {
        zero = _mm256_setzero_si256();
        ff8 = _mm256_set1_epi8(char(0xFF));
        ff16 = _mm256_set1_epi16(255);
        half = _mm256_set1_epi16(128);
        k257 = _mm256_set1_epi16(257);
        rgb = _mm256_set1_epi32(0x00FFFFFF);
        mirror = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(halo)), zero);
        color16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(colorPx)), zero);
        color8 = _mm256_set1_epi32(int(colorPx));
        // The pixels' halves as unpacking the frame's eight pixels gives them: pixels 0-1 and 4-5,
        // then 2-3 and 6-7; each coverage byte into the four 16-bit channels of its pixel.
        constexpr char z = char(0x80);
        lo = _mm256_setr_epi8(0, z, 0, z, 0, z, 0, z, 1, z, 1, z, 1, z, 1, z, 4, z, 4, z, 4, z, 4, z, 5, z, 5,
                              z, 5, z, 5, z);
        hi = _mm256_setr_epi8(2, z, 2, z, 2, z, 2, z, 3, z, 3, z, 3, z, 3, z, 6, z, 6, z, 6, z, 6, z, 7, z, 7,
                              z, 7, z, 7, z);
    }
    QUILLET_AVX2 __m256i Round(__m256i v) const {
        return _mm256_mulhi_epu16(_mm256_add_epi16(v, half), k257);
    }
    // The coverage is read straight into vector registers, each layer's eight bytes in every
    // lane, so that no byte goes through a general register on its way; a layer of coverage 0
    // leaves x as it is, so a group's layers are blended whatever they hold.
    template <int layers>
    QUILLET_AVX2 void Group(uint32_t* d, const uint8_t* planes, size_t stride, const uint8_t* text) const {
        const uint64_t t8 = load8(text);
        if (t8 == ~uint64_t(0)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), color8);
            return;
        }
        const __m256i t = _mm256_set1_epi64x(static_cast<long long>(t8));
        __m256i layer[layers > 0 ? layers : 1], any = t;
        for (int k = 0; k < layers; ++k) {
            layer[k] = _mm256_broadcastq_epi64(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(planes + k * stride)));
            any = _mm256_or_si256(any, layer[k]);
        }
        if (_mm256_testz_si256(any, any)) return;
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        __m256i x0 = _mm256_unpacklo_epi8(dv, zero), x1 = _mm256_unpackhi_epi8(dv, zero);
        if constexpr (layers > 0) {
            x0 = _mm256_xor_si256(x0, mirror);
            x1 = _mm256_xor_si256(x1, mirror);
            for (int k = 0; k < layers; ++k) {
                const __m256i c = _mm256_xor_si256(layer[k], ff8);  // 255 - c
                x0 = Round(_mm256_mullo_epi16(x0, _mm256_shuffle_epi8(c, lo)));
                x1 = Round(_mm256_mullo_epi16(x1, _mm256_shuffle_epi8(c, hi)));
            }
            x0 = _mm256_xor_si256(x0, mirror);
            x1 = _mm256_xor_si256(x1, mirror);
        }
        if (t8) {
            const __m256i t0 = _mm256_shuffle_epi8(t, lo), t1 = _mm256_shuffle_epi8(t, hi);
            x0 = Round(_mm256_add_epi16(_mm256_mullo_epi16(color16, t0),
                                        _mm256_mullo_epi16(x0, _mm256_sub_epi16(ff16, t0))));
            x1 = Round(_mm256_add_epi16(_mm256_mullo_epi16(color16, t1),
                                        _mm256_mullo_epi16(x1, _mm256_sub_epi16(ff16, t1))));
        }
        const __m256i none = _mm256_cmpeq_epi32(_mm256_cvtepu8_epi32(_mm256_castsi256_si128(any)), zero);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                            _mm256_and_si256(_mm256_packus_epi16(x0, x1), _mm256_or_si256(none, rgb)));
    }
};

bool avx2_runs() {
    static const bool runs = __builtin_cpu_supports("avx2");
    return runs;
}

// Eight pixels' channels in 16 bits fill one 512-bit register: each layer is one multiply and one
// rounding for the group, with the same arithmetic as the 256-bit path.
#define QUILLET_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))
struct Avx512Blend {
    __m512i ff8, ff16, half, k257, mirror, color16, spread;
    __m256i zero, rgb, color8;
    QUILLET_AVX512 Avx512Blend(uint32_t halo, uint32_t colorPx) {
        ff8 = _mm512_set1_epi8(char(0xFF));
        ff16 = _mm512_set1_epi16(255);
        half = _mm512_set1_epi16(128);
        k257 = _mm512_set1_epi16(257);
        mirror = _mm512_cvtepu8_epi16(_mm256_set1_epi32(int(halo)));
        color16 = _mm512_cvtepu8_epi16(_mm256_set1_epi32(int(colorPx)));
        zero = _mm256_setzero_si256();
        rgb = _mm256_set1_epi32(0x00FFFFFF);
        color8 = _mm256_set1_epi32(int(colorPx));
        // Each 128-bit lane holds two pixels' four channels: coverage byte 2L and 2L + 1 of the
        // eight (found in every lane) into lane L's words.
        constexpr char z = char(0x80);
        // (_mm512_set_epi8 lists the bytes from the last to the first.)
        spread = _mm512_set_epi8(z, 7, z, 7, z, 7, z, 7, z, 6, z, 6, z, 6, z, 6,  //
                                 z, 5, z, 5, z, 5, z, 5, z, 4, z, 4, z, 4, z, 4,  //
                                 z, 3, z, 3, z, 3, z, 3, z, 2, z, 2, z, 2, z, 2,  //
                                 z, 1, z, 1, z, 1, z, 1, z, 0, z, 0, z, 0, z, 0);
    }
    QUILLET_AVX512 __m512i Round(__m512i v) const {
        return _mm512_mulhi_epu16(_mm512_add_epi16(v, half), k257);
    }
    QUILLET_AVX512 __m512i Load(const uint8_t* p) const {
        return _mm512_set1_epi64(static_cast<long long>(load8(p)));
    }
    template <int layers>
    QUILLET_AVX512 void Group(uint32_t* d, const uint8_t* planes, size_t stride, const uint8_t* text) const {
        const uint64_t t8 = load8(text);
        if (t8 == ~uint64_t(0)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), color8);
            return;
        }
        const __m512i t = _mm512_set1_epi64(static_cast<long long>(t8));
        uint64_t any = t8;
        for (int k = 0; k < layers; ++k) any |= load8(planes + k * stride);
        if (any == 0) return;
        __m512i x = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d)));
        if constexpr (layers > 0) {
            x = _mm512_xor_si512(x, mirror);
            for (int k = 0; k < layers; ++k)
                x = Round(_mm512_mullo_epi16(
                    x, _mm512_shuffle_epi8(_mm512_xor_si512(Load(planes + k * stride), ff8), spread)));
            x = _mm512_xor_si512(x, mirror);
        }
        if (t8) {
            const __m512i c = _mm512_shuffle_epi8(t, spread);
            x = Round(_mm512_add_epi16(_mm512_mullo_epi16(color16, c),
                                       _mm512_mullo_epi16(x, _mm512_sub_epi16(ff16, c))));
        }
        const __m256i none =
            _mm256_cmpeq_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(any))), zero);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(d),
            _mm256_and_si256(_mm512_maskz_cvtepi16_epi8(~__mmask32(0), x), _mm256_or_si256(none, rgb)));
    }
};

bool avx512_runs() {
    static const bool runs = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return runs;
}
#endif

#if defined(__GNUC__) || defined(__clang__)
#define QUILLET_INLINE __attribute__((always_inline)) inline
#else
#define QUILLET_INLINE inline
#endif

// The groups of one list (each with `layers` layers, then its text, 8 bytes each) from `next` on
// that start above row `end` of the planes, `blended` of those layers blended (0 when the
// outline is off), the planes' top-left at (ox, oy). A group wholly on the surface is blended
// where it lies; one cut by an edge on a copy of the pixels on the surface, the others without
// coverage.
// What the loop reads is copied into locals first: the frame's pixels are stored through a type
// that may alias anything, which would otherwise have every bound, pointer and constant read
// again from memory after each group.
template <int blended, typename Group>
QUILLET_INLINE void blend_list(const TargetPixels& to, const PreparedText::Groups& list, int layers,
                               size_t& next, int end, long long ox, long long oy, bool inside,
                               const Group& blend) {
    const Group group = blend;
    const size_t size = static_cast<size_t>(layers + 1) * 8;
    const PreparedText::Spot* const spots = list.at.data();
    const size_t count = list.at.size();
    const uint8_t* const covers = list.cover.data();
    uint32_t* const origin = to.origin;
    const ptrdiff_t stride = to.stride;
    const long long height = to.height, width = to.width;
    size_t i = next;
    if (inside) {
        for (; i < count && spots[i].y < end; ++i) {
            const uint8_t* cover = covers + i * size;
            group.template Group<blended>(origin + (oy + spots[i].y) * stride + (ox + spots[i].x), cover, 8,
                                          cover + static_cast<size_t>(layers) * 8);
        }
        next = i;
        return;
    }
    for (; i < count && spots[i].y < end; ++i) {
        const PreparedText::Spot at = spots[i];
        const long long row = oy + at.y, x = ox + at.x;
        if (row < 0 || row >= height) continue;
        uint32_t* line = origin + row * stride;
        const uint8_t* cover = covers + i * size;
        const uint8_t* text = cover + static_cast<size_t>(layers) * 8;
        if (x >= 0 && x + 8 <= width) {
            group.template Group<blended>(line + x, cover, 8, text);
            continue;
        }
        const long long k0 = std::max<long long>(0, -x), k1 = std::min<long long>(8, width - x);
        if (k0 >= k1) continue;
        const size_t n = static_cast<size_t>(k1 - k0);
        uint8_t part[kMaxLayers + 1][8] = {};
        uint32_t pixels[8] = {};
        for (int l = 0; l < blended; ++l) std::memcpy(part[l] + k0, cover + l * 8 + k0, n);
        std::memcpy(part[kMaxLayers] + k0, text + k0, n);
        std::memcpy(pixels + k0, line + x + k0, n * sizeof(uint32_t));
        group.template Group<blended>(pixels, part[0], 8, part[kMaxLayers]);
        std::memcpy(line + x + k0, pixels + k0, n * sizeof(uint32_t));
    }
    next = i;
}

// The groups above row `end` of every list from the one of `layers` layers on: each group's
// pixels are its own, so the lists may go one after another.
template <int layers, typename Group>
QUILLET_INLINE void blend_band(const TargetPixels& to, const PreparedText& p, size_t (&next)[kMaxLayers + 1],
                               int end, long long ox, long long oy, bool bOutline, bool inside,
                               const Group& group) {
    if (bOutline)
        blend_list<layers>(to, p.groups[layers], layers, next[layers], end, ox, oy, inside, group);
    else
        blend_list<0>(to, p.groups[layers], layers, next[layers], end, ox, oy, inside, group);
    if constexpr (layers < kMaxLayers)
        blend_band<layers + 1>(to, p, next, end, ox, oy, bOutline, inside, group);
}

// Asks for the frame's pixels of every group above row `end` of the planes from ahead[] on: the
// frame's rows lie far apart in memory, too far for the processor to fetch the next ones by
// itself, and a frame larger than the caches waits on each.
inline void fetch_ahead(const TargetPixels& to, const PreparedText& p, size_t (&ahead)[kMaxLayers + 1],
                        int end, long long ox, long long oy, bool inside) {
#if defined(__SSE2__)
    for (int l = 0; l <= kMaxLayers; ++l) {
        const std::vector<PreparedText::Spot>& at = p.groups[l].at;
        if (inside) {
            const PreparedText::Spot* const spots = at.data();
            const size_t count = at.size();
            const uint32_t* const origin = to.origin + oy * to.stride + ox;
            const ptrdiff_t stride = to.stride;
            size_t i = ahead[l];
            for (; i < count && spots[i].y < end; ++i)
                _mm_prefetch(reinterpret_cast<const char*>(origin + spots[i].y * stride + spots[i].x),
                             _MM_HINT_T0);
            ahead[l] = i;
            continue;
        }
        for (size_t& i = ahead[l]; i < at.size() && at[i].y < end; ++i) {
            const long long row = oy + at[i].y, x = ox + at[i].x;
            if (row >= 0 && row < to.height && x >= 0 && x < to.width)
                _mm_prefetch(reinterpret_cast<const char*>(to.origin + row * to.stride + x), _MM_HINT_T0);
        }
    }
#else
    (void)to, (void)p, (void)ahead, (void)end, (void)ox, (void)oy, (void)inside;
#endif
}

// A band of rows at a time, every list's groups in it, so that the frame's rows are fetched from
// memory once while they are at hand, however large the text; the next band's are asked for
// before.
template <typename Group>
QUILLET_INLINE void blend_lists(const TargetPixels& to, const PreparedText& p, long long ox, long long oy,
                                bool bOutline, const Group& group) {
    constexpr int kBand = 16;
    size_t next[kMaxLayers + 1] = {}, ahead[kMaxLayers + 1] = {};
    // Every group's eight pixels on the surface (a group starts on the planes): none is looked at
    // for the edges.
    const bool inside = ox >= 0 && oy >= 0 && ox + p.width + 7 <= to.width && oy + p.height <= to.height;
    for (int band = 0; band < p.height; band += kBand) {
        fetch_ahead(to, p, ahead, band + 2 * kBand, ox, oy, inside);
        blend_band<0>(to, p, next, band + kBand, ox, oy, bOutline, inside, group);
    }
}

// One pixel at a time, for any halo.
struct PortableBlend {
    uint32_t halo, color;
    template <int layers>
    void Group(uint32_t* d, const uint8_t* planes, size_t stride, const uint8_t* text) const {
        for (int i = 0; i < 8; ++i) {
            uint32_t v = d[i];
            for (int k = 0; k < layers; ++k) v = mix(v, halo, planes[k * stride + i]);
            d[i] = mix(v, color, text[i]);
        }
    }
};

#if defined(QUILLET_AVX2_PATH)
QUILLET_AVX2 void blend_avx2(const TargetPixels& to, const PreparedText& p, long long ox, long long oy,
                             uint32_t halo, uint32_t color, bool bOutline) {
    blend_lists(to, p, ox, oy, bOutline, Avx2Blend(halo, color));
}
QUILLET_AVX512 void blend_avx512(const TargetPixels& to, const PreparedText& p, long long ox, long long oy,
                                 uint32_t halo, uint32_t color, bool bOutline) {
    blend_lists(to, p, ox, oy, bOutline, Avx512Blend(halo, color));
}
#endif

}  // namespace

Scratch::Scratch() : m_dc(CreateCompatibleDC(nullptr)) {}

Scratch::~Scratch() {
    if (m_old) SelectObject(m_dc, m_old);
    if (m_bitmap) DeleteObject(m_bitmap);
    if (m_dc) DeleteDC(m_dc);
}

bool Scratch::Allocate(int w, int h, bool bText) {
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
#if !defined(_WIN32)
    if (bText) {
        HostEnableDrawLog(m_dc, true);
        HostWatchTextInk(m_dc, true);
    }
#else
    (void)bText;
#endif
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
#if !defined(_WIN32)
    // Where two glyphs ink one pixel (tight or squeezed cells, a fallback face's wide Chinese),
    // drawing blends that pixel once for each, rounding in between, which no one coverage gives.
    // Such a text is not kept but drawn afresh every frame, as a text seen once is: it is rare,
    // and keeping its extra blends would need layers of text as well as of outline in every
    // group, at a cost to every kept text's blend.
    if (HostTextInkShared(m_dc)) return nullptr;
    for (const DrawLogEntry& e : HostGetDrawLog(m_dc))
        if (e.call.rfind("TextOut", 0) == 0 && e.args.size() >= 2 && e.result) {
            DrawLogEntry call = e;
            call.args[0] -= ox;
            call.args[1] -= oy;
            p->calls.push_back(std::move(call));
        }
#endif
    // One pixel of room on every side for the outline; the ink is off the surface's edge, so the
    // planes lie on it.
    p->width = x1 - x0 + 3;
    p->height = y1 - y0 + 3;
    if (p->width > 0xFFFF || p->height > 0xFFFF) return nullptr;
    const int bx = x0 - 1, by = y0 - 1;
    p->left = bx - ox;
    p->top = by - oy;
    // Coverage at plane coordinates (x, y), which may lie one pixel off the planes.
    const uint8_t* origin = plane.data() + static_cast<size_t>(by + 2) * cw + (bx + 2);
    auto cov = [&](int x, int y) -> unsigned { return origin[static_cast<ptrdiff_t>(y) * cw + x]; };
    // One row of the planes at a time: each pixel's outline layers and text, then its groups.
    const size_t w = static_cast<size_t>(p->width);
    std::vector<uint8_t> layer(w * kMaxLayers), text(w), count(w);
    for (int y = 0; y < p->height; ++y) {
        std::fill(layer.begin(), layer.end(), 0);
        for (int x = 0; x < p->width; ++x) {
            // The copy drawn one pixel left lands here from the pixel to the right, and so on.
            const unsigned copies[4] = {cov(x + 1, y), cov(x - 1, y), cov(x, y + 1), cov(x, y - 1)};
            uint8_t* l = layer.data() + static_cast<size_t>(x) * kMaxLayers;
            // A full copy leaves the halo whatever came before, and the halo over the halo stays.
            int k = 0;
            if (std::find(std::begin(copies), std::end(copies), 255u) != std::end(copies))
                l[k++] = 255;
            else
                for (unsigned c : copies)
                    if (c) l[k++] = static_cast<uint8_t>(c);
            count[x] = static_cast<uint8_t>(k);
            text[x] = static_cast<uint8_t>(cov(x, y));
        }
        // Runs of ink, a gap of a few blank pixels staying inside a run rather than starting
        // another, cut into groups of eight from their first pixel; past the run, no coverage.
        constexpr int kGap = 8;
        auto ink = [&](int x) { return count[x] || text[x]; };
        for (int x = 0; x < p->width;) {
            if (!ink(x)) {
                ++x;
                continue;
            }
            int end = x + 1, blank = 0;
            for (int k = end; k < p->width && blank <= kGap; ++k) {
                if (ink(k)) {
                    end = k + 1;
                    blank = 0;
                } else {
                    ++blank;
                }
            }
            for (; x < end; x += 8) {
                const int to = std::min(end, x + 8);
                if (std::all_of(count.begin() + x, count.begin() + to, [](uint8_t c) { return c == 0; }) &&
                    std::all_of(text.begin() + x, text.begin() + to, [](uint8_t c) { return c == 0; }))
                    continue;  // a blank stretch inside a run
                const int layers = *std::max_element(count.begin() + x, count.begin() + to);
                PreparedText::Groups& list = p->groups[layers];
                list.at.push_back(PreparedText::Spot{static_cast<uint16_t>(x), static_cast<uint16_t>(y)});
                for (int k = 0; k <= layers; ++k)
                    for (int i = x; i < x + 8; ++i)
                        list.cover.push_back(i >= to       ? 0
                                             : k == layers ? text[i]
                                                           : layer[static_cast<size_t>(i) * kMaxLayers + k]);
            }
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
        if (!probe.Allocate(1, 1, false)) return {};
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

bool draw_log_on(HDC hdc) {
#if defined(_WIN32)
    (void)hdc;
    return false;
#else
    return HostDrawLogEnabled(hdc);
#endif
}

void log_prepared(HDC hdc, const PreparedText& p, int x, int y, COLORREF color) {
#if defined(_WIN32)
    (void)hdc, (void)p, (void)x, (void)y, (void)color;
#else
    for (const DrawLogEntry& e : p.calls) {
        DrawLogEntry call = e;
        call.args[0] += x;
        call.args[1] += y;
        call.textColor = color;
        HostAppendDrawLog(hdc, call);
    }
#endif
}

bool blend_path_runs(BlendPath path) {
    switch (path) {
        case BlendPath::Portable:
            return true;
        case BlendPath::Sse2:
#if defined(__SSE2__)
            return true;
#else
            return false;
#endif
        case BlendPath::Avx2:
#if defined(QUILLET_AVX2_PATH)
            return avx2_runs();
#else
            return false;
#endif
        case BlendPath::Avx512:
#if defined(QUILLET_AVX2_PATH)
            return avx512_runs();
#else
            return false;
#endif
    }
    return false;
}

void blend_prepared(const TargetPixels& to, const PreparedText& p, int x, int y, COLORREF color,
                    COLORREF halo, bool bOutline) {
    blend_prepared(to, p, x, y, color, halo, bOutline, BlendPath::Avx512);
}

void blend_prepared(const TargetPixels& to, const PreparedText& p, int x, int y, COLORREF color,
                    COLORREF halo, bool bOutline, BlendPath path) {
    const long long ox = static_cast<long long>(x) + p.left, oy = static_cast<long long>(y) + p.top;
    const uint32_t colorPx = pixel_of(color), haloPx = pixel_of(halo);
    // The wide paths turn a halo channel over: one that is neither 0 nor 255 is blended one pixel
    // at a time.
    bool wide = true;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t c = (haloPx >> shift) & 0xFF;
        wide &= c == 0 || c == 255 || !bOutline;
    }
    if (!wide) path = BlendPath::Portable;
#if defined(QUILLET_AVX2_PATH)
    if (path == BlendPath::Avx512 && avx512_runs())
        return blend_avx512(to, p, ox, oy, haloPx, colorPx, bOutline);
    if (path >= BlendPath::Avx2 && avx2_runs()) return blend_avx2(to, p, ox, oy, haloPx, colorPx, bOutline);
#endif
#if defined(__SSE2__)
    if (path != BlendPath::Portable) return blend_lists(to, p, ox, oy, bOutline, Sse2Blend(haloPx, colorPx));
#endif
    blend_lists(to, p, ox, oy, bOutline, PortableBlend{haloPx, colorPx});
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

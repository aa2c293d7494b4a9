// The in-place rescale of object records' coordinates. Each coordinate becomes the int16 of
// v * fScale, formed in single precision and truncated toward zero, whichever road computes it.
#include "decode/ObjectRescale.h"

#include "decode/DataCallback.h"
#include "engine/EngineRecords.h"

#ifdef OLVANE_RESCALE_X64
#if defined(__GNUC__) && !defined(__clang__)
// GCC's AVX-512 intrinsics start from an undefined vector that it then warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#endif

namespace VKM::Decode {

namespace {

constexpr int kCoordsPerRecord = kObjectCoordGroups * 4;  // forty int16 values, 80 bytes

void RecordPlain(uint8_t* p, float fScale) {
    for (int k = 0; k < kCoordsPerRecord; ++k, p += 2) {
        const int16_t v = static_cast<int16_t>(p[0] | (p[1] << 8));
        const auto u = static_cast<uint16_t>(static_cast<int16_t>(ScaleCoordinate(v, fScale)));
        p[0] = static_cast<uint8_t>(u & 0xFF);
        p[1] = static_cast<uint8_t>(u >> 8);
    }
}

#ifdef OLVANE_RESCALE_X64
// Eight coordinates per step, whole int16 loads and stores (the records are little-endian, as
// the host is): widened to int32 and converted to float, both exactly, one single-precision
// multiply per lane as in the plain loop, truncated toward zero. The narrowing saturates, which
// for a factor in (-1, 1] never bites: every product lies in the int16 range already (-32768 × -1
// is the one product of [-1, 1] that does not, and wraps to -32768 in the plain loop).
void RecordSse2(uint8_t* p, float fScale) {
    const __m128 vScale = _mm_set1_ps(fScale);
    for (int k = 0; k < kCoordsPerRecord; k += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * k));
        const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
        const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
        const __m128i rlo = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(lo), vScale));
        const __m128i rhi = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(hi), vScale));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2 * k), _mm_packs_epi32(rlo, rhi));
    }
}

// The same steps, eight lanes of 256 bits at a time.
__attribute__((target("avx2"))) void RecordAvx2(uint8_t* p, float fScale) {
    const __m256 vScale = _mm256_set1_ps(fScale);
    for (int k = 0; k < kCoordsPerRecord; k += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * k));
        const __m256i r =
            _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(v)), vScale));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2 * k),
                         _mm_packs_epi32(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1)));
    }
}

// Sixteen lanes at a time: the forty coordinates as sixteen, sixteen and eight. The narrowing
// keeps the low 16 bits of each int32, as the plain loop's cast does.
__attribute__((target("avx512f,avx512vl"))) void RecordAvx512(uint8_t* p, float fScale) {
    const __m512 vScale = _mm512_set1_ps(fScale);
    auto* const q = reinterpret_cast<__m256i*>(p);
    const __m256i a = _mm256_loadu_si256(q);
    const __m256i b = _mm256_loadu_si256(q + 1);
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 2));
    const __m512i ra =
        _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepi16_epi32(a)), vScale));
    const __m512i rb =
        _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepi16_epi32(b)), vScale));
    const __m256i rc = _mm256_cvttps_epi32(
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(c)), _mm512_castps512_ps256(vScale)));
    _mm256_storeu_si256(q, _mm512_cvtepi32_epi16(ra));
    _mm256_storeu_si256(q + 1, _mm512_cvtepi32_epi16(rb));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 2), _mm256_cvtepi32_epi16(rc));
}
static_assert(kCoordsPerRecord == 40, "the AVX-512 road covers forty coordinates per record");
#endif

// Inlined into each road, so that the record's steps are inlined into the loop under the road's
// instruction set.
template <void (*Record)(uint8_t*, float)>
__attribute__((always_inline)) inline void EachRecord(uint8_t* pData, int nLen, float fScale) {
    const size_t nRecords = nLen > 0 ? static_cast<size_t>(nLen / kObjectRecordSize) : 0;
    for (size_t i = 0; i < nRecords; ++i) Record(pData + i * kObjectRecordSize + kObjectCoordOffset, fScale);
}

}  // namespace

void RescaleRecordsPlain(uint8_t* pData, int nLen, float fScale) {
    EachRecord<RecordPlain>(pData, nLen, fScale);
}

#ifdef OLVANE_RESCALE_X64
void RescaleRecordsSse2(uint8_t* pData, int nLen, float fScale) {
    EachRecord<RecordSse2>(pData, nLen, fScale);
}

__attribute__((target("avx2"))) void RescaleRecordsAvx2(uint8_t* pData, int nLen, float fScale) {
    EachRecord<RecordAvx2>(pData, nLen, fScale);
}

__attribute__((target("avx512f,avx512vl"))) void RescaleRecordsAvx512(uint8_t* pData, int nLen,
                                                                      float fScale) {
    EachRecord<RecordAvx512>(pData, nLen, fScale);
}

bool HostHasAvx2() {
    static const bool bAvx2 = __builtin_cpu_supports("avx2");
    return bAvx2;
}

bool HostHasAvx512() {
    static const bool bAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    return bAvx512;
}
#endif

void RescaleObjectRecords(uint8_t* pData, int nLen, float fScale) {
#ifdef OLVANE_RESCALE_X64
    if (fScale > -1.0f && fScale <= 1.0f) {
        if (HostHasAvx512())
            RescaleRecordsAvx512(pData, nLen, fScale);
        else if (HostHasAvx2())
            RescaleRecordsAvx2(pData, nLen, fScale);
        else
            RescaleRecordsSse2(pData, nLen, fScale);
        return;
    }
#endif
    RescaleRecordsPlain(pData, nLen, fScale);
}

}  // namespace VKM::Decode

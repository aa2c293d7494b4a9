// The in-place rescale of object records' coordinates. Each coordinate becomes the int16 of
// v * fScale, formed in single precision and truncated toward zero, whichever road computes it.
#include "decode/ObjectRescale.h"

#include "decode/DataCallback.h"
#include "engine/EngineRecords.h"

#ifdef OLVANE_RESCALE_X64
#include <immintrin.h>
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
#endif

template <void (*Record)(uint8_t*, float)>
void EachRecord(uint8_t* pData, int nLen, float fScale) {
    const int nRecords = nLen > 0 ? nLen / kObjectRecordSize : 0;
    for (int i = 0; i < nRecords; ++i)
        Record(pData + static_cast<size_t>(i) * kObjectRecordSize + kObjectCoordOffset, fScale);
}

}  // namespace

void RescaleRecordsPlain(uint8_t* pData, int nLen, float fScale) {
    EachRecord<RecordPlain>(pData, nLen, fScale);
}

#ifdef OLVANE_RESCALE_X64
void RescaleRecordsSse2(uint8_t* pData, int nLen, float fScale) {
    EachRecord<RecordSse2>(pData, nLen, fScale);
}

void RescaleRecordsAvx2(uint8_t* pData, int nLen, float fScale) {
    EachRecord<RecordAvx2>(pData, nLen, fScale);
}

bool HostHasAvx2() {
    static const bool bAvx2 = __builtin_cpu_supports("avx2");
    return bAvx2;
}
#endif

void RescaleObjectRecords(uint8_t* pData, int nLen, float fScale) {
#ifdef OLVANE_RESCALE_X64
    if (fScale > -1.0f && fScale <= 1.0f) {
        if (HostHasAvx2())
            RescaleRecordsAvx2(pData, nLen, fScale);
        else
            RescaleRecordsSse2(pData, nLen, fScale);
        return;
    }
#endif
    RescaleRecordsPlain(pData, nLen, fScale);
}

}  // namespace VKM::Decode

// Every road of the object records' rescale against a reference loop over all 65,536 int16
// values, for the two factors the scale modes use and for others at and beyond their edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "decode/DataCallback.h"
#include "decode/ObjectRescale.h"

namespace {

constexpr size_t kRecord = 232, kCoords = 40, kOffset = 12;

// The int16 of v * fScale in single precision, truncated toward zero, wrapped to 16 bits.
int16_t Reference(int16_t v, float fScale) {
    return static_cast<int16_t>(static_cast<int>(static_cast<float>(v) * fScale));
}

struct Road {
    const char* szName;
    void (*pfnRescale)(uint8_t*, int, float);
    bool bAnyFactor;  // the vector roads take factors in (-1, 1] only
};

std::vector<Road> Roads() {
    std::vector<Road> roads{{"the dispatching entry", VKM::Decode::RescaleObjectRecords, true},
                            {"plain", VKM::Decode::RescaleRecordsPlain, true}};
#ifdef OLVANE_RESCALE_X64
    roads.push_back({"SSE2", VKM::Decode::RescaleRecordsSse2, false});
    if (VKM::Decode::HostHasAvx2()) roads.push_back({"AVX2", VKM::Decode::RescaleRecordsAvx2, false});
    if (VKM::Decode::HostHasAvx512()) roads.push_back({"AVX-512", VKM::Decode::RescaleRecordsAvx512, false});
#endif
    return roads;
}

TEST(ObjectRescaleTest, EveryRoadGivesTheReferenceForEveryValue) {
    // Every int16 value once, forty to a record, in a block one byte off alignment with a
    // trailing partial record; every byte outside the coordinates is marked.
    const size_t nRecords = (65536 + kCoords - 1) / kCoords;
    std::vector<uint8_t> block(1 + nRecords * kRecord + 100);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 31 + 5);
    uint8_t* pRecords = block.data() + 1;
    for (size_t n = 0; n < 65536; ++n) {
        const auto v = static_cast<uint16_t>(n - 32768);  // -32768 first, 32767 last
        uint8_t* p = pRecords + (n / kCoords) * kRecord + kOffset + 2 * (n % kCoords);
        p[0] = static_cast<uint8_t>(v & 0xFF);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
    const float factors[] = {0.5f, 0.6667f, 1.0f, -1.0f, -0.99999994f, 0.0f, 0.3f, -0.6667f, 1.5f, -2.0f};
    for (const Road& road : Roads()) {
        for (float fScale : factors) {
            if (!road.bAnyFactor && (fScale <= -1.0f || fScale > 1.0f)) continue;
            SCOPED_TRACE(::testing::Message() << road.szName << ", factor " << fScale);
            std::vector<uint8_t> expected = block;
            for (size_t r = 0; r < nRecords; ++r)
                for (size_t k = 0; k < kCoords; ++k) {
                    uint8_t* p = expected.data() + 1 + r * kRecord + kOffset + 2 * k;
                    const auto v = static_cast<int16_t>(p[0] | (p[1] << 8));
                    const auto u = static_cast<uint16_t>(Reference(v, fScale));
                    p[0] = static_cast<uint8_t>(u & 0xFF);
                    p[1] = static_cast<uint8_t>(u >> 8);
                }
            std::vector<uint8_t> actual = block;
            road.pfnRescale(actual.data() + 1, static_cast<int>(nRecords * kRecord + 100), fScale);
            ASSERT_EQ(actual.size(), expected.size());
            size_t nDiffer = 0, nFirst = 0;
            for (size_t i = 0; i < actual.size(); ++i)
                if (actual[i] != expected[i] && nDiffer++ == 0) nFirst = i;
            EXPECT_EQ(nDiffer, 0u) << "first differing byte at " << nFirst;
        }
    }
}

}  // namespace

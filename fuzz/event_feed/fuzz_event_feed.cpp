// Any alarm record of any type: the engine always sees one entry with the type set and every
// byte past the fields of entry 0 zero, and the feed reads nothing past the record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/EngineRecords.h"
#include "feeds/EventInfoFeed.h"
#include "painter/IvsPaint.h"

namespace {

// What the engine is to be handed, and whether it was.
int32_t g_nType = 0;
bool g_bOk = true;

// The mapped types and a few neighbours; the fuzzer also reaches every other value.
const int32_t kTypes[] = {302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 314,
                          326, 572, 574, 575, 577, 578, 579, 587, 589, 0,   -1};

bool Zero(const void* p, size_t nSize) {
    static const std::vector<uint8_t> zeros(sizeof(VKM::IvsEventInfo), 0);
    return memcmp(p, zeros.data(), nSize) == 0;
}

// Every byte of the record outside entry 0's name, state, type, count and first 15 objects.
bool RestIsZero(const VKM::IvsEventInfo& info) {
    const auto* entry = reinterpret_cast<const uint8_t*>(&info.stuEntries[0]);
    const size_t nObjectsEnd = offsetof(VKM::IvsEventEntry, stuObjects) + 15 * sizeof(VKM::IvsObjectEntry);
    const size_t nEnd = sizeof(info) - offsetof(VKM::IvsEventInfo, stuEntries);
    return Zero(info.reserved0, sizeof(info.reserved0)) &&
           Zero(entry, offsetof(VKM::IvsEventEntry, szName)) &&
           Zero(entry + offsetof(VKM::IvsEventEntry, reserved1), sizeof(info.stuEntries[0].reserved1)) &&
           Zero(entry + nObjectsEnd, nEnd - nObjectsEnd);
}

}  // namespace

// The link wraps the engine's InputEventRecord (-Wl,--wrap), so that the feed's call comes here
// with the record where the feed made it, and a read past it is the sanitizer's to catch.
extern "C" int __wrap_InputEventRecord(int, int, VKM::IvsEventInfo* info, int nSize) {
    g_bOk = nSize == static_cast<int>(sizeof(*info)) && info->nCount == 1 &&
            info->stuEntries[0].nAlarmType == g_nType &&
            memchr(info->stuEntries[0].szName, 0, 128) != nullptr && RestIsZero(*info);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VKM::CIvsPaint* pPaint = [] {
        auto* p = new VKM::CIvsPaint(1);
        p->Open(nullptr, 1, nullptr, 0);
        return p;
    }();
    if (size < 2) return 0;
    int32_t nType = kTypes[data[0] % (sizeof(kTypes) / sizeof(kTypes[0]))];
    if (data[1] == 0xFF && size >= 6) memcpy(&nType, data + 2, sizeof(nType));
    // The record alone, in memory of its own size, so that reading past it is a sanitizer error.
    const std::vector<uint8_t> record(data + 2, data + size);
    const uint8_t none = 0;

    g_nType = nType;
    g_bOk = true;
    VKM::Feeds::InputEventInfo(pPaint->Port(), nType, record.empty() ? &none : record.data(),
                               static_cast<int>(record.size()));
    if (!g_bOk) abort();
    return 0;
}

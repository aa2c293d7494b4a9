#include "feeds/EventInfoFeed.h"

#include <cstdlib>
#include <cstring>

#include "base/DMutex.h"
#include "base/DStr.h"
#include "engine/Engine.h"

namespace VKM {
namespace {

// Every offset the table reads lies inside the area, so cutting a longer record to the area
// changes nothing the engine sees.
constexpr bool InsideArea() {
    for (const AlarmMapping& m : kAlarmMappings) {
        const int32_t nEnd = m.bCounted ? m.nArrayOffset + kMaxEventObjects * int32_t{sizeof(IvsObjectEntry)}
                                        : m.nObjectOffset + int32_t{sizeof(IvsObjectEntry)};
        if (m.nStateOffset >= kAlarmPayloadSize || nEnd > kAlarmPayloadSize) return false;
    }
    return true;
}
static_assert(InsideArea());

// The event record, allocated once and reused: between calls every byte but the entry count is
// zero, so a call clears only the fields it wrote instead of 2.8 MB. Interface operations already
// run one at a time under the registry lock; the lock here keeps the record sound for any caller.
struct EventScratch {
    DMutex mutex;
    IvsEventInfo* pInfo = nullptr;
    ~EventScratch() { free(pInfo); }
};

EventScratch& Scratch() {
    static EventScratch s;
    return s;
}

// Fills the mapped fields of entry 0; answers how many object entries it copied.
int MapAlarm(const AlarmMapping& m, const AlarmPayload& payload, IvsEventEntry& entry) {
    payload.CopyText(entry.szName, sizeof(entry.szName), 4);
    entry.nState = payload.Byte(static_cast<size_t>(m.nStateOffset));
    if (!m.bCounted) {
        entry.nObjectCount = 1;
        payload.CopyTo(&entry.stuObjects[0], static_cast<size_t>(m.nObjectOffset), sizeof(IvsObjectEntry));
        return 1;
    }
    const int32_t nCount = payload.Int32(static_cast<size_t>(m.nObjectOffset));
    if (nCount == 0 && m.nZeroCountObject >= 0) {
        entry.nObjectCount = 1;
        payload.CopyTo(&entry.stuObjects[0], static_cast<size_t>(m.nZeroCountObject), sizeof(IvsObjectEntry));
        return 1;
    }
    // Counts outside 1..15 reach the engine unchanged, without objects.
    entry.nObjectCount = nCount;
    if (nCount < 1 || nCount > kMaxEventObjects) return 0;
    payload.CopyTo(&entry.stuObjects[0], static_cast<size_t>(m.nArrayOffset),
                   static_cast<size_t>(nCount) * sizeof(IvsObjectEntry));
    return nCount;
}

}  // namespace

int32_t AlarmPayload::Int32(size_t nOffset) const {
    uint8_t bytes[4] = {};
    CopyTo(bytes, nOffset, sizeof(bytes));
    int32_t n;
    memcpy(&n, bytes, sizeof(n));
    return n;
}

void AlarmPayload::CopyTo(void* pDst, size_t nOffset, size_t nSize) const {
    const size_t n = nSize < Available(nOffset) ? nSize : Available(nOffset);
    if (n > 0) memcpy(pDst, m_pData + nOffset, n);
}

void AlarmPayload::CopyText(char* szDst, size_t nField, size_t nOffset) const {
    // Bounding the copy by the bytes present reads no further than the record and gives the
    // text that a cleared area would have terminated.
    const size_t nAvailable = Available(nOffset);
    if (nAvailable == 0) {
        szDst[0] = '\0';
        return;
    }
    DStr::strcpy_x(szDst, nAvailable < nField ? nAvailable + 1 : nField,
                   reinterpret_cast<const char*>(m_pData + nOffset));
}

int Feeds::InputEventInfo(int nPort, int nType, const void* pData, int nLen) {
    if (pData == nullptr) return -1;
    // A negative length describes no record: refused. A longer record is read as far as the area
    // reaches, which holds every field the mapping reads.
    if (nLen < 0) return -1;
    const AlarmPayload payload(pData, static_cast<size_t>(nLen));

    EventScratch& s = Scratch();
    DMutexGuard guard(s.mutex);
    if (s.pInfo == nullptr) {
        s.pInfo = static_cast<IvsEventInfo*>(calloc(1, sizeof(IvsEventInfo)));
        if (s.pInfo == nullptr) return -1;
        s.pInfo->nCount = 1;
    }
    IvsEventEntry& entry = s.pInfo->stuEntries[0];
    entry.nAlarmType = nType;
    const AlarmMapping* pMapping = FindAlarmMapping(nType);
    const int nObjects = pMapping ? MapAlarm(*pMapping, payload, entry) : 0;

    const int nResult = InputEventRecord(nPort, 0, s.pInfo, static_cast<int>(sizeof(IvsEventInfo)));

    memset(entry.szName, 0, sizeof(entry.szName));
    entry.nState = 0;
    entry.nAlarmType = 0;
    entry.nObjectCount = 0;
    memset(entry.stuObjects, 0, static_cast<size_t>(nObjects) * sizeof(IvsObjectEntry));
    return nResult;
}

}  // namespace VKM

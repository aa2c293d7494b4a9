// Where each alarm type keeps its state byte and its objects in a client's alarm record. Header
// only, so that the replay tool packs its alarm records by this very table and cannot drift
// from the event information feed that reads them.
#pragma once

#include <cstdint>

namespace VKM {

// The part of a client's alarm record that the feed reads; longer records are read only this far.
constexpr int kAlarmPayloadSize = 454696;
// Object entries copied for a counted alarm type at most.
constexpr int kMaxEventObjects = 15;

// Where an alarm type keeps its state byte and its objects, as payload offsets.
struct AlarmMapping {
    int32_t nType;
    int32_t nStateOffset;
    bool bCounted;
    int32_t nObjectOffset;     // single: the object; counted: the int32 count
    int32_t nArrayOffset;      // counted: the first of the contiguous objects
    int32_t nZeroCountObject;  // counted: the single object taken when the count is 0, or -1
};

constexpr AlarmMapping SingleAlarm(int32_t nType, int32_t nState, int32_t nObject) {
    return {nType, nState, false, nObject, 0, -1};
}
constexpr AlarmMapping CountedAlarm(int32_t nType, int32_t nState, int32_t nCount, int32_t nArray,
                                    int32_t nZeroCountObject = -1) {
    return {nType, nState, true, nCount, nArray, nZeroCountObject};
}

// clang-format off
inline constexpr AlarmMapping kAlarmMappings[] = {
    SingleAlarm(302, 1088, 184),
    CountedAlarm(303, 1088, 1900, 1904, 184),
    SingleAlarm(304, 1004, 184), SingleAlarm(577, 1004, 184), SingleAlarm(578, 1004, 184),
    SingleAlarm(305, 920, 184), SingleAlarm(306, 920, 184), SingleAlarm(308, 920, 184),
    SingleAlarm(309, 920, 184), SingleAlarm(326, 920, 184), SingleAlarm(572, 920, 184),
    CountedAlarm(307, 228, 232, 236),
    CountedAlarm(311, 11304, 184, 188), CountedAlarm(314, 11304, 184, 188), CountedAlarm(589, 11304, 184, 188),
    SingleAlarm(574, 1108, 184),
    SingleAlarm(575, 1172, 184), SingleAlarm(587, 1172, 184),
    SingleAlarm(579, 134072, 172),
};
// clang-format on

// The mapping of nType, or null for a type whose record is not mapped.
constexpr const AlarmMapping* FindAlarmMapping(int32_t nType) {
    for (const AlarmMapping& m : kAlarmMappings)
        if (m.nType == nType) return &m;
    return nullptr;
}

}  // namespace VKM

// The records exchanged with the overlay engine and the configuration SDK. Their layouts are
// fixed by those libraries; every record is cleared to zero before the component fills it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quillet/object_records.h"
#include "win32/types.h"

namespace VKM {

// A 4-byte engine colour.
struct IvsColor {
    uint8_t r, g, b, a;
};
static_assert(sizeof(IvsColor) == 4);

// One text for AddEngineText (40 bytes).
struct EngineTextItem {
    const char* pText;  // NUL-terminated byte string, valid until the call returns
    int32_t nX;
    int32_t nY;
    int32_t nSize;
    int32_t nRed;
    int32_t nGreen;
    int32_t nBlue;
    int32_t nReserved;
};
static_assert(sizeof(EngineTextItem) == 40);
static_assert(offsetof(EngineTextItem, nX) == 8 && offsetof(EngineTextItem, nSize) == 16 &&
              offsetof(EngineTextItem, nRed) == 20 && offsetof(EngineTextItem, nBlue) == 28 &&
              offsetof(EngineTextItem, nReserved) == 32);

// A text item in the colour clr (COLORREF byte order: red lowest), reserved field zero. pText
// must outlive the AddEngineText call.
inline EngineTextItem MakeEngineText(const char* pText, int nX, int nY, int nSize, COLORREF clr) {
    EngineTextItem item{};
    item.pText = pText;
    item.nX = nX;
    item.nY = nY;
    item.nSize = nSize;
    item.nRed = clr & 0xFF;
    item.nGreen = (clr >> 8) & 0xFF;
    item.nBlue = (clr >> 16) & 0xFF;
    return item;
}

// The rule configuration record (24 bytes), filled by the painter and the SDK, read by the engine.
struct RuleConfigRecord {
    int32_t nRuleCount;  // written by the SDK's parse
    uint8_t reserved0[4];
    void* pBuffer;  // the parse buffer
    int32_t nBufferSize;
    int32_t nReserved;
};
static_assert(sizeof(RuleConfigRecord) == 24);
static_assert(offsetof(RuleConfigRecord, pBuffer) == 8 && offsetof(RuleConfigRecord, nBufferSize) == 16 &&
              offsetof(RuleConfigRecord, nReserved) == 20);

// Sizes of one rule in the parse buffer: a header and its detail.
constexpr int kRuleHeaderSize = 528;
constexpr int kRuleDetailSize = 347248;

// One object of an event (692 bytes), moved unchanged between the client's alarm record and the engine.
struct IvsObjectEntry {
    uint8_t bytes[692];
};
static_assert(sizeof(IvsObjectEntry) == 692);

// One event entry (44,600 bytes).
struct IvsEventEntry {
    uint8_t reserved0[128];
    char szName[128];               // 128
    uint8_t reserved1[28];          // 256
    int32_t nState;                 // 284
    int32_t nAlarmType;             // 288
    int32_t nObjectCount;           // 292
    IvsObjectEntry stuObjects[64];  // 296
    uint8_t reserved2[16];
};
static_assert(sizeof(IvsEventEntry) == 44600);
static_assert(offsetof(IvsEventEntry, szName) == 128 && offsetof(IvsEventEntry, nState) == 284 &&
              offsetof(IvsEventEntry, nAlarmType) == 288 && offsetof(IvsEventEntry, nObjectCount) == 292 &&
              offsetof(IvsEventEntry, stuObjects) == 296);

// The event record (2,854,408 bytes).
struct IvsEventInfo {
    int32_t nCount;
    uint8_t reserved0[4];
    IvsEventEntry stuEntries[64];
};
static_assert(sizeof(IvsEventInfo) == 2854408);
static_assert(offsetof(IvsEventInfo, stuEntries) == 8);

// The object-context record of the parameter exchange (128 bytes).
struct ObjectContext {
    int32_t nParamA;  // in: first input; out: QueryObjectContext's answer
    int32_t nParamB;  // in: second input
    uint8_t reserved0[88];
    int32_t nResultEx;  // out: QueryObjectContextEx's answer
    uint8_t reserved1[28];
};
static_assert(sizeof(ObjectContext) == 128);
static_assert(offsetof(ObjectContext, nParamB) == 4 && offsetof(ObjectContext, nResultEx) == 96);

// Object data: the engine's layout, stated once for every side (quillet/object_records.h).
constexpr int kObjectRecordSize = kQltObjectRecordSize;
constexpr int kObjectCoordOffset = kQltObjectCoordOffset;
constexpr int kObjectCoordGroups = kQltObjectCoordGroups;

}  // namespace VKM

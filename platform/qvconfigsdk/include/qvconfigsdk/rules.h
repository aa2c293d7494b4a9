// The rule records that ParseJsonConfig writes into the parse buffer, and the 24-byte record
// that describes that buffer. Described in docs/configsdk.md.
//
// Rule i (0-based) starts at byte i * kQvcRuleRecordSize of the buffer: its header, then its
// detail right behind it. The header's pDetail holds the detail's address, so a reader that
// has a header needs nothing else. The SDK writes with byte copies and needs no alignment;
// a reader of a buffer that may be unaligned copies the records out before reading them.
#pragma once

#include <cstddef>
#include <cstdint>

// The record passed as pOut. The caller fills pBuffer and nBufferSize; the SDK writes
// nRuleCount and touches nothing else.
struct QvcRuleConfig {
    int32_t nRuleCount;  // out: number of rules written to the buffer
    uint8_t reserved0[4];
    void* pBuffer;        // in: the parse buffer
    int32_t nBufferSize;  // in: its size in bytes
    int32_t nReserved;
};
static_assert(sizeof(QvcRuleConfig) == 24);
static_assert(offsetof(QvcRuleConfig, pBuffer) == 8 && offsetof(QvcRuleConfig, nBufferSize) == 16 &&
              offsetof(QvcRuleConfig, nReserved) == 20);

constexpr int kQvcNameSize = 128;       // names and classes, NUL-terminated, cut at a UTF-8 boundary
constexpr int kQvcMaxPoints = 256;      // points kept per list; further points are left out
constexpr int kQvcMaxStatRegions = 32;  // people-counting regions kept per rule
constexpr int kQvcRuleHeaderSize = 528;
constexpr int kQvcRuleDetailSize = 347248;
constexpr int kQvcRuleRecordSize = kQvcRuleHeaderSize + kQvcRuleDetailSize;  // 347,776

// A point as the text gives it, in the device's analysis coordinates.
struct QvcPoint {
    int32_t nX;
    int32_t nY;
};
static_assert(sizeof(QvcPoint) == 8);

struct QvcPointList {
    int32_t nCount;  // valid entries of stuPoints, 0..kQvcMaxPoints
    int32_t nReserved;
    QvcPoint stuPoints[kQvcMaxPoints];
};
static_assert(sizeof(QvcPointList) == 2056 && offsetof(QvcPointList, stuPoints) == 8);

// One people-counting region: "Name" and the points of "Region".
struct QvcStatRegion {
    char szName[kQvcNameSize];
    QvcPointList stuRegion;
};
static_assert(sizeof(QvcStatRegion) == 2184 && offsetof(QvcStatRegion, stuRegion) == 128);

// A rule's geometry, from its "Config" member.
struct QvcRuleDetail {
    QvcPointList stuDetectRegion;  // "DetectRegion"
    QvcPointList stuDetectLine;    // "DetectLine"
    QvcPointList stuDirection;     // "Direction"
    int32_t nStatRegionCount;      // valid entries of stuStatRegions, 0..kQvcMaxStatRegions
    int32_t nReserved;
    QvcStatRegion stuStatRegions[kQvcMaxStatRegions];  // "PeopleStatRegions"
    uint8_t reserved[271184];                          // zero; room for further sections
};
static_assert(sizeof(QvcRuleDetail) == kQvcRuleDetailSize);
static_assert(offsetof(QvcRuleDetail, stuDetectRegion) == 0 &&
              offsetof(QvcRuleDetail, stuDetectLine) == 2056 &&
              offsetof(QvcRuleDetail, stuDirection) == 4112 &&
              offsetof(QvcRuleDetail, nStatRegionCount) == 6168 &&
              offsetof(QvcRuleDetail, stuStatRegions) == 6176 && offsetof(QvcRuleDetail, reserved) == 76064);

struct QvcRuleHeader {
    char szName[kQvcNameSize];   // "Name"
    char szClass[kQvcNameSize];  // "Class", e.g. "CrossLineDetection"
    int32_t bEnable;             // "Enable": 1 or 0
    int32_t nDetailSize;         // kQvcRuleDetailSize
    QvcRuleDetail* pDetail;      // the detail, directly behind this header in the buffer
    uint8_t reserved[256];       // zero
};
static_assert(sizeof(QvcRuleHeader) == kQvcRuleHeaderSize);
static_assert(offsetof(QvcRuleHeader, szClass) == 128 && offsetof(QvcRuleHeader, bEnable) == 256 &&
              offsetof(QvcRuleHeader, nDetailSize) == 260 && offsetof(QvcRuleHeader, pDetail) == 264 &&
              offsetof(QvcRuleHeader, reserved) == 272);

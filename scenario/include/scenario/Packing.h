// The binary blocks a client hands to the component, built from plain values: object records,
// crowd count records, alarm records, rule configuration blocks; and the text conversions the
// scenario needs (base64, UTF-8 to UTF-16).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/object_records.h"
#include "win32/types.h"

namespace scenario {

// ---- Object records (data kinds other than 5 and 16), laid out as quillet/object_records.h says ----

constexpr size_t kObjectRecordBytes = kQltObjectRecordSize;
constexpr size_t kObjectHeaderBytes = kQltObjectCoordOffset;  // the bytes before the groups
constexpr size_t kObjectGroupOffset = kQltObjectCoordOffset;
constexpr int kObjectGroups = kQltObjectCoordGroups;

struct ObjectRecordFields {
    std::array<uint8_t, kObjectHeaderBytes> header{};            // the bytes before the groups, laid out
    std::array<std::array<int16_t, 4>, kObjectGroups> groups{};  // group g lands at its offset + 8 g
};

// Back-to-back records; every byte not given is zero. Coordinates are little-endian.
std::vector<uint8_t> PackObjectRecords(const std::vector<ObjectRecordFields>& records);

// ---- Crowd count record (data kind 16) ----

// Cells are nGridDim1 rows of nGridDim2 bytes. Answers nothing when the counts or the grid do
// not fit the record's 16-bit fields, or the cells do not match the dimensions.
std::optional<std::vector<uint8_t>> PackCrowdCounts(uint16_t nTotal, const std::vector<uint16_t>& counts,
                                                    uint16_t nGridDim1, uint16_t nGridDim2,
                                                    const std::vector<uint8_t>& cells);

// ---- Alarm records for InputEventInfo ----

constexpr size_t kAlarmObjectBytes = 692;
constexpr int kAlarmMaxObjects = 15;
constexpr size_t kAlarmNameOffset = 4;
constexpr size_t kAlarmPayloadMax = 454696;  // what the component's staging area holds

// Where the event feed reads an alarm type's fields.
struct AlarmLayout {
    size_t nStateOffset = 0;
    bool bCounted = false;  // an int32 count and an array of objects; else one object
    size_t nCountOffset = 0;
    size_t nArrayOffset = 0;
    size_t nSingleOffset = 0;      // the single object (counted type 303 falls back to it)
    bool bSingleFallback = false;  // type 303: a count of 0 means one object at nSingleOffset
};

// Nothing for an alarm type whose fields the feed does not map.
std::optional<AlarmLayout> AlarmLayoutFor(int nAlarmType);

// Bytes the name may take before the first field of its type (the feed copies at most 127 of
// them, and stops at a NUL).
size_t AlarmNameRoom(int nAlarmType);

struct AlarmFields {
    int nType = 0;
    std::string strName;                        // bytes as the engine shows them (the ANSI code page)
    std::optional<int> nState;                  // 0..255
    std::vector<std::vector<uint8_t>> objects;  // each exactly 692 bytes
    std::optional<int32_t> nCount;              // counted types: the count written (default: objects)
    std::optional<size_t> nLength;              // payload length (default: up to the last field written)
};

// Answers nothing, with a reason, when the alarm asks for what its type cannot carry.
std::optional<std::vector<uint8_t>> PackAlarmRecord(const AlarmFields& alarm, std::string& strError);

// ---- Rule configuration blocks for SetRuleConfig ----

// The text, NUL-terminated, behind an optional count byte (then the prefix flag is set).
std::vector<uint8_t> PackRuleConfig(std::string_view text, std::optional<uint8_t> prefix);

// ---- Text ----

// Standard base64 (RFC 4648), padding optional, whitespace not allowed.
std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text);

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD, as the client's converter would give.
WSTRING Utf8ToUtf16(std::string_view text);

// UTF-8 to the ANSI code page, as the component's interface takes file paths and labels: the
// whole text or nothing, false when a character has no form there. (The component's own
// Utf8ToAnsi fills a fixed buffer and cuts instead.)
bool Utf8ToAnsiExact(const std::string& strUtf8, std::string& strAnsi);

}  // namespace scenario

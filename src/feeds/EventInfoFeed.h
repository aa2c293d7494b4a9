// The event information feed: a client's alarm record, keyed by alarm type, mapped into the
// engine's uniform event record.
#pragma once

#include <cstddef>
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

// The mapping of nType, or null for a type whose record is not mapped.
const AlarmMapping* FindAlarmMapping(int32_t nType);

// The client's alarm bytes read in place: offsets are counted from the start of the record and
// every byte at or past the record's length reads as zero, as if it had been copied into a
// cleared area of kAlarmPayloadSize bytes.
class AlarmPayload {
public:
    AlarmPayload(const void* pData, size_t nLen)
        : m_pData(static_cast<const uint8_t*>(pData)),
          m_nLen(nLen < kAlarmPayloadSize ? nLen : static_cast<size_t>(kAlarmPayloadSize)) {}

    uint8_t Byte(size_t nOffset) const { return nOffset < m_nLen ? m_pData[nOffset] : 0; }
    int32_t Int32(size_t nOffset) const;
    // Copies nSize bytes from nOffset into pDst, whose bytes past the record must already be zero.
    void CopyTo(void* pDst, size_t nOffset, size_t nSize) const;
    // The NUL-terminated text at nOffset, bounded to nField bytes with its terminator.
    void CopyText(char* szDst, size_t nField, size_t nOffset) const;

private:
    size_t Available(size_t nOffset) const { return nOffset < m_nLen ? m_nLen - nOffset : 0; }

    const uint8_t* m_pData;
    size_t m_nLen;
};

}  // namespace VKM

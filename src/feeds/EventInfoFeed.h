// The event information feed: a client's alarm record, keyed by alarm type, mapped into the
// engine's uniform event record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "feeds/AlarmTable.h"

namespace VKM {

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

namespace Feeds {

// Maps the client's alarm record of type nType into the engine's event record and hands it to
// the port's engine: the engine's answer, or -1 for a null record, a negative length or want of
// memory.
int InputEventInfo(int nPort, int nType, const void* pData, int nLen);

}  // namespace Feeds

}  // namespace VKM

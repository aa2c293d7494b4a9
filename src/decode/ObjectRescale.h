// The roads of the object records' rescale (RescaleObjectRecords, DataCallback.h), each over the
// nLen / kObjectRecordSize whole records at pData: a byte-by-byte loop for any host and factor,
// and on x86-64 vector roads for a factor in (-1, 1]. Every road gives the same bytes.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#define OLVANE_RESCALE_X64 1
#endif

namespace VKM::Decode {

void RescaleRecordsPlain(uint8_t* pData, int nLen, float fScale);

#ifdef OLVANE_RESCALE_X64
void RescaleRecordsSse2(uint8_t* pData, int nLen, float fScale);
// Only on a processor that HostHasAvx2.
void RescaleRecordsAvx2(uint8_t* pData, int nLen, float fScale);
bool HostHasAvx2();
// Only on a processor that HostHasAvx512.
void RescaleRecordsAvx512(uint8_t* pData, int nLen, float fScale);
bool HostHasAvx512();
#endif

}  // namespace VKM::Decode

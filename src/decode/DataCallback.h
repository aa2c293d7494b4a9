// The analysis data callback: the road by which every analysis block reaches the engine. It
// refreshes the engine's hold times, records the kind of object data in the port's binding (the
// painter's GetDataKind reads it back), and hands each block by kind to its decoder with the
// port's settings and region table; object records are rescaled in place (ObjectRescale).
#pragma once

#include <cstdint>

namespace VKM::Callbacks {

// pUser is the port's PortBinding. pData is writable: object records are rescaled in place.
void DataCallback(void* pData, int nType, int nLen, int nParam, void* pReserved, void* pUser);

}  // namespace VKM::Callbacks

namespace VKM::Decode {

// The single-precision factor of a non-zero scale mode: 0.5 for mode 1, two thirds otherwise.
float ScaleFactor(int nScaleMode);
// v * fScale formed in single precision and truncated toward zero.
int ScaleCoordinate(int v, float fScale);
// Rescales every coordinate of the nLen / kObjectRecordSize whole object records at pData in
// place; the bytes of a trailing partial record are left alone.
void RescaleObjectRecords(uint8_t* pData, int nLen, float fScale);

}  // namespace VKM::Decode

// The analysis data callback: the road by which every analysis block reaches the engine.
#pragma once

namespace VKM::Callbacks {

// pUser is the port's PortBinding. See the decoders in this folder for each data kind.
void DataCallback(void* pData, int nType, int nLen, int nParam, void* pReserved, void* pUser);

}  // namespace VKM::Callbacks

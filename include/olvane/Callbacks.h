// The callbacks the component hands out and the client's notification callback.
#pragma once

#include "win32/types.h"

namespace VKM {

// Per-frame draw callback: pUser is the IOlvaneComponent pointer.
typedef void (*DrawCallback)(int nPort, HDC hDC, void* pUser);
// Typed per-frame draw callback: acts only for nType 16; pUser is the IOlvaneComponent pointer.
typedef void (*DrawCallbackEx)(int nPort, int nType, HDC hDC, void* pUser);
// Analysis data callback: pUser is the port's PortBinding from GetPortContext. pData is writable:
// object records are rescaled in place.
typedef void (*DataCallback)(void* pData, int nType, int nLen, int nParam, void* pReserved, void* pUser);
// The client's notification function, fired with a CrowdMapInfo.
typedef void (*NotifyCallback)(void* pInfo, int nParam, void* pUser);

}  // namespace VKM

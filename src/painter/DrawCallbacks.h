// The per-frame draw callbacks: the engine draws the frame, then the painter's render pass.
#pragma once

#include "win32/types.h"

namespace VKM::Callbacks {

void DrawCallback(int nPort, HDC hDC, void* pUser);
void DrawCallbackEx(int nPort, int nType, HDC hDC, void* pUser);

}  // namespace VKM::Callbacks

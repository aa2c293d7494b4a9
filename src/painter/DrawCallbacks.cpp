#include "painter/DrawCallbacks.h"

#include "engine/Engine.h"
#include "olvane/IOlvaneComponent.h"
#include "olvane/IPlayer.h"
#include "painter/IvsPaint.h"

namespace VKM::Callbacks {

namespace {

// The engine's part of the frame; nothing for an unknown port or a binding without painter or
// player. Answers the binding to render with, or null.
PortBinding* DrawEngineFrame(int nPort, HDC hDC, void* pUser) {
    if (pUser == nullptr) return nullptr;
    PortBinding* pBinding = static_cast<IOlvaneComponent*>(pUser)->GetPortContext(nPort);
    if (pBinding == nullptr || pBinding->pPaint == nullptr || pBinding->pPlayer == nullptr) return nullptr;
    int nFrameNumber = 0;
    pBinding->pPlayer->GetFrameNumber(&nFrameNumber);
    if (nFrameNumber != 0) DrawFrame(pBinding->nPort, hDC, pBinding->hWnd, nFrameNumber);
    return pBinding;
}

}  // namespace

// Both callbacks run on the player's thread: nothing may be thrown back into it, so a failure
// deep in a frame (an allocation) only loses the rest of that frame.
void DrawCallback(int nPort, HDC hDC, void* pUser) {
    try {
        PortBinding* pBinding = DrawEngineFrame(nPort, hDC, pUser);
        if (pBinding == nullptr) return;
        FinishFrame(pBinding->nPort);
        pBinding->pPaint->Render(hDC, pBinding->hWnd, false);
    } catch (...) {
    }
}

void DrawCallbackEx(int nPort, int nType, HDC hDC, void* pUser) {
    if (nType != 16) return;
    try {
        PortBinding* pBinding = DrawEngineFrame(nPort, hDC, pUser);
        if (pBinding == nullptr) return;
        pBinding->pPaint->Render(hDC, pBinding->hWnd, true);
    } catch (...) {
    }
}

}  // namespace VKM::Callbacks

// The per-port binding record. The client passes it back as the data callback's user
// context, so its field order and widths are part of the interface (40 bytes on x64).
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32/types.h"

namespace VKM {

class CIvsPaint;
class IPlayer;

struct PortBinding {
    HWND hWnd;           // the video window
    int32_t nPort;       // port number, also the port's handle in the overlay engine
    int32_t nUserParam;  // stored, never read
    int32_t nDataKind;   // last object data kind (6 or 7) seen by the data callback
    CIvsPaint* pPaint;   // the painter that holds this record
    IPlayer* pPlayer;    // the client's player
};

static_assert(sizeof(PortBinding) == 40, "PortBinding layout");
static_assert(offsetof(PortBinding, nPort) == 8 && offsetof(PortBinding, nUserParam) == 12 &&
                  offsetof(PortBinding, nDataKind) == 16 && offsetof(PortBinding, pPaint) == 24 &&
                  offsetof(PortBinding, pPlayer) == 32,
              "PortBinding offsets");

}  // namespace VKM

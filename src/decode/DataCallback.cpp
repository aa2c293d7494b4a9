#include "decode/DataCallback.h"

#include <atomic>
#include <climits>

#include "decode/CrowdMap.h"
#include "decode/PosReceipt.h"
#include "decode/RuleRescale.h"
#include "engine/Engine.h"
#include "engine/EngineRecords.h"
#include "olvane/IPlayer.h"
#include "olvane/PortBinding.h"
#include "painter/IvsPaint.h"

namespace VKM::Decode {

float ScaleFactor(int nScaleMode) {
    return nScaleMode == 1 ? 0.5f : 0.6667f;
}

int ScaleCoordinate(int v, float fScale) {
    return static_cast<int>(static_cast<float>(v) * fScale);
}

namespace {

// Three seconds of frames. A player's rate so large that the product leaves the int range is
// held at the range's end rather than overflowing.
int HoldFrames(int nFrameRate) {
    const long long n = 3LL * nFrameRate;
    return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : static_cast<int>(n);
}

void HandleText(CIvsPaint& paint, IPlayer& player, int nPort, const char* pText, int nLen) {
    int nFrameNumber = 0;
    player.GetFrameNumber(&nFrameNumber);
    // A negative length carries no text, so there is nothing to decode or hand on.
    if (nLen < 0) return;
    const TextBlock text(pText, nLen);
    const int nScaleMode = paint.Settings().m_nScaleMode.load();
    if (nScaleMode != 0)
        RescaleRuleText(paint.StatRegions(), nPort, text, ScaleFactor(nScaleMode), nFrameNumber);
    else
        DecodeEventText(paint.Settings(), paint.StatRegions(), nPort, text, nFrameNumber);
}

void HandleObjects(const PortSettings& settings, int nPort, int nType, void* pData, int nLen, int nParam) {
    const int nScaleMode = settings.m_nScaleMode.load();
    if (nScaleMode != 0) {
        RescaleObjectRecords(static_cast<uint8_t*>(pData), nLen, ScaleFactor(nScaleMode));
        InputBinaryData(nPort, 0, pData, nLen, nParam);
    } else if (nType == 7) {
        InputKindData(nPort, 7, pData, nLen, nParam);
    } else {
        InputBinaryData(nPort, 0, pData, nLen, nParam);
    }
}

void Dispatch(void* pData, int nType, int nLen, int nParam, void* pUser) {
    auto* pBinding = static_cast<PortBinding*>(pUser);
    if (!pBinding || !pBinding->pPaint || !pData || !pBinding->pPlayer) return;
    CIvsPaint& paint = *pBinding->pPaint;
    IPlayer& player = *pBinding->pPlayer;
    int nFrameRate = 0;
    player.GetFrameRate(&nFrameRate);
    if (nFrameRate == 0) return;

    const int nPort = pBinding->nPort;
    const int nHold = HoldFrames(nFrameRate);
    SetHoldFrames(nPort, 1, nHold);
    SetHoldFrames(nPort, 2, nHold);
    // The painter's GetDataKind reads the field on the client's thread. Nothing else is
    // published with it, so a release store does (a plain store on x86, not a locked exchange).
    if (nType == 6 || nType == 7)
        std::atomic_ref<int32_t>(pBinding->nDataKind).store(nType, std::memory_order_release);

    switch (nType) {
        case 16: {
            CrowdMapInfo info;
            if (HandleCrowdCounts(paint.Settings(), paint.StatRegions(), nPort, pData, nLen, info))
                paint.NotifyCrowdMap(info);
            break;
        }
        case 5:
            HandleText(paint, player, nPort, static_cast<const char*>(pData), nLen);
            break;
        default:
            HandleObjects(paint.Settings(), nPort, nType, pData, nLen, nParam);
            break;
    }
}

}  // namespace
}  // namespace VKM::Decode

namespace VKM::Callbacks {

void DataCallback(void* pData, int nType, int nLen, int nParam, void* /*pReserved*/, void* pUser) {
    // The decoders check every read and bound every length; what can still throw is the
    // allocator, and nothing may escape to the data source.
    try {
        Decode::Dispatch(pData, nType, nLen, nParam, pUser);
    } catch (...) {
    }
}

}  // namespace VKM::Callbacks

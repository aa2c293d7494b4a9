/*
 * Implements the component's interface over a map from port number to painter. OpenPort adds a
 * painter, ClosePort and the destructor delete it, and the operations on an open port go through
 * WithPainter, which looks the painter up and runs them under the ports lock. A port that is not
 * open gives the operation's failure result. The position receipt mode and switch live in the
 * instance and are copied into each port as it opens.
 */
#include "component/COlvane.h"

#include <memory>
#include <new>

#include "decode/DataCallback.h"
#include "engine/Engine.h"
#include "feeds/DisplayGroupFeed.h"
#include "feeds/EventInfoFeed.h"
#include "feeds/ObjectContextFeed.h"
#include "feeds/RuleConfigFeed.h"
#include "overlay/InfoTextStyle.h"
#include "painter/DrawCallbacks.h"
#include "painter/IvsPaint.h"
#include "win32/win32.h"

namespace VKM {

namespace {

// Ports open in every instance: the image class's kept pictures (and on Windows the folder
// handles that watch their files) go when the last one closes.
std::atomic<int> g_nOpenPorts{0};

// fetch_sub answers the count before the decrease, so 1 means the last port, and only one thread
// can see it. Call this once for each port that OpenPort counted, after its painter is deleted.
void PortClosed() {
    if (g_nOpenPorts.fetch_sub(1) == 1) HostReleaseKeptPictures();
}

}  // namespace

COlvane::COlvane() {
    EngineStartup();
}

COlvane::~COlvane() {
    // The engine is shut down before any port is closed.
    EngineCleanup();
    DMutexGuard guard(m_mutexPorts);
    for (auto it = m_mapPaint.begin(); it != m_mapPaint.end();) {
        it->second->Close();
        delete it->second;
        // erase answers the following entry; the old iterator is no longer valid for the loop to
        // step on.
        it = m_mapPaint.erase(it);
        PortClosed();
    }
}

// Runs op on the port's painter and answers its result, or notRegistered when the port is not open
// or op throws. The lock is held until op ends, so a ClosePort on another thread waits instead of
// deleting the painter in use. It is re-entrant, so op may come back into this class on the same
// thread.
template <typename R, typename Op>
R COlvane::WithPainter(int nPort, R notRegistered, Op op) {
    DMutexGuard guard(m_mutexPorts);
    auto it = m_mapPaint.find(nPort);
    if (it == m_mapPaint.end()) return notRegistered;
    // Painter operations copy client records; running out of memory there answers the
    // operation's failure result instead of unwinding into the client.
    try {
        return op(*it->second);
    } catch (...) {
        return notRegistered;
    }
}

DataCallback COlvane::GetDataCallback() {
    return &Callbacks::DataCallback;
}
DrawCallback COlvane::GetDrawCallback() {
    return &Callbacks::DrawCallback;
}
DrawCallbackEx COlvane::GetDrawCallbackEx() {
    return &Callbacks::DrawCallbackEx;
}

// The result type is spelled out because nullptr alone would make R std::nullptr_t. The lock is
// released on return and does not cover later use of the pointer.
PortBinding* COlvane::GetPortContext(int nPort) {
    return WithPainter<PortBinding*>(nPort, nullptr, [](CIvsPaint& p) { return p.GetContext(); });
}

// A port that is already open is refused with -1 and left as it is. The lock is held throughout,
// so no other thread can find the port between its registration and the end of Open.
int COlvane::OpenPort(int nPort, HWND hWnd, IPlayer* pPlayer, int nUserParam) {
    DMutexGuard guard(m_mutexPorts);
    if (m_mapPaint.count(nPort) != 0) return -1;
    // Out of memory answers -1 with nothing registered and no engine port opened.
    std::unique_ptr<CIvsPaint> pNew(new (std::nothrow) CIvsPaint(nPort));
    if (!pNew) return -1;
    // Both values are copied under the ports lock, before the port enters the map;
    // EnablePosReceipt relies on that order.
    pNew->Settings().m_nPosReceiptMode = m_nPosReceiptMode.load();
    pNew->Settings().m_bPosReceipt = m_bPosReceipt.load();
    try {
        // pNew still owns the painter here, so when emplace throws, the painter is freed and no
        // entry remains. Ownership passes to the map only with release() below.
        m_mapPaint.emplace(nPort, pNew.get());
    } catch (const std::bad_alloc&) {
        return -1;
    }
    CIvsPaint* pPaint = pNew.release();
    ++g_nOpenPorts;
    // Opened last, when no later step can fail and have to undo it.
    pPaint->Open(hWnd, nPort, pPlayer, nUserParam);
    return 0;
}

// The painter is closed while still registered, then deleted and taken out of the map. Closing the
// same port a second time answers -1.
int COlvane::ClosePort(int nPort) {
    DMutexGuard guard(m_mutexPorts);
    auto it = m_mapPaint.find(nPort);
    if (it == m_mapPaint.end()) return -1;
    it->second->Close();
    delete it->second;
    it->second = nullptr;
    m_mapPaint.erase(it);
    PortClosed();
    return 0;
}

int COlvane::SetRuleConfig(int nPort, const char* szConfig, int bSkipFirstChar) {
    return WithPainter(
        nPort, -1, [&](CIvsPaint& p) { return Feeds::SetRuleConfig(p.Port(), szConfig, bSkipFirstChar); });
}

int COlvane::InputEventInfo(int nPort, int nType, const void* pData, int nLen) {
    return WithPainter(nPort, -1,
                       [&](CIvsPaint& p) { return Feeds::InputEventInfo(p.Port(), nType, pData, nLen); });
}

int COlvane::SetInfoTextLabels(const char* szFirst, const char* szSecond) {
    // The labels are not tied to a port, so neither the ports lock nor a painter is needed.
    SetDefaultInfoTextLabels(szFirst, szSecond);
    return 0;
}

int COlvane::SetDisplayGroup(int nPort, int nKind, int bEnable) {
    return WithPainter(nPort, -1,
                       [&](CIvsPaint& p) { return Feeds::SetDisplayGroup(p.Port(), nKind, bEnable); });
}

int COlvane::QueryObjectContext(int nPort, int nParamA, int nParamB) {
    return WithPainter(nPort, -1,
                       [&](CIvsPaint& p) { return Feeds::QueryObjectContext(p.Port(), nParamA, nParamB); });
}

int COlvane::SetObjectColor(int nPort, int nObjectId, int nColorIndex, int bDefault) {
    return WithPainter(nPort, -1, [&](CIvsPaint& p) {
        return Feeds::SetObjectColor(p.Port(), nObjectId, nColorIndex, bDefault);
    });
}

int COlvane::QueryObjectContextEx(int nPort, int nParamA, int nParamB) {
    return WithPainter(nPort, -1,
                       [&](CIvsPaint& p) { return Feeds::QueryObjectContextEx(p.Port(), nParamA, nParamB); });
}

int COlvane::SetElementColor(int nPort, int nObjectId, int nColorIndex, int bDefault, int nCommand) {
    return WithPainter(nPort, -1, [&](CIvsPaint& p) {
        return Feeds::SetElementColor(p.Port(), nObjectId, nColorIndex, bDefault, nCommand);
    });
}

int COlvane::GetDataKind(int nPort) {
    return WithPainter(nPort, -1, [](CIvsPaint& p) { return p.GetDataKind(); });
}

// The element operations answer 0 for a registered port whatever the painter answered: a
// data operation for an element that does not exist yet is dropped without a word.
int COlvane::EnablePolylineOverlay(int nPort, bool bEnable) {
    // The comma operator drops the element call's own answer and gives the lambda an int, the type
    // that WithPainter takes from the -1.
    return WithPainter(nPort, -1,
                       [&](CIvsPaint& p) { return p.Elements().EnablePolylineOverlay(bEnable), 0; });
}

int COlvane::SetPolylineOverlay(int nPort, const std::vector<PolylineInfo>* pData, bool bEx) {
    return WithPainter(nPort, -1,
                       [&](CIvsPaint& p) { return p.Elements().SetPolylineOverlay(pData, bEx), 0; });
}

int COlvane::EnableLineOverlay(int nPort, bool bEnable) {
    return WithPainter(nPort, -1, [&](CIvsPaint& p) { return p.Elements().EnableLineOverlay(bEnable), 0; });
}

int COlvane::SetLineOverlay(int nPort, const std::vector<LineInfo>* pData) {
    return WithPainter(nPort, -1, [&](CIvsPaint& p) { return p.Elements().SetLineOverlay(pData), 0; });
}

int COlvane::EnableTextOverlay(int nPort, bool bEnable) {
    return WithPainter(nPort, -1, [&](CIvsPaint& p) { return p.Elements().EnableTextOverlay(bEnable), 0; });
}

int COlvane::SetTextOverlay(int nPort, const TextInfo* pData) {
    return WithPainter(nPort, -1, [&](CIvsPaint& p) { return p.Elements().SetTextOverlay(pData), 0; });
}

int COlvane::EnableCircleOverlay(int nPort, bool bEnable) {
    return WithPainter(nPort, -1, [&](CIvsPaint& p) { return p.Elements().EnableCircleOverlay(bEnable), 0; });
}

int COlvane::SetCircleOverlay(int nPort, const TextInfo* pData) {
    return WithPainter(nPort, -1, [&](CIvsPaint& p) { return p.Elements().SetCircleOverlay(pData), 0; });
}

// Reaches only ports opened afterwards; nothing is copied into those already open, unlike with
// EnablePosReceipt.
void COlvane::SetPosReceiptMode(int nMode) {
    m_nPosReceiptMode = nMode;
}

int COlvane::SetPosReceiptColor(int nPort, COLORREF clr) {
    return WithPainter(nPort, -1, [&](CIvsPaint& p) { return p.Settings().m_clrPosReceipt = clr, 0; });
}

// The value is stored before the lock is taken. A port being opened at that moment either reads
// the new value or is already in the map when the loop gets the lock, so none keeps the old one.
int COlvane::EnablePosReceipt(bool bEnable) {
    m_bPosReceipt = bEnable;
    DMutexGuard guard(m_mutexPorts);
    for (auto& entry : m_mapPaint) entry.second->Settings().m_bPosReceipt = bEnable;
    return 0;
}

int COlvane::SetImageOverlay(int nPort, const std::vector<String>* pData) {
#if defined(OLVANE_GNU_WINDOWS)
    // The client's paths are in the platform's string layout: the painter gets its own copies.
    return WithPainter(nPort, -1, [&](CIvsPaint& p) {
        // A null list is passed on as null, which keeps it distinct from an empty one and avoids
        // reading through it below.
        if (pData == nullptr) return p.Elements().SetImageOverlay(nullptr), 0;
        const std::vector<std::string> vecPaths(pData->begin(), pData->end());
        return p.Elements().SetImageOverlay(&vecPaths), 0;
    });
#else
    return WithPainter(nPort, -1, [&](CIvsPaint& p) { return p.Elements().SetImageOverlay(pData), 0; });
#endif
}

int COlvane::EnableImageOverlay(int nPort, bool bEnable) {
    return WithPainter(nPort, -1, [&](CIvsPaint& p) { return p.Elements().EnableImageOverlay(bEnable), 0; });
}

int COlvane::UpdateImageOverlay(int nPort, const std::vector<ImageInfo>* pData) {
    return WithPainter(nPort, -1, [&](CIvsPaint& p) { return p.Elements().UpdateImageOverlay(pData), 0; });
}

int COlvane::SetScaleMode(int nPort, int nMode) {
    return WithPainter(nPort, -1, [&](CIvsPaint& p) { return p.Settings().m_nScaleMode = nMode, 0; });
}

// Both sides are set within one hold of the lock, so no other operation run through WithPainter
// sees the new width with the old height.
int COlvane::SetDefaultVideoSize(int nPort, int nWidth, int nHeight) {
    return WithPainter(nPort, -1, [&](CIvsPaint& p) {
        p.Settings().m_nDefaultWidth = nWidth;
        p.Settings().m_nDefaultHeight = nHeight;
        return 0;
    });
}

int COlvane::SetNotifyCallback(int nPort, NotifyCallback pfn, int nParam, void* pUser) {
    return WithPainter(nPort, -1, [&](CIvsPaint& p) { return p.SetNotifyCallback(pfn, nParam, pUser), 0; });
}

// false also stands for a port that is not open, so the caller cannot tell the two apart.
bool COlvane::GetNotifyState(int nPort) {
    return WithPainter(nPort, false, [](CIvsPaint& p) { return p.GetNotifyState(); });
}

void COlvane::EnableNotify(int nPort, bool bEnable) {
    // The zeros only give WithPainter a result type; for a port that is not open nothing happens
    // and nothing is reported.
    WithPainter(nPort, 0, [&](CIvsPaint& p) { return p.EnableNotify(bEnable), 0; });
}

}  // namespace VKM

#include "painter/IvsPaint.h"

#include <cstring>

#include "engine/Engine.h"

namespace VKM {

CIvsPaint::CIvsPaint(int /*nPort: the port becomes known at Open*/) {}

CIvsPaint::~CIvsPaint() {
    // The engine port closes first; the elements go with m_elements after this body.
    if (m_stuBinding.nPort > 0) CloseEnginePort(m_stuBinding.nPort);
}

int CIvsPaint::Open(HWND hWnd, int nPort, IPlayer* pPlayer, int nUserParam) {
    DMutexGuard guard(m_mutex);
    m_stuBinding.hWnd = hWnd;
    m_stuBinding.nPort = nPort;
    m_stuBinding.pPlayer = pPlayer;
    m_stuBinding.nUserParam = nUserParam;
    m_stuBinding.pPaint = this;
    OpenEnginePort(nPort);
    const IvsColor ivsColor{0, 0, 0, 0};
    for (int nKind = 1; nKind <= 3; ++nKind) SetKindColor(nPort, nKind, -1, 0, ivsColor);
    return 0;
}

int CIvsPaint::Close() {
    DMutexGuard guard(m_mutex);
    if (m_stuBinding.nPort > 0) CloseEnginePort(m_stuBinding.nPort);
    // Clearing pPaint and pPlayer also stops drawing: the draw callbacks skip a binding where
    // either is null.
    memset(&m_stuBinding, 0, sizeof(m_stuBinding));
    return 0;
}

PortBinding* CIvsPaint::GetContext() {
    DMutexGuard guard(m_mutex);
    // This points into the painter itself, so it must not be used after the painter is destroyed.
    return &m_stuBinding;
}

// The data road writes the kind on the data source's thread, outside every lock.
int CIvsPaint::GetDataKind() {
    return std::atomic_ref<int>(m_stuBinding.nDataKind).load();
}

void CIvsPaint::SetNotifyCallback(NotifyCallback pfn, int nParam, void* pUser) {
    const std::lock_guard<std::mutex> guard(m_notifyLock);
    m_pfnNotify = pfn;
    m_nNotifyParam = nParam;
    m_pNotifyUser = pUser;
}

bool CIvsPaint::GetNotifyState() const {
    return m_bNotified;
}

void CIvsPaint::EnableNotify(bool bEnable) {
    m_bNotifyEnabled = bEnable;
}

CIvsPaint::NotifyTarget CIvsPaint::GetNotifyTarget() const {
    const std::lock_guard<std::mutex> guard(m_notifyLock);
    return {m_pfnNotify, m_nNotifyParam, m_pNotifyUser, m_bNotifyEnabled.load()};
}

void CIvsPaint::NotifyCrowdMap(const CrowdMapInfo& info) {
    // Set before the tests below, so GetNotifyState reports the arrival even when notifications
    // are off.
    m_bNotified = true;
    // The lock is released once the target is copied, so the client's function may itself call
    // SetNotifyCallback without deadlock. A call under way keeps the old target, so the old user
    // object has to outlast it.
    const NotifyTarget target = GetNotifyTarget();
    if (!target.bEnabled || !target.pfnNotify || !target.pNotifyUser) return;
    // The callback takes a writable pointer; it gets a copy that lives for the call.
    CrowdMapInfo stuInfo = info;
    target.pfnNotify(&stuInfo, target.nNotifyParam, target.pNotifyUser);
}

}  // namespace VKM

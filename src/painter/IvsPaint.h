// The per-port painter: the port's binding to window, player and engine, its settings
// (PortSettings), its overlay elements and its people-counting region table. Its operations are
// defined in files across painter/, overlay/ and feeds/; docs/architecture.md lists which holds
// which.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "base/DMutex.h"
#include "olvane/Callbacks.h"
#include "olvane/PortBinding.h"
#include "olvane/Records.h"
#include "painter/PortSettings.h"
#include "win32/types.h"

namespace VKM {

class IPlayer;
class CInfoTextOverlay;
class CPolylineOverlay;
class CTextLineOverlay;
class CCircleOverlay;
class CImageOverlay;

class CIvsPaint {
public:
    explicit CIvsPaint(int nPort);
    virtual ~CIvsPaint();
    CIvsPaint(const CIvsPaint&) = delete;
    CIvsPaint& operator=(const CIvsPaint&) = delete;

    // Lifecycle
    int Open(HWND hWnd, int nPort, IPlayer* pPlayer, int nUserParam);
    int Close();
    PortBinding* GetContext();

    // The port's settings, written by the interface's plain setters and read by the data and
    // draw roads; the people-counting regions, read and written by the data road alone.
    PortSettings& Settings() { return m_settings; }
    const PortSettings& Settings() const { return m_settings; }
    StatRegionTable& StatRegions() { return m_stuStatRegions; }
    const StatRegionTable& StatRegions() const { return m_stuStatRegions; }

    // Notification
    void SetNotifyCallback(NotifyCallback pfn, int nParam, void* pUser);
    bool GetNotifyState() const;
    void EnableNotify(bool bEnable);
    // The client's notification function, parameter and user, read together, and the switch.
    struct NotifyTarget {
        NotifyCallback pfnNotify;
        int nNotifyParam;
        void* pNotifyUser;
        bool bEnabled;
    };
    NotifyTarget GetNotifyTarget() const;
    // A crowd map has arrived: sets the notification state, then calls the client's function
    // with info (on this thread, outside every lock) while notifications are enabled and both
    // the function and the user are set.
    void NotifyCrowdMap(const CrowdMapInfo& info);

    // Rule, event and object feeds
    int SetRuleConfig(const char* szConfig, int bSkipFirstChar);
    int InputEventInfo(int nType, const void* pData, int nLen);
    int SetDisplayGroup(int nKind, int bEnable);
    int QueryObjectContext(int nParamA, int nParamB);
    int SetObjectColor(int nObjectId, int nColorIndex, int bDefault);
    int QueryObjectContextEx(int nParamA, int nParamB);
    int SetElementColor(int nObjectId, int nColorIndex, int bDefault, int nCommand);
    // The kind of object data the data road saw last (6 or 7), or 0.
    int GetDataKind();

    // Element feeds
    int EnablePolylineOverlay(bool bEnable);
    int SetPolylineOverlay(const std::vector<PolylineInfo>* pData, bool bEx);
    int EnableLineOverlay(bool bEnable);
    int SetLineOverlay(const std::vector<LineInfo>* pData);
    int EnableTextOverlay(bool bEnable);
    int SetTextOverlay(const TextInfo* pData);
    int EnableCircleOverlay(bool bEnable);
    int SetCircleOverlay(const TextInfo* pData);
    int SetImageOverlay(const std::vector<std::string>* pData);
    int EnableImageOverlay(bool bEnable);
    int UpdateImageOverlay(const std::vector<ImageInfo>* pData);

    // The frame render pass: draws the existing elements over the engine's output. nPort is not
    // read (the painter knows its port); bFlag reaches only the polyline element, choosing its list.
    void Render(int nPort, HDC hDC, HWND hWnd, bool bFlag);

    // Fields. The data callback and the render pass read and write them directly on their own
    // threads; everything written on one thread and read on another is atomic.
    std::atomic<CInfoTextOverlay*> m_pInfoText{nullptr};
    std::atomic<CPolylineOverlay*> m_pPolyline{nullptr};
    std::atomic<CTextLineOverlay*> m_pTextLine{nullptr};
    std::atomic<CCircleOverlay*> m_pCircle{nullptr};
    std::atomic<CImageOverlay*> m_pImage{nullptr};
    DMutex m_mutex;
    PortBinding m_stuBinding{};  // nDataKind is accessed through std::atomic_ref

private:
    PortSettings m_settings;
    StatRegionTable m_stuStatRegions;
    // The notification's function, parameter and user are set and read together under
    // m_notifyLock, so a notification never pairs one callback's function with another's user.
    mutable std::mutex m_notifyLock;
    NotifyCallback m_pfnNotify = nullptr;
    void* m_pNotifyUser = nullptr;
    int m_nNotifyParam = -1;
    std::atomic<bool> m_bNotified{false};
    std::atomic<bool> m_bNotifyEnabled{false};
};

}  // namespace VKM

// The per-port painter. Its state, each part with one owner:
//   the binding (PortBinding: window, port, player, user parameter, this painter, the data kind)
//     and the painter lock: the painter's own, set by Open and Close;
//   the settings (PortSettings: scale mode, default size, receipt mode, switch and colour):
//     written by the interface's plain setters, read by the data and draw roads;
//   the people-counting region table (StatRegionTable): the data road's alone;
//   the five overlay elements (COverlayElements: slots, feeds, render pass), created under the
//     painter lock;
//   the notification (the client's function, parameter and user, the switch, whether a crowd
//     map has arrived): the painter's own.
#pragma once

#include <atomic>
#include <mutex>

#include "base/DMutex.h"
#include "olvane/Callbacks.h"
#include "olvane/PortBinding.h"
#include "olvane/Records.h"
#include "overlay/OverlayElements.h"
#include "painter/PortSettings.h"
#include "win32/types.h"

namespace VKM {

class IPlayer;

class CIvsPaint {
public:
    explicit CIvsPaint(int nPort);
    virtual ~CIvsPaint();
    CIvsPaint(const CIvsPaint&) = delete;
    CIvsPaint& operator=(const CIvsPaint&) = delete;

    // Lifecycle and binding
    int Open(HWND hWnd, int nPort, IPlayer* pPlayer, int nUserParam);
    int Close();
    PortBinding* GetContext();
    // The bound port, read without the painter lock: the feeds run under the registry lock, as
    // Open and Close do.
    int Port() const { return m_stuBinding.nPort; }
    // The kind of object data the data road saw last (6 or 7), or 0.
    int GetDataKind();

    // The port's settings, written by the interface's plain setters and read by the data and
    // draw roads; the people-counting regions, read and written by the data road alone.
    PortSettings& Settings() { return m_settings; }
    const PortSettings& Settings() const { return m_settings; }
    StatRegionTable& StatRegions() { return m_stuStatRegions; }

    // The overlay elements and their feeds.
    COverlayElements& Elements() { return m_elements; }
    const COverlayElements& Elements() const { return m_elements; }
    // The frame render pass over the elements, with the port's fallback size.
    void Render(HDC hDC, HWND hWnd, bool bFlag) {
        m_elements.Render(hDC, hWnd, bFlag, m_settings.m_nDefaultWidth, m_settings.m_nDefaultHeight);
    }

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

private:
    DMutex m_mutex;
    PortBinding m_stuBinding{};  // nDataKind is accessed through std::atomic_ref
    PortSettings m_settings;
    StatRegionTable m_stuStatRegions;
    // Declared after the lock it creates its elements under, so it is destroyed before it.
    COverlayElements m_elements{m_mutex};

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

// The component: the registry of open ports, each with its painter, under one lock; the
// component-wide receipt settings; the overlay engine's start-up and shutdown.
#pragma once

#include <atomic>
#include <map>

#include "base/DMutex.h"
#include "olvane/IOlvaneComponent.h"

namespace VKM {

// Implements the client interface as a table from port number to painter. WithPainter looks the
// port up and runs an operation on its painter while the registry lock is held, or returns the
// caller's notRegistered value. The receipt mode and switch belong to no port, so they sit beside
// the table as atomics. The factory creates the component and counts its holders in m_nHolders.
class CIvsPaint;

class COlvane : public IOlvaneComponent {
public:
    COlvane();
    // The last Release in the factory deletes through an IOlvaneComponent pointer and reaches this
    // destructor by virtual dispatch.
    ~COlvane() override;

    DataCallback GetDataCallback() override;
    DrawCallback GetDrawCallback() override;
    DrawCallbackEx GetDrawCallbackEx() override;
    // The data callback takes a PortBinding as its pUser and drops the block if that pointer, its
    // painter or its player is null.
    PortBinding* GetPortContext(int nPort) override;
    int OpenPort(int nPort, HWND hWnd, IPlayer* pPlayer, int nUserParam) override;
    int ClosePort(int nPort) override;
    int SetRuleConfig(int nPort, const char* szConfig, int bSkipFirstChar) override;
    int InputEventInfo(int nPort, int nType, const void* pData, int nLen) override;
    int SetInfoTextLabels(const char* szFirst, const char* szSecond) override;
    int SetDisplayGroup(int nPort, int nKind, int bEnable) override;
    int QueryObjectContext(int nPort, int nParamA, int nParamB) override;
    int SetObjectColor(int nPort, int nObjectId, int nColorIndex, int bDefault) override;
    int QueryObjectContextEx(int nPort, int nParamA, int nParamB) override;
    int SetElementColor(int nPort, int nObjectId, int nColorIndex, int bDefault, int nCommand) override;
    // The data callback records only kinds 6 and 7, so a text block (5) or count record (16)
    // leaves the last object kind in place.
    int GetDataKind(int nPort) override;
    int EnablePolylineOverlay(int nPort, bool bEnable) override;
    int SetPolylineOverlay(int nPort, const std::vector<PolylineInfo>* pData, bool bEx) override;
    int EnableLineOverlay(int nPort, bool bEnable) override;
    int SetLineOverlay(int nPort, const std::vector<LineInfo>* pData) override;
    int EnableTextOverlay(int nPort, bool bEnable) override;
    int SetTextOverlay(int nPort, const TextInfo* pData) override;
    int EnableCircleOverlay(int nPort, bool bEnable) override;
    int SetCircleOverlay(int nPort, const TextInfo* pData) override;
    void SetPosReceiptMode(int nMode) override;
    int SetPosReceiptColor(int nPort, COLORREF clr) override;
    int EnablePosReceipt(bool bEnable) override;
    int SetImageOverlay(int nPort, const std::vector<String>* pData) override;
#if defined(OLVANE_GNU_WINDOWS)
    using IOlvaneComponent::SetImageOverlay;
#endif
    int EnableImageOverlay(int nPort, bool bEnable) override;
    int UpdateImageOverlay(int nPort, const std::vector<ImageInfo>* pData) override;
    // In the decoders, mode 0 leaves coordinates unscaled, 1 halves them and any other value
    // multiplies by 0.6667, truncating: 100 becomes 50 or 66.
    int SetScaleMode(int nPort, int nMode) override;
    int SetDefaultVideoSize(int nPort, int nWidth, int nHeight) override;
    int SetNotifyCallback(int nPort, NotifyCallback pfn, int nParam, void* pUser) override;
    bool GetNotifyState(int nPort) override;
    void EnableNotify(int nPort, bool bEnable) override;

    // Holders of this component among the factory and its copies; the last one deletes it.
    std::atomic<int> m_nHolders{0};

private:
    // Runs op on the port's painter under the registry lock, or answers notRegistered.
    template <typename R, typename Op>
    R WithPainter(int nPort, R notRegistered, Op op);

    DMutex m_mutexPorts;
    std::map<int, CIvsPaint*> m_mapPaint;
    // Atomic, so a read needs no registry lock.
    std::atomic<int> m_nPosReceiptMode{0};
    std::atomic<bool> m_bPosReceipt{true};
};

}  // namespace VKM

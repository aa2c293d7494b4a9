// The component interface: a virtual destructor and 34 operations, in slot order.
//
// Slot 0 is the virtual destructor as the platform's compiler lays it out on Windows: one
// entry, the deleting destructor, which takes a flags word (bit 0: free the memory as well) and
// answers the object's address. GCC gives a virtual destructor two entries, so for GCC on
// Windows slot 0 is that function spelled out (DeletingDestructor), and GCC's own destructor
// entries come after slot 34, where a client of the platform's compiler never looks.
#pragma once

#include <string>
#include <vector>

#include "olvane/Callbacks.h"
#include "olvane/Export.h"
#include "olvane/PortBinding.h"
#include "olvane/Records.h"
#include "win32/types.h"

namespace VKM {

class IPlayer;

class OLVANE_API IOlvaneComponent {
public:
    IOlvaneComponent();
    IOlvaneComponent(const IOlvaneComponent&);
    IOlvaneComponent& operator=(const IOlvaneComponent&);
#if defined(OLVANE_GNU_WINDOWS)
    // Slot 0: destroys the object (the component: shuts the overlay engine down and closes every
    // open port), frees it too when bit 0 of nFlags is set, and answers its address.
    virtual void* DeletingDestructor(unsigned int nFlags);
#else
    // Slot 0. Shuts the overlay engine down and closes every open port.
    virtual ~IOlvaneComponent();
#endif

    virtual DataCallback GetDataCallback() = 0;                                               // 1
    virtual DrawCallback GetDrawCallback() = 0;                                               // 2
    virtual DrawCallbackEx GetDrawCallbackEx() = 0;                                           // 3
    virtual PortBinding* GetPortContext(int nPort) = 0;                                       // 4
    virtual int OpenPort(int nPort, HWND hWnd, IPlayer* pPlayer, int nUserParam) = 0;         // 5
    virtual int ClosePort(int nPort) = 0;                                                     // 6
    virtual int SetRuleConfig(int nPort, const char* szConfig, int bSkipFirstChar) = 0;       // 7
    virtual int InputEventInfo(int nPort, int nType, const void* pData, int nLen) = 0;        // 8
    virtual int SetInfoTextLabels(const char* szFirst, const char* szSecond) = 0;             // 9
    virtual int SetDisplayGroup(int nPort, int nKind, int bEnable) = 0;                       // 10
    virtual int QueryObjectContext(int nPort, int nParamA, int nParamB) = 0;                  // 11
    virtual int SetObjectColor(int nPort, int nObjectId, int nColorIndex, int bDefault) = 0;  // 12
    virtual int QueryObjectContextEx(int nPort, int nParamA, int nParamB) = 0;                // 13
    virtual int SetElementColor(int nPort, int nObjectId, int nColorIndex, int bDefault,
                                int nCommand) = 0;                                                    // 14
    virtual int GetDataKind(int nPort) = 0;                                                           // 15
    virtual int EnablePolylineOverlay(int nPort, bool bEnable) = 0;                                   // 16
    virtual int SetPolylineOverlay(int nPort, const std::vector<PolylineInfo>* pData, bool bEx) = 0;  // 17
    virtual int EnableLineOverlay(int nPort, bool bEnable) = 0;                                       // 18
    virtual int SetLineOverlay(int nPort, const std::vector<LineInfo>* pData) = 0;                    // 19
    virtual int EnableTextOverlay(int nPort, bool bEnable) = 0;                                       // 20
    virtual int SetTextOverlay(int nPort, const TextInfo* pData) = 0;                                 // 21
    virtual int EnableCircleOverlay(int nPort, bool bEnable) = 0;                                     // 22
    virtual int SetCircleOverlay(int nPort, const TextInfo* pData) = 0;                               // 23
    virtual void SetPosReceiptMode(int nMode) = 0;                                                    // 24
    virtual int SetPosReceiptColor(int nPort, COLORREF clr) = 0;                                      // 25
    virtual int EnablePosReceipt(bool bEnable) = 0;                                                   // 26
    virtual int SetImageOverlay(int nPort, const std::vector<String>* pData) = 0;                     // 27
    virtual int EnableImageOverlay(int nPort, bool bEnable) = 0;                                      // 28
    virtual int UpdateImageOverlay(int nPort, const std::vector<ImageInfo>* pData) = 0;               // 29
    virtual int SetScaleMode(int nPort, int nMode) = 0;                                               // 30
    virtual int SetDefaultVideoSize(int nPort, int nWidth, int nHeight) = 0;                          // 31
    virtual int SetNotifyCallback(int nPort, NotifyCallback pfn, int nParam, void* pUser) = 0;        // 32
    virtual bool GetNotifyState(int nPort) = 0;                                                       // 33
    virtual void EnableNotify(int nPort, bool bEnable) = 0;                                           // 34

#if defined(OLVANE_GNU_WINDOWS)
    // GCC's two destructor entries, after the platform's 35 slots.
    virtual ~IOlvaneComponent();

    // Image paths kept as standard strings: copied into the interface's strings for slot 27.
    template <typename Alloc>
    int SetImageOverlay(int nPort, const std::vector<std::string, Alloc>* pData) {
        if (pData == nullptr) return SetImageOverlay(nPort, static_cast<const std::vector<String>*>(nullptr));
        const std::vector<String> vecPaths(pData->begin(), pData->end());
        return SetImageOverlay(nPort, &vecPaths);
    }
#endif
};

}  // namespace VKM

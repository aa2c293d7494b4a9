// The overlay engine's entries, as the component imports them (by ordinal on the original
// platform; the ordinal stands beside each). Except the two global calls, every entry takes the
// port number first, which is the engine's port handle. The engine copies what it keeps before
// it returns.
#pragma once

#include <cstdint>

#include "engine/EngineRecords.h"
#include "win32/types.h"

extern "C" {

int EngineStartup(void);                                                                         // 13
int EngineCleanup(void);                                                                         // 14
int OpenEnginePort(int nPort);                                                                   // 1
int CloseEnginePort(int nPort);                                                                  // 2
int SetKindColor(int nPort, int nKind, int nItem, int nFlag, VKM::IvsColor color);               // 11
int DrawFrame(int nPort, HDC hDC, HWND hWnd, int nFrameNumber);                                  // 8
int FinishFrame(int nPort);                                                                      // 18
int SetHoldFrames(int nPort, int nKind, int nFrames);                                            // 9
int InputData(int nPort, const char* pText, int nLen, int nFrameNumber);                         // 4
int InputBinaryData(int nPort, int nKind, void* pData, int nLen, int nParam);                    // 6
int InputKindData(int nPort, int nKind, void* pData, int nLen, int nParam);                      // 29
int AddEngineText(int nPort, VKM::EngineTextItem* pItems, int nCount);                           // 27
int InputRuleConfig(int nPort, int nReserved, VKM::RuleConfigRecord* pCfg, int nReserved2);      // 5
int InputEventRecord(int nPort, int nReserved, VKM::IvsEventInfo* pInfo, int nSize);             // 15
int ExchangeParam(int nPort, int nCommand, void* pRecord, int nSize);                            // 16
int SwitchItem(int nPort, int nItem, int nOn);                                                   // 10
int SetEngineColor(int nPort, int nCommand, int nId, COLORREF color, bool bCustom, bool bFlag);  // 30
}

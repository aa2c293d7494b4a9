// The overlay engine's entries and the records it reads. It keeps per-port analysis state
// and draws it on DrawFrame. Every entry is safe to call for one port from several threads
// at once, and copies what it keeps before it returns. Formats: docs/engine.md.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quillet/object_records.h"
#include "win32/types.h"

#if defined(_WIN32)
#define QLT_API  // Quillet.def exports the entries, by ordinal and without names
#else
#define QLT_API __attribute__((visibility("default")))
#endif

struct QltColor {
    uint8_t r, g, b, a;
};
static_assert(sizeof(QltColor) == 4);

struct QltTextItem {
    const char* pText;      // GBK bytes, NUL-terminated
    int32_t nX, nY, nSize;  // in the 1024 x 1024 text space
    int32_t nRed, nGreen, nBlue;
    int32_t nReserved;
};
static_assert(sizeof(QltTextItem) == 40);

struct QltRuleConfig {
    int32_t nRuleCount;
    uint8_t reserved0[4];
    void* pBuffer;
    int32_t nBufferSize;
    int32_t nReserved;
};
static_assert(sizeof(QltRuleConfig) == 24);

struct QltEventEntry {
    uint8_t reserved0[128];
    char szName[128];
    uint8_t reserved1[28];
    int32_t nState;
    int32_t nAlarmType;
    int32_t nObjectCount;
    uint8_t objects[64][692];
    uint8_t reserved2[16];
};
static_assert(sizeof(QltEventEntry) == 44600 && offsetof(QltEventEntry, nState) == 284 &&
              offsetof(QltEventEntry, objects) == 296);

struct QltEventInfo {
    int32_t nCount;
    uint8_t reserved0[4];
    QltEventEntry entries[64];
};
static_assert(sizeof(QltEventInfo) == 2854408);

// While set, every entry call is reported once as one compact JSON object (no newline).
typedef void (*QltTraceCallback)(const char* szJsonLine, void* pUser);

extern "C" {
QLT_API void QltSetTrace(QltTraceCallback pfn, void* pUser);
QLT_API int EngineStartup(void);
QLT_API int EngineCleanup(void);
QLT_API int OpenEnginePort(int nPort);
QLT_API int CloseEnginePort(int nPort);
QLT_API int SetKindColor(int nPort, int nKind, int nItem, int nFlag, QltColor color);
QLT_API int DrawFrame(int nPort, HDC hDC, HWND hWnd, int nFrameNumber);
QLT_API int FinishFrame(int nPort);
QLT_API int SetHoldFrames(int nPort, int nKind, int nFrames);
QLT_API int InputData(int nPort, const char* pText, int nLen, int nFrameNumber);
QLT_API int InputBinaryData(int nPort, int nKind, void* pData, int nLen, int nParam);
QLT_API int InputKindData(int nPort, int nKind, void* pData, int nLen, int nParam);
QLT_API int AddEngineText(int nPort, QltTextItem* pItems, int nCount);
QLT_API int InputRuleConfig(int nPort, int nReserved, QltRuleConfig* pCfg, int nReserved2);
QLT_API int InputEventRecord(int nPort, int nReserved, QltEventInfo* pInfo, int nSize);
QLT_API int ExchangeParam(int nPort, int nCommand, void* pRecord, int nSize);
QLT_API int SwitchItem(int nPort, int nItem, int nOn);
QLT_API int SetEngineColor(int nPort, int nCommand, int nId, COLORREF color, bool bCustom, bool bFlag);
}

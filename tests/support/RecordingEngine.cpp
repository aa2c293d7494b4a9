/*
 * Defines the engine's entry points so that calls into it are recorded and answered by the test.
 * An entry builds a Call with Make, copies in what its pointers refer to where it takes such data,
 * and hands it to Log, which picks the answer and appends the call. The log, the answers, the
 * handlers and the copy switch share one State behind one mutex, so several threads can call in at
 * once. A test sets answers or handlers first, drives the code, then reads copies of the log.
 */
#include "support/RecordingEngine.h"

#include <map>
#include <mutex>

#include "engine/Engine.h"

namespace rec {
namespace {

struct State {
    std::mutex mutex;
    std::vector<Call> calls;
    std::map<std::string, int> results;
    std::map<std::string, Handler> handlers;
    bool copyEvents = true;
};

// Built on first use, so an entry called during static initialisation still finds a constructed
// State.
State& S() {
    static State s;
    return s;
}

const uint8_t* Bytes(const void* p) {
    return static_cast<const uint8_t*>(p);
}

// Logs the call and answers the configured result, running a handler first when one is set.
int Log(Call call, void* pRecord = nullptr, int nSize = 0) {
    // The handler is copied out under the lock and run without it. A handler may then call
    // Calls(), SetResult() or another entry; with the non-recursive mutex held, that would
    // deadlock.
    Handler handler;
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto h = S().handlers.find(call.name);
        if (h != S().handlers.end()) handler = h->second;
        auto r = S().results.find(call.name);
        if (r != S().results.end()) result = r->second;
    }
    // A handler's answer replaces one set with SetResult. It receives the Call by reference before
    // the call is logged, so its edits reach the log, and entries it calls itself are logged ahead
    // of this one.
    if (handler) result = handler(call, pRecord, nSize);
    std::lock_guard<std::mutex> lock(S().mutex);
    S().calls.push_back(std::move(call));
    return result;
}

Call Make(const char* name, int port, std::vector<long long> args = {}) {
    Call c;
    c.name = name;
    c.port = port;
    c.args = std::move(args);
    return c;
}

}  // namespace

void Reset() {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().calls.clear();
    S().results.clear();
    S().handlers.clear();
    S().copyEvents = true;
}

std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().calls;
}

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const Call& c : Calls()) names.push_back(c.name);
    return names;
}

std::vector<Call> CallsNamed(const std::string& name) {
    std::vector<Call> out;
    // Calls() returns a copy, so moving elements out leaves the log intact.
    for (Call& c : Calls())
        if (c.name == name) out.push_back(std::move(c));
    return out;
}

void SetResult(const std::string& name, int nResult) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().results[name] = nResult;
}

void SetHandler(const std::string& name, Handler handler) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().handlers[name] = std::move(handler);
}

void SetCopyEventRecords(bool bCopy) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().copyEvents = bCopy;
}

}  // namespace rec

using rec::Call;
using rec::Log;
using rec::Make;

extern "C" {

int EngineStartup(void) {
    return Log(Make("EngineStartup", 0));
}
int EngineCleanup(void) {
    return Log(Make("EngineCleanup", 0));
}
int OpenEnginePort(int nPort) {
    return Log(Make("OpenEnginePort", nPort));
}
int CloseEnginePort(int nPort) {
    return Log(Make("CloseEnginePort", nPort));
}

int SetKindColor(int nPort, int nKind, int nItem, int nFlag, VKM::IvsColor color) {
    Call c = Make("SetKindColor", nPort, {nKind, nItem, nFlag});
    c.data = {color.r, color.g, color.b, color.a};
    return Log(std::move(c));
}

int DrawFrame(int nPort, HDC hDC, HWND hWnd, int nFrameNumber) {
    Call c = Make("DrawFrame", nPort, {nFrameNumber});
    c.hdc = hDC;
    c.hwnd = hWnd;
    return Log(std::move(c));
}

int FinishFrame(int nPort) {
    return Log(Make("FinishFrame", nPort));
}

int SetHoldFrames(int nPort, int nKind, int nFrames) {
    return Log(Make("SetHoldFrames", nPort, {nKind, nFrames}));
}

int InputData(int nPort, const char* pText, int nLen, int nFrameNumber) {
    Call c = Make("InputData", nPort, {nLen, nFrameNumber});
    // A null pointer or a length of zero or less leaves text empty, while args still holds the
    // length as passed. Copying by length keeps embedded NULs.
    if (pText && nLen > 0) c.text.assign(pText, static_cast<size_t>(nLen));
    c.pointer = const_cast<char*>(pText);
    return Log(std::move(c), const_cast<char*>(pText), nLen);
}

static int LogBlock(const char* name, int nPort, int nKind, void* pData, int nLen, int nParam) {
    Call c = Make(name, nPort, {nKind, nLen, nParam});
    if (pData && nLen > 0) c.data.assign(rec::Bytes(pData), rec::Bytes(pData) + nLen);
    c.pointer = pData;
    return Log(std::move(c), pData, nLen);
}

int InputBinaryData(int nPort, int nKind, void* pData, int nLen, int nParam) {
    return LogBlock("InputBinaryData", nPort, nKind, pData, nLen, nParam);
}

int InputKindData(int nPort, int nKind, void* pData, int nLen, int nParam) {
    return LogBlock("InputKindData", nPort, nKind, pData, nLen, nParam);
}

int AddEngineText(int nPort, VKM::EngineTextItem* pItems, int nCount) {
    Call c = Make("AddEngineText", nPort, {nCount});
    // A null text is stored as "", because a std::string cannot be built from a null pointer.
    for (int i = 0; pItems && i < nCount; ++i) {
        const VKM::EngineTextItem& it = pItems[i];
        c.texts.push_back(
            {it.pText ? it.pText : "", it.nX, it.nY, it.nSize, it.nRed, it.nGreen, it.nBlue, it.nReserved});
    }
    c.pointer = pItems;
    return Log(std::move(c), pItems, nCount);
}

int InputRuleConfig(int nPort, int nReserved, VKM::RuleConfigRecord* pCfg, int nReserved2) {
    Call c = Make("InputRuleConfig", nPort, {nReserved, nReserved2});
    // Copies the record's own bytes; the block behind its pBuffer is not followed, so a handler
    // has to read that during the call.
    if (pCfg) c.data.assign(rec::Bytes(pCfg), rec::Bytes(pCfg) + sizeof(*pCfg));
    c.pointer = pCfg;
    return Log(std::move(c), pCfg, static_cast<int>(sizeof(VKM::RuleConfigRecord)));
}

int InputEventRecord(int nPort, int nReserved, VKM::IvsEventInfo* pInfo, int nSize) {
    Call c = Make("InputEventRecord", nPort, {nReserved, nSize});
    bool copy;
    {
        // This lock ends before Log runs, which takes the same mutex.
        std::lock_guard<std::mutex> lock(rec::S().mutex);
        copy = rec::S().copyEvents;
    }
    // The copy spans the whole type whatever nSize says, so pInfo must point to a complete record.
    if (pInfo && copy) c.data.assign(rec::Bytes(pInfo), rec::Bytes(pInfo) + sizeof(*pInfo));
    c.pointer = pInfo;
    return Log(std::move(c), pInfo, nSize);
}

int ExchangeParam(int nPort, int nCommand, void* pRecord, int nSize) {
    Call c = Make("ExchangeParam", nPort, {nCommand, nSize});
    // Copied before the handler runs, so data shows what the caller sent even when the handler
    // fills the record.
    if (pRecord && nSize > 0) c.data.assign(rec::Bytes(pRecord), rec::Bytes(pRecord) + nSize);
    c.pointer = pRecord;
    return Log(std::move(c), pRecord, nSize);
}

int SwitchItem(int nPort, int nItem, int nOn) {
    return Log(Make("SwitchItem", nPort, {nItem, nOn}));
}

int SetEngineColor(int nPort, int nCommand, int nId, COLORREF color, bool bCustom, bool bFlag) {
    return Log(Make("SetEngineColor", nPort, {nCommand, nId, static_cast<long long>(color), bCustom, bFlag}));
}

}  // extern "C"

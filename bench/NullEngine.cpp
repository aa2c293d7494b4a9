// An engine that accepts and ignores every call.
#include "engine/Engine.h"

extern "C" {
// C linkage keeps parameter types out of the symbol name, so the linker cannot notice a signature
// here that differs from its callers'.
int EngineStartup(void) {
    return 0;
}
int EngineCleanup(void) {
    return 0;
}
int OpenEnginePort(int) {
    return 0;
}
int CloseEnginePort(int) {
    return 0;
}
int SetKindColor(int, int, int, int, VKM::IvsColor) {
    return 0;
}
int DrawFrame(int, HDC, HWND, int) {
    return 0;
}
int FinishFrame(int) {
    return 0;
}
int SetHoldFrames(int, int, int) {
    return 0;
}
int InputData(int, const char*, int, int) {
    return 0;
}
int InputBinaryData(int, int, void*, int, int) {
    return 0;
}
int InputKindData(int, int, void*, int, int) {
    return 0;
}
int AddEngineText(int, VKM::EngineTextItem*, int) {
    return 0;
}
int InputRuleConfig(int, int, VKM::RuleConfigRecord*, int) {
    return 0;
}
int InputEventRecord(int, int, VKM::IvsEventInfo*, int) {
    return 0;
}
// Answers 0 with the caller's block unchanged, so a value read back through it is whatever the
// caller put there.
int ExchangeParam(int, int, void*, int) {
    return 0;
}
int SwitchItem(int, int, int) {
    return 0;
}
int SetEngineColor(int, int, int, COLORREF, bool, bool) {
    return 0;
}
}

#include "engine/ConfigSdk.h"

// Unlike the calls above it answers -1, and it writes nothing through its pointers.
extern "C" int ParseJsonConfig(const char*, const char*, void*, int, int*) {
    return -1;
}

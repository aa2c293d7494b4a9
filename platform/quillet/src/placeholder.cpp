// Placeholder entries until the engine lands: every call is accepted and ignored.
#include "quillet/quillet.h"

extern "C" {
// The callback is dropped, so it is never called.
void QltSetTrace(QltTraceCallback, void*) {}
int EngineStartup(void) { return 0; }
// Answers 0 even without a start-up before it, where Registry::Cleanup answers -1.
int EngineCleanup(void) { return 0; }
int OpenEnginePort(int) { return 0; }
int CloseEnginePort(int) { return 0; }
int SetKindColor(int, int, int, int, QltColor) { return 0; }
// Nothing is drawn on the device context.
int DrawFrame(int, HDC, HWND, int) { return 0; }
int FinishFrame(int) { return 0; }
int SetHoldFrames(int, int, int) { return 0; }
int InputData(int, const char*, int, int) { return 0; }
int InputBinaryData(int, int, void*, int, int) { return 0; }
int InputKindData(int, int, void*, int, int) { return 0; }
int AddEngineText(int, QltTextItem*, int) { return 0; }
int InputRuleConfig(int, int, QltRuleConfig*, int) { return 0; }
int InputEventRecord(int, int, QltEventInfo*, int) { return 0; }
// The buffer is neither read nor written, so a caller expecting a value finds its own bytes there
// despite the 0.
int ExchangeParam(int, int, void*, int) { return 0; }
int SwitchItem(int, int, int) { return 0; }
int SetEngineColor(int, int, int, COLORREF, bool, bool) { return 0; }
}

// One input is one engine text: byte 0 chooses the window (352 x 288 or 704 x 576) and the
// outline, the rest is the text, handed to AddEngineText as it is (cut at its first NUL) and
// drawn, with the trace on so that its reading of the text is reported too. Every line may be
// GBK, UTF-8, both or neither, and a name continuation may cut any character.
#include <cstdint>
#include <string>

#include "host/Surface.h"
#include "quillet/quillet.h"
#include "win32/win32.h"

namespace {

void OnTrace(const char* szLine, void*) {
    // Touch the whole line, as a client writing it out would.
    volatile size_t n = 0;
    for (const char* p = szLine; *p; ++p) n = n + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize < 1 || nSize > 4096) return 0;
    static const bool started = EngineStartup() == 0 && OpenEnginePort(1) == 0;
    if (!started) return 0;
    const bool bSmall = pData[0] & 1;
    static host::Surface small(352, 288), large(704, 576);
    host::Surface& surface = bSmall ? small : large;
    SwitchItem(1, 15, (pData[0] & 2) ? 0 : 1);

    const std::string text(reinterpret_cast<const char*>(pData) + 1, nSize - 1);
    QltTextItem item{text.c_str(), 15, 40, (pData[0] & 4) ? 36 : 0, 255, 255, 0, 0};
    QltSetTrace(&OnTrace, nullptr);
    AddEngineText(1, &item, 1);
    DrawFrame(1, surface.dc(), nullptr, 1);
    QltSetTrace(nullptr, nullptr);
    return 0;
}

// Any text: the parse writes at most the rules that fit, and nothing at all when it reports an error.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvconfigsdk/qvconfigsdk.h"
#include "qvconfigsdk/rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the room: 0 to 3 rules.
    const int nRules = size > 0 ? data[0] % 4 : 0;
    const std::string text(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
    // Exactly the room, so a write past it is a sanitizer error.
    std::vector<uint8_t> buffer(static_cast<size_t>(nRules) * kQvcRuleRecordSize + 1, 0xEE);
    QvcRuleConfig cfg{};
    cfg.nRuleCount = -9;
    cfg.pBuffer = buffer.data();
    cfg.nBufferSize = nRules * kQvcRuleRecordSize;
    int error = -1;
    const int result = ParseJsonConfig("VideoAnalyseRule", text.c_str(), &cfg, sizeof(cfg), &error);
    if (result != 0) {
        if (error == QVC_OK || cfg.nRuleCount != -9 || buffer[0] != 0xEE) abort();
    } else if (error != QVC_OK || cfg.nRuleCount < 0 || cfg.nRuleCount > nRules) {
        abort();
    }
    if (buffer.back() != 0xEE) abort();
    return 0;
}

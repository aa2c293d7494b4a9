#include "feeds/RuleConfigFeed.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/ConfigSdk.h"
#include "engine/Engine.h"

namespace VKM::Feeds {

int SetRuleConfig(int nPort, const char* szConfig, int bSkipFirstChar) {
    if (szConfig == nullptr) return -1;

    RuleConfigRecord cfg_rule{};
    int nError = 0;
    const int nCount = static_cast<int8_t>(szConfig[0]);
    // A first byte of 128 or more reads as a negative count: no buffer can be sized from it.
    if (nCount < 0) return -1;
    const int nSize = nCount * kRuleRecordSize;
    if (nSize == 0) return 0;

    // Non-throwing and zero-filled: a failed allocation is refused before either library is called.
    const std::unique_ptr<void, decltype(&free)> pBuffer(calloc(static_cast<size_t>(nSize), 1), &free);
    if (!pBuffer) return -1;
    cfg_rule.pBuffer = pBuffer.get();
    cfg_rule.nBufferSize = nSize;

    // The first byte is non-zero here, so the text from the second byte is still terminated.
    const char* szJson = bSkipFirstChar ? szConfig + 1 : szConfig;
    ParseJsonConfig("VideoAnalyseRule", szJson, &cfg_rule, static_cast<int>(sizeof(cfg_rule)), &nError);
    return InputRuleConfig(nPort, 0, &cfg_rule, 0);
}

}  // namespace VKM::Feeds

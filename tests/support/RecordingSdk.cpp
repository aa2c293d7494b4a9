/*
 * Defines the SDK's parse entry so that a test can see what the caller passed and decide the
 * outcome. The arguments are captured first, then the hook works on the live record, and the
 * finished SdkCall is stored last.
 */
#include "support/RecordingSdk.h"

#include <algorithm>
#include <mutex>

#include "engine/ConfigSdk.h"

namespace rec {
namespace {

struct SdkState {
    std::mutex mutex;
    std::vector<SdkCall> calls;
    SdkHook hook;
};

SdkState& S() {
    static SdkState s;
    return s;
}

}  // namespace

void ResetSdk() {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().calls.clear();
    S().hook = nullptr;
}

std::vector<SdkCall> SdkCalls() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().calls;
}

void SetSdkHook(SdkHook hook) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().hook = std::move(hook);
}

}  // namespace rec

extern "C" int ParseJsonConfig(const char* szCommand, const char* szJson, void* pOut, int nOutSize,
                               int* pError) {
    rec::SdkCall call;
    if (szCommand) call.command = szCommand;
    call.text = szJson;
    if (szJson) call.textCopy = szJson;
    call.outSize = nOutSize;
    auto* pRecord = static_cast<VKM::RuleConfigRecord*>(pOut);
    // With a smaller size the fields cannot be read, so record stays zeroed and bufferZero false.
    // The buffer is examined here because the hook may fill it.
    if (pRecord && nOutSize >= static_cast<int>(sizeof(*pRecord))) {
        call.record = *pRecord;
        const auto* p = static_cast<const uint8_t*>(pRecord->pBuffer);
        call.bufferZero = p && pRecord->nBufferSize > 0 &&
                          std::all_of(p, p + pRecord->nBufferSize, [](uint8_t b) { return b == 0; });
    }
    call.error = pError;
    if (pError) call.errorOnArrival = *pError;

    rec::SdkHook hook;
    {
        std::lock_guard<std::mutex> lock(rec::S().mutex);
        hook = rec::S().hook;
    }
    // Runs without the lock held, so a hook may call SdkCalls() or SetSdkHook().
    const int result = hook ? hook(call, pRecord, pError) : 0;
    std::lock_guard<std::mutex> lock(rec::S().mutex);
    rec::S().calls.push_back(std::move(call));
    return result;
}

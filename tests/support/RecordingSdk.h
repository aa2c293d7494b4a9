// A recording stand-in for the configuration SDK: it defines the parse entry, logs each call
// with its arguments and what the rule configuration record held at call time, and lets the
// test fill the buffer and choose the answer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"

namespace rec {

struct SdkCall {
    std::string command;             // the section name as passed
    const char* text = nullptr;      // the text pointer as passed, to compare with the caller's block
    std::string textCopy;            // the text up to its NUL
    int outSize = 0;                 // the record size argument
    VKM::RuleConfigRecord record{};  // the record as it arrived
    bool bufferZero = false;         // whether every byte of the buffer was zero on arrival
    int* error = nullptr;            // the error slot as passed
    int errorOnArrival = -1;         // what the error slot held
};

// Clears the log and the hook.
void ResetSdk();
std::vector<SdkCall> SdkCalls();

// Runs during the call, with the logged call and the live record; may fill the buffer and the
// error slot. Its answer is the entry's answer (0 without a hook).
using SdkHook = std::function<int(SdkCall& call, VKM::RuleConfigRecord* pRecord, int* pError)>;
void SetSdkHook(SdkHook hook);

}  // namespace rec

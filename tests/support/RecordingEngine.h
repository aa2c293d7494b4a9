// A recording stand-in for the overlay engine: it defines every engine entry, logs each call
// with its arguments and a copy of what its records hold at call time, and answers what the
// test asks it to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "win32/types.h"

namespace rec {

struct TextCopy {
    std::string text;
    int x, y, size, red, green, blue, reserved;
};

struct Call {
    std::string name;             // the entry's name, e.g. "SetHoldFrames"
    int port = 0;                 // first argument (0 for the two global calls)
    std::vector<long long> args;  // the integer arguments after the port, in order
    HDC hdc = nullptr;            // DrawFrame
    HWND hwnd = nullptr;          // DrawFrame
    std::string text;             // InputData: the nLen bytes passed
    std::vector<uint8_t> data;    // bytes of the record or block passed (see the entry)
    std::vector<TextCopy> texts;  // AddEngineText items
    void* pointer = nullptr;      // the record or block pointer as passed
};

// Clears the log, the answers and the handlers.
void Reset();
std::vector<Call> Calls();
// Names of the logged calls, in order.
std::vector<std::string> Names();
std::vector<Call> CallsNamed(const std::string& name);

// Makes an entry answer nResult (default 0).
void SetResult(const std::string& name, int nResult);

// Runs during the call, with the logged call and the raw record; its answer is the entry's
// answer. For ExchangeParam the handler may fill the record (command 6 does on the real engine).
using Handler = std::function<int(Call& call, void* pRecord, int nSize)>;
void SetHandler(const std::string& name, Handler handler);

// Whether the whole 2.8 MB event record is copied into the log (default true).
void SetCopyEventRecords(bool bCopy);

}  // namespace rec

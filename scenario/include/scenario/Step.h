// One step of a scenario as the reader makes it (a line of JSON Lines), and the bounds that
// reading holds every step to. The replay tool and the GStreamer element play steps through
// the step runner (StepRunner.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "olvane/Records.h"
#include "scenario/Operations.h"
#include "scenario/Packing.h"

namespace scenario {

// Bounds that keep a mistyped number from exhausting the machine.
constexpr int kMaxWindowSide = 4096;
constexpr int kMaxFramesPerStep = 10000;
constexpr long long kMaxFramesTotal = 100000;
constexpr int kMaxOpenPorts = 16;
constexpr size_t kMaxLineBytes = 16u << 20;
constexpr size_t kMaxBlockBytes = 8u << 20;
constexpr int kMaxRecords = 4096;  // object records, lines, polylines, images, points per list

enum class StepKind { Open, Close, Resize, Player, Render, Call, Data };

struct Step {
    int nLine = 0;
    StepKind kind = StepKind::Call;
    int nPort = 0;

    // open, resize
    int nWidth = 0;
    int nHeight = 0;
    // open, player
    std::optional<int> nFrameRate;
    std::optional<int> nFrameNumber;
    int nUserParam = 0;

    // render
    int nFrames = 0;
    bool bTyped = false;
    int nDrawType = 16;

    // call
    Op op = Op::GetDataKind;
    std::optional<long long> nExpect;  // Int: the value; Bool and Pointer: 1 or 0
    std::vector<long long> vecInts;    // the integer and flag arguments, in the operation's order
    bool bNullFirst = false;           // SetInfoTextLabels: pass null for the first text
    bool bNullSecond = false;          //   ... or the second
    std::string strFirst, strSecond;   // SetInfoTextLabels
    bool bNotifyCallback = true;       // SetNotifyCallback: install the tool's callback
    bool bNotifyUser = true;           //   ... with a non-null user pointer
    VKM::TextInfo stuLabel;            // SetTextOverlay, SetCircleOverlay
    std::vector<VKM::LineInfo> vecLines;
    std::vector<VKM::PolylineInfo> vecPolylines;
    std::vector<VKM::ImageInfo> vecImages;
    std::vector<std::string> vecPaths;  // UTF-8, already resolved against the scenario's folder

    // call (SetRuleConfig, InputEventInfo) and data: the bytes handed over
    std::vector<uint8_t> vecBytes;
    bool bSkipFirstChar = false;  // SetRuleConfig: vecBytes starts with a count byte
    // InputEventInfo: packed when the step runs, once the name is in the ANSI code page;
    // unless the record was given as bytes (then vecBytes holds it)
    bool bAlarmBytes = false;
    AlarmFields stuAlarm;

    // data
    int nKind = 0;
    int nParam = 0;
};

}  // namespace scenario

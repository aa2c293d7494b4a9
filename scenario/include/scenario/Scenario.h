// A scenario: JSON Lines, one step a line, read into steps that the replay tool or the element
// plays in order. Reading checks every line (syntax, step and operation names, member types,
// bounds) and packs the binary blocks, so a running replay only meets errors that depend on
// what happened before (a port that is not open, an answer that differs from "expect").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scenario/Step.h"

namespace scenario {

struct ReadError {
    int nLine = 0;  // 0: the scenario as a whole
    std::string strMessage;
};

struct Scenario {
    std::vector<Step> vecSteps;
    long long nFramesTotal = 0;  // frames all render steps draw
    int nLines = 0;
};

// Reads one line. Blank lines and lines starting with '#' give no step (answers true with
// *pbStep false). strBaseDir resolves relative image paths ("" for the current folder).
bool ReadStep(std::string_view line, int nLine, const std::string& strBaseDir, Step& step, bool& bStep,
              std::string& strError);

// Reads a whole scenario text; stops at the first bad line.
bool ReadScenario(std::string_view text, const std::string& strBaseDir, Scenario& scenario, ReadError& error);

}  // namespace scenario

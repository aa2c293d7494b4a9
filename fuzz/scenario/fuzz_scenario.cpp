// The scenario reader on arbitrary text: every line either reads into a step or gives an
// error with its line, and nothing escapes or reads out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scenario/Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    scenario::Scenario scenario;
    scenario::ReadError error;
    if (!scenario::ReadScenario(text, "samples", scenario, error)) {
        if (error.nLine < 0 || error.strMessage.empty()) __builtin_trap();
        return 0;
    }
    for (const scenario::Step& step : scenario.vecSteps)
        if (step.nLine < 1 || step.nLine > scenario.nLines) __builtin_trap();
    return 0;
}

// Rule geometry rescaling: on a port with a scale mode, the points of every rule's detection
// region, direction, detection line and people-counting regions in a kind-5 text are scaled,
// the first point and name of up to eight people-counting regions are kept for the crowd
// labels, and the text is written out again for the engine.
#pragma once

#include "decode/JsonText.h"
#include "painter/PortSettings.h"

namespace VKM::Decode {

// The kind-5 text on a port with a scale mode: rescaled and rewritten when it holds rules, else
// handed to the engine as received. The port's region table takes the scaled regions.
void RescaleRuleText(StatRegionTable& stuRegions, int nPort, const TextBlock& text, float fScale,
                     int nFrameNumber);

}  // namespace VKM::Decode

// Rule geometry rescaling: on a port with a scale mode, the points of every rule's detection
// region, direction, detection line and people-counting regions in a kind-5 text are scaled,
// the first point and name of up to eight people-counting regions are kept for the crowd
// labels, and the text is written out again for the engine.
#pragma once

#include <json/value.h>

#include "decode/JsonText.h"

namespace VKM {

class CIvsPaint;
struct StatRegionTable;

namespace Decode {

// Scales the rules of root in place. stuTable receives the regions of the last rule that has
// people-counting regions, and bHasRegions tells whether one had. False when root has no rule
// array; nothing changed then.
bool RescaleRules(Json::Value& root, float fScale, StatRegionTable& stuTable, bool& bHasRegions);

// The kind-5 text on a port with a scale mode: rescaled and rewritten when it holds rules, else
// handed to the engine as received.
void RescaleRuleText(CIvsPaint& paint, int nPort, const TextBlock& text, float fScale, int nFrameNumber);

}  // namespace Decode
}  // namespace VKM

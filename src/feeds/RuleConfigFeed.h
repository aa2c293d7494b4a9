// The rule configuration feed: the client's "VideoAnalyseRule" text, parsed by the configuration
// SDK into a buffer sized by the text's first byte, handed to the port's engine.
#pragma once

#include "engine/EngineRecords.h"

namespace VKM {

// One rule in the parse buffer: its header and its detail.
constexpr int kRuleRecordSize = kRuleHeaderSize + kRuleDetailSize;  // 347,776
// The largest count the first byte can give, and so the largest buffer: 44,167,552 bytes.
constexpr int kMaxRuleCount = 127;
static_assert(static_cast<long long>(kMaxRuleCount) * kRuleRecordSize < 0x7FFFFFFF);

}  // namespace VKM

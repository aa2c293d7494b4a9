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

namespace Feeds {

// Parses szConfig (from its second byte when bSkipFirstChar) into a buffer of as many rules as its
// first byte counts and hands it to the port's engine: the engine's answer, 0 for a count of 0,
// or -1 for a null text, a negative count or a buffer that cannot be had.
int SetRuleConfig(int nPort, const char* szConfig, int bSkipFirstChar);

}  // namespace Feeds

}  // namespace VKM

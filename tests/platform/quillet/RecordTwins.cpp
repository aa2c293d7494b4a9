// The records the component and the engine exchange are declared on each side (the component's
// view in src/engine/EngineRecords.h, the engine's own in quillet/quillet.h). This file holds the
// two declarations of every record against each other, field by field, when it compiles.
#include <cstddef>

#include "engine/EngineRecords.h"
#include "quillet/quillet.h"

namespace {

// The field lies at the same offset and has the same size in both records.
#define OLVANE_SAME_FIELD(Ours, ourField, Theirs, theirField)                 \
    static_assert(offsetof(Ours, ourField) == offsetof(Theirs, theirField) && \
                      sizeof(Ours::ourField) == sizeof(Theirs::theirField),   \
                  #Ours "::" #ourField " and " #Theirs "::" #theirField " lie differently")
#define OLVANE_SAME_SIZE(Ours, Theirs) \
    static_assert(sizeof(Ours) == sizeof(Theirs), #Ours " and " #Theirs " differ in size")

using VKM::EngineTextItem;
using VKM::IvsColor;
using VKM::IvsEventEntry;
using VKM::IvsEventInfo;
using VKM::RuleConfigRecord;

OLVANE_SAME_SIZE(IvsColor, QltColor);
OLVANE_SAME_FIELD(IvsColor, r, QltColor, r);
OLVANE_SAME_FIELD(IvsColor, g, QltColor, g);
OLVANE_SAME_FIELD(IvsColor, b, QltColor, b);
OLVANE_SAME_FIELD(IvsColor, a, QltColor, a);

OLVANE_SAME_SIZE(EngineTextItem, QltTextItem);
OLVANE_SAME_FIELD(EngineTextItem, pText, QltTextItem, pText);
OLVANE_SAME_FIELD(EngineTextItem, nX, QltTextItem, nX);
OLVANE_SAME_FIELD(EngineTextItem, nY, QltTextItem, nY);
OLVANE_SAME_FIELD(EngineTextItem, nSize, QltTextItem, nSize);
OLVANE_SAME_FIELD(EngineTextItem, nRed, QltTextItem, nRed);
OLVANE_SAME_FIELD(EngineTextItem, nGreen, QltTextItem, nGreen);
OLVANE_SAME_FIELD(EngineTextItem, nBlue, QltTextItem, nBlue);
OLVANE_SAME_FIELD(EngineTextItem, nReserved, QltTextItem, nReserved);

OLVANE_SAME_SIZE(RuleConfigRecord, QltRuleConfig);
OLVANE_SAME_FIELD(RuleConfigRecord, nRuleCount, QltRuleConfig, nRuleCount);
OLVANE_SAME_FIELD(RuleConfigRecord, reserved0, QltRuleConfig, reserved0);
OLVANE_SAME_FIELD(RuleConfigRecord, pBuffer, QltRuleConfig, pBuffer);
OLVANE_SAME_FIELD(RuleConfigRecord, nBufferSize, QltRuleConfig, nBufferSize);
OLVANE_SAME_FIELD(RuleConfigRecord, nReserved, QltRuleConfig, nReserved);

OLVANE_SAME_SIZE(IvsEventEntry, QltEventEntry);
OLVANE_SAME_FIELD(IvsEventEntry, reserved0, QltEventEntry, reserved0);
OLVANE_SAME_FIELD(IvsEventEntry, szName, QltEventEntry, szName);
OLVANE_SAME_FIELD(IvsEventEntry, reserved1, QltEventEntry, reserved1);
OLVANE_SAME_FIELD(IvsEventEntry, nState, QltEventEntry, nState);
OLVANE_SAME_FIELD(IvsEventEntry, nAlarmType, QltEventEntry, nAlarmType);
OLVANE_SAME_FIELD(IvsEventEntry, nObjectCount, QltEventEntry, nObjectCount);
OLVANE_SAME_FIELD(IvsEventEntry, stuObjects, QltEventEntry, objects);
OLVANE_SAME_FIELD(IvsEventEntry, reserved2, QltEventEntry, reserved2);
static_assert(sizeof(VKM::IvsObjectEntry) == sizeof(QltEventEntry::objects[0]),
              "an event's object entries differ in size");

OLVANE_SAME_SIZE(IvsEventInfo, QltEventInfo);
OLVANE_SAME_FIELD(IvsEventInfo, nCount, QltEventInfo, nCount);
OLVANE_SAME_FIELD(IvsEventInfo, reserved0, QltEventInfo, reserved0);
OLVANE_SAME_FIELD(IvsEventInfo, stuEntries, QltEventInfo, entries);

}  // namespace

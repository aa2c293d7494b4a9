// Placeholder until the feeds land: every feed is refused.
#include "painter/IvsPaint.h"

namespace VKM {
int CIvsPaint::SetRuleConfig(const char*, int) { return -1; }
int CIvsPaint::InputEventInfo(int, const void*, int) { return -1; }
int CIvsPaint::SetDisplayGroup(int, int) { return -1; }
int CIvsPaint::QueryObjectContext(int, int) { return -1; }
int CIvsPaint::SetObjectColor(int, int, int) { return -1; }
int CIvsPaint::QueryObjectContextEx(int, int) { return -1; }
int CIvsPaint::SetElementColor(int, int, int, int) { return -1; }
int CIvsPaint::GetDataKind() { return -1; }
}  // namespace VKM

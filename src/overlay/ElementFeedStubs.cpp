// Placeholder until the element feeds land: every element operation is refused.
#include "painter/IvsPaint.h"

namespace VKM {
// No argument is read and no element is created; -1 is also what the feeds answer for a missing
// element or null data. ElementFeeds.cpp defines these same members, so a program can link only
// one of the two files.
int CIvsPaint::EnablePolylineOverlay(bool) { return -1; }
int CIvsPaint::SetPolylineOverlay(const std::vector<PolylineInfo>*, bool) { return -1; }
int CIvsPaint::EnableLineOverlay(bool) { return -1; }
int CIvsPaint::SetLineOverlay(const std::vector<LineInfo>*) { return -1; }
int CIvsPaint::EnableTextOverlay(bool) { return -1; }
int CIvsPaint::SetTextOverlay(const TextInfo*) { return -1; }
int CIvsPaint::EnableCircleOverlay(bool) { return -1; }
int CIvsPaint::SetCircleOverlay(const TextInfo*) { return -1; }
int CIvsPaint::SetImageOverlay(const std::vector<std::string>*) { return -1; }
int CIvsPaint::EnableImageOverlay(bool) { return -1; }
int CIvsPaint::UpdateImageOverlay(const std::vector<ImageInfo>*) { return -1; }
}  // namespace VKM

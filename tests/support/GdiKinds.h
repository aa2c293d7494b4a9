// The kinds of object the Win32 layer counts while they live and can be made to refuse, with
// their names, for the harnesses that watch every kind (fault injection, soak).
#pragma once

#include <vector>

#include "win32/drawlog.h"

namespace rec {

inline constexpr GdiCreateKind kGdiKinds[] = {GdiCreateKind::Pen, GdiCreateKind::Font, GdiCreateKind::Bitmap,
                                              GdiCreateKind::Picture};

inline const char* GdiKindName(GdiCreateKind kind) {
    switch (kind) {
        case GdiCreateKind::Pen:
            return "pens";
        case GdiCreateKind::Font:
            return "fonts";
        case GdiCreateKind::Bitmap:
            return "bitmaps";
        default:
            return "pictures";
    }
}

// The live count of each kind, in the order of kGdiKinds.
inline std::vector<int> LiveGdiCounts() {
    std::vector<int> live;
    for (GdiCreateKind kind : kGdiKinds) live.push_back(HostGetLiveObjectCount(kind));
    return live;
}

#ifdef _WIN32
// The heap blocks that the component, the engine and the SDK hold now: their own allocations,
// counted by the Windows recorder in their C library's import slots.
int LiveComponentAllocations();
#endif

}  // namespace rec

#include "base/Coordinates.h"

#include <algorithm>
#include <climits>

namespace VKM {

int Saturate(long long nValue) {
    return static_cast<int>(std::clamp<long long>(nValue, INT_MIN, INT_MAX));
}

bool ScalePoint(const POINT* pt, int nVirtualWidth, int nVirtualHeight, POINT* pOut, int nRealWidth,
                int nRealHeight) {
    // A zero virtual dimension would divide by zero; it is refused like a zero real one.
    if (pt == nullptr || pOut == nullptr || nRealWidth == 0 || nRealHeight == 0 || nVirtualWidth == 0 ||
        nVirtualHeight == 0)
        return false;
    // 64-bit products; a real size beyond the virtual one can carry the result past 32 bits,
    // where it is clamped.
    auto scale = [](long long v, long long nReal, long long nVirtual) {
        return Saturate(v * nReal / nVirtual);
    };
    pOut->x = scale(pt->x, nRealWidth, nVirtualWidth);
    pOut->y = scale(pt->y, nRealHeight, nVirtualHeight);
    return true;
}

}  // namespace VKM

// Integer coordinates on the way to the window: a 64-bit intermediate saturated to the int
// range, and a point mapped from a virtual space onto the window.
#pragma once

#include "win32/types.h"

namespace VKM {

// nValue clamped to [INT_MIN, INT_MAX], so that extreme records land far off the window instead
// of wrapping onto it.
int Saturate(long long nValue);

// Maps pt from a virtual space of nVirtualWidth x nVirtualHeight onto nRealWidth x nRealHeight.
// False, with *pOut untouched, for a null pointer or a dimension of 0, virtual or real.
bool ScalePoint(const POINT* pt, int nVirtualWidth, int nVirtualHeight, POINT* pOut, int nRealWidth,
                int nRealHeight);

}  // namespace VKM

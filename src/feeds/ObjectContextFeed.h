// Object context queries and object colours: thin translations onto the engine's parameter
// exchange and colour entries.
#pragma once

#include <cstdint>

#include "win32/types.h"

namespace VKM {

// A named colour the client picks by index.
struct ObjectColorRow {
    int32_t nIndex;
    const char* szName;  // labels the row; nothing reads it
    COLORREF clrColor;
};

constexpr int kObjectColorCount = 5;
constexpr int kDefaultColorRow = 4;
extern const ObjectColorRow ObjectColorTable[kObjectColorCount];

// Engine parameter-exchange and colour commands used here.
constexpr int kQueryObjectContextCommand = 6;
constexpr int kObjectColorCommand = 7;

}  // namespace VKM

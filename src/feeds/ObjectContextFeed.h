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

namespace Feeds {

// The engine's answer to an object context query on the port (its first parameter, or for the
// Ex form its extra result), or -1 when the engine refuses.
int QueryObjectContext(int nPort, int nParamA, int nParamB);
int QueryObjectContextEx(int nPort, int nParamA, int nParamB);
// Colours an object by the table's row nColorIndex, or by the default row when bDefault:
// SetObjectColor with the object colour command, SetElementColor with nCommand. The engine's
// answer, or -1 for a row outside the table.
int SetObjectColor(int nPort, int nObjectId, int nColorIndex, int bDefault);
int SetElementColor(int nPort, int nObjectId, int nColorIndex, int bDefault, int nCommand);

}  // namespace Feeds

}  // namespace VKM

#include "feeds/ObjectContextFeed.h"

#include "engine/Engine.h"

namespace VKM {

// Rows are found by position, not by nIndex, so the order must hold and row 4 must stay the
// default. Red is the lowest byte: 0x7EFF is red 255, green 126, blue 0.
const ObjectColorRow ObjectColorTable[kObjectColorCount] = {
    {0, "Orange", 0x7EFF}, {1, "Yellow", 0xF0FF},  {2, "Purple", 0xFF00C6},
    {3, "Cyan", 0xFFDE00}, {4, "Default", 0xFF00},
};

namespace {

// Fills the record for the engine to complete; false when the engine refused.
bool QueryContext(int nPort, int nParamA, int nParamB, ObjectContext& stuObjContex) {
    stuObjContex = ObjectContext{};
    stuObjContex.nParamA = nParamA;
    stuObjContex.nParamB = nParamB;
    return ExchangeParam(nPort, kQueryObjectContextCommand, &stuObjContex,
                         static_cast<int>(sizeof(stuObjContex))) >= 0;
}

int SetColor(int nPort, int nCommand, int nObjectId, int nColorIndex, int bDefault) {
    // Tested before the index, so a default request succeeds in reaching the engine whatever
    // nColorIndex holds.
    if (bDefault)
        return SetEngineColor(nPort, nCommand, nObjectId, ObjectColorTable[kDefaultColorRow].clrColor, false,
                              false);
    // An index outside the table is refused rather than drawn in a colour the client did not ask for.
    if (nColorIndex < 0 || nColorIndex >= kObjectColorCount) return -1;
    return SetEngineColor(nPort, nCommand, nObjectId, ObjectColorTable[nColorIndex].clrColor, true, false);
}

}  // namespace

namespace Feeds {

int QueryObjectContext(int nPort, int nParamA, int nParamB) {
    ObjectContext stuObjContex;
    return QueryContext(nPort, nParamA, nParamB, stuObjContex) ? stuObjContex.nParamA : -1;
}

int QueryObjectContextEx(int nPort, int nParamA, int nParamB) {
    ObjectContext stuObjContex;
    return QueryContext(nPort, nParamA, nParamB, stuObjContex) ? stuObjContex.nResultEx : -1;
}

int SetObjectColor(int nPort, int nObjectId, int nColorIndex, int bDefault) {
    return SetColor(nPort, kObjectColorCommand, nObjectId, nColorIndex, bDefault);
}

int SetElementColor(int nPort, int nObjectId, int nColorIndex, int bDefault, int nCommand) {
    return SetColor(nPort, nCommand, nObjectId, nColorIndex, bDefault);
}

}  // namespace Feeds
}  // namespace VKM

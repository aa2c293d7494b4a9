#include "decode/RuleRescale.h"

#include <climits>
#include <iterator>
#include <utility>

#include "decode/CrowdMap.h"
#include "decode/DataCallback.h"
#include "engine/Engine.h"
#include "painter/IvsPaint.h"

namespace VKM::Decode {

namespace {

// The member of v for writing, found with one look-up; null when v is no object, lacks it, or
// (for FindArray) holds no array there. The library's look-up is a const one; the tree is ours
// to change, so the member it finds is too.
Json::Value* Find(Json::Value& v, const char* szName) {
    return const_cast<Json::Value*>(Member(v, szName));
}
Json::Value* FindArray(Json::Value& v, const char* szName) {
    Json::Value* p = Find(v, szName);
    return p && p->isArray() ? p : nullptr;
}

// A point that is not an array of two numbers in the int range is left as received: there is
// no coordinate to scale, and inventing one would change the rule.
void ScaleJsonPoint(Json::Value& point, float fScale) {
    if (!point.isArray() || point.size() < 2) return;
    // Elements 0 and 1 by iterator, without look-ups: a parsed array holds every index, in
    // order.
    auto itX = point.begin();
    auto itY = std::next(itX);
    int x = 0, y = 0;
    if (!ReadInt(*itX, x) || !ReadInt(*itY, y)) return;
    // Only the number changes: its place in the tree keeps whatever else it carries.
    Json::Value vX(ScaleCoordinate(x, fScale)), vY(ScaleCoordinate(y, fScale));
    itX->swapPayload(vX);
    itY->swapPayload(vY);
}

void ScaleList(Json::Value& list, float fScale) {
    for (Json::Value& point : list) {
        if (point.isNull()) break;  // a null point ends the list
        ScaleJsonPoint(point, fScale);
    }
}

// Every point of each people-counting region is scaled (a null point is no number and stays).
// The walk ends at a region that is null or has no "Region" array, as the region table's does.
void ScaleRegions(Json::Value& regions, float fScale) {
    for (Json::Value& region : regions) {
        Json::Value* pPolygon = FindArray(region, "Region");
        if (!pPolygon) break;
        for (Json::Value& point : *pPolygon) ScaleJsonPoint(point, fScale);
    }
}

}  // namespace

bool RescaleRules(Json::Value& root, float fScale, StatRegionTable& stuTable, bool& bHasRegions) {
    Json::Value* pRules = FindArray(root, "VideoAnalyseRule");
    bHasRegions = false;
    if (!pRules) return false;
    // One walk over the rules, each list found once. Every point is read once and replaced at
    // its own place, so this gives what a pass per list over a read tree and a separate written
    // tree would; the last rule with counting regions still decides the table.
    for (Json::Value& rule : *pRules) {
        Json::Value* pConfig = Find(rule, "Config");
        if (!pConfig || !pConfig->isObject()) continue;
        for (const char* szList : {"DetectRegion", "Direction", "DetectLine"})
            if (Json::Value* pList = FindArray(*pConfig, szList)) ScaleList(*pList, fScale);
        if (Json::Value* pRegions = FindArray(*pConfig, "PeopleStatRegions")) {
            ScaleRegions(*pRegions, fScale);
            stuTable = ReadStatRegions(*pRegions);  // the anchors as scaled
            bHasRegions = true;
        }
    }
    return true;
}

void RescaleRuleText(CIvsPaint& paint, int nPort, const TextBlock& text, float fScale, int nFrameNumber) {
    Json::Value root;
    StatRegionTable stuTable;
    bool bHasRegions = false;
    if (!ParseJson(text.Text(), text.Text() + text.nTextLen, root) ||
        !RescaleRules(root, fScale, stuTable, bHasRegions)) {
        InputData(nPort, text.Text(), text.nLen, nFrameNumber);
        return;
    }
    if (bHasRegions) paint.m_stuStatRegions = std::move(stuTable);

    const std::string strOut = WriteCompact(root);
    // The rewritten length counts a NUL exactly when the received one did.
    const size_t nOutLen = strOut.size() + (text.CountsNul() ? 1 : 0);
    if (nOutLen > static_cast<size_t>(INT_MAX)) {
        // The compact form can outgrow the int length (the writer escapes every non-ASCII
        // character); the received text is handed on rather than a cut one.
        InputData(nPort, text.Text(), text.nLen, nFrameNumber);
        return;
    }
    InputData(nPort, strOut.c_str(), static_cast<int>(nOutLen), nFrameNumber);
}

}  // namespace VKM::Decode

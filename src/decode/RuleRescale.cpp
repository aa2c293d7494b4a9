#include "decode/RuleRescale.h"

#include <climits>
#include <utility>

#include "decode/CrowdMap.h"
#include "decode/DataCallback.h"
#include "engine/Engine.h"
#include "painter/IvsPaint.h"

namespace VKM::Decode {

namespace {

// The member for writing, when v is an object whose member is an array.
Json::Value* MutableArrayMember(Json::Value& v, const char* szName) {
    return ArrayMember(v, szName) ? &v[szName] : nullptr;
}

// A point that is not an array of two numbers in the int range is left as received: there is
// no coordinate to scale, and inventing one would change the rule.
void ScaleJsonPoint(Json::Value& point, float fScale) {
    int x = 0, y = 0;
    if (!ReadPoint(point, x, y)) return;
    point[0u] = ScaleCoordinate(x, fScale);
    point[1u] = ScaleCoordinate(y, fScale);
}

void ScaleList(Json::Value& list, float fScale) {
    for (Json::ArrayIndex k = 0; k < list.size(); ++k) {
        if (list[k].isNull()) break;  // a null point ends the list
        ScaleJsonPoint(list[k], fScale);
    }
}

Json::Value* RuleList(Json::Value& rule, const char* szList) {
    if (!rule.isObject()) return nullptr;
    const Json::Value* pConfig = Member(rule, "Config");
    if (!pConfig || !pConfig->isObject()) return nullptr;
    return MutableArrayMember(rule["Config"], szList);
}

// Every point of each people-counting region is scaled (a null point is no number and stays).
// The walk ends at a region that is null or has no "Region" array, as the region table's does.
void ScaleRegions(Json::Value& regions, float fScale) {
    for (Json::ArrayIndex r = 0; r < regions.size(); ++r) {
        Json::Value* pPolygon = MutableArrayMember(regions[r], "Region");
        if (!pPolygon) break;
        for (Json::ArrayIndex k = 0; k < pPolygon->size(); ++k) ScaleJsonPoint((*pPolygon)[k], fScale);
    }
}

}  // namespace

bool RescaleRules(Json::Value& root, float fScale, StatRegionTable& stuTable, bool& bHasRegions) {
    Json::Value* pRules = MutableArrayMember(root, "VideoAnalyseRule");
    bHasRegions = false;
    if (!pRules) return false;
    // One tree is read and written: every point is read once and replaced at its own place, so
    // this gives what a read tree and a separate written tree would.
    for (const char* szList : {"DetectRegion", "Direction", "DetectLine"}) {
        for (Json::ArrayIndex j = 0; j < pRules->size(); ++j)
            if (Json::Value* pList = RuleList((*pRules)[j], szList)) ScaleList(*pList, fScale);
    }
    for (Json::ArrayIndex j = 0; j < pRules->size(); ++j) {
        if (Json::Value* pRegions = RuleList((*pRules)[j], "PeopleStatRegions")) {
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

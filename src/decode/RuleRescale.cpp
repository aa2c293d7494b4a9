#include "decode/RuleRescale.h"

#include <charconv>
#include <climits>
#include <string>
#include <string_view>
#include <utility>

#include "decode/CrowdMap.h"
#include "decode/DataCallback.h"
#include "engine/Engine.h"

namespace VKM::Decode {

namespace {

// Where a value stands in a rule text, as far as the rescale cares.
enum class Place { Other, Root, Rules, Rule, Config, PointList, Regions, Region, Polygon };

bool NameIs(const char* p, const char* pEnd, std::string_view name) {
    return std::string_view(p, static_cast<size_t>(pEnd - p)) == name;
}

// Writes a rule text's compact form with the rules' points scaled, in the one walk the writing
// makes; the tree itself is only read. Every point is read once and written scaled at its own
// place, so this gives what scaling a copy of the tree and writing that would.
class ScaledWriter {
public:
    ScaledWriter(std::string& out, float fScale) : m_out(out), m_fScale(fScale) {}

    void Write(const Json::Value& v, Place place) {
        switch (place) {
            case Place::Root:
            case Place::Rule:
            case Place::Config:
            case Place::Region:
                if (v.isObject()) return Members(v, place);
                break;
            case Place::Rules:
            case Place::PointList:
            case Place::Regions:
            case Place::Polygon:
                if (v.isArray()) return Elements(v, place);
                break;
            case Place::Other:
                break;
        }
        AppendCompact(m_out, v);
    }

private:
    // The paths whose points are scaled: "VideoAnalyseRule" [rule] "Config" ("DetectRegion",
    // "Direction", "DetectLine") [point], and "Config" "PeopleStatRegions" [region] "Region"
    // [point]; lists and rules of any other shape are written as they are.
    static Place MemberPlace(Place parent, const char* p, const char* pEnd, const Json::Value& member) {
        switch (parent) {
            case Place::Root:
                return member.isArray() && NameIs(p, pEnd, "VideoAnalyseRule") ? Place::Rules : Place::Other;
            case Place::Rule:
                return NameIs(p, pEnd, "Config") ? Place::Config : Place::Other;
            case Place::Config:
                if (!member.isArray()) return Place::Other;
                if (NameIs(p, pEnd, "DetectRegion") || NameIs(p, pEnd, "Direction") ||
                    NameIs(p, pEnd, "DetectLine"))
                    return Place::PointList;
                return NameIs(p, pEnd, "PeopleStatRegions") ? Place::Regions : Place::Other;
            case Place::Region:
                return member.isArray() && NameIs(p, pEnd, "Region") ? Place::Polygon : Place::Other;
            default:
                return Place::Other;
        }
    }

    void Members(const Json::Value& v, Place place) {
        AppendMembers(m_out, v, [&](const char* pName, const char* pEnd, const Json::Value& value) {
            Write(value, MemberPlace(place, pName, pEnd, value));
        });
    }

    void Elements(const Json::Value& v, Place place) {
        // A null point ends a list's scaling; a region that is null or has no "Region" array
        // ends the regions' (without its polygon it is no region). What follows is as it was.
        bool bEnded = false;
        AppendElements(m_out, v, [&](const Json::Value& element) {
            switch (place) {
                case Place::Rules:
                    Write(element, Place::Rule);
                    return;
                case Place::Regions:
                    bEnded = bEnded || !ArrayMember(element, "Region");
                    Write(element, bEnded ? Place::Other : Place::Region);
                    return;
                case Place::PointList:
                    bEnded = bEnded || element.isNull();
                    if (!bEnded && WritePoint(element)) return;
                    break;
                case Place::Polygon:
                    if (WritePoint(element)) return;
                    break;
                default:
                    break;
            }
            AppendCompact(m_out, element);
        });
    }

    // A point is an array whose elements 0 and 1 are numbers the int conversion accepts; it is
    // written with those two scaled (as integers) and any further elements as they are. False,
    // and nothing written, for anything else: there is no coordinate to scale.
    bool WritePoint(const Json::Value& point) {
        if (!point.isArray() || point.size() < 2) return false;
        // By iterator, without look-ups: a parsed array holds every index, in order.
        auto it = point.begin();
        const Json::Value& vX = *it;
        const Json::Value& vY = *++it;
        int x = 0, y = 0;
        if (!ReadInt(vX, x) || !ReadInt(vY, y)) return false;
        char sz[16];
        m_out += '[';
        m_out.append(sz, std::to_chars(sz, sz + sizeof(sz), ScaleCoordinate(x, m_fScale)).ptr);
        m_out += ',';
        m_out.append(sz, std::to_chars(sz, sz + sizeof(sz), ScaleCoordinate(y, m_fScale)).ptr);
        for (++it; it != point.end(); ++it) {
            m_out += ',';
            AppendCompact(m_out, *it);
        }
        m_out += ']';
        return true;
    }

    std::string& m_out;
    float m_fScale;
};

// The region table of the last rule with people-counting regions, its anchors scaled as the
// points they are; false when no rule has such regions.
bool ReadScaledTable(const Json::Value& rules, float fScale, StatRegionTable& stuTable) {
    const Json::Value* pRegions = nullptr;
    for (const Json::Value& rule : rules) {
        const Json::Value* pConfig = Member(rule, "Config");
        if (const Json::Value* p = pConfig ? ArrayMember(*pConfig, "PeopleStatRegions") : nullptr)
            pRegions = p;
    }
    if (!pRegions) return false;
    stuTable = ReadStatRegions(*pRegions);
    // A first point without two numbers anchored at (0, 0), which scales to itself.
    for (int i = 0; i < stuTable.nCount; ++i)
        stuTable.ptAnchor[i] = {ScaleCoordinate(stuTable.ptAnchor[i].x, fScale),
                                ScaleCoordinate(stuTable.ptAnchor[i].y, fScale)};
    return true;
}

}  // namespace

void RescaleRuleText(StatRegionTable& stuRegions, int nPort, const TextBlock& text, float fScale,
                     int nFrameNumber) {
    Json::Value root;
    const Json::Value* pRules = nullptr;
    if (!ParseJson(text.Text(), text.Text() + text.nTextLen, root) ||
        !(pRules = ArrayMember(root, "VideoAnalyseRule"))) {
        InputData(nPort, text.Text(), text.nLen, nFrameNumber);
        return;
    }
    StatRegionTable stuTable;
    if (ReadScaledTable(*pRules, fScale, stuTable)) stuRegions = std::move(stuTable);

    std::string strOut;
    strOut.reserve(text.nTextLen + text.nTextLen / 4 + 16);
    ScaledWriter(strOut, fScale).Write(root, Place::Root);
    strOut += '\n';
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
